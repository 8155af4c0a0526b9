#include "app/dialogs/SaveFileDialog.h"

#include <wx/filedlg.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "app/core/AppStrings.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

namespace {

constexpr unsigned kStrReplaceFile = 57390;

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

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  return GetFileExtension(path).empty() ? path + extension : path;
}

std::string ExtensionOfFilter(const std::string& filter, int index, const std::string& defaultExtension) {
  const std::vector<std::string> parts = SplitBars(WithoutTrailingBars(filter));
  const size_t row = 2 * static_cast<size_t>(std::max(index, 0)) + 1;
  const std::string first = row < parts.size() ? parts[row].substr(0, parts[row].find(';')) : "";
  const std::string wanted = Lower(defaultExtension);
  const std::string lower = Lower(first);
  // The default extension under its own row (and when there are no rows).
  if (!wanted.empty() && (parts.size() < 2 || (lower.size() >= wanted.size() &&
                                                  lower.compare(lower.size() - wanted.size(), wanted.size(), wanted) == 0)))
    return defaultExtension;
  const size_t dot = first.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string extension = first.substr(dot);
  if (extension.size() < 2 || extension.find_first_of("*?") != std::string::npos) return "";
  return extension;
}

std::string WithExtension(const std::string& name, const std::string& extension) {
  if (extension.empty()) return name;
  return RemoveFileExtension(name) + extension;
}

std::optional<std::string> AskSavePath(const SaveFileRequest& request) {
  const std::string wildcard = WithoutTrailingBars(request.filter);
  const int shownFilter = FilterIndexOfExtension(wildcard, request.defaultExtension);
  // The offered name is of the type of the filter shown with it: a name
  // without an extension gets the filter's (the toolkit would otherwise
  // give it the first filter's while the filters are set up).
  std::string name = request.initialName, folder;
  if (!name.empty() && GetFileExtension(name).empty())
    name = WithExtension(name, ExtensionOfFilter(wildcard, shownFilter, request.defaultExtension));
  for (;;) {
    std::string chosen;
    int chosenFilter = shownFilter;
    {
      // Gone before any question is asked over it.
      wxFileDialog dialog(nullptr, wxFileSelectorPromptStr, wxString::FromUTF8(folder), wxString::FromUTF8(name),
                          wxString::FromUTF8(wildcard),
                          wxFD_SAVE | (request.overwritePrompt ? wxFD_OVERWRITE_PROMPT : 0));
      dialog.SetFilterIndex(shownFilter);
      if (!name.empty()) dialog.SetFilename(wxString::FromUTF8(name));
      if (dialog.ShowModal() != wxID_OK) return std::nullopt;
      chosen = dialog.GetPath().ToStdString(wxConvUTF8);
      chosenFilter = dialog.GetFilterIndex();
    }
    const std::string extension = ExtensionOfFilter(wildcard, chosenFilter, request.defaultExtension);
    const std::string path = WithDefaultExtension(chosen, extension.empty() ? request.defaultExtension : extension);
    // The dialog asked about the name as typed; the file with the extension
    // given to it is asked about here, and No goes back to the dialog.
    const bool askAgain = request.overwritePrompt && path != chosen && std::filesystem::exists(path);
    if (!askAgain) return path;
    const std::string question = FormatAppString(kStrReplaceFile, GetFileNameFromPath(path).c_str());
    if (MessageBoxA(nullptr, question.c_str(), NoticeCaption().c_str(), MB_YESNO | MB_ICONWARNING) == IDYES) return path;
    name = GetFileNameFromPath(path);
    GetFolderFromPath(path, folder);
  }
}
