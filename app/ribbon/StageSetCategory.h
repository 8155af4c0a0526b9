#pragma once
// The "Plant" category: scatters copies of the selected object over the
// scene through the scene's object painter. The user marks a path (a line
// of points or a disc around a centre), sets how many copies to make and how
// to vary them, and puts the objects to the mark. Its sliders are plain
// ones whose commands it handles itself; its settings live in the painter.
//
// "Model Info" and "Selected Model Info" are the frame's own commands (its
// model-information dialog): the category shows their buttons and leaves
// the commands to the frame.
//
// Threads: the UI thread.

#include <string>

#include "app/ribbon/RibbonCategory.h"

class CObjectPainter;
class SGNode;

class CPaintCategoryCtrl : public CRibbonCategoryCtrl {
 public:
  enum : UINT {
    kLinearMark = 60103,
    kPutObjects = 60104,
    kClearMarks = 60105,
    kAdjustCenter = 60106,
    kRangeMark = 60107,
    kObjectCount = 60111,
    kMinScale = 60112,
    kMaxScale = 60113,
    kRangeSize = 60114,
    kRangeLabel = 60119,
    kMaxLabel = 60120,
    kMinLabel = 60121,
    kCountLabel = 60122,
    kRandomScale = 60123,
    kRandomPosition = 60124,
    kRandomDirection = 60125,
    kPutOnGround = 60126,
    kModelInfo = 33015,
    kModelInfoSelection = 33016,
  };

  explicit CPaintCategoryCtrl(CategoryHost host) : CRibbonCategoryCtrl(std::move(host)) {}

  void CreateCategory(wxRibbonPage* category) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The sliders and labels of the count and the scales show the current
  // scene's painter (a new scene's painter starts from its defaults).
  void Refresh() override;
  std::optional<bool> CheckState(UINT id) override;

  CRibbonSlider* FindSlider(CRibbonPanel* panel, UINT id) const;
  CRibbonCheckBox* FindCheckBox(CRibbonPanel* panel, UINT id) const;
  void SetLabelText(CRibbonPanel* panel, UINT id, const std::string& text);
  CRibbonPanel* AdvancedPanel() const { return m_pAdvancedPanel; }
  CRibbonPanel* StagePanel() const { return m_pStagePanel; }

 private:
  // The selected node; the ground plane counts as none.
  SGNode* Selection() const;
  void NoSelection();

  CRibbonPanel* m_pStagePanel = nullptr;
  CRibbonPanel* m_pAdvancedPanel = nullptr;
  CRibbonPanel* m_pOthersPanel = nullptr;
};
