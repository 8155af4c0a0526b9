#include "document/stream/SerializeBlockGroup.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

namespace FileSerializer {

namespace {

thread_local int t_loadDepth = 0;

// Counts the groups that are being loaded on this thread, so that data
// nesting groups without end cannot exhaust the stack.
class LoadDepthGuard {
 public:
  explicit LoadDepthGuard(IFile* file) {
    if (++t_loadDepth > kMaxGroupDepth) {
      --t_loadDepth;
      ThrowFormatError(file, "groups nested too deep");
    }
  }
  ~LoadDepthGuard() { --t_loadDepth; }
  LoadDepthGuard(const LoadDepthGuard&) = delete;
  LoadDepthGuard& operator=(const LoadDepthGuard&) = delete;
};

}  // namespace

CSerializeBlockGroup::CSerializeBlockGroup(const CSerializeBlockGroup& other)
    : CSerializeBlock(other), m_childrenLength(other.m_childrenLength), m_subBlocks(other.m_subBlocks) {}

CSerializeBlockGroup& CSerializeBlockGroup::operator=(const CSerializeBlockGroup& other) {
  CSerializeBlock::operator=(other);
  m_childrenLength = other.m_childrenLength;
  m_subBlocks = other.m_subBlocks;
  return *this;
}

CSerializeBlockGroup::~CSerializeBlockGroup() = default;

void CSerializeBlockGroup::AddBlock(CSerializeBlock* block, short id) {
  if (!block) return;
  // A multimap keeps entries of equal keys in insertion order.
  m_subBlocks.emplace(id, ref_pointer<CSerializeBlock>(block));
}

CSerializeBlock* CSerializeBlockGroup::GetSubBlock(short id) const {
  auto it = m_subBlocks.find(id);
  return it == m_subBlocks.end() ? nullptr : it->second.get();
}

void CSerializeBlockGroup::Save(IFile* file) {
  InitSubBlocks(true);
  BeginSave(file);
  const int64_t start = file->Tell();
  for (auto& [id, block] : m_subBlocks) block->Save(file);
  m_childrenLength = file->Tell() - start;
  WriteValue<int16_t>(file, kLengthMarkerId);
  WriteValue<int64_t>(file, m_childrenLength);
  EndSave(file);
  ReleaseSubBlocks();
}

void CSerializeBlockGroup::Load(IFile* file, bool release) {
  LoadDepthGuard depth(file);
  const int64_t start = file->Tell();
  InitSubBlocks(false);
  AddBlock(m_childrenLength, kLengthMarkerId);
  try {
    LoadChildren(file, start);
  } catch (const char* error) {
    // Each open group reports a cut stream once, innermost first.
    if (IsUnexpectedEnd(error)) std::printf("%s\n", StreamErrorText(error).c_str());
    throw;
  }
  if (release) ReleaseSubBlocks();
}

void CSerializeBlockGroup::LoadChildren(IFile* file, int64_t start) {
  for (;;) {
    const int64_t childStart = file->Tell();
    const short id = ReadValue<int16_t>(file);
    if (id == kEndMarkerId) return;
    LoadChild(file, id);
    if (id == kLengthMarkerId) CheckTrailer(file, childStart, start);
    if (file->Eof()) ThrowUnexpectedEnd();
  }
}

void CSerializeBlockGroup::LoadChild(IFile* file, short id) {
  if (CSerializeBlock* bound = GetSubBlock(id)) {
    bound->Load(file);
    return;
  }
  ref_pointer<CSerializeBlock> created = CreateDynamicSubBlock(id);
  if (created) {
    created->Load(file);
    return;
  }
  SkipUnknownGroup(file);
}

// The trailer's length must be the number of bytes the children took: a
// mismatch means the children were not read as they were written.
void CSerializeBlockGroup::CheckTrailer(IFile* file, int64_t childrenEnd, int64_t start) const {
  if (m_childrenLength != childrenEnd - start) ThrowFormatError(file, "group length does not match its children");
}

void SkipUnknownGroup(IFile* file) {
  // The last ten bytes are int16 30000 and an int64 that counts every byte
  // before them since the id. The data is scanned in blocks; the stream then
  // goes back to the byte after the trailer (every back-end can step back
  // within one block).
  constexpr size_t kBlock = 64u << 10;
  constexpr size_t kWindow = 10;
  const int64_t start = file->Tell();
  std::vector<uint8_t> buffer;
  size_t carried = 0;    // bytes of the previous block kept in front
  int64_t consumed = 0;  // bytes read since the id
  for (;;) {
    buffer.resize(carried + kBlock);
    const size_t got = file->Read(buffer.data() + carried, 1, kBlock);
    if (got == 0) ThrowUnexpectedEnd();
    buffer.resize(carried + got);
    const int64_t first = consumed - static_cast<int64_t>(carried);  // stream offset of buffer[0]
    for (size_t end = kWindow; end <= buffer.size(); ++end) {
      const uint8_t* w = buffer.data() + end - kWindow;
      if (w[0] != 0x30 || w[1] != 0x75) continue;  // 30000, little-endian
      int64_t length;
      std::memcpy(&length, w + 2, sizeof length);
      const int64_t passed = first + static_cast<int64_t>(end);
      if (length != passed - static_cast<int64_t>(kWindow)) continue;
      if (!file->Seek(start + passed)) ThrowFormatError(file, "cannot return to the end of a skipped group");
      ReadValue<int16_t>(file);  // the end marker
      return;
    }
    consumed += static_cast<int64_t>(got);
    carried = std::min(buffer.size(), kWindow - 1);
    std::memmove(buffer.data(), buffer.data() + buffer.size() - carried, carried);
  }
}

}  // namespace FileSerializer
