#pragma once
// The launcher's work: unpack the files of a viewer package into a folder of
// its own (named by its content) inside the private folder "TirvanePlay"
// below the user's cache folder, under that folder's lock, and start the
// viewer that was written there on the package.
//
// Nothing is written before the whole table has been checked against the
// file; nothing is run unless every file was written. Every file is written
// into a fresh temporary file inside the folder and renamed over its name, so
// a link planted at a name is replaced, never followed, and a viewer of an
// earlier package that still runs keeps its own files.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/ViewerPackage.h"

namespace Launcher {

inline constexpr const char* kUnpackFolderName = "TirvanePlay";

// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache; "" when
// neither gives an absolute path.
std::string UserCacheFolder();

// The path of the running program (its package).
std::string OwnProgramPath();

// The entries the launcher writes (1 .. N-2) are bare, distinct file names,
// and there is a viewer besides the scene.
bool CheckUnpackEntries(const ViewerPackage::PackageIndex& index, std::string& error);

// Opens cacheFolder/TirvanePlay, creating it (and a missing cache folder) with
// mode 0700. Refused: a link or anything but a folder at that name, a folder
// of another user, a folder holding a file of another user. A folder of this
// user that others could enter is made private first. The descriptor, or -1
// with a message.
int OpenUnpackFolder(const std::string& cacheFolder, std::string& error);

// The name of a package's own folder inside the unpack folder: 32 hex digits
// of the SHA-256 of its whole content. "" with a message when it cannot be
// read.
std::string PackageFolderName(int packageFd, std::string& error);

// Opens the package's folder `name` inside the unpack folder like the unpack
// folder itself (created private, no link, this user's alone) and takes its
// lock, which is held while the descriptor stays open. -1 with a message.
int OpenPackageFolder(int unpackFolderFd, const std::string& name, std::string& error);

// Writes entries 1 .. N-2 of the package into the folder; the viewer (entry
// 1) is made executable, the others are readable by this user only. What was
// written as the viewer goes to *viewer when given.
bool UnpackEntries(int packageFd, const ViewerPackage::PackageIndex& index, int folderFd, std::string& error,
                   struct stat* viewer = nullptr);

// True when the folder's file `name` is still the file that was written.
bool IsFileWritten(int folderFd, const std::string& name, const struct stat& written, std::string& error);

// Starts the viewer with the package path as its only argument (an argument
// vector, no shell); the viewer's process id goes to *pid.
bool StartViewer(const std::string& viewerPath, const std::string& packagePath, pid_t* pid, std::string& error);

// The whole launcher: check the package at packagePath, unpack it below
// cacheFolder and start its viewer. False with a message, having run
// nothing, when any step fails. The viewer is not waited for; its process id
// goes to *viewerPid when that is given.
bool UnpackPackage(const std::string& packagePath, const std::string& cacheFolder, std::string& error,
                   pid_t* viewerPid = nullptr);

}  // namespace Launcher
