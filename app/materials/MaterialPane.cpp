#include "app/materials/MaterialPane.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include <algorithm>

#include "app/core/AppStrings.h"
#include "app/materials/MaterialEditor.h"
#include "app/materials/MaterialPresets.h"
#include "app/materials/ResourceBrowser.h"
#include "foundation/core/ChangeFlags.h"

namespace {
constexpr unsigned kStrEdit = 205, kStrTemplate = 210;
const char* const kPictureFilter =
    "PNG (*.png)|*.png;*.PNG|JPG (*.jpg)|*.jpg;*.JPG|TGA (*.tga)|*.tga;*.TGA|BMP (*.bmp)|*.bmp;*.BMP";
}  // namespace

CMaterial::CMaterial(wxWindow* parent, MaterialContextSource context)
    : wxPanel(parent, wxID_ANY), m_Context(std::move(context)) {
  SetName("Material pane");
  SeedLocalMaterialLib();
  m_pList = new CDlgMatCurrSel(this, m_Context, [this](int top) { LayoutBands(top); });
  m_pTabs = new wxNotebook(this, 1001);
  m_pEditor = new CMaterialEdit(m_pTabs, m_Context);
  m_pPresets = new CMaterialTemplates(m_pTabs, m_Context, m_pEditor);
  m_pTabs->AddPage(m_pEditor, wxString::FromUTF8(AppString(kStrEdit)), true);
  m_pTabs->AddPage(m_pPresets, wxString::FromUTF8(AppString(kStrTemplate)), false);
  m_pEditor->SetPickerOpener([this](wxWindow* button, unsigned bit) { OpenPicker(button, bit); });
  m_pTabs->Hide();
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    LayoutBands(m_nTop);
    event.Skip();
  });
  LayoutBands(70);
}

CMaterial::~CMaterial() {
  if (m_pPicker) m_pPicker->Destroy();
}

void CMaterial::LayoutBands(int top) {
  m_nTop = std::max(60, top);
  const wxSize client = GetClientSize();
  m_pList->SetSize(0, 0, client.x, m_nTop - 10);
  m_pList->Show();
  m_pTabs->SetSize(0, m_nTop, client.x, std::max(40, client.y - m_nTop));
}

void CMaterial::OnChange(unsigned long flags) {
  m_pEditor->OnChange(flags);
  m_pList->OnChange(flags);
  if (flags == SceneChange::kAll) {
    CurrentMaterial() = nullptr;
    m_pTabs->Hide();
    m_pEditor->UpdateControls();
    return;
  }
  if (flags & SceneChange::kMaterialDetail) {
    m_pTabs->Show(CurrentMaterial() != nullptr);
    LayoutBands(m_nTop);
  }
}

void CMaterial::OpenPicker(wxWindow* button, unsigned bit) {
  if (m_pPicker) m_pPicker->Destroy();
  m_pPicker = new wxDialog(this, wxID_ANY, "Texture", wxDefaultPosition, wxSize(260, 260),
                           wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER);
  wxDialog* dialog = m_pPicker;
  auto* picker = new CDlgBitmap(dialog, m_Context, bit, [dialog] {
    wxFileDialog chooser(dialog, "Import", wxString(), wxString(), kPictureFilter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return chooser.ShowModal() == wxID_OK ? chooser.GetPath().ToStdString(wxConvUTF8) : std::string();
  });
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(picker, 1, wxEXPAND);
  dialog->SetSizer(sizer);
  dialog->Bind(wxEVT_CLOSE_WINDOW, [this, dialog](wxCloseEvent&) {
    if (m_pPicker == dialog) m_pPicker = nullptr;
    dialog->Destroy();
  });
  const wxRect at = button ? button->GetScreenRect() : wxRect();
  dialog->Move(at.GetRight(), at.GetTop());
  dialog->Show();
  picker->SetClientSize(dialog->GetClientSize());
  picker->Fill();
}
