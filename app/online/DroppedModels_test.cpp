// Dropped-model downloads against a model library on the loopback
// interface: the address check, the transfer with its limits, the worker's
// queue with progress, reuse of a downloaded file, and cancelling.

#include "app/online/DroppedModels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/online/TestModelLibrary.h"
#include "foundation/system/WebService.h"
#include "testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TestModelLibrary;

std::string ModelBytes(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131u + 7u) & 0xFF);
  return bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The files of a folder (no temporary file may stay behind).
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TypeQuery WebServiceQuery() {
  return [](const std::string& body, std::string& reply, const std::string& host, int port, const std::string& path,
            const std::string& verb) { return static_cast<long>(RemoteCall(body, reply, host, port, path, verb)); };
}

TEST(DroppedModelTest, OnlyMemberPagesOfTheLibraryServerAreAccepted) {
  const ModelLibraryConfig config{"models.example", 8787};
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"http://models.example:8787/member/chair.htm?member=do", true},
      {"http://models.example:8787/member/x?a=1&member=do;sid=4", true},
      {"http://models.example:8787/member/chair.htm", false},             // no "member=do"
      {"http://models.example:8788/member/chair.htm?member=do", false},   // another port
      {"http://other.example:8787/member/chair.htm?member=do", false},    // another server
      {"HTTP://models.example:8787/member/chair.htm?member=do", false},   // the prefix is exact
      {"http://models.example:8787/Member/chair.htm?member=do", false},
      {"https://models.example:8787/member/chair.htm?member=do", false},
      {"http://models.example:8787/member/a b?member=do", false},         // a blank
      {"http://models.example:8787/member/a\n?member=do", false},         // a control character
      {"http://models.example:8787/member/$(id);rm?member=do", true},      // only ever data
  };
  for (const auto& c : cases) EXPECT_EQ(IsModelLibraryUrl(config, c.url), c.accepted) << c.url;
  EXPECT_FALSE(IsModelLibraryUrl(ModelLibraryConfig{}, "http://:8787/member/?member=do"));
}

TEST(DroppedModelTest, TheLocalNameIsOneFileNamePerAddress) {
  // Many addresses give a digest text whose Base64 would hold a '/'.
  for (int i = 0; i < 200; ++i) {
    const std::string url = "http://h:8787/member/m" + std::to_string(i) + "?member=do";
    const std::string name = DroppedModelFileName("/tmp/", url, "KMZ");
    ASSERT_EQ(name.rfind("/tmp/", 0), 0u);
    EXPECT_EQ(name.find('/', 5), std::string::npos) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".KMZ");
    EXPECT_EQ(name, DroppedModelFileName("/tmp", url, "KMZ"));
  }
}

// The transfer on its own: what arrives whole is renamed into place; every
// failure leaves the destination as it was and no temporary file.
TEST(UrlDownloadTest, LimitsRedirectsAndFailuresLeaveNoPartialFile) {
  const std::string model = ModelBytes(300000);
  TestModelLibrary library(model);
  const std::string base = "http://127.0.0.1:" + std::to_string(library.Port()) + "/member/";
  const struct {
    const char* name;
    std::string url;
    int64_t maxBytes;
    DownloadStatus status;
    const char* says;
  } cases[] = {
      {"whole", base + "m?member=do", 1 << 20, DownloadStatus::kDone, ""},
      {"announced too large", base + "m?member=do", 1000, DownloadStatus::kTooLarge, "larger than the limit"},
      {"sends too much", base + "endless?member=do", 1 << 20, DownloadStatus::kTooLarge, "larger than the limit"},
      {"stalls", base + "stall?member=do", 1 << 20, DownloadStatus::kStalled, "sent nothing for 1 seconds"},
      {"redirects without end", base + "bounce?member=do", 1 << 20, DownloadStatus::kFailed, "redirect"},
      {"missing", base + "missing?member=do", 1 << 20, DownloadStatus::kFailed, "404"},
      {"another scheme", "file:///etc/passwd", 1 << 20, DownloadStatus::kRefusedAddress, "not an http"},
  };
  for (const auto& c : cases) {
    const std::string dir = testing_support::MakeTempSubdir("download");
    const std::string destination = dir + "model.KMZ";
    { std::ofstream(destination) << "kept"; }
    DownloadLimits limits;
    limits.maxBytes = c.maxBytes;
    limits.stallSeconds = 1;
    std::vector<int64_t> seen;
    const auto start = std::chrono::steady_clock::now();
    const DownloadOutcome out = DownloadUrlToFile(c.url, destination, limits, [&](int64_t received, int64_t) {
      seen.push_back(received);
      return true;
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
    EXPECT_EQ(out.status, c.status) << c.name << ": " << out.message;
    EXPECT_NE(out.message.find(c.says), std::string::npos) << c.name << ": " << out.message;
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"model.KMZ"}) << c.name;
    EXPECT_EQ(ReadFile(destination), c.status == DownloadStatus::kDone ? model : "kept") << c.name;
    if (c.status == DownloadStatus::kDone) {
      EXPECT_EQ(seen.back(), static_cast<int64_t>(model.size()));
    }
  }
}

TEST(UrlDownloadTest, AProgressThatSaysStopCancelsTheTransfer) {
  TestModelLibrary library(ModelBytes(2 << 20), 4096);
  const std::string dir = testing_support::MakeTempSubdir("download");
  const DownloadOutcome out = DownloadUrlToFile(library.PageUrl("m"), dir + "m.KMZ", DownloadLimits{},
                                                [](int64_t received, int64_t) { return received < 50000; });
  EXPECT_EQ(out.status, DownloadStatus::kCancelled);
  EXPECT_TRUE(FilesIn(dir).empty());
}

class DropQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = testing_support::MakeTempSubdir("drops"); }
  std::unique_ptr<CDropDownloads> MakeQueue(TestModelLibrary& library) {
    auto queue = std::make_unique<CDropDownloads>(ModelLibraryConfig{"127.0.0.1", library.Port()}, WebServiceQuery(),
                                                  folder);
    DownloadLimits limits;
    limits.stallSeconds = 1;
    limits.maxBytes = 4 << 20;
    queue->SetLimits(limits);
    return queue;
  }
  // Imports what has arrived; the paths and points inserted.
  std::vector<std::pair<std::string, VERTEX3D>> Import(CDropDownloads& queue, int* failures = nullptr) {
    std::vector<std::pair<std::string, VERTEX3D>> inserted;
    queue.ImportDownloaded(
        [&](const std::string& path, const VERTEX3D& at) {
          inserted.emplace_back(path, at);
          return fs::exists(path);
        },
        [&] {
          if (failures) ++*failures;
        });
    return inserted;
  }
  std::string folder;
};

TEST_F(DropQueueTest, TwoDropsOfOneModelDownloadItOnceAndArriveAtTheirOwnPoints) {
  const std::string model = ModelBytes(600000);
  TestModelLibrary library(model, 8192);
  auto queue = MakeQueue(library);
  std::vector<float> progress;
  std::mutex seen;
  CDropDownloads* q = queue.get();
  queue->SetWakeUp([&] {
    std::lock_guard<std::mutex> lock(seen);
    progress.push_back(q->GetProgress().current);
  });
  const std::string url = library.PageUrl("chair.htm");
  ASSERT_TRUE(queue->QueueDroppedUrl(url, VERTEX3D(1, 2, 3)));
  ASSERT_TRUE(queue->QueueDroppedUrl(url, VERTEX3D(4, 5, 6)));
  EXPECT_FALSE(queue->QueueDroppedUrl("http://elsewhere:8787/member/x?member=do", VERTEX3D(0, 0, 0)));
  EXPECT_TRUE(queue->GetProgress().active);
  std::vector<std::pair<std::string, VERTEX3D>> inserted;
  ASSERT_TRUE(WaitFor([&] {
    for (auto& i : Import(*queue)) inserted.push_back(i);
    return inserted.size() == 2;
  }));
  const std::string local = DroppedModelFileName(folder, url, "KMZ");  // the reply "model.kmz" is upper-cased
  EXPECT_EQ(inserted[0].first, local);
  EXPECT_EQ(inserted[1].first, local);
  EXPECT_EQ(inserted[0].second.x, 1);
  EXPECT_EQ(inserted[1].second.x, 4);
  EXPECT_EQ(ReadFile(local), model);
  EXPECT_EQ(library.CountRequests("POST /member/chair.htm?member=do;jsessionid=7"), 2u);
  // The session part after ';' is cut from the download address.
  EXPECT_EQ(library.CountRequests("GET /member/chair.htm?member=do&FromApp=Tirvane30 "), 1u);
  for (const auto& r : library.Requests())
    if (r.rfind("POST", 0) == 0) {
      EXPECT_NE(r.find("\r\n\r\nCheckExtName=1"), std::string::npos);
    }
  std::lock_guard<std::mutex> lock(seen);
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](float p) { return p > 0.05f && p < 0.95f; }));
  EXPECT_FALSE(queue->GetProgress().active);
}

TEST_F(DropQueueTest, AnUnknownTypeIsNotDownloadedAndItsInsertionFails) {
  TestModelLibrary library(ModelBytes(1000));
  auto queue = MakeQueue(library);
  ASSERT_TRUE(queue->QueueDroppedUrl(library.PageUrl("page", "html"), VERTEX3D(0, 0, 0)));
  int failures = 0;
  ASSERT_TRUE(WaitFor([&] {
    Import(*queue, &failures);
    return failures == 1;
  }));
  EXPECT_EQ(library.CountRequests("GET "), 0u);
  EXPECT_TRUE(FilesIn(folder).empty());
}

TEST_F(DropQueueTest, AServerThatStallsOrSendsTooMuchIsCutOffAndSaysWhy) {
  TestModelLibrary library(ModelBytes(1000));
  auto queue = MakeQueue(library);
  for (const char* page : {"stall.htm", "endless.htm"}) {
    ASSERT_TRUE(queue->QueueDroppedUrl(library.PageUrl(page), VERTEX3D(0, 0, 0)));
    std::string error;
    ASSERT_TRUE(WaitFor([&] { return !(error = queue->TakeLastError()).empty(); }, 30)) << page;
    EXPECT_NE(error.find(page), std::string::npos) << error;
    EXPECT_TRUE(error.find("sent nothing") != std::string::npos || error.find("larger than") != std::string::npos)
        << error;
    EXPECT_TRUE(Import(*queue).empty());
    EXPECT_FALSE(queue->GetProgress().active);
  }
  EXPECT_TRUE(FilesIn(folder).empty());
}

TEST_F(DropQueueTest, CancellingAbortsTheRunningDownloadAndForgetsTheQueue) {
  TestModelLibrary library(ModelBytes(3 << 20), 2048);
  auto queue = MakeQueue(library);
  ASSERT_TRUE(queue->QueueDroppedUrl(library.PageUrl("a"), VERTEX3D(0, 0, 0)));
  ASSERT_TRUE(queue->QueueDroppedUrl(library.PageUrl("b"), VERTEX3D(0, 0, 0)));
  ASSERT_TRUE(WaitFor([&] { return queue->GetProgress().current > 0.0f; }));
  const auto start = std::chrono::steady_clock::now();
  queue->CancelDownloads();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(queue->IsWorkerRunning());
  EXPECT_FALSE(queue->GetProgress().active);
  EXPECT_TRUE(queue->TakeLastError().empty()) << "a cancel is no failure";
  EXPECT_TRUE(FilesIn(folder).empty());
  // A drop after the cancel starts a new worker.
  ASSERT_TRUE(queue->QueueDroppedUrl(library.PageUrl("c"), VERTEX3D(0, 0, 0)));
  EXPECT_TRUE(queue->IsWorkerRunning());
}

TEST_F(DropQueueTest, AfterAStopTheQueuedModelsGoOnOnceResumed) {
  TestModelLibrary library(ModelBytes(3 << 20), 2048);
  auto queue = MakeQueue(library);
  ASSERT_TRUE(queue->QueueDroppedUrl(library.PageUrl("a"), VERTEX3D(0, 0, 0)));
  ASSERT_TRUE(queue->QueueDroppedUrl(library.PageUrl("b"), VERTEX3D(1, 2, 3)));
  ASSERT_TRUE(WaitFor([&] { return queue->GetProgress().current > 0.0f; }));
  queue->StopWorker();
  EXPECT_FALSE(queue->IsWorkerRunning());
  EXPECT_EQ(queue->GetProgress().queued, 1u) << "the model on its way is forgotten, the next one stays";
  queue->ResumeWorker();
  std::vector<std::pair<std::string, VERTEX3D>> inserted;
  ASSERT_TRUE(WaitFor([&] {
    const auto more = Import(*queue);
    inserted.insert(inserted.end(), more.begin(), more.end());
    return !inserted.empty();
  }));
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0].first, DroppedModelFileName(folder, library.PageUrl("b"), "KMZ"));
  EXPECT_FALSE(queue->GetProgress().active);
  // With nothing queued no worker is started.
  queue->StopWorker();
  queue->ResumeWorker();
  EXPECT_FALSE(queue->IsWorkerRunning());
}

}  // namespace
