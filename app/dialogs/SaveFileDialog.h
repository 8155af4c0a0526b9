#pragma once
// The toolkit's save-file dialog, owned by no window.
//
// Threads: the UI thread.

#include <optional>
#include <string>

struct SaveFileRequest {
  std::string initialName;  // the name the dialog starts with
  // The program's filter text: "name|patterns|name|patterns|...", trailing
  // bars allowed.
  std::string filter;
  // With its dot ("" for none): given to a chosen name without an
  // extension; the filter whose first pattern has it is shown first.
  std::string defaultExtension;
  bool overwritePrompt = true;  // ask before an existing file is chosen
};

// The chosen full path, none for Cancel. A name chosen without an extension
// gets the default one; when that file exists (and overwritePrompt is set)
// the user is asked before it is replaced, and No shows the dialog again.
std::optional<std::string> AskSavePath(const SaveFileRequest& request);

// The path, with the extension added when its file name has none.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

// The filter row (from 0) whose first pattern ends with the extension
// (case-insensitive), 0 when none does.
int FilterIndexOfExtension(const std::string& filter, const std::string& extension);
