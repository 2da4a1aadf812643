#include "tools/xbdump/dump_table.h"

#include <cstdio>
#include <memory>

#include "platform/tables/table.h"
#include "tools/xbdump/jsonl.h"
#include "tools/xbdump/values.h"

namespace xbdump {

namespace tb = till::tables;

namespace {

const char* codePageName(tb::CodePage cp) {
  switch (cp) {
    case tb::CodePage::Win1250: return "1250";
    case tb::CodePage::Cp852: return "852";
    case tb::CodePage::Mazovia: return "mazovia";
    case tb::CodePage::Other: return "other";
  }
  return "other";
}

bool shownAsHex(const tb::FieldDesc& f) {
  return f.binary() || f.type == 'G' || f.type == 'W' || f.type == 'Q';
}

std::string headerLine(tb::Table& t) {
  const tb::DbfHeader& h = t.header();
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", h.updYear, h.updMonth,
                h.updDay);
  JsonLine line;
  line.utf8("kind", "table")
      .utf8("path", t.path())
      .number("file_type", h.fileType)
      .utf8("updated", date)
      .number("header_count", h.recordCount)
      .number("records", t.recCount())
      .number("header_length", h.headerLength)
      .number("record_length", h.recordLength)
      .number("table_flags", h.tableFlags)
      .boolean("structural_index", h.hasStructuralIndex())
      .boolean("memo", h.hasMemo())
      .boolean("database", h.isDatabase())
      .number("code_page_mark", h.codePageMark)
      .utf8("code_page", codePageName(h.codePage()));
  if (h.hasBacklinkArea)
    line.text("backlink", h.backlink);
  else
    line.null("backlink");
  return line.str();
}

std::string fieldLine(const tb::FieldDesc& f) {
  JsonLine line;
  line.utf8("kind", "field")
      .text("name", f.name)
      .utf8("type", std::string(1, f.type))
      .number("offset", f.offset)
      .number("width", f.width)
      .number("decimals", f.decimals)
      .number("flags", f.flags)
      .boolean("system", f.isSystem())
      .boolean("nullable", f.nullable())
      .boolean("binary", f.binary());
  if (f.type == 'I' && (f.flags & tb::kFieldAutoInc))
    line.number("autoinc_next", f.autoNext).number("autoinc_step", f.autoStep);
  return line.str();
}

}  // namespace

int dumpTable(const std::string& path, std::ostream& out, std::string* error) {
  // The engine reports every failure to one handler; the dump keeps the
  // first message and goes on (Continue), so a bad memo does not hide the
  // rows after it.
  std::string firstError;
  tb::ErrorHandler previous = tb::setErrorHandler([&](const tb::ErrorInfo& e) {
    if (firstError.empty()) firstError = std::to_string(e.number) + " " + e.message;
    return tb::Answer::Continue;
  });
  bool wasHidden = tb::deletedHidden();
  tb::setDeletedHidden(false);

  int rc = 0;
  std::unique_ptr<tb::Table> t;
  tb::OpenOptions opt;
  opt.access = tb::Access::ReadOnly;
  if (tb::Status s = tb::Table::open(path, opt, &t); !s) {
    *error = firstError.empty() ? "error " + std::to_string(s.number()) : firstError;
    rc = 1;
  } else {
    out << headerLine(*t) << '\n';
    for (const tb::FieldDesc& f : t->header().fields) out << fieldLine(f) << '\n';
    const int n = t->fieldCount();
    tb::Status scanned = t->scan({}, [&](const tb::RowView& r) {
      std::string values = "[";
      for (int i = 0; i < n; ++i) {
        if (i) values += ',';
        const tb::FieldDesc& f = t->field(i);
        till::Value v = r.field(i);
        if (shownAsHex(f) && v.type() == till::ValueType::Text)
          values += "{\"hex\":\"" + hex(v.asText()) + "\"}";
        else if (shownAsHex(f) && !f.isMemo() && !v.isNull())
          values += "{\"hex\":\"" + hex(std::string(reinterpret_cast<const char*>(r.rawField(i).data()),
                                                     r.rawField(i).size())) + "\"}";
        else
          values += valueJson(v);
      }
      values += "]";
      JsonLine line;
      line.utf8("kind", "row").number("recno", r.recno()).boolean("deleted", r.deleted()).raw("values", values);
      out << line.str() << '\n';
      return true;
    });
    if (!scanned || !firstError.empty()) {
      *error = firstError.empty() ? "error " + std::to_string(scanned.number()) : firstError;
      rc = 1;
    }
    (void)t->close();
  }
  tb::setDeletedHidden(wasHidden);
  tb::setErrorHandler(previous);
  return rc;
}

}  // namespace xbdump
