// Reflection probes: sizing, the plane probe's plane under its operations,
// the nearest-probe queries over placements, clearing and deleting, the
// refresh flag; and scene files that keep probes and clip planes on their
// nodes, read back by an independent reader of the block stream.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "TestSupport.h"
#include "document/SceneData.h"
#include "document/files/SceneFileTestSupport.h"
#include "document/stream/BlockTestSupport.h"
#include "foundation/core/MemManager.h"
#include "objects/SceneObjectManagers.h"
#include "objects/lights/LightTestSupport.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/nodes/ShaderAniState.h"

namespace {

using TirvaneEngineAPI::REF_PROBE_ENV;
using TirvaneEngineAPI::REF_PROBE_PLANE;

const _GUID kRoom{0x0a0b0c0d, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene->GetRoot()->ClearChildren();
    room = new SGNode();
    room->m_GUID = kRoom;
    room->AddChild(lights_test::Box(VERTEX3D(-10, -5, 0), VERTEX3D(10, 5, 3)).get());
    scene->GetRoot()->AddChild(room);
  }
  ReflectProbeManager& Probes() { return *scene->GetProbeManager(); }
  // A node under the root moved by offset.
  ref_pointer<SGNode> Moved(VERTEX3D offset) {
    ref_pointer<SGNode> node = new SGNode();
    node->GetOrCreateTransform().makeTranslate(offset);
    scene->GetRoot()->AddChild(node.get());
    return node;
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  ref_pointer<SGNode> room;
};

TEST_F(ProbeTest, NewProbesAreSizedByTheSceneOrTheNode) {
  ref_pointer<SceneData> empty = new SceneData(nullptr, nullptr);
  empty->GetRoot()->ClearChildren();
  ref_pointer<TirvaneEngineAPI::IRefProbe> small = empty->GetProbeManager()->CreateProbe(REF_PROBE_PLANE, nullptr);
  EXPECT_FLOAT_EQ(small->GetRadius(), 0.1f) << "at least 0.1 for the scene";
  ref_pointer<TirvaneEngineAPI::IRefProbe> bySceneSize = Probes().CreateProbe(REF_PROBE_ENV, nullptr);
  EXPECT_FLOAT_EQ(bySceneSize->GetRadius(), std::max(0.1f, scene->GetRadius() * 0.005f));
  ref_pointer<SGNode> cube = new SGNode();
  cube->AddChild(lights_test::Box(VERTEX3D(0, 0, 0), VERTEX3D(1, 1, 1)).get());
  ref_pointer<TirvaneEngineAPI::IRefProbe> byNode = Probes().CreateProbe(REF_PROBE_ENV, cube.get());
  EXPECT_FLOAT_EQ(byNode->GetRadius(), std::sqrt(3.0f) * 0.005f) << "no floor for a node";
  EXPECT_EQ(byNode->GetProbeType(), REF_PROBE_ENV);
  EXPECT_EQ(Probes().CreateProbe(TirvaneEngineAPI::REF_PROBE_NONE, nullptr), nullptr);
  EXPECT_EQ(Probes().CountProbes(), 0) << "created probes are not listed";
}

TEST_F(ProbeTest, APlaneProbeKeepsItsPlaneThroughItsPosition) {
  ref_pointer<PlaneReflectProbe> probe = new PlaneReflectProbe(2.0f);
  EXPECT_EQ(probe->m_Plane.getNormal(), VERTEX3D(0, 0, 1));
  EXPECT_EQ(probe->m_Plane.d, 0.0f);
  EXPECT_EQ(probe->m_Plane.upperBBCorner, 7);
  EXPECT_EQ(probe->m_Plane.lowerBBCorner, 0);
  EXPECT_FLOAT_EQ(probe->m_fDstToModel, 0.02f);
  probe->SetPos(VERTEX3D(0, 0, 3));
  EXPECT_FLOAT_EQ(probe->m_Plane.d, -3.0f);
  probe->SetNormal(VERTEX3D(0, 0, 5));
  EXPECT_EQ(probe->m_Plane.getNormal(), VERTEX3D(0, 0, 1));
  EXPECT_FLOAT_EQ(probe->m_Plane.d, -3.0f);

  MATH_LIB::Matrixd turn;
  turn.makeRotate(static_cast<float>(M_PI / 2), VERTEX3D(1, 0, 0));
  ref_pointer<PlaneReflectProbe> delta = new PlaneReflectProbe(1.0f);
  delta->DeltaTransform(turn);
  EXPECT_EQ(delta->m_Plane.getNormal(), VERTEX3D(0, 0, 1)) << "DeltaTransform keeps the normal";
  probe->Transform(turn);
  EXPECT_NEAR(std::fabs(probe->m_Plane.getNormal().y), 1.0f, 1e-5f) << "Transform turns it";
  EXPECT_NEAR(probe->m_Plane.distance(probe->GetPos()), 0.0f, 1e-5f);
}

TEST_F(ProbeTest, NearestQueriesWalkThePlacementsAndBreakTiesAsStated) {
  EXPECT_EQ(Probes().GetNearestEnvReflectProbe({}, REF_TEX_LOW), nullptr);
  EXPECT_EQ(Probes().GetNearestPlaneReflectProbe({}, MATH_LIB::Plane(0, 0, 1, 0)), nullptr);

  // Two box probes 5 from the origin, one 2 away: the nearest wins; then,
  // on the tie, the earlier placement.
  ref_pointer<EnvReflectProbe> left = new EnvReflectProbe(1.0f), right = new EnvReflectProbe(1.0f),
                               near = new EnvReflectProbe(1.0f);
  Moved(VERTEX3D(-5, 0, 0))->Attatch(left.get(), scene.get());
  Moved(VERTEX3D(5, 0, 0))->Attatch(right.get(), scene.get());
  Moved(VERTEX3D(0, 2, 0))->Attatch(near.get(), scene.get());
  EXPECT_EQ(Probes().GetNearestEnvReflectProbe(VERTEX3D(0, 0, 0), REF_TEX_LOW), near);
  near->DetatchFromAllParents(scene.get());
  const auto incs = scene->CollectAttachmentIncs(ATT_REFLECT_PROBE);
  ASSERT_EQ(incs.size(), 2u);
  EXPECT_EQ(Probes().GetNearestEnvReflectProbe(VERTEX3D(0, 0, 0), REF_TEX_LOW).get(), incs[0]->GetAttatchment());

  // Plane probes: a wall far from a floor query still answers, a floor at
  // height 1 beats it, and of two equal floors the later placement wins.
  ref_pointer<PlaneReflectProbe> wall = new PlaneReflectProbe(1.0f);
  wall->SetNormal(VERTEX3D(1, 0, 0));
  room->Attatch(wall.get(), scene.get());
  const MATH_LIB::Plane floorQuery(0, 0, 1, 0);
  EXPECT_EQ(Probes().GetNearestPlaneReflectProbe({}, floorQuery), wall) << "a perpendicular probe is still taken";
  ref_pointer<PlaneReflectProbe> first = new PlaneReflectProbe(1.0f), second = new PlaneReflectProbe(1.0f);
  Moved(VERTEX3D(0, 0, 1))->Attatch(first.get(), scene.get());
  Moved(VERTEX3D(0, 0, -1))->Attatch(second.get(), scene.get());
  ref_pointer<PlaneReflectProbe> found = Probes().GetNearestPlaneReflectProbe({}, floorQuery);
  EXPECT_TRUE(found == first || found == second);
  PlaneReflectProbe* last = nullptr;
  for (const auto& inc : scene->CollectAttachmentIncs(ATT_REFLECT_PROBE))
    if (inc->GetAttatchment() == first.get() || inc->GetAttatchment() == second.get())
      last = dynamic_cast<PlaneReflectProbe*>(inc->GetAttatchment());
  EXPECT_EQ(found.get(), last) << "equal scores: the later placement";
}

TEST_F(ProbeTest, ClearingDetachesButKeepsTheListAndDeletingFreesTextures) {
  ref_pointer<EnvReflectProbe> env = new EnvReflectProbe(1.0f);
  ref_pointer<PlaneReflectProbe> plane = new PlaneReflectProbe(1.0f);
  room->Attatch(env.get(), scene.get());
  room->Attatch(plane.get(), scene.get());
  Probes().CollectRefProbe();
  ASSERT_EQ(Probes().CountProbes(), 2);
  Probes().ClearAllRefEnv();
  EXPECT_EQ(Probes().CountProbes(), 2);
  EXPECT_EQ(Probes().GetNearestEnvReflectProbe({}, REF_TEX_LOW), nullptr);
  EXPECT_EQ(Probes().GetNearestPlaneReflectProbe({}, MATH_LIB::Plane(0, 0, 1, 0)), plane) << "planes stay";
  EXPECT_TRUE(env->Parents().empty());
  EXPECT_NE(env->m_CubeMap, nullptr) << "clearing keeps the textures";

  ref_pointer<EnvReflectProbe> unlisted = new EnvReflectProbe(1.0f);
  Probes().DeleteProbe(unlisted.get());
  EXPECT_EQ(unlisted->m_CubeMap, nullptr) << "an unlisted probe is freed all the same";
  Probes().DeleteProbe(env.get());
  EXPECT_EQ(Probes().CountProbes(), 1);
  EXPECT_EQ(Probes().QueryProble(0), plane.get());
  EXPECT_EQ(Probes().QueryProble(1), nullptr);
  Probes().DeleteProbe(nullptr);
}

TEST_F(ProbeTest, MaterialAndProbeNoticesDirtyTheEnvironmentMapsOthersDoNot) {
  const struct {
    DWORD flags;
    bool dirty;
  } cases[] = {{0x20, true}, {0x10000, true}, {0x8000, false}, {0x1, false}};
  for (const auto& c : cases) {
    EnvMapsDirty() = false;
    Probes().OnChange(c.flags);
    EXPECT_EQ(EnvMapsDirty(), c.dirty) << std::hex << c.flags;
  }
  EXPECT_EQ(EnvProbeFaceSize(0), 64);
  EXPECT_EQ(EnvProbeFaceSize(3), 512);
  EXPECT_EQ(EnvProbeFaceSize(7), 1);
}

// Walks the model entry's block stream and prints, for groups 44 and 16 of
// the scene-data group, each child's id and leaves: an independent reader
// that knows the leaf sizes of these blocks only.
constexpr const char* kReadObjectGroups = R"(
import struct, sys, zipfile
data = zipfile.ZipFile(sys.argv[1]).read("Tirvanemodel")
sizes = {1621: 16, 2022: 12, 2023: 12, 2024: 32, 2025: 4,
         1820: 4, 1821: 4, 1822: 4, 1823: 12, 1824: 4, 1825: 4, 1826: 4, 1827: 4}
def short(at): return struct.unpack_from("<h", data, at)[0]
def child(at):
    # One attachment block: its leaves until the trailer.
    cid = short(at); at += 2; out = [str(cid)]
    while short(at) != 30000:
        leaf = short(at); n = sizes[leaf]; raw = data[at + 2:at + 2 + n]
        if leaf == 1621: out.append("1621:guid")
        elif leaf in (2022, 2023, 1823): out.append("%d:%g,%g,%g" % ((leaf,) + struct.unpack("<3f", raw)))
        elif leaf == 1822: out.append("1822:%d" % struct.unpack("<i", raw))
        elif n == 4: out.append("%d:%g" % (leaf, struct.unpack("<f", raw)[0]))
        else: out.append(str(leaf))
        at += 2 + n
    return " ".join(out), at + 2 + 8 + 2
for group, kids in ((44, (45,)), (16, (17, 18))):
    # The group's id followed at once by one of its children's.
    at = next(i for i in range(len(data) - 4) if short(i) == group and short(i + 2) in kids and short(i + 4) == 1621)
    at += 2; lines = []
    while short(at) in kids:
        line, at = child(at); lines.append(line)
    print(group, "|", " / ".join(lines))
)";

TEST_F(ProbeTest, SceneFilesKeepProbesAndClipPlanesOnTheirNodesWhereTheFormatPutsThem) {
  const std::string dir = testing_support::MakeTempSubdir("object-blocks");
  ref_pointer<PlaneReflectProbe> floor = new PlaneReflectProbe(2.0f);
  floor->SetPos(VERTEX3D(0, 0, 0.5f));
  floor->GetDetailLevel() = REF_TEX_HIGH;
  ref_pointer<EnvReflectProbe> box = new EnvReflectProbe(3.0f);
  box->SetPos(VERTEX3D(1, 2, 1.5f));
  ref_pointer<CClipPlane> cut = new CClipPlane(VERTEX3D(0, 1, 0), VERTEX3D(0, 2, 0), 4.0f);
  cut->m_fDstToModel = 0.25f;
  // Box probe attached first: the file still puts the plane probe first.
  room->Attatch(box.get(), scene.get());
  room->Attatch(floor.get(), scene.get());
  room->Attatch(cut.get(), scene.get());
  const std::string path = dir + "objects.kqv";
  ASSERT_EQ(scene->SaveFile(path, nullptr), 0);

  EXPECT_EQ(scene_file_test::RunPython(kReadObjectGroups, {path}),
            "44 | 45 1621:guid 2022:0,1,0 2023:0,2,0 2024 2025:0.25\n"
            "16 | 17 1621:guid 1820:0.02 1821:2 1822:2 1823:0,0,0.5 1824:0 1825:0 1826:1 1827:-0.5"
            " / 18 1621:guid 1820:0.03 1821:3 1822:1 1823:1,2,1.5\n");

  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  ASSERT_EQ(opened->LoadFile(path, nullptr), 0);
  const auto probes = opened->CollectAttachmentIncs(ATT_REFLECT_PROBE);
  const auto planes = opened->CollectAttachmentIncs(ATT_CLIP_PLANE);
  ASSERT_EQ(probes.size(), 2u);
  ASSERT_EQ(planes.size(), 1u);
  PlaneReflectProbe* loadedFloor = nullptr;
  EnvReflectProbe* loadedBox = nullptr;
  for (const auto& inc : probes) {
    if (auto* p = dynamic_cast<PlaneReflectProbe*>(inc->GetAttatchment())) loadedFloor = p;
    if (auto* e = dynamic_cast<EnvReflectProbe*>(inc->GetAttatchment())) loadedBox = e;
  }
  ASSERT_TRUE(loadedFloor && loadedBox);
  EXPECT_EQ(loadedFloor->GetPos(), VERTEX3D(0, 0, 0.5f));
  EXPECT_EQ(loadedFloor->m_fSize, 2.0f);
  EXPECT_EQ(loadedFloor->GetDetailLevel(), REF_TEX_HIGH);
  EXPECT_EQ(loadedFloor->m_Plane.upperBBCorner, 7);
  EXPECT_EQ(loadedBox->m_fRadius, 3.0f);
  EXPECT_EQ(loadedBox->GetPos(), VERTEX3D(1, 2, 1.5f));
  EXPECT_EQ(loadedFloor->Parents()[0]->m_GUID, kRoom);
  auto* loadedCut = dynamic_cast<CClipPlane*>(planes[0]->GetAttatchment());
  ASSERT_NE(loadedCut, nullptr);
  EXPECT_EQ(loadedCut->m_fSize, 10.0f) << "the size is not stored";
  EXPECT_EQ(loadedCut->m_fDstToModel, 0.25f);
  EXPECT_TRUE(loadedCut->Cuts(VERTEX3D(0, 3, 0))) << "the plane is derived from the loaded normal and point";
  EXPECT_FALSE(loadedCut->Cuts(VERTEX3D(0, 1, 0)));
  EXPECT_EQ(opened->GetProbeManager()->CountProbes(), 2);
  EXPECT_EQ(opened->GetClipPlaneManager()->Size(), 1);
}

// Prints, for every shader animation state in the model entry (group 54
// holding leaf 2226), the state's value and the name of the node block it
// stands in (the first name leaf, 1620, after it: the node's fields follow
// in ascending id order): an independent reader of the node blocks' layout.
constexpr const char* kReadAniStates = R"(
import struct, sys, zipfile
data = zipfile.ZipFile(sys.argv[1]).read("Tirvanemodel")
def short(at): return struct.unpack_from("<h", data, at)[0]
for i in range(6, len(data) - 8):
    if short(i) == 54 and short(i + 2) == 2226:
        at = i + 8
        while short(at) != 1620: at += 1
        n = struct.unpack_from("<I", data, at + 2)[0]
        print(struct.unpack_from("<f", data, i + 4)[0], data[at + 6:at + 6 + n].decode())
)";

TEST_F(ProbeTest, SceneFilesKeepTheNodesShaderAnimationStatesAndInstancesSwayByThem) {
  const std::string dir = testing_support::MakeTempSubdir("ani-states");
  ref_pointer<SGNode> tree = new SGNode();
  tree->m_Name = "tree";
  tree->AddChild(lights_test::Box(VERTEX3D(0, 0, 0), VERTEX3D(1, 1, 4)).get());
  scene->GetRoot()->AddChild(tree);
  ASSERT_EQ(tree->GetAniState(), nullptr);
  ShaderAniState* state = tree->GetOrCreateAniState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(tree->GetOrCreateAniState(), state) << "one state a node";
  EXPECT_FALSE(state->Sways()) << "a new state holds the largest float";
  EXPECT_TRUE(scene->CollectAttachmentIncs(ATT_SHADER_ANI_STATE).empty()) << "states are not instanced";
  state->Hardness = 0.5f;
  const std::string path = dir + "sway.kqv";
  ASSERT_EQ(scene->SaveFile(path, nullptr), 0);
  // In the tree's block, once: the room carries none.
  EXPECT_EQ(scene_file_test::RunPython(kReadAniStates, {path}), "0.5 tree\n");

  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  ASSERT_EQ(opened->LoadFile(path, nullptr), 0);
  SGNode* loaded = nullptr;
  SGNode* loadedRoom = nullptr;
  for (auto& child : opened->GetRoot()->Children()) {
    if (child->m_Name == "tree") loaded = child.get();
    else if (child->m_GUID == kRoom) loadedRoom = child.get();
  }
  ASSERT_TRUE(loaded && loadedRoom);
  ASSERT_NE(loaded->GetAniState(), nullptr);
  EXPECT_EQ(loaded->GetAniState()->Hardness, 0.5f);
  EXPECT_EQ(loadedRoom->GetAniState(), nullptr);

  // An instance below the tree takes the hardness as its rigidity,
  // anchored at the foot of its box; one below the room takes nothing.
  ref_pointer<SGRenderableInstance> swaying =
      new SGRenderableInstance({opened->GetRoot(), loaded, loaded->Children().front().get()});
  ApplyAniState(*swaying);
  auto* wind = dynamic_cast<CIncAniDatas*>(swaying->IncData(INC_DATA_ANI).get());
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(wind->m_fRigidity, 0.5f);
  EXPECT_EQ(wind->m_Center[2], 0.0f);
  EXPECT_EQ(wind->m_fRadius, 4.0f);
  ref_pointer<SGRenderableInstance> still =
      new SGRenderableInstance({opened->GetRoot(), loadedRoom, loadedRoom->Children().front().get()});
  ApplyAniState(*still);
  EXPECT_EQ(still->IncData(INC_DATA_ANI), nullptr);
}

}  // namespace

namespace {

// Probe blocks whose values a program never writes (as a damaged or
// hand-made file holds them) load as probes the renderer can draw, each
// replaced value reported with the file's name; past the limit of one file
// the probes are skipped, reported once, without a probe made for each.
TEST_F(ProbeTest, DamagedProbeBlocksLoadUsableValuesAndSayWhatWasReplaced) {
  const float nan = std::nanf(""), inf = INFINITY;
  const struct {
    float size, distance;
    VERTEX3D position, normal;
    float keptSize, keptDistance;
    VERTEX3D keptPosition, keptNormal;
    const char* said;  // "" when nothing is replaced
  } cases[] = {
      {2.0f, 0.02f, VERTEX3D(0, 0, 1), VERTEX3D(0, 1, 0), 2.0f, 0.02f, VERTEX3D(0, 0, 1), VERTEX3D(0, 1, 0), ""},
      {nan, 0.02f, VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 1), 0.1f, 0.02f, VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 1), "size nan"},
      {-3.0f, 0.02f, VERTEX3D(), VERTEX3D(0, 0, 1), 0.1f, 0.02f, VERTEX3D(), VERTEX3D(0, 0, 1), "size -3"},
      {0.0f, 0.02f, VERTEX3D(), VERTEX3D(0, 0, 1), 0.1f, 0.02f, VERTEX3D(), VERTEX3D(0, 0, 1), "size 0"},
      {inf, 0.02f, VERTEX3D(), VERTEX3D(0, 0, 1), 0.1f, 0.02f, VERTEX3D(), VERTEX3D(0, 0, 1), "size inf"},
      {2.0f, -inf, VERTEX3D(), VERTEX3D(0, 0, 1), 2.0f, 0.02f, VERTEX3D(), VERTEX3D(0, 0, 1), "distance to the model"},
      {2.0f, 0.02f, VERTEX3D(nan, 0, 1), VERTEX3D(0, 0, 1), 2.0f, 0.02f, VERTEX3D(), VERTEX3D(0, 0, 1), "not a point"},
      {2.0f, 0.02f, VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 0), 2.0f, 0.02f, VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 1), "no direction"},
      {2.0f, 0.02f, VERTEX3D(0, 0, 1), VERTEX3D(inf, 0, 0), 2.0f, 0.02f, VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 1),
       "no direction"},
  };
  const std::string file = "/scenes/damaged.kqv";
  for (const auto& c : cases) {
    ref_pointer<SceneData> written = new SceneData(nullptr, nullptr);
    ref_pointer<PlaneReflectProbe> plane = new PlaneReflectProbe(1.0f);
    ref_pointer<EnvReflectProbe> box = new EnvReflectProbe(1.0f);
    plane->m_fSize = box->m_fRadius = c.size;
    plane->m_fDstToModel = box->m_fDstToModel = c.distance;
    plane->m_Position = box->m_Position = c.position;
    plane->m_Plane.a = c.normal.x, plane->m_Plane.b = c.normal.y, plane->m_Plane.c = c.normal.z, plane->m_Plane.d = 7;
    written->GetProbeManager()->AddProbe(plane.get());
    written->GetProbeManager()->AddProbe(box.get());
    FileSerializer::CSerializeBlockRefMan saving(*written->GetProbeManager());
    const block_test::Bytes bytes = block_test::SaveToBytes(saving);

    ref_pointer<SceneData> read = new SceneData(nullptr, nullptr);
    FileSerializer::CSerializeBlockRefMan loading(*read->GetProbeManager());
    testing::internal::CaptureStdout();
    std::string error;
    {
      const FileSerializer::FileBeingRead named(file);
      error = block_test::LoadFromBytes(loading, bytes);
    }
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(error, "") << c.said;
    ASSERT_EQ(read->GetProbeManager()->CountProbes(), 2) << c.said;
    auto* p = dynamic_cast<PlaneReflectProbe*>(read->GetProbeManager()->QueryProble(0));
    auto* e = dynamic_cast<EnvReflectProbe*>(read->GetProbeManager()->QueryProble(1));
    ASSERT_TRUE(p && e) << c.said;
    EXPECT_EQ(p->m_fSize, c.keptSize) << c.said;
    EXPECT_EQ(e->m_fRadius, c.keptSize) << c.said;
    EXPECT_EQ(p->m_fDstToModel, c.keptDistance) << c.said;
    EXPECT_EQ(e->m_fDstToModel, c.keptDistance) << c.said;
    EXPECT_EQ(p->GetPos(), c.keptPosition) << c.said;
    EXPECT_EQ(e->GetPos(), c.keptPosition) << c.said;
    EXPECT_EQ(p->m_Plane.getNormal(), c.keptNormal) << c.said;
    if (*c.said == '\0') {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(file + ": "), std::string::npos) << said;
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // A replaced position or normal gives d from them; a sound plane keeps
    // its stored d.
    if (!(c.keptPosition == c.position) || !(c.keptNormal == c.normal))
      EXPECT_FLOAT_EQ(p->m_Plane.d, -(p->m_Plane.getNormal() * p->GetPos())) << c.said;
    else
      EXPECT_EQ(p->m_Plane.d, 7.0f) << c.said;
  }

  // A file naming more probes than one file may hold.
  ref_pointer<SceneData> written = new SceneData(nullptr, nullptr);
  const int many = FileSerializer::CSerializeBlockRefMan::kMaxProbesRead + 40;
  for (int i = 0; i < many; ++i) written->GetProbeManager()->AddProbe(new EnvReflectProbe(1.0f));
  FileSerializer::CSerializeBlockRefMan saving(*written->GetProbeManager());
  const block_test::Bytes bytes = block_test::SaveToBytes(saving);
  ref_pointer<SceneData> read = new SceneData(nullptr, nullptr);
  FileSerializer::CSerializeBlockRefMan loading(*read->GetProbeManager());
  testing::internal::CaptureStdout();
  std::string error;
  {
    const FileSerializer::FileBeingRead named(file);
    error = block_test::LoadFromBytes(loading, bytes);
  }
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(error, "");
  EXPECT_EQ(read->GetProbeManager()->CountProbes(), FileSerializer::CSerializeBlockRefMan::kMaxProbesRead);
  EXPECT_EQ(said, file + ": more than 1024 reflection probes: the first are read, the others skipped\n");

  // Opened as a scene file, the message names that file.
  ref_pointer<EnvReflectProbe> flat = new EnvReflectProbe(0.0f);
  room->Attatch(flat.get(), scene.get());
  const std::string path = testing_support::MakeTempSubdir("damaged-probes") + "flat.kqv";
  ASSERT_EQ(scene->SaveFile(path, nullptr), 0);
  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  testing::internal::CaptureStdout();
  ASSERT_EQ(opened->LoadFile(path, nullptr), 0);
  const std::string told = testing::internal::GetCapturedStdout();
  EXPECT_NE(told.find(path + ": a box probe with size 0"), std::string::npos) << told;
  ASSERT_EQ(opened->GetProbeManager()->CountProbes(), 1);
  EXPECT_EQ(static_cast<EnvReflectProbe*>(opened->GetProbeManager()->QueryProble(0))->m_fRadius, 0.1f);
}

}  // namespace

namespace {

// CreateProbe hands out a probe that carries no reference yet: listing it
// straight away keeps it alive (the list holds the first reference).
TEST_F(ProbeTest, AProbeFreshFromCreateProbeIsListedAlive) {
  for (auto kind : {REF_PROBE_PLANE, REF_PROBE_ENV}) {
    TirvaneEngineAPI::IRefProbe* fresh = Probes().CreateProbe(kind, nullptr);
    Probes().AddProbe(fresh);
    Probes().AddProbe(fresh);
    ASSERT_EQ(Probes().QueryProble(Probes().CountProbes() - 1), fresh);
    EXPECT_EQ(fresh->GetProbeType(), kind) << "the listed probe is alive";
  }
  EXPECT_EQ(Probes().CountProbes(), 2);
}

}  // namespace
