// The names an expression may use: fields, aliases, memory variables,
// program values and registered functions.

#include <cctype>

#include "platform/tables/expr.h"
#include "platform/tables/expr_internal.h"

namespace till {
namespace {

// Names are ASCII identifiers; lookups are by their upper-case form.
bool validName(std::string_view s) {
  if (s.empty() || s.size() > 128) return false;
  auto c0 = static_cast<unsigned char>(s[0]);
  if (!std::isalpha(c0) && c0 != '_') return false;
  for (char ch : s) {
    // The character functions need an unsigned value; a negative char would be undefined
    // behaviour.
    auto c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// A missing name gives a default-made mapped value, which for the shared pointers kept here is
// null. The copy shares ownership, so it outlives removal from the map.
template <class Map>
auto findIn(const Map& m, std::string_view name) -> typename Map::mapped_type {
  auto it = m.find(upperAscii(name));
  return it == m.end() ? typename Map::mapped_type() : it->second;
}

}  // namespace

void ExprScope::setFields(std::vector<ExprField> fields) {
  fields_ = std::move(fields);
  fieldIndex_.clear();
  // emplace keeps the first entry, so when two names differ only in case, such as Kod and KOD, the
  // earlier field is found. The index is cleared first so no old positions remain.
  for (size_t i = 0; i < fields_.size(); ++i) fieldIndex_.emplace(upperAscii(fields_[i].name), static_cast<int>(i));
}

bool ExprScope::addValue(std::string name, std::function<Value()> get, std::optional<ValueType> type) {
  // An empty getter is refused now because calling it during evaluation would throw.
  if (!validName(name) || !get) return false;
  std::string key = upperAscii(name);
  if (values_.count(key)) return false;
  values_.emplace(std::move(key), std::make_shared<const ProgramValue>(ProgramValue{std::move(get), type}));
  return true;
}

bool ExprScope::addFunction(ExprFunction f) {
  if (!validName(f.name) || !f.call || f.minArgs < 0 || f.maxArgs < f.minArgs) return false;
  std::string key = upperAscii(f.name);
  // findBuiltin expects upper case, hence the key. A registered function can't replace a built-in,
  // nor an earlier one in this scope.
  if (expr_detail::findBuiltin(key) || functions_.count(key)) return false;
  functions_.emplace(std::move(key), std::make_shared<const ExprFunction>(std::move(f)));
  return true;
}

// Compiled nodes that share the function keep it alive after removal. Parent scopes are not
// touched.
bool ExprScope::removeFunction(std::string_view name) { return functions_.erase(upperAscii(name)) > 0; }

bool ExprScope::addAlias(std::string alias, std::vector<ExprField> fields,
                         std::function<const ExprRow*()> currentRow) {
  if (!validName(alias) || !currentRow) return false;
  std::string key = upperAscii(alias);
  if (aliases_.count(key)) return false;
  aliases_.emplace(std::move(key), std::make_shared<const Alias>(Alias{std::move(fields), std::move(currentRow)}));
  return true;
}

// Looks only in this scope; unlike the lookups below, it does not go on to the parent.
int ExprScope::fieldIndex(std::string_view name) const {
  auto it = fieldIndex_.find(upperAscii(name));
  return it == fieldIndex_.end() ? -1 : it->second;
}

// The nearest scope with variables supplies all of them; sets from outer scopes are not merged in.
const ExprMemvars* ExprScope::memvars() const {
  if (memvars_) return memvars_;
  return parent_ ? parent_->memvars() : nullptr;
}

// The own scope comes first, so its function hides one of the same name in a parent. Null means no
// scope in the chain has it.
std::shared_ptr<const ExprFunction> ExprScope::function(std::string_view name) const {
  auto f = findIn(functions_, name);
  if (!f && parent_) return parent_->function(name);
  return f;
}

std::shared_ptr<const ExprScope::ProgramValue> ExprScope::value(std::string_view name) const {
  auto v = findIn(values_, name);
  if (!v && parent_) return parent_->value(name);
  return v;
}

std::shared_ptr<const ExprScope::Alias> ExprScope::alias(std::string_view name) const {
  auto a = findIn(aliases_, name);
  if (!a && parent_) return parent_->alias(name);
  return a;
}

}  // namespace till
