#include "document/graphblocks/SerializeBlockImposter.h"

#include <cmath>

#include "document/graphblocks/SerializeBlockTexture.h"

namespace FileSerializer {

namespace {

bool Finite(const VERTEX3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Finite(const MATH_LIB::Matrixd& m) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

// One view, bound to an entry of the driver's list.
class CSerializeBlockImposterView : public CSerializeBlockGroup {
 public:
  CSerializeBlockImposterView(CImposterData& view, SGTextureManager& textures, SceneBlockContext* context)
      : CSerializeBlockGroup(kImposterViewBlockId), m_View(view), m_Textures(textures), m_pContext(context) {}

  void InitSubBlocks(bool) override {
    AddBlock(new CSerializeBlockTextureReference(1738, m_View.m_Texture, m_Textures, m_pContext), 1738);
    AddBlock(m_View.m_Direction, 1739);
    AddBlock(m_View.m_Size, 1740);
    AddBlock(m_View.m_View, 1741);
    AddBlock(m_View.m_Projection, 1742);
    AddBlock(m_View.m_Target, 1743);
    AddBlock(m_View.m_Eye, 1744);
  }

  void Load(IFile* file) override {
    CSerializeBlockGroup::Load(file);
    if (!Finite(m_View.m_Direction) || !Finite(m_View.m_Size) || !Finite(m_View.m_Target) ||
        !Finite(m_View.m_Eye) || !Finite(m_View.m_View) || !Finite(m_View.m_Projection))
      ThrowFormatError(file, "an imposter view holds a number that is not finite");
    if (std::fabs(m_View.m_Direction.length() - 1.0f) > 1e-3f)
      ThrowFormatError(file, "an imposter view's direction is not a unit vector");
  }

 private:
  CImposterData& m_View;
  SGTextureManager& m_Textures;
  SceneBlockContext* m_pContext;
};

// Stands for a view past the most an imposter may hold: refuses the file.
class CSerializeBlockTooManyViews : public CSerializeBlock {
 public:
  CSerializeBlockTooManyViews() : CSerializeBlock(kImposterViewBlockId) {}
  void Load(IFile* file) override { ThrowFormatError(file, "an imposter material holds more than 64 views"); }
  void Save(IFile*) override {}
};

}  // namespace

CSerializeBlockImposterViews::CSerializeBlockImposterViews(CImposterTexAniDriver& driver, SGTextureManager& textures,
                                                           SceneBlockContext* context)
    : CSerializeBlockGroup(kImposterViewsBlockId), m_Driver(&driver), m_Textures(textures), m_pContext(context) {}

void CSerializeBlockImposterViews::InitSubBlocks(bool saving) {
  if (!saving) return;
  for (CImposterData& view : m_Driver->Views())
    AddBlock(new CSerializeBlockImposterView(view, m_Textures, m_pContext), kImposterViewBlockId);
}

CSerializeBlock* CSerializeBlockImposterViews::CreateDynamicSubBlock(short id) {
  if (id != kImposterViewBlockId) return nullptr;
  std::vector<CImposterData>& views = m_Driver->Views();
  if (views.size() >= kMaxImposterViews) return new CSerializeBlockTooManyViews();
  views.emplace_back(nullptr, VERTEX3D(0, 0, 1), VERTEX3D());
  return new CSerializeBlockImposterView(views.back(), m_Textures, m_pContext);
}

}  // namespace FileSerializer
