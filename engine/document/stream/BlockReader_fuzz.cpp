// Fuzz target for the block reader: the input is a stream whose root group
// binds every leaf kind, a known sub-group, the rendering parameters, list elements created while
// reading (nesting without limit in the data) and the plug-in data group.
// Damaged input must end in one of the reader's character-string errors;
// anything else (a crash, a sanitizer report, another exception) is a find.

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "document/stream/BlockTestSupport.h"
#include "document/datablocks/SerializeBlockPlugins.h"
#include "document/datablocks/SerializeBlockRenderParams.h"
#include "platform/MessageBox.h"

namespace {

using namespace FileSerializer;

// Every leaf kind, plus the two byte-array kinds.
struct Fields : block_test::AllFields {
  Fields() = default;
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  void* blob = nullptr;
  unsigned char fixed[16] = {};

  ~Fields() { delete[] static_cast<unsigned char*>(blob); }
};

class FieldsGroup : public CSerializeBlockGroup {
 public:
  FieldsGroup(short id, Fields& fields) : CSerializeBlockGroup(id), m_fields(fields) {}

  void InitSubBlocks(bool saving) override {
    Fields& f = m_fields;
    AddBlock(f.flag, 1);
    AddBlock(f.number, 2);
    AddBlock(f.word, 3);
    AddBlock(f.real, 4);
    AddBlock(f.wide, 5);
    AddBlock(f.big, 6);
    AddBlock(f.uv, 7);
    AddBlock(f.point, 8);
    AddBlock(f.colour, 9);
    AddBlock(f.matrix, 10);
    AddBlock(f.guid, 11);
    AddBlock(f.name, 12);
    AddBlock(f.mode, 13);
    AddBlock(f.reals, 14);
    AddBlock(f.words, 15);
    AddBlock(f.uvs, 16);
    AddBlock(f.points, 17);
    AddBlock(f.colours, 18);
    AddBlock(f.text, 19);
    AddBlock(&f.blob, 0, 20);
    AddBlock(new CSerializeBlockBinaryDataNoAlloc(21, sizeof f.fixed, f.fixed), 21);
    AddBlock(f.box, 22);
    AddBlock(f.number, -100);
  }

  // Elements of a list, each again a group of the same kind.
  CSerializeBlock* CreateDynamicSubBlock(short id) override {
    if (id != 40) return nullptr;
    m_children.emplace_back();
    return new FieldsGroup(40, m_children.back());
  }

 private:
  Fields& m_fields;
  std::deque<Fields> m_children;
};

class FieldsSerializer : public ISerializer {
 public:
  explicit FieldsSerializer(const _GUID& guid) : ISerializer(guid) {}
  void Load(IFile* file) override {
    if (ReadValue<int16_t>(file) != 1) throw kFormatError;
    FieldsGroup(1, m_fields).Load(file);
  }
  void Save(IFile* file) override { FieldsGroup(1, m_fields).Save(file); }

 private:
  Fields m_fields;
};

class RootGroup : public CSerializeBlockGroup {
 public:
  RootGroup() : CSerializeBlockGroup(31) {
    m_serializers.push_back(new FieldsSerializer({0x70E2B6E1, 0x2B3D, 0x49A6, {0x3D, 0x0F, 0x38, 0xA5, 0x6C, 0x9D, 0, 0}}));
    m_serializers.push_back(nullptr);
    m_serializers.push_back(new FieldsSerializer({0x1F381E91, 0x7FAB, 0x4056, {0xCE, 0x4A, 0x3B, 0xF9, 0xD9, 0xDB, 0, 0}}));
  }

  void InitSubBlocks(bool saving) override {
    AddBlock(new FieldsGroup(1, m_fields), 1);
    AddBlock(new FieldsGroup(2, m_more), 2);
    AddBlock(new CSerializeBlockRenderParams(&m_params, 3), 3);
    AddBlock(new CSerializeBlockPlugins(m_serializers), CSerializeBlockPlugins::kGroupId);
  }
  CSerializeBlock* CreateDynamicSubBlock(short id) override {
    if (id != 40) return nullptr;
    m_list.emplace_back();
    return new FieldsGroup(40, m_list.back());
  }

 private:
  Fields m_fields;
  Fields m_more;
  RenderingParam m_params;
  std::deque<Fields> m_list;
  SerializerList m_serializers;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetMessageBoxHandler([](HWND, const std::string&, const std::string&, UINT type) {
    return DefaultMessageBoxButton(type);
  });
  // The reader's diagnostics would drown the fuzzer's own output.
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryDataFile file(data, size);
  RootGroup root;
  try {
    if (ReadValue<int16_t>(&file) != root.GetID()) return 0;
    root.Load(&file);
  } catch (const char* error) {
    // The only ways a damaged stream may end.
    if (std::strcmp(error, kFormatError) != 0 && std::strcmp(error, kUnexpectedEnd) != 0) __builtin_trap();
  }
  return 0;
}
