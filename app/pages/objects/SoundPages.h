#pragma once
// The roll-outs of the selected sound on the Objects tab: the parameter page
// ("Audio Param": volume, attenuation and the two cone angles, and the
// "Source" button that opens the sound list), the play-mode page ("Play
// Mode": loop, and always, disabled or in range) and, under it for a sound
// played in range, the range page ("Playback Range").
//
// Each control writes through the undoable edits of SoundPageLogic and looks
// the selected sound up again; a trackbar drag is written while the thumb
// moves and recorded as one undo step when it is let go. The pages load
// their controls when the scene tells them of a new selection (or of undo
// and redo).
//
// CSoundResource is the sound list: a transient popup of the sound
// library's files that closes (and frees itself) when the user clicks or
// types elsewhere; a click on a file makes it the selected sound's.
//
// Threads: the UI thread.

#include <wx/popupwin.h>
#include <wx/weakref.h>

#include <array>
#include <string>
#include <vector>

#include "app/pages/TabPage.h"
#include "app/pages/objects/ObjectPageLogic.h"
#include "app/pages/objects/SoundPageLogic.h"

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxSlider;
class wxTextCtrl;
class CSoundParam;

// A trackbar row of a sound page: label, trackbar and edit box.
struct SoundRow {
  const char* label;
  ObjectPages::SliderScale scale;
  float SoundFields::*field;
  wxSlider* slider = nullptr;
  wxTextCtrl* text = nullptr;
};

// The rows, the drag session and the edit handling the two trackbar pages
// share.
class CSoundRowsPage : public CDlgExten {
 public:
  CSoundRowsPage(CTabPage* page, ObjectPageContext (*context)(), std::vector<SoundRow> rows);

  SoundRow& RowAt(size_t i) { return m_Rows.at(i); }
  size_t RowCount() const { return m_Rows.size(); }

  // What the controls do (also called by the tests): a move of the thumb
  // (written at once), the thumb let go or a key step (recorded as one
  // undo step) and a value typed into the edit box (Enter or leaving it).
  void OnSliderMoved(size_t row);
  void OnSliderReleased(size_t row);
  void OnEditEntered(size_t row);
  virtual void Refresh() = 0;

 protected:
  void BuildRows(wxWindow* window);
  void ForgetControls() override;
  // The rows' controls show the fields.
  void ShowFields(const SoundFields& fields);

  ObjectPageContext (*m_Context)();
  std::vector<SoundRow> m_Rows;
  ObjectPages::CSoundEditSession m_Drag;
  bool m_bLoading = false;
};

class CSoundResource;

class CSoundParam : public CSoundRowsPage {
 public:
  explicit CSoundParam(CTabPage* page, ObjectPageContext (*context)() = CurrentObjectContext,
                       IObjectPageHost* host = nullptr);
  UINT GetDialogID() const override { return 161; }
  void OnSceneNotify(int flags) override;
  void Refresh() override;

  // "Source": the sound list at the mouse cursor.
  void OnSource();
  wxButton* SourceButton() const { return m_pSource; }
  // The open sound list, or null.
  CSoundResource* SoundList() const { return m_pList.get(); }
  IObjectPageHost& Host() { return m_pHost ? *m_pHost : ProgramObjectHost(); }
  ObjectPageContext Context() const { return m_Context(); }

 protected:
  void BuildControls(wxPanel* window) override;
  void ForgetControls() override;
  std::string Title() const override { return "Audio Param"; }

 private:
  IObjectPageHost* m_pHost;
  wxButton* m_pSource = nullptr;
  wxWeakRef<CSoundResource> m_pList;
};

class CSoundRange : public CSoundRowsPage {
 public:
  explicit CSoundRange(CTabPage* page, ObjectPageContext (*context)() = CurrentObjectContext);
  UINT GetDialogID() const override { return 163; }
  void OnSceneNotify(int flags) override;
  // Disabled without a selected sound.
  void Refresh() override;

 protected:
  void BuildControls(wxPanel* window) override { BuildRows(window); }
  std::string Title() const override { return "Playback Range"; }
};

class CSoundPlay : public CDlgExten {
 public:
  explicit CSoundPlay(CTabPage* page, ObjectPageContext (*context)() = CurrentObjectContext);
  UINT GetDialogID() const override { return 162; }
  void OnSceneNotify(int flags) override;
  void Refresh();

  // "Loop": the sound loops while the box is ticked.
  void OnLoop();
  // The play-mode buttons; nothing when the mode is already the one clicked.
  void OnAlways() { SetMode(ObjectPages::kPlayAlways); }
  void OnDisable() { SetMode(ObjectPages::kPlayDisabled); }
  void OnInRange() { SetMode(ObjectPages::kPlayInRange); }
  // Everything after this page is replaced by the range page.
  void ShowRange();

  int Mode() const { return m_nMode; }
  CSoundRange& RangePage() { return m_Range; }
  wxCheckBox* LoopBox() const { return m_pLoop; }
  wxRadioButton* ModeButton(int mode) const { return m_pModes.at(size_t(mode)); }

 protected:
  void BuildControls(wxPanel* window) override;
  void ForgetControls() override;
  std::string Title() const override { return "Play Mode"; }

 private:
  void SetMode(int mode);
  void ShowMode();

  ObjectPageContext (*m_Context)();
  int m_nMode = ObjectPages::kPlayDisabled;
  wxCheckBox* m_pLoop = nullptr;
  std::array<wxRadioButton*, 3> m_pModes{};
  CSoundRange m_Range;
};

// The sound list. Open makes it as a transient popup at the point (moved
// left or up where it would leave the desktop), with one item per file of
// the sound library, labelled with the file's title, items of the size.
class CSoundResource : public wxPopupTransientWindow {
 public:
  static CSoundResource* Open(wxPoint at, int itemWidth, int itemHeight, CSoundParam* owner);
  // The library's file at index becomes the selected sound's; the owner
  // shows it. Nothing when the selection is no longer a sound. The list
  // stays open.
  void OnItemClicked(unsigned index);
  int ItemCount() const { return static_cast<int>(m_Items.size()); }
  wxButton* Item(int index) const { return index >= 0 && index < ItemCount() ? m_Items[size_t(index)] : nullptr; }
  // Closes the popup and frees it.
  void Close();

 protected:
  void OnDismiss() override;

 private:
  CSoundResource(wxWindow* parent, CSoundParam* owner);
  CSoundParam* m_pOwner;
  std::vector<wxButton*> m_Items;
  bool m_bClosing = false;
};
