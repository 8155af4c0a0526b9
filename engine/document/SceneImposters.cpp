// SceneData: tree imposters. The swap hands the scene a list of replacement
// nodes for a list of trees and files them in their trees' places, the state
// graph told of the instances that left and came.
//
// The billboard conversion renders every tree from 20 directions into
// textures of its own (one off-screen pass per direction, the tree's
// instances in their fixed-function colours on a clear of (1, 1, 1, 0)) and
// puts in its place one renderable whose material carries the views in a
// CImposterTexAniDriver; the renderers draw it as a square turned toward
// the eye with the view closest to the line of sight. The cluster-quad
// conversion (leaves clustered onto textured planes) is not built: it gives
// an empty list, so that selection changes nothing.

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <list>

#include "api/EditingHandles.h"
#include "api/IOperaEngine.h"
#include "api/ISceneViewer.h"
#include "api/IXContext.h"
#include "api/IXCommand.h"
#include "document/SceneData.h"
#include "foundation/text/Encodings.h"
#include "render/FrameBufferObject.h"
#include "render/VertexBufferObjects.h"
#include "render/imposter/ImposterTexAniDriver.h"
#include "render/stategraph/StateGraphRenderers.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

using namespace TirvaneEngineAPI;

namespace {

using NodeSequence = std::list<ref_pointer<SGNode>>;

constexpr int kViewCount = 20;
constexpr int kMinTextureSize = 8;
constexpr int kMaxTextureSize = 2048;
// What one call may spend on snapshots (4 bytes a texel).
constexpr double kSnapshotBudgetBytes = 1024.0 * 1024.0 * 1024.0;

// The 20 view directions: (0, 0, -1) turned by k x 45 degrees (k = 1..4)
// about y, then by m x 72 degrees (m = 0..4) about z.
std::vector<VERTEX3D> ViewDirections() {
  std::vector<VERTEX3D> directions;
  const double pi = std::acos(-1.0);
  for (int k = 1; k <= 4; ++k)
    for (int m = 0; m < 5; ++m) {
      const double a = k * pi / 4.0, b = m * 2.0 * pi / 5.0;
      const double x = -std::sin(a), z = -std::cos(a);
      directions.emplace_back(static_cast<float>(x * std::cos(b)), static_cast<float>(x * std::sin(b)),
                              static_cast<float>(z));
    }
  return directions;
}

// Checks the snapshot size of the options against the device and the budget
// of the call; prints why it refuses.
bool SnapshotSizeFits(int size, size_t trees) {
  GLint deviceMax = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &deviceMax);
  const int limit = deviceMax > 0 ? std::min(deviceMax, kMaxTextureSize) : kMaxTextureSize;
  if (size < kMinTextureSize || size > limit) {
    std::printf("CreateImposters: imposter texture size %d is outside %d..%d; no imposter is built\n", size,
                kMinTextureSize, limit);
    return false;
  }
  const double bytes = 4.0 * size * size * kViewCount * static_cast<double>(trees);
  if (bytes > kSnapshotBudgetBytes) {
    std::printf("CreateImposters: %zu trees at %d x %d texels need %.0f MB of snapshots, more than %.0f MB; "
                "no imposter is built\n",
                trees, size, size, bytes / 1048576.0, kSnapshotBudgetBytes / 1048576.0);
    return false;
  }
  return true;
}

// Draws a tree's instances unlit in their material colours and textures.
void DrawTree(const RenIncList& instances) {
  for (const auto& candidate : instances) {
    auto* instance = dynamic_cast<SGRenderableInstance*>(candidate.get());
    if (instance == nullptr) continue;
    SGAdvanceMaterial* material = instance->GetRenderable() ? instance->GetRenderable()->Material().get() : nullptr;
    RavelStateGraph::ApplyFixedFunctionMaterial(material, true);
    RavelStateGraph::DrawInstanceFromArrays(*instance, VERTEX3D(), true);
    RavelStateGraph::ResetFixedFunctionMaterial();
  }
}

// One snapshot of the tree seen along a direction, into a texture of its own.
CImposterData Snapshot(const RenIncList& instances, const SGBoundingBox& box, const VERTEX3D& direction,
                       float fieldOfView, int size) {
  const VERTEX3D extent = box.Max() - box.Min();
  const float largest = std::max(extent.x, std::max(extent.y, extent.z));
  const float distance = 0.5f * largest / std::tan(0.5f * fieldOfView * 3.14159265f / 180.0f);
  const VERTEX3D centre = box.Center();
  const VERTEX3D eye = centre - direction * distance;
  const VERTEX3D up = std::fabs(std::fabs(direction.z) - 1.0f) <= 0.1f ? VERTEX3D(0, 1, 0) : VERTEX3D(0, 0, 1);
  const float zNear = 0.001f * distance, zFar = 2.0f * distance;
  ref_pointer<SGTextureImage> texture =
      CreateFrameBufferTexture({GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, size, size);
  CImposterData view(texture.get(), direction, VERTEX3D(largest, largest, zFar - zNear));
  view.m_View.makeLookAt(eye, centre, up);
  view.m_Projection.makePerspective(fieldOfView, 1.0f, zNear, zFar);
  view.m_Target = centre;
  view.m_Eye = eye;
  if (!texture) return view;

  CRenderTarget target(size, size);
  target.SetAttachment(GL_COLOR_ATTACHMENT0, texture.get());
  target.SetDepthBuffer(new CDepthBuffer(false));
  CFrameBufferObject fbo;
  if (!fbo.Begin(target)) return view;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glViewport(0, 0, size, size);
  glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glShadeModel(GL_SMOOTH);
  glDisable(GL_CULL_FACE);  // leaves are seen from both sides
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glUseProgram(0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(view.m_Projection.ptr());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(view.m_View.ptr());
  DrawTree(instances);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glUseProgram(static_cast<GLuint>(program));
  glPopAttrib();
  fbo.End();
  return view;
}

// The billboard of one tree, in its parent's frame: a renderable whose six
// vertices sit at the tree's centre (the renderers span the square), whose
// geometry box is the tree's and whose material holds the views.
ref_pointer<SGNode> BuildBillboard(SceneData& scene, SGNode& tree, int size) {
  RenIncList instances;
  scene.CollectNodeRenIncs(instances, &tree, true);
  SGBoundingBox world;
  world.MakeEmpty();
  MATH_LIB::Matrixd toParent;
  bool parentFound = false;
  for (const auto& candidate : instances) {
    auto* instance = dynamic_cast<SGRenderableInstance*>(candidate.get());
    if (instance == nullptr || instance->GetWorldBox().IsEmpty()) continue;
    world.ExpandBy(instance->GetWorldBox());
    if (parentFound) continue;
    const auto& path = instance->GetNodePath();
    for (size_t i = 0; i < path.size(); ++i)
      if (path[i] == &tree) {
        toParent = MATH_LIB::Matrixd::inverse(
            getTransformMatrix(std::vector<SGNode*>(path.begin(), path.begin() + static_cast<long>(i))));
        parentFound = true;
        break;
      }
  }
  if (world.IsEmpty() || !world.IsValidate()) return nullptr;

  const float fieldOfView = scene.GetRenderingParam().FieldOfView;
  ref_pointer<CImposterTexAniDriver> driver = new CImposterTexAniDriver();
  for (const VERTEX3D& direction : ViewDirections())
    driver->Views().push_back(Snapshot(instances, world, direction, fieldOfView, size));

  const std::string suffix = MD5Codec(tree.m_Name);
  ref_pointer<SGAdvanceMaterial> material = new SGAdvanceMaterial();
  material->m_Name = "Imposters Of" + suffix;
  material->m_Color[3] = 0.99f;
  material->m_TexListDriver = driver.get();
  material->m_FeatureMask |= MaterialFeature::kTransparent | MaterialFeature::kTexListDriver;
  material->m_FeatureMask &= ~MaterialFeature::kSpecular;

  SGBoundingBox local = world;
  local.Transform(toParent);
  const VERTEX3D centre = local.Center();
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  geometry->m_Name = "ImposterGeo_" + tree.m_Name;
  geometry->Vertices().assign(6, centre);
  geometry->Normals().assign(6, VERTEX3D(0, 0, 1));
  geometry->DiffuseCoords() = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  geometry->BoundBox() = local;
  ref_pointer<SGRenderable> billboard = new SGRenderable(geometry.get(), material.get());
  billboard->m_Name = "ImposterRen_" + tree.m_Name;
  billboard->SetFlag(NodeFlag::kImposter, true);
  return billboard.get();
}

// Leaf clustering onto textured planes (the selector's first choice): not
// built.
NodeSequence ConvertToClusterQuads(NodeSequence, SceneData&, ImposterGenParam) { return {}; }

// One view-dependent billboard per tree; empty (nothing swapped) when a
// tree has no geometry, there is no rendering context or the texture size
// does not fit.
NodeSequence ConvertToBillboards(NodeSequence nodes, SceneData& scene, ImposterGenParam options) {
  if (nodes.empty()) return {};
  IXContext* context = scene.GetXContext();
  if (context == nullptr || !context->IsCreated()) {
    std::printf("CreateImposters: no rendering context; no imposter is built\n");
    return {};
  }
  if (!SnapshotSizeFits(options.TextureSize, nodes.size())) return {};
  NodeSequence built;
  for (const ref_pointer<SGNode>& tree : nodes) {
    ref_pointer<SGNode> billboard = tree ? BuildBillboard(scene, *tree, options.TextureSize) : nullptr;
    if (!billboard) {
      std::printf("CreateImposters: \"%s\" has no geometry to take a picture of; no imposter is built\n",
                  tree ? tree->m_Name.c_str() : "(none)");
      return {};
    }
    built.push_back(billboard);
  }
  return built;
}

}  // namespace

NodeSequence SwapNodesInScene(NodeSequence nodes, SceneData& scene, ImposterGenParam options) {
  NodeSequence replacements = options.ConvertSelector ? ConvertToClusterQuads(nodes, scene, options)
                                                      : ConvertToBillboards(nodes, scene, options);
  if (replacements.size() != nodes.size()) return {};
  RenIncList removed, added;
  auto replacement = replacements.begin();
  for (const ref_pointer<SGNode>& original : nodes) {
    const ref_pointer<SGNode>& swapped = *replacement++;
    if (!original || !swapped) continue;
    scene.CollectNodeRenIncs(removed, original.get(), true);
    SGNode* parent = original->Parent();
    if (!parent) continue;
    parent->RemoveChild(original);
    swapped->DirtyBoundBox();
    if (SGNode* held = swapped->Parent()) {
      for (SGNode* user : held->AllRefNode())
        if (user) {
          user->DirtyBoundBox();
          if (user->Parent()) user->Parent()->DirtyBoundBox();
        }
      held->DirtyBoundBox();
    }
    parent->AddChild(swapped);
    scene.CollectNodeRenIncs(added, swapped.get(), true);
  }
  scene.RemoveRenIncs(removed);
  scene.AddRenIncs(added);
  scene.RefreshTextures();
  scene.RebuildMaterialLib(scene.GetRoot());
  return replacements;
}

NodeList SceneData::CreateImposters(NodeList nodes, ImposterGenParam options) {
  NodeSequence built = SwapNodesInScene(NodeSequence(nodes.begin(), nodes.end()), *this, options);
  return NodeList(built.begin(), built.end());
}

// Two commands in the viewer's history, the removal of the trees first, so
// that undo takes the imposters out and then puts the trees back.
NodeList SceneData::CreateImpostersWithUndo(NodeList nodes, ImposterGenParam options, ISceneViewer& viewer) {
  NodeList built = CreateImposters(nodes, options);
  IOperaEngine* engine = viewer.GetOperaEngine();
  if (built.empty() || engine == nullptr) return built;
  auto group = [&](const NodeList& list) {
    std::vector<ref_pointer<OperateableObject>> handles;
    for (const ref_pointer<SGNode>& node : list) handles.push_back(MakeNodeHandle(node.get(), this));
    return MakeGroupHandle(std::move(handles));
  };
  engine->PushCommand(MakeDeleteOrNewCommand(viewer, group(nodes).get(), true).get());
  engine->PushCommand(MakeDeleteOrNewCommand(viewer, group(built).get(), false).get());
  return built;
}
