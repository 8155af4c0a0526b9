// Still images and videos of the viewer, checked with independent readers
// (OpenImageIO's oiiotool for the pictures, ffprobe for the videos).

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "api/IAnimation.h"
#include "scenegraph/animation/KeyFrame.h"
#include "foundation/system/UICallBack.h"
#include "viewer/VideoCompression.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using namespace viewer_testing;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kGrey{128, 128, 128};

// Paints, in image coordinates (y up), the left third red and the lower
// quarter of the right half green over the background.
class PatternRenderer : public CViewerFrameRenderer {
 public:
  PatternRenderer(CGLContext* context, CSceneViewer* viewer) : CViewerFrameRenderer(context), m_pViewer(viewer) {}

  static Rgb Expected(int x, int y, int width, int height) {
    if (x < width / 3) return kRed;
    if (x >= width / 2 && y < height / 4) return kGreen;
    return kGrey;
  }

  // Each tile's drawing step of the scene renderer.
  void Render(TirvaneEngineAPI::IShaderState& s, TirvaneEngineAPI::IScene&) override {
    ++frames;
    whileImage = whileImage && m_pViewer->m_bRenderToImage;
    const int w = static_cast<int>(s.m_ImageWidth), h = static_cast<int>(s.m_ImageHeight);
    Paint(s, 0, 0, w / 3, h, kRed);
    Paint(s, w / 2, 0, w, h / 4, kGreen);
  }

  int frames = 0;
  bool whileImage = true;

 private:
  static void Paint(const TirvaneEngineAPI::IShaderState& s, int x0, int y0, int x1, int y1, Rgb c) {
    const int f = s.m_SuperSampling;
    const int tx0 = std::max(x0 - s.m_TileX, 0), ty0 = std::max(y0 - s.m_TileY, 0);
    const int tx1 = std::min(x1 - s.m_TileX, s.m_TileWidth), ty1 = std::min(y1 - s.m_TileY, s.m_TileHeight);
    if (tx1 <= tx0 || ty1 <= ty0) return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(tx0 * f, ty0 * f, (tx1 - tx0) * f, (ty1 - ty0) * f);
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }

  CSceneViewer* m_pViewer;
};

class RecordingUI : public UICallBack {
 public:
  void SetProgress(float fraction) override { progress = fraction; }
  void StepProgress(float delta) override { progress += delta; }
  void BeginProgress(const char* caption) override { captions.push_back(caption); }
  void EndProgress() override { ++ends; }
  float progress = -1.0f;
  std::vector<std::string> captions;
  int ends = 0;
};

class TestAnimation : public TirvaneEngineAPI::IAnimation {
 public:
  explicit TestAnimation(uint32_t lengthMs) : m_Length(lengthMs) {}
  void AddKeyFrame(KeyFrame*) override {}
  void SetTime(float seconds, TirvaneEngineAPI::ISceneViewer&) override {
    times.push_back(seconds);
    if (onTime) onTime(times.size());
  }
  uint32_t GetLength() override { return m_Length; }
  void SetName(std::string name) override { m_Name = name; }
  std::string GetName() override { return m_Name; }
  uint32_t& KeyMask() override { return m_Mask; }
  std::vector<ref_pointer<KeyFrame>>& GetKeyFrames() override { return m_Keys; }
  std::vector<float> times;
  std::function<void(size_t)> onTime;  // with the number of frames shown so far

 private:
  uint32_t m_Length;
  std::string m_Name = "walk";
  uint32_t m_Mask = 1;
  std::vector<ref_pointer<KeyFrame>> m_Keys;
};

// Installs a compressor chooser while it lives.
class ChooserScope {
 public:
  explicit ChooserScope(AVICompressChooser chooser) : m_Previous(SetAVICompressChooser(std::move(chooser))) {}
  ~ChooserScope() { SetAVICompressChooser(std::move(m_Previous)); }

 private:
  AVICompressChooser m_Previous;
};

class ViewerOutputTest : public OffscreenViewerTest {
 protected:
  void SetUp() override {
    OffscreenViewerTest::SetUp();
    scene = new PickScene;
    root = new SGNode();
    scene->root = root.get();
    viewer->SetScene(scene.get());
    viewer->SetUICallBack(&ui);
    pattern = new PatternRenderer(viewer->GetGLContext(), viewer.get());
    viewer->SetFrameRenderer(pattern);
    dir = testing_support::MakeTempSubdir("out");
  }

  static void ExpectPattern(const std::vector<uint8_t>& bgr, int w, int h) {
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = bgr.data() + (static_cast<size_t>(y) * w + x) * 3;
        const Rgb e = PatternRenderer::Expected(x, y, w, h);
        if (std::abs(p[2] - e.r) > 1 || std::abs(p[1] - e.g) > 1 || std::abs(p[0] - e.b) > 1) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << w << " x " << h;
  }

  // The picture's size and its pixels (rows top to bottom) as oiiotool
  // reads them.
  struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  };
  static Picture ReadPicture(const std::string& path) {
    Picture picture;
    std::istringstream lines(ProgramOutput({"oiiotool", "--dumpdata", path}));
    std::string line;
    while (std::getline(lines, line)) {
      int x, y, r, g, b;
      char name[512];
      if (std::sscanf(line.c_str(), " Pixel (%d, %d): %d %d %d", &x, &y, &r, &g, &b) == 5) {
        picture.pixels.push_back(Rgb{r, g, b});
      } else if (picture.width == 0 && std::sscanf(line.c_str(), "%511s : %d x %d", name, &x, &y) == 3) {
        picture.width = x;
        picture.height = y;
      }
    }
    return picture;
  }

  ref_pointer<PickScene> scene;
  ref_pointer<SGNode> root;
  ref_pointer<PatternRenderer> pattern;
  RecordingUI ui;
  std::string dir;
};

TEST_F(ViewerOutputTest, TilesOfAnySizeAndSupersamplingMakeOneImage) {
  const struct {
    int width, height, factor, tiles;
  } cases[] = {{300, 200, 1, 2}, {513, 257, 2, 6}, {7, 5, 3, 1}, {256, 256, 1, 1}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bgr(static_cast<size_t>(c.width) * c.height * 3, 0);
    pattern->frames = 0;
    ui.progress = -1.0f;
    ASSERT_EQ(viewer->RenderToImage(bgr.data(), c.width, c.height, c.factor, false, true), S_OK);
    EXPECT_EQ(pattern->frames, c.tiles);
    EXPECT_NEAR(ui.progress, 1.0f, 1e-5f);
    ExpectPattern(bgr, c.width, c.height);
  }
  EXPECT_TRUE(pattern->whileImage);
  EXPECT_FALSE(viewer->m_bRenderToImage);
}

TEST_F(ViewerOutputTest, TiledImagesRefuseWhatTheyCannotDraw) {
  std::vector<uint8_t> bgr(3 * 16);
  EXPECT_EQ(viewer->RenderToImage(nullptr, 4, 4, 1, false, false), E_FAIL);
  EXPECT_EQ(viewer->RenderToImage(bgr.data(), 0, 4, 1, false, false), E_FAIL);
  EXPECT_EQ(viewer->RenderToImage(bgr.data(), 4, -1, 1, false, false), E_FAIL);
  EXPECT_EQ(viewer->RenderToImage(bgr.data(), 20481, 1, 1, false, false), E_FAIL);
  scene->root = nullptr;
  EXPECT_EQ(viewer->RenderToImage(bgr.data(), 4, 4, 1, false, false), E_FAIL);
  EXPECT_EQ(pattern->frames, 0);
}

TEST_F(ViewerOutputTest, PngAndJpegOfOddSizesReadBackWithTheirSizeAndColours) {
  const struct {
    const char* name;
    int width, height;
    int tolerance;
  } cases[] = {{"odd.png", 261, 99, 1}, {"odd.jpg", 77, 45, 12}};
  for (const auto& c : cases) {
    const std::string path = dir + c.name;
    ASSERT_EQ(viewer->ExportImageSized(path, c.width, c.height, 1, false), S_OK) << c.name;
    const Picture picture = ReadPicture(path);
    ASSERT_EQ(picture.width, c.width) << c.name;
    ASSERT_EQ(picture.height, c.height) << c.name;
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(c.width) * c.height) << c.name;
    // Points well inside each region (JPEG blurs the edges); rows of the
    // file run top down, the pattern's bottom up.
    const struct {
      int x, yUp;
    } points[] = {{c.width / 6, c.height / 2},
                  {c.width * 3 / 4, c.height / 8},
                  {c.width * 3 / 4, c.height * 3 / 4},
                  {c.width * 5 / 12, c.height / 8}};
    for (const auto& p : points) {
      const Rgb got = picture.At(p.x, c.height - 1 - p.yUp);
      const Rgb want = PatternRenderer::Expected(p.x, p.yUp, c.width, c.height);
      EXPECT_NEAR(got.r, want.r, c.tolerance) << c.name << " " << p.x << "," << p.yUp;
      EXPECT_NEAR(got.g, want.g, c.tolerance) << c.name << " " << p.x << "," << p.yUp;
      EXPECT_NEAR(got.b, want.b, c.tolerance) << c.name << " " << p.x << "," << p.yUp;
    }
  }
  EXPECT_EQ(ui.captions, (std::vector<std::string>{"正在出图请稍候", "正在出图请稍候"}));
  EXPECT_EQ(ui.ends, 2);
}

TEST_F(ViewerOutputTest, FailedExportsSayWhyAndLeaveNothingAtTheTarget) {
  testing_support::MessageBoxRecorder boxes;
  // Without a root: a failure and no box.
  scene->root = nullptr;
  EXPECT_EQ(viewer->ExportImageSized(dir + "none.png", 8, 8, 1, false), E_FAIL);
  EXPECT_EQ(boxes.Count(), 0u);
  scene->root = root.get();
  const struct {
    std::string name;
    int width;
    std::string text;
  } cases[] = {
      {"empty.png", 0, "Failed"},                    // no size to render
      {"huge.png", 1 << 30, "Failed"},               // refused before any pixel memory
      {"picture.xyz", 8, "File type not supported."},  // no format for the extension
      {"folder.png", 8, ""},                         // the target cannot be replaced
  };
  std::filesystem::create_directory(dir + "folder.png");
  for (const auto& c : cases) {
    const size_t before = boxes.Count();
    const int ends = ui.ends;
    EXPECT_EQ(viewer->ExportImageSized(dir + c.name, c.width, 8, 1, false), E_FAIL) << c.name;
    ASSERT_EQ(boxes.Count(), before + 1) << c.name;
    if (!c.text.empty()) {
      EXPECT_EQ(boxes.Boxes().back().text, c.text) << c.name;
    }
    EXPECT_EQ(boxes.Boxes().back().caption, "Notice") << c.name;
    EXPECT_EQ(ui.ends, ends + 1) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "empty.png"));
  EXPECT_FALSE(std::filesystem::exists(dir + "huge.png"));
  EXPECT_FALSE(std::filesystem::exists(dir + "picture.xyz"));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "folder.png"));
  // A good picture at the target survives a failed export over it.
  ASSERT_EQ(viewer->ExportImageSized(dir + "good.png", 9, 9, 1, false), S_OK);
  const std::string good = testing_support::ReadFileBytes(dir + "good.png");
  EXPECT_EQ(viewer->ExportImageSized(dir + "good.png", 0, 9, 1, false), E_FAIL);
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "good.png"), good);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().string().find(".writing"), std::string::npos) << entry.path();
}

// The frame count, width and height of a video's stream as ffprobe reads it.
std::string Probe(const std::string& path) {
  std::string out = ProgramOutput({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                   "-show_entries", "stream=nb_read_frames,width,height", "-of",
                                   "default=noprint_wrappers=1", path});
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

TEST_F(ViewerOutputTest, AVideoHasAFrameEveryStepOfTheAnimationAtAMultipleOfFour) {
  ref_pointer<TestAnimation> walk = new TestAnimation(2500);
  ASSERT_EQ(viewer->ExportVideo(dir + "walk", 66, 50, walk.get(), 25, 1), S_OK);
  EXPECT_EQ(Probe(dir + "walk.avi"), "width=64 height=48 nb_read_frames=62 ");
  ASSERT_EQ(walk->times.size(), 62u);
  EXPECT_FLOAT_EQ(walk->times[0], 0.0f);
  EXPECT_FLOAT_EQ(walk->times[1], 2.5f / 62);
  EXPECT_FLOAT_EQ(walk->times[61], 2.5f * 61 / 62);
  EXPECT_EQ(ui.captions.back(), "正在生成视频");
  EXPECT_EQ(ui.ends, 1);
  // A path with "avi" anywhere is used as it is.
  ref_pointer<TestAnimation> blink = new TestAnimation(100);
  ASSERT_EQ(viewer->ExportVideo(dir + "avi-clips.mov", 32, 32, blink.get(), 30, 1), S_OK);
  EXPECT_EQ(Probe(dir + "avi-clips.mov"), "width=32 height=32 nb_read_frames=3 ");
}

TEST_F(ViewerOutputTest, VideoExportsStopOnCancelAndBadInput) {
  ref_pointer<TestAnimation> walk = new TestAnimation(1000);
  int asked = 0;
  bool answer = false;
  ChooserScope chooser([&](HWND, AVICompressOptions&) {
    ++asked;
    return answer;
  });
  EXPECT_EQ(viewer->ExportVideo(dir + "cancel.avi", 32, 32, walk.get(), 10, 1), S_FALSE);
  EXPECT_FALSE(std::filesystem::exists(dir + "cancel.avi"));
  EXPECT_EQ(viewer->ExportVideoTemp({dir + "a.avi"}, {walk.get()}, 32, 32, 10, 1), E_FAIL);
  EXPECT_EQ(asked, 2);
  answer = true;
  EXPECT_EQ(viewer->ExportVideo(dir + "none.avi", 32, 32, nullptr, 10, 1), E_FAIL);
  EXPECT_EQ(viewer->ExportVideo(dir + "no-folder/x.avi", 32, 32, walk.get(), 10, 1), E_FAIL);
  EXPECT_EQ(viewer->ExportVideo(dir + "tiny.avi", 3, 32, walk.get(), 10, 1), E_FAIL);  // 0 wide
  EXPECT_EQ(viewer->ExportVideo(dir + "huge.avi", 1 << 20, 32, walk.get(), 10, 1), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(dir + "tiny.avi"));
  EXPECT_EQ(viewer->ExportVideoTemp({dir + "a.avi", dir + "b.avi"}, {walk.get()}, 32, 32, 10, 1), E_FAIL);
  // A 0-length animation writes no frame.
  ref_pointer<TestAnimation> still = new TestAnimation(0);
  EXPECT_EQ(viewer->ExportVideo(dir + "still.avi", 32, 32, still.get(), 25, 1), S_OK);
  EXPECT_TRUE(still->times.empty());
  EXPECT_TRUE(walk->times.empty());
}

// Writes past `bytes` fail with EFBIG, as on a full disk, for the scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &m_PreviousAction);
    getrlimit(RLIMIT_FSIZE, &m_Previous);
    rlimit small = m_Previous;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_Previous);
    sigaction(SIGXFSZ, &m_PreviousAction, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_Previous{};
  struct sigaction m_PreviousAction {};
};

TEST_F(ViewerOutputTest, AFullDiskOrAFailedFrameFailsTheExportAndKeepsTheGoodFile) {
  testing_support::MessageBoxRecorder boxes;
  ref_pointer<TestAnimation> walk = new TestAnimation(1000);
  ASSERT_EQ(viewer->ExportImageSized(dir + "good.png", 64, 64, 1, false), S_OK);
  ASSERT_EQ(viewer->ExportVideo(dir + "good.avi", 32, 32, walk.get(), 10, 1), S_OK);
  const std::string image = testing_support::ReadFileBytes(dir + "good.png");
  const std::string video = testing_support::ReadFileBytes(dir + "good.avi");
  const size_t before = boxes.Count();
  {
    FileSizeLimit full(100);
    EXPECT_EQ(viewer->ExportImageSized(dir + "good.png", 64, 64, 1, false), E_FAIL);
    // The video's last bytes reach the disk only when the file is finished.
    EXPECT_EQ(viewer->ExportVideo(dir + "good.avi", 32, 32, walk.get(), 10, 1), E_FAIL);
  }
  EXPECT_EQ(boxes.Count(), before + 2);
  // A frame that cannot be rendered (the scene loses its root) ends the
  // video with "Failed" and keeps the good one.
  walk->onTime = [&](size_t shown) {
    if (shown == 3) scene->root = nullptr;
  };
  walk->times.clear();
  EXPECT_EQ(viewer->ExportVideo(dir + "good.avi", 32, 32, walk.get(), 10, 1), E_FAIL);
  EXPECT_EQ(walk->times.size(), 3u);
  ASSERT_EQ(boxes.Count(), before + 3);
  EXPECT_EQ(boxes.Boxes().back().text, "Failed");
  EXPECT_EQ(boxes.Boxes().back().caption, "Notice");
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "good.png"), image);
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "good.avi"), video);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"good.avi", "good.png"}));
}

// The user stops an export through the progress display: the video in
// the making is dropped, a good one at the target stays, and in a batch the
// videos finished before stay while the rest are not made.
TEST_F(ViewerOutputTest, AStoppedExportLeavesNoFileAndKeepsTheOldOne) {
  struct Stopping {
    int asked = 0, stopAfter = 1 << 30;
  } stopping;
  class StopScope {
   public:
    explicit StopScope(VideoExportStopQuery query) : m_Previous(SetVideoExportStopQuery(std::move(query))) {}
    ~StopScope() { SetVideoExportStopQuery(std::move(m_Previous)); }

   private:
    VideoExportStopQuery m_Previous;
  } stop([&stopping] { return ++stopping.asked > stopping.stopAfter; });
  testing_support::MessageBoxRecorder boxes;
  ref_pointer<TestAnimation> walk = new TestAnimation(1000), other = new TestAnimation(500);
  ASSERT_EQ(viewer->ExportVideo(dir + "good.avi", 32, 32, walk.get(), 10, 1), S_OK);
  const std::string video = testing_support::ReadFileBytes(dir + "good.avi");
  ASSERT_FALSE(video.empty());
  const struct {
    const char* what;
    int stopAfter;
    bool batch;
  } cases[] = {{"before the first frame", 0, false}, {"after four frames", 4, false}, {"in the second video", 7, true}};
  for (const auto& c : cases) {
    stopping.asked = 0;
    stopping.stopAfter = c.stopAfter;
    walk->times.clear();
    if (c.batch) {
      EXPECT_EQ(viewer->ExportVideoTemp({dir + "first.avi", dir + "good.avi"}, {other.get(), walk.get()}, 32, 32, 10, 1),
                kVideoExportStopped)
          << c.what;
      EXPECT_EQ(Probe(dir + "first.avi"), "width=32 height=32 nb_read_frames=5 ") << c.what;
      std::filesystem::remove(dir + "first.avi");
    } else {
      EXPECT_EQ(viewer->ExportVideo(dir + "good.avi", 32, 32, walk.get(), 10, 1), kVideoExportStopped) << c.what;
      EXPECT_EQ(walk->times.size(), static_cast<size_t>(c.stopAfter)) << c.what;
    }
    EXPECT_EQ(testing_support::ReadFileBytes(dir + "good.avi"), video) << c.what;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"good.avi"}) << c.what;
  }
  // A stop is the user's own doing: no message.
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(ui.ends, 4);
  // A new name stopped leaves nothing.
  stopping.asked = 0;
  stopping.stopAfter = 2;
  EXPECT_EQ(viewer->ExportVideo(dir + "new.avi", 32, 32, walk.get(), 10, 1), kVideoExportStopped);
  EXPECT_FALSE(std::filesystem::exists(dir + "new.avi"));
}

TEST_F(ViewerOutputTest, OneCompressorChoiceServesEveryVideoOfABatch) {
  ref_pointer<TestAnimation> a = new TestAnimation(400), b = new TestAnimation(200);
  int asked = 0;
  ChooserScope chooser([&](HWND owner, AVICompressOptions& options) {
    ++asked;
    EXPECT_EQ(owner, viewer->GetHWND());
    options.quality = 50;
    return true;
  });
  ASSERT_EQ(viewer->ExportVideoTemp({dir + "a.avi", dir + "b.avi"}, {a.get(), b.get()}, 40, 24, 10, 1), S_OK);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Probe(dir + "a.avi"), "width=40 height=24 nb_read_frames=4 ");
  EXPECT_EQ(Probe(dir + "b.avi"), "width=40 height=24 nb_read_frames=2 ");
  EXPECT_EQ(viewer->GetVideoOptions().quality, 50);
}

}  // namespace
