#pragma once
// Linked GL programs kept between runs. Where the driver hands out program
// binaries (GL_ARB_get_program_binary with at least one binary format), a
// program linked from a vertex and a fragment text is stored in the user's
// cache folder (UserCacheFolder() + "programs/"), named by a digest of the
// driver's vendor, renderer and version strings and the two texts; the next
// run loads it instead of compiling and linking. A file that does not load
// (another driver build, a damaged or cut file) is removed, and the caller
// compiles as usual and stores the new program.
//
// Files: "TVPB" + format version (4 bytes), the binary format (uint32), the
// length (uint32), the driver's bytes; written to a temporary name and
// renamed, so a reader never sees half a file. A pass that does not compile
// or link (an effect's first technique may not, for some variants, and the
// next one is taken) is noted the same way with binary format 0 and the
// compiler's log as its bytes: the next run takes the next technique at
// once.
//
// Threads: the rendering thread, with the GL context current.

#include <cstdint>
#include <string>

class CProgramCache {
 public:
  // The process's cache on the user's cache folder.
  static CProgramCache& Instance();
  explicit CProgramCache(std::string folder);

  // Whether the current context can hand out binaries (asked once per
  // context generation).
  bool Available();

  // The digest of the driver and the two stage texts.
  std::string Key(const std::string& vertex, const std::string& fragment) const;
  // The same for a given driver text (DriverText's form).
  static std::string KeyFor(const std::string& driver, const std::string& vertex, const std::string& fragment);

  // A linked program from the file of that key, or 0: none, a file that
  // did not load (it is removed then), or a noted failure (kept; *failed is
  // set then and *log gets its log).
  unsigned Load(const std::string& key, bool* failed = nullptr, std::string* log = nullptr);
  // Stores the program's binary under the key; false when it could not be
  // written (nothing of a partial file stays).
  bool Store(const std::string& key, unsigned program);
  // Notes under the key that its texts do not compile or link on this
  // driver, with the compiler's log, so that later builds skip them.
  bool StoreFailure(const std::string& key, const std::string& log);
  // The current context's vendor, renderer and version, as keys hold them.
  static std::string DriverText();

  // Asks the driver to keep the binary retrievable (call before linking).
  static void MarkRetrievable(unsigned program);

  const std::string& Folder() const { return m_Folder; }

 private:
  std::string PathOf(const std::string& key) const;
  bool Write(const std::string& key, uint32_t format, const char* bytes, uint32_t length);

  std::string m_Folder;
  int m_nAvailable = -1;  // -1 not asked yet
  unsigned m_nGeneration = 0;
};
