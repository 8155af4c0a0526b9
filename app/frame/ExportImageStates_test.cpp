// The image export tools as the operation engine drives them: which
// messages they take, the dialog they show, the renders in order with their
// arguments, the questions afterwards and when the tool ends. The viewer,
// the operation engine, the camera, the dialogs and the message boxes are
// doubles that record what the tools ask of them.

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AppStrings.h"
#include "app/frame/ExportImageStates.h"
#include "app/frame/ImageExport.h"
#include "api/SceneViewerStub.h"
#include "document/pages/SceneTabs.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "scenegraph/FakeScene.h"
#include "testing/OperaEngineStub.h"

namespace {

struct RenderCall {
  std::string path;
  int width, height, antiAlias;
  bool channel;
  float cameraEyeX;
  bool operator==(const RenderCall&) const = default;
};

class RecordingCamera : public CameraControlStub {
 public:
  void SetView(VERTEX3D* eye, VERTEX3D* centre, VERTEX3D* up) override {
    this->eye = *eye;
    this->centre = *centre;
    this->up = *up;
  }
  int ResetInput() override {
    ++inputResets;
    return 0;
  }
  VERTEX3D eye{0, 0, 0}, centre{0, 0, 0}, up{0, 0, 1};
  int inputResets = 0;
};

class RecordingEngine : public testing_support::OperaEngineStub {
 public:
  int ResetState() override {
    ++resets;
    return 0;
  }
  int resets = 0;
};

class RecordingViewer : public SceneViewerStub {
 public:
  HRESULT ExportImageSized(std::string path, int width, int height, int antiAlias, bool channel) override {
    renders.push_back({path, width, height, antiAlias, channel, camera.eye.x});
    for (const std::string& part : failing) {
      if (path.find(part) != std::string::npos) return E_FAIL;
    }
    return S_OK;
  }
  TirvaneEngineAPI::IOperaEngine* GetOperaEngine() override { return &engine; }
  TirvaneEngineAPI::ICameraControl* GetCameraControl() override { return &camera; }

  std::vector<RenderCall> renders;
  std::vector<std::string> failing;  // a render whose path holds one fails
  RecordingEngine engine;
  RecordingCamera camera;
};

class NamedScene : public FakeScene {
 public:
  std::string GetFileName() override { return "/scenes/Hall.kqv"; }
  CSceneTabManager* GetSceneTabManager() override { return &pages; }
  CSceneTabManager pages;
};

struct Box {
  std::string text, caption;
  UINT type;
};

struct Request {
  std::string initialName, filter, extension;
  bool overwritePrompt;
};

class ExportToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT type) {
      boxes.push_back({text, caption, type});
      if (answers.empty()) return IDNO;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  void TearDown() override { SetMessageBoxHandler(m_Previous); }

  ExportToolHost Host() {
    ExportToolHost host;
    host.scene = [this]() -> TirvaneEngineAPI::IScene* { return withScene ? &scene : nullptr; };
    host.chooseSavePath = [this](const std::string& name, const std::string& filter, const std::string& extension,
                                 bool overwrite) -> std::optional<std::string> {
      requests.push_back({name, filter, extension, overwrite});
      if (chosen.empty()) return std::nullopt;
      std::optional<std::string> path = chosen.front();
      chosen.pop_front();
      return path;
    };
    host.open = [this](const std::string& target) { opened.push_back(target); };
    return host;
  }
  template <class Tool>
  ref_pointer<Tool> Make(bool channel) {
    return ref_pointer<Tool>(new Tool(1280, 720, 4, channel, viewer, Host()));
  }
  void AddPages(int count) {
    for (int i = 0; i < count; ++i) {
      RenderingParam page;
      page.CameraEye = VERTEX3D{static_cast<float>(i + 1), 0.0f, 0.0f};
      page.CameraCenter = VERTEX3D{static_cast<float>(i + 1), 1.0f, 0.0f};
      page.CameraUp = VERTEX3D{0.0f, 0.0f, 1.0f};
      page.FieldOfView = 40.0f + static_cast<float>(i);
      scene.pages.AddScene("page" + std::to_string(i + 1), page);
    }
  }
  static RenderCall Call(const std::string& path, bool channel, float eyeX = 0.0f) {
    return {path, 1280, 720, 4, channel, eyeX};
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const Box& box : boxes) out.push_back(box.caption + ": " + box.text);
    return out;
  }

  RecordingViewer viewer;
  NamedScene scene;
  bool withScene = true;
  std::deque<std::optional<std::string>> chosen;  // the dialog's answers; none is Cancel
  std::deque<int> answers;                        // the boxes' answers (No when used up)
  std::vector<Request> requests;
  std::vector<Box> boxes;
  std::vector<std::string> opened;

 private:
  MessageBoxHandler m_Previous;
};

const std::string kOpenFile = "Open the image: Would you like to open the file?";
const std::string kOpenChannel = "Open the image: Would you like to open the channel file?";
const std::string kFailed = "Process failed: Process failed";

TEST_F(ExportToolTest, TheConstructorKeepsTheChoiceAndTheAspect) {
  ref_pointer<COperaStateExportImage> tool = Make<COperaStateExportImage>(true);
  EXPECT_EQ(tool->GetWidth(), 1280);
  EXPECT_EQ(tool->GetHeight(), 720);
  EXPECT_EQ(tool->GetAntiAlias(), 4);
  EXPECT_TRUE(tool->HasChannel());
  EXPECT_FLOAT_EQ(tool->GetImageAspect(), 1280.0f / 720.0f);
}

TEST_F(ExportToolTest, WithoutASceneNeitherToolTakesAnyMessage) {
  withScene = false;
  ref_pointer<COperaStateExportImage> single = Make<COperaStateExportImage>(true);
  ref_pointer<COperaStateExportImageBatch> batch = Make<COperaStateExportImageBatch>(true);
  for (UINT message : {WM_LBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEMOVE}) {
    EXPECT_EQ(single->HandleMessages(nullptr, message, 0, 0), 0) << message;
    EXPECT_EQ(batch->HandleMessages(nullptr, message, 0, 0), 0) << message;
  }
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(viewer.engine.resets, 0);
}

TEST_F(ExportToolTest, TheRightButtonsReleaseEndsEitherToolWithoutADialog) {
  ref_pointer<COperaStateExportImage> single = Make<COperaStateExportImage>(false);
  ref_pointer<COperaStateExportImageBatch> batch = Make<COperaStateExportImageBatch>(false);
  for (TirvaneEngineAPI::OperaState* tool : {static_cast<TirvaneEngineAPI::OperaState*>(single.get()),
                                             static_cast<TirvaneEngineAPI::OperaState*>(batch.get())}) {
    for (UINT message : {WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_KEYDOWN, WM_MOUSEWHEEL}) {
      EXPECT_EQ(tool->HandleMessages(nullptr, message, 0, 0), 0) << message;
    }
    EXPECT_EQ(tool->HandleMessages(nullptr, WM_RBUTTONUP, 0, 0), 1);
  }
  EXPECT_EQ(viewer.engine.resets, 2);
  // The camera had the press; it lets go of it as well.
  EXPECT_EQ(viewer.camera.inputResets, 2);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(viewer.renders.empty());
}

TEST_F(ExportToolTest, TheDialogOffersANumberedNameThePngDefaultAndTheImageTypes) {
  ref_pointer<COperaStateExportImage> single = Make<COperaStateExportImage>(false);
  ref_pointer<COperaStateExportImageBatch> batch = Make<COperaStateExportImageBatch>(false);
  // Each name takes the next number of the counter every default name shares.
  const int next = std::stoi(MakeNumberedFileTitle("/x/Hall.kqv").substr(4)) + 1;
  EXPECT_EQ(single->HandleMessages(nullptr, WM_LBUTTONDOWN, 0, 0), 1);
  EXPECT_EQ(batch->HandleMessages(nullptr, WM_LBUTTONDOWN, 0, 0), 1);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].initialName, "Hall" + std::to_string(next));
  EXPECT_EQ(requests[1].initialName, "Hall" + std::to_string(next + 1));
  for (const Request& r : requests) {
    EXPECT_EQ(r.filter, AppString(163));
    EXPECT_EQ(r.extension, ".PNG");
  }
  EXPECT_EQ(AppString(163).rfind("JPG Image(.JPG)|*.jpg;*.JPG|PNG Image(.PNG)|", 0), 0u);
  // Only the single image asks before overwriting.
  EXPECT_TRUE(requests[0].overwritePrompt);
  EXPECT_FALSE(requests[1].overwritePrompt);
}

TEST_F(ExportToolTest, ASingleImageIsRenderedAskedAboutAndEndsTheTool) {
  const struct {
    const char* what;
    bool channel;
    std::deque<int> answers;
    std::vector<RenderCall> renders;
    std::vector<std::string> boxes;
    std::vector<std::string> opened;
  } cases[] = {
      {"no channel, not opened", false, {IDNO}, {Call("/img/Hall3.png", false)}, {kOpenFile}, {}},
      {"no channel, opened", false, {IDYES}, {Call("/img/Hall3.png", false)}, {kOpenFile}, {"/img/Hall3.png"}},
      // No to the first question still goes on with the channel image.
      {"channel, neither opened",
       true,
       {IDNO, IDNO},
       {Call("/img/Hall3.png", false), Call("/img/Hall3.png.Channel.png", true)},
       {kOpenFile, kOpenChannel},
       {}},
      {"channel, both opened",
       true,
       {IDYES, IDYES},
       {Call("/img/Hall3.png", false), Call("/img/Hall3.png.Channel.png", true)},
       {kOpenFile, kOpenChannel},
       {"/img/Hall3.png", "/img/Hall3.png.Channel.png"}},
  };
  for (const auto& c : cases) {
    viewer.renders.clear();
    boxes.clear();
    opened.clear();
    viewer.engine.resets = 0;
    answers = c.answers;
    chosen = {std::string("/img/Hall3.png")};
    ref_pointer<COperaStateExportImage> tool = Make<COperaStateExportImage>(c.channel);
    EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, 0, 0), 1) << c.what;
    EXPECT_EQ(viewer.renders, c.renders) << c.what;
    EXPECT_EQ(Captions(), c.boxes) << c.what;
    for (const Box& box : boxes) EXPECT_EQ(box.type, MB_YESNO) << c.what;
    EXPECT_EQ(opened, c.opened) << c.what;
    EXPECT_EQ(viewer.engine.resets, 1) << c.what;
  }
}

TEST_F(ExportToolTest, ACancelledDialogEndsTheSingleImageButKeepsTheBulkRender) {
  ref_pointer<COperaStateExportImage> single = Make<COperaStateExportImage>(false);
  EXPECT_EQ(single->HandleMessages(nullptr, WM_LBUTTONDOWN, 0, 0), 1);
  EXPECT_EQ(viewer.engine.resets, 1);
  AddPages(2);
  ref_pointer<COperaStateExportImageBatch> batch = Make<COperaStateExportImageBatch>(false);
  EXPECT_EQ(batch->HandleMessages(nullptr, WM_LBUTTONDOWN, 0, 0), 1);
  EXPECT_EQ(viewer.engine.resets, 1);
  // The next click asks again.
  chosen = {std::string("/out/Hall.png")};
  EXPECT_EQ(batch->HandleMessages(nullptr, WM_LBUTTONDOWN, 0, 0), 1);
  EXPECT_EQ(requests.size(), 3u);
  EXPECT_EQ(viewer.renders.size(), 2u);
  EXPECT_EQ(viewer.engine.resets, 2);
  EXPECT_TRUE(boxes.size() == 1 && Captions()[0] == kOpenFile);
}

TEST_F(ExportToolTest, AFailedRenderSaysSoAndKeepsTheToolForAnotherClick) {
  const struct {
    const char* what;
    bool channel;
    const char* failing;
    size_t renders;
  } cases[] = {{"the image", true, "Hall3.png", 1}, {"the channel image", true, "Channel", 2}};
  for (const auto& c : cases) {
    viewer.renders.clear();
    boxes.clear();
    viewer.engine.resets = 0;
    viewer.failing = {c.failing};
    chosen = {std::string("/img/Hall3.png")};
    ref_pointer<COperaStateExportImage> tool = Make<COperaStateExportImage>(c.channel);
    EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, 0, 0), 1) << c.what;
    EXPECT_EQ(viewer.renders.size(), c.renders) << c.what;
    ASSERT_FALSE(boxes.empty()) << c.what;
    EXPECT_EQ(Captions().back(), kFailed) << c.what;
    EXPECT_EQ(boxes.back().type, MB_YESNO) << c.what;
    EXPECT_EQ(viewer.engine.resets, 0) << c.what;
    // Another click with another file succeeds and ends the tool.
    viewer.failing.clear();
    chosen = {std::string("/img/Other.png")};
    EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, 0, 0), 1) << c.what;
    EXPECT_EQ(viewer.renders.back(), Call("/img/Other.png.Channel.png", true)) << c.what;
    EXPECT_EQ(viewer.engine.resets, 1) << c.what;
  }
}

TEST_F(ExportToolTest, TheBulkRenderWritesOneImagePerPageThenRestoresTheViewAndOffersTheFolder) {
  AddPages(2);
  RenderingParam& param = scene.GetRenderingParam();
  param.CameraEye = VERTEX3D{-5.0f, 0.0f, 0.0f};
  param.FieldOfView = 30.0f;
  viewer.camera.eye = param.CameraEye;
  chosen = {std::string("C:\\Images\\Hall.png")};
  answers = {IDYES};
  ref_pointer<COperaStateExportImageBatch> tool = Make<COperaStateExportImageBatch>(true);
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, 0, 0), 1);
  EXPECT_EQ(viewer.renders, (std::vector<RenderCall>{Call("C:\\Images\\Hall1.png", false, 1.0f),
                                                     Call("C:\\Images\\Hall1.png.Channel.png", true, 1.0f),
                                                     Call("C:\\Images\\Hall2.png", false, 2.0f),
                                                     Call("C:\\Images\\Hall2.png.Channel.png", true, 2.0f)}));
  EXPECT_EQ(viewer.camera.eye.x, -5.0f);
  EXPECT_EQ(param.FieldOfView, 30.0f);
  EXPECT_EQ(Captions(), std::vector<std::string>{kOpenFile});
  EXPECT_EQ(opened, std::vector<std::string>{"C:\\Images\\"});
  EXPECT_EQ(viewer.engine.resets, 1);

  // The numbering starts at 1 again with the next run.
  viewer.renders.clear();
  chosen = {std::string("/out/Room.jpg")};
  ref_pointer<COperaStateExportImageBatch> again = Make<COperaStateExportImageBatch>(false);
  EXPECT_EQ(again->HandleMessages(nullptr, WM_LBUTTONDOWN, 0, 0), 1);
  EXPECT_EQ(viewer.renders, (std::vector<RenderCall>{Call("/out/Room1.jpg", false, 1.0f),
                                                     Call("/out/Room2.jpg", false, 2.0f)}));
}

TEST_F(ExportToolTest, AFailedPageStopsTheBulkRenderThereAndKeepsTheTool) {
  AddPages(3);
  scene.GetRenderingParam().FieldOfView = 30.0f;
  viewer.camera.eye = VERTEX3D{-5.0f, 0.0f, 0.0f};
  viewer.failing = {"Hall2.png", "Hall1.png.Channel"};
  chosen = {std::string("/out/Hall.png")};
  ref_pointer<COperaStateExportImageBatch> tool = Make<COperaStateExportImageBatch>(true);
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, 0, 0), 1);
  // A failed channel image does not stop the pages; the failed page does.
  EXPECT_EQ(viewer.renders, (std::vector<RenderCall>{Call("/out/Hall1.png", false, 1.0f),
                                                     Call("/out/Hall1.png.Channel.png", true, 1.0f),
                                                     Call("/out/Hall2.png", false, 2.0f)}));
  EXPECT_EQ(Captions(), std::vector<std::string>{kFailed});
  // That page's view and parameters stay.
  EXPECT_EQ(viewer.camera.eye.x, 2.0f);
  EXPECT_EQ(scene.GetRenderingParam().FieldOfView, 41.0f);
  EXPECT_EQ(viewer.engine.resets, 0);
  EXPECT_TRUE(opened.empty());
}

TEST(ExportFrameBand, TheBandCoversTheImagesPartOfTheViewAtFullHeight) {
  const struct {
    float viewW, viewH, imageW, imageH, left, right;
  } cases[] = {
      {1000, 1000, 1920, 1080, 0.5f - 0.888889f, 0.5f + 0.888889f},  // wider than the view: all of it
      {2000, 1000, 1000, 2000, 0.75f, 1.25f},
      {1600, 900, 1600, 900, 0.0f, 1600.0f / 900.0f},
  };
  for (const auto& c : cases) {
    const ExportBand band = ExportFrameBand(c.viewW / c.viewH, c.imageW / c.imageH);
    EXPECT_NEAR(band.left, c.left, 1e-5f) << c.imageW << "x" << c.imageH;
    EXPECT_NEAR(band.right, c.right, 1e-5f) << c.imageW << "x" << c.imageH;
  }
}

}  // namespace
