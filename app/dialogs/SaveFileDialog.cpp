#include "app/dialogs/SaveFileDialog.h"

#include <wx/filedlg.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/Paths.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

std::string WithoutTrailingBars(std::string text) {
  while (!text.empty() && text.back() == '|') text.pop_back();
  return text;
}

}  // namespace

int FilterIndexOfExtension(const std::string& filter, const std::string& extension) {
  if (extension.empty()) return 0;
  const std::vector<std::string> parts = SplitBars(WithoutTrailingBars(filter));
  const std::string wanted = Lower(extension);
  for (size_t i = 1; i < parts.size(); i += 2) {
    const std::string first = Lower(parts[i].substr(0, parts[i].find(';')));
    if (first.size() >= wanted.size() && first.compare(first.size() - wanted.size(), wanted.size(), wanted) == 0) {
      return static_cast<int>(i / 2);
    }
  }
  return 0;
}

std::optional<std::string> AskSavePath(const SaveFileRequest& request) {
  const std::string wildcard = WithoutTrailingBars(request.filter);
  wxFileDialog dialog(nullptr, wxFileSelectorPromptStr, wxEmptyString, wxString::FromUTF8(request.initialName),
                      wxString::FromUTF8(wildcard),
                      wxFD_SAVE | (request.overwritePrompt ? wxFD_OVERWRITE_PROMPT : 0));
  dialog.SetFilterIndex(FilterIndexOfExtension(wildcard, request.defaultExtension));
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  std::string path = dialog.GetPath().ToStdString(wxConvUTF8);
  if (GetFileExtension(path).empty()) path += request.defaultExtension;
  return path;
}
