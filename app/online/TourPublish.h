#pragma once
// Publishing the 360° tour to the web gallery: the user's account and free
// space are asked of the gallery (the web service of the settings
// "WebServiceHost", "WebServicePort"), the cube faces, the top view and the
// tour description are written into a fresh folder under the temporary
// folder, and the uploader program "Vellup" beside the program is started
// on it (not waited for). The gallery's login page opens where the account
// or its space is missing.
//
// Threads: the UI thread.

#include <cstdint>
#include <string>
#include <vector>

namespace TirvaneEngineAPI {
class iTirvaneEngine;
}

// What publishing asks of the program.
class ITourPublishHost {
 public:
  virtual ~ITourPublishHost() = default;
  virtual size_t HotSpotCount() = 0;
  // A message box with the program's text of id (no caption of its own).
  virtual void Message(unsigned id) = 0;
  // The description of the tour (the input dialog with prompt 215, text
  // holding the initial text); false for Cancel.
  virtual bool AskDescription(std::string& text) = 0;
  virtual void OpenPage(const std::string& url) = 0;
  // The faces (size 1024), "topview.jpg" (240 x 480) and "config.xml" into
  // folder; the face names in export order and the bytes of the faces, -1
  // on failure with the reason in error.
  virtual int64_t ExportTour(const std::string& folder, std::vector<std::string>& names, std::string* error) = 0;
  // A failed export, with its reason.
  virtual void Failure(const std::string& why) = 0;
  // Starts the program with the arguments, without waiting.
  virtual bool StartUploader(const std::vector<std::string>& argv) = 0;
};

enum class PublishResult { kNoHotSpot, kNoGallery, kNotLoggedIn, kCancelled, kExportFailed, kNoSpaceInfo, kTooLittleSpace, kStarted };

struct TourPublishPlace {
  std::string tempFolder;     // ends with '/'
  std::string programFolder;  // ends with '/'
  std::string dateText;       // today as "%y%m%d"
};

// Today as "%y%m%d" (local time).
std::string TodayText();
// The gallery's login page for the date text; empty without a host.
std::string GalleryPageUrl(TirvaneEngineAPI::iTirvaneEngine& engine, const std::string& dateText);
// Letters and digits kept, white space to '+', every other byte "%XX".
std::string EncodeDescription(const std::string& text);

// The command; argv (when given) gets the uploader's arguments.
PublishResult PublishTour(TirvaneEngineAPI::iTirvaneEngine& engine, ITourPublishHost& host,
                          const TourPublishPlace& place, std::vector<std::string>* argv = nullptr);
