#pragma once
// The values of one write into a row of a sibling table, collected field by
// field and written in one step. A field the table lacks is left out, so
// one routine serves the siblings' layouts that differ; a text is cut at
// its field's width, as the old platform stores a longer one. Nothing is
// written until write(); nothing throws.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tables/table.h"

namespace till::siblings {

class RowWrite {
 public:
  explicit RowWrite(const tables::Table& t) : t_(t) {}
  void text(std::string_view field, std::string s) {
    const int i = t_.fieldIndex(field);
    if (i < 0) return;
    const auto width = static_cast<size_t>(t_.field(i).width);
    if (s.size() > width) s.resize(width);
    values_.emplace_back(i, Value::text(std::move(s)));
  }
  void value(std::string_view field, Value v) {
    if (const int i = t_.fieldIndex(field); i >= 0) values_.emplace_back(i, std::move(v));
  }
  void number(std::string_view field, int64_t n) { value(field, Value::number(Decimal::fromInt(n))); }
  // Writes the values into the current row of `t` (all or nothing).
  bool write(tables::Table& t) const { return t.replaceRow(values_).isOk(); }
  // Appends a row of `t` holding the values as one step, current and locked
  // afterwards; nothing is added when it fails.
  bool append(tables::Table& t) const { return t.appendRow(values_).isOk(); }

 private:
  const tables::Table& t_;
  std::vector<std::pair<int, Value>> values_;
};

}  // namespace till::siblings
