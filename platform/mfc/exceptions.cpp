// Messages of the exception types; the texts name the cause so a log line
// says what went wrong with an archive or a file.
#include "platform/mfc/exceptions.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns numeric cause codes into readable messages for the archive and file exceptions. A switch
// picks a fixed phrase, the constructor adds any detail and stores the result in m_message, and
// what() and GetErrorMessage only read that stored text. The AfxThrow functions build an exception
// and throw it by value, so a handler catching CException by reference still sees the full
// message.
const char* ArchiveCauseText(int cause) {
  switch (cause) {
    case CArchiveException::none:
      return "no error";
    case CArchiveException::readOnly:
      return "write to an archive opened for loading";
    case CArchiveException::endOfFile:
      return "unexpected end of archive";
    case CArchiveException::writeOnly:
      return "read from an archive opened for storing";
    case CArchiveException::badIndex:
      return "bad object or class index";
    case CArchiveException::badClass:
      return "bad class";
    case CArchiveException::badSchema:
      return "bad schema";
    case CArchiveException::bufferFull:
      return "archive buffer full";
    default:
      return "archive format error";
  }
}

const char* FileCauseText(int cause) {
  switch (cause) {
    case CFileException::none:
      return "no error";
    case CFileException::fileNotFound:
      return "file not found";
    case CFileException::badPath:
      return "bad path";
    case CFileException::tooManyOpenFiles:
      return "too many open files";
    case CFileException::accessDenied:
      return "access denied";
    case CFileException::invalidFile:
      return "invalid file";
    case CFileException::badSeek:
      return "bad seek";
    case CFileException::hardIO:
      return "input/output error";
    case CFileException::diskFull:
      return "disk full";
    case CFileException::endOfFile:
      return "end of file";
    // Causes without a case of their own, such as sharingViolation or directoryFull, share this
    // general text, so only m_cause tells them apart.
    default:
      return "file error";
  }
}

}  // namespace

// A message that does not fit is cut short and the call still answers true: with size 5, "archive:
// no error" becomes "arch" plus the terminator.
bool CException::GetErrorMessage(char* buffer, unsigned size) const {
  // The zero test must come before size - 1, which would wrap around to a huge unsigned count.
  if (buffer == nullptr || size == 0) return false;
  std::size_t n = std::min<std::size_t>(m_message.size(), size - 1);
  std::memcpy(buffer, m_message.data(), n);
  buffer[n] = '\0';
  return true;
}

CArchiveException::CArchiveException(int cause, std::string detail)
    : m_cause(cause), m_strDetail(std::move(detail)) {
  m_message = std::string("archive: ") + ArchiveCauseText(cause);
  // Uses the member because the parameter has already been moved from.
  if (!m_strDetail.empty()) m_message += " (" + m_strDetail + ")";
}

CFileException::CFileException(int cause, int osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {
  m_message = std::string("file: ") + FileCauseText(cause);
  if (!m_strFileName.empty()) m_message += " (" + m_strFileName + ")";
  // An osError of 0 means no system error is known, so no system text is added.
  if (osError != 0) m_message += ": " + std::string(std::strerror(osError));
}

void AfxThrowArchiveException(int cause, const std::string& detail) {
  throw CArchiveException(cause, detail);
}

void AfxThrowFileException(int cause, int osError, const std::string& fileName) {
  throw CFileException(cause, osError, fileName);
}

void AfxThrowMemoryException() { throw CMemoryException(); }
