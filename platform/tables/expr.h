#pragma once
// The xBase expression language of index keys, FOR conditions, filters, grid
// colour rules and report layouts.
//
// An expression is compiled once against an ExprScope, which names what it
// may read: the fields of the current table (bound by field index), fields of
// other open tables under their alias (alias.field, alias->field), memory
// variables, program values and functions that the program registers. The
// compiled Expression is then evaluated per row through the small ExprRow
// interface that the table engine implements.
//
// There is no macro substitution and nothing evaluates text built at run
// time: the only code an expression can reach is the built-in functions and
// the functions the program registered, so a layout or a setting never runs
// code of its own.
//
// Semantics in brief (as the family's platform has them):
// - Texts are Windows-1250 bytes; field values keep their trailing blanks.
//   "a" + "b" joins; "a  " - "b" gives "ab  " (the left operand's trailing
//   blanks move to the end).
// - Numbers are exact decimals. A quotient is rounded half away from zero to
//   kExprDivisionScale decimals, or to the larger scale of an operand when
//   that is larger (at most 18). % takes the sign of the divisor; ^ and **
//   take whole exponents only.
// - date + n and date - n move by whole days; date - date is a number of
//   days.
// - = between texts follows the platform's "exact off" rule: a right-hand
//   text shorter than the left is compared on its own length only, so a
//   right-hand "" matches everything; <, <=, >, >=, <>, # and != use the same
//   rule. == compares whole values, byte for byte.
// - a $ b is true when the text a occurs in b (never for an empty a).
// - and/or/not (also .and./.or./.not./!) take logicals; and/or stop as soon
//   as the result is known.
// - Null (a null field) makes operators and most functions give Null; a
//   condition that gives Null does not hold.
// Function and field names are case-insensitive.
//
// Nothing here throws; every failure is an ExprStatus, and a failed compile
// or evaluation leaves its output untouched.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/value.h"

namespace till {

// Decimals a quotient is rounded to (unless an operand has more).
inline constexpr int kExprDivisionScale = 12;
// Longest text an expression may build; longer results are an error.
inline constexpr size_t kExprMaxText = 16 * 1024 * 1024;

// Why a compile or an evaluation failed.
enum class ExprError {
  None,
  Syntax,          // malformed text
  UnknownName,     // no field, variable, value, alias or function of that name
  Type,            // an operand or argument of the wrong type
  Argument,        // wrong argument count, or a value out of range
  DivisionByZero,
  Overflow,        // a number or a text too large to keep exactly
  NoRow,           // a field, recno() or deleted() with no current row
  Function,        // a registered function or value failed
};

// Outcome of a compile or an evaluation. On failure, message() names the
// expression and the 1-based position of the offending token in its text
// (position() gives the number alone; 0 when no position applies).
class [[nodiscard]] ExprStatus {
 public:
  static ExprStatus success() { return ExprStatus(); }
  static ExprStatus failure(ExprError e, std::string message, int position) {
    ExprStatus s;
    s.error_ = e;
    s.message_ = std::move(message);
    s.position_ = position;
    return s;
  }
  bool ok() const { return error_ == ExprError::None; }
  ExprError error() const { return error_; }
  const std::string& message() const { return message_; }
  int position() const { return position_; }

 private:
  ExprError error_ = ExprError::None;
  std::string message_;
  int position_ = 0;
};

// One field of a table as expressions see it. A Text field of width 0 is a
// memo (no fixed width).
struct ExprField {
  std::string name;
  ValueType type = ValueType::Text;
  int width = 0;
  int decimals = 0;
};

// The current row of a table, implemented by the table engine. field(i)
// returns the value of field i of the field list the scope was given (texts
// at full width with their trailing blanks). Called during evaluation only;
// must not fail for an index the scope listed.
class ExprRow {
 public:
  virtual ~ExprRow() = default;
  virtual Value field(int index) const = 0;
  virtual int64_t recno() const = 0;
  virtual bool deleted() const = 0;
};

// Memory variables, implemented by the program's variable store. get() puts
// the current value of the variable named `upperName` (upper-case) into *out
// and returns true, or returns false (leaving *out alone) when there is none.
class ExprMemvars {
 public:
  virtual ~ExprMemvars() = default;
  virtual bool get(std::string_view upperName, Value* out) const = 0;
};

// A registered function's body: given the evaluated arguments (their count
// within the registered range), it stores the result in *result and returns
// true, or stores a message in *error and returns false. It must not keep the
// span. An exception escaping it is caught and reported as a failure.
using ExprCallable = std::function<bool(std::span<const Value> args, Value* result, std::string* error)>;

// A function registered by the program. resultType, when given, is the type
// every call returns (Null aside): it lets a compile check types, and a call
// that returns another type fails. fixedWidth, when given with a Text result,
// is the length of every result (for sizing index keys). widthArg, when
// given with a Text result, says that the result is as long as the whole
// number written as that argument (0-based), as in strzero(kod,6); a call
// passing anything else there has no known width.
struct ExprFunction {
  std::string name;
  int minArgs = 0;
  int maxArgs = 0;
  ExprCallable call;
  std::optional<ValueType> resultType;
  std::optional<int> fixedWidth;
  std::optional<int> widthArg = std::nullopt;
};

// Everything an expression may name. A scope may have a parent: functions,
// program values, memory variables and aliases that it does not define itself
// are looked up there (the fields of the current table are never inherited).
// A scope, its parent, the memory-variable store and the row sources of its
// aliases must outlive every Expression compiled against it.
//
// Name lookup at compile time: a bare name is a field of the current table,
// else a memory variable, else a program value; m.name (m->name) is always a
// memory variable; alias.field (alias->field) a field of an aliased table.
class ExprScope {
 public:
  explicit ExprScope(const ExprScope* parent = nullptr) : parent_(parent) {}
  ExprScope(const ExprScope&) = delete;
  ExprScope& operator=(const ExprScope&) = delete;

  // The fields of the current table, in field order (index 0 first).
  void setFields(std::vector<ExprField> fields);
  // The memory-variable store (nullptr: none).
  void setMemvars(const ExprMemvars* memvars) { memvars_ = memvars; }

  // Registers a program value read by `get` at every evaluation. False
  // (nothing registered) for an empty or malformed name, a name already
  // registered in this scope, or an empty getter.
  bool addValue(std::string name, std::function<Value()> get, std::optional<ValueType> type = std::nullopt);
  // Registers a function. False (nothing registered) for a malformed name,
  // the name of a built-in function, a name already registered in this
  // scope, an empty body or an arity range that is not 0 <= min <= max.
  bool addFunction(ExprFunction f);
  // Removes a function this scope registered (not one of its parent's).
  // Expressions compiled before keep calling it. False when it has none of
  // that name.
  bool removeFunction(std::string_view name);
  // Registers another open table under `alias`: its fields, and a callback
  // giving its current row at evaluation (nullptr there makes the evaluation
  // fail with NoRow). False (nothing registered) for a malformed or repeated
  // alias or an empty callback.
  bool addAlias(std::string alias, std::vector<ExprField> fields, std::function<const ExprRow*()> currentRow);

  // Lookups used by the compiler; names in any case.
  struct Alias {
    std::vector<ExprField> fields;
    std::function<const ExprRow*()> currentRow;
  };
  struct ProgramValue {
    std::function<Value()> get;
    std::optional<ValueType> type;
  };
  int fieldIndex(std::string_view name) const;  // -1 when absent
  const std::vector<ExprField>& fields() const { return fields_; }
  const ExprMemvars* memvars() const;
  std::shared_ptr<const ExprFunction> function(std::string_view name) const;
  std::shared_ptr<const ProgramValue> value(std::string_view name) const;
  std::shared_ptr<const Alias> alias(std::string_view name) const;

 private:
  const ExprScope* parent_;
  std::vector<ExprField> fields_;
  std::map<std::string, int, std::less<>> fieldIndex_;
  const ExprMemvars* memvars_ = nullptr;
  std::map<std::string, std::shared_ptr<const ExprFunction>, std::less<>> functions_;
  std::map<std::string, std::shared_ptr<const ProgramValue>, std::less<>> values_;
  std::map<std::string, std::shared_ptr<const Alias>, std::less<>> aliases_;
};

namespace expr_detail {
struct Program;
}

// A compiled expression. Copies share the compiled form; evaluation does not
// change it, so one Expression may be evaluated from several threads when
// the rows, variables and registered functions it reads allow that.
class Expression {
 public:
  // An empty expression: evaluate() fails with Syntax.
  Expression() = default;

  // Compiles `text` against `scope` into *out (replaced only on success).
  // Fails with Syntax, UnknownName, Type or Argument (Overflow when memory
  // runs out), naming the position of the offending token; the type checks
  // made here are those whose operand types are known (fields, literals,
  // built-in results); the rest are made at evaluation.
  static ExprStatus compile(std::string_view text, const ExprScope& scope, Expression* out);

  // Evaluates over `row` (may be nullptr when the expression reads no field
  // of the current table, recno() or deleted()) into *out (set only on
  // success).
  ExprStatus evaluate(const ExprRow* row, Value* out) const;

  // Evaluates a condition: *holds is true when the result is .T., false for
  // .F. or Null. A result of another type fails with Type (*holds unchanged).
  ExprStatus test(const ExprRow* row, bool* holds) const;

  // The result type when the compile could tell it (always for expressions
  // over fields, literals and built-in functions alone).
  std::optional<ValueType> resultType() const;
  // For a Text result, its length when every evaluation gives the same
  // length: "str(kasa,2)+dtoc(data)" gives 12. Otherwise nullopt.
  std::optional<int> fixedWidth() const;
  // The source text.
  const std::string& text() const;
  bool isEmpty() const { return !prog_; }

 private:
  std::shared_ptr<const expr_detail::Program> prog_;
};

// The century of a date text's two-digit year (ctod): a year yy at or
// above rollover lies in century * 100 + yy, below it in the century after.
// Until set (or after reset), the window of fifty years either side of the
// clock's year.
struct CenturyRule {
  int century = 19;
  int rollover = 0;
};
void setCenturyRule(CenturyRule rule);
void resetCenturyRule();
CenturyRule centuryRule();

}  // namespace till
