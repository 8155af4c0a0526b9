#include "scenegraph/animation/AniTrackMan.h"

#include <gtest/gtest.h>

#include "scenegraph/animation/AnimationTestDoubles.h"

using ANITRACK::CAniTrack;
using ANITRACK::CAniTrackMan;
using ANITRACK::CAniTrackPoint;
using MATH_LIB::Matrixd;

namespace {

// An attachment that carries a track of its own.
class TrackedAttachment : public Attatchment {
 public:
  explicit TrackedAttachment(Attatch_Type type) : Attatchment(type), track(new CAniTrack(nullptr)) {}
  bool bNeedInstantiation() override { return false; }
  ref_pointer<Attatchment> Clone() override { return new TrackedAttachment(m_Type); }
  VERTEX3D GetPos() override { return {}; }
  void SetPos(VERTEX3D) override {}
  void Transform(Matrixd) override {}
  float GetRadius() override { return 1.0f; }
  CAniTrack* GetTrack() override { return track.get(); }
  std::vector<ref_pointer<SGTextureImage>> GetAttTextures() override { return {}; }
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene&) override {
    return {};
  }
  ref_pointer<CAniTrack> track;
};

// A node with a two-point track from (0,0,0) to (dx,0,0), 1 s at speed dx.
ref_pointer<SGNode> MovingNode(CAniTrackMan& man, FakeScene& scene, float dx) {
  ref_pointer<SGNode> node = new SGNode();
  CAniTrack* track = node->GetOrCreateTrack(&man, &scene, false);
  track->m_fSpeed = dx;
  track->AddTrackPoint(new CAniTrackPoint(Matrixd(), VERTEX3D(), -1.0f));
  track->AddTrackPoint(new CAniTrackPoint(Matrixd::translate(dx, 0, 0), VERTEX3D(), -1.0f));
  return node;
}

}  // namespace

TEST(AniTrackMan, AddRemoveAndLookupRules) {
  FakeScene scene;
  CAniTrackMan man(&scene);
  ref_pointer<CAniTrack> a = new CAniTrack(nullptr), b = new CAniTrack(nullptr);
  man.AddTrack(a);
  man.AddTrack(a);  // listed already
  man.AddTrack(nullptr);
  man.AddTrack(b);
  EXPECT_EQ(man.GetTrackCount(), 2);
  EXPECT_EQ(man.GetTrack(1), b.get());
  EXPECT_EQ(man.GetTrack(2), nullptr);
  EXPECT_EQ(man.GetTrack(-1), nullptr);
  ref_pointer<CAniTrack> stranger = new CAniTrack(nullptr);
  man.RemoveTrack(stranger);
  man.RemoveTrack(nullptr);
  EXPECT_EQ(man.GetTrackCount(), 2);
  man.RemoveTrack(a);
  EXPECT_EQ(man.GetTrackCount(), 1);
  EXPECT_EQ(man.GetTrack(0), b.get());

  b->m_fTime = 3.0f;
  man.ResetTracks();
  EXPECT_EQ(b->m_fTime, 0.0f);

  // A track nobody holds yet (count 0) is taken by the manager, not deleted
  // while the list is searched.
  auto* fresh = new CAniTrack(nullptr);
  fresh->m_fTime = 2.0f;
  man.AddTrack(fresh);
  ASSERT_EQ(man.GetTrackCount(), 2);
  EXPECT_EQ(man.GetTrack(1), fresh);
  EXPECT_EQ(fresh->m_fTime, 2.0f);
}

TEST(AniTrackMan, NodeTracksOfChildrenAndAttachments) {
  FakeScene scene;
  CAniTrackMan man(&scene);
  ref_pointer<SGNode> parent = MovingNode(man, scene, 1);
  ref_pointer<SGNode> child = MovingNode(man, scene, 2);
  ref_pointer<SGNode> grandchild = MovingNode(man, scene, 3);
  parent->AddChild(child);
  child->AddChild(grandchild);
  ref_pointer<TrackedAttachment> light = new TrackedAttachment(ATT_LIGHT);
  ref_pointer<TrackedAttachment> probe = new TrackedAttachment(ATT_REFLECT_PROBE);
  parent->Attatch(light.get(), nullptr);
  parent->Attatch(probe.get(), nullptr);
  ASSERT_EQ(man.GetTrackCount(), 3);

  const std::vector<CAniTrack*> tracks = man.GetNodeTracks(parent);
  EXPECT_EQ(tracks, (std::vector<CAniTrack*>{child->GetTrack(), light->GetTrack()}));

  man.RemoveNodeTracks(parent);  // the node's and its direct children's
  ASSERT_EQ(man.GetTrackCount(), 1);
  EXPECT_EQ(man.GetTrack(0), grandchild->GetTrack());
  man.AddNodeTracks(parent);
  EXPECT_EQ(man.GetTrackCount(), 3);

  // The collector registers node tracks and those of lights, clip planes
  // and characters, not of other attachments.
  CAniTrackMan collected(&scene);
  scene.trackMan = &collected;
  SGCollectAllTracks collector(&scene);
  parent->accept(collector);
  EXPECT_EQ(collected.GetTrackCount(), 4);
  for (int i = 0; i < collected.GetTrackCount(); ++i)
    EXPECT_NE(collected.GetTrack(i), probe->GetTrack());
}

TEST(AniTrackMan, ParallelAdvanceMovesEveryNodeLikeOneByOne) {
  FakeScene scene;
  CAniTrackMan man(&scene);
  ref_pointer<SGNode> root = new SGNode();
  std::vector<ref_pointer<SGNode>> nodes;
  for (int i = 0; i < 200; ++i) {
    nodes.push_back(MovingNode(man, scene, 1.0f + i));
    root->AddChild(nodes.back());
  }
  man.AdvanceTrackAni(0.25f, "");
  for (int i = 0; i < 200; ++i) {
    ASSERT_NE(nodes[i]->GetTransform(), nullptr);
    EXPECT_FLOAT_EQ(nodes[i]->GetTransform()->getTrans().x, 0.25f * (1.0f + i)) << i;
    EXPECT_FLOAT_EQ(nodes[i]->GetTrack()->m_fTime, 0.25f);
  }
  man.SetAnimation(0.5f, "tour");
  EXPECT_FLOAT_EQ(nodes[7]->GetTransform()->getTrans().x, 4.0f);
}

TEST(AniTrackMan, ReplacedTrackLeavesTheManager) {
  FakeScene scene;
  scene.radius = 40.0f;
  CAniTrackMan man(&scene);
  ref_pointer<SGNode> node = new SGNode();
  CAniTrack* plain = node->GetOrCreateTrack(&man, &scene, false);
  EXPECT_FLOAT_EQ(plain->m_fSpeed, 2.0f);  // radius x 0.05
  EXPECT_EQ(node->GetOrCreateTrack(&man, &scene, false), plain);
  CAniTrack* timed = node->GetOrCreateTrack(&man, &scene, true);
  EXPECT_NE(timed, plain);
  ASSERT_EQ(man.GetTrackCount(), 1);
  EXPECT_EQ(man.GetTrack(0), timed);
}

TEST(AniTrackMan, TrackOfADestroyedNodeNoLongerMovesIt) {
  FakeScene scene;
  CAniTrackMan man(&scene);
  ref_pointer<SGNode> node = MovingNode(man, scene, 1);
  ref_pointer<CAniTrack> track = node->GetTrack();
  node = nullptr;  // the manager still lists the track
  EXPECT_EQ(track->GetOwner(), nullptr);
  man.AdvanceTrackAni(0.5f, "");
  man.SetAnimation(0.5f, "");
  EXPECT_EQ(track->m_fTime, 0.5f);  // the clock runs, nothing is moved
}

TEST(AniTrackMan, TrackLinesCoverTheTracksUnderANode) {
  FakeScene scene;
  CAniTrackMan man(&scene);
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGNode> inside = MovingNode(man, scene, 5);
  ref_pointer<SGNode> outside = MovingNode(man, scene, 7);
  root->AddChild(inside);
  ref_pointer<TrackedAttachment> plane = new TrackedAttachment(ATT_CLIP_PLANE);
  plane->track->AddTrackPoint(new CAniTrackPoint(Matrixd(), VERTEX3D(), -1.0f));
  plane->track->AddTrackPoint(new CAniTrackPoint(Matrixd::translate(0, 9, 0), VERTEX3D(), -1.0f));
  plane->track->AddTrackPoint(new CAniTrackPoint(Matrixd::translate(0, 9, 9), VERTEX3D(), -1.0f));
  root->Attatch(plane.get(), nullptr);
  man.AddTrack(plane->GetTrack());

  const std::vector<VERTEX3D> lines = man.TrackLines(root);
  ASSERT_EQ(lines.size(), 6u);  // one segment of the node, two of the plane
  EXPECT_EQ(lines[1].x, 5.0f);
  EXPECT_EQ(lines[5].z, 9.0f);
  EXPECT_TRUE(man.TrackLines(nullptr).empty());
  EXPECT_EQ(man.TrackLines(outside).size(), 2u);
}
