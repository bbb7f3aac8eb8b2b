// CRiffFile: a one-pass walker over a RIFF file (WAVE, SoundFont 2) held in
// a CFile or a CMemFile. The caller registers the chunks it wants by the
// form or list type that encloses them and their chunk id; Read walks the
// file once, enters "LIST" chunks, honours the even-byte padding, and for
// each wanted chunk stores its element count, its data offset and a copy of
// its data. Every chunk is bounded by its parent and by the end of the file:
// a chunk that claims more bytes than are left is taken as the bytes that
// are there, and the walk ends after it. Copies never exceed the file's own
// bytes, whatever a header claims.
// Any thread; one thread per object. Read allocates the chunk copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/types.h"

class CFile;

// A four-character code as its bytes lie in a RIFF file (the first
// character in the lowest byte).
constexpr uint32_t RiffCode(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

class CRiffFile {
 public:
  // One wanted chunk. Targets may be null. The data copy is allocated with
  // new[]; the caller owns it and frees it with delete[].
  struct riff_match {
    riff_match(std::string what, const char (&list)[5], const char (&id)[5], BYTE** data,
               uint32_t* count, uint32_t element_bytes, uint32_t* offset)
        : description(std::move(what)),
          list_type(RiffCode(list)),
          chunk_id(RiffCode(id)),
          data_target(data),
          count_target(count),
          element_size(element_bytes),
          offset_target(offset) {}

    std::string description;  // for the caller; never read here
    uint32_t list_type;       // form or list type of the enclosing chunk
    uint32_t chunk_id;
    BYTE** data_target;
    uint32_t* count_target;  // chunk size / element size
    uint32_t element_size;
    uint32_t* offset_target;          // position of the chunk data in the file
    uint32_t* size_target = nullptr;  // the chunk's size in bytes
  };

  // Header stack depth: the "RIFF" chunk and 29 nested "LIST" chunks. The
  // contents of a deeper "LIST" are skipped.
  static constexpr int kMaxDepth = 30;

  CRiffFile();
  ~CRiffFile();
  CRiffFile(const CRiffFile&) = delete;
  CRiffFile& operator=(const CRiffFile&) = delete;

  void AddMatch(const riff_match& match) { matches_.push_back(match); }

  // Borrows an open file (kept open) and reads the first chunk header from
  // its start. `form_type` is set to 0 first, then to the "RIFF" chunk's
  // form type. Returns false on success, true on failure (empty file,
  // first chunk not "RIFF").
  bool OpenFile(CFile& file, uint32_t& form_type);
  // The same for a file named by a path, opened for reading.
  bool Open(const char* path, uint32_t& form_type);
  // Walks the file, fills the targets of the chunks it meets, then lets go
  // of the file. Returns false. A second occurrence of a wanted chunk
  // overwrites the targets (its earlier copy is freed); when two matches
  // fit one chunk, the one registered last wins.
  bool Read();

  // After Read: whether a chunk claimed more bytes than its parent or the
  // file holds (the walk ended there).
  bool Truncated() const { return truncated_; }

 private:
  struct Header {
    uint32_t id = 0;
    uint32_t type = 0;  // form or list type
    uint64_t data = 0;  // position of the data (after the type for RIFF/LIST)
    uint64_t end = 0;   // end of the data, bounded by parent and file
  };

  bool ReadFirstChunk(uint32_t& form_type);
  bool ReadBytes(uint64_t position, void* out, uint32_t count);
  const riff_match* FindMatch(uint32_t list_type, uint32_t chunk_id) const;

  std::vector<riff_match> matches_;
  std::unique_ptr<CFile> owned_;
  CFile* file_ = nullptr;
  uint64_t file_length_ = 0;
  int depth_ = 0;
  Header stack_[kMaxDepth];
  bool truncated_ = false;
};
