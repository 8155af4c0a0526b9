#pragma once
// The engine asks for a file to open through one function; a program
// installs a handler that shows its toolkit's dialog. Without a handler the
// request is refused as a cancelled dialog (nothing is chosen). Tests
// install a handler that answers for the user.

#include <functional>
#include <string>

// filterName: the text of the file type ("Skeletal animation (.dae)"),
// pattern: its pattern ("*.dae"). True with path set when a file was chosen.
using OpenFileHandler = std::function<bool(const std::string& filterName, const std::string& pattern, std::string& path)>;

// Installs the handler (an empty one removes it) and returns the one before.
OpenFileHandler SetOpenFileHandler(OpenFileHandler handler);
bool ShowOpenFileDialog(const std::string& filterName, const std::string& pattern, std::string& path);
