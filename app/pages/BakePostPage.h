#pragma once
// The "Bake post" roll-out: how a bake's bands are composed into the final
// lightmaps (the output bands, the weights of direct and indirect light,
// the shadow thickness, the dilation passes and the small- and large-range
// blur passes per band). "Update All" composes every lightmap again with
// these settings, "Update Sel Only" those of the selected objects; neither
// bakes again.
//
// The page has no copy of its own: its controls work on the scene's
// BakingParam. BakePostLogic holds what the controls read and write;
// CDlgBakePost the widgets.
//
// Threads: the UI thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/bake/BakeControl.h"
#include "app/pages/TabPage.h"
#include "foundation/params/BakingParam.h"

class wxCheckBox;
class wxSlider;
class wxTextCtrl;
class UICallBack;

namespace BakePostLogic {

constexpr int kSliderCount = 10;

// One slider row: its label, its range, and the field it stands for (an
// int field as the position, a float field as position / 100).
struct SliderRow {
  const char* label;
  int minimum, maximum;
  int32_t BakingParam::*intField;
  float BakingParam::*floatField;
};
// The rows from top to bottom: "Bleeding", "Shadow Thickness", "DI Pow",
// "GI Pow", the small-range "DI", "GI", "AO" and the large-range "DI",
// "GI", "AO" blur passes.
const std::array<SliderRow, kSliderCount>& SliderRows();

using Positions = std::array<int, kSliderCount>;
// The slider positions that show the record: floats x 100 truncated toward
// zero, each kept within its slider's range.
Positions PositionsOfParam(const BakingParam& param);
// Every slider into its field (floats as position x 1.0 / 100).
void StorePositions(const Positions& positions, BakingParam& param);
// The tip of the status bar after the sliders were written: 133 when a blur
// pass count changed, else 134 when "GI Pow" changed, else 149 when "DI Pow"
// changed; 0 (no tip) otherwise.
unsigned TipOfChange(const BakingParam& before, const BakingParam& after);

// The check boxes and their OutputMask bits are those of "Bake Prepare"
// (BakingModeLogic::MaskToChecks and ChecksToMask).

// The text of a field's edit box.
std::string FieldText(const BakingParam& param, int row);
// A number typed into a row's edit box: stored into its field when it is a
// number within the slider's range (floats within minimum / 100 ..
// maximum / 100); otherwise nothing is stored and the message says why.
// The slider's new position on success.
std::optional<int> StoreTyped(BakingParam& param, int row, const std::string& text, std::string* message);

// "Update All": with a bake engine and a scene, every lightmap and
// vertex-colour group composed again with the scene's settings. True when
// the engine was asked.
bool UpdateAll(const BakeContext& context, UICallBack* progress);
// "Update Sel Only": only the groups of the selection's instances (an empty
// list when nothing is selected).
bool UpdateSelection(const BakeContext& context, UICallBack* progress);

}  // namespace BakePostLogic

class CDlgBakePost : public CDlgExten {
 public:
  explicit CDlgBakePost(CTabPage* page, BakeContext (*context)() = CurrentBakeContext);
  ~CDlgBakePost() override;

  UINT GetDialogID() const override { return 140; }
  void OnSceneNotify(int flags) override;

  void ParamToSliders();
  void ParamToChecks();
  void SlidersToParam();
  void ChecksToParam();
  void OnBnClickedUpdateAll();
  void OnBnClickedUpdateSelOnly();
  // A row's edit box left or confirmed: a refused number is shown as the
  // field's value again, with the reason.
  void OnEditDone(int row);

  bool Ready() const { return m_nReady != 0; }
  wxSlider* Slider(int row) const { return m_pSliders[static_cast<size_t>(row)]; }
  wxTextCtrl* Edit(int row) const { return m_pEdits[static_cast<size_t>(row)]; }
  wxCheckBox* Check(int index) const { return m_pChecks[static_cast<size_t>(index)]; }  // AO, Lighten, Colorize, High

 protected:
  void BuildControls(wxPanel* window) override;
  void ForgetControls() override;
  std::string Title() const override { return "Bake post"; }

 private:
  void WriteEdits();
  void OnEditChanged(int row);

  BakeContext (*m_Context)();
  int m_nReady = 0;
  bool m_bWritingEdits = false;
  std::array<wxSlider*, BakePostLogic::kSliderCount> m_pSliders{};
  std::array<wxTextCtrl*, BakePostLogic::kSliderCount> m_pEdits{};
  std::array<wxCheckBox*, 4> m_pChecks{};
};
