// A small recursive-descent evaluator of arithmetic expressions over
// doubles: named variables (50 slots), the constants pi and e, 22
// functions, and environment variables (names beginning "_"). The wave
// shaper sets x, evaluates its formula and reads the result or the error.
//
// Each Evaluator keeps its own variables and error information; one
// instance is used by one thread at a time.
#pragma once

#include <array>
#include <string>
#include <string_view>

class Evaluator {
 public:
  enum Error {
    kOk = 0,
    kSyntax = 1,
    kUnbalancedParenthesis = 2,
    kDivisionByZero = 3,
    kUnknownVariable = 4,
    kMaxVariables = 5,
    kUnknownFunction = 6,
    kWrongArgumentCount = 7,
    kMissingArgument = 8,
    kEmptyExpression = 9,
  };
  static constexpr int kMaxVariableSlots = 50;
  static constexpr std::size_t kMaxNameLength = 15;
  // Texts of 300 characters or more, and tokens of 32 or more, are refused
  // with kSyntax.
  static constexpr std::size_t kMaxTextLength = 299;
  static constexpr std::size_t kMaxTokenLength = 31;

  // Every slot free.
  Evaluator();

  // Returns the error code (0 on success). `result` gets the value (0 when
  // nothing was computed); `assigned` is 1 for an assignment or a clearing.
  int Evaluate(std::string_view text, double& result, int& assigned);
  // Replaces a variable of that name (cut to 15 characters); false when
  // every slot is taken.
  bool SetVariable(std::string_view name, double value);
  // Frees the first slot with that name; false when there is none.
  bool ClearVariable(std::string_view name);

  int ErrorCode() const { return error_; }
  // Index of the character before the one where the error was found.
  int ErrorPosition() const { return error_position_; }
  const std::string& ErrorToken() const { return token_; }
  static const char* ErrorText(int code);

 private:
  enum class TokenType { kEnd, kNumber, kName, kDelimiter };
  struct Variable {
    std::string name;  // empty: free
    double value = 0.0;
  };
  struct Failure {
    int code;
  };

  [[noreturn]] void Fail(int code);
  void NextToken();
  bool NextCharIs(char c) const;
  bool IsDelimiter(char c) const { return token_type_ == TokenType::kDelimiter && token_[0] == c; }
  double ParseAssignment();
  double ParseSum();
  double ParseProduct();
  double ParsePower();
  double ParseSignedPrimary();
  double ParsePrimary();
  double CallFunction(const std::string& name);
  bool FindVariable(std::string_view name, double& value) const;

  std::array<Variable, kMaxVariableSlots> variables_;
  std::string text_;
  std::size_t pos_ = 0;
  std::string token_;
  TokenType token_type_ = TokenType::kEnd;
  int error_ = 0;
  int error_position_ = 0;
  int assigned_ = 0;
};
