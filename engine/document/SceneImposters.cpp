// SceneData: tree imposters. The swap hands the scene a list of replacement
// nodes for a list of trees and files them in their trees' places, the state
// graph told of the instances that left and came.
//
// The billboard conversion renders every tree from 20 directions into
// textures of its own (one off-screen pass per direction, the tree's
// instances in their fixed-function colours on a clear of (1, 1, 1, 0)) and
// puts in its place one renderable whose material carries the views in a
// CImposterTexAniDriver; the renderers draw it as a square turned toward
// the eye with the view closest to the line of sight.
//
// The cluster-quad conversion (the default) groups a tree's renderable
// instances (its leaves) onto a few planes and puts in the tree's place a
// group of textured quads, one a plane, each showing its leaves as seen
// square-on from the plane's front; the quads are ordinary transparent
// textured renderables, drawn, shadowed and picked as any other.

#include <GL/glew.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
#include "render/imposter/LeafClusters.h"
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
constexpr int kMaxClusters = 256;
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
bool SnapshotSizeFits(int size, size_t trees, int perTree) {
  GLint deviceMax = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &deviceMax);
  const int limit = deviceMax > 0 ? std::min(deviceMax, kMaxTextureSize) : kMaxTextureSize;
  if (size < kMinTextureSize || size > limit) {
    std::printf("CreateImposters: imposter texture size %d is outside %d..%d; no imposter is built\n", size,
                kMinTextureSize, limit);
    return false;
  }
  const double bytes = 4.0 * size * size * perTree * static_cast<double>(trees);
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

// Renders instances seen through a view and a projection into a new
// texture of size x size texels on a clear of (1, 1, 1, 0), named name; its
// pixels are read back into its store, so that the scene file saves them
// and a new rendering context builds the texture again. Null when no
// texture or frame buffer could be made.
ref_pointer<SGTextureImage> RenderSnapshot(const RenIncList& instances, const MATH_LIB::Matrixd& viewMatrix,
                                           const MATH_LIB::Matrixd& projection, int size,
                                           const std::string& name) {
  ref_pointer<SGTextureImage> texture =
      CreateFrameBufferTexture({GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, size, size);
  if (!texture) return nullptr;
  CRenderTarget target(size, size);
  target.SetAttachment(GL_COLOR_ATTACHMENT0, texture.get());
  target.SetDepthBuffer(new CDepthBuffer(false));
  CFrameBufferObject fbo;
  if (!fbo.Begin(target)) return nullptr;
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
  glLoadMatrixf(projection.ptr());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(viewMatrix.ptr());
  DrawTree(instances);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glUseProgram(static_cast<GLuint>(program));
  glPopAttrib();
  fbo.End();
  texture->DownLoadToMem();
  texture->SetName(name);
  texture->SetNoCompress(true);
  texture->SetNoMipMapGen(true);
  return texture;
}

// One snapshot of the tree seen along a direction, into a texture of its own.
CImposterData Snapshot(const RenIncList& instances, const SGBoundingBox& box, const VERTEX3D& direction,
                       float fieldOfView, int size, const std::string& name) {
  const VERTEX3D extent = box.Max() - box.Min();
  const float largest = std::max(extent.x, std::max(extent.y, extent.z));
  const float distance = 0.5f * largest / std::tan(0.5f * fieldOfView * 3.14159265f / 180.0f);
  const VERTEX3D centre = box.Center();
  const VERTEX3D eye = centre - direction * distance;
  const VERTEX3D up = std::fabs(std::fabs(direction.z) - 1.0f) <= 0.1f ? VERTEX3D(0, 1, 0) : VERTEX3D(0, 0, 1);
  const float zNear = 0.001f * distance, zFar = 2.0f * distance;
  MATH_LIB::Matrixd viewMatrix, projection;
  viewMatrix.makeLookAt(eye, centre, up);
  projection.makePerspective(fieldOfView, 1.0f, zNear, zFar);
  ref_pointer<SGTextureImage> texture = RenderSnapshot(instances, viewMatrix, projection, size, name);
  CImposterData view(texture.get(), direction, VERTEX3D(largest, largest, zFar - zNear));
  view.m_View = viewMatrix;
  view.m_Projection = projection;
  view.m_Target = centre;
  view.m_Eye = eye;
  return view;
}

// The renderable instances below a tree, their world box and the matrix
// from the world into the tree's parent's frame.
struct TreeParts {
  RenIncList instances;
  SGBoundingBox world;
  MATH_LIB::Matrixd toParent;
};

bool GatherTree(SceneData& scene, SGNode& tree, TreeParts& parts) {
  scene.CollectNodeRenIncs(parts.instances, &tree, true);
  parts.world.MakeEmpty();
  bool parentFound = false;
  for (const auto& candidate : parts.instances) {
    auto* instance = dynamic_cast<SGRenderableInstance*>(candidate.get());
    if (instance == nullptr || instance->GetWorldBox().IsEmpty()) continue;
    parts.world.ExpandBy(instance->GetWorldBox());
    if (parentFound) continue;
    const auto& path = instance->GetNodePath();
    for (size_t i = 0; i < path.size(); ++i)
      if (path[i] == &tree) {
        parts.toParent = MATH_LIB::Matrixd::inverse(
            getTransformMatrix(std::vector<SGNode*>(path.begin(), path.begin() + static_cast<long>(i))));
        parentFound = true;
        break;
      }
  }
  return !parts.world.IsEmpty() && parts.world.IsValidate();
}

// The billboard of one tree, in its parent's frame: a renderable whose six
// vertices sit at the tree's centre (the renderers span the square), whose
// geometry box is the tree's and whose material holds the views.
ref_pointer<SGNode> BuildBillboard(SceneData& scene, SGNode& tree, int size) {
  TreeParts parts;
  if (!GatherTree(scene, tree, parts)) return nullptr;
  const RenIncList& instances = parts.instances;
  const SGBoundingBox& world = parts.world;
  const MATH_LIB::Matrixd& toParent = parts.toParent;

  const float fieldOfView = scene.GetRenderingParam().FieldOfView;
  const std::string suffix = MD5Codec(tree.m_Name);
  ref_pointer<CImposterTexAniDriver> driver = new CImposterTexAniDriver();
  for (const VERTEX3D& direction : ViewDirections())
    driver->Views().push_back(Snapshot(instances, world, direction, fieldOfView, size,
                                       "Imposters Of" + suffix + " view " +
                                           std::to_string(driver->Views().size() + 1)));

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

// The quad of one cluster: the extent of the cluster's box on the plane's
// basis (u, v) around the plane's point, and the depth range of the box
// along the normal; the snapshot camera looks at the plane from its front
// side, u to the right and v up, orthographically.
struct ClusterQuad {
  VERTEX3D origin, u, v, n;
  float uMin = 0, uMax = 0, vMin = 0, vMax = 0;
  VERTEX3D Corner(float a, float b) const { return origin + u * a + v * b; }
};

ClusterQuad QuadOf(const CLeafCluster& cluster) {
  ClusterQuad q;
  q.n = cluster.m_Plane.getNormal();
  q.n.normalize();
  VERTEX3D centre;
  for (const CLeaf& leaf : cluster.m_Leaves) centre = centre + leaf.m_Centre;
  centre = centre * (1.0f / static_cast<float>(cluster.m_Leaves.size()));
  q.origin = centre - q.n * cluster.m_Plane.distance(centre);  // on the plane, under the leaves
  const VERTEX3D axis = std::fabs(q.n.x) <= std::fabs(q.n.y) && std::fabs(q.n.x) <= std::fabs(q.n.z)
                            ? VERTEX3D(1, 0, 0)
                            : (std::fabs(q.n.y) <= std::fabs(q.n.z) ? VERTEX3D(0, 1, 0) : VERTEX3D(0, 0, 1));
  q.u = q.n ^ axis;
  q.u.normalize();
  q.v = q.n ^ q.u;
  q.uMin = q.vMin = FLT_MAX;
  q.uMax = q.vMax = -FLT_MAX;
  for (int i = 0; i < 8; ++i) {
    const VERTEX3D c = cluster.m_Box.Corner(i) - q.origin;
    q.uMin = std::min(q.uMin, c * q.u), q.uMax = std::max(q.uMax, c * q.u);
    q.vMin = std::min(q.vMin, c * q.v), q.vMax = std::max(q.vMax, c * q.v);
  }
  // A cluster seen edge-on still gets a quad of some width.
  const float pad = 1e-4f * std::max(1e-3f, cluster.m_Box.GetDiagonalLength());
  q.uMin -= pad, q.uMax += pad, q.vMin -= pad, q.vMax += pad;
  return q;
}

// The snapshot camera of a quad: from the front of the plane, looking back
// along the normal, framing exactly the quad.
void QuadCamera(const CLeafCluster& cluster, const ClusterQuad& q, MATH_LIB::Matrixd& view,
                MATH_LIB::Matrixd& projection) {
  float dMin = FLT_MAX, dMax = -FLT_MAX;
  for (int i = 0; i < 8; ++i) {
    const float d = (cluster.m_Box.Corner(i) - q.origin) * q.n;
    dMin = std::min(dMin, d), dMax = std::max(dMax, d);
  }
  const float margin = 0.01f * std::max(1e-3f, cluster.m_Box.GetDiagonalLength());
  const float distance = dMax + 2.0f * margin;
  view.makeLookAt(q.origin + q.n * distance, q.origin, q.v);
  projection.makeOrtho(q.uMin, q.uMax, q.vMin, q.vMax, margin, distance - dMin + margin);
}

// The cluster quads of one tree under one group node named as the tree, in
// the tree's parent's frame; null when the tree has no geometry.
ref_pointer<SGNode> BuildClusterQuads(SceneData& scene, SGNode& tree, const ImposterGenParam& options) {
  TreeParts parts;
  if (!GatherTree(scene, tree, parts)) return nullptr;
  const std::vector<CLeafCluster> clusters = ClusterLeaves(CollectLeaves(parts.instances), parts.world,
                                                           options.ClusterCount, options.ClusterWeight);
  if (clusters.empty()) return nullptr;
  ref_pointer<SGNode> group = new SGNode();
  group->m_Name = tree.m_Name;
  MATH_LIB::Matrixd normalToParent = parts.toParent;
  normalToParent.setTrans(VERTEX3D(0, 0, 0));
  for (size_t number = 0; number < clusters.size(); ++number) {
    const CLeafCluster& cluster = clusters[number];
    const ClusterQuad q = QuadOf(cluster);
    MATH_LIB::Matrixd view, projection;
    QuadCamera(cluster, q, view, projection);
    RenIncList leaves;
    for (const CLeaf& leaf : cluster.m_Leaves) leaves.push_back(leaf.m_Instance.get());
    const std::string suffix = MD5Codec(tree.m_Name + "cluster" + std::to_string(number));
    ref_pointer<SGTextureImage> texture =
        RenderSnapshot(leaves, view, projection, options.TextureSize, "TreeTex Of" + suffix);
    if (!texture) return nullptr;

    ref_pointer<SGAdvanceMaterial> material = new SGAdvanceMaterial();
    material->m_Name = "TreeTex Of" + suffix;
    material->m_Color[3] = 0.99f;
    material->m_DiffuseTex = texture.get();
    material->m_FeatureMask |= MaterialFeature::kDiffuseTexture | MaterialFeature::kTransparent;
    material->m_FeatureMask &= ~MaterialFeature::kSpecular;

    const VERTEX3D corners[4] = {q.Corner(q.uMin, q.vMin), q.Corner(q.uMax, q.vMin), q.Corner(q.uMax, q.vMax),
                                 q.Corner(q.uMin, q.vMax)};
    const VERTEX2D coords[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    VERTEX3D normal = normalToParent.transform3x3(q.n);
    normal.normalize();
    ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
    geometry->m_Name = "TreeGeo_" + suffix;
    auto add = [&](const int (&order)[6], const VERTEX3D& facing) {
      for (int i : order) {
        geometry->Vertices().push_back(parts.toParent.preMult(corners[i]));
        geometry->Normals().push_back(facing);
        geometry->DiffuseCoords().push_back(coords[i]);
      }
    };
    add({0, 1, 2, 0, 2, 3}, normal);
    if (options.BackFaces) add({0, 2, 1, 0, 3, 2}, normal * -1.0f);
    geometry->UpdateTangent();
    geometry->ReBuildBoundBox();
    ref_pointer<SGRenderable> quad = new SGRenderable(geometry.get(), material.get());
    quad->m_Name = "TreeRen_" + suffix;
    group->AddChild(quad.get());
  }
  return group;
}

// Leaf clustering onto textured quads, one group of quads per tree; empty
// (nothing swapped) when a tree has no geometry, there is no rendering
// context or the texture size or cluster count does not fit.
NodeSequence ConvertToClusterQuads(NodeSequence nodes, SceneData& scene, ImposterGenParam options) {
  if (nodes.empty()) return {};
  IXContext* context = scene.GetXContext();
  if (context == nullptr || !context->IsCreated()) {
    std::printf("CreateImposters: no rendering context; no imposter is built\n");
    return {};
  }
  if (options.ClusterCount < 1 || options.ClusterCount > kMaxClusters) {
    std::printf("CreateImposters: %d clusters a tree is outside 1..%d; no imposter is built\n",
                options.ClusterCount, kMaxClusters);
    return {};
  }
  const int perTree = 1 << static_cast<int>(std::floor(std::log2(static_cast<double>(options.ClusterCount))));
  if (!SnapshotSizeFits(options.TextureSize, nodes.size(), perTree)) return {};
  NodeSequence built;
  for (const ref_pointer<SGNode>& tree : nodes) {
    ref_pointer<SGNode> quads = tree ? BuildClusterQuads(scene, *tree, options) : nullptr;
    if (!quads) {
      std::printf("CreateImposters: \"%s\" has no geometry to take a picture of; no imposter is built\n",
                  tree ? tree->m_Name.c_str() : "(none)");
      return {};
    }
    built.push_back(quads);
  }
  return built;
}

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
  if (!SnapshotSizeFits(options.TextureSize, nodes.size(), kViewCount)) return {};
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
  // Each parent's children are walked once, whatever the number of trees
  // among them (a look for every tree in a list of 10^5 siblings would
  // take time growing with the square of the forest).
  RenIncList removed, added;
  std::unordered_map<SGNode*, ref_pointer<SGNode>> swapFor;
  std::vector<SGNode*> parents;
  std::unordered_set<SGNode*> parentSeen;
  auto replacement = replacements.begin();
  for (const ref_pointer<SGNode>& original : nodes) {
    const ref_pointer<SGNode>& swapped = *replacement++;
    if (!original || !swapped) continue;
    scene.CollectNodeRenIncs(removed, original.get(), true);
    SGNode* parent = original->Parent();
    if (!parent || !swapFor.emplace(original.get(), swapped).second) continue;
    if (parentSeen.insert(parent).second) parents.push_back(parent);
  }
  for (SGNode* parent : parents) {
    SGNode::ChildList& children = parent->Children();
    for (auto it = children.begin(); it != children.end();) {
      auto found = swapFor.find(it->get());
      if (found == swapFor.end() || !found->second) {
        ++it;
        continue;
      }
      const ref_pointer<SGNode> swapped = found->second;
      found->second = nullptr;  // a tree listed twice under one parent is swapped once
      it = parent->RemoveChildAt(it);
      swapped->DirtyBoundBox();
      if (SGNode* held = swapped->Parent()) {
        for (SGNode* user : held->AllRefNode())
          if (user) {
            user->DirtyBoundBox();
            if (user->Parent()) user->Parent()->DirtyBoundBox();
          }
        held->DirtyBoundBox();
      }
      // The imposter takes the tree's place among its siblings.
      if (parent->AddChild(swapped)) children.splice(it, children, std::prev(children.end()));
      scene.CollectNodeRenIncs(added, swapped.get(), true);
    }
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

namespace {

// A parent's children in their order while a step's nodes are in it.
struct ChildOrder {
  ref_pointer<SGNode> parent;
  std::vector<ref_pointer<SGNode>> children;
};

// The orders of the parents of the nodes, each parent once.
std::vector<ChildOrder> OrdersOfParents(const NodeList& nodes) {
  std::vector<ChildOrder> orders;
  std::unordered_set<SGNode*> seen;
  for (const ref_pointer<SGNode>& node : nodes) {
    SGNode* parent = node ? node->Parent() : nullptr;
    if (!parent || !seen.insert(parent).second) continue;
    ChildOrder order{parent, {}};
    for (const auto& child : parent->Children()) order.children.push_back(child);
    orders.push_back(std::move(order));
  }
  return orders;
}

// One step of the swap in the viewer's history: the operation engine's
// delete-or-add command of the step's nodes, which puts them back into the
// group being edited, followed by a move of each node into the group it
// was in and an ordering of that group's children as they were, so that
// undo and redo give every tree and imposter its own place whatever group
// is being edited.
class CCommandPlacedStep : public IXCommand {
 public:
  CCommandPlacedStep(ref_pointer<IXCommand> inner, SceneData& scene, NodeList nodes, std::vector<ChildOrder> orders)
      : m_Inner(std::move(inner)), m_pScene(&scene), m_Nodes(std::move(nodes)), m_Orders(std::move(orders)) {}

  // After the inner command; nodes it took out, or left out (their group
  // gone), are left alone.
  void ReverseCommand() override {
    m_Inner->ReverseCommand();
    Place();
  }

  size_t GetMemoryCost() override {
    size_t cost = sizeof(*this) + m_Inner->GetMemoryCost() + m_Nodes.size() * sizeof(ref_pointer<SGNode>);
    for (const ChildOrder& order : m_Orders) cost += order.children.size() * sizeof(ref_pointer<SGNode>);
    return cost;
  }

 private:
  void Place() {
    std::unordered_map<SGNode*, SGNode*> home;
    for (const ChildOrder& order : m_Orders)
      for (const ref_pointer<SGNode>& child : order.children) home.emplace(child.get(), order.parent.get());
    // Nodes the engine put into another group than their own move home.
    std::vector<SGNode*> strays;
    std::unordered_map<SGNode*, std::vector<SGNode*>> homecoming;
    for (const ref_pointer<SGNode>& node : m_Nodes) {
      auto found = node ? home.find(node.get()) : home.end();
      if (found == home.end() || !node->Parent() || node->Parent() == found->second) continue;
      if (!LiesUnderRoot(found->second)) continue;
      strays.push_back(node.get());
      homecoming[found->second].push_back(node.get());
    }
    if (!strays.empty()) {
      m_pScene->DeleteNodes(strays);
      for (const ChildOrder& order : m_Orders) {
        auto found = homecoming.find(order.parent.get());
        if (found == homecoming.end()) continue;
        m_pScene->AddChildNodes(order.parent.get(), found->second);
        RenIncList instances;
        for (SGNode* node : found->second) m_pScene->CollectNodeRenIncs(instances, node, true);
        m_pScene->AddRenIncs(instances);
      }
    }
    for (const ChildOrder& order : m_Orders) {
      std::unordered_map<SGNode*, size_t> rank;
      for (size_t i = 0; i < order.children.size(); ++i) rank.emplace(order.children[i].get(), i);
      auto rankOf = [&rank](const ref_pointer<SGNode>& node) {
        auto found = rank.find(node.get());
        return found == rank.end() ? rank.size() : found->second;
      };
      order.parent->Children().sort(
          [&](const ref_pointer<SGNode>& a, const ref_pointer<SGNode>& b) { return rankOf(a) < rankOf(b); });
    }
  }

  bool LiesUnderRoot(SGNode* node) const {
    SGNode* root = m_pScene->GetRoot();
    for (SGNode* at = node; at; at = at->Parent())
      if (at == root) return true;
    return false;
  }

  ref_pointer<IXCommand> m_Inner;
  SceneData* m_pScene;
  NodeList m_Nodes;
  std::vector<ChildOrder> m_Orders;
};

}  // namespace

// Two commands in the viewer's history, the removal of the trees first, so
// that undo takes the imposters out and then puts the trees back, each into
// its own group at its own place.
NodeList SceneData::CreateImpostersWithUndo(NodeList nodes, ImposterGenParam options, ISceneViewer& viewer) {
  std::vector<ChildOrder> before = OrdersOfParents(nodes);
  NodeList built = CreateImposters(nodes, options);
  IOperaEngine* engine = viewer.GetOperaEngine();
  if (built.empty() || engine == nullptr) return built;
  auto group = [&](const NodeList& list) {
    std::vector<ref_pointer<OperateableObject>> handles;
    for (const ref_pointer<SGNode>& node : list) handles.push_back(MakeNodeHandle(node.get(), this));
    return MakeGroupHandle(std::move(handles));
  };
  std::vector<ChildOrder> after = OrdersOfParents(built);
  ref_pointer<IXCommand> removal = new CCommandPlacedStep(MakeDeleteOrNewCommand(viewer, group(nodes).get(), true),
                                                          *this, nodes, std::move(before));
  ref_pointer<IXCommand> addition = new CCommandPlacedStep(MakeDeleteOrNewCommand(viewer, group(built).get(), false),
                                                           *this, built, std::move(after));
  engine->PushCommand(removal.get());
  engine->PushCommand(addition.get());
  return built;
}
