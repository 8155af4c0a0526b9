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

// The chosen full path, none for Cancel. The name offered carries the
// extension of the filter shown first; a name chosen without an extension
// gets that of the filter chosen (the default one under its own filter);
// when that file exists (and overwritePrompt is set) the user is asked
// before it is replaced, and No shows the dialog again.
std::optional<std::string> AskSavePath(const SaveFileRequest& request);

// The extension (with its dot) that a name takes under the filter row:
// the default extension under the row FilterIndexOfExtension gives for it,
// else the extension of the row's first pattern ("" for "*" or "*.*").
std::string ExtensionOfFilter(const std::string& filter, int index, const std::string& defaultExtension);

// The name with its extension replaced by (or, without one, given)
// extension; unchanged when extension is empty.
std::string WithExtension(const std::string& name, const std::string& extension);

// The path, with the extension added when its file name has none.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

// The filter row (from 0) whose first pattern ends with the extension
// (case-insensitive), 0 when none does.
int FilterIndexOfExtension(const std::string& filter, const std::string& extension);
