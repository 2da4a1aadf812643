// Evaluating a compiled expression: names, operators and the lazy forms
// (iif, and, or). Built-in functions live in expr_builtins.cpp.

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "platform/tables/expr.h"
#include "platform/tables/expr_internal.h"

namespace till::expr_detail {

// Walks a compiled expression tree and computes its value. Expression::evaluate starts evalNode at
// the root; evalNode recurses into the children and returns false as soon as a failure sits in the
// shared Eval state, so callers must stop and pass that false upward. Most operators get finished
// operands, while and, or and iif decide for themselves which child to evaluate. For the other
// operators a Null operand gives Null before types are looked at. The helpers check types again on
// real values, and binaryType holds the operator type rules and words the message when they are
// broken.
const char* typeName(ValueType t) {
  switch (t) {
    case ValueType::Null: return "pusta warto\x9C\xE6";
    case ValueType::Text: return "tekst";
    case ValueType::Number: return "liczba";
    case ValueType::Date: return "data";
    case ValueType::DateTime: return "data z czasem";
    case ValueType::Logical: return "warto\x9C\xE6 logiczna";
  }
  return "warto\x9C\xE6";
}

const char* opName(Op op) {
  switch (op) {
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Mod: return "%";
    case Op::Pow: return "^";
    case Op::Eq: return "=";
    case Op::ExactEq: return "==";
    case Op::Ne: return "<>";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::Contains: return "$";
    case Op::And: return ".and.";
    case Op::Or: return ".or.";
    // Operators without a symbol of their own, such as Neg or Builtin, end here.
    default: return "operator";
  }
}

// Works on types alone, so no values are needed. A Null operand is refused by every operator here;
// evalNode deals with Null values earlier. `why` is written only on refusal, but must then point
// at a string.
std::optional<ValueType> binaryType(Op op, ValueType l, ValueType r, std::string* why) {
  using T = ValueType;
  auto bad = [&]() -> std::optional<ValueType> {
    *why = "operator " + std::string(opName(op)) + pl(" nie działa na: ") + typeName(l) + " i " + typeName(r);
    return std::nullopt;
  };
  switch (op) {
    case Op::Add:
      if (l == r && (l == T::Text || l == T::Number)) return l;
      // Adding days works in either order, while subtraction takes only date minus number.
      // DateTime takes part in comparisons but not in + or -.
      if ((l == T::Date && r == T::Number) || (l == T::Number && r == T::Date)) return T::Date;
      return bad();
    case Op::Sub:
      if (l == r && (l == T::Text || l == T::Number)) return l;
      if (l == T::Date && r == T::Number) return T::Date;
      if (l == T::Date && r == T::Date) return T::Number;
      return bad();
    case Op::Mul: case Op::Div: case Op::Mod: case Op::Pow:
      if (l == T::Number && r == T::Number) return T::Number;
      return bad();
    case Op::Eq: case Op::ExactEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
      if (l == r && l != T::Null) return T::Logical;
      return bad();
    case Op::Contains:
      if (l == T::Text && r == T::Text) return T::Logical;
      return bad();
    case Op::And: case Op::Or:
      if (l == T::Logical && r == T::Logical) return T::Logical;
      return bad();
    default: return bad();
  }
}

// Both values must already have the same type, because the type of `a` also picks the accessor
// used on `b`. The result is -1, 0 or 1.
int compareValues(const Value& a, const Value& b, bool exactOff) {
  switch (a.type()) {
    case ValueType::Text: {
      std::string_view x = a.asText(), y = b.asText();
      // Only the left text is cut, so the rule is not symmetric: "Kowalski" against "Kow" gives 0,
      // but "Kow" against "Kowalski" gives -1. An empty right text equals everything.
      if (exactOff && y.size() < x.size()) x = x.substr(0, y.size());
      size_t n = std::min(x.size(), y.size());
      // memcmp orders by unsigned byte value, not by alphabet, so letters above 0x7F sort after
      // all ASCII ones.
      int c = n ? std::memcmp(x.data(), y.data(), n) : 0;
      if (c != 0) return c < 0 ? -1 : 1;
      return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
    }
    case ValueType::Number: {
      auto c = a.asNumber() <=> b.asNumber();
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case ValueType::Date: {
      auto c = a.asDate() <=> b.asDate();
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case ValueType::DateTime: {
      auto c = a.asDateTime() <=> b.asDateTime();
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // False sorts before true: 0 - 1 gives -1.
    case ValueType::Logical: return static_cast<int>(a.asLogical()) - static_cast<int>(b.asLogical());
    case ValueType::Null: return 0;
  }
  return 0;
}

int intArg(const Decimal& d) {
  int64_t v = d.toInt64();
  // Without the clamp the cast would wrap, turning 4294967297 into 1 instead of 2147483647.
  return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

namespace {

// binaryType is called only for its message, and its result is dropped. Use this just for type
// pairs that binaryType refuses, otherwise the message would be empty.
bool typeError(Eval& ev, const Node& n, const Value& l, const Value& r) {
  std::string why;
  binaryType(n.op, l.type(), r.type(), &why);
  return ev.fail(ExprError::Type, n.pos, why);
}

bool overflow(Eval& ev, const Node& n) { return ev.fail(ExprError::Overflow, n.pos, pl("liczba jest za duża")); }

bool days(Eval& ev, const Node& n, const Decimal& d, int64_t* out) {
  // truncate(0) drops the fraction, so 1.5 becomes 1, differs from the original and is refused.
  if (d.truncate(0) != d) return ev.fail(ExprError::Argument, n.pos, pl("datę można przesunąć tylko o całe dni"));
  *out = d.toInt64();
  // Beyond any calendar the dates can hold; keeps the day arithmetic in range.
  if (*out > 4000000 || *out < -4000000) return overflow(ev, n);
  return true;
}

// Squares and multiplies, bit by bit, so the number of steps grows with the bits of e. For 3 ^ 5
// the result goes 1, 3, 243 while b goes 3, 9, 81. e must not be negative; e = 0 gives 1 for any
// base, zero included. nullopt means a product did not fit.
std::optional<Decimal> power(const Decimal& base, int64_t e) {
  Decimal result = Decimal::fromInt(1);
  Decimal b = base;
  while (e > 0) {
    if (e & 1) {
      auto r = Decimal::checkedMul(result, b);
      if (!r) return std::nullopt;
      result = *r;
    }
    e >>= 1;
    // The square after the last bit is never used, and computing it could overflow although the
    // result itself fits.
    if (e > 0) {
      auto sq = Decimal::checkedMul(b, b);
      if (!sq) return std::nullopt;
      b = *sq;
    }
  }
  return result;
}

// Each case either fails with its own message or fills v; a v left empty is reported as overflow
// at the end.
bool arithmetic(Eval& ev, const Node& n, const Value& l, const Value& r, Value* out) {
  if (l.type() != ValueType::Number || r.type() != ValueType::Number) return typeError(ev, n, l, r);
  const Decimal& a = l.asNumber();
  const Decimal& b = r.asNumber();
  std::optional<Decimal> v;
  switch (n.op) {
    case Op::Mul: v = Decimal::checkedMul(a, b); break;
    case Op::Div: {
      if (b.isZero()) return ev.fail(ExprError::DivisionByZero, n.pos, pl("dzielenie przez zero"));
      // The quotient keeps at least kExprDivisionScale decimals, or more when an operand has more,
      // but not above 18.
      v = a.divide(b, std::min(18, std::max({kExprDivisionScale, a.scale(), b.scale()})));
      break;
    }
    case Op::Mod: {
      if (b.isZero()) return ev.fail(ExprError::DivisionByZero, n.pos, pl("dzielenie przez zero"));
      // Bringing both numbers to one scale lets the integer remainder of the mantissas stand for
      // the decimal one: 5.5 % 2 becomes 55 % 20 = 15 at scale 1, which is 1.5.
      int s = std::max(a.scale(), b.scale());
      Decimal x = a.rescale(s), y = b.rescale(s);
      // Mantissas at different scales must not be mixed, so a result that did not reach scale s
      // counts as overflow.
      if (x.scale() != s || y.scale() != s) return overflow(ev, n);
      __int128 m = x.mantissa() % y.mantissa();
      // C++ gives the remainder the sign of the dividend; this moves it to the sign of the
      // divisor. -7 % 3 goes from -1 to 2, and 7 % -3 from 1 to -2.
      if (m != 0 && ((m < 0) != (y.mantissa() < 0))) m += y.mantissa();
      v = Decimal::fromParts(m, s);
      break;
    }
    case Op::Pow: {
      if (b.truncate(0) != b) return ev.fail(ExprError::Argument, n.pos, pl("potęga przyjmuje tylko wykładnik całkowity"));
      // The limit holds for both signs and whatever the base, so even 1 ^ 100001 reports overflow.
      if (b.abs() > Decimal::fromInt(100000)) return overflow(ev, n);
      int64_t e = b.toInt64();
      if (a.isZero() && e < 0) return ev.fail(ExprError::DivisionByZero, n.pos, pl("dzielenie przez zero"));
      v = power(a, e < 0 ? -e : e);
      // A negative exponent is the reciprocal of the positive power: 2 ^ -2 is 1 / 4 = 0.25. If
      // the positive power overflowed, v is empty and the division is skipped.
      if (v && e < 0) v = Decimal::fromInt(1).divide(*v, std::max(kExprDivisionScale, a.scale()));
      break;
    }
    default: break;
  }
  if (!v) return overflow(ev, n);
  *out = Value::number(*v);
  return true;
}

// Called with the combined length before the text is built, so an oversized result is never
// allocated. A text of exactly kExprMaxText passes.
bool textLimit(Eval& ev, const Node& n, size_t size) {
  if (size <= kExprMaxText) return true;
  return ev.fail(ExprError::Overflow, n.pos, pl("tekst jest za długi"));
}

bool add(Eval& ev, const Node& n, Value& l, const Value& r, Value* out) {
  using T = ValueType;
  if (l.type() == T::Text && r.type() == T::Text) {
    if (!textLimit(ev, n, l.asText().size() + r.asText().size())) return false;
    std::string s = l.asText();
    s += r.asText();
    *out = Value::text(std::move(s));
    return true;
  }
  if (l.type() == T::Number && r.type() == T::Number) {
    auto v = Decimal::checkedAdd(l.asNumber(), r.asNumber());
    if (!v) return overflow(ev, n);
    *out = Value::number(*v);
    return true;
  }
  // Picks out the date on whichever side it stands. With no date at all d points to r, and with
  // two dates k is a date; both cases fail the next test and end as a type error.
  const Value* d = l.type() == T::Date ? &l : &r;
  const Value* k = l.type() == T::Date ? &r : &l;
  if (d->type() == T::Date && k->type() == T::Number) {
    int64_t nd;
    if (!days(ev, n, k->asNumber(), &nd)) return false;
    *out = Value::date(d->asDate().addDays(nd));
    return true;
  }
  return typeError(ev, n, l, r);
}

bool sub(Eval& ev, const Node& n, const Value& l, const Value& r, Value* out) {
  using T = ValueType;
  if (l.type() == T::Text && r.type() == T::Text) {
    const std::string& a = l.asText();
    // Text minus moves the trailing spaces of the left text to the end: "AB  " - "C" gives "ABC
    // ". The total length stays the sum of both, which is why the limit is checked as for +. A
    // left text of spaces only has keep = 0.
    size_t keep = a.find_last_not_of(' ');
    keep = keep == std::string::npos ? 0 : keep + 1;
    if (!textLimit(ev, n, a.size() + r.asText().size())) return false;
    std::string s = a.substr(0, keep);
    s += r.asText();
    s.append(a.size() - keep, ' ');
    *out = Value::text(std::move(s));
    return true;
  }
  if (l.type() == T::Number && r.type() == T::Number) {
    auto v = Decimal::checkedSub(l.asNumber(), r.asNumber());
    if (!v) return overflow(ev, n);
    *out = Value::number(*v);
    return true;
  }
  if (l.type() == T::Date && r.type() == T::Number) {
    int64_t nd;
    if (!days(ev, n, r.asNumber(), &nd)) return false;
    *out = Value::date(l.asDate().addDays(-nd));
    return true;
  }
  // Counts days from the right date to the left one, so 10 March minus 1 March gives 9 and the
  // reverse gives -9.
  if (l.type() == T::Date && r.type() == T::Date) {
    *out = Value::number(Decimal::fromInt(r.asDate().daysUntil(l.asDate())));
    return true;
  }
  return typeError(ev, n, l, r);
}

bool compare(Eval& ev, const Node& n, const Value& l, const Value& r, Value* out) {
  if (l.type() != r.type()) return typeError(ev, n, l, r);
  bool v;
  if (n.op == Op::Contains) {
    if (l.type() != ValueType::Text) return typeError(ev, n, l, r);
    // Looks for the left text inside the right one. An empty left text gives false, although find
    // alone would report a match at 0.
    v = !l.asText().empty() && r.asText().find(l.asText()) != std::string::npos;
  } else if (n.op == Op::ExactEq) {
    // Needs equal length as well as equal bytes, so "Kowalski" == "Kow" is false while = gives
    // true.
    v = compareValues(l, r, false) == 0;
  } else {
    // One comparison serves all the orderings, so they agree with =: "Kowalski" <= "Kow" is true
    // and "Kowalski" > "Kow" is false.
    int c = compareValues(l, r, true);
    switch (n.op) {
      case Op::Eq: v = c == 0; break;
      case Op::Ne: v = c != 0; break;
      case Op::Lt: v = c < 0; break;
      case Op::Le: v = c <= 0; break;
      case Op::Gt: v = c > 0; break;
      default: v = c >= 0; break;
    }
  }
  *out = Value::logical(v);
  return true;
}

// and/or with three-valued Null: the left side decides alone when it can.
bool logical(Eval& ev, const Node& n, Value* out) {
  bool isAnd = n.op == Op::And;
  Value l;
  if (!evalNode(ev, *n.kids[0], &l)) return false;
  // The right side has not been evaluated yet, so a logical value stands in for it in the message.
  if (l.type() != ValueType::Logical && !l.isNull()) return typeError(ev, n, l, Value::logical(true));
  // The deciding value is false for and, true for or. When the left side has it, the right side is
  // not evaluated, so its failures and type errors do not surface.
  if (!l.isNull() && l.asLogical() != isAnd) {
    *out = l;
    return true;
  }
  Value r;
  if (!evalNode(ev, *n.kids[1], &r)) return false;
  if (r.type() != ValueType::Logical && !r.isNull()) return typeError(ev, n, Value::logical(true), r);
  // A Null on the left does not hide a deciding right side: Null and false is false, Null or true
  // is true. Past this point neither side decides, so one Null makes the result Null.
  if (!r.isNull() && r.asLogical() != isAnd) {
    *out = r;
    return true;
  }
  *out = (l.isNull() || r.isNull()) ? Value() : Value::logical(isAnd);
  return true;
}

// Null passes whatever type was declared, and so does any value when none was declared.
bool checkDeclared(Eval& ev, const Node& n, std::optional<ValueType> declared, const Value& v) {
  if (!declared || v.isNull() || v.type() == *declared) return true;
  return ev.fail(ExprError::Function, n.pos,
                 n.name + pl(" dała wartość typu: ") + typeName(v.type()) + pl(" zamiast: ") + typeName(*declared));
}

bool rowField(Eval& ev, const Node& n, const ExprRow* row, Value* out) {
  // The row is checked only when a field is read, so expressions without fields can be evaluated
  // with no row.
  if (!row) return ev.fail(ExprError::NoRow, n.pos, pl("brak bieżącego wiersza dla ") + n.name);
  *out = row->field(n.index);
  return true;
}

bool call(Eval& ev, const Node& n, std::span<Value> args, Value* out) {
  Value result;
  std::string error;
  bool ok = false;
  // Exceptions from a registered function, std::bad_alloc included, become a Function failure here
  // and do not leave the evaluator.
  try {
    ok = n.function->call(std::span<const Value>(args.data(), args.size()), &result, &error);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = pl("nieoczekiwany błąd");
  }
  if (!ok) return ev.fail(ExprError::Function, n.pos, n.name + ": " + (error.empty() ? pl("błąd") : error));
  if (!checkDeclared(ev, n, n.function->resultType, result)) return false;
  // A width the compile relied on (an index key's length) must hold.
  if (n.width && result.type() == ValueType::Text && result.asText().size() != size_t(*n.width))
    return ev.fail(ExprError::Function, n.pos,
                   n.name + pl(" dała znaków: ") + std::to_string(result.asText().size()) + pl(" zamiast ") +
                       std::to_string(*n.width));
  *out = std::move(result);
  return true;
}

// Calls with their arguments evaluated first (every built-in but iif, and
// every registered function).
bool eager(Eval& ev, const Node& n, Value* out) {
  // Calls with up to six arguments use these slots and need no vector. The span only views local
  // or many, so both must live until the call returns.
  std::array<Value, 6> local;
  std::vector<Value> many;
  std::span<Value> args;
  if (n.kids.size() <= local.size()) {
    args = std::span<Value>(local.data(), n.kids.size());
  } else {
    many.resize(n.kids.size());
    args = std::span<Value>(many);
  }
  for (size_t i = 0; i < n.kids.size(); ++i)
    if (!evalNode(ev, *n.kids[i], &args[i])) return false;
  // Registered functions receive Null arguments as they are; the Null rule and the letter check
  // below are for built-ins.
  if (n.op == Op::Call) return call(ev, n, args, out);
  const BuiltinInfo& b = *n.builtin;
  for (size_t i = 0; i < args.size(); ++i) {
    const Value& a = args[i];
    if (a.isNull()) {
      // For other built-ins the first Null ends the call with Null, before the types of later
      // arguments are checked.
      if (b.fn == Fn::Empty || b.fn == Fn::If || b.fn == Fn::Iif) continue;
      *out = Value();
      return true;
    }
    if (!argAccepts(argKind(b, i), a.type())) {
      return ev.fail(ExprError::Type, n.kids[i]->pos,
                     pl("argument ") + std::to_string(i + 1) + pl(" funkcji ") + n.name + pl(" nie może być typu: ") + typeName(a.type()));
    }
  }
  return runBuiltin(ev, n, args, out);
}

// Evaluates only the chosen branch, so a failure in the other one cannot occur. A Null condition
// picks the third argument, like false.
bool iif(Eval& ev, const Node& n, Value* out) {
  Value c;
  if (!evalNode(ev, *n.kids[0], &c)) return false;
  if (!c.isNull() && c.type() != ValueType::Logical) {
    return ev.fail(ExprError::Type, n.kids[0]->pos, pl("warunek funkcji iif daje wartość typu: ") + std::string(typeName(c.type())));
  }
  bool yes = !c.isNull() && c.asLogical();
  return evalNode(ev, *n.kids[yes ? 1 : 2], out);
}

}  // namespace

bool evalNode(Eval& ev, const Node& n, Value* out) {
  switch (n.op) {
    case Op::Const: *out = n.constant; return true;
    case Op::Field: return rowField(ev, n, ev.row, out);
    case Op::AliasField: {
      // The row is asked for at each evaluation, so the result follows the alias as its current
      // row changes.
      const ExprRow* row = n.alias->currentRow();
      return rowField(ev, n, row, out);
    }
    case Op::Memvar:
      // The variable is looked up by name on each evaluation, so one that is absent at that moment
      // fails here even though the expression compiled.
      if (!n.memvars->get(n.name, out)) return ev.fail(ExprError::UnknownName, n.pos, pl("brak zmiennej pamięciowej ") + n.name);
      return true;
    case Op::ProgramValue: {
      Value v;
      try {
        v = n.value->get();
      } catch (...) {
        return ev.fail(ExprError::Function, n.pos, n.name + pl(" nie daje się odczytać"));
      }
      if (!checkDeclared(ev, n, n.value->type, v)) return false;
      *out = std::move(v);
      return true;
    }
    case Op::Neg:
    case Op::Pos:
    case Op::Not: {
      Value v;
      if (!evalNode(ev, *n.kids[0], &v)) return false;
      // Null comes back before the type check, so negating it is no error.
      if (v.isNull()) {
        *out = Value();
        return true;
      }
      if (n.op != Op::Not) {
        if (v.type() != ValueType::Number)
          return ev.fail(ExprError::Type, n.pos, pl("znak wymaga liczby, a nie: ") + typeName(v.type()));
        *out = n.op == Op::Neg ? Value::number(-v.asNumber()) : std::move(v);
      } else {
        if (v.type() != ValueType::Logical)
          return ev.fail(ExprError::Type, n.pos, pl("negacja wymaga wartości logicznej, a nie: ") + typeName(v.type()));
        *out = Value::logical(!v.asLogical());
      }
      return true;
    }
    case Op::And:
    case Op::Or: return logical(ev, n, out);
    case Op::Builtin:
      if (n.builtin->fn == Fn::Iif) return iif(ev, n, out);
      return eager(ev, n, out);
    case Op::Call: return eager(ev, n, out);
    default: break;
  }
  // The remaining binary operators take both operands.
  Value l, r;
  if (!evalNode(ev, *n.kids[0], &l) || !evalNode(ev, *n.kids[1], &r)) return false;
  // Null wins over the later checks, so Null / 0 gives Null and not a division failure.
  if (l.isNull() || r.isNull()) {
    *out = Value();
    return true;
  }
  switch (n.op) {
    case Op::Add: return add(ev, n, l, r, out);
    case Op::Sub: return sub(ev, n, l, r, out);
    case Op::Mul: case Op::Div: case Op::Mod: case Op::Pow: return arithmetic(ev, n, l, r, out);
    default: return compare(ev, n, l, r, out);
  }
}

}  // namespace till::expr_detail

namespace till {

ExprStatus Expression::evaluate(const ExprRow* row, Value* out) const {
  if (!prog_) return ExprStatus::failure(ExprError::Syntax, expr_detail::pl("wyrażenie jest puste"), 0);
  try {
    expr_detail::Eval ev{*prog_, row};
    // The result is collected in a local value, so a failed evaluation leaves *out untouched.
    Value v;
    if (!expr_detail::evalNode(ev, *prog_->root, &v)) return ev.status;
    *out = std::move(v);
    return ExprStatus::success();
  } catch (const std::bad_alloc&) {
    return ExprStatus::failure(ExprError::Overflow, expr_detail::describe(expr_detail::pl("brak pamięci"), 0, prog_->text), 0);
  }
}

// Evaluates the expression as a condition, with Null counting as not fulfilled. *holds is written
// only when the returned status is ok.
ExprStatus Expression::test(const ExprRow* row, bool* holds) const {
  Value v;
  ExprStatus s = evaluate(row, &v);
  if (!s.ok()) return s;
  if (v.isNull()) {
    *holds = false;
    return s;
  }
  if (v.type() != ValueType::Logical) {
    return ExprStatus::failure(
        ExprError::Type,
        expr_detail::describe(expr_detail::pl("warunek daje wartość typu: ") + expr_detail::typeName(v.type()) +
                                  expr_detail::pl(" zamiast wartości logicznej"),
                              0, prog_->text),
        0);
  }
  *holds = v.asLogical();
  return s;
}

}  // namespace till
