#include "app/ribbon/StageSetCategory.h"

#include <cmath>
#include <cstdio>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "document/ObjectPainter.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/editing/Commands.h"
#include "viewer/editing/ObjectPainting.h"

namespace {

constexpr unsigned kStrSelectObject = 305, kStrNotice = 306, kStrNumberObjects = 309, kStrMaxSize = 310,
                   kStrMinSize = 311, kStrRangeSize = 282;

std::string Formatted(unsigned format, double value) {
  char text[128];
  const std::string pattern = CategoryText(format);
  // The texts of the program's table: "Min Size:%f" and "Max Size:%f".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(text, sizeof text, pattern.c_str(), value);
#pragma GCC diagnostic pop
  return text;
}

std::string CountText(int count) {
  char text[128];
  const std::string pattern = CategoryText(kStrNumberObjects);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(text, sizeof text, pattern.c_str(), count);
#pragma GCC diagnostic pop
  return text;
}

// Text 282 holds no conversion: the label shows its name up to the colon
// and then the disc's size.
std::string RangeText(float size) {
  std::string name = CategoryText(kStrRangeSize);
  const size_t colon = name.find(':');
  if (colon != std::string::npos) name.resize(colon + 1);
  char value[32];
  std::snprintf(value, sizeof value, "%0.3f", static_cast<double>(size));
  return name + value;
}

}  // namespace

void CPaintCategoryCtrl::CreateCategory(wxRibbonPage* category) {
  const auto slider = [this](UINT id, int minimum, int maximum, int pos) {
    CRibbonSlider* made = Make<CRibbonSlider>(id, 100);
    made->SetRange(minimum, maximum);
    made->SetPos(pos);
    return made;
  };
  m_pStagePanel = AddPanel(CategoryText(278));
  m_pStagePanel->Add(Make<CRibbonButton>(kRangeMark, CategoryText(280)));
  m_pStagePanel->Add(Make<CRibbonButton>(kLinearMark, CategoryText(279)));
  m_pStagePanel->Add(Make<CRibbonButton>(kClearMarks, CategoryText(281)));
  m_pStagePanel->AddSeparator();
  m_pStagePanel->Add(Make<CRibbonLabel>(CategoryText(282), kRangeLabel));
  m_pStagePanel->Add(slider(kRangeSize, 1, 1000, 100));
  m_pStagePanel->Add(Make<CRibbonButton>(kPutObjects, CategoryText(283)));

  m_pAdvancedPanel = AddPanel(CategoryText(284));
  m_pAdvancedPanel->Add(Make<CRibbonLabel>(CategoryText(312), kCountLabel));
  CRibbonSlider* count = slider(kObjectCount, 1, 500, 100);
  count->SetZoomButtons(true);
  m_pAdvancedPanel->Add(count);
  m_pAdvancedPanel->Add(Make<CRibbonButton>(kAdjustCenter, CategoryText(286)));
  m_pAdvancedPanel->AddSeparator();
  m_pAdvancedPanel->Add(Make<CRibbonCheckBox>(kRandomScale, CategoryText(287)));
  m_pAdvancedPanel->Add(Make<CRibbonLabel>(CategoryText(288), kMaxLabel));
  m_pAdvancedPanel->Add(slider(kMaxScale, 1, 200, 100));
  m_pAdvancedPanel->Add(Make<CRibbonCheckBox>(kRandomPosition, CategoryText(290)));
  m_pAdvancedPanel->Add(Make<CRibbonLabel>(CategoryText(289), kMinLabel));
  m_pAdvancedPanel->Add(slider(kMinScale, 1, 100, 80));
  m_pAdvancedPanel->Add(Make<CRibbonCheckBox>(kRandomDirection, CategoryText(291)));
  m_pAdvancedPanel->Add(Make<CRibbonCheckBox>(kPutOnGround, CategoryText(292)));

  m_pOthersPanel = AddPanel(CategoryText(301));
  m_pOthersPanel->Add(Make<CRibbonButton>(kModelInfo, CategoryText(303)));
  m_pOthersPanel->Add(Make<CRibbonButton>(kModelInfoSelection, CategoryText(304)));
  Realize(category);
  Refresh();
}

void CPaintCategoryCtrl::Refresh() {
  TirvaneEngineAPI::IScene* scene = Scene();
  CObjectPainter* painter = scene ? scene->GetObjectPainter() : nullptr;
  if (!painter || !m_pAdvancedPanel) return;
  const CPaintParam& p = painter->Params();
  const auto show = [this](UINT id, int pos) {
    if (CRibbonSlider* slider = FindSlider(m_pAdvancedPanel, id)) slider->SetPos(pos);
  };
  show(kObjectCount, p.count);
  show(kMinScale, static_cast<int>(std::lround(p.fScaleMin * 100.0f)));
  show(kMaxScale, static_cast<int>(std::lround(p.fScaleMax * 100.0f)));
  SetLabelText(m_pAdvancedPanel, kCountLabel, CountText(p.count));
  SetLabelText(m_pAdvancedPanel, kMinLabel, Formatted(kStrMinSize, p.fScaleMin));
  SetLabelText(m_pAdvancedPanel, kMaxLabel, Formatted(kStrMaxSize, p.fScaleMax));
}

CRibbonSlider* CPaintCategoryCtrl::FindSlider(CRibbonPanel* panel, UINT id) const {
  CRibbonElement* element = panel ? panel->FindByID(id) : nullptr;
  return element && element->Kind() == RibbonElementKind::kSlider ? static_cast<CRibbonSlider*>(element) : nullptr;
}

CRibbonCheckBox* CPaintCategoryCtrl::FindCheckBox(CRibbonPanel* panel, UINT id) const {
  CRibbonElement* element = panel ? panel->FindByID(id) : nullptr;
  return element && element->Kind() == RibbonElementKind::kCheckBox ? static_cast<CRibbonCheckBox*>(element) : nullptr;
}

void CPaintCategoryCtrl::SetLabelText(CRibbonPanel* panel, UINT id, const std::string& text) {
  CRibbonElement* element = panel ? panel->FindByID(id) : nullptr;
  if (!element || element->Kind() != RibbonElementKind::kLabel) return;
  element->SetText(text);
  element->Redraw();
}

SGNode* CPaintCategoryCtrl::Selection() const {
  TirvaneEngineAPI::IScene* scene = Scene();
  TirvaneEngineAPI::IOperaEngine* opera = Host().opera ? Host().opera() : nullptr;
  SGNode* node = opera ? opera->GetSelectedNode() : nullptr;
  if (node && scene && dynamic_cast<SGRenderable*>(node) && scene->IsGround(node)) return nullptr;
  return node;
}

void CPaintCategoryCtrl::NoSelection() {
  if (Host().message) Host().message(CategoryText(kStrSelectObject), CategoryText(kStrNotice));
}

std::optional<bool> CPaintCategoryCtrl::CheckState(UINT id) {
  TirvaneEngineAPI::IScene* scene = Scene();
  CObjectPainter* painter = scene ? scene->GetObjectPainter() : nullptr;
  if (!painter) return std::nullopt;
  const CPaintParam& p = painter->Params();
  switch (id) {
    case kRandomScale:
      return p.bRandomScale;
    case kRandomPosition:
      return p.bRandomAlongLine;
    case kRandomDirection:
      return p.bRandomRotation != 0;
    case kPutOnGround:
      return p.bDropToSurface;
    default:
      return std::nullopt;
  }
}

bool CPaintCategoryCtrl::OnCommand(WPARAM wParam, LPARAM) {
  TirvaneEngineAPI::IScene* scene = Scene();
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  CObjectPainter* painter = scene ? scene->GetObjectPainter() : nullptr;
  if (!scene || !painter) return false;
  TirvaneEngineAPI::ISceneViewer* viewer = Host().viewer ? Host().viewer() : nullptr;
  TirvaneEngineAPI::IOperaEngine* opera = Host().opera ? Host().opera() : nullptr;
  CPaintParam& p = painter->Params();
  const auto position = [this](CRibbonPanel* panel, UINT slider) {
    CRibbonSlider* found = FindSlider(panel, slider);
    return found ? found->GetPos() : 0;
  };
  switch (id) {
    case kLinearMark:
      painter->StartPaintLine();
      if (opera) opera->AddObject(new COperaPaintPathPoint(painter->AddLinePoint(), 0.0f, PaintLine, painter, scene));
      return true;
    case kRangeMark:
      painter->StartPaintCircle();
      if (viewer) painter->UpdateRadius(static_cast<float>(position(m_pStagePanel, kRangeSize)) * 0.001f, *viewer);
      if (opera) opera->AddObject(new COperaPaintPathPoint(painter->Centre(), painter->GetRadius(), PaintCircle, painter, scene));
      return true;
    case kClearMarks:
      painter->ResetPainter();
      return true;
    case kPutObjects:
      if (!Selection()) {
        NoSelection();
      } else if (viewer) {
        painter->DoPaint(opera, *viewer);
      }
      return true;
    case kAdjustCenter:
      if (SGNode* node = Selection(); node && opera) {  // a selection comes from the engine
        MoveChildToCenterUndoably(*node, scene, *opera);
      } else {
        NoSelection();
      }
      return true;
    case kObjectCount: {
      const int n = position(m_pAdvancedPanel, kObjectCount);
      SetLabelText(m_pAdvancedPanel, kCountLabel, CountText(n));
      p.count = n;
      return true;
    }
    case kMinScale: {
      const float m = static_cast<float>(position(m_pAdvancedPanel, kMinScale)) * 0.01f;
      SetLabelText(m_pAdvancedPanel, kMinLabel, Formatted(kStrMinSize, m));
      p.fScaleMin = m;
      if (p.fScaleMin > p.fScaleMax) {
        p.fScaleMax = p.fScaleMin;
        if (CRibbonSlider* other = FindSlider(m_pAdvancedPanel, kMaxScale)) other->SetPos(static_cast<int>(p.fScaleMax * 100.0f));
        SetLabelText(m_pAdvancedPanel, kMaxLabel, Formatted(kStrMaxSize, p.fScaleMax));
      }
      return true;
    }
    case kMaxScale: {
      const float x = static_cast<float>(position(m_pAdvancedPanel, kMaxScale)) * 0.01f;
      SetLabelText(m_pAdvancedPanel, kMaxLabel, Formatted(kStrMaxSize, x));
      p.fScaleMax = x;
      if (p.fScaleMin > p.fScaleMax) {
        p.fScaleMin = p.fScaleMax;
        if (CRibbonSlider* other = FindSlider(m_pAdvancedPanel, kMinScale)) other->SetPos(static_cast<int>(p.fScaleMin * 100.0f));
        SetLabelText(m_pAdvancedPanel, kMinLabel, Formatted(kStrMinSize, p.fScaleMin));
      }
      return true;
    }
    case kRangeSize: {
      const float r = static_cast<float>(position(m_pStagePanel, kRangeSize)) * 0.001f;
      if (viewer) painter->UpdateRadius(r, *viewer);
      SetLabelText(m_pStagePanel, kRangeLabel, RangeText(r));
      return true;
    }
    case kRandomScale:
      p.bRandomScale = !p.bRandomScale;
      return true;
    case kRandomPosition:
      p.bRandomAlongLine = !p.bRandomAlongLine;
      return true;
    case kRandomDirection:
      p.bRandomRotation = p.bRandomRotation != 0 ? 0 : 1;
      return true;
    case kPutOnGround:
      p.bDropToSurface = !p.bDropToSurface;
      return true;
    default:
      // "Model Info" and "Selected Model Info" go on to the frame.
      return false;
  }
}
