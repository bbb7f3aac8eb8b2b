// CString: the class library's text type, here a thin wrapper over a
// UTF-8 std::string. Lengths and positions count bytes. Format() formats
// numbers in the "C" locale whatever locale the host process has set, so
// documents and chunks read the same everywhere. Not thread-safe per object.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

class CString {
 public:
  CString() = default;
  CString(const char* s) : m_str(s ? s : "") {}  // NOLINT: implicit like the class library's
  CString(const char* s, int length) : m_str(s ? std::string(s, length > 0 ? length : 0) : "") {}
  CString(std::string s) : m_str(std::move(s)) {}  // NOLINT
  CString(std::string_view s) : m_str(s) {}        // NOLINT
  CString(char c, int repeat = 1) : m_str(repeat > 0 ? repeat : 0, c) {}

  // Conversions.
  operator const char*() const { return m_str.c_str(); }  // NOLINT: LPCTSTR use
  const char* GetString() const { return m_str.c_str(); }
  const std::string& str() const { return m_str; }
  std::string_view view() const { return m_str; }
  explicit operator std::string() const { return m_str; }

  int GetLength() const { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  char GetAt(int i) const { return m_str.at(static_cast<std::size_t>(i)); }
  void SetAt(int i, char c) { m_str.at(static_cast<std::size_t>(i)) = c; }
  char operator[](int i) const { return GetAt(i); }

  CString& operator=(const char* s) {
    m_str = s ? s : "";
    return *this;
  }
  CString& operator=(std::string_view s) {
    m_str = s;
    return *this;
  }
  CString& operator+=(const CString& s) {
    m_str += s.m_str;
    return *this;
  }
  CString& operator+=(const char* s) {
    if (s) m_str += s;
    return *this;
  }
  CString& operator+=(char c) {
    m_str += c;
    return *this;
  }

  // Byte-wise comparison (<0, 0, >0); the no-case form folds ASCII letters.
  int Compare(const char* s) const;
  int CompareNoCase(const char* s) const;

  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;

  // Byte position of the first match at or after `start`, or -1.
  int Find(char c, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char c) const;
  int FindOneOf(const char* chars) const;

  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // ASCII letters only; other bytes (and so UTF-8 sequences) stay as they are.
  CString& MakeLower();
  CString& MakeUpper();
  CString& MakeReverse();

  CString& Trim();
  CString& TrimLeft();
  CString& TrimRight();
  CString& Trim(const char* chars);
  CString& TrimLeft(const char* chars);
  CString& TrimRight(const char* chars);
  CString& TrimLeft(char c);
  CString& TrimRight(char c);

  int Replace(char from, char to);
  int Replace(const char* from, const char* to);
  int Remove(char c);
  int Insert(int index, const char* s);
  int Delete(int index, int count = 1);

  CString SpanIncluding(const char* chars) const;
  CString SpanExcluding(const char* chars) const;

 private:
  std::string m_str;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);

inline bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
inline bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) { return !(a == b); }
inline bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }
inline bool operator>(const CString& a, const CString& b) { return b.str() < a.str(); }
inline bool operator<=(const CString& a, const CString& b) { return !(b < a); }
inline bool operator>=(const CString& a, const CString& b) { return !(a < b); }

// printf-style formatting in the "C" locale into a std::string.
std::string FormatCLocale(const char* format, va_list args);
