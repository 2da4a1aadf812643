#pragma once
// The store of memory variables: named single values (text, number with
// width and decimals, date, logical) that live for the whole run, grouped
// into families by a name pattern, saved to and restored from
// memory-variable files (platform/memvars/memfile.h).
//
// Names are kept upper-case and looked up without regard to letter case.
// Every routine that changes the store either does all of its work or none:
// a restore reads and checks the whole file before it sets any value, and a
// failed call leaves the store as it was. No routine throws.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/memvars/memfile.h"

namespace till {

// A family's name pattern: a prefix followed by "*" ("std_*" takes every name
// that starts with STD_, "*" alone takes every name) or one exact name
// ("akt_day"). Letter case does not matter.
class MemPattern {
 public:
  // nullopt for empty text, a "*" anywhere but at the end, or characters that
  // cannot occur in a name.
  static std::optional<MemPattern> parse(std::string_view text);
  bool matches(std::string_view name) const;

 private:
  std::string body_;  // upper-case
  bool prefix_ = false;
};

class MemStore {
 public:
  // Creates the variable `name` or replaces its value (and type). A Number
  // gets the decimals of its scale and a width of at least 10 that holds it.
  // Fails with Invalid, nothing changed, for a bad name or a Null value.
  MemStatus set(std::string_view name, const Value& value);

  // As set(), for a Number with the width and decimals the file records
  // (width 0..255, decimals 0..18; else Invalid, nothing changed).
  MemStatus setNumber(std::string_view name, const Decimal& value, int width, int decimals);

  // The variable of that name in any letter case, or nullptr. The pointer is
  // valid until the next call that changes the store.
  const MemVar* find(std::string_view name) const;

  // Every variable, in the order they were first created.
  const std::vector<MemVar>& vars() const { return vars_; }

  // Writes every variable whose name matches `pattern` to `file`, replacing
  // it atomically (an empty family gives a file with no variables). Fails
  // with Invalid for a bad pattern, or as writeMemFile(); on failure the file
  // on disk is left as it was.
  MemStatus save(std::string_view pattern, const std::filesystem::path& file) const;

  // Sets every value the file holds over the current one, creating the
  // variables that do not exist yet; all others are left as they are. Fails
  // as readMemFile(), with nothing changed.
  MemStatus restore(const std::filesystem::path& file);

  // As restore(), but sets only the variables whose names match `pattern`.
  // The names of the file's other variables, and of its records that hold
  // no single value (arrays, unknown types), are put into `*skipped` (upper
  // case; the latter first, each kind in file order; may be null). Fails with Invalid for a bad pattern;
  // on failure neither the store nor `*skipped` is changed.
  MemStatus restoreMatching(const std::filesystem::path& file, std::string_view pattern,
                            std::vector<std::string>* skipped);

  // As restoreMatching(), for a declared set of names (any letter case).
  MemStatus restoreDeclared(const std::filesystem::path& file, const std::vector<std::string>& declared,
                            std::vector<std::string>* skipped);

 private:
  void put(MemVar v);
  template <class Keep>
  MemStatus restoreIf(const std::filesystem::path& file, Keep keep, std::vector<std::string>* skipped);

  std::vector<MemVar> vars_;
  std::unordered_map<std::string, size_t> index_;  // upper-case name -> position in vars_
};

}  // namespace till
