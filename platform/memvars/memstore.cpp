/*
 * Keeps the memory variables in a vector in creation order, with a hash map from upper-case name
 * to vector position beside it. Both change only in put(), and nothing is ever erased or
 * reordered, so a stored position stays right. The setters check name and value before they reach
 * put(); the three restore routines share restoreIf(), which decodes the whole file into locals
 * and then lets a predicate decide, name by name, what is stored. Saving goes the other way,
 * copying the matching variables and passing them on to be written.
 */
#include "platform/memvars/memstore.h"

#include <algorithm>
#include <unordered_set>

#include "platform/base/cp1250.h"

namespace till {

namespace {

MemStatus badName(std::string_view name) {
  return MemStatus::failure(MemError::Invalid,
                            "\"" + std::string(name) + "\"" + cp1250::fromUtf8(" nie jest prawidłową nazwą zmiennej."));
}

MemStatus badPattern(std::string_view pattern) {
  return MemStatus::failure(MemError::Invalid,
                            "\"" + std::string(pattern) + "\"" + cp1250::fromUtf8(" nie jest prawidłowym wzorcem nazw zmiennych."));
}

}  // namespace

std::optional<MemPattern> MemPattern::parse(std::string_view text) {
  MemPattern p;
  // "std_*" becomes prefix_ with the body "STD_", and "*" a prefix with an empty body. "a*b" does
  // not end in a star, so it is checked as an exact name and refused for the star inside it.
  if (!text.empty() && text.back() == '*') {
    p.prefix_ = true;
    text.remove_suffix(1);
    // A bare "*" takes every name; a prefix must read as the start of a name.
    if (!text.empty() && !memNameIsValid(text)) return std::nullopt;
  } else if (!memNameIsValid(text)) {
    return std::nullopt;
  }
  p.body_ = memUpper(text);
  return p;
}

bool MemPattern::matches(std::string_view name) const {
  const std::string upper = memUpper(name);
  // compare() stops at the end of a shorter name, so "ST" against the prefix "STD_" is merely
  // unequal, and an empty body equals the start of every name.
  if (prefix_) return upper.compare(0, body_.size(), body_) == 0;
  return upper == body_;
}

// Expects a checked, upper-case name, since the index is searched with it as it stands. A replaced
// variable keeps its place in the order.
void MemStore::put(MemVar v) {
  auto it = index_.find(v.name);
  if (it != index_.end()) {
    vars_[it->second] = std::move(v);
    return;
  }
  // The index entry comes first: the size before the append is the new element's position, and
  // v.name must be read before v is moved from.
  index_.emplace(v.name, vars_.size());
  vars_.push_back(std::move(v));
}

MemStatus MemStore::set(std::string_view name, const Value& value) {
  if (value.type() == ValueType::Number) {
    const Decimal& d = value.asNumber();
    // Both figures are capped at what setNumber() accepts at the top, which also checks the name.
    // 12.50 gets 2 decimals and, as its text has only 5 characters, the minimum width of 10.
    const int decimals = std::min(d.scale(), 18);
    const int width = std::max<int>(10, static_cast<int>(d.toString().size()));
    return setNumber(name, d, std::min(width, 255), decimals);
  }
  if (!memNameIsValid(name)) return badName(name);
  switch (value.type()) {
    case ValueType::Text:
    case ValueType::Date:
    case ValueType::DateTime:
    case ValueType::Logical:
      break;
    default:
      return MemStatus::failure(MemError::Invalid, cp1250::fromUtf8("Zmienna \"") + memUpper(name) +
                                                       cp1250::fromUtf8("\" nie może być pusta: potrzebny tekst, liczba, data lub wartość logiczna."));
  }
  put(MemVar{memUpper(name), value, 0, 0});
  return MemStatus::success();
}

MemStatus MemStore::setNumber(std::string_view name, const Decimal& value, int width, int decimals) {
  if (!memNameIsValid(name)) return badName(name);
  if (width < 0 || width > 255 || decimals < 0 || decimals > 18)
    return MemStatus::failure(MemError::Invalid, cp1250::fromUtf8("Zmienna \"") + memUpper(name) +
                                                     cp1250::fromUtf8("\": liczba potrzebuje szerokości od 0 do 255 i od 0 do 18 miejsc po przecinku."));
  put(MemVar{memUpper(name), Value::number(value), width, decimals});
  return MemStatus::success();
}

const MemVar* MemStore::find(std::string_view name) const {
  auto it = index_.find(memUpper(name));
  return it == index_.end() ? nullptr : &vars_[it->second];
}

MemStatus MemStore::save(std::string_view pattern, const std::filesystem::path& file) const {
  std::optional<MemPattern> p = MemPattern::parse(pattern);
  if (!p) return badPattern(pattern);
  std::vector<MemVar> family;
  for (const MemVar& v : vars_)
    if (p->matches(v.name)) family.push_back(v);
  return writeMemFile(file, family);
}

template <class Keep>
MemStatus MemStore::restoreIf(const std::filesystem::path& file, Keep keep, std::vector<std::string>* skipped) {
  std::vector<MemVar> loaded;
  std::vector<MemSkipped> unreadable;
  // Nothing has been stored yet, so a failed read returns with the store and the caller's list
  // untouched.
  MemStatus st = readMemFile(file, &loaded, &unreadable);
  if (!st.ok()) return st;
  std::vector<std::string> left;
  for (const MemSkipped& u : unreadable) left.push_back(u.name);
  for (MemVar& v : loaded) {
    if (keep(v.name))
      put(std::move(v));
    else
      left.push_back(v.name);
  }
  if (skipped) *skipped = std::move(left);
  return MemStatus::success();
}

MemStatus MemStore::restore(const std::filesystem::path& file) {
  return restoreIf(file, [](const std::string&) { return true; }, nullptr);
}

MemStatus MemStore::restoreMatching(const std::filesystem::path& file, std::string_view pattern,
                                    std::vector<std::string>* skipped) {
  std::optional<MemPattern> p = MemPattern::parse(pattern);
  if (!p) return badPattern(pattern);
  return restoreIf(file, [&](const std::string& name) { return p->matches(name); }, skipped);
}

MemStatus MemStore::restoreDeclared(const std::filesystem::path& file, const std::vector<std::string>& declared,
                                    std::vector<std::string>* skipped) {
  std::unordered_set<std::string> names;
  // The predicate gets names in the upper-case form of the file and the set compares exactly, so
  // the declared names are brought to that form first.
  for (const std::string& n : declared) names.insert(memUpper(n));
  return restoreIf(file, [&](const std::string& name) { return names.count(name) > 0; }, skipped);
}

}  // namespace till
