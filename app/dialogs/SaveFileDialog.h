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

// The chosen full path, none for Cancel.
std::optional<std::string> AskSavePath(const SaveFileRequest& request);

// The filter row (from 0) whose first pattern ends with the extension
// (case-insensitive), 0 when none does.
int FilterIndexOfExtension(const std::string& filter, const std::string& extension);
