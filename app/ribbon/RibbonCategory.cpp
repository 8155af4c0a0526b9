#include "app/ribbon/RibbonCategory.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>
#include <set>
#include <utility>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppAccess.h"
#include "app/core/AppStrings.h"
#include "app/dialogs/InputDialogs.h"
#include "platform/MessageBox.h"

namespace {

wxString Utf8(const std::string& text) { return wxString::FromUTF8(text); }

// Elements of one column stand in rows of one height, so that a label and
// its slider in the next column line up.
constexpr int kRowHeight = 24;
constexpr int kRowsPerColumn = 3;

}  // namespace

std::string CategoryText(unsigned id) { return AppString(id); }

CRibbonCategoryCtrl::CRibbonCategoryCtrl(CategoryHost host) : m_Host(std::move(host)) {}

CRibbonCategoryCtrl::~CRibbonCategoryCtrl() {
  // The widgets belong to the page; the elements only point to them.
  for (auto& element : m_Elements) element->Attach(nullptr);
}

void CRibbonCategoryCtrl::AddLinkSlider(UINT id, const std::string& text, int width, CRibbonSlider** slider,
                                        CRibbonLabel** label) {
  CRibbonSlider* madeSlider = Make<CRibbonSlider>(id, width);
  madeSlider->SetRange(0, 10000);
  CRibbonLabel* madeLabel = Make<CRibbonLabel>(text);
  m_Links.push_back(new CCategoryLinkSlider(madeSlider, madeLabel));
  if (slider) *slider = madeSlider;
  if (label) *label = madeLabel;
}

bool CRibbonCategoryCtrl::ApplyLinkSlider(WPARAM wParam) {
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  for (auto& link : m_Links) {
    if (link->GetSlider()->GetID() == id) {
      link->ApplySliderPos();
      return true;
    }
  }
  return false;
}

CCategoryLinkSlider* CRibbonCategoryCtrl::FindLink(UINT id) const {
  for (const auto& link : m_Links) {
    if (link->GetSlider()->GetID() == id) return link.get();
  }
  return nullptr;
}

bool CRibbonCategoryCtrl::OnCmdMsg(UINT id, int code, void* extra, void*) {
  if (code != CN_UPDATE_COMMAND_UI || !extra || !Scene()) return false;
  CRibbonElement* element = FindElement(id);
  if (!element) return false;
  auto* ui = static_cast<CCmdUI*>(extra);
  ui->Enable(IsBuilt(id));
  if (element->Kind() == RibbonElementKind::kCheckBox) {
    if (const std::optional<bool> state = CheckState(id)) ui->SetCheck(*state ? 1 : 0);
  }
  return true;
}

CRibbonElement* CRibbonCategoryCtrl::FindElement(UINT id) const {
  if (id == 0) return nullptr;
  for (const auto& panel : m_Panels) {
    if (CRibbonElement* element = panel->FindByID(id)) return element;
  }
  return nullptr;
}

std::vector<UINT> CRibbonCategoryCtrl::CommandIds() const {
  std::vector<UINT> ids;
  for (const auto& panel : m_Panels) {
    for (const CRibbonElement* element : panel->Elements()) {
      if (element->GetID() != 0 && element->Kind() != RibbonElementKind::kLabel &&
          element->Kind() != RibbonElementKind::kSeparator) {
        ids.push_back(element->GetID());
      }
    }
  }
  return ids;
}

std::vector<UINT> CRibbonCategoryCtrl::CheckableIds() const {
  std::vector<UINT> ids;
  for (const auto& panel : m_Panels) {
    for (const CRibbonElement* element : panel->Elements()) {
      if (element->Kind() == RibbonElementKind::kCheckBox) ids.push_back(element->GetID());
      if (element->Kind() == RibbonElementKind::kButton) {
        for (const auto& item : static_cast<const CRibbonButton*>(element)->GetMenuItems()) ids.push_back(item.first);
      }
    }
  }
  return ids;
}

CRibbonPanel* CRibbonCategoryCtrl::AddPanel(const std::string& title) {
  m_Panels.push_back(std::make_unique<CRibbonPanel>(title));
  return m_Panels.back().get();
}

void CRibbonCategoryCtrl::SetBuilt(UINT id, bool built) {
  if (built) {
    m_Unbuilt.erase(id);
  } else {
    m_Unbuilt.insert(id);
  }
}

void CRibbonCategoryCtrl::RunElementCommand(UINT id) {
  if (m_Host.runCommand) {
    m_Host.runCommand(id);
  } else {
    OnCommand(id, 0);
  }
  if (m_Host.redraw) m_Host.redraw();
}

void CRibbonCategoryCtrl::Realize(wxRibbonPage* page) {
  m_pPage = page;
  if (!page) return;
  if (m_Host.deferWidgets) {
    ReserveRoom();
  } else {
    BuildWidgets();
  }
}

void CRibbonCategoryCtrl::ReserveRoom() {
  // A column of each shape of element the category shows, as many as a
  // column holds: the page is as tall as its widgets will make it (or a
  // little taller), so that the bar takes its final height at once. A
  // shape that stands in on another page of the bar already is left out.
  std::vector<CRibbonElement*> shapes;
  std::set<std::pair<RibbonElementKind, bool>> own;
  std::set<std::pair<RibbonElementKind, bool>>& seen = m_Host.reservedShapes ? *m_Host.reservedShapes : own;
  for (const auto& panel : m_Panels) {
    for (CRibbonElement* element : panel->Elements()) {
      const bool zoomed =
          element->Kind() == RibbonElementKind::kSlider && static_cast<CRibbonSlider*>(element)->HasZoomButtons();
      if (element->Kind() == RibbonElementKind::kSeparator || !seen.insert({element->Kind(), zoomed}).second) continue;
      shapes.insert(shapes.end(), kRowsPerColumn, element);
    }
  }
  if (shapes.empty()) return;
  m_pRoom = BuildPanel(m_Panels.empty() ? std::string() : m_Panels.front()->GetTitle(), shapes);
  // The stand-ins show nothing of the elements.
  for (CRibbonElement* element : shapes) element->Attach(nullptr);
}

void CRibbonCategoryCtrl::BuildWidgets() {
  if (!m_pPage || m_bWidgets) return;
  m_bWidgets = true;
  if (m_pRoom) {
    m_pRoom->Destroy();
    m_pRoom = nullptr;
  }
  for (const auto& panel : m_Panels) BuildPanel(panel->GetTitle(), panel->Elements());
  OnWidgetsBuilt();
}

wxRibbonPanel* CRibbonCategoryCtrl::BuildPanel(const std::string& title, const std::vector<CRibbonElement*>& elements) {
  const auto wxIdOf = [this](UINT id) {
    const int wxId = m_Host.wxIdOf && id != 0 ? m_Host.wxIdOf(id) : -1;
    return wxId > 0 ? wxId : static_cast<int>(wxID_ANY);
  };
  {
    auto* ribbonPanel = new wxRibbonPanel(m_pPage, wxID_ANY, Utf8(title), wxNullBitmap, wxDefaultPosition,
                                          wxDefaultSize, wxRIBBON_PANEL_DEFAULT_STYLE | wxRIBBON_PANEL_NO_AUTO_MINIMISE);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* column = nullptr;
    int inColumn = 0;
    const auto place = [&](wxSizer* item, wxWindow* window) {
      if (!column || inColumn == kRowsPerColumn) {
        column = new wxBoxSizer(wxVERTICAL);
        row->Add(column, 0, wxALIGN_TOP | wxLEFT | wxRIGHT, 3);
        inColumn = 0;
      }
      auto* cell = new wxBoxSizer(wxHORIZONTAL);
      cell->SetMinSize(-1, kRowHeight);
      if (item) cell->Add(item, 0, wxALIGN_CENTER_VERTICAL);
      if (window) cell->Add(window, 0, wxALIGN_CENTER_VERTICAL);
      column->Add(cell, 0, wxEXPAND);
      ++inColumn;
    };
    for (CRibbonElement* element : elements) {
      const UINT id = element->GetID();
      switch (element->Kind()) {
        case RibbonElementKind::kSeparator:
          row->Add(new wxStaticLine(ribbonPanel, wxID_ANY, wxDefaultPosition, wxSize(1, kRowHeight * 2), wxLI_VERTICAL),
                   0, wxEXPAND | wxTOP | wxBOTTOM, 2);
          column = nullptr;
          break;
        case RibbonElementKind::kLabel: {
          auto* label = new wxStaticText(ribbonPanel, wxID_ANY, Utf8(element->GetText()));
          element->Attach(label);
          place(nullptr, label);
          break;
        }
        case RibbonElementKind::kSlider: {
          auto* model = static_cast<CRibbonSlider*>(element);
          auto* slider = new wxSlider(ribbonPanel, wxIdOf(id), model->GetPos(), model->GetRangeMin(),
                                      model->GetRangeMax(), wxDefaultPosition, wxSize(model->GetWidth(), -1));
          slider->SetName(wxString::Format("slider%u", id));
          if (!element->GetToolTip().empty()) slider->SetToolTip(Utf8(element->GetToolTip()));
          element->Attach(slider);
          slider->Bind(wxEVT_SLIDER, [this, model, slider, id](wxCommandEvent&) {
            model->TakeWidgetPos(slider->GetValue());
            RunElementCommand(id);
          });
          if (!model->HasZoomButtons()) {
            place(nullptr, slider);
            break;
          }
          auto* zoomed = new wxBoxSizer(wxHORIZONTAL);
          for (int direction : {-1, 1}) {
            auto* zoom = new wxButton(ribbonPanel, wxID_ANY, direction < 0 ? "-" : "+", wxDefaultPosition,
                                      wxSize(kRowHeight - 4, kRowHeight - 4), wxBU_EXACTFIT);
            zoom->Bind(wxEVT_BUTTON, [this, model, id, direction](wxCommandEvent&) {
              model->SetPos(model->GetPos() + direction * model->GetZoomIncrement());
              RunElementCommand(id);
            });
            zoom->Bind(wxEVT_UPDATE_UI, [slider](wxUpdateUIEvent& event) { event.Enable(slider->IsEnabled()); });
            if (direction < 0) {
              zoomed->Add(zoom, 0, wxALIGN_CENTER_VERTICAL);
              zoomed->Add(slider, 0, wxALIGN_CENTER_VERTICAL);
            } else {
              zoomed->Add(zoom, 0, wxALIGN_CENTER_VERTICAL);
            }
          }
          place(zoomed, nullptr);
          break;
        }
        case RibbonElementKind::kButton: {
          auto* model = static_cast<CRibbonButton*>(element);
          if (model->HasMenu() && !model->GetMenu()) {
            auto menu = std::make_unique<wxMenu>();
            for (const auto& [item, text] : model->GetMenuItems()) menu->AppendCheckItem(wxIdOf(item), Utf8(text));
            model->SetMenu(menu.get());
            m_Menus.push_back(std::move(menu));
          }
          auto* button = new wxButton(ribbonPanel, wxIdOf(id), Utf8(element->GetText()), wxDefaultPosition,
                                      wxDefaultSize, wxBU_EXACTFIT);
          button->SetName(wxString::Format("button%u", id));
          if (!element->GetToolTip().empty()) button->SetToolTip(Utf8(element->GetToolTip()));
          element->Attach(button);
          button->Bind(wxEVT_BUTTON, [this, model, button, id](wxCommandEvent&) {
            if (wxMenu* menu = model->GetMenu()) {
              button->PopupMenu(menu, 0, button->GetSize().y);
            } else {
              RunElementCommand(id);
            }
          });
          place(nullptr, button);
          break;
        }
        case RibbonElementKind::kCheckBox: {
          auto* check = new wxCheckBox(ribbonPanel, wxIdOf(id), Utf8(element->GetText()));
          check->SetName(wxString::Format("check%u", id));
          check->SetValue(static_cast<CRibbonCheckBox*>(element)->IsChecked());
          element->Attach(check);
          check->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { RunElementCommand(id); });
          place(nullptr, check);
          break;
        }
        case RibbonElementKind::kColorButton: {
          auto* model = static_cast<CRibbonColorButton*>(element);
          const COLORREF c = model->GetColor();
          auto* cell = new wxBoxSizer(wxHORIZONTAL);
          auto* picker = new wxColourPickerCtrl(ribbonPanel, wxIdOf(id), wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF),
                                                wxDefaultPosition, wxSize(kRowHeight + 8, kRowHeight - 2));
          picker->SetName(wxString::Format("color%u", id));
          element->Attach(picker);
          picker->Bind(wxEVT_COLOURPICKER_CHANGED, [this, model, id](wxColourPickerEvent& event) {
            const wxColour chosen = event.GetColour();
            model->TakeWidgetColor(MakeColorRef(chosen.Red(), chosen.Green(), chosen.Blue()));
            RunElementCommand(id);
          });
          cell->Add(picker, 0, wxALIGN_CENTER_VERTICAL);
          cell->Add(new wxStaticText(ribbonPanel, wxID_ANY, Utf8(element->GetText())), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 3);
          place(cell, nullptr);
          break;
        }
        case RibbonElementKind::kComboBox: {
          auto* model = static_cast<CRibbonComboBox*>(element);
          auto* choice = new wxChoice(ribbonPanel, wxIdOf(id), wxDefaultPosition, wxSize(std::max(model->GetWidth(), 50) + 40, -1));
          choice->SetName(wxString::Format("combo%u", id));
          for (int i = 0; i < model->GetCount(); ++i) choice->Append(Utf8(model->GetItem(i)));
          if (model->GetCurSel() >= 0) choice->SetSelection(model->GetCurSel());
          element->Attach(choice);
          choice->Bind(wxEVT_CHOICE, [this, model, choice, id](wxCommandEvent&) {
            model->TakeWidgetSelection(choice->GetSelection());
            RunElementCommand(id);
          });
          place(nullptr, choice);
          break;
        }
      }
    }
    ribbonPanel->SetSizer(row);
    return ribbonPanel;
  }
}

CategoryHost ProgramCategoryHost(std::function<bool(UINT)> runCommand, std::function<int(UINT)> wxIdOf) {
  CategoryHost host;
  host.scene = []() -> TirvaneEngineAPI::IScene* {
    IAppAccess* app = RunningApp();
    return app ? app->GetScene() : nullptr;
  };
  host.viewer = []() -> TirvaneEngineAPI::ISceneViewer* {
    IAppAccess* app = RunningApp();
    return app ? app->GetViewer() : nullptr;
  };
  host.opera = []() -> TirvaneEngineAPI::IOperaEngine* {
    IAppAccess* app = RunningApp();
    TirvaneEngineAPI::ISceneViewer* viewer = app ? app->GetViewer() : nullptr;
    return viewer ? viewer->GetOperaEngine() : nullptr;
  };
  host.runCommand = std::move(runCommand);
  host.wxIdOf = std::move(wxIdOf);
  host.redraw = [] { wxWakeUpIdle(); };
  host.getFullScreen = [](int* width, int* height) {
    IAppAccess* app = RunningApp();
    if (app && app->GetEngine()) app->GetEngine()->GetFullScreenSetting(width, height);
  };
  host.setFullScreen = [](int width, int height) {
    IAppAccess* app = RunningApp();
    if (app && app->GetEngine()) app->GetEngine()->SetFullScreenSetting(width, height);
  };
  host.displayModes = [] { return display_modes::List(); };
  host.currentMode = [](DisplayModeInfo* mode) { return display_modes::Current(mode); };
  host.inputValue = [](float minimum, float maximum, float value, const std::string& prompt) -> std::optional<float> {
    CDlgInput dialog(minimum, maximum, value, prompt, nullptr);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.Value();
  };
  host.chooseFile = [](const std::string& extension, const std::string& filter, const std::string& folder) {
    // The filter text is "name|patterns|...||": wx takes it without the
    // closing bars.
    wxString wildcard = Utf8(filter);
    while (wildcard.EndsWith("|")) wildcard.RemoveLast();
    wxFileDialog dialog(nullptr, wxFileSelectorPromptStr, Utf8(folder), wxEmptyString, wildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    (void)extension;  // an open dialog adds no extension
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().ToStdString(wxConvUTF8) : std::string();
  };
  host.message = [](const std::string& text, const std::string& caption) {
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
  };
  return host;
}
