#include "app/pages/BakingModeDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "app/core/AppStrings.h"
#include "app/bake/BakeControl.h"
#include "platform/SystemInfo.h"

namespace BakingModeLogic {

OutputChecks MaskToChecks(uint32_t mask) {
  OutputChecks checks;
  checks.highDetail = (mask & BakingParam::kOutHighDetail) != 0;
  checks.lighten = (mask & BakingParam::kOutLighten) != 0;
  checks.colorize = (mask & BakingParam::kOutColorize) != 0;
  checks.ao = (mask & BakingParam::kOutAmbientOcc) != 0;
  return checks;
}

uint32_t ChecksToMask(const OutputChecks& checks) {
  return (checks.ao ? BakingParam::kOutAmbientOcc : 0u) | (checks.lighten ? BakingParam::kOutLighten : 0u) |
         (checks.colorize ? BakingParam::kOutColorize : 0u) | (checks.highDetail ? BakingParam::kOutHighDetail : 0u);
}

std::array<std::string, 5> EstimateTexts(TirvaneEngineAPI::IBakeEngine* engine, uint64_t freeBytes) {
  // Whole 64-bit byte counts: a large scene needs more than 4 GB of bake data.
  const double data = static_cast<double>(engine->EstimateDataMemory());
  const double texture = static_cast<double>(engine->EstimateTextureMemory());
  const unsigned count = engine->CountBakeRenderables();
  const unsigned maps = engine->GetLightMapCount();
  constexpr double kMB = 1024.0 * 1024.0;
  return {FormatAppString(216, count), FormatAppString(217, (data + texture) / kMB),
          FormatAppString(218, static_cast<double>(static_cast<float>(texture / kMB))), FormatAppString(219, maps),
          FormatAppString(220, static_cast<double>(freeBytes) / kMB)};
}

std::optional<std::array<std::string, 5>> StoreAndEstimate(TirvaneEngineAPI::IScene* scene,
                                                           TirvaneEngineAPI::IBakeEngine* engine,
                                                           const BakingParam& copy, uint64_t freeBytes) {
  if (!scene || !engine) return std::nullopt;
  scene->GetBakingParam() = copy;
  return EstimateTexts(engine, freeBytes);
}

bool Accept(TirvaneEngineAPI::IScene* scene, const BakingParam& copy) {
  if (!scene) return false;
  scene->GetBakingParam() = copy;
  return true;
}

}  // namespace BakingModeLogic

CDlgBakingMode::CDlgBakingMode(wxWindow* parent, TirvaneEngineAPI::IBakeEngine* engine, const BakingParam& param)
    : wxDialog(parent, wxID_ANY, "Bake Prepare"), m_pEngine(engine), m_Param(param) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (auto& line : m_pLines) {
    line = new wxStaticText(this, wxID_ANY, "Static");
    sizer->Add(line, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  }
  const char* names[] = {"AO", "Lighten", "Colorize", "High Detail Data"};
  auto* grid = new wxGridSizer(2, 4, 16);
  for (int i = 0; i < 4; ++i) {
    m_pChecks[i] = new wxCheckBox(this, wxID_ANY, names[i]);
    m_pChecks[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnOutputCheckChanged(); });
    grid->Add(m_pChecks[i]);
  }
  sizer->Add(grid, 0, wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  buttons->Add(ok, 1, wxRIGHT, 40);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 1);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(sizer);
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });

  const BakingModeLogic::OutputChecks checks = BakingModeLogic::MaskToChecks(m_Param.OutputMask);
  m_pChecks[0]->SetValue(checks.ao);
  m_pChecks[1]->SetValue(checks.lighten);
  m_pChecks[2]->SetValue(checks.colorize);
  m_pChecks[3]->SetValue(checks.highDetail);
  UpdateEstimates();
}

void CDlgBakingMode::OnOutputCheckChanged() {
  m_Param.OutputMask = BakingModeLogic::ChecksToMask(
      {m_pChecks[0]->GetValue(), m_pChecks[1]->GetValue(), m_pChecks[2]->GetValue(), m_pChecks[3]->GetValue()});
  UpdateEstimates();
}

TirvaneEngineAPI::IScene* CDlgBakingMode::Scene() const {
  return m_pEngine ? m_pEngine->GetScene() : CurrentBakeContext().scene;
}

void CDlgBakingMode::UpdateEstimates() {
  const auto lines = BakingModeLogic::StoreAndEstimate(Scene(), m_pEngine, m_Param, GetMemAvailBytes());
  if (!lines) return;
  for (size_t i = 0; i < lines->size(); ++i) m_pLines[i]->SetLabel(wxString::FromUTF8((*lines)[i]));
}

void CDlgBakingMode::OnOK() {
  if (BakingModeLogic::Accept(Scene(), m_Param)) EndModal(wxID_OK);
}
