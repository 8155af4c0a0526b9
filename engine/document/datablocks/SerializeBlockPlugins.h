#pragma once
// Group 48: the data of the scene's GUID-identified serializers. Each
// non-null serializer of the list writes its GUID, its data and its GUID
// again; a null GUID and int16 -1 end the group. There is no size trailer.
// On load each frame goes to the first serializer with its GUID; frames of
// serializers that are not registered are skipped to their closing GUID.

#include <vector>

#include "document/stream/SerializeBlockGroup.h"
#include "api/ISerializer.h"

namespace FileSerializer {

using SerializerList = std::vector<ref_pointer<ISerializer>>;

class CSerializeBlockPlugins : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 48;

  // Reads and writes the serializer list of a scene, which must outlive the
  // block.
  explicit CSerializeBlockPlugins(SerializerList& serializers);

  // Damaged frames (a serializer that read more or less than it wrote, a
  // closing GUID that is never found) are reported and end the load with a
  // format error.
  void Load(IFile* file) override;
  void Save(IFile* file) override;
  void InitSubBlocks(bool saving) override {}

 private:
  SerializerList* m_pSerializers;
};

// The first serializer of the list with the GUID; null when none.
ISerializer* FindSerializer(const SerializerList& serializers, const _GUID& guid);

// Skips forward to the next occurrence of guid; true when the guid has just
// been consumed, false when the data ended first.
bool SkipToGuid(IFile* file, const _GUID& guid);

}  // namespace FileSerializer
