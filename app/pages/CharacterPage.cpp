#include "app/pages/CharacterPage.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/core/AppStrings.h"
#include "exchange/characters/CallodaMesh.h"
#include "exchange/characters/CallodaPlugin.h"
#include "platform/NativeMenu.h"

namespace {

constexpr unsigned kStrAddCharacter = 5310;
constexpr unsigned kStrCharacters = 5311;
constexpr unsigned kStrAddCharacterTip = 5312;
constexpr unsigned kStrClipTip = 5313;
// Selection and deletion notices, and the clip changes of characters.
constexpr int kPageNotices = 0x100 | 0x8000 | 0x20000;

CCallodaMesh* FirstSelectedCharacter(const ObjectPagesContext& context) {
  if (!context.opera) return nullptr;
  for (const auto& entry : context.opera->GetSelectedAttatchments())
    if (auto* mesh = dynamic_cast<CCallodaMesh*>(entry.second.get())) return mesh;
  return nullptr;
}

}  // namespace

namespace CharacterPageLogic {

std::vector<std::string> SelectedClipLabels(const ObjectPagesContext& context) {
  CCallodaPlugin* plugin = GetCallodaPlugin();
  if (!plugin || !context.viewer || !context.scene || !FirstSelectedCharacter(context)) return {};
  // The plug-in's own menu items carry the labels (each put on top, so the
  // last clip comes first).
  NativeMenu menu;
  plugin->OnCreateRBMenuOnObjSel(&menu, *context.viewer, *context.scene);
  std::vector<std::string> labels;
  for (auto it = menu.items.rbegin(); it != menu.items.rend(); ++it) labels.push_back(it->text);
  return labels;
}

int SelectedClipIndex(const ObjectPagesContext& context) {
  const CCallodaMesh* mesh = FirstSelectedCharacter(context);
  if (!mesh) return -1;
  for (size_t i = 0; i < mesh->clips.size() && i < CCallodaPlugin::kClipCommands; ++i) {
    const Anikind& clip = mesh->clips[i];
    if (clip.name == mesh->currentClip.name && clip.start == mesh->currentClip.start && clip.end == mesh->currentClip.end)
      return static_cast<int>(i);
  }
  return -1;
}

UINT ClipCommand(int clip) { return CCallodaPlugin::kFirstClip + static_cast<UINT>(clip); }

}  // namespace CharacterPageLogic

CDlgCharacter::CDlgCharacter(CTabPage* page, std::function<ObjectPagesContext()> context,
                             std::function<void(UINT)> runCommand)
    : CDlgExten(page), m_Context(std::move(context)), m_RunCommand(std::move(runCommand)) {}

std::string CDlgCharacter::Title() const { return AppString(kStrCharacters); }

void CDlgCharacter::BuildControls(wxPanel* window) {
  wxSizer* sizer = window->GetSizer();
  m_pAdd = new wxButton(window, wxID_ANY, wxString::FromUTF8(AppString(kStrAddCharacter)));
  m_pAdd->SetName("AddCharacter");
  m_pAdd->SetToolTip(wxString::FromUTF8(AppString(kStrAddCharacterTip)));
  m_pAdd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddCharacter(); });
  sizer->Add(m_pAdd, 0, wxEXPAND | wxALL, 4);
  m_pClips = new wxChoice(window, wxID_ANY);
  m_pClips->SetName("CharacterClip");
  m_pClips->SetToolTip(wxString::FromUTF8(AppString(kStrClipTip)));
  m_pClips->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { OnClipChosen(event.GetSelection()); });
  sizer->Add(m_pClips, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
}

void CDlgCharacter::ForgetControls() {
  m_pAdd = nullptr;
  m_pClips = nullptr;
}

void CDlgCharacter::OnSceneNotify(int flags) {
  if (!m_pClips || !(flags == -1 || (flags & kPageNotices))) return;
  const ObjectPagesContext context = m_Context();
  const std::vector<std::string> labels = CharacterPageLogic::SelectedClipLabels(context);
  m_pClips->Clear();
  for (const std::string& label : labels) m_pClips->Append(wxString::FromUTF8(label));
  m_pClips->Enable(!labels.empty());
  if (!labels.empty()) m_pClips->SetSelection(CharacterPageLogic::SelectedClipIndex(context));
  if (m_pAdd) m_pAdd->Enable(GetCallodaPlugin() != nullptr && context.scene && context.scene->HasRoot());
}

void CDlgCharacter::OnAddCharacter() {
  if (m_RunCommand) m_RunCommand(CCallodaPlugin::kAddCharacter);
}

void CDlgCharacter::OnClipChosen(int clip) {
  // The plug-in switches the characters selected now.
  if (clip >= 0 && m_RunCommand) m_RunCommand(CharacterPageLogic::ClipCommand(clip));
}
