#pragma once
// The "Characters" roll-out of the Objects tab: "Add Character..." issues
// the character plug-in's add command (a file dialog, then the character is
// placed with the mouse), and the clip choice switches the selected
// characters to a clip (the plug-in's clip commands). The clips shown are
// those of the first selected character, read again at every selection
// notice; the choice is disabled while no character is selected.
//
// Threads: the UI thread.

#include <functional>
#include <string>
#include <vector>

#include "app/pages/ObjectPages.h"

class wxButton;
class wxChoice;

namespace CharacterPageLogic {

// The clip names of the first selected character, in its clip order, as
// the character plug-in labels them in the right-button menu; empty
// without a selected character.
std::vector<std::string> SelectedClipLabels(const ObjectPagesContext& context);
// The index of the first selected character's current clip; -1 without one.
int SelectedClipIndex(const ObjectPagesContext& context);
// The plug-in's command of clip i.
UINT ClipCommand(int clip);

}  // namespace CharacterPageLogic

class CDlgCharacter : public CDlgExten {
 public:
  CDlgCharacter(CTabPage* page, std::function<ObjectPagesContext()> context, std::function<void(UINT)> runCommand);

  UINT GetDialogID() const override { return 40001; }
  void OnSceneNotify(int flags) override;

  void OnAddCharacter();
  void OnClipChosen(int clip);

  wxButton* AddButton() const { return m_pAdd; }
  wxChoice* ClipChoice() const { return m_pClips; }

 protected:
  void BuildControls(wxPanel* window) override;
  void ForgetControls() override;
  std::string Title() const override;

 private:
  std::function<ObjectPagesContext()> m_Context;
  std::function<void(UINT)> m_RunCommand;
  wxButton* m_pAdd = nullptr;
  wxChoice* m_pClips = nullptr;
};
