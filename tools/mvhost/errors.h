// Errors of mvhost. A FileError names the file part that is wrong (a MIDI
// or WAVE chunk, a chunk file); a UsageError is a bad command line and makes
// the program print its usage line.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/io/byte_reader.h"

namespace mvhost {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bounded readers' error (shared with the plug-in's file readers).
using FileError = io::ReadError;

class UsageError : public Error {
 public:
  using Error::Error;
};

}  // namespace mvhost
