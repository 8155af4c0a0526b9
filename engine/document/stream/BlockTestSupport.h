#pragma once
// Helpers for the block-stream tests and the block-reader fuzz target: a
// record with a field of every leaf kind, a group whose bindings are given as
// functions, and saving and loading through memory streams.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/stream/MemoryDataFile.h"
#include "document/stream/SerializeBlockGroup.h"
#include "foundation/math/MathLib.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/math/VertexTypes.h"
#include "platform/Guid.h"

namespace block_test {

using Bytes = std::vector<uint8_t>;

enum class StoredMode : int32_t { kFirst, kSecond, kThird };

// One field of every kind a leaf carries.
struct AllFields {
  bool flag = false;
  int number = 0;
  uint32_t word = 0;
  float real = 0;
  double wide = 0;
  int64_t big = 0;
  VERTEX2D uv;
  VERTEX3D point;
  PixelFloat colour;
  MATH_LIB::Matrixd matrix;
  _GUID guid = GUID_NULL;
  char name[128] = {};
  StoredMode mode = StoredMode::kFirst;
  std::vector<float> reals;
  std::vector<uint32_t> words;
  std::vector<VERTEX2D> uvs;
  std::vector<VERTEX3D> points;
  std::vector<PixelFloat> colours;
  std::string text;
  SGBoundingBox box;
};

class FnGroup : public FileSerializer::CSerializeBlockGroup {
 public:
  using Binder = std::function<void(FnGroup& group, bool saving)>;
  using Creator = std::function<FileSerializer::CSerializeBlock*(short id)>;

  explicit FnGroup(short id, Binder bind = {}, Creator create = {})
      : CSerializeBlockGroup(id), m_bind(std::move(bind)), m_create(std::move(create)) {}

  void InitSubBlocks(bool saving) override {
    ++initCalls;
    if (m_bind) m_bind(*this, saving);
  }
  FileSerializer::CSerializeBlock* CreateDynamicSubBlock(short id) override {
    return m_create ? m_create(id) : nullptr;
  }

  int initCalls = 0;

 private:
  Binder m_bind;
  Creator m_create;
};

inline Bytes SaveToBytes(FileSerializer::CSerializeBlock& block) {
  FileSerializer::MemoryDataFile file;
  block.Save(&file);
  return file.Bytes();
}

// Reads the root id, checks it and loads the group; the error text of a
// failed load, or "" on success.
inline std::string LoadFromBytes(FileSerializer::CSerializeBlockGroup& group, const Bytes& bytes) {
  FileSerializer::MemoryDataFile file(bytes);
  try {
    if (FileSerializer::ReadValue<int16_t>(&file) != group.GetID()) return "wrong root id";
    group.Load(&file);
  } catch (const char* error) {
    return error;
  }
  return "";
}

inline void Append(Bytes& bytes, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + size);
}

template <class T>
void AppendValue(Bytes& bytes, const T& value) {
  Append(bytes, &value, sizeof value);
}

// The trailer of a group whose children took length bytes.
inline void AppendTrailer(Bytes& bytes, int64_t length) {
  AppendValue<int16_t>(bytes, 30000);
  AppendValue<int64_t>(bytes, length);
  AppendValue<int16_t>(bytes, -1);
}

}  // namespace block_test
