#include "scenegraph/animation/AniTrackMan.h"

#include <algorithm>
#include <unordered_set>

#include <GL/gl.h>

#include "api/IScene.h"
#include "foundation/params/RenderingParam.h"
#include "scenegraph/nodes/SGNode.h"

namespace ANITRACK {

namespace {

// Attachment kinds whose objects move along tracks.
constexpr Attatch_Type kTrackedAttachments[] = {ATT_LIGHT, ATT_CLIP_PLANE, ATT_CHARACTER};

void AddAttachmentTracks(SGNode& node, std::vector<CAniTrack*>& out) {
  for (Attatch_Type type : kTrackedAttachments) {
    for (const ref_pointer<Attatchment>& att : node.GetAttatchs(type)) {
      if (CAniTrack* track = att ? att->GetTrack() : nullptr) out.push_back(track);
    }
  }
}

void CollectSubtreeTracks(SGNode& start, std::unordered_set<CAniTrack*>& out) {
  VisitSubtree(start, [&](SGNode& node) {
    if (node.GetTrack()) out.insert(node.GetTrack());
    std::vector<CAniTrack*> attached;
    AddAttachmentTracks(node, attached);
    out.insert(attached.begin(), attached.end());
    return true;
  });
}

}  // namespace

void CAniTrackMan::SetAnimation(float time, std::string name) {
  for (const ref_pointer<CAniTrack>& track : m_Tracks) track->SetAnimation(time, name, m_pScene);
}

void CAniTrackMan::AdvanceTrackAni(float delta, std::string name) {
  const int count = GetTrackCount();
  std::vector<CAniTrack::Move> moves(count);
#pragma omp parallel for schedule(dynamic)
  for (int i = 0; i < count; ++i) moves[i] = m_Tracks[i]->PlanAdvance(delta, name, m_pScene);
  for (int i = 0; i < count; ++i) m_Tracks[i]->ApplyMove(moves[i], m_pScene);
}

void CAniTrackMan::ResetTracks() {
  for (const ref_pointer<CAniTrack>& track : m_Tracks) track->m_fTime = 0.0f;
}

void CAniTrackMan::AddTrack(CAniTrack* track) {
  if (!track) return;
  // Compared by pointer: a temporary reference would delete a new track
  // (count 0) before it is stored.
  if (std::any_of(m_Tracks.begin(), m_Tracks.end(), [track](const ref_pointer<CAniTrack>& t) { return t.get() == track; }))
    return;
  m_Tracks.emplace_back(track);
}

CAniTrack* CAniTrackMan::GetTrack(int index) {
  if (index < 0 || index >= GetTrackCount()) return nullptr;
  return m_Tracks[index].get();
}

void CAniTrackMan::RemoveTrack(CAniTrack* track) {
  if (!track) return;
  const auto found = std::find_if(m_Tracks.begin(), m_Tracks.end(),
                                  [&](const ref_pointer<CAniTrack>& t) { return t.get() == track; });
  if (found != m_Tracks.end()) m_Tracks.erase(found);
}

void CAniTrackMan::RemoveNodeTracks(SGNode* node) {
  if (!node) return;
  RemoveTrack(node->GetTrack());
  for (const ref_pointer<SGNode>& child : node->Children()) {
    if (child) RemoveTrack(child->GetTrack());
  }
}

void CAniTrackMan::AddNodeTracks(SGNode* node) {
  if (!node) return;
  AddTrack(node->GetTrack());
  for (const ref_pointer<SGNode>& child : node->Children()) {
    if (child) AddTrack(child->GetTrack());
  }
}

std::vector<CAniTrack*> CAniTrackMan::GetNodeTracks(SGNode* node) {
  std::vector<CAniTrack*> tracks;
  if (!node) return tracks;
  for (const ref_pointer<SGNode>& child : node->Children()) {
    if (child && child->GetTrack()) tracks.push_back(child->GetTrack());
  }
  AddAttachmentTracks(*node, tracks);
  return tracks;
}

std::vector<VERTEX3D> CAniTrackMan::TrackLines(SGNode* node) {
  std::vector<VERTEX3D> lines;
  if (!node) return lines;
  std::unordered_set<CAniTrack*> under;
  CollectSubtreeTracks(*node, under);
  for (const ref_pointer<CAniTrack>& track : m_Tracks) {
    if (!under.count(track.get())) continue;
    const auto& points = track->m_Points;
    for (size_t i = 1; i < points.size(); ++i) {
      lines.push_back(points[i - 1]->m_Matrix.getTrans());
      lines.push_back(points[i]->m_Matrix.getTrans());
    }
  }
  return lines;
}

void CAniTrackMan::DrawNodeTracks(SGNode* node) {
  if (!m_pScene || !m_pScene->GetRenderingParam().EditMode) return;
  const std::vector<VERTEX3D> lines = TrackLines(node);
  if (lines.empty()) return;
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(-1.0f, -1.0f);
  glColor3f(1.0f, 0.0f, 0.0f);
  glBegin(GL_LINES);
  for (const VERTEX3D& p : lines) glVertex3f(p.x, p.y, p.z);
  glEnd();
  glPopAttrib();
}

}  // namespace ANITRACK

void SGCollectAllTracks::apply(SGNode& node) {
  TirvaneEngineAPI::IAniTrackMan* manager = m_pScene ? m_pScene->GetAniTrackMan() : nullptr;
  if (manager) {
    std::vector<ANITRACK::CAniTrack*> tracks;
    if (node.GetTrack()) tracks.push_back(node.GetTrack());
    ANITRACK::AddAttachmentTracks(node, tracks);
    for (ANITRACK::CAniTrack* track : tracks) manager->AddTrack(track);
  }
  traverse(node);
}
