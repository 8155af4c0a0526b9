#pragma once
// A GUID-identified serializer of data that lives outside the scene's own
// block tree (pages, sounds, plug-in data). The scene file frames each
// serializer's data with its GUID, so data of a serializer that is not
// registered can be skipped.

#include "foundation/core/Refobj.h"
#include "platform/Guid.h"

namespace TirvaneEngineAPI {
class IFile;
}

class ISerializer : public Refobj {
 public:
  explicit ISerializer(const _GUID& guid) : m_guid(guid) {}
  ISerializer(const ISerializer&) = default;
  ISerializer& operator=(const ISerializer&) = default;
  ~ISerializer() override = default;

  // Reads exactly the bytes that Save wrote; no length is given. Damaged data
  // is reported by throwing a character-string exception.
  virtual void Load(TirvaneEngineAPI::IFile* file) = 0;
  // Writes the data in any form.
  virtual void Save(TirvaneEngineAPI::IFile* file) = 0;

  const _GUID& GetGUID() const { return m_guid; }

 private:
  _GUID m_guid;
};
