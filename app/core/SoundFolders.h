#pragma once
// The setting "AudioFilePath": the folders whose WAV files make the
// program's sound library, each followed by "|" (for example
// "/snd/a|/home/b|"). Reading stops at the first empty piece, so a last
// folder without its "|" and everything after "||" are not read.

#include <string>
#include <vector>

std::vector<std::string> SplitSoundFolders(const std::string& value);
// Every folder followed by "|".
std::string JoinSoundFolders(const std::vector<std::string>& folders);
