// The table list, layouts and tag walk handed to the structure tools.

#include "framework/database/schema_create.h"

namespace till::framework {

// A null `names` is allowed and gives just the count.
int def_bazy(std::vector<std::string>* names) {
  std::vector<std::string> out;
  for (const schema::TableDef& t : schema::tables()) out.emplace_back(t.name);
  // Taken before the move below, which leaves `out` unspecified.
  const int n = static_cast<int>(out.size());
  if (names) *names = std::move(out);
  return n;
}

int def_baza(std::string_view table, std::vector<tables::FieldSpec>* layout) {
  std::vector<tables::FieldSpec> out = schema::fieldSpecs(table);
  // A 201-field layout thus returns 0, like an unknown table, and test_dbf2 then ends the
  // verification.
  if (out.size() > static_cast<size_t>(schema::kMaxLayoutFields)) out.clear();
  const int n = static_cast<int>(out.size());
  if (layout) *layout = std::move(out);
  return n;
}

int inde_dbf_bis(TagPass pass, const std::string& folder, const TagStep& step) {
  // Calling an empty std::function would throw.
  if (!step) return 0;
  int n = 0;
  for (const schema::TagDef& t : schema::tagList()) {
    // Order matters: kontrola rejects a created tag whose number differs from the listed one.
    step(pass, folder, t);
    ++n;
  }
  return n;
}

}  // namespace till::framework
