#pragma once
// Zip-archive back-ends of the block stream, for scene (".kqv") and component
// (".cpk") files.
//
//   ZipedFileReader  inflates one entry of an archive: "Tirvanemodel" or,
//                    when there is none, the first entry. The archive may
//                    follow other bytes (a package program).
//   ZipedFileWriter  deflates entries into a new archive. It writes a
//                    temporary file beside the target and only Commit puts
//                    it in place, so a save that fails leaves the earlier
//                    file as it was.
//
// Both read and write the archive through 64-bit file positions.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/IFile.h"

namespace FileSerializer {

// Entry of the block stream in scene and component files.
inline constexpr const char* kModelEntryName = "Tirvanemodel";
// Thumbnail entry of component files, written before the model entry.
inline constexpr const char* kSnapshotEntryName = "SnapShot.jpg";

struct ZipOutputFile;

class ZipedFileReader : public TirvaneEngineAPI::IFile {
 public:
  // Opens the archive and its model entry; throws kFormatError when the file
  // is no archive or the entry cannot be opened.
  ZipedFileReader(const std::string& path, UICallBack* progress);
  ~ZipedFileReader() override;

  // Closes and opens the archive and the entry again, at position 0; throws
  // kFormatError as the constructor does.
  void Reopen();

  int64_t Tell() override { return m_position; }
  // Only position 0 can be reached (by reopening); other positions are
  // reported and refused.
  bool Seek(int64_t position) override;
  void Rewind() override { Reopen(); }
  bool Eof() override;
  size_t Read(void* buffer, unsigned size, unsigned count) override;
  size_t Write(const void* data, unsigned size, unsigned count) override;
  // Uncompressed size of the opened entry.
  int64_t Length() override { return m_entrySize; }

  // Closes the entry; false when its data could not be inflated or its
  // checksum does not match, i.e. the archive is damaged.
  bool CloseEntry();
  const std::string& EntryName() const { return m_entryName; }

 private:
  void Close();
  void ReportProgress();

  int64_t m_entrySize = 0;
  int64_t m_lastReported = 0;
  int64_t m_position = 0;
  void* m_archive = nullptr;  // unzFile
  std::string m_path;
  std::string m_entryName;
  bool m_entryOpen = false;
  bool m_damaged = false;
};

class ZipedFileWriter : public TirvaneEngineAPI::IFile {
 public:
  // Starts a new archive that will replace path; level 0..9 is the deflate
  // level of every entry. IsOpen tells whether the archive could be created.
  ZipedFileWriter(const std::string& path, int level, UICallBack* progress);
  // Without a successful Commit the temporary file is removed and the target
  // stays as it was.
  ~ZipedFileWriter() override;

  bool IsOpen() const { return m_archive != nullptr; }
  // True once any write, entry or close operation failed.
  bool Failed() const { return m_failed; }

  int64_t Tell() override { return m_position; }
  bool Seek(int64_t position) override { return false; }
  void Rewind() override { m_position = 0; }
  bool Eof() override { return false; }
  size_t Read(void* buffer, unsigned size, unsigned count) override;
  size_t Write(const void* data, unsigned size, unsigned count) override;
  int64_t Length() override { return m_position; }

  // Writes the thumbnail entry "SnapShot.jpg".
  bool WriteSnapshot(const void* data, size_t size);
  // Closes any open entry and opens "Tirvanemodel" at position 0.
  bool BeginModelEntry();
  // Closes the entry and the archive, flushes the file to disk and renames it
  // over the target. False, with the target untouched, when anything failed.
  bool Commit();

  // Test hook: after this many more bytes reach the temporary file every
  // write fails (negative: never). Process-wide.
  static void InjectWriteFailureAfter(int64_t bytes);

 private:
  bool OpenEntry(const char* name);
  bool CloseEntry();
  bool Buffer(const uint8_t* data, size_t size);
  bool FlushBuffer();
  void ReportProgress();
  void Discard();

  int64_t m_position = 0;
  int64_t m_lastReported = 0;
  void* m_archive = nullptr;  // zipFile
  std::unique_ptr<ZipOutputFile> m_output;
  int m_level;
  std::string m_target;
  std::string m_tempPath;
  std::vector<uint8_t> m_buffer;
  bool m_entryOpen = false;
  bool m_failed = false;
};

}  // namespace FileSerializer
