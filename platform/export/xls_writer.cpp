#include "platform/export/xls_writer.h"

#include <QFileInfo>
#include <QSaveFile>

#include <bit>
#include <cstring>

#include "platform/base/cp1250.h"
#include "platform/export/compound_file.h"

namespace till::xls {
namespace {

// Record numbers of the BIFF5 records written.
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kWindow1 = 0x003D;
constexpr uint16_t kFont = 0x0031;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kStyle = 0x0293;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kDimensions = 0x0200;
constexpr uint16_t kColInfo = 0x007D;
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kWindow2 = 0x023E;

// Cell formats: 15 style formats, then the cells' own.
constexpr uint16_t kXfGeneral = 15;
constexpr uint16_t kXfDate = 16;
constexpr uint16_t kXfDateTime = 17;
constexpr uint16_t kFmtDate = 164;  // the first number of user-defined formats
constexpr uint16_t kFmtDateTime = 165;

// Day 0 of the sheet's calendar is 1899-12-30 for every day from 1900-03-01
// on. Before that the calendar counts a 1900-02-29 that never was, and
// spreadsheet programs disagree about those days, so they are not numbers.
constexpr int64_t kJulianOfDayZero = 2415019;
constexpr int64_t kJulian19000301 = 2415080;

std::string msg(const char* utf8) { return cp1250::fromUtf8(utf8); }
std::string msg(const QString& s) { return cp1250::fromQString(s); }

class Records {
 public:
  void begin(uint16_t type) {
    start_ = out_.size();
    u16(type);
    u16(0);
  }
  void end() {
    const size_t len = out_.size() - start_ - 4;
    out_[start_ + 2] = static_cast<char>(len & 0xFF);
    out_[start_ + 3] = static_cast<char>(len >> 8);
  }
  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) {
    u8(v & 0xFF);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void f64(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    u32(static_cast<uint32_t>(bits));
    u32(static_cast<uint32_t>(bits >> 32));
  }
  void bytes(std::string_view s) { out_.append(s); }
  // A text with a one-byte length (names, formats).
  void shortText(std::string_view s) {
    u8(static_cast<uint8_t>(s.size()));
    bytes(s);
  }
  size_t size() const { return out_.size(); }
  std::string& data() { return out_; }

 private:
  std::string out_;
  size_t start_ = 0;
};

void bof(Records& r, uint16_t kind) {
  r.begin(kBof);
  r.u16(0x0500);  // BIFF5
  r.u16(kind);    // 0x0005 workbook globals, 0x0010 worksheet
  // Build and year of an Excel 5 release: readers tell Excel 5 files from
  // the otherwise identical Excel 95 ones by these.
  r.u16(2412);
  r.u16(1993);
  r.end();
}

void simple(Records& r, uint16_t type) {
  r.begin(type);
  r.end();
}

void xf(Records& r, uint16_t format, bool style, uint8_t usedAttributes) {
  r.begin(kXf);
  r.u16(0);  // font
  r.u16(format);
  r.u16(style ? 0xFFF5 : 0x0001);  // locked; style formats have no parent, cells inherit style 0
  r.u8(0x20);                      // aligned at the bottom, horizontally by content
  r.u8(usedAttributes);
  r.u32(0x000020C0);  // no fill; the system's window colours
  r.u32(0);           // no borders
  r.end();
}

void writeGlobals(Records& r, const std::string& sheetName, uint32_t sheetOffset) {
  bof(r, 0x0005);
  r.begin(kCodePage);
  r.u16(1250);
  r.end();
  r.begin(kWindow1);
  r.u16(0);
  r.u16(0);
  r.u16(0x3A98);
  r.u16(0x2328);
  r.u16(0x0038);  // scroll bars and sheet tabs shown
  r.u16(0);       // active sheet
  r.u16(0);       // first visible tab
  r.u16(1);       // selected sheets
  r.u16(0x0258);  // tab bar width
  r.end();
  // Four fonts (the format skips index 4; cells use font 0), Central
  // European character set so that the Polish letters show.
  for (int i = 0; i < 4; ++i) {
    r.begin(kFont);
    r.u16(200);     // 10 pt in twips
    r.u16(0);       // no attributes
    r.u16(0x7FFF);  // the system's text colour
    r.u16(400);     // normal weight
    r.u16(0);       // no escapement
    r.u8(0);        // no underline
    r.u8(0);        // family
    r.u8(238);      // character set: Central European
    r.u8(0);
    r.shortText("Arial");
    r.end();
  }
  r.begin(kFormat);
  r.u16(kFmtDate);
  r.shortText("yyyy.mm.dd");
  r.end();
  r.begin(kFormat);
  r.u16(kFmtDateTime);
  r.shortText("yyyy.mm.dd hh:mm:ss");
  r.end();
  xf(r, 0, true, 0x00);
  for (int i = 1; i < 15; ++i) xf(r, 0, true, 0xF4);
  xf(r, 0, false, 0x00);
  xf(r, kFmtDate, false, 0x04);  // the number format is this format's own
  xf(r, kFmtDateTime, false, 0x04);
  r.begin(kStyle);
  r.u16(0x8000);  // built-in, style format 0
  r.u8(0);        // "Normal"
  r.u8(0xFF);
  r.end();
  r.begin(kBoundSheet);
  r.u32(sheetOffset);
  r.u8(0);  // visible
  r.u8(0);  // worksheet
  r.shortText(sheetName);
  r.end();
  simple(r, kEof);
}

std::string cleanSheetName(const std::string& name) {
  std::string s;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    s.push_back(u < 0x20 || std::strchr("[]:*?/\\", c) ? '_' : c);
    if (s.size() == 31) break;
  }
  return s.empty() ? msg("Arkusz1") : s;
}

void label(Records& r, uint16_t row, uint16_t col, std::string_view text) {
  r.begin(kLabel);
  r.u16(row);
  r.u16(col);
  r.u16(kXfGeneral);
  r.u16(static_cast<uint16_t>(text.size()));
  r.bytes(text);
  r.end();
}

void number(Records& r, uint16_t row, uint16_t col, uint16_t xfIndex, double v) {
  r.begin(kNumber);
  r.u16(row);
  r.u16(col);
  r.u16(xfIndex);
  r.f64(v);
  r.end();
}

// The sheet's day number of a date; nullopt before 1900-03-01.
std::optional<int64_t> serialOf(const Date& d) {
  const int64_t j = d.julian();
  if (j < kJulian19000301) return std::nullopt;
  return j - kJulianOfDayZero;
}

// One cell; `cutLength` receives the full length of a text cut to the limit.
void cell(Records& r, uint16_t row, uint16_t col, const Value& v, int* cutLength) {
  switch (v.type()) {
    case ValueType::Null:
      return;
    case ValueType::Text: {
      const std::string& t = v.asText();
      if (t.empty()) return;
      if (t.size() > static_cast<size_t>(kMaxText)) {
        *cutLength = static_cast<int>(t.size());
        label(r, row, col, std::string_view(t).substr(0, kMaxText));
      } else {
        label(r, row, col, t);
      }
      return;
    }
    case ValueType::Number:
      number(r, row, col, kXfGeneral, v.asNumber().toDouble());
      return;
    case ValueType::Date: {
      const Date& d = v.asDate();
      if (d.isEmpty()) return;
      if (auto s = serialOf(d))
        number(r, row, col, kXfDate, static_cast<double>(*s));
      else
        label(r, row, col, d.toText());
      return;
    }
    case ValueType::DateTime: {
      const DateTime& t = v.asDateTime();
      if (t.isEmpty()) return;
      if (auto s = serialOf(t.date()))
        number(r, row, col, kXfDateTime, static_cast<double>(*s) + static_cast<double>(t.msOfDay()) / 86400000.0);
      else
        label(r, row, col, t.toText());
      return;
    }
    case ValueType::Logical:
      label(r, row, col, v.asLogical() ? "T" : "F");
      return;
  }
}

}  // namespace

std::optional<std::string> buildWorkbook(RowSource& source, const std::string& sheetName, ExportResult* result) {
  ExportResult local;
  ExportResult& res = result ? *result : local;
  res.ok = false;
  res.message.clear();
  res.records = 0;
  res.cut.clear();

  const std::vector<Column> cols = source.columns();
  if (cols.size() > static_cast<size_t>(kMaxColumns)) {
    res.message = msg(QString::fromUtf8("Arkusz mieści najwyżej %1 kolumn, a eksport ma ich %2. "
                                        "Plik nie został zapisany.")
                          .arg(kMaxColumns)
                          .arg(cols.size()));
    return std::nullopt;
  }
  const auto ncols = static_cast<uint16_t>(cols.size());

  Records sheet;
  bof(sheet, 0x0010);
  const size_t dimensionsAt = sheet.size();
  sheet.begin(kDimensions);
  sheet.u16(0);
  sheet.u16(0);  // last row + 1, filled in below
  sheet.u16(0);
  sheet.u16(ncols);
  sheet.u16(0);
  sheet.end();
  // Date columns wide enough to show their dates instead of "####".
  for (uint16_t c = 0; c < ncols; ++c) {
    if (cols[c].type != ColumnType::Date && cols[c].type != ColumnType::DateTime) continue;
    sheet.begin(kColInfo);
    sheet.u16(c);
    sheet.u16(c);
    sheet.u16(cols[c].type == ColumnType::Date ? 11 * 256 : 20 * 256);
    sheet.u16(kXfGeneral);
    sheet.u16(0);
    sheet.u16(0);
    sheet.end();
  }
  for (uint16_t c = 0; c < ncols; ++c) {
    const std::string& name = cols[c].name;
    label(sheet, 0, c, std::string_view(name).substr(0, kMaxText));
  }

  std::vector<Value> row;
  int records = 0;
  for (;;) {
    row.assign(cols.size(), Value());
    const RowSource::Fetch f = source.next(row);
    if (f == RowSource::Fetch::End) break;
    if (f == RowSource::Fetch::Failed) {
      res.message = source.failure().empty() ? msg("Nie można odczytać danych do eksportu") : source.failure();
      res.records = records;
      return std::nullopt;
    }
    ++records;
    if (records >= kMaxRows) continue;  // only counted from here on
    const auto r = static_cast<uint16_t>(records);
    for (uint16_t c = 0; c < ncols && c < row.size(); ++c) {
      int cutLength = 0;
      cell(sheet, r, c, row[c], &cutLength);
      if (cutLength) res.cut.push_back({records, cols[c].name, cutLength});
    }
  }
  res.records = records;
  if (records >= kMaxRows) {
    const int overflow = records + 1 - kMaxRows;
    res.message = msg(QString::fromUtf8("Arkusz mieści najwyżej %1 wierszy (z wierszem nazw pól). "
                                        "Nie zmieści się %2 z %3 wierszy danych. Plik nie został zapisany.")
                          .arg(kMaxRows)
                          .arg(overflow)
                          .arg(records));
    res.cut.clear();
    return std::nullopt;
  }
  {
    const auto rows = static_cast<uint16_t>(records + 1);
    std::string& d = sheet.data();
    d[dimensionsAt + 6] = static_cast<char>(rows & 0xFF);
    d[dimensionsAt + 7] = static_cast<char>(rows >> 8);
  }
  sheet.begin(kWindow2);
  sheet.u16(0x06B6);  // grid, headers, zeros, outline symbols; selected and shown
  sheet.u16(0);
  sheet.u16(0);
  sheet.u32(0);
  sheet.end();
  simple(sheet, kEof);

  // The globals come first and name the sheet's offset, which is their own
  // length: measure them once, then write them with it.
  const std::string name = cleanSheetName(sheetName);
  Records probe;
  writeGlobals(probe, name, 0);
  Records book;
  writeGlobals(book, name, static_cast<uint32_t>(probe.size()));
  book.bytes(sheet.data());

  auto file = compoundFile("Book", book.data());
  if (!file) {
    res.message = msg("Eksport jest zbyt duży na plik arkusza. Plik nie został zapisany.");
    return std::nullopt;
  }
  res.ok = true;
  if (!res.cut.empty()) {
    QString list;
    const size_t shown = std::min<size_t>(res.cut.size(), 5);
    for (size_t i = 0; i < shown; ++i)
      list += QString::fromUtf8("\rwiersz %1, pole %2 (%3 znaków)")
                  .arg(res.cut[i].row)
                  .arg(cp1250::toQString(res.cut[i].column))
                  .arg(res.cut[i].length);
    if (res.cut.size() > shown) list += QString::fromUtf8("\ri %1 innych").arg(res.cut.size() - shown);
    res.message = msg(QString::fromUtf8("Komórka arkusza mieści najwyżej %1 znaków; %2 tekstów skrócono do "
                                        "tej długości:%3")
                          .arg(kMaxText)
                          .arg(res.cut.size())
                          .arg(list));
  }
  return file;
}

QString withXlsExtension(const QString& path) {
  const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  const QString name = path.mid(slash + 1);
  if (name.isEmpty() || name.contains(u'.')) return path;
  return path + QStringLiteral(".xls");
}

ExportResult exportWorkbook(RowSource& source, const QString& path, const PathMap& map) {
  ExportResult res;
  const QString named = withXlsExtension(path);
  const ResolvedPath target = map.resolve(named, PathIntent::Write);
  if (!target.ok()) {
    res.message = msg(target.error);
    return res;
  }
  res.file = target.native;
  const QString base = QFileInfo(target.native).completeBaseName();
  auto bytes = buildWorkbook(source, cp1250::fromQString(base), &res);
  if (!bytes) return res;
  res.ok = false;

  QSaveFile file(target.native);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes->data(), static_cast<qint64>(bytes->size())) != static_cast<qint64>(bytes->size()) ||
      !file.commit()) {
    const QString why = file.errorString();
    file.cancelWriting();
    res.message = msg(QString::fromUtf8("Nie można zapisać pliku %1: %2").arg(target.native, why));
    res.cut.clear();
    return res;
  }
  res.ok = true;
  return res;
}

}  // namespace till::xls
