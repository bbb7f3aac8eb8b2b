// Expression evaluator: results, error codes and the grammar's quirks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/evaluator.h"

namespace {

// Feeds expression strings to Evaluator and checks the returned error code, the number, and the
// flag that tells an assignment from a plain expression. A table covers expressions that need no
// stored state, with a fresh evaluator for each row. The later cases look at what an evaluator
// keeps between calls, and at the limits on variable slots, name length, token length and input
// length.
struct Case {
  const char* text;
  int error;
  double result;
};

TEST(Evaluator, ResultsAndErrors) {
  // Powers do not chain: 2^3^2 gives 8, not 64 or 512, because reading stops before the second
  // power, just as "1 2" stops after the 1. The sign binds before the power, so -2^2 is 4.
  const Case cases[] = {
      {"2+3*4", 0, 14},
      {"(2+3)*4", 0, 20},
      {"2^3", 0, 8},
      {"-2^2", 0, 4},
      {"2^-1", 0, 0.5},
      {"2^3^2", 0, 8},
      {"1 2", 0, 1},
      {"10-4-3", 0, 3},
      {"7%3", 0, 1},
      {"+5", 0, 5},
      {"1.2.3", 0, 1.2},
      {"sgn(0)", 0, 1},
      {"sgn(-3)", 0, -1},
      {"min(3,4)", 0, 3},
      {"max(3,4)", 0, 4},
      {"hypot(3,4)", 0, 5},
      {"PI", 0, 3.141592653589793},
      {"e", 0, 2.718281828459045},
      {"deg(rad(90))", 0, 90},
      {"1/0", 3, 0},
      {"1%0", 3, 0},
      {"sin()", 8, 0},
      {"min(1)", 7, 0},
      {"min(1,)", 8, 0},
      {"foo(1)", 6, 0},
      {"", 9, 0},
      {"   ", 9, 0},
      {"(1+2", 2, 0},
      {"2#3", 1, 0},
      {"*2", 1, 0},
      {"nosuch", 4, 0},
      {"()", 8, 0},
      {"--2", 1, 0},
  };
  for (const Case& c : cases) {
    Evaluator ev;
    double r = -1;
    // Neither 0 nor 1, so the check below proves that Evaluate writes the flag on failures too.
    int assigned = -1;
    EXPECT_EQ(ev.Evaluate(c.text, r, assigned), c.error) << c.text;
    EXPECT_EQ(assigned, 0) << c.text;
    if (c.error == 0) {
      EXPECT_DOUBLE_EQ(r, c.result) << c.text;
    } else {
      EXPECT_EQ(ev.ErrorCode(), c.error);
      EXPECT_STRNE(Evaluator::ErrorText(c.error), "");
    }
  }
}

TEST(Evaluator, AssignmentAndClearing) {
  Evaluator ev;
  double r;
  int assigned;
  EXPECT_EQ(ev.Evaluate("y=3", r, assigned), 0);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(assigned, 1);
  EXPECT_EQ(ev.Evaluate("y*2", r, assigned), 0);
  EXPECT_EQ(r, 6);
  EXPECT_EQ(assigned, 0);
  // Nothing after the equals sign deletes y. It still counts as an assignment, and the next read
  // of y gives 4, as for any unknown name.
  EXPECT_EQ(ev.Evaluate("y=", r, assigned), 0);
  EXPECT_EQ(assigned, 1);
  EXPECT_EQ(ev.Evaluate("y", r, assigned), 4);
  ASSERT_TRUE(ev.SetVariable("x", 0.5));
  EXPECT_EQ(ev.Evaluate("x*4", r, assigned), 0);
  EXPECT_EQ(r, 2);
  EXPECT_TRUE(ev.ClearVariable("x"));
  EXPECT_FALSE(ev.ClearVariable("x"));
}

TEST(Evaluator, VariableSlotsRunOut) {
  Evaluator ev;
  for (int i = 0; i < Evaluator::kMaxVariableSlots; ++i)
    ASSERT_TRUE(ev.SetVariable("v" + std::to_string(i), i));
  double r;
  int assigned;
  EXPECT_EQ(ev.Evaluate("w=1", r, assigned), 5);
  // No slot is free, but v7 already owns one, so it can be overwritten while the new name w gets
  // 5.
  EXPECT_EQ(ev.Evaluate("v7=70", r, assigned), 0);
  EXPECT_EQ(ev.Evaluate("v7", r, assigned), 0);
  EXPECT_EQ(r, 70);
  EXPECT_FALSE(ev.SetVariable("w", 1));
}

TEST(Evaluator, InstancesDoNotShareVariables) {
  Evaluator a, b;
  a.SetVariable("x", 1);
  double r;
  int assigned;
  EXPECT_EQ(b.Evaluate("x", r, assigned), 4);
}

TEST(Evaluator, NamesSignificantToFifteenCharacters) {
  Evaluator ev;
  double r;
  int assigned;
  // Eighteen characters are written here; the first fifteen, a to o, find the value again.
  ASSERT_EQ(ev.Evaluate("abcdefghijklmnoXYZ=4", r, assigned), 0);
  EXPECT_EQ(ev.Evaluate("abcdefghijklmno", r, assigned), 0);
  EXPECT_EQ(r, 4);
}

TEST(Evaluator, EnvironmentVariables) {
  setenv("mvevaltest", "2.5", 1);
  Evaluator ev;
  double r;
  int assigned;
  EXPECT_EQ(ev.Evaluate("_mvevaltest*2", r, assigned), 0);
  EXPECT_EQ(r, 5);
  unsetenv("mvevaltest");
  // The same evaluator fails once the variable is gone, so it cannot have kept the earlier value.
  EXPECT_EQ(ev.Evaluate("_mvevaltest", r, assigned), 4);
}

TEST(Evaluator, OverLongInputIsRefused) {
  Evaluator ev;
  double r;
  int assigned;
  std::string sum = "1";
  while (sum.size() < 299) sum += "+1";
  sum.resize(299);
  if (sum.back() == '+') sum.back() = '1';
  EXPECT_EQ(ev.Evaluate(sum, r, assigned), 0);
  // The loop lengthens sum from 1 by two at a time, so it holds exactly 299 characters and passes;
  // these 301 do not.
  EXPECT_EQ(ev.Evaluate(sum + "+1", r, assigned), 1);
  EXPECT_EQ(ev.Evaluate(std::string(100000, '('), r, assigned), 1);
  EXPECT_EQ(ev.Evaluate(std::string(32, '1'), r, assigned), 1);  // token too long
  EXPECT_EQ(ev.Evaluate(std::string(31, '1'), r, assigned), 0);
  // 149 + 1 + 149 is again 299 characters, so the length limit alone does not cap the nesting any
  // lower.
  EXPECT_EQ(ev.Evaluate(std::string(149, '(') + "1" + std::string(149, ')'), r, assigned), 0);
  EXPECT_EQ(r, 1);
}

}  // namespace
