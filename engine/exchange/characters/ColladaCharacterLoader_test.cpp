// The skinned-character loader against characters whose poses are known:
// a two-bone arm posed at a key and between keys, a walking figure written
// as common exporters write it, and the documents it must refuse.

#include "exchange/characters/ColladaCharacterLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

#include "TestSupport.h"
#include "exchange/characters/CharacterTestFixture.h"
#include "exchange/collada/ColladaReader.h"

namespace {

using MATH_LIB::Matrixd;

std::string WriteFixture(const CharacterFixture::Character& ch, const std::string& name) {
  const std::string path = testing_support::MakeTempSubdir("characters") + "/" + name;
  EXPECT_TRUE(CharacterFixture::WriteDaeFile(ch, path));
  return path;
}

ref_pointer<CCallodaMesh> LoadFixture(const CharacterFixture::Character& ch, const std::string& name,
                                      std::string* error = nullptr) {
  ref_pointer<COLLADALoader> loader = new COLLADALoader(nullptr);
  ref_pointer<CCallodaMesh> mesh = loader->Load(WriteFixture(ch, name));
  if (error) {
    *error = loader->GetError();
  } else {
    EXPECT_EQ(loader->GetError(), "");
  }
  mesh->phase = 0.0f;  // the tests pick the time themselves
  return mesh;
}

std::vector<VERTEX3D> PosedAt(CCallodaMesh& mesh, float time, size_t skin = 0) {
  mesh.Update(time);
  std::vector<VERTEX3D> out;
  mesh.skinnedMeshes.at(skin)->SkinPositions(out);
  return out;
}

// The welded mesh keeps its vertices in its own order: find each expected
// bind position and compare where it went.
void ExpectPosed(const SkinnedMesh& mesh, const std::vector<VERTEX3D>& posed, VERTEX3D bind, VERTEX3D want) {
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    const VERTEX3D& p = mesh.positions[v];
    if (std::abs(p.x - bind.x) + std::abs(p.y - bind.y) + std::abs(p.z - bind.z) > 1e-5f) continue;
    EXPECT_NEAR(posed[v].x, want.x, 1e-5) << "vertex bound at " << bind.x;
    EXPECT_NEAR(posed[v].y, want.y, 1e-5) << "vertex bound at " << bind.x;
    EXPECT_NEAR(posed[v].z, want.z, 1e-5) << "vertex bound at " << bind.x;
    return;
  }
  ADD_FAILURE() << "no vertex bound at " << bind.x << ", " << bind.y << ", " << bind.z;
}

TEST(CharacterLoader, TheArmPosedAtItsKeyPutsEveryVertexWhereTheMatricesSay) {
  ref_pointer<CCallodaMesh> arm = LoadFixture(CharacterFixture::TwoBoneArm(), "arm.dae");
  ASSERT_EQ(arm->joints.size(), 2u);
  ASSERT_EQ(arm->skinnedMeshes.size(), 1u);
  const SkinnedMesh& mesh = *arm->skinnedMeshes[0];
  ASSERT_EQ(mesh.positions.size(), 3u);
  // At 1 s the shoulder has turned a quarter about +Z and the elbow a
  // quarter more: (0.5, 0, 0) -> (0, 0.5, 0); the forearm's (1.5, 0, 0)
  // goes to the elbow at (0, 1, 0) and points along -X: (-0.5, 1, 0); the
  // elbow vertex, half on each joint, stays at the elbow.
  const std::vector<VERTEX3D> posed = PosedAt(*arm, 1.0f);
  ExpectPosed(mesh, posed, {0.5f, 0, 0}, {0.0f, 0.5f, 0});
  ExpectPosed(mesh, posed, {1.5f, 0, 0}, {-0.5f, 1.0f, 0});
  ExpectPosed(mesh, posed, {1.0f, 0, 0}, {0.0f, 1.0f, 0});
  // At 0 s the arm is in its bind pose.
  const std::vector<VERTEX3D> rest = PosedAt(*arm, 0.0f);
  ExpectPosed(mesh, rest, {1.5f, 0, 0}, {1.5f, 0, 0});
}

TEST(CharacterLoader, BetweenKeysEachJointBlendsItsTwoKeyMatricesLinearly) {
  ref_pointer<CCallodaMesh> arm = LoadFixture(CharacterFixture::TwoBoneArm(), "arm-mid.dae");
  const std::vector<VERTEX3D> posed = PosedAt(*arm, 0.25f);
  // f = 0.25 between the rest and the quarter turn: every element blends,
  // without re-orthonormalising (the result is no rotation).
  const float quarter = static_cast<float>(std::numbers::pi / 2);
  auto blend = [](const Matrixd& a, const Matrixd& b, float f) { return a * (1.0f - f) + b * f; };
  const Matrixd shoulder = blend(Matrixd(), Matrixd::rotate(quarter, 0, 0, 1), 0.25f);
  const Matrixd elbowLocal = blend(Matrixd::translate(1, 0, 0),
                                   Matrixd::rotate(quarter, 0, 0, 1) * Matrixd::translate(1, 0, 0), 0.25f);
  const Matrixd elbow = elbowLocal * shoulder;
  const Matrixd elbowSkin = Matrixd::translate(-1, 0, 0) * elbow;
  const SkinnedMesh& mesh = *arm->skinnedMeshes[0];
  ExpectPosed(mesh, posed, {0.5f, 0, 0}, shoulder.preMult({0.5f, 0, 0}));
  ExpectPosed(mesh, posed, {1.5f, 0, 0}, elbowSkin.preMult({1.5f, 0, 0}));
  const VERTEX3D a = shoulder.preMult({1, 0, 0}), b = elbowSkin.preMult({1, 0, 0});
  ExpectPosed(mesh, posed, {1.0f, 0, 0}, {0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z)});
  EXPECT_NEAR(shoulder.preMult({0.5f, 0, 0}).x, 0.5f * 0.75f, 1e-6) << "a plain blend, not a turn";
}

TEST(CharacterLoader, ExportersHabitsGiveTheSameFigure) {
  const CharacterFixture::Character walker = CharacterFixture::WalkingCharacter();
  ref_pointer<CCallodaMesh> plain = LoadFixture(walker, "walker.dae");
  CharacterFixture::Character yUp = walker;
  yUp.yUp = true;
  CharacterFixture::Character library = walker;
  library.jointsInLibraryNodes = true;
  library.yUp = true;
  ref_pointer<CCallodaMesh> turned = LoadFixture(yUp, "walker-yup.dae");
  ref_pointer<CCallodaMesh> shared = LoadFixture(library, "walker-library.dae");

  ASSERT_EQ(plain->joints.size(), 5u);
  ASSERT_EQ(plain->skinnedMeshes.size(), 2u) << "body and head share one skeleton";
  EXPECT_EQ(plain->keys.size(), 25u);
  EXPECT_TRUE(std::is_sorted(plain->keys.begin(), plain->keys.end(),
                             [](const CallodaKey& a, const CallodaKey& b) { return a.time < b.time; }));
  EXPECT_EQ(plain->skinnedMeshes[1]->jointMap, std::vector<int32_t>{0}) << "the head rides on the hips";
  ASSERT_EQ(plain->clips.size(), 3u);
  EXPECT_EQ(plain->clips[1].name, "走动");
  EXPECT_FLOAT_EQ(plain->clips[1].start, 10.3f);

  for (float t : {0.0f, 0.3f, 0.55f}) {
    for (size_t skin = 0; skin < 2; ++skin) {
      const std::vector<VERTEX3D> want = PosedAt(*plain, t, skin);
      for (CCallodaMesh* other : {turned.get(), shared.get()}) {
        ASSERT_EQ(other->skinnedMeshes.size(), 2u);
        const std::vector<VERTEX3D> got = PosedAt(*other, t, skin);
        ASSERT_EQ(got.size(), want.size());
        // Welding orders the vertices by the document's coordinates: match
        // them by their bind positions.
        const SkinnedMesh& mine = *plain->skinnedMeshes[skin];
        for (size_t v = 0; v < want.size(); ++v) ExpectPosed(*other->skinnedMeshes[skin], got, mine.positions[v], want[v]);
      }
    }
  }
  // The figure stands on the ground, 1.8 units tall, Z up.
  EXPECT_NEAR(turned->boundingBox.Min().z, 0.0f, 1e-5);
  EXPECT_NEAR(turned->boundingBox.Max().z, 1.8f, 1e-5);
}

TEST(CharacterLoader, InfluencesKeepTheFourStrongestAndSumToOne) {
  CharacterFixture::Character arm = CharacterFixture::TwoBoneArm();
  arm.skins[0].influences[0] = {{0, 0.1f}, {1, 0.6f}, {0, 0.2f}, {1, 0.05f}, {0, 0.5f}, {1, 0.3f}};
  arm.skins[0].influences[1] = {{1, 2.0f}};
  ref_pointer<CCallodaMesh> mesh = LoadFixture(arm, "arm-weights.dae");
  const SkinnedMesh& skin = *mesh->skinnedMeshes[0];
  for (size_t v = 0; v < skin.positions.size(); ++v) {
    const auto& w = skin.weights[v];
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6);
    if (skin.positions[v].x == 0.5f) {
      // 0.6, 0.5, 0.3, 0.2 of 1.6, strongest first.
      EXPECT_NEAR(w[0], 0.6f / 1.6f, 1e-6);
      EXPECT_NEAR(w[3], 0.2f / 1.6f, 1e-6);
      EXPECT_EQ(skin.jointIndices[v][0], 1);
    }
    if (skin.positions[v].x == 1.5f) {
      EXPECT_EQ(w[1], 0.0f) << "an empty slot weighs nothing";
    }
  }
}

// A chain of joints, each moving one vertex.
CharacterFixture::Character Chain(int joints) {
  CharacterFixture::Character ch;
  CharacterFixture::Skin skin;
  skin.id = "chain";
  for (int j = 0; j < joints; ++j) {
    const std::string id = "j" + std::to_string(j);
    ch.joints.push_back({id, id, id, j - 1, Matrixd::translate(0, 0, j ? 0.1f : 0.0f), {0.0f, 1.0f}, {}});
    ch.joints.back().keyPoses = {ch.joints.back().rest, ch.joints.back().rest};
    skin.positions.push_back({0.01f * static_cast<float>(j), 0, 0.1f * static_cast<float>(j)});
    skin.influences.push_back({{j, 1.0f}});
    skin.joints.push_back(j);
  }
  for (int j = 0; j + 2 < joints; ++j)
    skin.triangles.insert(skin.triangles.end(), {uint32_t(j), uint32_t(j + 1), uint32_t(j + 2)});
  ch.skins = {skin};
  return ch;
}

TEST(CharacterLoader, AFullPaletteLoadsAndOneJointMoreIsRefused) {
  ref_pointer<CCallodaMesh> fits = LoadFixture(Chain(55), "chain55.dae");
  EXPECT_EQ(fits->skinnedMeshes.at(0)->jointMap.size(), 55u);
  std::string error;
  ref_pointer<CCallodaMesh> refused = LoadFixture(Chain(56), "chain56.dae", &error);
  EXPECT_NE(error.find("chain56.dae"), std::string::npos) << error;
  EXPECT_NE(error.find("56 joints"), std::string::npos) << error;
  EXPECT_TRUE(refused->skinnedMeshes.empty() && refused->joints.empty());
}

// Text edits of a good document that break it.
struct Breakage {
  const char* what;
  const char* find;
  const char* replace;
  const char* reason;  // part of the message
};

TEST(CharacterLoader, BrokenSkeletonsAndWeightsAreRefusedWithTheFileAndTheReason) {
  const Breakage cases[] = {
      {"a joint no node answers", ">hips_sid legL_sid", ">hips_sid ghost_sid", "\"ghost_sid\""},
      {"a weight past its array", "<v>0 0 0 1 ", "<v>0 0 0 99 ", "weight index 99"},
      {"a joint index past the skin", "<v>0 0 0 1 ", "<v>0 0 9 1 ", "joint index 9"},
      {"a node instancing its holder", "</node>\n</library_nodes>", "<instance_node url=\"#figure\"/></node>\n</library_nodes>",
       "cyclic"},
      {"a NaN in a joint's rest matrix", "<matrix sid=\"transform\">1 ", "<matrix sid=\"transform\">nan ", "finite"},
      {"an infinity in a bind shape", "<bind_shape_matrix>1 ", "<bind_shape_matrix>inf ", "not finite"},
  };
  CharacterFixture::Character walker = CharacterFixture::WalkingCharacter();
  walker.jointsInLibraryNodes = true;
  const std::string good = CharacterFixture::WriteDae(walker);
  const std::string dir = testing_support::MakeTempSubdir("broken-characters");
  for (const Breakage& b : cases) {
    std::string text = good;
    const size_t at = text.find(b.find);
    ASSERT_NE(at, std::string::npos) << b.what;
    text.replace(at, std::strlen(b.find), b.replace);
    const std::string path = dir + "/broken.dae";
    {
      std::ofstream(path, std::ios::binary) << text;
    }
    ref_pointer<COLLADALoader> loader = new COLLADALoader(nullptr);
    ref_pointer<CCallodaMesh> mesh = loader->Load(path);
    EXPECT_NE(loader->GetError().find(path), std::string::npos) << b.what << ": " << loader->GetError();
    EXPECT_NE(loader->GetError().find(b.reason), std::string::npos) << b.what << ": " << loader->GetError();
    EXPECT_TRUE(mesh->skinnedMeshes.empty() && mesh->joints.empty() && mesh->clips.empty()) << b.what;
  }
}

TEST(CharacterLoader, ATruncatedDocumentOrOneWithoutASkinIsRefusedNotPlacedEmpty) {
  const std::string good = CharacterFixture::WriteDae(CharacterFixture::TwoBoneArm());
  std::string unskinned = good;
  const std::string use = "<instance_controller url=\"#";
  ASSERT_NE(unskinned.find(use), std::string::npos);
  unskinned.replace(unskinned.find(use), use.size(), use + "missing-");
  const std::string dir = testing_support::MakeTempSubdir("broken-characters");
  const std::pair<std::string, const char*> cases[] = {{good.substr(0, good.size() / 2), ""},
                                                       {good.substr(0, good.size() - 20), ""},
                                                       {unskinned, "no skinned mesh"}};
  for (const auto& [text, reason] : cases) {
    const std::string path = dir + "/cut.dae";
    {
      std::ofstream(path, std::ios::binary) << text;
    }
    ref_pointer<COLLADALoader> loader = new COLLADALoader(nullptr);
    ref_pointer<CCallodaMesh> mesh = loader->Load(path);
    EXPECT_NE(loader->GetError().find(path), std::string::npos) << text.size() << ": " << loader->GetError();
    EXPECT_NE(loader->GetError().find(reason), std::string::npos) << loader->GetError();
    EXPECT_TRUE(mesh->skinnedMeshes.empty());
  }
}

// A root with many children, each keyed at its own offset; the skin uses
// the first few, so the palette fits.
CharacterFixture::Character Fan(int joints) {
  CharacterFixture::Character ch;
  CharacterFixture::Skin skin;
  skin.id = "fan";
  for (int j = 0; j < joints; ++j) {
    const std::string id = "f" + std::to_string(j);
    ch.joints.push_back({id, id, id, j ? 0 : -1, Matrixd(), {0.0f, 1.0f}, {}});
    ch.joints.back().keyPoses = {Matrixd::translate(static_cast<float>(j), 0, 0), Matrixd()};
    if (j >= 8) continue;
    skin.positions.push_back({0.1f * static_cast<float>(j), 0, 0});
    skin.influences.push_back({{j, 1.0f}});
    skin.joints.push_back(j);
  }
  skin.triangles = {0, 1, 2, 3, 4, 5};
  ch.skins = {skin};
  return ch;
}

TEST(CharacterLoader, AWideSkeletonGivesEveryJointItsOwnKeysAndSkinJoints) {
  const int n = 3000;
  ref_pointer<CCallodaMesh> mesh = LoadFixture(Fan(n), "fan.dae");
  ASSERT_EQ(mesh->joints.size(), static_cast<size_t>(n));
  for (int j = 0; j < n; j += 499) {
    const Joint& joint = mesh->joints[static_cast<size_t>(j)];
    EXPECT_EQ(joint.name, "f" + std::to_string(j));
    ASSERT_EQ(joint.keys.size(), 2u) << j;
    EXPECT_EQ(joint.keys[0].Matrix().GetPos().x, static_cast<float>(j)) << "the key of its own channel";
  }
  const SkinnedMesh& skin = *mesh->skinnedMeshes.at(0);
  std::vector<int32_t> want(8);
  for (int j = 0; j < 8; ++j) want[static_cast<size_t>(j)] = j;
  EXPECT_EQ(skin.jointMap, want) << "each skin joint found by its name";
}

TEST(CharacterLoader, WithoutAnimationsTheMeshesLoadAndStandInTheirBindPose) {
  CharacterFixture::Character arm = CharacterFixture::TwoBoneArm();
  arm.withAnimations = false;
  ref_pointer<CCallodaMesh> mesh = LoadFixture(arm, "still.dae", nullptr);
  EXPECT_TRUE(mesh->joints.empty());
  EXPECT_TRUE(mesh->keys.empty());
  ASSERT_EQ(mesh->skinnedMeshes.size(), 1u);
  EXPECT_EQ(mesh->clips.size(), 3u);
  const std::vector<VERTEX3D> posed = PosedAt(*mesh, 1.0f);
  ExpectPosed(*mesh->skinnedMeshes[0], posed, {1.5f, 0, 0}, {1.5f, 0, 0});
}

TEST(CharacterLoader, AFileThatIsNoDocumentGivesAnEmptyCharacterAndItsReason) {
  const std::string path = testing_support::MakeTempSubdir("characters") + "/nothing.dae";
  std::ofstream(path) << "not xml";
  ref_pointer<COLLADALoader> loader = new COLLADALoader(nullptr);
  ref_pointer<CCallodaMesh> mesh = loader->Load(path);
  EXPECT_NE(loader->GetError().find(path), std::string::npos);
  EXPECT_TRUE(mesh->skinnedMeshes.empty());
}

}  // namespace
