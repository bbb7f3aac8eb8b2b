// Bounded reading of outside bytes. A ByteReader walks a memory block and
// checks every read against the bytes left; a read that does not fit throws
// ReadError with the caller's context ("MTrk chunk 2") and the offset, so a
// truncated or hostile file is refused with a message instead of overread.
// Any thread; allocates only when it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace io {

// A file or record that cannot be read; the text names the part.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteReader {
 public:
  ByteReader(std::span<const std::uint8_t> bytes, std::string context, std::size_t base_offset = 0)
      : bytes_(bytes), context_(std::move(context)), base_(base_offset) {}

  std::size_t Remaining() const { return bytes_.size() - pos_; }
  std::size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  const std::string& Context() const { return context_; }

  // Throws unless `n` more bytes are left; `what` names the record.
  void Need(std::size_t n, const char* what) const {
    if (n > Remaining()) {
      Fail(std::string("truncated ") + what + " (needs " + std::to_string(n) + " bytes, " +
           std::to_string(Remaining()) + " left)");
    }
  }

  [[noreturn]] void Fail(const std::string& message) const {
    throw ReadError(context_ + ": " + message + " at offset " + std::to_string(base_ + pos_));
  }

  std::uint8_t ReadU8(const char* what) {
    Need(1, what);
    return bytes_[pos_++];
  }
  std::uint16_t ReadU16Le(const char* what) {
    Need(2, what);
    std::uint16_t v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  std::uint32_t ReadU32Le(const char* what) {
    Need(4, what);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 4;
    return v;
  }
  std::uint16_t ReadU16Be(const char* what) {
    Need(2, what);
    std::uint16_t v = static_cast<std::uint16_t>((bytes_[pos_] << 8) | bytes_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  std::uint32_t ReadU32Be(const char* what) {
    Need(4, what);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | bytes_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 4;
    return v;
  }
  // Four characters as text, for chunk ids.
  std::string ReadTag(const char* what) {
    Need(4, what);
    std::string t(reinterpret_cast<const char*>(bytes_.data() + pos_), 4);
    pos_ += 4;
    return t;
  }
  std::span<const std::uint8_t> Take(std::size_t n, const char* what) {
    Need(n, what);
    auto s = bytes_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  void Skip(std::size_t n, const char* what) { Take(n, what); }
  std::size_t AbsoluteOffset() const { return base_ + pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::string context_;
  std::size_t base_ = 0;
  std::size_t pos_ = 0;
};

// Chunk ids are shown in messages; bytes outside printable ASCII become '?'.
inline std::string PrintableTag(const std::string& tag) {
  std::string out = tag;
  for (char& c : out) {
    if (c < 0x20 || c > 0x7e) c = '?';
  }
  return out;
}

}  // namespace io
