#include "app/pages/objects/SoundPages.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "api/IScene.h"
#include "foundation/core/ChangeFlags.h"

using ObjectPages::SliderScale;

namespace {

// A short text of the value for an edit box ("%g").
wxString Short(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

bool Ready(const ObjectPageContext& context) { return context.scene && context.opera; }

}  // namespace

// ---- the trackbar rows ---------------------------------------------------------------------

CSoundRowsPage::CSoundRowsPage(CTabPage* page, ObjectPageContext (*context)(), std::vector<SoundRow> rows)
    : CDlgExten(page), m_Context(context), m_Rows(std::move(rows)) {}

void CSoundRowsPage::BuildRows(wxWindow* window) {
  auto* grid = new wxFlexGridSizer(3, wxSize(4, 2));
  grid->AddGrowableCol(1);
  for (size_t i = 0; i < m_Rows.size(); ++i) {
    SoundRow& row = m_Rows[i];
    grid->Add(new wxStaticText(window, wxID_ANY, row.label), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    row.slider = new wxSlider(window, wxID_ANY, row.scale.low, row.scale.low, row.scale.high, wxDefaultPosition,
                              wxSize(110, -1));
    row.slider->SetName(row.label);
    // Moves are written at once; the end of a drag (or a key's step) is
    // one undo step.
    row.slider->Bind(wxEVT_SLIDER, [this, i](wxCommandEvent&) { OnSliderMoved(i); });
    row.slider->Bind(wxEVT_SCROLL_THUMBRELEASE, [this, i](wxScrollEvent& event) {
      event.Skip();
      OnSliderReleased(i);
    });
    row.slider->Bind(wxEVT_SCROLL_CHANGED, [this, i](wxScrollEvent& event) {
      event.Skip();
      OnSliderReleased(i);
    });
    grid->Add(row.slider, 1, wxEXPAND);
    row.text = new wxTextCtrl(window, wxID_ANY, "", wxDefaultPosition, wxSize(56, -1), wxTE_PROCESS_ENTER);
    row.text->SetName(std::string(row.label) + " value");
    row.text->Bind(wxEVT_TEXT_ENTER, [this, i](wxCommandEvent&) { OnEditEntered(i); });
    row.text->Bind(wxEVT_KILL_FOCUS, [this, i](wxFocusEvent& event) {
      event.Skip();
      OnEditEntered(i);
    });
    grid->Add(row.text, 0);
  }
  window->GetSizer()->Add(grid, 0, wxEXPAND | wxTOP | wxBOTTOM, 4);
}

void CSoundRowsPage::ForgetControls() {
  for (SoundRow& row : m_Rows) row.slider = nullptr, row.text = nullptr;
}

void CSoundRowsPage::ShowFields(const SoundFields& fields) {
  m_bLoading = true;
  for (SoundRow& row : m_Rows) {
    if (row.slider) row.slider->SetValue(row.scale.Position(fields.*row.field));
    if (row.text) row.text->ChangeValue(Short(fields.*row.field));
  }
  m_bLoading = false;
}

void CSoundRowsPage::OnSliderMoved(size_t i) {
  if (m_bLoading) return;
  SoundRow& row = m_Rows.at(i);
  if (!row.slider) return;
  const float value = row.scale.Value(row.slider->GetValue());
  // Only the moved value changes: the others keep what they hold, also
  // values the trackbars cannot show.
  if (m_Drag.Change(m_Context(), [&](SoundFields& fields) { fields.*row.field = value; }) && row.text)
    row.text->ChangeValue(Short(value));
}

void CSoundRowsPage::OnSliderReleased(size_t i) {
  if (m_bLoading) return;
  // A key's step reports its end before its move: the position is taken here.
  OnSliderMoved(i);
  m_Drag.Commit(m_Context());
}

void CSoundRowsPage::OnEditEntered(size_t i) {
  if (m_bLoading) return;
  SoundRow& row = m_Rows.at(i);
  if (!row.text) return;
  const ObjectPageContext context = m_Context();
  CAudio* sound = ObjectPages::SelectedSound(context);
  if (!sound) return;
  const std::string text = row.text->GetValue().ToStdString();
  char* end = nullptr;
  const float typed = std::strtof(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(typed)) {
    Refresh();  // not a value: the page shows the sound's again
    return;
  }
  // A typed value keeps its precision but stays within the trackbar's range.
  const float value = std::clamp(typed, row.scale.Value(row.scale.low), row.scale.Value(row.scale.high));
  if (value == ReadSoundFields(*sound).*row.field) {
    if (value != typed) row.text->ChangeValue(Short(value));
    return;
  }
  m_Drag.Commit(context);
  ObjectPages::EditSound(context, [&](SoundFields& fields) { fields.*row.field = value; });
  m_bLoading = true;
  if (row.slider) row.slider->SetValue(row.scale.Position(value));
  if (value != typed) row.text->ChangeValue(Short(value));
  m_bLoading = false;
}

// ---- parameters ---------------------------------------------------------------------------

CSoundParam::CSoundParam(CTabPage* page, ObjectPageContext (*context)(), IObjectPageHost* host)
    : CSoundRowsPage(page, context,
                     {{"Volumn", ObjectPages::kSoundHundredths, &SoundFields::volume},
                      {"Attenuation", ObjectPages::kSoundHundredths, &SoundFields::attenuation},
                      {"OuterAngle", ObjectPages::kSoundAngle, &SoundFields::outer},
                      {"InnerAngle", ObjectPages::kSoundAngle, &SoundFields::inner}}),
      m_pHost(host) {}

void CSoundParam::BuildControls(wxPanel* window) {
  BuildRows(window);
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(new wxStaticText(window, wxID_ANY, "Source"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
  m_pSource = new wxButton(window, wxID_ANY, "Button1", wxDefaultPosition, wxSize(150, -1));
  m_pSource->SetName("Source");
  m_pSource->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSource(); });
  line->Add(m_pSource, 0, wxLEFT, 8);
  window->GetSizer()->Add(line, 0, wxBOTTOM, 6);
}

void CSoundParam::ForgetControls() {
  if (CSoundResource* list = m_pList.get()) list->Close();
  CSoundRowsPage::ForgetControls();
  m_pSource = nullptr;
}

void CSoundParam::OnSceneNotify(int flags) {
  if (!HasWindow() || !Ready(m_Context())) return;
  if (flags & SceneChange::kSelection) Refresh();
}

void CSoundParam::Refresh() {
  const ObjectPageContext context = m_Context();
  m_Drag.Commit(context);
  CAudio* sound = ObjectPages::SelectedSound(context);
  // Without a sound the page keeps what it showed.
  if (!sound || !HasWindow()) return;
  ShowFields(ReadSoundFields(*sound));
  if (m_pSource) m_pSource->SetLabel(wxString::FromUTF8(ObjectPages::SoundSourceTitle(*sound)));
}

void CSoundParam::OnSource() {
  if (!HasWindow()) return;
  if (CSoundResource* list = m_pList.get()) list->Close();
  m_pList = CSoundResource::Open(wxGetMousePosition(), 32, 32, this);
}

// ---- range -------------------------------------------------------------------------------

CSoundRange::CSoundRange(CTabPage* page, ObjectPageContext (*context)())
    : CSoundRowsPage(page, context, {{"Range", ObjectPages::kSoundHundredths, &SoundFields::range}}) {}

void CSoundRange::OnSceneNotify(int flags) {
  if (!HasWindow() || !Ready(m_Context())) return;
  if (flags & SceneChange::kSelection) Refresh();
}

void CSoundRange::Refresh() {
  const ObjectPageContext context = m_Context();
  m_Drag.Commit(context);
  if (!HasWindow()) return;
  CAudio* sound = ObjectPages::SelectedSound(context);
  GetWindow()->Enable(sound != nullptr);
  if (sound) ShowFields(ReadSoundFields(*sound));
}

// ---- play mode ----------------------------------------------------------------------------

CSoundPlay::CSoundPlay(CTabPage* page, ObjectPageContext (*context)())
    : CDlgExten(page), m_Context(context), m_Range(page, context) {}

void CSoundPlay::BuildControls(wxPanel* window) {
  auto* sizer = window->GetSizer();
  m_pLoop = new wxCheckBox(window, wxID_ANY, "Loop");
  m_pLoop->SetName("Loop");
  m_pLoop->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnLoop(); });
  sizer->Add(m_pLoop, 0, wxLEFT | wxTOP, 6);
  auto* modes = new wxBoxSizer(wxHORIZONTAL);
  const char* labels[3] = {"Always", "Disable", "In Range"};
  for (int mode = 0; mode < 3; ++mode) {
    auto* radio = new wxRadioButton(window, wxID_ANY, labels[mode], wxDefaultPosition, wxDefaultSize,
                                    mode == 0 ? wxRB_GROUP : 0);
    radio->SetName(labels[mode]);
    radio->Bind(wxEVT_RADIOBUTTON, [this, mode](wxCommandEvent&) { SetMode(mode); });
    m_pModes[size_t(mode)] = radio;
    modes->Add(radio, 0, wxRIGHT, 6);
  }
  sizer->Add(modes, 0, wxALL, 6);
  ShowMode();
}

void CSoundPlay::ForgetControls() {
  m_pLoop = nullptr;
  m_pModes = {};
}

void CSoundPlay::OnSceneNotify(int flags) {
  if (!HasWindow() || !Ready(m_Context())) return;
  if (flags & SceneChange::kSelection) Refresh();
}

void CSoundPlay::Refresh() {
  CAudio* sound = ObjectPages::SelectedSound(m_Context());
  if (!sound || !HasWindow()) return;
  const SoundFields fields = ReadSoundFields(*sound);
  if (m_pLoop) m_pLoop->SetValue(fields.loop != 0);
  m_nMode = ObjectPages::PlayModeOf(fields);
  ShowMode();
}

void CSoundPlay::ShowMode() {
  if (m_pModes[0]) m_pModes[size_t(std::clamp(m_nMode, 0, 2))]->SetValue(true);
}

void CSoundPlay::OnLoop() {
  const ObjectPageContext context = m_Context();
  CAudio* sound = ObjectPages::SelectedSound(context);
  if (!sound) return;
  // The box's tick, or (without a window) the flag turned over.
  const int loop = m_pLoop ? (m_pLoop->GetValue() ? 1 : 0) : (sound->m_bLooping ? 0 : 1);
  ObjectPages::EditSound(context, [loop](SoundFields& fields) { fields.loop = loop; });
}

void CSoundPlay::SetMode(int mode) {
  const ObjectPageContext context = m_Context();
  CAudio* sound = ObjectPages::SelectedSound(context);
  if (!sound || mode == m_nMode) {
    ShowMode();
    return;
  }
  ObjectPages::EditSound(context, [mode](SoundFields& fields) { ObjectPages::SetPlayMode(fields, mode); });
  m_nMode = mode;
  if (mode == ObjectPages::kPlayInRange) {
    ShowRange();
  } else if (GetPage()) {
    GetPage()->RemoveRolloutsAfter(this);
  }
  ShowMode();
}

void CSoundPlay::ShowRange() {
  if (GetPage()) GetPage()->ReplaceRolloutsAfter(this, &m_Range);
}

// ---- the sound list -----------------------------------------------------------------------

CSoundResource::CSoundResource(wxWindow* parent, CSoundParam* owner)
    : wxPopupTransientWindow(parent, wxBORDER_SIMPLE), m_pOwner(owner) {}

CSoundResource* CSoundResource::Open(wxPoint at, int itemWidth, int itemHeight, CSoundParam* owner) {
  if (!owner || !owner->GetWindow()) return nullptr;
  const ObjectPageContext context = owner->Context();
  auto* popup = new CSoundResource(owner->GetWindow(), owner);
  popup->SetName("Sound list");
  const wxSize size = owner->GetWindow()->ConvertDialogToPixels(wxSize(218, 93));
  auto* list = new wxScrolledWindow(popup, wxID_ANY, wxDefaultPosition, size, wxVSCROLL);
  list->SetScrollRate(0, 10);
  auto* items = new wxWrapSizer(wxHORIZONTAL);
  // The sounds of the scene are counted afresh before the list is shown.
  if (context.scene)
    if (TirvaneEngineAPI::IObjectManager* sounds = context.scene->GetSoundManager()) sounds->ReCollect();
  const std::vector<std::string> none;
  const std::vector<std::string>& files = context.soundLibrary ? *context.soundLibrary : none;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string title = SoundTitleOfPath(files[i]);
    auto* item = new wxButton(list, wxID_ANY, wxString::FromUTF8(title.empty() ? files[i] : title), wxDefaultPosition,
                              wxSize(itemWidth, itemHeight), wxBU_EXACTFIT);
    item->SetMinSize(wxSize(itemWidth, itemHeight));
    item->SetToolTip(wxString::FromUTF8(files[i]));
    const unsigned index = static_cast<unsigned>(i);
    item->Bind(wxEVT_BUTTON, [popup, index](wxCommandEvent&) { popup->OnItemClicked(index); });
    popup->m_Items.push_back(item);
    items->Add(item, 0, wxALL, 1);
  }
  list->SetSizer(items);
  list->FitInside();
  popup->SetClientSize(size.x, size.y + 2);
  int x = at.x, y = at.y;
  const wxSize desktop = wxGetDisplaySize();
  const wxSize outer = popup->GetSize();
  ObjectPages::PopupOrigin(at.x, at.y, outer.x, outer.y, desktop.x, desktop.y, x, y);
  popup->Move(x, y);
  popup->Popup();
  return popup;
}

namespace {

// The owner's host, but the list closes before a message is shown (its
// pointer grab would keep the user from the message's button).
class CClosingHost : public IObjectPageHost {
 public:
  CClosingHost(IObjectPageHost& host, CSoundResource& list) : m_Host(host), m_List(list) {}
  void ShowTips(const std::vector<unsigned>& tips) override { m_Host.ShowTips(tips); }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    m_List.Close();
    m_Host.ShowMessage(text, caption);
  }
  bool ChooseIesFile(std::string& path) override { return m_Host.ChooseIesFile(path); }
  void ImportComponent() override { m_Host.ImportComponent(); }
  void ImportScene() override { m_Host.ImportScene(); }

 private:
  IObjectPageHost& m_Host;
  CSoundResource& m_List;
};

}  // namespace

void CSoundResource::OnItemClicked(unsigned index) {
  if (!m_pOwner) return;
  const ObjectPageContext context = m_pOwner->Context();
  CClosingHost host(m_pOwner->Host(), *this);
  if (ObjectPages::ChooseSoundFile(context, host, index)) m_pOwner->Refresh();
}

void CSoundResource::Close() {
  if (m_bClosing) return;
  if (IsShown()) Dismiss();
  OnDismiss();
}

void CSoundResource::OnDismiss() {
  if (m_bClosing) return;
  m_bClosing = true;
  // Freed once the event that closed it is handled (unless its owner's
  // window took it first).
  wxWeakRef<CSoundResource> self(this);
  if (wxTheApp) {
    wxTheApp->CallAfter([self] {
      if (CSoundResource* popup = self.get()) popup->Destroy();
    });
  }
}
