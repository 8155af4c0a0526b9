// Positional sounds: their blocks in scene files (a stream built by hand
// from the block layout, read and written back byte for byte), scene files
// that keep their sounds, sound files that cannot be read, playback state on
// the null device, gain by distance and cone on a loopback device, and the
// handle and picker.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GL/glew.h>
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "GlTestContext.h"
#include "testing/OperaEngineStub.h"
#include "TestSupport.h"
#include "api/IOperaEngine.h"
#include "document/SceneData.h"
#include "document/stream/MemoryDataFile.h"
#include "foundation/core/MemManager.h"
#include "objects/sound/Audio.h"
#include "objects/sound/AudioBlocks.h"
#include "objects/hotspots/HotSpots.h"
#include "objects/sound/AudioOpera.h"
#include "objects/lights/LightTestSupport.h"
#include "objects/sound/AudioDevice.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian block writer for hand-built streams.
struct BlockWriter {
  Bytes out;
  std::vector<size_t> open;  // start of each open group's children

  template <class T>
  void Raw(const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
  }
  void Id(int16_t id) { Raw(id); }
  void Begin(int16_t id) {
    Id(id);
    open.push_back(out.size());
  }
  void End() {
    const int64_t length = static_cast<int64_t>(out.size() - open.back());
    open.pop_back();
    Raw(int16_t{30000});
    Raw(length);
    Raw(int16_t{-1});
  }
  void Int(int16_t id, int32_t v) { Id(id), Raw(v); }
  void Float(int16_t id, float v) { Id(id), Raw(v); }
  void Vec(int16_t id, float x, float y, float z) { Id(id), Raw(x), Raw(y), Raw(z); }
  void Str(int16_t id, const std::string& s) {
    Id(id), Raw(static_cast<int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  void Guid(int16_t id, const _GUID& g) { Id(id), Raw(g); }
  void Data(int16_t id, const Bytes& b) {
    Id(id), Raw(static_cast<int32_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
};

// Bytes as hexadecimal digits, for the scripts that look into scene files.
std::string Hex(const Bytes& bytes) {
  std::string out;
  char two[3];
  for (uint8_t c : bytes) std::snprintf(two, sizeof two, "%02x", c), out += two;
  return out;
}

const _GUID kNodeA{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
const _GUID kNodeB{0xAAAAAAAA, 0xBBBB, 0xCCCC, {9, 10, 11, 12, 13, 14, 15, 16}};

// 16-bit mono PCM of a 441 Hz sine at 44100 Hz: 100 frames a period.
Bytes SinePcm(int periods) {
  Bytes pcm;
  for (int i = 0; i < 100 * periods; ++i) {
    const auto s = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * i / 100.0)));
    pcm.push_back(static_cast<uint8_t>(s & 0xFF));
    pcm.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return pcm;
}

void WriteWav(const std::string& path, const Bytes& pcm) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4), u32(36 + static_cast<uint32_t>(pcm.size())), f.write("WAVEfmt ", 8);
  u32(16), u16(1), u16(1), u32(44100), u32(88200), u16(2), u16(16);
  f.write("data", 4), u32(static_cast<uint32_t>(pcm.size()));
  f.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
}

// One sound group 1701 as the system writes it; extra adds the ids that
// are read but never written.
void WriteSound(BlockWriter& w, float x, const std::string& path, const std::vector<_GUID>& parents, bool extra) {
  w.Begin(1701);
  w.Vec(1703, x, 2, 3);
  w.Int(1704, 1);
  w.Float(1705, 4.5f);
  w.Float(1706, 0.5f);
  w.Float(1707, 40);
  w.Float(1708, 90);
  w.Float(1709, 0.25f);
  w.Str(1710, path);
  if (extra) w.Int(1711, 7), w.Vec(1712, 1, 1, 1);
  w.Vec(1713, 0, 0, 9);
  w.Vec(1714, 0, -1, 0);
  if (extra)
    for (int16_t id = 1715; id <= 1718; ++id) w.Vec(id, 5, 5, 5);
  w.Int(1719, 0);
  w.Int(1720, 1);
  w.Int(1721, 0);
  w.Float(1722, 0.5f);
  for (const _GUID& g : parents) w.Guid(1724, g);
  w.End();
}

Bytes SoundStream(const Bytes& pcm, bool extra) {
  BlockWriter w;
  w.Begin(1700);
  WriteSound(w, 1, "rain.wav", {kNodeA, kNodeB}, extra);
  WriteSound(w, 2, "rain.wav", {kNodeB}, extra);
  w.End();
  w.Begin(1800);
  w.Begin(1801);
  w.Int(1804, static_cast<int32_t>(pcm.size()));
  w.Int(1805, AL_FORMAT_MONO16);
  w.Int(1806, 44100);
  w.Str(1809, "rain");
  w.Str(1810, "rain.wav");
  w.Data(1813, pcm);
  w.End();
  w.End();
  return w.out;
}

class NoOpera : public testing_support::OperaEngineStub {
 public:
  SGNode* GetEdittingNode() override { return editing; }
  SGNode* editing = nullptr;
};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempSubdir("sounds");
    scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    a = new SGNode();
    a->m_GUID = kNodeA;
    b = new SGNode();
    b->m_GUID = kNodeB;
    b->GetOrCreateTransform().makeTranslate(10, 0, 0);
    scene->GetRoot()->AddChild(a);
    scene->GetRoot()->AddChild(b);
    scene->GetRoot()->AddChild(lights_test::Box(VERTEX3D(0, 0, 0), VERTEX3D(10, 10, 10)).get());
  }
  CSoundManager& Sounds() { return *dynamic_cast<CSoundManager*>(scene->GetObjectManager(ATT_SOUND).get()); }
  CAudio& SoundAt(size_t i) { return *dynamic_cast<CAudio*>(Sounds().GetAttachments().at(i).get()); }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  CAudioDevice device;  // the null driver: a context without output
  std::string dir;
  ref_pointer<SceneData> scene;
  ref_pointer<SGNode> a, b;
};

TEST_F(SoundTest, AHandBuiltStreamLoadsAndIsWrittenBackByteForByte) {
  device.Open();
  const Bytes pcm = SinePcm(20);
  const Bytes canonical = SoundStream(pcm, false);
  for (bool extra : {false, true}) {
    SetUp();
    FileSerializer::MemoryDataFile in(SoundStream(pcm, extra));
    CAudioSerializer(scene.get()).Load(&in);
    EXPECT_EQ(in.Tell(), in.Length());
    ASSERT_EQ(Sounds().GetAttachments().size(), 2u);
    CAudio& first = SoundAt(0);
    EXPECT_EQ(first.m_Position, VERTEX3D(1, 2, 3));
    EXPECT_EQ(first.m_fSize, 4.5f);
    EXPECT_EQ(first.m_fGain, 0.5f);
    EXPECT_EQ(first.m_fConeInnerAngle, 40.0f);
    EXPECT_EQ(first.m_fConeOuterAngle, 90.0f);
    EXPECT_EQ(first.m_fConeOuterGain, 0.25f);
    EXPECT_EQ(first.m_SecondVector, VERTEX3D(0, 0, 9));
    EXPECT_EQ(first.m_Direction, VERTEX3D(0, -1, 0));
    EXPECT_EQ(first.m_bRangeTest, 1);
    EXPECT_EQ(first.m_bLooping, 0);
    EXPECT_EQ(first.m_fRange, 0.5f);
    // Both sounds share the one buffer of the file; the first hangs on both
    // nodes, so three placements stand in the scene.
    ASSERT_TRUE(first.m_Buffer);
    EXPECT_EQ(first.m_Buffer.get(), SoundAt(1).m_Buffer.get());
    EXPECT_EQ(first.m_Buffer->m_Title, "rain");
    EXPECT_NE(first.m_Buffer->GetALName(), 0u);
    EXPECT_FALSE(first.m_Buffer->IsInMem()) << "handed to OpenAL, then paged out";
    EXPECT_EQ(first.Parents(), (Attatchment::ParentList{a.get(), b.get()}));
    EXPECT_EQ(scene->CollectAttachmentIncs(ATT_SOUND).size(), 3u);

    FileSerializer::MemoryDataFile out;
    CAudioSerializer(scene.get()).Save(&out);
    EXPECT_EQ(out.Bytes(), canonical) << (extra ? "with the dropped ids" : "as written");
  }
}

// The whole scene file: the hand-built sound data goes into the plug-in
// group unchanged, beside a hot-spot group, and the file opens with both.
TEST_F(SoundTest, ASceneFileCarriesTheLayoutsUnchangedAndOpens) {
  device.Open();
  const Bytes stream = SoundStream(SinePcm(20), false);
  FileSerializer::MemoryDataFile in(stream);
  CAudioSerializer(scene.get()).Load(&in);
  a->Attatch(new C360HotSpot(VERTEX3D(1, 1, 1), 2.0f), scene.get());
  const std::string file = dir + "everything.kqv";
  ASSERT_EQ(scene->SaveFile(file, nullptr), 0);
  // The hot-spot group: 57 { 56 { 1621 node a, 2425 (1, 1, 1) } }.
  BlockWriter spots;
  spots.Begin(57), spots.Begin(56), spots.Guid(1621, kNodeA), spots.Vec(2425, 1, 1, 1), spots.End(), spots.End();
  const std::string contains = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
data = b''.join(z.read(n) for n in z.namelist())
sys.exit(0 if all(bytes.fromhex(h) in data for h in sys.argv[2:]) else 1)
)";
  EXPECT_EQ(testing_support::RunProgram({"python3", "-c", contains, file, Hex(stream), Hex(spots.out)}), 0);

  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  ASSERT_EQ(opened->LoadFile(file, nullptr), 0);
  EXPECT_EQ(opened->CollectAttachmentIncs(ATT_SOUND).size(), 3u);
  EXPECT_EQ(opened->CollectAttachmentIncs(ATT_HOT_SPOT).size(), 1u);
  FileSerializer::MemoryDataFile again;
  CAudioSerializer(opened.get()).Save(&again);
  EXPECT_EQ(again.Bytes(), stream);
}

TEST_F(SoundTest, ASceneWithoutSoundsWritesTwoEmptyGroups) {
  FileSerializer::MemoryDataFile out;
  CAudioSerializer(scene.get()).Save(&out);
  BlockWriter w;
  w.Begin(1700), w.End(), w.Begin(1800), w.End();
  EXPECT_EQ(out.Bytes(), w.out);
  // Files of earlier versions hold no sound data at all: the closing GUID
  // follows at once and stays for the frame to read.
  BlockWriter older;
  older.Raw(CAudioSerializer::kGuid);
  FileSerializer::MemoryDataFile in(older.out);
  CAudioSerializer(scene.get()).Load(&in);
  EXPECT_EQ(in.Tell(), 0);
  EXPECT_TRUE(Sounds().GetAttachments().empty());
}

TEST_F(SoundTest, SceneFilesKeepTheirSoundsAndTheirSoundData) {
  device.Open();
  const std::string wav = dir + "wind.wav";
  WriteWav(wav, SinePcm(10));
  ref_pointer<CAudio> sound = new CAudio();
  sound->m_Buffer = Sounds().GetOrCreateBuffer(wav);
  sound->m_fGain = 0.3f;
  ASSERT_NE(sound->m_Buffer->GetALName(), 0u);
  b->Attatch(sound.get(), scene.get());
  ASSERT_EQ(scene->SaveFile(dir + "wind.kqv", nullptr), 0);
  std::filesystem::remove(wav);  // the scene file carries the data itself

  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  ASSERT_EQ(opened->LoadFile(dir + "wind.kqv", nullptr), 0);
  auto* sounds = dynamic_cast<CSoundManager*>(opened->GetObjectManager(ATT_SOUND).get());
  ASSERT_EQ(sounds->GetAttachments().size(), 1u);
  auto* loaded = dynamic_cast<CAudio*>(sounds->GetAttachments()[0].get());
  EXPECT_EQ(loaded->m_fGain, 0.3f);
  ASSERT_EQ(loaded->Parents().size(), 1u);
  EXPECT_EQ(loaded->Parents()[0]->m_GUID, kNodeB);
  EXPECT_EQ(opened->CollectAttachmentIncs(ATT_SOUND).size(), 1u) << "hung once, not again by the scene";
  ASSERT_TRUE(loaded->m_Buffer);
  EXPECT_EQ(loaded->m_Buffer->m_nSize, 2000);
  EXPECT_NE(loaded->m_Buffer->GetALName(), 0u);
  EXPECT_EQ(std::memcmp(loaded->m_Buffer->GetData(), SinePcm(10).data(), 2000), 0);
}

TEST_F(SoundTest, SoundFilesThatCannotBeReadLeaveTheSoundSilentAndTheSceneOpens) {
  device.Open();
  const std::string damaged = dir + "damaged.wav";
  testing_support::WriteFileBytes(damaged, "RIFF\x10\0\0\0WAVEfmt junk");
  const std::string unknown = dir + "notes.txt";
  testing_support::WriteFileBytes(unknown, "these are not sounds");
  const std::string pipe = dir + "pipe.wav";  // read, it would wait for a writer for ever
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A data chunk that claims 4 GB and holds 200 bytes.
  const std::string claims = dir + "claims.wav";
  WriteWav(claims, SinePcm(1));
  {
    std::fstream f(claims, std::ios::in | std::ios::out | std::ios::binary);
    const uint32_t huge = 0xFFFFFFF0u;
    f.seekp(40), f.write(reinterpret_cast<const char*>(&huge), 4);
  }
  // A raw file of 3 GB (sparse): the decoders would read it whole.
  const std::string huge = dir + "huge.raw";
  testing_support::WriteFileBytes(huge, "x");
  ASSERT_EQ(truncate(huge.c_str(), std::int64_t{3} << 30), 0);
  for (const std::string& path : {dir + "missing.wav", damaged, unknown, pipe, claims, huge}) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    testing::internal::CaptureStdout();
    ref_pointer<CAudioBuf> buffer = Sounds().GetOrCreateBuffer(path);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_EQ(buffer->GetALName(), 0u);
    EXPECT_EQ(buffer->GetMemData(), nullptr);
    EXPECT_EQ(Sounds().GetOrCreateBuffer(path).get(), buffer.get()) << "kept under its path";
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    if (path == huge) {
      EXPECT_NE(buffer->m_Problem.find("too large"), std::string::npos) << buffer->m_Problem;
      EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L << 10) << "KB more at the peak: the huge file was read";
    }
  }
  // A scene that names a missing sound file opens; the sound is there, silent.
  ref_pointer<CAudio> sound = new CAudio();
  sound->m_Buffer = Sounds().GetOrCreateBuffer(dir + "missing.wav");
  a->Attatch(sound.get(), scene.get());
  ASSERT_EQ(scene->SaveFile(dir + "silent.kqv", nullptr), 0);
  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(opened->LoadFile(dir + "silent.kqv", nullptr), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(opened->CollectAttachmentIncs(ATT_SOUND).size(), 1u);
  NoOpera opera;
  opened->GetObjectManager(ATT_SOUND)->OnFrameMove(&opera);  // binds nothing, plays nothing

  // Saved again while its file is missing, the sound keeps the file's name;
  // with the file back, the scene opened once more gives it the sound.
  testing::internal::CaptureStdout();
  ASSERT_EQ(opened->SaveFile(dir + "silent.kqv", nullptr), 0);
  testing::internal::GetCapturedStdout();
  WriteWav(dir + "missing.wav", SinePcm(3));
  ref_pointer<SceneData> back = new SceneData(nullptr, nullptr);
  testing::internal::CaptureStdout();
  ASSERT_EQ(back->LoadFile(dir + "silent.kqv", nullptr), 0);
  testing::internal::GetCapturedStdout();
  auto* sounds = dynamic_cast<CSoundManager*>(back->GetObjectManager(ATT_SOUND).get());
  ASSERT_EQ(sounds->GetAttachments().size(), 1u);
  auto* kept = dynamic_cast<CAudio*>(sounds->GetAttachments()[0].get());
  EXPECT_EQ(kept->m_FileName, dir + "missing.wav");
  ASSERT_TRUE(kept->m_Buffer);
  EXPECT_EQ(kept->m_Buffer->m_nSize, 600);
  EXPECT_NE(kept->m_Buffer->GetALName(), 0u);
}

TEST_F(SoundTest, PlaybackFollowsThePlaceAndTheSwitchesOfEachPlacement) {
  device.Open();
  const std::string wav = dir + "tone.wav";
  WriteWav(wav, SinePcm(10));
  ref_pointer<CAudio> sound = new CAudio();
  sound->m_Buffer = Sounds().GetOrCreateBuffer(wav);
  sound->m_Position = VERTEX3D(1, 0, 0);
  a->Attatch(sound.get(), scene.get());
  b->Attatch(sound.get(), scene.get());
  NoOpera opera;
  Sounds().OnFrameMove(&opera);
  std::vector<ref_pointer<CAudioPlayObj>> plays = Sounds().GetPlayList();
  ASSERT_EQ(plays.size(), 2u) << "one source per placement";
  auto state = [](const CAudioPlayObj& p) {
    ALint s = 0;
    alGetSourcei(p.m_nSource, AL_SOURCE_STATE, &s);
    return s;
  };
  auto position = [](const CAudioPlayObj& p) {
    ALfloat v[3];
    alGetSourcefv(p.m_nSource, AL_POSITION, v);
    return VERTEX3D(v[0], v[1], v[2]);
  };
  // The first placement at (1,0,0) on a, the second at (11,0,0) on b.
  if (position(*plays[0]).x > position(*plays[1]).x) std::swap(plays[0], plays[1]);
  EXPECT_EQ(position(*plays[0]), VERTEX3D(1, 0, 0));
  EXPECT_EQ(position(*plays[1]), VERTEX3D(11, 0, 0));
  EXPECT_EQ(state(*plays[0]), AL_PLAYING);

  sound->m_bPlay = 0;
  Sounds().OnFrameMove(&opera);
  EXPECT_EQ(state(*plays[0]), AL_STOPPED);

  // Range test with range 0: silent unless the eye sits on the sound.
  sound->m_bRangeTest = 1;
  scene->GetRenderingParam().CameraEye = VERTEX3D(1, 0, 0);
  Sounds().OnFrameMove(&opera);
  EXPECT_EQ(state(*plays[0]), AL_PLAYING);
  EXPECT_EQ(state(*plays[1]), AL_STOPPED);

  // Following the listener: at the eye, heard the same in every direction.
  sound->m_bRangeTest = 0;
  sound->m_bPlay = 1;
  sound->m_bFollowListener = 1;
  Sounds().OnFrameMove(&opera);
  EXPECT_EQ(position(*plays[1]), VERTEX3D(1, 0, 0));
  ALfloat outer = 0;
  alGetSourcef(plays[1]->m_nSource, AL_CONE_OUTER_GAIN, &outer);
  EXPECT_EQ(outer, 1.0f);

  // A placement that goes away stops and loses its source.
  b->Detatch(sound.get(), scene.get());
  Sounds().OnFrameMove(&opera);
  EXPECT_EQ(Sounds().GetPlayList().size(), 1u);
  Sounds().OnFrameMove(nullptr);  // nothing without an engine
}

// Renders a loopback device's output: the level the listener hears.
class Loopback {
 public:
  Loopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    m_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !m_render) return;
    m_device = open(nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, 44100, ALC_HRTF_SOFT, ALC_FALSE, 0};
    m_context = m_device ? alcCreateContext(m_device, attributes) : nullptr;
    if (m_context) alcMakeContextCurrent(m_context);
  }
  ~Loopback() {
    alcMakeContextCurrent(nullptr);
    if (m_context) alcDestroyContext(m_context);
    if (m_device) alcCloseDevice(m_device);
  }
  bool Ready() const { return m_context != nullptr; }
  // RMS over whole periods after the gain ramps have settled.
  double Level() {
    std::vector<float> frames(4400);
    m_render(m_device, frames.data(), 4400);
    m_render(m_device, frames.data(), 4400);
    double sum = 0;
    for (float f : frames) sum += double{f} * f;
    return std::sqrt(sum / frames.size());
  }

 private:
  ALCdevice* m_device = nullptr;
  ALCcontext* m_context = nullptr;
  LPALCRENDERSAMPLESSOFT m_render = nullptr;
};

TEST_F(SoundTest, GainFallsWithDistanceAndOutsideTheCone) {
  Loopback out;
  if (!out.Ready()) GTEST_SKIP() << "no loopback device";
  const std::string wav = dir + "tone.wav";
  WriteWav(wav, SinePcm(50));
  ref_pointer<CAudio> sound = new CAudio();
  sound->m_Buffer = Sounds().GetOrCreateBuffer(wav);
  sound->m_fGain = 0.7f;
  a->Attatch(sound.get(), scene.get());
  RenderingParam& p = scene->GetRenderingParam();
  p.CameraEye = VERTEX3D(0, 0, 0);
  p.CameraCenter = VERTEX3D(0, 1, 0);
  p.CameraUp = VERTEX3D(0, 0, 1);
  NoOpera opera;
  auto levelAt = [&](float distance, VERTEX3D direction) {
    sound->m_Position = VERTEX3D(0, distance, 0);
    sound->m_Direction = direction;
    Sounds().OnFrameMove(&opera);
    return out.Level();
  };
  const VERTEX3D towards(0, -1, 0), away(0, 1, 0);
  const double near = levelAt(1, towards);
  ASSERT_GT(near, 0.01);
  // Inverse distance from the reference distance 1; inside it, full gain.
  const struct { float distance; double ratio; } curve[] = {{0.5f, 1.0}, {2, 0.5}, {4, 0.25}, {10, 0.1}};
  for (const auto& c : curve) EXPECT_NEAR(levelAt(c.distance, towards) / near, c.ratio, 0.01 * c.ratio) << c.distance;
  // Behind the source, beyond the outer cone: the outer gain 0.2.
  EXPECT_NEAR(levelAt(2, away) / levelAt(2, towards), 0.2, 0.004);
  // The gain itself scales the level.
  sound->m_fGain = 0.35f;
  EXPECT_NEAR(levelAt(1, towards) / near, 0.5, 0.005);
  // A background sound sits at the listener: full gain wherever it is.
  sound->m_fGain = 0.7f;
  sound->m_bFollowListener = 1;
  EXPECT_NEAR(levelAt(10, away) / near, 1.0, 0.01);
}

TEST_F(SoundTest, HandlesPickMoveScaleAndDeleteSounds) {
  ref_pointer<CAudio> first = new CAudio(), second = new CAudio();
  first->m_fSize = 10;  // box +/- 1
  second->m_fSize = 10;
  second->m_Position = VERTEX3D(0, 0, 0);
  a->Attatch(first.get(), scene.get());
  a->Attatch(second.get(), scene.get());
  b->Attatch(first.get(), scene.get());
  Sounds().Add(first.get());
  Sounds().Add(second.get());
  CAudioPicker picker;
  ref_pointer<TirvaneEngineAPI::OperateableObject> picked;
  picker.Pick(picked, VERTEX3D(-5, 0.5f, 0), VERTEX3D(5, 0.5f, 0), a.get(), scene.get());
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->GetOriObject(), first.get()) << "the one attached first";
  picker.Pick(picked, VERTEX3D(-5, 3, 0), VERTEX3D(5, 3, 0), a.get(), scene.get());
  EXPECT_FALSE(picked);

  ASSERT_GT(scene->GetRadius(), 0.0f);
  ref_pointer<TirvaneEngineAPI::OperateableObject> handle = first->CreateOpera(*scene);
  EXPECT_FLOAT_EQ(handle->GetZDeltaWhenPutToScene(), 1.0f);
  handle->Scale(VERTEX3D(2, 2, 2));
  EXPECT_FLOAT_EQ(first->m_fSize, 0.2f * scene->GetRadius());
  EXPECT_FLOAT_EQ(handle->GetScale().x, 2.0f);
  EXPECT_FLOAT_EQ(handle->GetDstToModel(), 0.1f * first->m_fSize);

  // Deleted from one of its two nodes it stays; from the last one it goes.
  handle->OnDelete(a.get());
  EXPECT_EQ(Sounds().GetAttachments().size(), 2u);
  handle->OnDelete(b.get());
  EXPECT_EQ(Sounds().GetAttachments().size(), 1u);

  // A copy is a new sound on the node, listed, with the same buffer.
  ref_pointer<TirvaneEngineAPI::OperateableObject> copy = second->CreateOpera(*scene)->Clone(b.get());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->GetOriObject(), second.get());
  EXPECT_EQ(Sounds().GetAttachments().size(), 2u);
  EXPECT_EQ(b->GetAttatchs(ATT_SOUND).size(), 1u);
}

TEST_F(SoundTest, MarkersDrawWithoutGLErrorsAndLeaveTheMatrixStackAsFound) {
  TIRVANE_REQUIRE_GL();
  ref_pointer<CAudio> sound = new CAudio();
  sound->m_bRangeTest = 1;
  sound->m_fRange = 0.5f;
  sound->m_fConeOuterAngle = 200.0f;  // one cone past the half turn
  a->Attatch(sound.get(), scene.get());
  // A small target to draw into.
  GLuint frame = 0, colour = 0;
  glGenFramebuffers(1, &frame);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
  glBindFramebuffer(GL_FRAMEBUFFER, frame);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint depth = 0, after = 0;
  glMatrixMode(GL_MODELVIEW);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  sound->CreateOpera(*scene)->DrawOnSel(VERTEX3D());
  NoOpera opera;
  opera.editing = a.get();
  Sounds().DrawInfo(&opera);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
  EXPECT_EQ(after, depth);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &colour);
  glDeleteFramebuffers(1, &frame);
}

TEST(SoundTitle, IsTheFileNameWithoutFolderAndExtension) {
  EXPECT_EQ(SoundTitleOfPath("C:\\sounds\\rain.wav"), "rain");
  EXPECT_EQ(SoundTitleOfPath("/home/u/birds.song.wav"), "birds.song");
  EXPECT_EQ(SoundTitleOfPath("noext"), "");
  EXPECT_EQ(SoundTitleOfPath("dir.d/noext"), "");
}

}  // namespace

namespace {

// The canonical stream with the bytes from `at` on replaced by `with`.
Bytes Spliced(const Bytes& stream, size_t at, const Bytes& with) {
  Bytes out(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), with.begin(), with.end());
  return out;
}

size_t Find(const Bytes& stream, const Bytes& what) {
  return static_cast<size_t>(std::search(stream.begin(), stream.end(), what.begin(), what.end()) - stream.begin());
}

}  // namespace

// Damaged sound data: every cut of the stream and every length field that
// claims more than the data holds is refused with the reason, never read
// past and never allocated; values that make no sense leave the sound silent.
TEST_F(SoundTest, DamagedSoundDataIsRefusedOrLeftSilentWithoutReadingPastIt) {
  device.Open();
  const Bytes pcm = SinePcm(1);
  const Bytes stream = SoundStream(pcm, false);
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    FileSerializer::MemoryDataFile in(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
    testing::internal::CaptureStdout();
    EXPECT_THROW(CAudioSerializer(scene.get()).Load(&in), const char*) << "cut at " << cut;
    testing::internal::GetCapturedStdout();
  }
  BlockWriter path;  // the file name leaf of the first sound
  path.Str(1710, "rain.wav");
  BlockWriter data;  // the PCM leaf
  data.Data(1813, pcm);
  auto length = [](int16_t id, int32_t n) {
    BlockWriter w;
    w.Id(id), w.Raw(n);
    return w.out;
  };
  // The first sound's trailer claiming 2^62 bytes of children.
  BlockWriter trailerMark;
  trailerMark.Raw(int16_t{30000});
  const size_t trailer = Find(stream, trailerMark.out) + 2;
  Bytes longGroup = stream;
  const int64_t claimed = int64_t{1} << 62;
  std::memcpy(longGroup.data() + trailer, &claimed, sizeof claimed);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  const Case refused[] = {
      {"a name of 2^31 - 1 characters", Spliced(stream, Find(stream, path.out), length(1710, 0x7FFFFFFF)),
       "more than the 16777216 its kind may hold"},
      {"4 GB less one of sound data", Spliced(stream, Find(stream, data.out), length(1813, 0x7FFFFFFF)),
       "exceeds the data"},
      {"a group of 2^62 bytes", longGroup, "does not match"},
  };
  for (const Case& c : refused) {
    SetUp();
    FileSerializer::MemoryDataFile in(c.bytes);
    testing::internal::CaptureStdout();
    EXPECT_THROW(CAudioSerializer(scene.get()).Load(&in), const char*) << c.what;
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(c.reason), std::string::npos) << c.what << ": " << said;
  }

  // A sound on a node that is not in the scene stays listed, unattached.
  BlockWriter lost;
  lost.Begin(1700);
  WriteSound(lost, 1, "rain.wav", {_GUID{0xDEAD, 1, 2, {3}}}, false);
  lost.End();
  lost.Begin(1800), lost.End();
  // PCM data whose size field claims 2^31 - 1 bytes and whose format and
  // frequency OpenAL refuses: the bytes actually held are kept, the sound
  // is silent.
  BlockWriter odd;
  odd.Begin(1700);
  WriteSound(odd, 1, "odd.wav", {kNodeA}, false);
  odd.End();
  odd.Begin(1800), odd.Begin(1801);
  odd.Int(1804, 0x7FFFFFFF), odd.Int(1805, 0x1234), odd.Int(1806, -44100);
  odd.Str(1809, "odd"), odd.Str(1810, "odd.wav"), odd.Data(1813, pcm);
  odd.End(), odd.End();
  // Data of a negative length holds no bytes.
  BlockWriter negative;
  negative.Begin(1700), negative.End();
  negative.Begin(1800), negative.Begin(1801);
  negative.Str(1810, "neg.wav"), negative.Id(1813), negative.Raw(int32_t{-5});
  negative.End(), negative.End();

  // Each into a fresh scene, its messages held back.
  auto load = [this](const Bytes& bytes) {
    SetUp();
    FileSerializer::MemoryDataFile in(bytes);
    testing::internal::CaptureStdout();
    CAudioSerializer(scene.get()).Load(&in);
    testing::internal::GetCapturedStdout();
  };
  load(lost.out);
  ASSERT_EQ(Sounds().GetAttachments().size(), 1u);
  EXPECT_TRUE(SoundAt(0).Parents().empty());
  EXPECT_TRUE(scene->CollectAttachmentIncs(ATT_SOUND).empty());

  load(odd.out);
  ASSERT_EQ(Sounds().GetAttachments().size(), 1u);
  EXPECT_EQ(SoundAt(0).m_Buffer->m_nSize, static_cast<int32_t>(pcm.size()))
      << "the bytes held decide, not the size field";
  NoOpera opera;
  Sounds().OnFrameMove(&opera);  // nothing to play, nothing read past
  FileSerializer::MemoryDataFile out;
  CAudioSerializer(scene.get()).Save(&out);
  EXPECT_NE(Find(out.Bytes(), data.out), out.Bytes().size()) << "the data is written back whole";

  // In a scene file: the file is refused, naming itself and the reason.
  SetUp();
  ref_pointer<CAudio> sound = new CAudio();  // no buffer: its file name is written empty
  a->Attatch(sound.get(), scene.get());
  const std::string file = dir + "damaged.kqv";
  ASSERT_EQ(scene->SaveFile(file, nullptr), 0);
  const std::string corrupt = R"(
import sys, zipfile
src = sys.argv[1]
old, new = bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])
with zipfile.ZipFile(src) as z:
    items = [(i, z.read(i.filename)) for i in z.infolist()]
hits = sum(d.count(old) for i, d in items)
with zipfile.ZipFile(src, 'w') as z:
    for i, d in items:
        z.writestr(i, d.replace(old, new))
sys.exit(0 if hits == 1 else 1)
)";
  BlockWriter name, huge;
  name.Str(1710, "");
  huge.Id(1710), huge.Raw(int32_t{0x7FFFFFFF});
  ASSERT_EQ(testing_support::RunProgram({"python3", "-c", corrupt, file, Hex(name.out), Hex(huge.out)}), 0);
  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_NE(opened->LoadFile(file, nullptr), 0);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find(file + ":"), std::string::npos) << said;
  EXPECT_NE(said.find("more than the 16777216 its kind may hold"), std::string::npos) << said;

  load(negative.out);
  ASSERT_EQ(Sounds().GetBuffers().count("neg.wav"), 1u);
  EXPECT_EQ(Sounds().GetBuffers()["neg.wav"]->m_nSize, 0);
}

// Opening a scene tells the user in one box, naming the scene file, which
// sounds stay silent and why; the scene opens all the same, each sound keeps
// its file's name, and saved again the scene keeps what it held (the data
// the sound device refused included), so the next opening tells it again.
TEST_F(SoundTest, OpeningASceneTellsWhichSoundsStaySilentAndWhy) {
  device.Open();
  const Bytes refused(200, 0x5A);
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"missing.wav", "the file is missing"},
      {"notes.wav", "it is no sound file that can be read"},
      {"odd.wav", "the sound device refused its sound data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::string path = dir + c.name;
    ref_pointer<CAudio> sound = new CAudio();
    if (std::string(c.name) == "notes.wav") testing_support::WriteFileBytes(path, "these are not sounds");
    if (std::string(c.name) == "odd.wav") {
      // Data of a format no sound device knows, carried by the scene file.
      sound->m_Buffer = new CAudioBuf(nullptr);
      sound->m_Buffer->m_Path = path;
      sound->m_Buffer->m_nFormat = 0x1234;
      sound->m_Buffer->m_nFrequency = 8000;
      auto* data = new unsigned char[refused.size()];
      std::memcpy(data, refused.data(), refused.size());
      sound->m_Buffer->AdoptData(data, static_cast<int32_t>(refused.size()));
    } else {
      sound->m_Buffer = Sounds().GetOrCreateBuffer(path);
    }
    a->Attatch(sound.get(), scene.get());
    const std::string file = dir + "silent.kqv";
    ASSERT_EQ(scene->SaveFile(file, nullptr), 0);
    for (int opening = 0; opening < 2; ++opening) {
      ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
      testing_support::MessageBoxRecorder boxes;
      ASSERT_EQ(opened->LoadFile(file, nullptr), 0) << "opening " << opening;
      ASSERT_EQ(boxes.Count(), 1u) << "opening " << opening;
      const std::string text = boxes.Boxes()[0].text;
      EXPECT_EQ(text.rfind(file + ":\n", 0), 0u) << text;
      EXPECT_NE(text.find("\"" + path + "\": " + c.reason), std::string::npos) << text;
      EXPECT_NE(text.find("keeps its sound file's name"), std::string::npos) << text;
      auto* sounds = dynamic_cast<CSoundManager*>(opened->GetObjectManager(ATT_SOUND).get());
      ASSERT_EQ(sounds->GetAttachments().size(), 1u);
      auto* kept = dynamic_cast<CAudio*>(sounds->GetAttachments()[0].get());
      EXPECT_EQ(kept->m_FileName, path);
      EXPECT_EQ(opened->CollectAttachmentIncs(ATT_SOUND).size(), 1u);
      ASSERT_TRUE(kept->m_Buffer);
      EXPECT_NE(kept->m_Buffer->m_Problem, "") << "the sound is silent";
      if (std::string(c.name) == "odd.wav") {
        ASSERT_EQ(kept->m_Buffer->m_nSize, static_cast<int32_t>(refused.size()));
        EXPECT_EQ(std::memcmp(kept->m_Buffer->GetData(), refused.data(), refused.size()), 0);
      }
      ASSERT_EQ(opened->SaveFile(file, nullptr), 0);
    }
  }
  // A scene whose sounds all play tells nothing.
  SetUp();
  WriteWav(dir + "wind.wav", SinePcm(2));
  ref_pointer<CAudio> playing = new CAudio();
  playing->m_Buffer = Sounds().GetOrCreateBuffer(dir + "wind.wav");
  a->Attatch(playing.get(), scene.get());
  ASSERT_EQ(scene->SaveFile(dir + "wind.kqv", nullptr), 0);
  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  testing_support::MessageBoxRecorder boxes;
  ASSERT_EQ(opened->LoadFile(dir + "wind.kqv", nullptr), 0);
  EXPECT_EQ(boxes.Count(), 0u);
}

// An engine that records what it is asked to place.
class PlacingEngine : public testing_support::OperaEngineStub {
 public:
  void AddObject(ref_pointer<TirvaneEngineAPI::OperateableObject> object) override { placed.push_back(object); }
  SGNode* GetEdittingNode() override { return group; }
  bool IsAdding() override { return adding; }
  std::vector<ref_pointer<TirvaneEngineAPI::OperateableObject>> placed;
  SGNode* group = nullptr;
  bool adding = false;
};

TEST_F(SoundTest, AddSoundStartsPlacingASoundSizedByTheEditingGroup) {
  PlacingEngine engine;
  ref_pointer<SGNode> large = lights_test::Box(VERTEX3D(0, 0, 0), VERTEX3D(100, 100, 100));
  engine.group = large.get();
  scene->GetRenderingParam().EditMode = 0;
  const std::string path = dir + "/missing.wav";
  const float diagonal = large->GetBoundingBox().GetDiagonalLength();
  ASSERT_GT(0.05f * diagonal, 1.0f) << "the fixture's group is large enough for the 5 percent rule";
  Sounds().AddSound(nullptr, path, &engine, 1);
  ASSERT_EQ(engine.placed.size(), 1u);
  auto* sound = static_cast<CAudio*>(engine.placed[0]->GetOriObject());
  ASSERT_TRUE(sound);
  EXPECT_FLOAT_EQ(sound->m_fSize, 0.05f * diagonal);
  EXPECT_EQ(sound->m_bFollowListener, 1);
  ASSERT_TRUE(sound->m_Buffer);
  EXPECT_EQ(Sounds().GetBuffers().at(path), sound->m_Buffer) << "the buffer of the file, kept under its path";
  EXPECT_EQ(scene->GetRenderingParam().EditMode, 1);

  // A small group gives the smallest size; nothing while another object is placed or without an engine.
  engine.group = scene->GetRoot();  // 10 units across: 5 percent is below 1
  Sounds().AddSound(nullptr, path, &engine, 0);
  ASSERT_EQ(engine.placed.size(), 2u);
  EXPECT_FLOAT_EQ(static_cast<CAudio*>(engine.placed[1]->GetOriObject())->m_fSize, 1.0f);
  engine.adding = true;
  Sounds().AddSound(nullptr, path, &engine, 0);
  Sounds().AddSound(nullptr, path, nullptr, 0);
  EXPECT_EQ(engine.placed.size(), 2u);
}

