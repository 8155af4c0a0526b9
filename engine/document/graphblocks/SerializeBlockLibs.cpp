#include "document/graphblocks/SerializeBlockLibs.h"

#include "document/graphblocks/SceneBlockContext.h"
#include "document/graphblocks/SerializeBlockGeometry.h"
#include "document/graphblocks/SerializeBlockMaterial.h"
#include "document/graphblocks/SerializeBlockSGNode.h"

namespace FileSerializer {

// ---- geometries ----------------------------------------------------------------

void CSerializeBlockGeometryLib::InitSubBlocks(bool saving) {
  m_Loaded.clear();
  if (!saving) return;
  for (const auto& geometry : m_Context.GeometriesToSave()) {
    // Only triangle geometry has a block.
    if (SGGeometryTri* tri = AsGeometryTri(geometry.get())) {
      AddBlock(new CSerializeBlockSGGeometryTri(*tri, m_Context), 21);
    }
  }
}

CSerializeBlock* CSerializeBlockGeometryLib::CreateDynamicSubBlock(short id) {
  if (id != 21) return nullptr;
  m_Loaded.emplace_back(new SGGeometryTri);
  return new CSerializeBlockSGGeometryTri(*m_Loaded.back(), m_Context);
}

void CSerializeBlockGeometryLib::Load(IFile* file) {
  CSerializeBlockGroup::Load(file);
  for (const auto& geometry : m_Loaded) m_Context.Geometries()[geometry->m_Name] = geometry.get();
  m_Loaded.clear();
}

// ---- materials -------------------------------------------------------------------

void CSerializeBlockMaterialLib::InitSubBlocks(bool saving) {
  m_Loaded.clear();
  if (!saving) return;
  for (const auto& material : m_Context.MaterialsToSave()) {
    AddBlock(new CSerializeBlockMaterial(*material, m_Context.Textures(), &m_Context), 23);
  }
}

CSerializeBlock* CSerializeBlockMaterialLib::CreateDynamicSubBlock(short id) {
  if (id != 23) return nullptr;
  m_Loaded.emplace_back(new SGAdvanceMaterial);
  return new CSerializeBlockMaterial(*m_Loaded.back(), m_Context.Textures(), &m_Context);
}

void CSerializeBlockMaterialLib::Load(IFile* file) {
  CSerializeBlockGroup::Load(file);
  MaterialMap& library = m_Context.Materials();
  library.clear();
  for (const auto& material : m_Loaded) library[material->m_Name] = material;
  m_Loaded.clear();
}

// ---- components --------------------------------------------------------------------

void CSerializeBlockCompeontLib::InitSubBlocks(bool saving) {
  if (m_Context.replaceOriginalsByRefs) m_Context.replaceOriginalsByRefs();
  if (!saving) {
    m_Context.Components().clear();
    return;
  }
  for (const auto& component : m_Context.Components()) {
    if (!component) continue;
    if (auto* renderable = dynamic_cast<SGRenderable*>(component.get())) {
      AddBlock(new CSerializeBlockSGRenderable(*renderable, m_Context), 50);
    } else {
      AddBlock(new CSerializeBlockSGNode(*component, m_Context, 19), 19);
    }
  }
}

CSerializeBlock* CSerializeBlockCompeontLib::CreateDynamicSubBlock(short id) {
  if (id == 19) {
    ref_pointer<SGNode> node(new SGNode);
    m_Context.Components().push_back(node);
    return new CSerializeBlockSGNode(*node, m_Context, 19);
  }
  if (id == 50) {
    ref_pointer<SGRenderable> node(new SGRenderable);
    m_Context.Components().emplace_back(node.get());
    return new CSerializeBlockSGRenderable(*node, m_Context);
  }
  return nullptr;
}

}  // namespace FileSerializer
