#pragma once
// The "Bake Compute" roll-out: what is baked (direct light, global
// illumination, ambient occlusion, self-illumination), the bake mode, the
// precision, the ambient-occlusion range and the ambient colour; "Bake"
// asks for the output bands ("Bake Prepare"), runs the input stages and
// starts the bake.
//
// BakeComputeLogic holds what the controls read and write; CDlgBakeCompute
// the widgets.
//
// Threads: the UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/bake/BakeControl.h"
#include "app/pages/TabPage.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxSlider;
class wxTextCtrl;
class CDlgBakePost;

namespace BakeComputeLogic {

// The four check boxes.
struct Components {
  int gi = 0;
  int di = 0;
  int ao = 0;
  int selfIllumination = 1;
};

constexpr int kModeCount = 5;
constexpr int kPrecisionCount = 4;
// The list entry that shows a bake choice whose list starts at the value
// `first`; -1 (no entry) for a value the list does not hold, such as the
// mode or precision 0 that stands for none chosen.
int SelectionOfChoice(int value, int first, int count);
// A new precision selection: RenderingProfile := selection + 1 (0 for no
// selection); a selection past the list changes nothing.
void OnPrecisionChanged(const BakeContext& context, int selection);

constexpr int kRangeSliderMax = 10000;
// A ten-thousandth of the scene's smallest extent; 0 without a scene.
float AORangeUnit(TirvaneEngineAPI::IScene* scene);
// The slider position of a range, kept within 0..kRangeSliderMax; 0 while
// the unit is 0.
int SliderFromRange(float range, float unit);
float RangeFromSlider(int position, float unit);
// The slider moved: AORange := position x unit, the position kept within
// the slider's range.
void StoreRangeFromSlider(TirvaneEngineAPI::IScene* scene, int position);
// The range typed into the edit box: AORange := the number and the slider
// position that shows it; nothing (and no position) for an empty, partly
// or wholly non-numeric, or non-finite entry, or without a scene.
std::optional<int> StoreRangeFromText(TirvaneEngineAPI::IScene* scene, const std::string& text);

// The ambient colour's swatch (each channel within 0..255, rounded) and the
// colour of a picked swatch (alpha 1).
Pixel SwatchOfColour(const PixelFloat& colour);
void StoreAmbientColour(TirvaneEngineAPI::IScene* scene, const Pixel& picked);
// A profile of the current choices; empty without a scene or an engine.
ref_pointer<TirvaneEngineAPI::IBakingProfile> MakeProfile(const BakeContext& context);
// The scene's output bands from the mode and the scene's lights.
void UpdateOutputMask(const BakeContext& context);
// A new mode selection (-1: none): the mode choice, the components it
// implies and the distances estimated for it.
void OnModeChanged(const BakeContext& context, Components& components, int selection);
// "Bake" after the bake-rate colouring went off: the output bands, "Bake Prepare",
// the input stages and the bake. True when a bake was started.
bool Bake(const BakeContext& context, IBakeHost& host, const Components& components);

}  // namespace BakeComputeLogic

class CDlgBakeCompute : public CDlgExten {
 public:
  // beforeBake runs when "Bake" is pressed, before the bake starts (the
  // initialisation page switches its bake-rate colouring off there).
  CDlgBakeCompute(CTabPage* page, std::function<void()> beforeBake, BakeContext (*context)() = CurrentBakeContext,
                  IBakeHost& host = FrameBakeHost());
  ~CDlgBakeCompute() override;

  UINT GetDialogID() const override { return 156; }
  void OnSceneNotify(int flags) override;

  void RefreshPage();
  void OnModeChanged();
  void OnBnClickedBake();

  // The post-process page, which "Bake" stacks below this one.
  CDlgBakePost& PostPage() { return *m_pPost; }

  BakeComputeLogic::Components& Fields() { return m_Fields; }
  wxChoice* ModeBox() const { return m_pMode; }
  wxChoice* PrecisionBox() const { return m_pPrecision; }
  wxSlider* RangeSlider() const { return m_pRange; }
  wxTextCtrl* RangeEdit() const { return m_pRangeEdit; }
  wxCheckBox* Box(int index) const { return m_pBoxes[index]; }  // GI, DI, AO, Self-Illumn

 protected:
  void BuildControls(wxPanel* window) override;
  void ForgetControls() override;
  std::string Title() const override { return "Bake Compute"; }

 private:
  // The mode and precision lists show the current choices.
  void ShowChoices(const BakeContext& context);
  void ReadFields();
  void WriteFields();

  std::function<void()> m_BeforeBake;
  BakeContext (*m_Context)();
  IBakeHost& m_Host;
  std::unique_ptr<CDlgBakePost> m_pPost;
  BakeComputeLogic::Components m_Fields;
  bool m_bLoading = false;
  wxChoice* m_pMode = nullptr;
  wxChoice* m_pPrecision = nullptr;
  wxSlider* m_pRange = nullptr;
  wxTextCtrl* m_pRangeEdit = nullptr;
  wxButton* m_pAmbient = nullptr;
  wxCheckBox* m_pBoxes[4] = {};
};
