#include "render/effects/ProgramCache.h"

#include <GL/glew.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/core/GLNameGeneration.h"
#include "foundation/system/Settings.h"
#include "foundation/text/Encodings.h"

namespace {

constexpr char kMagic[4] = {'T', 'V', 'P', 'B'};
constexpr uint32_t kFormatVersion = 1;
// The binary format of an entry that notes a failure: no driver uses 0
// (the format is an enum value of the driver's).
constexpr uint32_t kFailureFormat = 0;
// A program's binary is some hundred kilobytes; a file far past that is no
// file of ours.
constexpr uint32_t kMaxBinaryBytes = 64u << 20;

// The digest as a file name: Base64 with '/' and '+' replaced, no padding.
std::string FileName(const std::string& digest) {
  std::string name;
  for (char c : digest) {
    if (c == '=') break;
    name += c == '/' ? '_' : c == '+' ? '-' : c;
  }
  return name;
}

}  // namespace

std::string CProgramCache::DriverText() {
  std::string text;
  for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
    const auto* value = reinterpret_cast<const char*>(glGetString(name));
    text += value ? value : "";
    text += '\n';
  }
  return text;
}

CProgramCache& CProgramCache::Instance() {
  static CProgramCache cache(UserCacheFolder() + "programs/");
  return cache;
}

CProgramCache::CProgramCache(std::string folder) : m_Folder(std::move(folder)) {}

bool CProgramCache::Available() {
  const unsigned generation = gl_context_generation::Current();
  if (m_nAvailable < 0 || generation != m_nGeneration) {
    m_nGeneration = generation;
    GLint formats = 0;
    const bool entry = glGetProgramBinary && glProgramBinary && glProgramParameteri;
    if (entry) glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    while (glGetError() != GL_NO_ERROR) {
    }
    m_nAvailable = entry && formats > 0 ? 1 : 0;
  }
  return m_nAvailable == 1;
}

std::string CProgramCache::Key(const std::string& vertex, const std::string& fragment) const {
  return KeyFor(DriverText(), vertex, fragment);
}

std::string CProgramCache::KeyFor(const std::string& driver, const std::string& vertex, const std::string& fragment) {
  std::string text = driver;
  text += std::to_string(vertex.size()) + '\n' + vertex + '\n' + std::to_string(fragment.size()) + '\n' + fragment;
  return FileName(MD5Codec(text));
}

std::string CProgramCache::PathOf(const std::string& key) const { return m_Folder + key + ".bin"; }

unsigned CProgramCache::Load(const std::string& key, bool* failed, std::string* log) {
  if (failed) *failed = false;
  if (!Available()) return 0;
  const std::string path = PathOf(key);
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  char magic[4] = {};
  uint32_t version = 0, format = 0, length = 0;
  in.read(magic, 4);
  in.read(reinterpret_cast<char*>(&version), 4);
  in.read(reinterpret_cast<char*>(&format), 4);
  in.read(reinterpret_cast<char*>(&length), 4);
  std::vector<char> bytes;
  // A failure's log may be empty; a binary never is.
  const bool failure = format == kFailureFormat;
  bool ok = in && std::memcmp(magic, kMagic, 4) == 0 && version == kFormatVersion && (length > 0 || failure) &&
            length <= kMaxBinaryBytes;
  if (ok) {
    bytes.resize(length);
    in.read(bytes.data(), length);
    ok = static_cast<uint32_t>(in.gcount()) == length && in.peek() == std::char_traits<char>::eof();
  }
  in.close();
  if (ok && failure) {
    // Kept: the same texts on the same driver fail the same way.
    if (failed) *failed = true;
    if (log) log->assign(bytes.begin(), bytes.end());
    return 0;
  }
  GLuint program = 0;
  if (ok) {
    program = glCreateProgram();
    glProgramBinary(program, format, bytes.data(), static_cast<GLsizei>(length));
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!linked) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  if (!program) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return program;
}

bool CProgramCache::Store(const std::string& key, unsigned program) {
  if (!program || !Available()) return false;
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0 || static_cast<uint32_t>(length) > kMaxBinaryBytes) {
    while (glGetError() != GL_NO_ERROR) {
    }
    return false;
  }
  std::vector<char> bytes(static_cast<size_t>(length));
  GLenum format = 0;
  GLsizei written = 0;
  glGetProgramBinary(program, length, &written, &format, bytes.data());
  if (glGetError() != GL_NO_ERROR || written <= 0) {
    while (glGetError() != GL_NO_ERROR) {
    }
    return false;
  }
  return Write(key, format, bytes.data(), static_cast<uint32_t>(written));
}

bool CProgramCache::StoreFailure(const std::string& key, const std::string& log) {
  if (!Available()) return false;
  const std::string text = log.substr(0, kMaxBinaryBytes);
  return Write(key, kFailureFormat, text.data(), static_cast<uint32_t>(text.size()));
}

bool CProgramCache::Write(const std::string& key, uint32_t format, const char* bytes, uint32_t length) {
  std::error_code error;
  std::filesystem::create_directories(m_Folder, error);
  if (error) return false;
  const std::string path = PathOf(key);
  const std::string temp = path + "." + std::to_string(getpid()) + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    const uint32_t version = kFormatVersion;
    out.write(kMagic, 4);
    out.write(reinterpret_cast<const char*>(&version), 4);
    out.write(reinterpret_cast<const char*>(&format), 4);
    out.write(reinterpret_cast<const char*>(&length), 4);
    out.write(bytes, length);
    out.close();
    if (!out) {
      std::filesystem::remove(temp, error);
      return false;
    }
  }
  std::filesystem::rename(temp, path, error);
  if (error) {
    std::filesystem::remove(temp, error);
    return false;
  }
  return true;
}

void CProgramCache::MarkRetrievable(unsigned program) {
  if (glProgramParameteri) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
}
