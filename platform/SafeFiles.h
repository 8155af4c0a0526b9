#pragma once
// Files that are written beside their target and renamed over it, so that a
// failed or killed save never leaves a half-written file in its place.
//
// Temporary files are named <target>.<tag>-<unique>, created exclusively
// (never through a link, never a name someone else made) and kept locked
// (flock) by the writing process while it lives; a later save of the same
// target removes the ones no live process holds.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

// Opens a regular file for reading (links followed); null for anything else
// (a FIFO or a device would block or never end) or when it cannot be opened.
// size, when given, receives the file's length.
std::FILE* OpenRegularFileForReading(const std::string& path, uint64_t* size = nullptr);
// True when path names something that exists but is no regular file (a
// folder, FIFO, device or socket; links followed).
bool IsExistingNonRegularFile(const std::string& path);
// Why a file that a reader could not take is unreadable, for a message that
// names the file and the reason: the system's reason when it cannot be
// opened for reading (missing, no permission ...), "it is a folder", "it is
// no regular file", "the file is empty", and for a file that opens but
// could not be read as what it should hold, "the file is damaged or holds
// no " + what. Nothing is read; a FIFO is never opened.
std::string WhyUnreadable(const std::string& path, const std::string& what);

// The file a save of path replaces: path itself, or the file that a chain of
// symbolic links at path ends in, so that saving through a link updates the
// linked file and keeps the link. Relative link contents count from the
// link's folder.
std::string ResolveSaveTarget(const std::string& path);

// Creates a new temporary file beside target with the given mode, opened for
// writing and locked; its name goes into tempPath. The descriptor, or -1
// (errno set) when it could not be made. Closing the descriptor releases the
// lock.
int CreateTempBeside(const std::string& target, const std::string& tag, unsigned mode, std::string& tempPath);

// Removes the temporary files <target>.<tag>-* that no live process holds
// (left by a save that was killed); returns how many were removed.
int RemoveStaleTemps(const std::string& target, const std::string& tag);

// Writes all bytes to a descriptor, retrying short writes; false on error.
bool WriteAll(int fd, const void* data, size_t size);

// fsync of the folder that holds path, so a rename there is on disk.
void SyncFolderOf(const std::string& path);

// The whole write of a small file: data goes into a new temporary beside
// path's save target (stale temporaries of killed writes are removed first),
// is synced and renamed over the target. False (errno set) when any step
// fails; the target is then as it was and the temporary gone.
bool ReplaceFileContents(const std::string& path, const void* data, size_t size, const std::string& tag,
                         unsigned mode);

// Work folders: a folder that a process fills and then moves into place,
// made beside its target and marked by a file inside that the process keeps
// locked (flock) while it lives. A later run recognises the folders of runs
// that were killed by the marker that nobody holds.
//
// Makes the folder path (which must not exist yet, so that it is never one
// made by someone else) private to this user, with the regular file marker
// inside, created exclusively and locked; text goes into the marker. The
// marker's descriptor, or -1 (errno set; nothing is left behind). Closing it
// releases the lock.
int CreateLockedWorkFolder(const std::string& path, const std::string& marker, const std::string& text);
// Opens path as the work folder of a process that is gone: a real folder
// (not a link) of this user whose marker is a regular file (not a link)
// that no process holds locked. The folder's descriptor, with the marker
// locked through markerFd so that no one else takes the folder meanwhile;
// -1 for anything else (nothing is touched then).
int OpenAbandonedWorkFolder(const std::string& path, const std::string& marker, int& markerFd);
// Removes everything a folder holds, through its descriptor: files and
// links are unlinked (a link's target is never touched) and subfolders are
// emptied the same way and removed. False when anything stays.
bool RemoveFolderContents(int folderFd);
// Removes the work folder: its contents through folderFd, then its marker,
// then the folder itself; closes both descriptors. False when anything
// stays (the marker then stays too, so the folder is still known as work).
bool RemoveWorkFolder(const std::string& path, int folderFd, const std::string& marker, int markerFd);
// A folder below parent that only this user may write into: the first of
// parent + "/" + name for the names in turn that is, or is made (mode 0700)
// as, a real folder (not a link) owned by this user and writable by no one
// else. The path without a trailing '/', or "" when none of the names fits
// (each refused one is reported on stdout). Another user's folder of the
// same name in a shared temporary folder is thereby never used.
std::string PrivateFolderBelow(const std::string& parent, const std::initializer_list<std::string>& names);
