// A small recursive-descent evaluator of arithmetic expressions over
// doubles: named variables (50 slots), the constants pi and e, 22
// functions, and environment variables (names beginning "_"). The wave
// shaper sets x, evaluates its formula and reads the result or the error.
//
// Variables live in an ExpressionVariables table: an Evaluator either
// keeps its own or uses one it is given. A plug-in's document owns one
// table, so the formulas of one patch share their variables while two
// instances in one process do not. Parse state and error information are
// the Evaluator's own; one Evaluator is used by one thread at a time.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <string_view>

class ExpressionVariables {
 public:
  static constexpr int kSlots = 50;
  static constexpr std::size_t kMaxNameLength = 15;

  // The value of a variable (name cut to 15 characters); false when unset.
  bool Find(std::string_view name, double& value) const;
  // Replaces a variable of that name; false when every slot is taken.
  bool Set(std::string_view name, double value);
  // Frees the first slot with that name; false when there is none.
  bool Clear(std::string_view name);

  // A table used by more than one thread (the document's: the panel on the
  // GUI thread, the shaper's curve on the audio thread) is held by this
  // mutex around each run of evaluations. The audio thread only tries it.
  std::mutex& Mutex() { return mutex_; }

 private:
  struct Variable {
    std::string name;  // empty: free
    double value = 0.0;
  };
  std::array<Variable, kSlots> variables_;
  std::mutex mutex_;
};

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
  static constexpr int kMaxVariableSlots = ExpressionVariables::kSlots;
  static constexpr std::size_t kMaxNameLength = ExpressionVariables::kMaxNameLength;
  // Texts of 300 characters or more, and tokens of 32 or more, are refused
  // with kSyntax.
  static constexpr std::size_t kMaxTextLength = 299;
  static constexpr std::size_t kMaxTokenLength = 31;

  // Its own table, every slot free.
  Evaluator();
  // The variables of `shared` (not owned; it outlives the Evaluator).
  explicit Evaluator(ExpressionVariables* shared);
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  // Returns the error code (0 on success). `result` gets the value (0 when
  // nothing was computed); `assigned` is 1 for an assignment or a clearing.
  int Evaluate(std::string_view text, double& result, int& assigned);
  // Replaces a variable of that name (cut to 15 characters); false when
  // every slot is taken.
  bool SetVariable(std::string_view name, double value);
  // Frees the first slot with that name; false when there is none.
  bool ClearVariable(std::string_view name);
  ExpressionVariables& Variables() { return *variables_; }

  int ErrorCode() const { return error_; }
  // Index of the character before the one where the error was found.
  int ErrorPosition() const { return error_position_; }
  const std::string& ErrorToken() const { return token_; }
  static const char* ErrorText(int code);

 private:
  enum class TokenType { kEnd, kNumber, kName, kDelimiter };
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

  ExpressionVariables own_variables_;
  ExpressionVariables* variables_ = &own_variables_;
  std::string text_;
  std::size_t pos_ = 0;
  std::string token_;
  TokenType token_type_ = TokenType::kEnd;
  int error_ = 0;
  int error_position_ = 0;
  int assigned_ = 0;
};
