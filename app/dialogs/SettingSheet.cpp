#include "app/dialogs/SettingSheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/stattext.h>
#include <wx/statbox.h>

#include "api/iTirvaneEngine.h"
#include "app/core/AppStrings.h"
#include "app/dialogs/InstallSketchPlugin.h"
#include "app/core/SoundFolders.h"
#include "app/dialogs/StyledDialog.h"
#include "document/SceneData.h"
#include "foundation/system/Settings.h"
#include "lightmap/rays/KdTree.h"

namespace {

constexpr unsigned kStrSetting = 389, kStrChooseFolder = 455;

}  // namespace

CSettingSoundPath::CSettingSoundPath(wxWindow* parent, TirvaneEngineAPI::iTirvaneEngine& engine,
                                     SoundLibraryAccess library)
    : wxPanel(parent, wxID_ANY), m_Engine(engine), m_Library(std::move(library)) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* note = new wxStaticText(
      this, wxID_ANY, "Include paths of wav files; those files will be added into the sound resource lists.");
  note->Wrap(360);
  column->Add(note, 0, wxALL, 10);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(new wxButton(this, kInclude, "Include"), 0, wxBOTTOM, 8);
  buttons->Add(new wxButton(this, kExclude, "Exclude"), 0);
  row->Add(buttons, 0, wxLEFT | wxRIGHT, 10);
  m_pList = new wxListBox(this, kList, wxDefaultPosition, wxSize(240, 90));
  row->Add(m_pList, 1, wxEXPAND | wxRIGHT, 10);
  column->Add(row, 1, wxEXPAND | wxBOTTOM, 10);
  SetSizer(column);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnInclude(); }, kInclude);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExclude(); }, kExclude);
  Reload();
}

void CSettingSoundPath::Reload() {
  m_pList->Clear();
  for (const std::string& folder : SplitSoundFolders(m_Engine.GetRegString("AudioFilePath"))) {
    m_pList->Append(wxString::FromUTF8(folder));
  }
}

std::vector<std::string> CSettingSoundPath::Folders() const {
  std::vector<std::string> folders;
  for (unsigned i = 0; i < m_pList->GetCount(); ++i) folders.push_back(m_pList->GetString(i).ToStdString(wxConvUTF8));
  return folders;
}

void CSettingSoundPath::Store() { m_Engine.SetRegString("AudioFilePath", JoinSoundFolders(Folders())); }

void CSettingSoundPath::OnInclude() {
  const std::string folder =
      m_Library.chooseFolder ? m_Library.chooseFolder(this, AppString(kStrChooseFolder)) : std::string();
  // A "|" would split the folder in two when the setting is read back.
  if (folder.empty() || folder.find('|') != std::string::npos) return;
  // The same folder once; a folder whose name merely begins like a listed
  // one is a folder of its own.
  for (const std::string& listed : Folders()) {
    if (listed == folder) return;
  }
  m_pList->Append(wxString::FromUTF8(folder));
  if (m_Library.addFolder) m_Library.addFolder(folder);
  Store();
}

void CSettingSoundPath::OnExclude() {
  const int selected = m_pList->GetSelection();
  if (selected != wxNOT_FOUND) m_pList->Delete(static_cast<unsigned>(selected));
  if (m_Library.clear) m_Library.clear();
  if (m_Library.addFolder) {
    for (const std::string& folder : Folders()) m_Library.addFolder(folder);
  }
  Store();
}

CSettingBake::CSettingBake(wxWindow* parent, TirvaneEngineAPI::iTirvaneEngine& engine)
    : wxPanel(parent, wxID_ANY), m_Engine(engine) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* frame = new wxStaticBoxSizer(wxVERTICAL, this, "Shadows and rays");
  wxWindow* box = frame->GetStaticBox();
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(box, wxID_ANY, "Triangles in the ray tree:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  m_pTriangles = new wxSpinCtrl(box, kRayTriangles, wxEmptyString, wxDefaultPosition, wxSize(140, -1),
                                wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, 1, static_cast<int>(kKdMaxTriangles),
                                static_cast<int>(SceneData::RayTreeBudget()));
  row->Add(m_pTriangles, 0, wxALIGN_CENTER_VERTICAL);
  frame->Add(row, 0, wxALL, 10);
  auto* note = new wxStaticText(box, wxID_ANY,
                                "The largest objects go in first, up to " + std::to_string(kKdMaxTriangles) +
                                    " triangles. Objects beyond the number cast no shadow and stop no ray in the "
                                    "bake; a bake that leaves some out names them.");
  note->Wrap(340);
  frame->Add(note, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  column->Add(frame, 0, wxALL | wxEXPAND, 10);
  SetSizer(column);
  m_pTriangles->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { Store(); });
  m_pTriangles->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Store(); });
  // A number typed and left by a click elsewhere counts as well.
  m_pTriangles->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    CallAfter([this] { Store(); });
  });
}


void CSettingBake::Store() {
  const int value = m_pTriangles->GetValue();
  if (value < 1 || static_cast<unsigned>(value) == SceneData::RayTreeBudget()) return;
  m_Engine.SetRegDword(SettingNames::kRayTreeTriangles, static_cast<DWORD>(value));
}

CSettingAbout::CSettingAbout(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* welcome = new wxStaticText(this, kWelcome, "Welcome to Tirvane!!", wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL);
  welcome->SetFont(wxFont(wxFontInfo(10).FaceName("Arial")));
  column->Add(welcome, 0, wxALL | wxEXPAND, 16);
  auto* frame = new wxStaticBoxSizer(wxVERTICAL, this);
  frame->Add(new wxStaticText(frame->GetStaticBox(), kVersion, "Version 4\nNorvik Soft", wxDefaultPosition,
                              wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
             0, wxALL | wxEXPAND, 12);
  column->Add(frame, 0, wxALL | wxEXPAND, 10);
  SetSizer(column);
}

CSettingPropertySheet::CSettingPropertySheet(wxWindow* parent, TirvaneEngineAPI::iTirvaneEngine& engine,
                                             SoundLibraryAccess library) {
  SetSheetStyle(wxPROPSHEET_LISTBOOK);
  Create(parent, wxID_ANY, wxString::FromUTF8(AppString(kStrSetting)), wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  wxBookCtrlBase* book = GetBookCtrl();
  m_pPlugin = new CInstallSKetchPluginDlg(book, engine);
  m_pSound = new CSettingSoundPath(book, engine, std::move(library));
  m_pBake = new CSettingBake(book, engine);
  m_pAbout = new CSettingAbout(book);
  // The plug-in page heads the list; the sheet opens on the sound folders.
  book->AddPage(m_pPlugin, "SU Plugins");
  book->AddPage(m_pSound, "Sound Path", true);
  book->AddPage(m_pBake, "Bake");
  book->AddPage(m_pAbout, "About");
  // The pages write their settings at once: the sheet has only a close box.
  LayoutDialog();
  ApplyThemedColours(*this);
}
