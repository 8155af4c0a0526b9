// Sections: faces; the cube map; saving a face; directions; the face target.

#include "objects/cubemap/CubeMap.h"

#include <GL/glew.h>

#include <cstring>

#include "objects/cubemap/CubeFaceTarget.h"
#include "scenegraph/GLStateScopes.h"
#include "scenegraph/materials/TexelFormat.h"

namespace {

bool ValidFace(int face) { return face >= 0 && face < 6; }

void SetCubeSampling() {
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

}  // namespace

// ---- faces ----------------------------------------------------------------------------

CCubeMapFace::CCubeMapFace(int internalFormat, int format, int dataType, int size, int face, CCubeMap* owner,
                           bool withStore)
    : m_pOwner(owner), m_nSize(size), m_nFace(face), m_pStore(new TextureMap(true)) {
  const uint32_t bpp = static_cast<uint32_t>(texel_format::ChannelCount(format) * texel_format::ChannelSize(dataType));
  if (withStore) m_pStore->Alloc(size, size, internalFormat, format, dataType, bpp, nullptr);
  // An empty store still tells what the face holds.
  m_pStore->m_nInternalFormat = internalFormat;
  m_pStore->m_nFormat = format;
  m_pStore->m_nDataType = dataType;
  if (bpp) m_pStore->m_nBpp = bpp;
  DefineStorage();
}

void CCubeMapFace::DefineStorage() {
  ScopedTextureBinding bind(GL_TEXTURE_CUBE_MAP, m_pOwner->GetTexture());
  SetCubeSampling();
  glTexImage2D(GetAttType(), 0, m_pStore->m_nInternalFormat, m_nSize, m_nSize, 0, m_pStore->m_nFormat,
               m_pStore->m_nDataType, nullptr);
}

uint32_t CCubeMapFace::GetID() { return m_pOwner->GetTexture(); }

bool CCubeMapFace::Validate() {
  m_pOwner->RenewStaleTexture();
  return m_pStore && m_pOwner->GetTexture() != 0;
}

bool CCubeMapFace::HasPixels() const {
  return m_pStore->IsAllocated() && m_pStore->Width() == m_nSize && m_pStore->Height() == m_nSize;
}

// ---- the cube map -------------------------------------------------------------------

CCubeMap::~CCubeMap() {
  ReleaseFaces();
  if (GetTexture()) {
    const GLuint name = m_nTexture;
    glDeleteTextures(1, &name);
  }
}

int CCubeMap::SetFaceSize(int n) {
  m_nFaceSize = (n / 4) * 4;
  return m_nFaceSize;
}

CCubeMapFace* CCubeMap::GetFace(int face) const { return ValidFace(face) ? m_Faces[face].get() : nullptr; }

void CCubeMap::RenewStaleTexture() {
  if (!m_nTexture || m_Names.IsLive()) return;
  m_nTexture = 0;
  // Without faces nothing tells what the texture held; it stays unmade.
  if (!m_Faces[0]) return;
  GLuint name = 0;
  glGenTextures(1, &name);
  m_nTexture = name;
  m_Names.Renew();
  for (auto& face : m_Faces) face->DefineStorage();
}

void CCubeMap::CreateFaces(int internalFormat, int format, int dataType, bool withStore) {
  RenewStaleTexture();
  if (m_nTexture) return;
  GLuint name = 0;
  glGenTextures(1, &name);
  m_nTexture = name;
  m_Names.Renew();
  for (int i = 0; i < 6; ++i)
    m_Faces[i] = new CCubeMapFace(internalFormat, format, dataType, m_nFaceSize, i, this, withStore);
}

bool CCubeMap::RenderFace(int face, CubeFaceTarget& target) {
  RenewStaleTexture();
  CCubeMapFace* f = GetFace(face);
  // The face's own size: a later SetFaceSize does not resize the texture.
  return f && target.Begin(*f, f->Width(), f->Height());
}

void CCubeMap::UploadFaces() {
  RenewStaleTexture();
  if (!m_nTexture) return;
  ScopedTextureBinding bind(GL_TEXTURE_CUBE_MAP, m_nTexture);
  ScopedPixelAlignment packed;
  SetCubeSampling();
  for (auto& face : m_Faces) {
    if (!face || !face->HasPixels()) continue;
    TextureMap& store = *face->GetPixelStore();
    const void* pixels = store.GetData();
    if (!pixels) continue;
    glTexImage2D(face->GetAttType(), 0, store.m_nInternalFormat, store.Width(), store.Height(), 0, store.m_nFormat,
                 store.m_nDataType, pixels);
  }
}

void CCubeMap::DownloadFaces() {
  if (!GetTexture()) return;
  ScopedTextureBinding bind(GL_TEXTURE_CUBE_MAP, m_nTexture);
  ScopedPixelAlignment packed;
  for (auto& face : m_Faces) {
    if (!face || !face->HasPixels()) continue;
    TextureMap& store = *face->GetPixelStore();
    void* pixels = store.GetData();
    if (!pixels) continue;
    std::memset(pixels, 0, store.GetSizeInByte());
    glGetTexImage(face->GetAttType(), 0, face->Format(), face->DataType(), pixels);
    store.SetModify(true);
  }
}

void CCubeMap::ReleaseFaces() {
  for (auto& face : m_Faces) face = nullptr;
}

// ---- saving a face ------------------------------------------------------------------

void SaveFaceSource(int face, int n, int i, int j, int& row, int& column) {
  switch (face) {
    case 1:
      row = n - 1 - j;
      column = i;
      break;
    case 2:
      row = i;
      column = j;
      break;
    case 3:
      row = n - 1 - i;
      column = n - 1 - j;
      break;
    default:  // faces 0, 4, 5
      row = j;
      column = n - 1 - i;
      break;
  }
}

ref_pointer<TextureMap> CCubeMap::TurnedFace(int face) {
  CCubeMapFace* f = GetFace(face);
  if (!f || !f->HasPixels()) return nullptr;
  TextureMap& source = *f->GetPixelStore();
  const int n = f->Width();
  ref_pointer<TextureMap> turned = new TextureMap(source.GetMemManager(), true);
  if (turned->Alloc(n, n, GL_RGBA16F, GL_RGBA, GL_FLOAT, 16, nullptr) != S_OK) return nullptr;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      int row = 0, column = 0;
      SaveFaceSource(face, n, i, j, row, column);
      turned->SetFloatData(i, j, source.GetFloatData(row, column));
    }
  }
  return turned;
}

HRESULT CCubeMap::SaveFace(std::string path, int face) {
  if (!ValidFace(face)) return E_INVALIDARG;
  ref_pointer<TextureMap> turned = TurnedFace(face);
  return turned ? turned->SaveToImageFile(path, 1.0f) : E_FAIL;
}

// ---- directions -----------------------------------------------------------------------

void CubeFaceDirection(VERTEX2D uv, int face, VERTEX3D& direction) {
  // The inverse of GL's face selection: s and t run along these axes.
  const float s = uv.x - 0.5f, t = uv.y - 0.5f;
  switch (face) {
    case 0: direction = VERTEX3D(0.5f, -t, -s); break;
    case 1: direction = VERTEX3D(-0.5f, -t, s); break;
    case 2: direction = VERTEX3D(s, 0.5f, t); break;
    case 3: direction = VERTEX3D(s, -0.5f, -t); break;
    case 4: direction = VERTEX3D(s, -t, 0.5f); break;
    default: direction = VERTEX3D(-s, -t, -0.5f); break;
  }
  direction.normalize();
}

// ---- the face target ------------------------------------------------------------------

CubeFaceTarget::~CubeFaceTarget() {
  End();
  if (m_nFramebuffer && m_Names.IsLive()) {
    const GLuint name = m_nFramebuffer;
    glDeleteFramebuffers(1, &name);
  }
}

bool CubeFaceTarget::Begin(IRenderAttatch& face, int width, int height) {
  if (m_bActive || face.GetID() == 0) return false;
  if (!m_Names.IsLive()) m_nFramebuffer = 0;
  if (!m_nFramebuffer) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    m_nFramebuffer = name;
    m_Names.Renew();
  }
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_PreviousFramebuffer);
  glGetIntegerv(GL_VIEWPORT, m_PreviousViewport);
  glBindFramebuffer(GL_FRAMEBUFFER, m_nFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face.GetAttType(), face.GetID(), 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_PreviousFramebuffer));
    return false;
  }
  glViewport(0, 0, width, height);
  m_bActive = true;
  return true;
}

void CubeFaceTarget::End() {
  if (!m_bActive) return;
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_PreviousFramebuffer));
  glViewport(m_PreviousViewport[0], m_PreviousViewport[1], m_PreviousViewport[2], m_PreviousViewport[3]);
  m_bActive = false;
}
