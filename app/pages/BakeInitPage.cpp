#include "app/pages/BakeInitPage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "api/IBakeEngine.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "app/core/AppStrings.h"
#include "app/core/DocumentShell.h"
#include "app/pages/BakeComputePage.h"
#include "bake/BakingProfile.h"
#include "platform/MessageBox.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "foundation/core/SGTypes.h"

namespace {

constexpr unsigned kStrCoveredFaces = 214;
constexpr unsigned kStrImportFirst = 400;
constexpr unsigned kStrFirstResolution = 1005;  // "Low" .. "Highest": 1005..1008
constexpr unsigned kBakeRateTips[] = {135, 136};

wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

}  // namespace

namespace BakeInitLogic {

void OnInitResolutionChanged(const BakeContext& context, int selection) {
  if (context.choices.initProfile && selection >= 0 && selection < kResolutionCount) {
    *context.choices.initProfile = selection;
  }
}

float CoverageFromSlider(int position) { return static_cast<float>(kSliderMax - position) / 100000.0f; }

int SliderFromCoverage(float threshold) {
  const float position = kSliderMax - threshold * 100000.0f;
  if (!(position > 0.0f)) return 0;  // also NaN
  return position >= kSliderMax ? kSliderMax : static_cast<int>(position);
}

float Coverage(TirvaneEngineAPI::IScene* scene) { return scene ? scene->GetCachedRange()[0] : 0.0f; }

void StoreCoverage(TirvaneEngineAPI::IScene* scene, int position) {
  if (!scene) return;
  scene->GetCachedRange()[0] = CoverageFromSlider(position);
  scene->PrepareNodeVec();
}

int CoveredFaces(TirvaneEngineAPI::IScene* scene) {
  if (!scene || !scene->HasRoot()) return -1;
  TirvaneEngineAPI::RenIncList instances;
  scene->CollectAllRenIncs(instances, true);
  int faces = 0;
  for (const auto& instance : instances) {
    auto* node = dynamic_cast<SGRenderableInstance*>(instance.get());
    if (!node || !(node->BakeMode() & BakeModeBit::kLightmap)) continue;
    if (auto* tri = dynamic_cast<SGGeometryTri*>(instance->GetGeometry())) faces += tri->PrimitiveCount();
  }
  return faces;
}

void SetBakeRate(TirvaneEngineAPI::IScene* scene, bool on) {
  if (scene) scene->GetRenderingParam().ShowBakeRate = on ? 1 : 0;
}

bool RunInit(const BakeContext& context, int initProfile) {
  SetBakeRate(context.scene, false);
  if (!context.engine) {
    MessageBoxA(nullptr, AppString(kStrImportFirst).c_str(), NoticeCaption().c_str(), MB_OK);
    return false;
  }
  if (!context.scene) return false;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile(context.engine->CreateProfile());
  profile->SetProfie(0, initProfile, 0);
  return context.engine->BuildInput(profile.get(), context.root) >= 0;
}

void ForceSelectionBakeMode(const BakeContext& context, bool lightmap) {
  if (!context.scene || !context.opera) return;
  for (const auto& instance : context.opera->GetSelectedRenIncs()) {
    auto* path = dynamic_cast<SGRenderableInstance*>(instance.get());
    if (!path || path->GetNodePath().empty()) continue;
    SGNode* node = path->GetNodePath().back();
    if (lightmap) {
      node->EnableLM(true);
    } else {
      node->DisableLM(true);
    }
  }
}

}  // namespace BakeInitLogic

CDlgBakeInit::CDlgBakeInit(CTabPage* page, BakeContext (*context)())
    : CDlgExten(page), m_Context(context), m_pCompute(std::make_unique<CDlgBakeCompute>(page, [this] { TurnOffBakeRate(); }, context)) {}

CDlgBakeInit::~CDlgBakeInit() { DestroyRollout(); }

void CDlgBakeInit::BuildControls(wxPanel* window) {
  wxSizer* sizer = window->GetSizer();
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(window, wxID_ANY, "Init resolution"), 1, wxALIGN_CENTER_VERTICAL);
  m_pResolution = new wxChoice(window, wxID_ANY);
  for (unsigned id = kStrFirstResolution; id < kStrFirstResolution + BakeInitLogic::kResolutionCount; ++id) {
    m_pResolution->Append(Text(AppString(id)));
  }
  const BakeContext context = m_Context();
  if (context.choices.initProfile) {
    m_pResolution->SetSelection(
        BakeComputeLogic::SelectionOfChoice(*context.choices.initProfile, 0, BakeInitLogic::kResolutionCount));
  }
  row->Add(m_pResolution, 0);
  sizer->Add(row, 0, wxEXPAND | wxALL, 4);
  m_pBakeRate = new wxCheckBox(window, wxID_ANY, "Show Bake Rate(Green for baked)");
  sizer->Add(m_pBakeRate, 0, wxALL, 4);
  m_pCoverage = new wxSlider(window, wxID_ANY, 0, 0, BakeInitLogic::kSliderMax);
  sizer->Add(m_pCoverage, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
  m_pCovered = new wxStaticText(window, wxID_ANY, "Covered faces");
  sizer->Add(m_pCovered, 0, wxALL, 4);
  auto* refresh = new wxButton(window, wxID_ANY, "Refresh");
  sizer->Add(refresh, 0, wxEXPAND | wxLEFT | wxRIGHT, 16);
  auto* selection = new wxBoxSizer(wxHORIZONTAL);
  selection->Add(new wxStaticText(window, wxID_ANY, "Sel model:"), 0, wxALIGN_CENTER_VERTICAL);
  auto* major = new wxButton(window, wxID_ANY, "Major Bake");
  auto* detail = new wxButton(window, wxID_ANY, "Detail Bake");
  selection->Add(major, 1);
  selection->Add(detail, 1);
  sizer->Add(selection, 0, wxEXPAND | wxALL, 4);
  auto* init = new wxButton(window, wxID_ANY, "Init");
  sizer->Add(init, 0, wxEXPAND | wxALL, 4);

  // A scene saved with the colouring on shows it again when it is opened:
  // the box and the slider say so.
  if (context.scene && context.scene->GetRenderingParam().ShowBakeRate != 0) {
    m_pBakeRate->SetValue(true);
    m_pCoverage->SetValue(BakeInitLogic::SliderFromCoverage(BakeInitLogic::Coverage(context.scene)));
  }

  m_pResolution->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnInitResolutionChanged(); });
  m_pBakeRate->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBnClickedShowBakeRate(); });
  // Only letting go of the slider re-applies the threshold: that walks the
  // whole scene, and the toolkit follows each release with a "changed"
  // event of its own.
  m_pCoverage->Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent&) { OnCoverageSliderReleased(); });
  refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { UpdateCoveredFaces(); });
  major->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BakeInitLogic::ForceSelectionBakeMode(m_Context(), true); });
  detail->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BakeInitLogic::ForceSelectionBakeMode(m_Context(), false); });
  init->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const BakeContext context = m_Context();
    RunInit(context.choices.initProfile ? *context.choices.initProfile : 0);
  });
}

void CDlgBakeInit::ForgetControls() {
  m_pBakeRate = nullptr;
  m_pCoverage = nullptr;
  m_pResolution = nullptr;
  m_pCovered = nullptr;
}

void CDlgBakeInit::TurnOffBakeRate() {
  const BakeContext context = m_Context();
  if (!context.scene) return;
  BakeInitLogic::SetBakeRate(context.scene, false);
  if (!HasWindow()) return;
  m_pBakeRate->SetValue(false);
  m_pCoverage->Disable();
}

bool CDlgBakeInit::RunInit(int initProfile) {
  TurnOffBakeRate();
  if (!BakeInitLogic::RunInit(m_Context(), initProfile)) return false;
  if (HasWindow() && GetWindow()->IsShownOnScreen() && GetPage()) GetPage()->ReplaceRolloutsAfter(this, m_pCompute.get());
  return true;
}

void CDlgBakeInit::OnInitResolutionChanged() {
  if (m_pResolution) BakeInitLogic::OnInitResolutionChanged(m_Context(), m_pResolution->GetSelection());
}

void CDlgBakeInit::OnBnClickedShowBakeRate() {
  const BakeContext context = m_Context();
  if (!context.scene || !HasWindow()) return;
  const bool on = m_pBakeRate->GetValue();
  m_pCoverage->Enable(on);
  BakeInitLogic::SetBakeRate(context.scene, on);
  if (!on) return;
  m_pCoverage->SetValue(BakeInitLogic::SliderFromCoverage(BakeInitLogic::Coverage(context.scene)));
  if (IDocumentShell* shell = ProgramShell()) {
    shell->ReplaceTips(std::vector<unsigned>(std::begin(kBakeRateTips), std::end(kBakeRateTips)));
  }
  UpdateCoveredFaces();
}

void CDlgBakeInit::OnCoverageSliderReleased() {
  const BakeContext context = m_Context();
  if (!context.scene || !HasWindow()) return;
  BakeInitLogic::StoreCoverage(context.scene, m_pCoverage->GetValue());
  UpdateCoveredFaces();
}

void CDlgBakeInit::UpdateCoveredFaces() {
  const int faces = BakeInitLogic::CoveredFaces(m_Context().scene);
  if (faces < 0 || !m_pCovered) return;
  m_pCovered->SetLabel(Text(FormatAppString(kStrCoveredFaces, faces)));
}
