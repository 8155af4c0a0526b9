#include "lightmap/data/TextureRows.h"

#include <GL/gl.h>

#include <cstring>

#include "scenegraph/TexelFormat.h"
#include "scenegraph/TextureMap.h"

namespace LightMapData {

CTextureRows::CTextureRows(TextureMap* texture, bool forWriting) {
  if (texture == nullptr) return;
  m_Pin = new CMemObjLocker(texture, texture->GetMemManager());
  m_pData = static_cast<uint8_t*>(texture->GetData());
  if (m_pData == nullptr) return;
  m_nWidth = texture->Width();
  m_nHeight = texture->Height();
  m_nFormat = texture->m_nFormat;
  m_nDataType = texture->m_nDataType;
  m_nBpp = texture->m_nBpp;
  m_bSupported = texel_format::IsSupported(m_nFormat, m_nDataType, m_nBpp);
  if (m_nDataType == GL_FLOAT && m_nFormat == GL_RGBA && m_nBpp == 16) m_eLayout = Layout::kFloatRGBA;
  if (m_nDataType == GL_FLOAT && m_nFormat == GL_RGB && m_nBpp == 12) m_eLayout = Layout::kFloatRGB;
  if (forWriting) texture->SetModify(true);
}

uint8_t* CTextureRows::Texel(int row, int col) const {
  return m_pData + (static_cast<size_t>(row) * m_nWidth + col) * m_nBpp;
}

PixelFloat CTextureRows::Read(int row, int col) const {
  PixelFloat out(0.0f, 0.0f, 0.0f, 1.0f);
  switch (m_eLayout) {
    case Layout::kFloatRGBA: std::memcpy(out.ptr(), Texel(row, col), 16); break;
    case Layout::kFloatRGB: std::memcpy(out.ptr(), Texel(row, col), 12); break;
    case Layout::kConverted: texel_format::ReadTexel(Texel(row, col), m_nFormat, m_nDataType, m_nBpp, out); break;
  }
  return out;
}

void CTextureRows::Write(int row, int col, const PixelFloat& value) const {
  switch (m_eLayout) {
    case Layout::kFloatRGBA: std::memcpy(Texel(row, col), value.ptr(), 16); break;
    case Layout::kFloatRGB: std::memcpy(Texel(row, col), value.ptr(), 12); break;
    case Layout::kConverted: texel_format::WriteTexel(Texel(row, col), m_nFormat, m_nDataType, m_nBpp, value); break;
  }
}

}  // namespace LightMapData
