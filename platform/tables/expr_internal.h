#pragma once
// Inside of the expression language: the compiled tree shared by the
// compiler (expr_compile.cpp), the evaluator (expr_eval.cpp) and the
// built-in functions (expr_builtins.cpp). Nothing outside those files uses
// it.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/cp1250.h"
#include "platform/tables/expr.h"

namespace till::expr_detail {

// Message text written in UTF-8 here, handed on in the program's code page.
inline std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

enum class Op : unsigned char {
  Const, Field, AliasField, Memvar, ProgramValue,
  Neg, Pos, Not,
  Add, Sub, Mul, Div, Mod, Pow,
  Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains,
  And, Or,
  Builtin, Call,
};

enum class Fn : unsigned char {
  Str, Dtoc, Dtos, Ttoc, Ctod, Upper, Lower, Left, Right, Substr, Trim, Rtrim, Ltrim, Alltrim,
  Padl, Padr, Padc, Space, Replicate, Len, Empty, Val, Round, Int, Abs, Max, Min, Between, Inlist,
  Iif, If, Recno, Deleted, Date, Year, Month, Day, Transform,
};

// One built-in function. `args` has one letter per argument, the last one
// repeating for further arguments: C text, N number, D date, T date-time,
// d date or date-time, L logical, P text/number/date (converted to text),
// * anything. `result` is the result type letter, or '=' when it is the
// type the arguments agree on (max, min, iif, if).
struct BuiltinInfo {
  const char* name;  // upper case
  Fn fn;
  int minArgs;
  int maxArgs;
  const char* args;
  char result;
};

// The built-in of that upper-case name, or nullptr.
const BuiltinInfo* findBuiltin(std::string_view upperName);
// The letter of `args` that governs argument i (0-based).
char argKind(const BuiltinInfo& b, size_t i);
// Whether a value of type t may stand where the letter `kind` is asked for.
bool argAccepts(char kind, ValueType t);
// The type a result letter names, or nullopt for '='.
std::optional<ValueType> typeOfLetter(char c);
// "text", "number", ... for messages.
const char* typeName(ValueType t);

struct Node {
  Op op = Op::Const;
  int pos = 0;     // 1-based position of the token in the source text
  int height = 1;  // levels of the tree below and including this node
  std::optional<ValueType> type;
  std::optional<int> width;  // for Text results of fixed length
  Value constant;            // Const
  int index = -1;            // Field, AliasField
  const BuiltinInfo* builtin = nullptr;
  std::string name;  // Memvar: upper-case name; others: the name as written, for messages
  const ExprMemvars* memvars = nullptr;
  std::shared_ptr<const ExprScope::Alias> alias;
  std::shared_ptr<const ExprScope::ProgramValue> value;
  std::shared_ptr<const ExprFunction> function;
  std::vector<std::unique_ptr<Node>> kids;
};

struct Program {
  std::string text;
  std::unique_ptr<Node> root;
};

// The message of a failure: what went wrong, where, in which expression.
std::string describe(std::string_view what, int pos, std::string_view text);

// Result type of a binary operator over operands of the known types, or
// nullopt with *why set when the operator does not take them.
std::optional<ValueType> binaryType(Op op, ValueType l, ValueType r, std::string* why);
const char* opName(Op op);

// State of one evaluation; the first failure is kept.
struct Eval {
  const Program& prog;
  const ExprRow* row;
  ExprStatus status = ExprStatus::success();
  bool fail(ExprError e, int pos, std::string_view what) {
    status = ExprStatus::failure(e, describe(what, pos, prog.text), pos);
    return false;
  }
};

bool evalNode(Eval& ev, const Node& n, Value* out);
// Runs an eagerly evaluated built-in over its evaluated arguments (none of
// them Null unless the function takes Null: empty, if).
bool runBuiltin(Eval& ev, const Node& n, std::span<Value> args, Value* out);
// Three-way comparison of two values of one type under the "exact off" rule
// for texts (exactOff) or byte for byte.
int compareValues(const Value& a, const Value& b, bool exactOff);

// A number argument used as a count or a position: its integer part,
// saturated to the int range.
int intArg(const Decimal& d);

std::string upperText(std::string_view s);
std::string lowerText(std::string_view s);

}  // namespace till::expr_detail
