#include "lightmap/data/TextureRows.h"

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
  if (forWriting) texture->SetModify(true);
}

uint8_t* CTextureRows::Texel(int row, int col) const {
  return m_pData + (static_cast<size_t>(row) * m_nWidth + col) * m_nBpp;
}

PixelFloat CTextureRows::Read(int row, int col) const {
  PixelFloat out;
  texel_format::ReadTexel(Texel(row, col), m_nFormat, m_nDataType, m_nBpp, out);
  return out;
}

void CTextureRows::Write(int row, int col, const PixelFloat& value) const {
  texel_format::WriteTexel(Texel(row, col), m_nFormat, m_nDataType, m_nBpp, value);
}

}  // namespace LightMapData
