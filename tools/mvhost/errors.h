// Errors of mvhost. A FileError names the file part that is wrong (a MIDI
// or WAVE chunk, a chunk file); a UsageError is a bad command line and makes
// the program print its usage line.
#pragma once

#include <stdexcept>
#include <string>

namespace mvhost {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileError : public Error {
 public:
  using Error::Error;
};

class UsageError : public Error {
 public:
  using Error::Error;
};

}  // namespace mvhost
