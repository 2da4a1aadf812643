/*
 * Works out what a cash operation does to its desk's cash: five flag fields are tested first, and
 * only a row with none set has its amount read and signed by its side.
 */
#include "cashdesk/journal.h"

#include "framework/textlib/polish_text.h"

namespace till::cashdesk {

using namespace till::tables;

namespace {

std::string textOf(const RowView& row, std::string_view name) {
  const int i = row.table().fieldIndex(name);
  if (i < 0) return std::string();
  const Value v = row.field(i);
  // A field that is not text reads as empty, so it never counts as a set flag.
  return v.type() == ValueType::Text ? textpl::trim(v.asText()) : std::string();
}

}  // namespace

bool isCashEffective(const RowView& row) {
  for (std::string_view flag : {oper::kKarta, oper::kBank, oper::kKompens, oper::kCesja, oper::kRozZal})
    if (textOf(row, flag) == kFlagSet) return false;
  return true;
}

Decimal cashEffect(const RowView& row) {
  if (!isCashEffective(row)) return Decimal();
  const int i = row.table().fieldIndex(oper::kKwota);
  const std::optional<Decimal> amount = i < 0 ? std::nullopt : row.number(i);
  if (!amount) return Decimal();
  return textOf(row, oper::kStrona) == side::kIn ? *amount : -*amount;
}

}  // namespace till::cashdesk
