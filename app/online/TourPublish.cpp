#include "app/online/TourPublish.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "api/EngineRoot.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppStrings.h"
#include "platform/Guid.h"

namespace {

// Texts of the command.
constexpr unsigned kNoHotSpotText = 212, kSerialsText = 213, kLoginText = 313,
                   kNoGalleryText = 57364, kNoSpaceInfoText = 57362, kTooLittleSpaceText = 57363;

std::string NewTourFolderName() {
  const _GUID g = NewGuid();
  char text[40];
  std::snprintf(text, sizeof text, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

}  // namespace

std::string TodayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%y%m%d", &local);
  return text;
}

std::string GalleryPageUrl(TirvaneEngineAPI::iTirvaneEngine& engine, const std::string& dateText) {
  const std::string host = engine.GetRegString(SettingNames::kWebServiceHost);
  if (host.empty()) return {};
  return "http://" + host + ":2223//ForTirvaPhpProject//user_login.php?code=" +
         EncodeDescription(engine.GetLoginCode(dateText));
}

std::string EncodeDescription(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else if (std::isspace(c)) {
      out += '+';
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

PublishResult PublishTour(TirvaneEngineAPI::iTirvaneEngine& engine, ITourPublishHost& host,
                          const TourPublishPlace& place, std::vector<std::string>* argvOut) {
  if (host.HotSpotCount() == 0) {
    host.Message(kNoHotSpotText);
    return PublishResult::kNoHotSpot;
  }
  const std::string page = GalleryPageUrl(engine, place.dateText);
  if (page.empty()) {
    host.Message(kNoGalleryText);
    return PublishResult::kNoGallery;
  }
  const int userId = engine.GetUserLogin(place.dateText);
  if (userId < 0) {
    host.Message(kLoginText);
    host.OpenPage(page);
    return PublishResult::kNotLoggedIn;
  }
  std::string text = AppString(kSerialsText);
  if (!host.AskDescription(text)) return PublishResult::kCancelled;
  const std::string description = EncodeDescription(text);
  const std::string userFolder = engine.GetUserDir(userId) + "//";
  const std::string serverFolder = "/ForTirvaPhpProject/UserSpaces/" + userFolder;
  const std::string folder = place.tempFolder + NewTourFolderName() + "/";
  std::vector<std::string> names;
  std::string error;
  const int64_t total = host.ExportTour(folder, names, &error);
  if (total < 0) {
    host.Failure(error);
    return PublishResult::kExportFailed;
  }
  const int64_t kilobytes = total / 1024;
  const int space = engine.GetUserSpaces(userId);
  if (space == -1) {
    host.Message(kNoSpaceInfoText);
    return PublishResult::kNoSpaceInfo;
  }
  if (space < kilobytes) {
    host.Message(kTooLittleSpaceText);
    host.OpenPage(page);
    return PublishResult::kTooLittleSpace;
  }
  const std::string request = engine.GenCubeRequest(userId, description, userFolder,
                                                     static_cast<unsigned>(names.size() / 6),
                                                     static_cast<unsigned>(kilobytes));
  // One argument per item: nothing of the description or the server's
  // answers is ever split or read by a shell.
  std::vector<std::string> argv{place.programFolder + "Vellup", folder, serverFolder, request};
  argv.insert(argv.end(), names.begin(), names.end());
  argv.push_back("topview.jpg");
  argv.push_back("config.xml");
  host.StartUploader(argv);
  if (argvOut) *argvOut = argv;
  return PublishResult::kStarted;
}
