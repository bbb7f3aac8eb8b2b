// CString members (see cstring.h). Format switches the calling thread to the
// "C" locale for the duration of the call (uselocale), so a host that sets a
// decimal comma does not change the text of numbers.
#include "platform/mfc/cstring.h"

#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Implements the text operations on a byte string, with printf-style formatting that does not
// depend on the host's locale. The three formatting members pass through one function, which
// switches the thread's locale, prints and switches back. Searches turn the standard library's
// "not found" into -1, and the slicing members clamp their arguments instead of failing. Null text
// arguments are mostly treated as empty strings.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string FormatCLocale(const char* format, va_list args) {
  locale_t previous = uselocale(CLocale());
  va_list copy;
  // Printing uses up a va_list, so the first attempt works on a copy and args stays fresh for a
  // second pass.
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string out;
  // n leaves out the terminator, so 255 characters still fit the buffer and 256 take the second
  // pass. A negative n, an encoding error, yields an empty string.
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else if (n >= 0) {
    // One extra byte makes room for the terminator vsnprintf writes; the second resize drops it
    // again.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
  }
  uselocale(previous);
  return out;
}

int CString::Compare(const char* s) const { return std::strcmp(m_str.c_str(), s ? s : ""); }

int CString::CompareNoCase(const char* s) const {
  const char* a = m_str.c_str();
  const char* b = s ? s : "";
  for (;; ++a, ++b) {
    auto ca = static_cast<unsigned char>(LowerAscii(*a));
    auto cb = static_cast<unsigned char>(LowerAscii(*b));
    // Equal bytes that are both zero mean both strings ended together. "AB" against "abc" reaches
    // 0 against 'c' and gives -1. The unsigned casts above sort bytes from 0x80 up after ASCII.
    if (ca != cb || ca == 0) return ca < cb ? -1 : (ca > cb ? 1 : 0);
  }
}

CString CString::Left(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CString(m_str.substr(0, static_cast<std::size_t>(count)));
}

CString CString::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CString(m_str.substr(m_str.size() - static_cast<std::size_t>(count)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  first = std::clamp(first, 0, GetLength());
  // first is clamped before this, so the upper bound cannot be negative. On "hello", Mid(3, 10)
  // becomes (3, 2) and returns "lo".
  count = std::clamp(count, 0, GetLength() - first);
  return CString(m_str.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

int CString::Find(char c, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  auto pos = m_str.find(c, static_cast<std::size_t>(start));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const char* sub, int start) const {
  // Unlike the single-character search, start may equal the length, where an empty sub still
  // matches.
  if (start < 0 || start > GetLength() || sub == nullptr) return -1;
  auto pos = m_str.find(sub, static_cast<std::size_t>(start));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char c) const {
  auto pos = m_str.rfind(c);
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const char* chars) const {
  auto pos = m_str.find_first_of(chars ? chars : "");
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The text is built in a separate string before the assignment, so arguments may point into this
  // string's own buffer.
  m_str = FormatCLocale(format, args);
  va_end(args);
}

void CString::FormatV(const char* format, va_list args) { m_str = FormatCLocale(format, args); }

void CString::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_str += FormatCLocale(format, args);
  va_end(args);
}

CString& CString::MakeLower() {
  for (char& c : m_str) c = LowerAscii(c);
  return *this;
}

CString& CString::MakeUpper() {
  for (char& c : m_str) c = UpperAscii(c);
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(m_str.begin(), m_str.end());
  return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft() {
  auto it = std::find_if(m_str.begin(), m_str.end(), [](char c) { return !IsSpace(c); });
  m_str.erase(m_str.begin(), it);
  return *this;
}

CString& CString::TrimRight() {
  while (!m_str.empty() && IsSpace(m_str.back())) m_str.pop_back();
  return *this;
}

CString& CString::Trim(const char* chars) { return TrimRight(chars).TrimLeft(chars); }

CString& CString::TrimLeft(const char* chars) {
  auto pos = m_str.find_first_not_of(chars ? chars : "");
  // No position found means every byte is in the set, so the whole string goes. A null or empty
  // set removes nothing.
  m_str.erase(0, pos == std::string::npos ? m_str.size() : pos);
  return *this;
}

CString& CString::TrimRight(const char* chars) {
  auto pos = m_str.find_last_not_of(chars ? chars : "");
  // Keeps everything through the last byte outside the set: trimming "x" from "xxabxx" finds
  // position 3 and erases from 4.
  m_str.erase(pos == std::string::npos ? 0 : pos + 1);
  return *this;
}

CString& CString::TrimLeft(char c) {
  // The set must be zero-terminated; passing '\0' as c therefore gives an empty set and trims
  // nothing.
  const char chars[2] = {c, '\0'};
  return TrimLeft(chars);
}

CString& CString::TrimRight(char c) {
  const char chars[2] = {c, '\0'};
  return TrimRight(chars);
}

int CString::Replace(char from, char to) {
  int n = 0;
  for (char& c : m_str) {
    if (c == from) {
      c = to;
      ++n;
    }
  }
  return n;
}

int CString::Replace(const char* from, const char* to) {
  // An empty pattern would match without advancing pos, and the loop below would never end.
  if (from == nullptr || *from == '\0') return 0;
  std::string_view f(from);
  std::string_view t(to ? to : "");
  std::string out;
  int n = 0;
  std::size_t pos = 0;
  for (;;) {
    auto hit = m_str.find(f, pos);
    if (hit == std::string::npos) break;
    out.append(m_str, pos, hit - pos);
    out.append(t);
    // The search resumes after the match in the original text, so inserted text is not searched
    // again. Replacing "aa" with "a" in "aaa" gives "aa" and a count of 1.
    pos = hit + f.size();
    ++n;
  }
  if (n > 0) {
    out.append(m_str, pos, std::string::npos);
    // m_str changes only once out is complete, so from and to may point into this string.
    m_str = std::move(out);
  }
  return n;
}

int CString::Remove(char c) {
  auto before = m_str.size();
  m_str.erase(std::remove(m_str.begin(), m_str.end(), c), m_str.end());
  return static_cast<int>(before - m_str.size());
}

int CString::Insert(int index, const char* s) {
  // An index outside the string inserts at the nearer end; the return value is the new length.
  index = std::clamp(index, 0, GetLength());
  m_str.insert(static_cast<std::size_t>(index), s ? s : "");
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index >= 0 && index < GetLength() && count > 0) {
    // erase stops at the end of the string, so a count reaching past it removes just the tail.
    m_str.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
  }
  return GetLength();
}

CString CString::SpanIncluding(const char* chars) const {
  auto pos = m_str.find_first_not_of(chars ? chars : "");
  // When every byte is in the set, pos is npos and substr returns the whole string.
  return CString(m_str.substr(0, pos));
}

CString CString::SpanExcluding(const char* chars) const {
  auto pos = m_str.find_first_of(chars ? chars : "");
  // The mirror case: with a null or empty set nothing stops the span, so the whole string comes
  // back.
  return CString(m_str.substr(0, pos));
}

CString operator+(const CString& a, const CString& b) { return CString(a.str() + b.str()); }
// The null test is needed because std::string cannot be joined with a null pointer.
CString operator+(const CString& a, const char* b) { return CString(a.str() + (b ? b : "")); }
CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.str()); }
CString operator+(const CString& a, char b) { return CString(a.str() + b); }
