#include "document/models/ImportedModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/system/LoadShowAutoScoper.h"
#include "foundation/text/ResourceStrings.h"
#include "foundation/system/Timer.h"
#include "foundation/system/UICallBack.h"
#include "scenegraph/animation/KeyFrame.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "scenegraph/nodes/SGTreeVisitors.h"

namespace {

constexpr unsigned kCaptionSmoothing = 169;
constexpr unsigned kCaptionProcessing = 170;
constexpr unsigned kCaptionLoadingImages = 171;

void SetProgress(UICallBack* ui, float f) {
  if (ui) ui->SetProgress(f);
}

bool IsFoldable(SGNode& root) {
  return root.Children().size() == 1 && root.Attatches().empty() && root.m_Name != kImporterRootName;
}

// Takes the single child of root in its place, or returns false when the
// child is a renderable (which stays below its group).
bool FoldOnce(ref_pointer<SGNode>& root) {
  ref_pointer<SGNode> child = root->Children().front();
  if (dynamic_cast<SGRenderable*>(child.get())) return false;
  child->m_Name = root->m_Name;
  if (const MATH_LIB::Matrixd* parent = root->GetTransform()) {
    // Row vectors: the child's own matrix applies first, the parent's after.
    MATH_LIB::Matrixd& m = child->GetOrCreateTransform();
    m = m * *parent;
  }
  root->RemoveChild(child);
  root = child;
  return true;
}

void BuildNormalsAndBoxes(SGNode& root, bool imported, const ImportEnv& env) {
  CLoadShowAutoScoper caption(EngineString(kCaptionProcessing), env.ui);
  {
    CTimeCounter timer("SGVertexNormalBulider");
    SGVertexNormalBulider normals(imported ? -1 : 15, 0.9f, 0.0f);
    root.accept(normals);
    SetProgress(env.ui, 0.2f);
  }
  CTimeCounter timer("BuildShader、SGGUIDBulider、SGAABBBuilder");
  SetProgress(env.ui, 0.4f);
  SGAABBBuilder boxes;
  root.accept(boxes);
  if (!root.GetBoundingBox().IsValidate() && env.sceneBox) {
    const SGBoundingBox box = env.sceneBox();
    root.SetBoxes(box, box);
  }
  SetProgress(env.ui, 0.5f);
}

void LoadTextures(SGNode& root, bool textureFlag, const ImportEnv& env) {
  CTimeCounter timer("LoadTexture");
  {
    CLoadShowAutoScoper caption(EngineString(kCaptionLoadingImages), env.ui);
    SetProgress(env.ui, 0.0f);
    if (env.textures) {
      std::vector<SGNode*> path;
      env.textures->CollectSubTreeTextures(&root, path);
      if (env.contextReady) {
        env.textures->BuildGLTextures(env.ui, textureFlag);
        if (env.refreshThumbnails) env.refreshThumbnails();
      }
    }
  }
  SetProgress(env.ui, 0.5f);
}

VERTEX3D Row(const MATH_LIB::Matrixd& m, int row) { return VERTEX3D(m(row, 0), m(row, 1), m(row, 2)); }

ref_pointer<KeyFrameView> PageKey(const MATH_LIB::Matrixd& m, const VERTEX3D& sceneCenter, bool derive) {
  ref_pointer<KeyFrameView> key = new KeyFrameView();
  key->m_Fov = 37.0f;
  if (derive) {
    VERTEX3D eye, centre, up;
    m.getLookAt(eye, centre, up, 1000.0f);
    const float d = (eye - sceneCenter).length();
    m.getLookAt(key->m_Eye, key->m_Center, key->m_Up, d);
    key->m_Up.normalize();
  } else {
    key->m_Eye = Row(m, 0);
    key->m_Center = Row(m, 1);
    key->m_Up = Row(m, 2);
  }
  return key;
}

float LargestExtent(const SGBoundingBox& box) {
  const VERTEX3D e = box.Max() - box.Min();
  return std::max({e.x, e.y, e.z});
}

// The smallest positive extent of the box; 0 when it has none.
float SmallestPositiveExtent(const SGBoundingBox& box) {
  if (!box.IsValidate()) return 0.0f;
  const VERTEX3D e = box.Max() - box.Min();
  float s = 0.0f;
  for (float v : {e.x, e.y, e.z}) {
    if (v > 0.0f && (s == 0.0f || v < s)) s = v;
  }
  return s;
}

}  // namespace

void FoldImportedRoot(ref_pointer<SGNode>& root, bool imported) {
  if (!root) return;
  if (imported) {
    while (IsFoldable(*root) && FoldOnce(root)) {
    }
  }
  const MATH_LIB::Matrixd* m = root->GetTransform();
  if (m && !m->isIdentity()) {
    ref_pointer<SGNode> parent = new SGNode();
    parent->AddChild(root);
    root = parent;
  }
}

void ProcessImportedModel(ref_pointer<SGNode>& root, bool imported, bool textureFlag, const ImportEnv& env) {
  if (!root) return;
  FoldImportedRoot(root, imported);
  SGEmptyRemover empties;
  root->accept(empties);
  BuildNormalsAndBoxes(*root, imported, env);
  LoadTextures(*root, textureFlag, env);
}

ref_pointer<CAnimationSet> BuildPageAnimationSet(void* owner, const SGBoundingBox& sceneBox,
                                                 std::vector<MATH_LIB::Matrixd>& matrices, bool derive) {
  ref_pointer<CAnimationSet> set = new CAnimationSet(owner);
  set->SetName(kPageAnimationName);
  set->KeyMask() = 1;
  const VERTEX3D centre = sceneBox.Center();
  uint32_t length = 0;
  for (size_t k = 0; k < matrices.size(); ++k) {
    ref_pointer<KeyFrameView> key = PageKey(matrices[k], centre, derive);
    key->m_Time = static_cast<uint32_t>(k) * kPageKeyStepMs;
    length = std::max(length, key->m_Time);
    set->AddKeyFrame(key.get());
  }
  set->SetLength(length);
  std::vector<MATH_LIB::Matrixd>().swap(matrices);
  return set;
}

HRESULT SmoothNormals(const IRenIncVector& instances, float smoothing, UICallBack* ui) {
  if (instances.empty() || !(smoothing >= 0.0f)) return E_FAIL;
  CLoadShowAutoScoper caption(EngineString(kCaptionSmoothing), ui);
  SGVertexNormalBulider builder(-1, std::fabs(1.0f - smoothing), 0.0f);
  builder.BuildNormals(instances);
  return 0;
}

RenIncVector CollectNodeVec(SGNode* root) {
  CTimeCounter timer("InitNodeVec");
  if (!root) return {};
  SGRenIncCollector collector(5);
  root->accept(collector);
  RenIncVector vec = std::move(collector.m_Instances);
  SortByEstArea(vec);
  return vec;
}

void ClassifyForBake(const RenIncVector& instances, const SGBoundingBox& sceneBox, float areaRatio,
                     float sizeRatio) {
  const float s = SmallestPositiveExtent(sceneBox);
  const double s2 = double(s) * s;
  for (const auto& inc : instances) {
    if (!inc) continue;
    SGRenderable* ren = inc->GetRenderable();
    if (!ren) continue;
    const bool special = inc->bDyOrFcOrFcFlp();
    const double area = inc->MaxPloygenArea();
    const double size = LargestExtent(inc->GetWorldBox());
    // Written as products: a scene without any extent divides nothing.
    if (special || area < areaRatio * s2) {
      ren->DisableLM(true);
    } else {
      ren->EnableLM(true);
    }
    ren->SetFlag(NodeFlag::kNoKD, special || size * size < sizeRatio * s2);
  }
}
