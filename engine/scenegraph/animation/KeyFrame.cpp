#include "scenegraph/animation/KeyFrame.h"

#include <algorithm>

namespace {

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

VERTEX3D Lerp(const VERTEX3D& a, const VERTEX3D& b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}

}  // namespace

KeyBracket FindKeyBracket(const std::vector<const KeyFrame*>& sortedKeys, double timeMs) {
  KeyBracket bracket;
  if (sortedKeys.empty()) return bracket;
  // The first key later than the time; the one before it is at or before it.
  const auto later = std::upper_bound(
      sortedKeys.begin(), sortedKeys.end(), timeMs,
      [](double t, const KeyFrame* key) { return t < static_cast<double>(key->m_Time); });
  if (later == sortedKeys.begin()) {
    bracket.from = bracket.to = sortedKeys.front();
    return bracket;
  }
  bracket.from = *(later - 1);
  if (later == sortedKeys.end()) {
    bracket.to = bracket.from;
    return bracket;
  }
  bracket.to = *later;
  const double span = static_cast<double>(bracket.to->m_Time) - bracket.from->m_Time;
  bracket.fraction = static_cast<float>((timeMs - bracket.from->m_Time) / span);
  return bracket;
}

ViewSample SampleView(const KeyBracket& bracket) {
  ViewSample sample;
  const auto* a = static_cast<const KeyFrameView*>(bracket.from);
  const auto* b = static_cast<const KeyFrameView*>(bracket.to);
  if (!a || !b) return sample;
  const float t = bracket.fraction;
  sample.eye = Lerp(a->m_Eye, b->m_Eye, t);
  sample.center = Lerp(a->m_Center, b->m_Center, t);
  sample.up = Lerp(a->m_Up, b->m_Up, t);
  if (t != 0.0f) sample.up.normalize();  // exactly at a key the stored up is kept
  sample.fov = Lerp(a->m_Fov, b->m_Fov, t);
  return sample;
}

SunSample SampleSun(const KeyBracket& bracket) {
  SunSample sample;
  const auto* a = static_cast<const KeyFrameSunParam*>(bracket.from);
  const auto* b = static_cast<const KeyFrameSunParam*>(bracket.to);
  if (!a || !b) return sample;
  const float t = bracket.fraction;
  auto value = [&](int index) { return Lerp(a->m_Values[index], b->m_Values[index], t); };
  sample.sunBrightness = value(KeyFrameSunParam::kSunBrightness);
  sample.sunAttenuation = value(KeyFrameSunParam::kSunAttenuation);
  sample.sunTime = value(KeyFrameSunParam::kSunTime);
  sample.sunAngleH = value(KeyFrameSunParam::kSunAngleH);
  sample.fogDensity = value(KeyFrameSunParam::kFogDensity);
  return sample;
}
