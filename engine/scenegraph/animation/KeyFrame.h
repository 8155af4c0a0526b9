#pragma once
// Key frames of camera and sun animations, and sampling between them.

#include <cstdint>
#include <vector>

#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"

class KeyFrame : public Refobj {
 public:
  enum Kind : int32_t { kView = 1, kSun = 2 };

  explicit KeyFrame(int32_t kind) : m_Kind(kind) {}
  // A copy of the same kind with its own reference count.
  virtual ref_pointer<KeyFrame> Clone() const = 0;

  uint32_t m_Time = 0;  // milliseconds
  int32_t m_Kind;
};

// A camera key.
class KeyFrameView : public KeyFrame {
 public:
  KeyFrameView() : KeyFrame(kView) {}
  ref_pointer<KeyFrame> Clone() const override { return new KeyFrameView(*this); }

  int32_t m_Mode = 2;  // marker: the animation editor records 1; nothing reads it
  VERTEX3D m_Eye;
  VERTEX3D m_Center;
  VERTEX3D m_Up;
  float m_Fov = 37.0f;
};

// A sun key: nine values and a colour. Values 1, 3, 7, 8, 9 are played into
// the rendering parameters; 2, 4, 5, 6 and the colour are only kept.
class KeyFrameSunParam : public KeyFrame {
 public:
  // Positions in m_Values of the played values and of the recorded sunset.
  enum Value {
    kSunBrightness = 0,   // value 1
    kSunAttenuation = 2,  // value 3
    kDuskIntensity = 4,   // value 5, recorded but not played
    kSunTime = 6,         // value 7, hours
    kSunAngleH = 7,       // value 8, degrees
    kFogDensity = 8,      // value 9
    kValueCount = 9
  };

  KeyFrameSunParam() : KeyFrame(kSun) {}
  ref_pointer<KeyFrame> Clone() const override { return new KeyFrameSunParam(*this); }

  float m_Values[kValueCount] = {};
  PixelFloat m_Color;
};

// Where a time falls among keys sorted by time: the keys before and after it
// and the fraction between them. Before the first key both are the first,
// after the last both are the last; exactly at a key, `from` is that key and
// the fraction 0. Both null without keys.
struct KeyBracket {
  const KeyFrame* from = nullptr;
  const KeyFrame* to = nullptr;
  float fraction = 0.0f;
};
KeyBracket FindKeyBracket(const std::vector<const KeyFrame*>& sortedKeys, double timeMs);

// The camera between two view keys: eye and centre linear, up linear and
// normalised, field of view linear.
struct ViewSample {
  VERTEX3D eye;
  VERTEX3D center;
  VERTEX3D up;
  float fov = 37.0f;
};
ViewSample SampleView(const KeyBracket& bracket);

// The five played sun values between two sun keys, linear.
struct SunSample {
  float sunBrightness = 0.0f;
  float sunAttenuation = 0.0f;
  float sunTime = 0.0f;
  float sunAngleH = 0.0f;
  float fogDensity = 0.0f;
};
SunSample SampleSun(const KeyBracket& bracket);
