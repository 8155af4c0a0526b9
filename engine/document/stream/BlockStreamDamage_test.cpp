// Damaged streams: every cut and every damaged length gives a clear error and
// never touches memory outside the buffers (the sanitizer build checks that).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "document/stream/BinaryDataFile.h"
#include "document/stream/BlockTestSupport.h"
#include "document/datablocks/SerializeBlockPlugins.h"
#include "engine/testing/TestSupport.h"
#include "foundation/math/VertexTypes.h"

namespace {

using namespace FileSerializer;
using namespace block_test;

constexpr _GUID kFrameGuid = {0x1F381E91, 0x7FAB, 0x4056, {0xCE, 0x4A, 0x3B, 0xF9, 0xD9, 0xDB, 0, 0}};

// A serializer whose data is a group with one string.
class TextSerializer : public ISerializer {
 public:
  explicit TextSerializer(std::string text) : ISerializer(kFrameGuid), m_text(std::move(text)) {}
  void Load(IFile* file) override {
    if (ReadValue<int16_t>(file) != 1) throw kFormatError;
    Group().Load(file);
  }
  void Save(IFile* file) override { Group().Save(file); }
  std::string m_text;

 private:
  FnGroup Group() {
    return FnGroup(1, [this](FnGroup& g, bool) { g.AddBlock(m_text, 1); });
  }
};

// The object model the stream stands for; a fresh one for each load.
struct Model {
  int number = 0;
  std::string name;
  std::vector<VERTEX3D> points;
  std::vector<float> weights;
  std::string innerName;
  void* blob = nullptr;
  unsigned char fixed[3] = {};
  std::vector<int> list;
  char title[128] = {};
  SerializerList serializers;

  Model() { list.reserve(16); }
  ~Model() { delete[] static_cast<unsigned char*>(blob); }

  // writeExtra adds a group the reader does not know.
  void Bind(FnGroup& g, bool saving, bool writeExtra) {
    g.AddBlock(number, 1);
    g.AddBlock(name, 2);
    g.AddBlock(points, 3);
    g.AddBlock(new FnGroup(4, [this](FnGroup& sub, bool) {
                 sub.AddBlock(weights, 1);
                 sub.AddBlock(innerName, 2);
                 sub.AddBlock(&blob, 4, 3);
                 sub.AddBlock(new CSerializeBlockBinaryDataNoAlloc(4, 3, fixed), 4);
               }),
               4);
    if (saving) {
      for (int& value : list) g.AddBlock(new FnGroup(5, [&value](FnGroup& e, bool) { e.AddBlock(value, 1); }), 5);
    }
    if (writeExtra) {
      g.AddBlock(new FnGroup(6, [this](FnGroup& sub, bool) { sub.AddBlock(name, 1); }), 6);
    }
    g.AddBlock(new CSerializeBlockPlugins(serializers), CSerializeBlockPlugins::kGroupId);
    g.AddBlock(title, 50);
  }

  CSerializeBlock* CreateListElement(short id) {
    if (id != 5) return nullptr;
    list.push_back(0);
    int& value = list.back();
    return new FnGroup(5, [&value](FnGroup& e, bool) { e.AddBlock(value, 1); });
  }
};

Bytes SampleStream() {
  Model model;
  model.number = 7;
  model.name = "scene";
  model.points = {{1, 2, 3}, {4, 5, 6}};
  model.weights = {0.5f, 1.5f, 2.5f};
  model.innerName = "inner";
  model.blob = new unsigned char[4]{1, 2, 3, 4};
  std::memcpy(model.fixed, "xyz", 3);
  model.list = {10, 20};
  std::strcpy(model.title, "title");
  model.serializers.push_back(new TextSerializer("frame"));
  FnGroup root(31, [&](FnGroup& g, bool saving) { model.Bind(g, saving, true); });
  return SaveToBytes(root);
}

// The result of loading bytes into a fresh model through a back-end.
using FileFactory = std::function<std::unique_ptr<IFile>(const Bytes&)>;

std::string LoadInto(const FileFactory& open, const Bytes& bytes, Model& model) {
  std::unique_ptr<IFile> file = open(bytes);
  model.serializers.push_back(new TextSerializer(""));
  FnGroup root(31, [&](FnGroup& g, bool saving) { model.Bind(g, saving, false); },
               [&](short id) { return model.CreateListElement(id); });
  try {
    if (ReadValue<int16_t>(file.get()) != 31) return "wrong root id";
    root.Load(file.get());
  } catch (const char* error) {
    return error;
  }
  return "";
}

std::unique_ptr<IFile> OpenInMemory(const Bytes& bytes) { return std::make_unique<MemoryDataFile>(bytes); }

std::unique_ptr<IFile> OpenOnDisk(const Bytes& bytes) {
  static const std::string path = testing_support::MakeTempSubdir("damage") + "stream.bin";
  EXPECT_TRUE(testing_support::WriteFileBytes(path, std::string(bytes.begin(), bytes.end())));
  return BinaryDataFile::Open(path, "rb");
}

// Offsets and widths of every length field of the sample stream, found by
// walking it with knowledge of its layout.
struct LengthField {
  size_t offset;
  size_t width;
};

class SampleWalker {
 public:
  explicit SampleWalker(const Bytes& bytes) : m_bytes(bytes) {}

  std::vector<LengthField> Walk() {
    m_at = 2;
    Group([this](int16_t id) {
      switch (id) {
        case 1: Skip(4); break;
        case 2: Counted(1); break;
        case 3: Counted(12); break;
        case 4: Group([this](int16_t sub) { sub == 1 ? Counted(4) : Counted(1); }); break;
        case 5: Group([this](int16_t) { Skip(4); }); break;
        // The reader skips this group whole: its inner lengths are never read.
        case 6: Group([this](int16_t) { Counted(1, false); }); break;
        case 48: Plugins(); break;
        case 50: Skip(128); break;
        default: ADD_FAILURE() << "unexpected id " << id;
      }
    });
    return m_fields;
  }

 private:
  template <class T>
  T Peek() {
    T value;
    std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
    return value;
  }
  void Skip(size_t n) { m_at += n; }
  // A uint32/int32 count followed by count items.
  void Counted(size_t itemSize, bool read = true) {
    if (read) m_fields.push_back({m_at, 4});
    const uint32_t count = Peek<uint32_t>();
    Skip(4 + count * itemSize);
  }
  void Group(const std::function<void(int16_t)>& child) {
    for (;;) {
      const int16_t id = Peek<int16_t>();
      Skip(2);
      if (id == -1) return;
      if (id == 30000) {
        m_fields.push_back({m_at, 8});
        Skip(8);
      } else {
        child(id);
      }
    }
  }
  void Plugins() {
    Skip(16 + 2);  // frame GUID, the data's group id
    Group([this](int16_t) { Counted(1); });
    Skip(16 + 16 + 2);  // closing GUID, null GUID, end marker
  }

  const Bytes& m_bytes;
  size_t m_at = 0;
  std::vector<LengthField> m_fields;
};

class BlockStreamDamageTest : public testing::TestWithParam<const char*> {
 protected:
  FileFactory Factory() const {
    return std::string(GetParam()) == "memory" ? FileFactory(OpenInMemory) : FileFactory(OpenOnDisk);
  }
};

TEST_P(BlockStreamDamageTest, TheIntactSampleLoadsWhole) {
  Model model;
  ASSERT_EQ(LoadInto(Factory(), SampleStream(), model), "");
  EXPECT_EQ(model.number, 7);
  EXPECT_EQ(model.points.size(), 2u);
  EXPECT_EQ(model.innerName, "inner");
  EXPECT_EQ(model.list, (std::vector<int>{10, 20}));
  EXPECT_EQ(std::memcmp(model.fixed, "xyz", 3), 0);
  EXPECT_STREQ(model.title, "title");
  EXPECT_EQ(static_cast<TextSerializer*>(model.serializers[0].get())->m_text, "frame");
}

TEST_P(BlockStreamDamageTest, AStreamCutAtEveryOffsetFailsWithAClearError) {
  const Bytes whole = SampleStream();
  testing_support::MessageBoxRecorder boxes;
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    Model model;
    testing::internal::CaptureStdout();
    const std::string error = LoadInto(Factory(), Bytes(whole.begin(), whole.begin() + cut), model);
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(error == kUnexpectedEnd || error == kFormatError) << "cut at " << cut << ": " << error;
  }
}

TEST_P(BlockStreamDamageTest, EveryDamagedLengthFieldFailsWithAClearError) {
  const Bytes whole = SampleStream();
  const std::vector<LengthField> fields = SampleWalker(whole).Walk();
  ASSERT_EQ(fields.size(), 13u) << "counts and lengths of the sample";
  testing_support::MessageBoxRecorder boxes;
  for (const LengthField& field : fields) {
    int64_t original = 0;
    std::memcpy(&original, whole.data() + field.offset, field.width);
    const int64_t top = field.width == 4 ? INT32_MAX : INT64_MAX;
    const int64_t damaged[] = {original + 1, original - 1, original + 1000, top, -1, field.width == 4 ? INT32_MIN : INT64_MIN};
    for (int64_t value : damaged) {
      Bytes bytes = whole;
      std::memcpy(bytes.data() + field.offset, &value, field.width);
      Model model;
      testing::internal::CaptureStdout();
      const std::string error = LoadInto(Factory(), bytes, model);
      std::fflush(stdout);
      testing::internal::GetCapturedStdout();
      EXPECT_TRUE(error == kUnexpectedEnd || error == kFormatError)
          << "length at " << field.offset << " set to " << value << ": " << error;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, BlockStreamDamageTest, testing::Values("memory", "file"));

}  // namespace
