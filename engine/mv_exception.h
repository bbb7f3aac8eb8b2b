// MvException: what the engine build raises when a graph cannot run.
// Code 1: a feedback path (the two objects lie on it; a module wired to itself
// is named twice). Code 2: a second note source in one container tree (raised
// by the document side's build). Code 3: a connection the engine cannot make
// (a second source on a single input of a type that has no adder).
#pragma once

#include <cstdint>

class ug_base;

class MvException {
 public:
  MvException(int32_t code, ug_base* first = nullptr, ug_base* second = nullptr)
      : code_(code), first_(first), second_(second) {}

  int32_t Code() const { return code_; }
  ug_base* First() const { return first_; }
  ug_base* Second() const { return second_; }

  enum { FEEDBACK_PATH = 1, SECOND_NOTE_SOURCE = 2, UNSUPPORTED_CONNECTION = 3 };

 private:
  int32_t code_;
  ug_base* first_;
  ug_base* second_;
};
