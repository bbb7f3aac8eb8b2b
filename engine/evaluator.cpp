/*
 * Evaluates a short arithmetic expression, with variables and functions, by recursive descent.
 * Evaluate copies the text in lower case and loads the first token; the parse methods then call
 * down from assignment through sum, product and power to a primary, which calls back up for
 * parentheses and function arguments. They share one current token: each expects it loaded on
 * entry and leaves the first token it did not use. Errors at any depth go through Fail, whose
 * exception ends in Evaluate as a return code. Variables live in a store that is the evaluator's
 * own or shared with others.
 */
#include "engine/evaluator.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/conversion.h"

namespace {

// Store, lookup and removal all cut names alike, so an overlong name still finds its entry; names
// that differ only beyond the limit share one.
std::string_view CutName(std::string_view name) {
  return name.substr(0, ExpressionVariables::kMaxNameLength);
}

// CallFunction checks the argument count against args before the call, so call may read that many
// values unchecked.
struct Function {
  const char* name;
  int args;
  double (*call)(const double* a);
};

// Names must be lower case here, because the text is lowered before parsing. Angles are in
// radians, and sgn(0) is 1.
const Function kFunctions[] = {
    {"sin", 1, [](const double* a) { return std::sin(a[0]); }},
    {"cos", 1, [](const double* a) { return std::cos(a[0]); }},
    {"tan", 1, [](const double* a) { return std::tan(a[0]); }},
    {"asin", 1, [](const double* a) { return std::asin(a[0]); }},
    {"acos", 1, [](const double* a) { return std::acos(a[0]); }},
    {"atan", 1, [](const double* a) { return std::atan(a[0]); }},
    {"sinh", 1, [](const double* a) { return std::sinh(a[0]); }},
    {"cosh", 1, [](const double* a) { return std::cosh(a[0]); }},
    {"tanh", 1, [](const double* a) { return std::tanh(a[0]); }},
    {"exp", 1, [](const double* a) { return std::exp(a[0]); }},
    {"log", 1, [](const double* a) { return std::log(a[0]); }},
    {"log10", 1, [](const double* a) { return std::log10(a[0]); }},
    {"sqrt", 1, [](const double* a) { return std::sqrt(a[0]); }},
    {"floor", 1, [](const double* a) { return std::floor(a[0]); }},
    {"ceil", 1, [](const double* a) { return std::ceil(a[0]); }},
    {"abs", 1, [](const double* a) { return std::fabs(a[0]); }},
    {"hypot", 2, [](const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1]); }},
    {"deg", 1, [](const double* a) { return a[0] * 57.29577951308232; }},
    {"rad", 1, [](const double* a) { return a[0] * 0.017453292519943295; }},
    {"sgn", 1, [](const double* a) { return a[0] >= 0.0 ? 1.0 : -1.0; }},
    {"min", 2, [](const double* a) { return a[0] < a[1] ? a[0] : a[1]; }},
    {"max", 2, [](const double* a) { return a[0] > a[1] ? a[0] : a[1]; }},
};

constexpr std::string_view kDelimiters = "%()*+,-/=^";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// There is no exponent form: "2e3" splits into the number 2 and the name e3.
bool IsNumberChar(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }

}  // namespace

Evaluator::Evaluator() = default;
// A shared store is not owned and must outlive the evaluator; null selects the private one.
Evaluator::Evaluator(ExpressionVariables* shared)
    : variables_(shared != nullptr ? shared : &own_variables_) {}

const char* Evaluator::ErrorText(int code) {
  switch (code) {
    case kSyntax:
      return "Syntax error";
    case kUnbalancedParenthesis:
      return "Unbalanced parenthesis";
    case kDivisionByZero:
      return "Division by zero";
    case kUnknownVariable:
      return "Unknown variable";
    case kMaxVariables:
      return "Maximum variables exceeded";
    case kUnknownFunction:
      return "Unrecognised funtion";
    case kWrongArgumentCount:
      return "Wrong number of arguments to funtion";
    case kMissingArgument:
      return "Missing an argument";
    case kEmptyExpression:
      return "Empty expression";
    default:
      return "";
  }
}

// Never returns, and callers rely on that. pos_ is already past the offending token, hence the
// minus one: in "2+$" the "$" is at index 2, pos_ is 3, and 2 is reported.
void Evaluator::Fail(int code) {
  error_ = code;
  error_position_ = pos_ > 0 ? static_cast<int>(pos_) - 1 : 0;
  throw Failure{code};
}

// Peeks past the current token without consuming anything, which is how a name is told apart from
// an assignment or a call.
bool Evaluator::NextCharIs(char c) const {
  std::size_t p = pos_;
  while (p < text_.size() && IsBlank(text_[p])) ++p;
  return p < text_.size() && text_[p] == c;
}

void Evaluator::NextToken() {
  token_.clear();
  token_type_ = TokenType::kEnd;
  while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  if (pos_ >= text_.size()) return;
  const char c = text_[pos_];
  if (kDelimiters.find(c) != std::string_view::npos) {
    token_type_ = TokenType::kDelimiter;
    token_ = c;
    ++pos_;
  } else if (IsNameStart(c)) {
    token_type_ = TokenType::kName;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) token_ += text_[pos_++];
  } else if (IsNumberChar(c)) {
    token_type_ = TokenType::kNumber;
    while (pos_ < text_.size() && IsNumberChar(text_[pos_])) token_ += text_[pos_++];
  } else {
    // Stepping over the bad character first makes Fail report its own index.
    ++pos_;
    Fail(kSyntax);
  }
  if (token_.size() > kMaxTokenLength) Fail(kSyntax);
  while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
}

int Evaluator::Evaluate(std::string_view text, double& result, int& assigned) {
  result = 0.0;
  assigned = 0;
  assigned_ = 0;
  error_ = 0;
  error_position_ = 0;
  token_.clear();
  pos_ = 0;
  text_.clear();
  try {
    if (text.size() > kMaxTextLength) {
      // Makes Fail report kMaxTextLength, the index of the first character too many.
      pos_ = kMaxTextLength + 1;
      Fail(kSyntax);
    }
    text_.assign(text);
    for (char& c : text_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    NextToken();
    if (token_type_ == TokenType::kEnd) Fail(kEmptyExpression);
    result = ParseAssignment();
  } catch (const Failure& f) {
    // An inner assignment made before the failure stays in force and is reported: "(a=2)/0" fails
    // but leaves a at 2. The result stays 0.
    assigned = assigned_;
    return f.code;
  }
  assigned = assigned_;
  return kOk;
}

double Evaluator::ParseAssignment() {
  if (token_type_ == TokenType::kName && NextCharIs('=')) {
    // Copied because NextToken overwrites token_.
    const std::string name = token_;
    NextToken();  // "="
    NextToken();
    // Nothing after the "=" removes the variable, and this counts as an assignment too.
    if (token_type_ == TokenType::kEnd) {
      ClearVariable(name);
      assigned_ = 1;
      return 0.0;
    }
    // The right side is evaluated before the store, so "a=a+1" reads the old value. It is read as
    // a sum, so a chain needs parentheses: "a=(b=3)".
    const double value = ParseSum();
    if (!SetVariable(name, value)) Fail(kMaxVariables);
    assigned_ = 1;
    return value;
  }
  return ParseSum();
}

double Evaluator::ParseSum() {
  double value = ParseProduct();
  // Looping groups from the left: 10-3-2 goes 7, then 5.
  while (IsDelimiter('+') || IsDelimiter('-')) {
    const char op = token_[0];
    NextToken();
    const double rhs = ParseProduct();
    value = op == '+' ? value + rhs : value - rhs;
  }
  return value;
}

double Evaluator::ParseProduct() {
  double value = ParsePower();
  while (IsDelimiter('*') || IsDelimiter('/') || IsDelimiter('%')) {
    const char op = token_[0];
    NextToken();
    const double rhs = ParsePower();
    if (op == '*') {
      value *= rhs;
    } else {
      // The test covers "%" as well. fmod keeps the sign of the left side, so -7%3 is -1.
      if (rhs == 0.0) Fail(kDivisionByZero);
      value = op == '/' ? value / rhs : std::fmod(value, rhs);
    }
  }
  return value;
}

// A sign binds to the primary (-2^2 is 4) and one "^" is read (2^3^2
// stops after 2^3).
double Evaluator::ParsePower() {
  const double base = ParseSignedPrimary();
  if (!IsDelimiter('^')) return base;
  NextToken();
  return std::pow(base, ParseSignedPrimary());
}

double Evaluator::ParseSignedPrimary() {
  // One sign is read: 2*-3 works, while "--2" reaches ParsePrimary with a "-" and is a syntax
  // error.
  if (IsDelimiter('-')) {
    NextToken();
    return -ParsePrimary();
  }
  if (IsDelimiter('+')) NextToken();
  return ParsePrimary();
}

double Evaluator::ParsePrimary() {
  if (IsDelimiter('(')) {
    NextToken();
    if (IsDelimiter(')')) Fail(kMissingArgument);
    // Parentheses may hold an assignment: "(a=2)*3" gives 6 and sets a.
    const double value = ParseAssignment();
    if (!IsDelimiter(')')) Fail(kUnbalancedParenthesis);
    NextToken();
    return value;
  }
  if (token_type_ == TokenType::kNumber) {
    const double value = StringToDouble(token_);
    NextToken();
    return value;
  }
  if (token_type_ == TokenType::kName) {
    const std::string name = token_;
    // Tested before the variables, so a variable named sin does not hide the function.
    if (NextCharIs('(')) return CallFunction(name);
    double value = 0.0;
    if (name[0] == '_') {
      const char* env = std::getenv(name.c_str() + 1);
      if (env == nullptr) Fail(kUnknownVariable);
      value = StringToDouble(env);
    } else if (!variables_->Find(name, value)) {
      // The constants come after the store, so a variable named pi or e overrides them until it is
      // cleared.
      if (name == "pi") {
        value = 3.141592653589793;
      } else if (name == "e") {
        value = 2.718281828459045;
      } else {
        Fail(kUnknownVariable);
      }
    }
    NextToken();
    return value;
  }
  Fail(kSyntax);
}

double Evaluator::CallFunction(const std::string& name) {
  const Function* fn = nullptr;
  for (const Function& f : kFunctions) {
    if (name == f.name) {
      fn = &f;
      break;
    }
  }
  if (fn == nullptr) Fail(kUnknownFunction);
  NextToken();  // "("
  NextToken();
  double args[4] = {0, 0, 0, 0};
  int count = 0;
  while (count < 4) {
    // Catches an empty place at the start or after a comma, as in "sin()" or "min(1,)".
    if (IsDelimiter(')') || IsDelimiter(',')) Fail(kMissingArgument);
    args[count++] = ParseAssignment();
    // Stops at four so that args is never overrun.
    if (!IsDelimiter(',') || count == 4) break;
    NextToken();
  }
  NextToken();  // normally the ")"
  if (count != fn->args) Fail(kWrongArgumentCount);
  return fn->call(args);
}

bool ExpressionVariables::Find(std::string_view name, double& value) const {
  const std::string_view key = CutName(name);
  for (const Variable& v : variables_) {
    // An empty name marks a free slot, so it must never match.
    if (!v.name.empty() && v.name == key) {
      value = v.value;
      return true;
    }
  }
  return false;
}

bool ExpressionVariables::Set(std::string_view name, double value) {
  const std::string_view key = CutName(name);
  if (key.empty()) return false;
  // Clearing first frees the name's old slot, so a known variable can be changed even when the
  // store is full. Only a new name can then fail, and ParseAssignment turns that into
  // kMaxVariables.
  Clear(key);
  for (Variable& v : variables_) {
    if (v.name.empty()) {
      v.name.assign(key);
      v.value = value;
      return true;
    }
  }
  return false;
}

bool ExpressionVariables::Clear(std::string_view name) {
  const std::string_view key = CutName(name);
  for (Variable& v : variables_) {
    if (!v.name.empty() && v.name == key) {
      // Emptying the name is what hands the slot back to Set.
      v.name.clear();
      v.value = 0.0;
      return true;
    }
  }
  return false;
}

bool Evaluator::SetVariable(std::string_view name, double value) {
  return variables_->Set(name, value);
}

bool Evaluator::ClearVariable(std::string_view name) { return variables_->Clear(name); }
