#pragma once
// Scalar helpers shared by the renderer, the bake and the importer.

#include "foundation/math/PixelTypes.h"
#include "foundation/math/VertexTypes.h"

// Luminance 0.27 r + 0.67 g + 0.06 b (computed in double).
float Illumin(const PixelFloat& p);

// Area by Heron's formula from the three edge lengths; 0 when two corners
// coincide or the result is not a positive number. Used with z = 0 for 2-D.
float ComputeAreaForTriangle(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c);

// False for NaN and for +/- infinity.
bool IsNumber(float v);
// False for +/- infinity only.
bool IsFiniteNumber(float v);

// Fog scale 2 / x.
float ComputeFogScale(float x);

// value + range * (NextRand() mod 2000 - 1000) * 0.001.
float RandomJitter(float value, float range);

// Right and up vectors of a view direction (neither normalised), turned about
// the direction by -roll when roll is not 0.
void ComputeRightUp(VERTEX3D dir, VERTEX3D& right, VERTEX3D& up, float roll);

constexpr float kPi = 3.14159265358979323846f;
constexpr float DegToRad(float deg) { return deg * (kPi / 180.0f); }
constexpr float RadToDeg(float rad) { return rad * (180.0f / kPi); }
