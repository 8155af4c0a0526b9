#pragma once
// The engine's GL cube-map texture and its faces.
//
//   CCubeMap        one GL_TEXTURE_CUBE_MAP with six square faces; filled on
//                   the CPU and uploaded, rendered into face by face, read
//                   back and saved as pictures
//   CCubeMapFace    one face: a render attachment (the renderer renders the
//                   scene into it) with an optional CPU pixel store
//   CubeFaceDirection  the direction through a point of a face
//
// Faces are numbered as the GL face targets: face i is
// GL_TEXTURE_CUBE_MAP_POSITIVE_X + i (+X, -X, +Y, -Y, +Z, -Z). A face's
// pixel store row j, column k is the texel GL samples at t = j / size,
// s = k / size of that face.
//
// GL: every operation that touches the texture needs the engine's GL
// context current on the calling thread (the UI thread) and leaves the
// cube-map binding and the pixel-store alignment as it found them; the
// destructor deletes the texture and so needs the context too. A texture made
// in a GL context that is gone is forgotten, never deleted or bound:
// GetTexture gives 0 until CreateFaces, RenderFace or UploadFaces makes it
// anew (faces defined as before, empty until uploaded or rendered into);
// DownloadFaces then leaves the pixel stores as they are.

#include <string>

#include "foundation/core/GLNameGeneration.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"

class CCubeMap;
class CubeFaceTarget;

class ICubeMap : public Refobj {
 public:
  ~ICubeMap() override = default;
  virtual int SetFaceSize(int n) = 0;
  virtual HRESULT SaveFace(std::string path, int face) = 0;
};

class CCubeMapFace : public Refobj, public IRenderAttatch {
 public:
  // Defines the face in the owner's GL texture (size x size, no data, clamped
  // to the edge, linear filtering). withStore: the pixel store gets
  // size x size texels of the given layout; without, it stays empty and only
  // records the layout.
  CCubeMapFace(int internalFormat, int format, int dataType, int size, int face, CCubeMap* owner, bool withStore);

  uint32_t GetAttType() override { return kPositiveX + static_cast<uint32_t>(m_nFace); }
  uint32_t GetID() override;
  uint32_t InternalFormat() override { return m_pStore->m_nInternalFormat; }
  uint32_t Format() override { return m_pStore->m_nFormat; }
  uint32_t DataType() override { return m_pStore->m_nDataType; }
  int Width() override { return m_nSize; }
  int Height() override { return m_nSize; }
  // True when the owner's GL texture exists (made anew first when it
  // belongs to an earlier GL context).
  bool Validate() override;

  TextureMap* GetPixelStore() { return m_pStore.get(); }
  // True when the store holds size x size texels.
  bool HasPixels() const;
  int GetFaceIndex() const { return m_nFace; }
  // (Re)defines the face in the owner's GL texture at its size and layout,
  // without texels.
  void DefineStorage();

  static constexpr uint32_t kPositiveX = 0x8515;  // GL_TEXTURE_CUBE_MAP_POSITIVE_X

 private:
  CCubeMap* m_pOwner;  // not owned: the owner owns its faces
  int m_nSize;
  int m_nFace;
  ref_pointer<TextureMap> m_pStore;  // always present
};

class CCubeMap : public ICubeMap {
 public:
  CCubeMap() = default;
  ~CCubeMap() override;
  CCubeMap(const CCubeMap&) = delete;
  CCubeMap& operator=(const CCubeMap&) = delete;

  // The largest multiple of 4 not above n (n / 4 x 4); faces already made
  // keep their size. Returns the new size.
  int SetFaceSize(int n) override;
  // Saves one face's pixel store as a picture of the path's type, turned as
  // the tour viewer shows faces (SaveFaceSource), as RGBA half floats.
  // E_INVALIDARG for a face outside 0..5, E_FAIL when that face has no
  // pixels; otherwise TextureMap::SaveToImageFile's result.
  HRESULT SaveFace(std::string path, int face) override;

  // Creates the GL texture and the six faces at the face size, once; later
  // calls change nothing, whatever their formats (but make a texture of an
  // earlier GL context anew).
  void CreateFaces(int internalFormat, int format, int dataType, bool withStore);
  // Makes the face the rendering target of target (colour attachment 0, no
  // depth buffer, viewport over the face). The caller clears, renders and
  // ends the target. False when there is no such face or the target cannot
  // be made complete.
  bool RenderFace(int face, CubeFaceTarget& target);
  // Copies the faces' pixel stores into the GL texture; faces without pixels
  // are left as they are.
  void UploadFaces();
  // Reads the GL texture back into the faces' pixel stores; faces without
  // pixels are skipped.
  void DownloadFaces();
  // Drops the faces; the GL texture keeps its contents.
  void ReleaseFaces();

  // The face store as SaveFace writes it (rows as stored, row 0 first); null
  // when the face has no pixels.
  ref_pointer<TextureMap> TurnedFace(int face);

  int GetFaceSize() const { return m_nFaceSize; }
  uint32_t GetTexture() const { return m_Names.IsLive() ? m_nTexture : 0; }
  // Null before CreateFaces and after ReleaseFaces.
  CCubeMapFace* GetFace(int face) const;
  // Makes the texture anew (faces defined, without texels) when its name
  // belongs to an earlier GL context and the faces exist.
  void RenewStaleTexture();

 private:
  ref_pointer<CCubeMapFace> m_Faces[6];
  int m_nFaceSize = 512;
  uint32_t m_nTexture = 0;
  CGLNameGeneration m_Names;  // of m_nTexture
};

// The unit direction from the cube's centre through the point (u, v) of a
// face, u and v in 0..1 (u along s, v along t), as GL samples the face.
void CubeFaceDirection(VERTEX2D uv, int face, VERTEX3D& direction);

// Where SaveFace reads the texel it writes at (row i, column j) of a face of
// n x n texels: face 2 as it is, faces 0, 4 and 5 a quarter turn
// counter-clockwise, face 1 a quarter turn clockwise, face 3 a half turn.
void SaveFaceSource(int face, int n, int i, int j, int& row, int& column);
