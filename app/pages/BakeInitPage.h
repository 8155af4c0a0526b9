#pragma once
// The "Bake Init" roll-out: the initial lightmap resolution and the "Init"
// step that turns the scene into bake input, the bake-rate colouring with
// its coverage threshold, the count of faces that go into lightmaps and the
// selection's lightmap or vertex-colour choice.
//
// The BakeInitLogic functions are what the controls read and write in the
// scene and the bake choices; CDlgBakeInit holds the widgets.
//
// Threads: the UI thread.

#include <memory>

#include "app/bake/BakeControl.h"
#include "app/pages/TabPage.h"

class wxCheckBox;
class wxChoice;
class wxSlider;
class wxStaticText;
class CDlgBakeCompute;

namespace BakeInitLogic {

constexpr int kResolutionCount = 4;
// A new "Init resolution" selection: InitProfile := selection (0..3); no
// selection or one past the list changes nothing.
void OnInitResolutionChanged(const BakeContext& context, int selection);

constexpr int kSliderMax = 1000;
// Threshold of a slider position: 0.01 at 0 down to 0 at 1000.
float CoverageFromSlider(int position);
// The position of a threshold, kept within 0..kSliderMax (a threshold above
// a hundredth shows at 0, a negative one at kSliderMax).
int SliderFromCoverage(float threshold);
// The scene's coverage threshold (0.001 until set); 0 without a scene.
float Coverage(TirvaneEngineAPI::IScene* scene);
// Stores the threshold of the position and re-applies the instances'
// lightmap flags.
void StoreCoverage(TirvaneEngineAPI::IScene* scene, int position);
// Triangles of the instances that go into lightmaps; -1 without a scene or
// a root.
int CoveredFaces(TirvaneEngineAPI::IScene* scene);
void SetBakeRate(TirvaneEngineAPI::IScene* scene, bool on);
// Builds the bake input at the given resolution; without a bake engine the
// user is told to import a model first. True when the input was built.
bool RunInit(const BakeContext& context, int initProfile);
// Lightmap (true) or vertex-colour baking for the selection's nodes and
// their subtrees.
void ForceSelectionBakeMode(const BakeContext& context, bool lightmap);

}  // namespace BakeInitLogic

class CDlgBakeInit : public CDlgExten {
 public:
  explicit CDlgBakeInit(CTabPage* page, BakeContext (*context)() = CurrentBakeContext);
  ~CDlgBakeInit() override;

  UINT GetDialogID() const override { return 154; }
  void OnSceneNotify(int) override {}

  void TurnOffBakeRate();
  bool RunInit(int initProfile);
  void OnInitResolutionChanged();
  void OnBnClickedShowBakeRate();
  void OnCoverageSliderReleased();
  void UpdateCoveredFaces();

  CDlgBakeCompute& ComputePage() { return *m_pCompute; }
  wxCheckBox* BakeRateBox() const { return m_pBakeRate; }
  wxSlider* CoverageSlider() const { return m_pCoverage; }
  wxChoice* ResolutionBox() const { return m_pResolution; }
  wxStaticText* CoveredLabel() const { return m_pCovered; }

 protected:
  void BuildControls(wxPanel* window) override;
  void ForgetControls() override;
  std::string Title() const override { return "Bake Init"; }

 private:
  BakeContext (*m_Context)();
  std::unique_ptr<CDlgBakeCompute> m_pCompute;
  wxCheckBox* m_pBakeRate = nullptr;
  wxSlider* m_pCoverage = nullptr;
  wxChoice* m_pResolution = nullptr;
  wxStaticText* m_pCovered = nullptr;
};
