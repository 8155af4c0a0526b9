// Publishing the tour against a gallery on the loopback interface: the
// account, the free space and the folder are asked of it, and the uploader
// gets one argument per item; each refusal ends with its message.

#include "app/online/TourPublish.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "api/EngineRoot.h"
#include "api/iTirvaneEngine.h"
#include "foundation/system/TestHttpServer.h"
#include "testing/TestSupport.h"

namespace {

// A gallery that answers its three scripts.
class Gallery {
 public:
  Gallery()
      : server([this](int s, const std::string& request, const std::atomic<bool>&) {
          const std::string line = request.substr(0, request.find("\r\n"));
          std::string body = "00";
          if (line.find("getUserLogin.php") != std::string::npos) body = login;
          if (line.find("getUserSpaces.php") != std::string::npos) body = space;
          if (line.find("getUserDir.php") != std::string::npos) body = "alice";
          testing_support::LoopbackServer::WriteAll(
              s, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        }) {}
  std::string login = "42";
  std::string space = "5000";
  testing_support::LoopbackServer server;
};

class FakeHost : public ITourPublishHost {
 public:
  size_t HotSpotCount() override { return spots; }
  void Message(unsigned id) override { messages.push_back(id); }
  bool AskDescription(std::string& text) override {
    asked = text;
    text = "My house & garden";
    return answer;
  }
  void OpenPage(const std::string& url) override { pages.push_back(url); }
  int64_t ExportTour(const std::string& folder, std::vector<std::string>& names, std::string*) override {
    exportedTo = folder;
    for (int i = 0; i < 12; ++i) names.push_back("_cube" + std::to_string(i / 6) + "face" + std::to_string(i % 6) + ".jpg");
    return 1049600;  // 1025 kB
  }
  void Failure(const std::string&) override {}
  bool StartUploader(const std::vector<std::string>& argv) override {
    started = argv;
    return true;
  }
  size_t spots = 2;
  bool answer = true;
  std::vector<unsigned> messages;
  std::vector<std::string> pages, started;
  std::string asked, exportedTo;
};

TEST(TourPublishTest, TheGalleryIsAskedAndEachRefusalEndsWithItsMessage) {
  Gallery gallery;
  TirvaneEngineAPI::iTirvaneEngine* engine = InitGlobalEngineObject(nullptr);
  ASSERT_NE(engine, nullptr);
  const TourPublishPlace place{"/tmp/t/", "/opt/tirvane/", "261229"};
  const struct {
    const char* name;
    size_t spots;
    bool host;
    const char* login;
    const char* space;
    bool answer;
    PublishResult result;
    std::vector<unsigned> messages;
    bool page;
  } cases[] = {
      {"no hot spot", 0, true, "42", "5000", true, PublishResult::kNoHotSpot, {212}, false},
      {"no gallery set", 2, false, "42", "5000", true, PublishResult::kNoGallery, {57364}, false},
      {"not logged in", 2, true, "00", "5000", true, PublishResult::kNotLoggedIn, {313}, true},
      {"cancelled", 2, true, "42", "5000", false, PublishResult::kCancelled, {}, false},
      {"no space information", 2, true, "42", "x", true, PublishResult::kNoSpaceInfo, {57362}, false},
      {"1024 kB for 1025", 2, true, "42", "1024", true, PublishResult::kTooLittleSpace, {57363}, true},
      {"room enough", 2, true, "42", "1025", true, PublishResult::kStarted, {}, false},
  };
  for (const auto& c : cases) {
    engine->SetRegString(SettingNames::kWebServiceHost, c.host ? "127.0.0.1" : "");
    engine->SetRegDword(SettingNames::kWebServicePort, static_cast<DWORD>(gallery.server.Port()));
    gallery.login = c.login;
    gallery.space = c.space;
    FakeHost host;
    host.spots = c.spots;
    host.answer = c.answer;
    std::vector<std::string> argv;
    EXPECT_EQ(PublishTour(*engine, host, place, &argv), c.result) << c.name;
    EXPECT_EQ(host.messages, c.messages) << c.name;
    ASSERT_EQ(host.pages.size(), c.page ? 1u : 0u) << c.name;
    if (c.page) {
      EXPECT_EQ(host.pages[0].rfind("http://127.0.0.1:2223//ForTirvaPhpProject//user_login.php?code=", 0), 0u);
      EXPECT_EQ(host.pages[0].substr(host.pages[0].size() - 6), "261229") << "the code ends with the date";
    }
    if (c.result != PublishResult::kStarted) {
      EXPECT_TRUE(host.started.empty()) << c.name;
    }
  }
  // The last case started the uploader.
  FakeHost host;
  engine->SetRegString(SettingNames::kWebServiceHost, "127.0.0.1");
  std::vector<std::string> argv;
  ASSERT_EQ(PublishTour(*engine, host, place, &argv), PublishResult::kStarted);
  EXPECT_EQ(host.asked, "Panoramic View Serials");
  ASSERT_EQ(host.started.size(), 4u + 12u + 2u);
  EXPECT_EQ(host.started[0], "/opt/tirvane/Vellup");
  EXPECT_EQ(host.started[1], host.exportedTo);
  EXPECT_EQ(host.started[1].rfind("/tmp/t/", 0), 0u);
  EXPECT_EQ(host.started[1].size(), 7u + 32u + 1u) << "a new GUID's folder";
  EXPECT_EQ(host.started[2], "/ForTirvaPhpProject/UserSpaces/alice//");
  EXPECT_EQ(host.started[3], "/ForTirvaPhpProject/api/swf_add_process.php?user_id=42&description=My+house+%26+garden"
                             "&url=alice//&hotnum=2&imgSize=1025");
  EXPECT_EQ(host.started[4], "_cube0face0.jpg");
  EXPECT_EQ(host.started[16], "topview.jpg");
  EXPECT_EQ(host.started[17], "config.xml");
  EXPECT_EQ(argv, host.started);
  engine->SetRegString(SettingNames::kWebServiceHost, "");
}

TEST(TourPublishTest, DescriptionsAreEncodedByteByByte) {
  EXPECT_EQ(EncodeDescription("Ab9 x\ty"), "Ab9+x+y");
  EXPECT_EQ(EncodeDescription("a&b=c/\xe5"), "a%26b%3Dc%2F%E5");
  EXPECT_EQ(TodayText().size(), 6u);
}

}  // namespace
