#include "tools/xbdump/dump_index.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/tables/cdx_index.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "tools/xbdump/jsonl.h"

namespace xbdump {

namespace tb = till::tables;
namespace cdx = till::cdx;

namespace {

const char* typeName(std::optional<cdx::KeyType> t) {
  if (!t) return "unknown";
  switch (*t) {
    case cdx::KeyType::Character: return "character";
    case cdx::KeyType::Numeric: return "numeric";
    case cdx::KeyType::Date: return "date";
    case cdx::KeyType::DateTime: return "datetime";
    case cdx::KeyType::Logical: return "logical";
    case cdx::KeyType::Integer: return "integer";
  }
  return "unknown";
}

// The fields of the table beside the index, when it can be read.
std::vector<till::ExprField> tableFields(const std::string& indexPath) {
  std::filesystem::path p(indexPath);
  for (const char* ext : {".DBF", ".dbf", ".DBC", ".dbc"}) {
    std::filesystem::path t = p;
    t.replace_extension(ext);
    std::string resolved = tb::posixFileSystem().resolve(t.string());
    if (!std::filesystem::exists(resolved)) continue;
    std::unique_ptr<tb::Table> table;
    tb::OpenOptions o;
    o.access = tb::Access::ReadOnly;
    if (tb::Table::open(resolved, o, &table)) return tb::exprFields(*table);
  }
  return {};
}

std::optional<cdx::KeyType> keyTypeOf(const std::string& key, const std::vector<till::ExprField>& fields) {
  if (fields.empty()) return std::nullopt;
  till::ExprScope scope;
  scope.setFields(fields);
  till::Expression e;
  if (!till::Expression::compile(key, scope, &e).ok() || !e.resultType()) return std::nullopt;
  switch (*e.resultType()) {
    case till::ValueType::Text: return cdx::KeyType::Character;
    case till::ValueType::Number: return cdx::KeyType::Numeric;
    case till::ValueType::Date: return cdx::KeyType::Date;
    case till::ValueType::DateTime: return cdx::KeyType::DateTime;
    case till::ValueType::Logical: return cdx::KeyType::Logical;
    default: return std::nullopt;
  }
}

std::string numberJson(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.15g", v);
  return b;
}

}  // namespace

int dumpIndex(const std::string& path, std::ostream& out, std::string* error) {
  cdx::Status st = cdx::Status::Ok;
  std::unique_ptr<cdx::PageFile> file = cdx::openDiskFile(path, false, false, &st);
  std::unique_ptr<cdx::Index> ix;
  if (file) st = cdx::Index::open(std::move(file), true, &ix);
  if (!ix) {
    *error = std::string("cannot open the index: ") + cdx::statusName(st);
    return 1;
  }
  std::vector<till::ExprField> fields = tableFields(path);
  out << JsonLine().utf8("kind", "index").utf8("path", path).number("tags", ix->tagCount()).str() << '\n';
  int rc = 0;
  for (int n = 1; n <= ix->tagCount(); ++n) {
    cdx::TagInfo info = *ix->tag(n);
    std::optional<cdx::KeyType> type = keyTypeOf(info.keyExpr, fields);
    // A number key of four bytes is a tag over one integer field.
    if (type == cdx::KeyType::Numeric && info.keyLength == 4) type = cdx::KeyType::Integer;
    if (type && ix->setKeyType(n, *type) != cdx::Status::Ok) type.reset();
    out << JsonLine()
               .utf8("kind", "tag")
               .number("number", n)
               .text("name", info.name)
               .text("key", info.keyExpr)
               .text("for", info.forExpr)
               .number("key_length", info.keyLength)
               .boolean("descending", info.descending)
               .boolean("unique", info.unique)
               .utf8("key_type", typeName(type))
               .str()
        << '\n';
    cdx::Cursor c(*ix, n);
    cdx::Status cs = c.first();
    for (; cs == cdx::Status::Ok && !c.eof(); cs = c.next()) {
      JsonLine line;
      line.utf8("kind", "key").number("tag", n).number("recno", c.recno());
      std::string_view k = c.key();
      if (type == cdx::KeyType::Character || type == cdx::KeyType::Logical) {
        line.text("key", k);
      } else if (type == cdx::KeyType::Integer) {
        line.raw("key", std::to_string(*cdx::decodeInteger(k)));
      } else if (type) {
        std::optional<double> d = cdx::decodeDouble(k);
        if (d) line.raw("key", numberJson(*d));
        else line.raw("key", "{\"hex\":" + quote(hex(k)) + "}");
      } else {
        line.raw("key", "{\"hex\":" + quote(hex(k)) + "}");
      }
      out << line.str() << '\n';
    }
    if (cs != cdx::Status::Ok) {
      *error = "tag " + info.name + ": " + cdx::statusName(cs);
      rc = 1;
    }
  }
  return rc;
}

}  // namespace xbdump
