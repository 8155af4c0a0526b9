#pragma once
// The lights a user places in a scene: attachments of type ATT_LIGHT hung on
// scene-graph nodes, and animatable so that they move along path tracks.
//
//   Local_LightSource        the base: orientation, distance to model,
//                            participate-in-bake switch, path track
//   LightSource_Point        omnidirectional light with a range
//   LightSource_Spot         a cone of light with a soft edge
//   LightSource_IES          a spot whose distribution is a luminaire's
//   LightSource_Area         an emitting rectangle, split into radiance samples
//   LightSource_Directional  parallel light from one direction
//
// Frames: positions and directions are in the frame of the carrying node;
// ranges, widths and heights in world units; cone angles are full opening
// angles in radians; colours are multiplied by a separate intensity. A light
// hung on several node paths stands in the world once per attachment
// instance; the bake works on world-space clones (CLightSourceManager).
//
// The order of the virtual operations is part of the interface: the
// seventeen of Attatchment, then the eighteen below.
//
// Ownership: a light is shared through ref_pointer by its manager, the nodes
// it hangs on, editing handles and bake lists. Copies share the track and
// the luminaire; Clone makes an independent light without parents or track.
//
// Threads: editing on the UI thread; CalculateLight only reads the light and
// may run on many bake threads at once.

#include <string>
#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/math/PixelTypes.h"
#include "objects/ies/IesLuminaire.h"
#include "objects/lights/Radiance.h"
#include "scenegraph/animation/Animatable.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/Attatchment.h"

class CSceneIntersecter;

class Local_LightSource : public Attatchment, public ANITRACK::CAnimatable {
 public:
  explicit Local_LightSource(float distanceToModel);
  Local_LightSource(const Local_LightSource&) = default;
  Local_LightSource& operator=(const Local_LightSource&) = default;
  // Releases the track (a track that outlives the light no longer moves it).
  ~Local_LightSource() override;                                           // 1

  // ---- Attatchment ----------------------------------------------------------
  bool bNeedInstantiation() override { return true; }                     // 7
  // Clone (slot 8), in every kind: a light of the same kind with the same
  // content (the area light's samples copied, the luminaire shared), no
  // parents and no track.
  // 0.3 x the diagonal of GetAttBoundingBox.
  float GetRadius() override;                                             // 12
  ANITRACK::CAniTrack* GetTrack() override { return m_Track.get(); }      // 13
  SGBoundingBox GetAttBoundingBox() override { return GetBoundingBox(); }  // 16
  // A new OperaStateMachine::OperateableLightSource for this light.
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene& scene) override;  // 17

  // ---- own operations -------------------------------------------------------
  virtual bool AutoDirectionWhenHit() { return false; }                   // 18
  // The light arriving at a surface point with the unit normal (both in the
  // light's frame). backFaceWeight in [0, 1]: 1 lets no light reach a face
  // turned away from the light, smaller values let 1 - weight through. With
  // an intersecter the light is shadowed; all four channels scale alike.
  virtual PixelFloat CalculateLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight,
                                    CSceneIntersecter* intersecter) = 0;  // 19
  virtual bool bFreeRot() { return false; }                               // 20
  // (range, range, range) for lights with a range, else (1, 1, 1).
  virtual VERTEX3D GetRange() { return VERTEX3D(1.0f, 1.0f, 1.0f); }      // 21
  // Lights with a range take the x component; the others ignore it.
  virtual void SetRange(VERTEX3D) {}                                      // 22
  virtual bool AutoDirWhenHit() { return true; }                          // 23
  // Stored unchanged (not normalised); a point light has none.
  virtual void SetDirection(VERTEX3D) {}                                  // 24
  virtual VERTEX3D GetDirection() { return VERTEX3D(0.0f, 0.0f, 1.0f); }  // 25
  virtual void SetPitch(float pitch) { m_fPitch = pitch; }                // 26
  virtual float GetPitch() { return m_fPitch; }                           // 27
  virtual void SetYaw(float yaw) { m_fYaw = yaw; }                        // 28
  virtual float GetYaw() { return m_fYaw; }                               // 29
  virtual void SetRoll(float roll) { m_fRoll = roll; }                    // 30
  virtual float GetRoll() { return m_fRoll; }                             // 31
  // A new default-constructed light of the same kind.
  virtual Local_LightSource* CloneType() = 0;                             // 32
  // Rebuilds derived data; the area light remakes its radiance samples.
  virtual void Update(bool) {}                                            // 33
  // The influence volume for the renderer's stencil marking, drawn in the
  // current model-view matrix (left as found); nothing for area and
  // directional lights.
  virtual void Draw_Stencil() {}                                          // 34
  // The selection gizmo.
  virtual void DrawOnSel(VERTEX3D) {}                                     // 35

  // ---- ANITRACK::CAnimatable ------------------------------------------------
  MATH_LIB::Matrixd GetCompondMatrix() override { return MATH_LIB::Matrixd::translate(GetPos()); }
  // The position becomes the matrix's translation; rotation and scale are
  // dropped and the scene is not used.
  void SetCompondMatrix(const MATH_LIB::Matrixd& m, TirvaneEngineAPI::IScene* scene) override;
  VERTEX3D Center() override { return GetPos(); }
  SGBoundingBox GetBoundingBox() override = 0;
  // The light's track, made when missing (the kind flag is not used): with a
  // scene its speed is 0.01 x the scene radius and the scene hears 0x1000;
  // with a manager the track joins it.
  ANITRACK::CAniTrack* GetOrCreateTrack(TirvaneEngineAPI::IAniTrackMan* manager, TirvaneEngineAPI::IScene* scene,
                                        bool timed) override;

  // Takes the track out of the manager, tells the scene (0x1000) and drops
  // it; nothing without a track.
  void ClearTrack(TirvaneEngineAPI::IAniTrackMan* manager, TirvaneEngineAPI::IScene* scene);
  // A sphere of the radius (10 slices, 5 stacks) of one GLU quadric that all
  // lights share for the life of the process. Needs the GL context.
  static void DrawSphere(float radius);

  float m_fRoll = 0.0f;   // radians, about the light's own direction
  float m_fYaw = 0.0f;    // kept for the editing handle; no light computation reads it
  float m_fPitch = 0.0f;  // the same
  float m_fDstToModel;    // kept between the light and the surface it is put on
  bool m_bParticipateInBake = false;
  ref_pointer<ANITRACK::CAniTrack> m_Track;

 protected:
  // Clone of a light of that kind.
  template <class Kind>
  static ref_pointer<Attatchment> CloneOf(const Kind& light) {
    ref_pointer<Kind> copy = new Kind(light);
    copy->Parents().clear();
    copy->ParentGUIDs().clear();
    copy->m_Track = nullptr;
    return ref_pointer<Attatchment>(copy.get());
  }
  // The stencil sphere of the given radius around the position.
  void DrawStencilSphere(float radius);
  // Box of half size h around the position.
  SGBoundingBox BoxAround(float halfSize) { return SGBoundingBox(GetPos() - VERTEX3D(halfSize, halfSize, halfSize),
                                                                 GetPos() + VERTEX3D(halfSize, halfSize, halfSize)); }
};

class LightSource_Point : public Local_LightSource {
 public:
  // Position and colour zero; range 5, attenuation 0, intensity 1.
  LightSource_Point();
  LightSource_Point(VERTEX3D position, PixelFloat colour, float range, float attenuation, float distanceToModel,
                    float intensity);

  VERTEX3D GetPos() override { return m_Position; }
  void SetPos(VERTEX3D position) override { m_Position = position; }
  void Transform(MATH_LIB::Matrixd m) override;
  PixelFloat CalculateLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight,
                            CSceneIntersecter* intersecter) override;
  VERTEX3D GetRange() override { return VERTEX3D(m_fRange, m_fRange, m_fRange); }
  void SetRange(VERTEX3D range) override { m_fRange = range.x; }
  bool AutoDirWhenHit() override { return false; }
  Local_LightSource* CloneType() override { return new LightSource_Point(); }
  void Draw_Stencil() override { DrawStencilSphere(1.1f * m_fRange); }
  SGBoundingBox GetBoundingBox() override { return BoxAround(0.05f * m_fRange); }
  ref_pointer<Attatchment> Clone() override { return CloneOf(*this); }

  VERTEX3D m_Position;
  PixelFloat m_Color;
  float m_fRange = 5.0f;        // no light beyond it
  float m_fAttenuation = 0.0f;
  float m_fIntensity = 1.0f;    // "Power"
};

class LightSource_Spot : public Local_LightSource {
 public:
  // Position, direction and colour zero; range 5, cones pi/2 and pi/4,
  // falloff 1, attenuation 0, intensity 1.
  LightSource_Spot();
  LightSource_Spot(VERTEX3D position, VERTEX3D direction, PixelFloat colour, float range, float outerCone,
                   float innerCone, float falloff, float attenuation, float distanceToModel, float intensity);

  VERTEX3D GetPos() override { return m_Position; }
  void SetPos(VERTEX3D position) override { m_Position = position; }
  void Transform(MATH_LIB::Matrixd m) override;
  PixelFloat CalculateLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight,
                            CSceneIntersecter* intersecter) override;
  bool bFreeRot() override { return true; }
  VERTEX3D GetRange() override { return VERTEX3D(m_fRange, m_fRange, m_fRange); }
  void SetRange(VERTEX3D range) override { m_fRange = range.x; }
  void SetDirection(VERTEX3D direction) override { m_Direction = direction; }
  VERTEX3D GetDirection() override { return m_Direction; }
  Local_LightSource* CloneType() override { return new LightSource_Spot(); }
  void Draw_Stencil() override { DrawStencilSphere(1.1f * m_fRange); }
  SGBoundingBox GetBoundingBox() override { return BoxAround(0.05f * m_fRange); }
  ref_pointer<Attatchment> Clone() override { return CloneOf(*this); }

  VERTEX3D m_Position;
  VERTEX3D m_Direction;          // the cone's axis
  PixelFloat m_Color;
  float m_fRange = 5.0f;
  float m_fOuterCone = 1.5707964f;  // full angle, radians
  float m_fInnerCone = 0.7853982f;  // full angle, radians
  float m_fFalloff = 1.0f;          // exponent of the soft edge
  float m_fAttenuation = 0.0f;
  float m_fIntensity = 1.0f;

 protected:
  // The light of steps 1-2 and 4, 6-8 of the spot evaluation, with the cone
  // factor g the kind supplies; zero when the point lies outside the range
  // or the cone (coneCos: the cosine of half the outer cone).
  template <class ConeFactor>
  PixelFloat SpotLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight, CSceneIntersecter* intersecter,
                       float coneCos, ConeFactor factor);
};

class LightSource_IES : public LightSource_Spot {
 public:
  // As the spot, with both cones 2 pi and no luminaire.
  LightSource_IES();
  // Both cones 2 pi; a new luminaire reads the file (whatever it holds, the
  // light is made: an unreadable file gives no light).
  LightSource_IES(VERTEX3D position, VERTEX3D direction, PixelFloat colour, float range, float falloff,
                  float attenuation, float distanceToModel, std::string iesPath, float intensity);
  ~LightSource_IES() override;

  void Transform(MATH_LIB::Matrixd m) override;
  // A light without a luminaire gives none.
  PixelFloat CalculateLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight,
                            CSceneIntersecter* intersecter) override;
  Local_LightSource* CloneType() override { return new LightSource_IES(); }
  // Keeps the turn from the node frame into the luminaire's frame for the
  // evaluations that follow (made anew when the roll or direction changed).
  void Update(bool) override;
  void Draw_Stencil() override { DrawStencilSphere(1.2f * m_fRange); }
  ref_pointer<Attatchment> Clone() override { return CloneOf(*this); }

  // The rotation by the roll about Z, then the rotation that turns (0, 0, -1)
  // onto the direction: from the luminaire's frame (straight down is -Z) to
  // the node frame.
  MATH_LIB::Matrixd GenLocalRotMatrix();
  IesLuminaire* GetLuminaire() { return m_Luminaire.get(); }

  ref_pointer<IesLuminaire> m_Luminaire;  // shared by copies and clones

 private:
  // The inverse of GenLocalRotMatrix: node-frame directions into the
  // luminaire's frame.
  MATH_LIB::Matrixd ToLuminaireFrame();

  MATH_LIB::Matrixd m_ToLuminaire;
  float m_fCachedRoll = 0.0f;
  VERTEX3D m_CachedDirection;
  bool m_bFrameCached = false;
};

class LightSource_Area : public Local_LightSource {
 public:
  // At most this many divisions per side are sampled, whatever is stored.
  static constexpr int kMaxDivisions = 256;

  // Position, direction and colour zero; intensity 1, 1 x 1, divisions 2,
  // range 5, square samples; no samples until Update.
  LightSource_Area();
  LightSource_Area(VERTEX3D position, VERTEX3D direction, PixelFloat colour, float distanceToModel, float width,
                   float height, float range, float intensity);

  VERTEX3D GetPos() override { return m_Position; }
  void SetPos(VERTEX3D position) override { m_Position = position; }
  void Transform(MATH_LIB::Matrixd m) override;
  // The sum of the shadowed samples' light; the back-face weight is not used.
  PixelFloat CalculateLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight,
                            CSceneIntersecter* intersecter) override;
  bool AutoDirectionWhenHit() override { return true; }
  void SetDirection(VERTEX3D direction) override { m_Direction = direction; }
  VERTEX3D GetDirection() override { return m_Direction; }
  Local_LightSource* CloneType() override { return new LightSource_Area(); }
  void Update(bool atLeastFour) override { m_Samples = GenRadianceList(atLeastFour); }
  SGBoundingBox GetBoundingBox() override { return BoxAround(0.05f * m_fRange); }
  ref_pointer<Attatchment> Clone() override { return CloneOf(*this); }

  // The radiance samples of the rectangle (at least 4 divisions with
  // atLeastFour); empty for an unknown shape, no divisions or no area.
  std::vector<CRadiance> GenRadianceList(bool atLeastFour) const;
  // The unit right and up vectors of the rectangle facing along the normal
  // with the roll (ComputeRightUp of the unit normal, scaled to unit
  // length, so that neither the tilt nor the normal's length changes the
  // rectangle's size); zero without a normal.
  static void RectangleAxes(VERTEX3D normal, float roll, VERTEX3D& right, VERTEX3D& up);

  std::vector<CRadiance> m_Samples;  // in generation order; not saved
  VERTEX3D m_Position;               // centre of the rectangle
  VERTEX3D m_Direction;              // normal of the emitting face
  PixelFloat m_Color;
  float m_fIntensity = 1.0f;
  float m_fWidth = 1.0f;
  float m_fHeight = 1.0f;
  int32_t m_nDivisions = 2;
  float m_fRange = 5.0f;             // sizes the handle box only
  SubDivMode m_Shape = SUBDIV_SQUARE;
};

class LightSource_Directional : public Local_LightSource {
 public:
  // Direction and colour zero, intensity 1.
  LightSource_Directional();
  // Distance to model 1, position (0, 0, 0).
  LightSource_Directional(VERTEX3D direction, PixelFloat colour, float intensity);

  // The position is where the gizmo and the handle box stand; it does not
  // change the light.
  VERTEX3D GetPos() override { return m_Position; }
  void SetPos(VERTEX3D position) override { m_Position = position; }
  void Transform(MATH_LIB::Matrixd m) override;
  PixelFloat CalculateLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight,
                            CSceneIntersecter* intersecter) override;
  void SetDirection(VERTEX3D direction) override { m_Direction = direction; }
  VERTEX3D GetDirection() override { return m_Direction; }
  Local_LightSource* CloneType() override { return new LightSource_Directional(); }
  SGBoundingBox GetBoundingBox() override { return BoxAround(10.0f); }
  ref_pointer<Attatchment> Clone() override { return CloneOf(*this); }

  VERTEX3D m_Direction;  // the direction the light travels; need not be unit
  PixelFloat m_Color;
  float m_fIntensity = 1.0f;
  VERTEX3D m_Position;
};
