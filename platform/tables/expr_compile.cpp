// Compiling expression text: a hand-written lexer and a recursive-descent
// parser that resolve every name against the scope, check the types that are
// known at this point and work out the fixed width of text results.
//
// Precedence, loosest first: or; and; not; comparisons (= == <> # != < <= >
// >= $); + -; * / %; ^ **; unary - +. Binary operators group left to right.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <new>

#include "platform/tables/expr.h"
#include "platform/tables/expr_internal.h"

namespace till {
namespace expr_detail {
namespace {

// Deeper trees are refused, so that neither compiling nor evaluating can
// exhaust the stack on hostile text.
constexpr int kMaxHeight = 256;

// Different spellings share one kind: "and" and ".and." both give And, "<>", "#" and "!=" all give
// Ne, "^" and "**" both give Pow. The parser therefore never looks at the spelling.
enum class Tok {
  End, Number, String, DateLit, Logical, Ident,
  LParen, RParen, Comma, Dot, Arrow,
  Plus, Minus, Star, Slash, Percent, Pow,
  Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Dollar,
  And, Or, Not,
};

// The text member is a view into the source expression, so a token is usable only while that
// source lives. Positions count from 1.
struct Token {
  Tok kind = Tok::End;
  int pos = 1;
  std::string_view text;  // Ident: the name; String: the contents
  Value value;            // Number, DateLit, Logical
};

// A width no evaluation can reach (the text would be too long) is no width.
std::optional<int> textWidth(int64_t w) {
  // Callers pass sums and products as 64-bit values, so the range test sees the true size before
  // it is narrowed to int.
  if (w < 0 || w > static_cast<int64_t>(kExprMaxText)) return std::nullopt;
  return static_cast<int>(w);
}

// The cast matters: std::isalpha and its kin are undefined for negative char values, which bytes
// above 127 have where char is signed.
bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// One object compiles one text. Each parse method starts with tok_ on the first token of its
// construct and leaves it on the first token after it. A null result means failure with status_
// already set, except from memvar when it is asked quietly. Text and scope are held by reference
// and must outlive the object.
class Compiler {
 public:
  Compiler(std::string_view text, const ExprScope& scope) : text_(text), scope_(scope) {}

  std::unique_ptr<Node> run() {
    if (!advance()) return nullptr;
    if (tok_.kind == Tok::End) {
      fail(ExprError::Syntax, 1, pl("wyrażenie jest puste"));
      return nullptr;
    }
    auto root = parseOr();
    if (!root) return nullptr;
    // The grammar stops at the first token it cannot use, so leftovers have to be caught here: "1
    // 2" parses the 1 and is then refused at position 3.
    if (tok_.kind != Tok::End) {
      fail(ExprError::Syntax, tok_.pos, pl("nieoczekiwany tekst po końcu wyrażenia"));
      return nullptr;
    }
    return root;
  }

  ExprStatus status() const { return status_; }

 private:
  std::string_view text_;
  const ExprScope& scope_;
  // Counts from 0, while token positions count from 1. After a peek it already lies behind next_,
  // not behind tok_.
  size_t at_ = 0;
  Token tok_;
  Token next_;  // one token of look-ahead, valid when hasNext_
  bool hasNext_ = false;
  // Counts the live recursion of parseOr, parseNot and parseUnary. It is separate from a node's
  // height: "1+1+1" makes the tree taller without recursing, while "((1))" recurses without making
  // the tree taller.
  int depth_ = 0;
  ExprStatus status_ = ExprStatus::success();

  bool fail(ExprError e, int pos, std::string_view what) {
    // Only the first failure is kept, so a caller that fails later while unwinding cannot hide the
    // original cause.
    if (status_.ok()) status_ = ExprStatus::failure(e, describe(what, pos, text_), pos);
    return false;
  }

  // ---- lexer ----

  // The word of a dotted operator or logical literal at `i` (just after the
  // first dot), or empty when the dot starts nothing of the kind.
  std::string dottedWord(size_t i) const {
    size_t j = i;
    while (j < text_.size() && std::isalpha(static_cast<unsigned char>(text_[j]))) ++j;
    // The closing dot is required. In "cust.name" no dot follows the letters, so the first dot
    // stays a plain separator; in "a.and.b" the word is AND.
    if (j == i || j >= text_.size() || text_[j] != '.') return {};
    std::string w = upperAscii(text_.substr(i, j - i));
    if (w == "AND" || w == "OR" || w == "NOT" || w == "T" || w == "F" || w == "Y" || w == "N" || w == "NULL") return w;
    return {};
  }

  // False means an error has been recorded. The end of the text is not an error: it gives an End
  // token, and gives it again on every further call.
  bool lex(Token* t) {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
    *t = Token();
    t->pos = static_cast<int>(at_) + 1;
    if (at_ >= text_.size()) return true;
    char c = text_[at_];
    // A NUL stands in for the character past the end, so the two-character tests below need no
    // bounds check of their own.
    char n = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
    auto op = [&](Tok k, size_t len) {
      t->kind = k;
      at_ += len;
      return true;
    };
    // Keywords are matched without regard to case, but an identifier keeps its own spelling for
    // use in messages.
    if (isIdentStart(c)) {
      size_t j = at_;
      while (j < text_.size() && isIdentChar(text_[j])) ++j;
      std::string_view word = text_.substr(at_, j - at_);
      at_ = j;
      std::string w = upperAscii(word);
      if (w == "AND") t->kind = Tok::And;
      else if (w == "OR") t->kind = Tok::Or;
      else if (w == "NOT") t->kind = Tok::Not;
      else {
        t->kind = Tok::Ident;
        t->text = word;
      }
      return true;
    }
    // This comes before the test for a lone dot, so that ".5" is read as a number and not as a
    // separator followed by 5.
    if (isDigit(c) || (c == '.' && isDigit(n))) return lexNumber(t);
    if (c == '.') {
      std::string w = dottedWord(at_ + 1);
      if (w.empty()) return op(Tok::Dot, 1);
      // The word plus its two dots: ".and." moves on by 3 + 2 = 5 characters.
      at_ += w.size() + 2;
      if (w == "AND") t->kind = Tok::And;
      else if (w == "OR") t->kind = Tok::Or;
      else if (w == "NOT") t->kind = Tok::Not;
      else {
        // .NULL. rides on the literal token: a constant like the others.
        t->kind = Tok::Logical;
        t->value = w == "NULL" ? Value() : Value::logical(w == "T" || w == "Y");
      }
      return true;
    }
    if (c == '"' || c == '\'' || c == '[') {
      char close = c == '[' ? ']' : c;
      // There is no escape for the closing mark. A text that contains one kind of quote has to be
      // written with another, as in [it's].
      size_t end = text_.find(close, at_ + 1);
      if (end == std::string_view::npos) return fail(ExprError::Syntax, t->pos, pl("niezamknięty cudzysłów tekstu"));
      t->kind = Tok::String;
      t->text = text_.substr(at_ + 1, end - at_ - 1);
      at_ = end + 1;
      return true;
    }
    if (c == '{') return lexDate(t);
    switch (c) {
      case '(': return op(Tok::LParen, 1);
      case ')': return op(Tok::RParen, 1);
      case ',': return op(Tok::Comma, 1);
      case '+': return op(Tok::Plus, 1);
      // "->" wins over a minus followed by a greater-than sign whenever the two characters touch.
      case '-': return n == '>' ? op(Tok::Arrow, 2) : op(Tok::Minus, 1);
      case '*': return n == '*' ? op(Tok::Pow, 2) : op(Tok::Star, 1);
      case '/': return op(Tok::Slash, 1);
      case '%': return op(Tok::Percent, 1);
      case '^': return op(Tok::Pow, 1);
      case '$': return op(Tok::Dollar, 1);
      case '#': return op(Tok::Ne, 1);
      case '=': return n == '=' ? op(Tok::ExactEq, 2) : op(Tok::Eq, 1);
      // A lone "!" is the same token as the word "not" and so has the same loose precedence.
      case '!': return n == '=' ? op(Tok::Ne, 2) : op(Tok::Not, 1);
      case '<':
        if (n == '>') return op(Tok::Ne, 2);
        return n == '=' ? op(Tok::Le, 2) : op(Tok::Lt, 1);
      case '>': return n == '=' ? op(Tok::Ge, 2) : op(Tok::Gt, 1);
      default: break;
    }
    return fail(ExprError::Syntax, t->pos, pl("nieoczekiwany znak"));
  }

  // Reads an unsigned number, since a sign is a token of its own and is applied by unary. For ".5"
  // the first loop takes no digits and the fraction branch does all the work.
  bool lexNumber(Token* t) {
    size_t j = at_;
    while (j < text_.size() && isDigit(text_[j])) ++j;
    // The dot is left alone when it opens a dotted word: "1.and.x" gives 1, And, x, whereas "1.5"
    // is taken whole.
    if (j < text_.size() && text_[j] == '.' && dottedWord(j + 1).empty()) {
      ++j;
      while (j < text_.size() && isDigit(text_[j])) ++j;
    }
    std::optional<Decimal> d = Decimal::parse(text_.substr(at_, j - at_));
    // The limit of 40 is on characters, so a decimal point counts towards it.
    if (!d || j - at_ > 40) return fail(ExprError::Syntax, t->pos, pl("liczba ma za dużo cyfr"));
    at_ = j;
    t->kind = Tok::Number;
    t->value = Value::number(*d);
    return true;
  }

  // {yyyy.mm.dd}, {^yyyy-mm-dd}, {^yyyy-mm-dd hh:mm:ss}, {} (empty date).
  bool lexDate(Token* t) {
    size_t end = text_.find('}', at_);
    if (end == std::string_view::npos) return fail(ExprError::Syntax, t->pos, pl("niezamknięty nawias daty"));
    std::string_view body = text_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
    while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
    t->kind = Tok::DateLit;
    // Braces with nothing but blanks between them are the only way to write an empty date; the
    // branches below refuse one.
    if (body.empty()) {
      t->value = Value::date(Date());
      return true;
    }
    bool strict = body.front() == '^';
    if (strict) body.remove_prefix(1);
    // A plain yyyy-mm-dd is exactly 10 characters, so anything longer must carry a time, and that
    // is accepted only with the leading "^".
    if (body.size() > 10) {
      std::optional<DateTime> dt = strict ? DateTime::parse(body) : std::nullopt;
      if (!dt || dt->isEmpty()) return fail(ExprError::Syntax, t->pos, pl("niepoprawna data z czasem"));
      t->value = Value::dateTime(*dt);
      return true;
    }
    std::optional<Date> d = Date::parse(body);
    // The order of the tests matters: the fifth character is looked at only once the parse has
    // succeeded. With "^" it has to be a dash, so {^2024.01.31} is refused.
    if (!d || d->isEmpty() || (strict && body[4] != '-')) return fail(ExprError::Syntax, t->pos, pl("niepoprawna data"));
    t->value = Value::date(*d);
    return true;
  }

  // Uses up the token read ahead, if there is one, before lexing more; otherwise that token would
  // be skipped. On false the caller must give up at once.
  bool advance() {
    if (hasNext_) {
      tok_ = next_;
      hasNext_ = false;
      return true;
    }
    return lex(&tok_);
  }

  // Leaves tok_ as it is and lexes at most once, however often it is called before the next
  // advance. Null means the following token is malformed.
  const Token* peek() {
    if (!hasNext_) {
      if (!lex(&next_)) return nullptr;
      hasNext_ = true;
    }
    return &next_;
  }

  // ---- tree building ----

  std::unique_ptr<Node> leaf(Op op, int pos) {
    // The caller fills in type and width. A type left unset means it is not known until
    // evaluation.
    auto n = std::make_unique<Node>();
    n->op = op;
    n->pos = pos;
    return n;
  }

  bool tooDeep(int height, int pos) {
    // A height of 256 is still accepted and 257 is the first to be refused, with the failure
    // recorded here so that callers just return null.
    if (height <= kMaxHeight) return false;
    fail(ExprError::Syntax, pos, pl("wyrażenie jest zagnieżdżone zbyt głęboko"));
    return true;
  }

  std::unique_ptr<Node> unary(Op op, int pos, std::unique_ptr<Node> kid) {
    if (tooDeep(kid->height + 1, pos)) return nullptr;
    // An operand of unknown type passes unchecked, yet the result type is still set below, since
    // each of these operators can give only one type.
    if (kid->type) {
      ValueType want = op == Op::Not ? ValueType::Logical : ValueType::Number;
      if (*kid->type != want) {
        fail(ExprError::Type, pos,
             pl(op == Op::Not ? "negacja wymaga wartości logicznej" : "znak wymaga liczby") + pl(", a nie: ") +
                 typeName(*kid->type));
        return nullptr;
      }
    }
    // A signed literal stays a literal, so that str(x,-1) and the like are
    // still constants.
    if (op == Op::Neg && kid->op == Op::Const && kid->constant.type() == ValueType::Number) {
      kid->constant = Value::number(-kid->constant.asNumber());
      // The literal now starts at its sign, so later messages about it point there.
      kid->pos = pos;
      return kid;
    }
    auto n = leaf(op, pos);
    n->type = op == Op::Not ? ValueType::Logical : ValueType::Number;
    n->height = kid->height + 1;
    n->kids.push_back(std::move(kid));
    return n;
  }

  std::unique_ptr<Node> binary(Op op, int pos, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
    if (tooDeep(std::max(l->height, r->height) + 1, pos)) return nullptr;
    auto n = leaf(op, pos);
    // Types can be checked only when both sides are known. A field of unknown type, a memory
    // variable or a null puts the decision off to evaluation.
    if (l->type && r->type) {
      std::string why;
      n->type = binaryType(op, *l->type, *r->type, &why);
      if (!n->type) {
        fail(ExprError::Type, pos, why);
        return nullptr;
      }
      // Joined text is as wide as its two parts: widths 2 and 3 give 5. If either is unknown, so
      // is the sum.
      if (*n->type == ValueType::Text && l->width && r->width) n->width = textWidth(int64_t{*l->width} + *r->width);
    } else {
      switch (op) {
        case Op::Mul: case Op::Div: case Op::Mod: case Op::Pow: n->type = ValueType::Number; break;
        // With an unknown operand the result of + or - stays open, because these operators do not
        // work on numbers alone.
        case Op::Add: case Op::Sub: break;
        default: n->type = ValueType::Logical; break;
      }
    }
    // The heights have to be read before the children are moved, as the moves leave l and r null.
    n->height = std::max(l->height, r->height) + 1;
    n->kids.push_back(std::move(l));
    n->kids.push_back(std::move(r));
    return n;
  }

  // ---- grammar ----

  struct DepthGuard {
    // Undoes the count on every way out, including the many early returns on failure.
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  };

  std::unique_ptr<Node> parseOr() {
    // Parentheses and call arguments come back in through this method, so counting here bounds
    // their nesting. Parentheses add no node, so tooDeep would never notice them.
    DepthGuard g(depth_);
    if (depth_ > kMaxHeight) {
      fail(ExprError::Syntax, tok_.pos, pl("wyrażenie jest zagnieżdżone zbyt głęboko"));
      return nullptr;
    }
    auto l = parseAnd();
    // Testing l covers the case where binary refused the operands and returned null. "a or b or c"
    // becomes (a or b) or c. The binary levels below follow the same pattern.
    while (l && tok_.kind == Tok::Or) {
      int pos = tok_.pos;
      if (!advance()) return nullptr;
      auto r = parseAnd();
      if (!r) return nullptr;
      l = binary(Op::Or, pos, std::move(l), std::move(r));
    }
    return l;
  }

  std::unique_ptr<Node> parseAnd() {
    auto l = parseNot();
    while (l && tok_.kind == Tok::And) {
      int pos = tok_.pos;
      if (!advance()) return nullptr;
      auto r = parseNot();
      if (!r) return nullptr;
      l = binary(Op::And, pos, std::move(l), std::move(r));
    }
    return l;
  }

  // As "not" sits above comparisons, "not a = b" negates the whole comparison. It cannot start a
  // right-hand operand: in "a = not b" the parser is already below this level and reports a
  // missing value.
  std::unique_ptr<Node> parseNot() {
    if (tok_.kind != Tok::Not) return parseCompare();
    int pos = tok_.pos;
    if (!advance()) return nullptr;
    DepthGuard g(depth_);
    if (depth_ > kMaxHeight) {
      fail(ExprError::Syntax, pos, pl("wyrażenie jest zagnieżdżone zbyt głęboko"));
      return nullptr;
    }
    auto kid = parseNot();
    return kid ? unary(Op::Not, pos, std::move(kid)) : nullptr;
  }

  static std::optional<Op> compareOp(Tok k) {
    switch (k) {
      case Tok::Eq: return Op::Eq;
      case Tok::ExactEq: return Op::ExactEq;
      case Tok::Ne: return Op::Ne;
      case Tok::Lt: return Op::Lt;
      case Tok::Le: return Op::Le;
      case Tok::Gt: return Op::Gt;
      case Tok::Ge: return Op::Ge;
      case Tok::Dollar: return Op::Contains;
      default: return std::nullopt;
    }
  }

  // Comparisons may be chained and group to the left: "a = b = c" compares the logical result of
  // "a = b" with c.
  std::unique_ptr<Node> parseCompare() {
    auto l = parseAdd();
    while (l) {
      std::optional<Op> op = compareOp(tok_.kind);
      if (!op) break;
      int pos = tok_.pos;
      if (!advance()) return nullptr;
      auto r = parseAdd();
      if (!r) return nullptr;
      l = binary(*op, pos, std::move(l), std::move(r));
    }
    return l;
  }

  // Looping rather than recursing on the right gives the left grouping that subtraction needs:
  // 10-4-3 is (10-4)-3 = 3, not 9.
  std::unique_ptr<Node> parseAdd() {
    auto l = parseMul();
    while (l && (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus)) {
      Op op = tok_.kind == Tok::Plus ? Op::Add : Op::Sub;
      int pos = tok_.pos;
      if (!advance()) return nullptr;
      auto r = parseMul();
      if (!r) return nullptr;
      l = binary(op, pos, std::move(l), std::move(r));
    }
    return l;
  }

  std::unique_ptr<Node> parseMul() {
    auto l = parsePow();
    while (l && (tok_.kind == Tok::Star || tok_.kind == Tok::Slash || tok_.kind == Tok::Percent)) {
      Op op = tok_.kind == Tok::Star ? Op::Mul : tok_.kind == Tok::Slash ? Op::Div : Op::Mod;
      int pos = tok_.pos;
      if (!advance()) return nullptr;
      auto r = parsePow();
      if (!r) return nullptr;
      l = binary(op, pos, std::move(l), std::move(r));
    }
    return l;
  }

  // Both operands are unary expressions, so a sign binds tighter than the power: -2^2 is (-2)^2 =
  // 4, and 2^-1 needs no parentheses. Grouping is to the left too: 2^3^2 is (2^3)^2 = 64.
  std::unique_ptr<Node> parsePow() {
    auto l = parseUnary();
    while (l && tok_.kind == Tok::Pow) {
      int pos = tok_.pos;
      if (!advance()) return nullptr;
      auto r = parseUnary();
      if (!r) return nullptr;
      l = binary(Op::Pow, pos, std::move(l), std::move(r));
    }
    return l;
  }

  std::unique_ptr<Node> parseUnary() {
    if (tok_.kind != Tok::Minus && tok_.kind != Tok::Plus) return parsePrimary();
    bool neg = tok_.kind == Tok::Minus;
    int pos = tok_.pos;
    if (!advance()) return nullptr;
    // Signs recurse without passing through parseOr, so a long run such as "- - - x" needs its own
    // count.
    DepthGuard g(depth_);
    if (depth_ > kMaxHeight) {
      fail(ExprError::Syntax, pos, pl("wyrażenie jest zagnieżdżone zbyt głęboko"));
      return nullptr;
    }
    auto kid = parseUnary();
    if (!kid) return nullptr;
    // A plus sign on a known number is nothing; on a value of unknown type it
    // still checks, at evaluation, that the value is a number.
    if (!neg && kid->type == ValueType::Number) return kid;
    return unary(neg ? Op::Neg : Op::Pos, pos, std::move(kid));
  }

  std::unique_ptr<Node> constant(Value v, int pos) {
    auto n = leaf(Op::Const, pos);
    // A null has no type of its own: whatever it meets decides at run time.
    if (!v.isNull()) n->type = v.type();
    // The width is the length in bytes, and it has to be taken before the value is moved into the
    // node.
    if (v.type() == ValueType::Text) n->width = static_cast<int>(v.asText().size());
    n->constant = std::move(v);
    return n;
  }

  std::unique_ptr<Node> parsePrimary() {
    // A copy, because advance overwrites tok_ while the value and position are still needed.
    Token t = tok_;
    switch (t.kind) {
      case Tok::Number:
      case Tok::DateLit:
      case Tok::Logical:
        if (!advance()) return nullptr;
        return constant(t.value, t.pos);
      case Tok::String:
        if (!advance()) return nullptr;
        // The contents are copied into the node, so the finished tree does not depend on the
        // source text.
        return constant(Value::text(std::string(t.text)), t.pos);
      case Tok::LParen: {
        if (!advance()) return nullptr;
        auto inner = parseOr();
        if (!inner) return nullptr;
        if (tok_.kind != Tok::RParen) {
          fail(ExprError::Syntax, tok_.pos, pl("brak nawiasu zamykającego ')'"));
          return nullptr;
        }
        if (!advance()) return nullptr;
        // The inner node is returned as it is. A parenthesised literal therefore still counts as a
        // constant for the width rules.
        return inner;
      }
      case Tok::Ident: return parseName();
      case Tok::End: fail(ExprError::Syntax, t.pos, pl("wyrażenie kończy się za wcześnie")); return nullptr;
      default: fail(ExprError::Syntax, t.pos, pl("oczekiwana wartość")); return nullptr;
    }
  }

  std::unique_ptr<Node> parseName() {
    Token name = tok_;
    // One token of look-ahead tells a call, a qualified field and a bare name apart. In "a.and.b"
    // the next token is And, not Dot, so "a" is taken as a bare name.
    const Token* after = peek();
    if (!after) return nullptr;
    if (after->kind == Tok::LParen) {
      // The first advance moves onto the token already read ahead, the second moves past it to
      // what follows.
      if (!advance() || !advance()) return nullptr;
      return parseCall(name);
    }
    if (after->kind == Tok::Dot || after->kind == Tok::Arrow) {
      if (!advance() || !advance()) return nullptr;
      // Keywords have token kinds of their own, so a word such as "not" is refused as a field name
      // here.
      if (tok_.kind != Tok::Ident) {
        fail(ExprError::Syntax, tok_.pos, pl("oczekiwana nazwa pola"));
        return nullptr;
      }
      Token field = tok_;
      if (!advance()) return nullptr;
      return qualified(name, field);
    }
    if (!advance()) return nullptr;
    return bareName(name);
  }

  std::unique_ptr<Node> fieldNode(Op op, const ExprField& f, int index, int pos) {
    auto n = leaf(op, pos);
    n->index = index;
    n->type = f.type;
    // A text field without a positive width counts as having no fixed width, and so does a field
    // of another type.
    if (f.type == ValueType::Text && f.width > 0) n->width = f.width;
    n->name = f.name;
    return n;
  }

  // With explicitly false a missing variable is reported to nobody, so that bareName can go on to
  // try other meanings.
  std::unique_ptr<Node> memvar(const Token& name, bool explicitly) {
    const ExprMemvars* mv = scope_.memvars();
    std::string upper = upperAscii(name.text);
    // Only the existence of the variable matters here and its value is dropped. The node gets no
    // type, because the variable may hold something else by the time it is evaluated.
    Value probe;
    if (!mv || !mv->get(upper, &probe)) {
      if (explicitly) fail(ExprError::UnknownName, name.pos, pl("brak zmiennej pamięciowej ") + std::string(name.text));
      return nullptr;
    }
    auto n = leaf(Op::Memvar, name.pos);
    n->name = std::move(upper);
    // The node keeps this pointer, so the variable store must outlive the compiled expression.
    n->memvars = mv;
    return n;
  }

  std::unique_ptr<Node> bareName(const Token& name) {
    // The order of the lookups is the rule for hiding: a field hides a memory variable of the same
    // name, which hides a program value. The variable can still be reached as m.name.
    int idx = scope_.fieldIndex(name.text);
    if (idx >= 0) return fieldNode(Op::Field, scope_.fields()[static_cast<size_t>(idx)], idx, name.pos);
    if (auto n = memvar(name, false)) return n;
    if (auto v = scope_.value(name.text)) {
      auto n = leaf(Op::ProgramValue, name.pos);
      n->value = v;
      n->type = v->type;
      n->name = std::string(name.text);
      return n;
    }
    fail(ExprError::UnknownName, name.pos, pl("nieznana nazwa ") + std::string(name.text));
    return nullptr;
  }

  std::unique_ptr<Node> qualified(const Token& alias, const Token& field) {
    // M is tested before the aliases, so it always means memory variables, after a dot or after an
    // arrow and in either case.
    if (upperAscii(alias.text) == "M") return memvar(field, true);
    auto a = scope_.alias(alias.text);
    if (!a) {
      fail(ExprError::UnknownName, alias.pos, pl("nieznany alias ") + std::string(alias.text));
      return nullptr;
    }
    std::string want = upperAscii(field.text);
    for (size_t i = 0; i < a->fields.size(); ++i) {
      // Names are compared without regard to case, and the first match wins.
      if (upperAscii(a->fields[i].name) == want) {
        auto n = fieldNode(Op::AliasField, a->fields[i], static_cast<int>(i), field.pos);
        n->alias = a;
        return n;
      }
    }
    fail(ExprError::UnknownName, field.pos, std::string(alias.text) + pl(" nie ma pola ") + std::string(field.text));
    return nullptr;
  }

  // After "name(": the arguments and the closing parenthesis.
  std::unique_ptr<Node> parseCall(const Token& name) {
    std::vector<std::unique_ptr<Node>> args;
    int height = 0;
    if (tok_.kind != Tok::RParen) {
      for (;;) {
        // A comma must be followed by another argument: in "f(1,)" parseOr meets the parenthesis
        // and reports a missing value.
        auto a = parseOr();
        if (!a) return nullptr;
        height = std::max(height, a->height);
        args.push_back(std::move(a));
        if (tok_.kind == Tok::Comma) {
          if (!advance()) return nullptr;
          continue;
        }
        break;
      }
    }
    if (tok_.kind != Tok::RParen) {
      fail(ExprError::Syntax, tok_.pos, pl(tok_.kind == Tok::End ? "brak nawiasu zamykającego ')'" : "oczekiwany przecinek albo ')'"));
      return nullptr;
    }
    if (!advance()) return nullptr;
    // The call node will stand one level above its tallest argument, so the limit is tested before
    // the node is built.
    if (tooDeep(height + 1, name.pos)) return nullptr;

    std::string upper = upperAscii(name.text);
    int argc = static_cast<int>(args.size());
    auto arity = [&](int lo, int hi) {
      if (argc >= lo && argc <= hi) return true;
      std::string what = std::string(name.text) + pl(" przyjmuje argumentów: ");
      if (lo == hi) what += std::to_string(lo);
      else if (hi > 100) what += "co najmniej " + std::to_string(lo);
      else what += "od " + std::to_string(lo) + " do " + std::to_string(hi);
      return fail(ExprError::Argument, name.pos, what);
    };

    // Built-ins are looked up first, so a function of the scope with the same name is never
    // reached.
    if (const BuiltinInfo* b = findBuiltin(upper)) {
      if (!arity(b->minArgs, b->maxArgs)) return nullptr;
      auto n = leaf(Op::Builtin, name.pos);
      n->builtin = b;
      n->name = std::string(name.text);
      n->height = height + 1;
      n->kids = std::move(args);
      // The check reads the argument nodes from n->kids and may blame one of them, so the
      // arguments must be in place before this call.
      if (!checkBuiltin(*n)) return nullptr;
      return n;
    }
    auto f = scope_.function(upper);
    if (!f) {
      fail(ExprError::UnknownName, name.pos, pl("nieznana funkcja ") + std::string(name.text));
      return nullptr;
    }
    // For functions of the scope only the number of arguments is checked at compile time, not
    // their types.
    if (!arity(f->minArgs, f->maxArgs)) return nullptr;
    auto n = leaf(Op::Call, name.pos);
    n->function = f;
    n->name = std::string(name.text);
    n->type = f->resultType;
    if (f->resultType == ValueType::Text && f->fixedWidth) n->width = *f->fixedWidth;
    n->height = height + 1;
    n->kids = std::move(args);
    // A constant width argument takes the place of the fixed width set above. If it names argument
    // 1, f(x, 20) has width 20; if that argument is not a constant, the earlier width stands.
    if (f->resultType == ValueType::Text && f->widthArg && *f->widthArg >= 0 && size_t(*f->widthArg) < n->kids.size())
      if (std::optional<int> w = constInt(*n->kids[size_t(*f->widthArg)]); w && *w >= 0) n->width = textWidth(*w);
    return n;
  }

  static std::optional<int> constInt(const Node& n) {
    // Only literals count, with or without a sign. Arithmetic is not folded, so in str(x,2+3) the
    // width argument is no constant and the width stays unknown.
    if (n.op != Op::Const || n.constant.type() != ValueType::Number) return std::nullopt;
    return intArg(n.constant.asNumber());
  }

  // Argument types and the result type and width of a built-in call.
  bool checkBuiltin(Node& n) {
    const BuiltinInfo& b = *n.builtin;
    for (size_t i = 0; i < n.kids.size(); ++i) {
      const Node& a = *n.kids[i];
      if (a.type && !argAccepts(argKind(b, i), *a.type)) {
        return fail(ExprError::Type, a.pos,
                    pl("argument ") + std::to_string(i + 1) + pl(" funkcji ") + n.name + pl(" nie może być typu: ") + typeName(*a.type));
      }
    }
    // An equals sign marks a function whose result type follows its arguments; any other letter
    // names a fixed type.
    if (b.result != '=') {
      n.type = typeOfLetter(b.result);
    } else {
      // max/min: all arguments; iif/if: the two values.
      size_t first = (b.fn == Fn::Iif || b.fn == Fn::If) ? 1 : 0;
      // The number of arguments was checked earlier, so this element exists as long as the
      // function's declared minimum covers it.
      std::optional<ValueType> t = n.kids[first]->type;
      std::optional<int> w = n.kids[first]->width;
      for (size_t i = first + 1; i < n.kids.size(); ++i) {
        const Node& a = *n.kids[i];
        // For max and min two different known types are an error. For iif and if they only leave
        // the result type open, since just one of the two values is used.
        if (t && a.type && *t != *a.type && b.fn != Fn::Iif && b.fn != Fn::If) {
          return fail(ExprError::Type, a.pos, n.name + pl(" wymaga argumentów jednego typu"));
        }
        if (!a.type || a.type != t) t.reset();
        // The width survives only when it is the same everywhere: "ab" and "cd" give 2, while "a"
        // and "bcd" give none.
        if (!a.width || a.width != w) w.reset();
      }
      n.type = t;
      if (t == ValueType::Text) n.width = w;
    }
    if (n.type != ValueType::Text) return true;
    n.width = builtinWidth(n);
    return true;
  }

  // No value means that the width varies or depends on something not known yet. A width is
  // promised only where the arguments that decide it are constants or have fixed widths
  // themselves.
  static std::optional<int> builtinWidth(const Node& n) {
    const auto& k = n.kids;
    auto w1 = [&]() { return k.empty() ? std::nullopt : k[0]->width; };
    auto argInt = [&](size_t i) { return i < k.size() ? constInt(*k[i]) : std::nullopt; };
    switch (n.builtin->fn) {
      case Fn::Str: {
        // Without a width argument the result is 10 wide. A constant width counts only from 1 to
        // 255.
        if (k.size() < 2) return 10;
        std::optional<int> w = argInt(1);
        if (w && *w >= 1 && *w <= 255) return *w;
        return std::nullopt;
      }
      case Fn::Dtoc:
        if (k.size() == 1) return 10;
        // dtoc(d,1) is 8 wide, like dtos(d); any other constant gives 10.
        if (auto m = argInt(1)) return *m == 1 ? 8 : 10;
        return std::nullopt;
      case Fn::Dtos: return 8;
      case Fn::Ttoc:
        if (k.size() == 1) return 19;
        if (auto m = argInt(1)) return *m == 1 ? 14 : 19;
        return std::nullopt;
      case Fn::Upper: case Fn::Lower: return w1();
      case Fn::Left: case Fn::Right: {
        auto w = w1();
        auto c = argInt(1);
        if (!w || !c) return std::nullopt;
        // With a text 5 wide, a count of 9 gives 5 and a count of -2 gives 0.
        return std::clamp(*c, 0, *w);
      }
      case Fn::Substr: {
        auto w = w1();
        auto s = argInt(1);
        if (!w || !s) return std::nullopt;
        if (*s < 1 || *s > *w) return 0;
        // For a width of 10 and a start of 4 there are 7 characters left. A count of 3 then gives
        // 3, and a count of 20 gives 7.
        int rest = *w - *s + 1;
        if (k.size() < 3) return rest;
        auto c = argInt(2);
        if (!c) return std::nullopt;
        return std::clamp(*c, 0, rest);
      }
      case Fn::Padl: case Fn::Padr: case Fn::Padc: case Fn::Space: {
        // The count is the only thing that matters: padl(x,12) is 12 wide whatever x is. For space
        // the count is the first argument, for the others the second.
        auto c = argInt(n.builtin->fn == Fn::Space ? 0 : 1);
        if (!c) return std::nullopt;
        return textWidth(std::max(*c, 0));
      }
      case Fn::Replicate: {
        auto w = w1();
        auto c = argInt(1);
        if (!w || !c) return std::nullopt;
        // The product is formed in 64 bits, so two large factors cannot wrap round to a small
        // width that would look valid.
        return textWidth(static_cast<int64_t>(*w) * std::max(*c, 0));
      }
      case Fn::Transform:
        // The width is the length of a constant picture: transform(x,"999.99") is 6 wide.
        if (k.size() == 2 && k[1]->op == Op::Const && k[1]->constant.type() == ValueType::Text)
          return static_cast<int>(k[1]->constant.asText().size());
        return std::nullopt;
      // checkBuiltin has already stored the common width in the node, so it is handed back
      // unchanged.
      case Fn::Iif: case Fn::If: case Fn::Max: case Fn::Min: return n.width;
      default: return std::nullopt;
    }
  }
};

}  // namespace

std::string describe(std::string_view what, int pos, std::string_view text) {
  std::string m(what);
  // A position of 0 means that the failure belongs to no place in the text, as when memory runs
  // out.
  if (pos > 0) m += " w pozycji " + std::to_string(pos);
  m += pl(" w wyrażeniu \"");
  m += text;
  m += "\"";
  return m;
}

}  // namespace expr_detail

// On failure *out keeps whatever it held before, because it is assigned only after the whole
// program has been built.
ExprStatus Expression::compile(std::string_view text, const ExprScope& scope, Expression* out) {
  try {
    expr_detail::Compiler c(text, scope);
    auto root = c.run();
    if (!root) return c.status();
    auto prog = std::make_shared<expr_detail::Program>();
    // The program owns a copy of the text, so the caller's buffer may go away after compiling.
    prog->text = std::string(text);
    prog->root = std::move(root);
    out->prog_ = std::move(prog);
    return ExprStatus::success();
  } catch (const std::bad_alloc&) {
    return ExprStatus::failure(ExprError::Overflow, expr_detail::describe(expr_detail::pl("brak pamięci"), 0, text), 0);
  }
}

std::optional<ValueType> Expression::resultType() const {
  // No value can mean either that nothing has been compiled or that the type is known only at
  // evaluation.
  return prog_ ? prog_->root->type : std::nullopt;
}

std::optional<int> Expression::fixedWidth() const {
  if (!prog_ || prog_->root->type != ValueType::Text) return std::nullopt;
  return prog_->root->width;
}

const std::string& Expression::text() const {
  // The static string gives the returned reference something lasting to point at when nothing has
  // been compiled.
  static const std::string kEmpty;
  return prog_ ? prog_->text : kEmpty;
}

}  // namespace till
