#include "document/graphblocks/SerializeBlockGeometry.h"

#include "document/graphblocks/SceneBlockContext.h"
#include "document/graphblocks/SerializeBlockMaterial.h"
#include "document/graphblocks/SerializeBlockTexture.h"
#include "document/stream/SerializeBlockAttatchment.h"

namespace FileSerializer {

namespace {

constexpr short kBakeRecordId = -102;

// Placeholders of older geometry blocks, read and dropped.
struct GeometryPlaceholders {
  _GUID guid{};
  uint32_t words[2] = {};
  int32_t numbers[2] = {};
};
GeometryPlaceholders g_Placeholders;

}  // namespace

// ---- bake record -----------------------------------------------------------------

CSerializeBlockBakInfo::CSerializeBlockBakInfo(BakeInfo& record, SceneBlockContext& context)
    : CSerializeBlockGroup(kBakeRecordId), m_Record(&record), m_Context(context) {}

void CSerializeBlockBakInfo::InitSubBlocks(bool saving) {
  BakeInfo& r = *m_Record;
  if (saving) {
    // A record read from a file and not yet given its path keeps the GUIDs
    // it was read with.
    m_PathGUIDs.clear();
    if (r.m_NodePath.empty()) {
      m_PathGUIDs = r.m_NodePathGUIDs;
    } else {
      for (SGNode* node : r.m_NodePath) m_PathGUIDs.push_back(node ? node->m_GUID : GUID_NULL);
    }
    for (_GUID& guid : m_PathGUIDs) AddBlock(guid, 1621);
  }
  AddBlock(r.m_LMUV, 1661);
  AddBlock(r.m_VertexColors, 1668);
  AddBlock(r.m_Mode, 1669);
  AddBlock(new CSerializeBlockTextureReference(1664, r.m_Lightmap, m_Context.Textures(), &m_Context), 1664);
}

CSerializeBlock* CSerializeBlockBakInfo::CreateDynamicSubBlock(short id) {
  if (id == 1621) return new CAppendGuidLeaf(id, m_Record->m_NodePathGUIDs);
  return nullptr;
}

// ---- triangle geometry -------------------------------------------------------------

CSerializeBlockSGGeometryTri::CSerializeBlockSGGeometryTri(SGGeometryTri& geometry, SceneBlockContext& context)
    : CSerializeBlockGroup(21), m_Geometry(&geometry), m_Context(context) {}

void CSerializeBlockSGGeometryTri::InitSubBlocks(bool saving) {
  SGGeometryTri& g = *m_Geometry;
  if (saving) {
    if (!g.IsBoxValid()) g.ReBuildBoundBox();
    m_Name = m_Context.SavedName(&g);
  } else {
    m_Name = g.m_Name;
    m_LoadedRecords.clear();
    AddBlock(g_Placeholders.guid, 1621);
    AddBlock(g_Placeholders.words[0], 1629);
    AddBlock(g_Placeholders.words[1], 1630);
    AddBlock(g_Placeholders.numbers[0], 1631);
    AddBlock(g_Placeholders.numbers[1], 1632);
  }
  AddBlock(g.BoundBox().Min(), 1618);
  AddBlock(g.BoundBox().Max(), 1619);
  AddBlock(m_Name, 1620, kMaxNameBytes);
  AddBlock(g.Vertices(), 1633);
  AddBlock(g.Normals(), 1634);
  AddBlock(g.Tangents(), 1635);
  AddBlock(g.DiffuseCoords(), 1638);
  AddBlock(g.Indices(), 1647);
  if (saving) {
    for (auto& [key, record] : g.BakeInfos()) {
      if (record) AddBlock(new CSerializeBlockBakInfo(*record, m_Context), kBakeRecordId);
    }
  }
}

CSerializeBlock* CSerializeBlockSGGeometryTri::CreateDynamicSubBlock(short id) {
  if (id == kBakeRecordId) {
    ref_pointer<BakeInfo> record(new BakeInfo({}, 0, BAKE_INFO_LIGHTMAP));
    m_LoadedRecords.push_back(record);
    return new CSerializeBlockBakInfo(*record, m_Context);
  }
  if (id == 23) {
    m_UnusedMaterial = new SGAdvanceMaterial;
    return new CSerializeBlockMaterial(*m_UnusedMaterial, m_Context.Textures(), &m_Context);
  }
  return nullptr;
}

void CSerializeBlockSGGeometryTri::CheckSizes(IFile* file) {
  SGGeometryTri& g = *m_Geometry;
  const size_t vertices = g.Vertices().size();
  for (size_t count : {g.Normals().size(), g.Tangents().size(), g.DiffuseCoords().size()}) {
    if (count != 0 && count != vertices) ThrowFormatError(file, "geometry attribute count differs from the vertex count");
  }
  for (uint32_t index : g.Indices()) {
    if (index >= vertices) ThrowFormatError(file, "geometry index names no vertex");
  }
}

void CSerializeBlockSGGeometryTri::Load(IFile* file) {
  CSerializeBlockGroup::Load(file);
  CheckSizes(file);
  SGGeometryTri& g = *m_Geometry;
  g.m_Name = m_Name;
  for (auto& record : m_LoadedRecords) g.AddBakeInfo(record);
  m_LoadedRecords.clear();
  m_UnusedMaterial = nullptr;
}

}  // namespace FileSerializer
