// RIFF walker; see riff_file.h.
#include "platform/riff/riff_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace {

constexpr uint32_t kRiff = RiffCode("RIFF");
constexpr uint32_t kList = RiffCode("LIST");
constexpr uint64_t kChunkHeaderBytes = 8;
constexpr uint64_t kTypeBytes = 4;

uint32_t LittleEndian32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

CRiffFile::CRiffFile() = default;
CRiffFile::~CRiffFile() = default;

// A short read and a thrown CException both come back as false, so callers have one failure path;
// `out` may be partly written by then.
bool CRiffFile::ReadBytes(uint64_t position, void* out, uint32_t count) {
  try {
    file_->Seek(static_cast<LONGLONG>(position), CFile::begin);
    return file_->Read(out, count) == count;
  } catch (const CException&) {
    return false;
  }
}

bool CRiffFile::OpenFile(CFile& file, uint32_t& form_type) {
  form_type = 0;
  // Open calls this before it moves its new file into owned_, so the reset can only free the file
  // of an earlier Open.
  owned_.reset();
  file_ = &file;
  try {
    file_length_ = file.GetLength();
  } catch (const CException&) {
    file_ = nullptr;
    return true;
  }
  return ReadFirstChunk(form_type);
}

bool CRiffFile::Open(const char* path, uint32_t& form_type) {
  form_type = 0;
  auto file = std::make_unique<CFile>();
  if (path == nullptr || !file->Open(path, CFile::modeRead | CFile::typeBinary)) return true;
  const bool failed = OpenFile(*file, form_type);
  // Ownership is taken only on success. On failure the CFile is destroyed on return, and OpenFile
  // has already cleared file_, so no dangling pointer stays behind.
  if (!failed) owned_ = std::move(file);
  return failed;
}

bool CRiffFile::ReadFirstChunk(uint32_t& form_type) {
  depth_ = 0;
  truncated_ = false;
  BYTE head[kChunkHeaderBytes + kTypeBytes];
  if (!ReadBytes(0, head, sizeof head) || LittleEndian32(head) != kRiff) {
    file_ = nullptr;
    return true;
  }
  const uint64_t size = LittleEndian32(head + 4);
  if (size < kTypeBytes) {
    file_ = nullptr;
    return true;
  }
  Header& riff = stack_[0];
  riff.id = kRiff;
  riff.type = LittleEndian32(head + 8);
  riff.data = kChunkHeaderBytes + kTypeBytes;
  // A size past the end of the file (a writer that never patched its
  // header) is taken as the file.
  riff.end = std::min(kChunkHeaderBytes + size, file_length_);
  form_type = riff.type;
  return false;
}

const CRiffFile::riff_match* CRiffFile::FindMatch(uint32_t list_type, uint32_t chunk_id) const {
  for (auto it = matches_.rbegin(); it != matches_.rend(); ++it) {
    if (it->list_type == list_type && it->chunk_id == chunk_id) return &*it;
  }
  return nullptr;
}

bool CRiffFile::Read() {
  if (file_ == nullptr) return false;
  // Where the walk goes on after each entered chunk.
  uint64_t resume[kMaxDepth] = {};
  // Targets this walk filled with a copy, so a second occurrence frees it.
  std::vector<const riff_match*> copied;
  uint64_t cursor = stack_[0].data;
  while (true) {
    const Header& parent = stack_[depth_];
    // The first test must come first: the pad byte of an odd last chunk can put the cursor one
    // past the parent's end, and the unsigned subtraction would then wrap.
    if (cursor > parent.end || parent.end - cursor < kChunkHeaderBytes) {
      if (depth_ == 0) break;
      cursor = resume[depth_];
      --depth_;
      continue;
    }
    BYTE head[kChunkHeaderBytes];
    if (!ReadBytes(cursor, head, sizeof head)) break;
    const uint32_t id = LittleEndian32(head);
    uint64_t size = LittleEndian32(head + 4);
    const uint64_t data = cursor + kChunkHeaderBytes;
    // The check above left at least eight bytes in the parent, so `data` is not past its end and
    // the subtraction cannot wrap.
    if (size > parent.end - data) {
      size = parent.end - data;
      truncated_ = true;
    }
    // Odd sizes are followed by a pad byte that the size leaves out: data at 20 with size 5 goes
    // on at 26.
    const uint64_t next = data + size + (size & 1);

    // A "LIST" that is too short for a type or nested too deeply falls through and is handled like
    // a plain chunk: matched by id, then stepped over.
    if (id == kList && size >= kTypeBytes && depth_ + 1 < kMaxDepth) {
      BYTE type[kTypeBytes];
      if (!ReadBytes(data, type, sizeof type)) break;
      ++depth_;
      stack_[depth_] = Header{id, LittleEndian32(type), data + kTypeBytes, data + size};
      resume[depth_] = next;
      cursor = data + kTypeBytes;
      continue;
    }

    if (const riff_match* match = FindMatch(parent.type, id)) {
      const auto size32 = static_cast<uint32_t>(size);  // bounded by a 32-bit size field
      if (match->count_target)
        *match->count_target = size32 / std::max<uint32_t>(match->element_size, 1);
      if (match->offset_target) *match->offset_target = static_cast<uint32_t>(data);
      if (match->size_target) *match->size_target = size32;
      if (match->data_target) {
        // An empty chunk still gets a one-byte buffer, so the caller frees it like the others.
        BYTE* copy = new (std::nothrow) BYTE[size32 == 0 ? 1 : size32];
        if (copy == nullptr || !ReadBytes(data, copy, size32)) {
          delete[] copy;
          break;
        }
        // Only a pointer stored during this walk is freed. On a first occurrence the target may
        // hold anything, even an uninitialised value, so it is just overwritten.
        if (std::find(copied.begin(), copied.end(), match) != copied.end()) {
          delete[] * match->data_target;
        } else {
          copied.push_back(match);
        }
        *match->data_target = copy;
      }
    }
    cursor = next;
  }
  // Letting go of the file makes another Read return at once until a file is opened again.
  file_ = nullptr;
  owned_.reset();
  depth_ = 0;
  return false;
}
