#pragma once
// Zip-archive back-ends of the block stream, for scene (".kqv") and component
// (".cpk") files.
//
//   ZipedFileReader  reads one entry of an archive, stored or deflated,
//                    zip64 included: "Tirvanemodel" or, when there is none,
//                    the first entry. The archive may follow other bytes (a
//                    package program).
//   ZipedFileWriter  deflates entries into a new archive. It writes a
//                    temporary file beside the target and only Commit puts
//                    it in place, so a save that fails leaves the earlier
//                    file as it was.
//
// Both read and write the archive through 64-bit file positions; the model
// entry is written with zip64 headers, so it may pass 4 GiB.

#include <cstdint>
#include <cstdio>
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
  // Opens the archive (a regular file only) and its model entry; throws
  // kFormatError when the file is no archive, the entry cannot be read
  // (encrypted, an unknown method) or its sizes and offsets do not fit in
  // the bytes the archive really holds.
  ZipedFileReader(const std::string& path, UICallBack* progress);
  ~ZipedFileReader() override;

  // Back to position 0 of the entry, with the checks started afresh.
  void Reopen();

  int64_t Tell() override { return m_position; }
  // Any position within the entry: a stored entry seeks in the file, a
  // deflated one inflates forward, and back by up to 256 KiB from memory
  // (further back it starts again from the beginning).
  bool Seek(int64_t position) override;
  void Rewind() override { Reopen(); }
  bool Eof() override { return static_cast<uint64_t>(m_position) >= m_entry.size; }
  size_t Read(void* buffer, unsigned size, unsigned count) override;
  size_t Write(const void* data, unsigned size, unsigned count) override;
  // Uncompressed size of the opened entry.
  int64_t Length() override { return static_cast<int64_t>(m_entry.size); }

  // False when the entry's data could not be inflated or, once all of it
  // was read, its length or checksum does not match: the archive is damaged.
  bool CloseEntry();
  const std::string& EntryName() const { return m_entry.name; }

  // One entry of the central directory, with its zip64 fields applied and
  // its offsets corrected by the bytes that precede the archive.
  struct Entry {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t packedSize = 0;
    uint64_t size = 0;
    uint64_t dataOffset = 0;  // the entry's data in the file
  };

 private:
  struct Inflater;
  void ReportProgress();
  bool FillWindow();
  size_t ReadStored(uint8_t* out, size_t wanted);
  void Damaged(const char* why);

  std::string m_path;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file{nullptr, &std::fclose};
  Entry m_entry;
  std::unique_ptr<Inflater> m_inflater;
  int64_t m_position = 0;
  int64_t m_lastReported = 0;
  // Checksum of the bytes read in order from the start; a seek that skips
  // bytes of a stored entry leaves it unknown.
  uint32_t m_crc = 0;
  uint64_t m_crcLength = 0;
  bool m_crcKnown = true;
  bool m_damaged = false;
};

class ZipedFileWriter : public TirvaneEngineAPI::IFile {
 public:
  // Starts a new archive that will replace path (the file a symbolic link at
  // path points to); level 0..9 is the deflate level of every entry. IsOpen
  // tells whether the archive could be created. Temporary files of earlier
  // saves of the same target that were killed are removed first.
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
  // Why writing the file failed, from the system's error ("no space left on
  // the disk" for a full disk or quota); "" when no write to it failed.
  std::string FailureCause() const;

  // Test hook: after this many more bytes reach the temporary file every
  // write fails (negative: never). Process-wide.
  static void InjectWriteFailureAfter(int64_t bytes);

 private:
  bool OpenEntry(const char* name, bool zip64);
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
