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

#include "app/bake/BakeControl.h"
#include "app/pages/TabPage.h"
#include "foundation/Refobj.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxSlider;
class wxTextCtrl;
class CDlgBakeInit;

namespace BakeComputeLogic {

// The four check boxes.
struct Components {
  int gi = 0;
  int di = 0;
  int ao = 0;
  int selfIllumination = 1;
};

constexpr int kRangeSliderMax = 10000;
// A ten-thousandth of the scene's smallest extent; 0 without a scene.
float AORangeUnit(TirvaneEngineAPI::IScene* scene);
int SliderFromRange(float range, float unit);
float RangeFromSlider(int position, float unit);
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
  CDlgBakeCompute(CTabPage* page, CDlgBakeInit* initPage, BakeContext (*context)() = CurrentBakeContext,
                  IBakeHost& host = FrameBakeHost());
  ~CDlgBakeCompute() override;

  UINT GetDialogID() const override { return 156; }
  void OnSceneNotify(int flags) override;

  void RefreshPage();
  void OnModeChanged();
  void OnBnClickedBake();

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
  void ReadFields();
  void WriteFields();

  CDlgBakeInit* m_pInit;
  BakeContext (*m_Context)();
  IBakeHost& m_Host;
  BakeComputeLogic::Components m_Fields;
  bool m_bLoading = false;
  wxChoice* m_pMode = nullptr;
  wxChoice* m_pPrecision = nullptr;
  wxSlider* m_pRange = nullptr;
  wxTextCtrl* m_pRangeEdit = nullptr;
  wxButton* m_pAmbient = nullptr;
  wxCheckBox* m_pBoxes[4] = {};
};
