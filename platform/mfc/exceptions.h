// The class library's exception types. They are thrown by value and caught
// by reference (`catch (CArchiveException& e)`); the cause codes are the
// class library's, so callers can tell a truncated archive from a bad class.
#pragma once

#include <exception>
#include <string>

class CException : public std::exception {
 public:
  CException() = default;
  explicit CException(std::string message) : m_message(std::move(message)) {}
  const char* what() const noexcept override { return m_message.c_str(); }
  // Copies the message into `buffer` (at most `size` bytes with the terminator).
  bool GetErrorMessage(char* buffer, unsigned size) const;

 protected:
  std::string m_message;
};

class CMemoryException : public CException {
 public:
  CMemoryException() : CException("out of memory") {}
};

class CArchiveException : public CException {
 public:
  enum {
    none,
    genericException,
    readOnly,   // tried to write into an archive opened for loading
    endOfFile,  // the data ended before the record did
    writeOnly,  // tried to read from an archive opened for storing
    badIndex,   // an object or class index that is not in the map
    badClass,   // an unknown or unexpected class
    badSchema,  // a stored schema the class does not accept
    bufferFull,
  };
  explicit CArchiveException(int cause = none, std::string detail = {});
  int m_cause;
  std::string m_strDetail;
};

class CFileException : public CException {
 public:
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
  };
  explicit CFileException(int cause = none, int osError = 0, std::string fileName = {});
  int m_cause;
  int m_lOsError;
  std::string m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, const std::string& detail = {});
[[noreturn]] void AfxThrowFileException(int cause, int osError = 0,
                                        const std::string& fileName = {});
[[noreturn]] void AfxThrowMemoryException();
