#include "common/table_routines.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <vector>

#include "common/barcodes.h"
#include "framework/family/defaults.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/ui/ui.h"
#include "framework/settings/globals.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/table_fields.h"

namespace till::library {

namespace {

using tables::Table;
namespace rows = siblings::rows;

// Upper case as the tags' UPPER() keys it, Polish letters of the code page
// included.
std::string upperCp1250(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 32);
    else if (u == 0xB9) u = 0xA5;  // ą
    else if (u == 0xB3) u = 0xA3;  // ł
    else if (u == 0x9C || u == 0x9F) u = static_cast<unsigned char>(u - 0x10);  // ś ź
    else if (u == 0xBF) u = 0xAF;  // ż
    else if (u >= 0xE0 && u <= 0xFE && u != 0xF7) u = static_cast<unsigned char>(u - 0x20);  // ć ę ń ó ...
    c = static_cast<char>(u);
  }
  return out;
}

std::string rightAligned(int64_t n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*lld", width, static_cast<long long>(n));
  std::string s(buf);
  // A number wider than its key cannot be in the tag; FoxPro's STR() gives
  // asterisks for it, which no key holds either.
  return static_cast<int>(s.size()) > width ? std::string(width, '*') : s;
}

// The key `text` padded to the width of `field`, so that a seek finds that
// code only and not a longer one beginning with it.
std::string fullKey(const Table& t, std::string_view field, std::string text) {
  const int f = t.fieldIndex(field);
  if (f >= 0 && static_cast<int>(text.size()) < t.field(f).width) text.resize(t.field(f).width, ' ');
  return text;
}

// Remembers a table's row and goes back to it; nothing when the table was
// at its end.
class KeepRow {
 public:
  explicit KeepRow(Table* t) : t_(t), recno_(t && !t->eof() ? t->recno() : 0) {}
  ~KeepRow() {
    if (t_ && recno_ != 0) (void)t_->goTo(recno_);
  }
  KeepRow(const KeepRow&) = delete;
  KeepRow& operator=(const KeepRow&) = delete;

 private:
  Table* t_;
  uint32_t recno_;
};

bool seekIn(Table& t, int tag, const std::string& key) {
  if (!t.setOrder(tag)) return false;
  return t.seekKey(key).isOk() && t.found();
}

std::string trimmedField(const Table& t, std::string_view field) { return rows::trimmed(rows::text(t, field)); }

bool walk(const std::string& code) {
  const Decimal entered = globals::number(family::kWalkDepthVariable);
  const Decimal deeper = entered + Decimal::fromInt(1);
  if (deeper > Decimal::fromInt(family::kWalkMaxDepth)) return false;
  globals::setNumber(family::kWalkDepthVariable, deeper);

  Table* cnz = tables::workAreas().byAlias(family::kPriceListAlias);
  Table* zmn = tables::workAreas().byAlias(family::kWalkResultAlias);
  Table* zam = tables::workAreas().byAlias(family::kReplacementAlias);
  {
    KeepRow keep(cnz);
    const std::string upper = upperCp1250(rows::trimmedRight(code));
    if (zmn && !seekIn(*zmn, 1, fullKey(*zmn, "kod_prod", upper))) {
      Value index = Value::number(Decimal()), name = Value::text("");
      if (cnz && seekIn(*cnz, 2, fullKey(*cnz, "kod_prod", upper))) {
        index = cnz->value(std::string_view("indeks"));
        name = cnz->value(std::string_view("nazwa"));
      }
      bool added = zmn->appendBlank().isOk();
      if (added) {
        added = zmn->replace("kod_prod", Value::text(code)).isOk();
        if (index.type() == ValueType::Number) (void)zmn->replace("indeks", index);
        if (name.type() == ValueType::Text) (void)zmn->replace("nazwa", name);
        zmn->unlock();
      }
      std::vector<std::string> next;
      if (added && zam && seekIn(*zam, 1, fullKey(*zam, "kod_prod", upper))) {
        // Gathered first: the walk below moves the pointer of ZAMIEN.
        for (; !zam->eof() && upperCp1250(trimmedField(*zam, "kod_prod")) == upperCp1250(rows::trimmed(code));
             (void)zam->skip())
          next.push_back(rows::trimmedRight(rows::text(*zam, "kod_prod_z")));
      }
      // A refused branch keeps what it gathered; its siblings are walked.
      for (const std::string& n : next) (void)walk(n);
    }
  }
  globals::setNumber(family::kWalkDepthVariable, entered);
  if (cnz) (void)tables::workAreas().select(tables::workAreas().areaOf(family::kPriceListAlias));
  return true;
}

}  // namespace

void def_k_tch(const Decimal& kitIndex, const Decimal& kits, std::string_view withCodes) {
  siblings::KeepSelectedArea area;
  Table* kt = tables::workAreas().byAlias(family::kKitRowsAlias);
  if (!kt) return;
  const bool pictures = upperCp1250(rows::trimmed(withCodes)) == "YES";
  if (pictures) {
    const ResolvedPath folder = PathMap::current().resolveCp1250(family::kKitPictureFolder);
    if (!folder.ok() || !QFileInfo(folder.native).isDir()) {
      ui::current().message(cp1250::fromUtf8("Brak folderu na obrazki kodów kreskowych: ") +
                                std::string(family::kKitPictureFolder),
                            "");
      return;
    }
  }
  Table* zs = tables::workAreas().byAlias(family::kKitCompositionAlias);
  Table* cnz = tables::workAreas().byAlias(family::kPriceListAlias);
  const int64_t kit = kitIndex.toInt64();
  if (zs && seekIn(*zs, 1, rightAligned(kit, 8))) {
    int position = 0;
    for (; !zs->eof() && rows::integer(*zs, "indeks") == kit; (void)zs->skip()) {
      const int64_t part = rows::integer(*zs, "indeks_bis");
      const Decimal perKit = rows::number(*zs, "ilosc");
      const bool known = cnz && seekIn(*cnz, 1, rightAligned(part, 8));
      auto fromCatalogue = [&](const char* f) { return Value::text(known ? rows::text(*cnz, f) : ""); };
      char code[32];
      std::snprintf(code, sizeof code, "9999%08lld", static_cast<long long>(part % 100000000));
      if (!kt->appendBlank()) break;
      (void)kt->replace("licz_porz", Value::number(Decimal::fromInt(++position)));
      (void)kt->replace("indeks", Value::number(Decimal::fromInt(part)));
      (void)kt->replace("kod_prod", fromCatalogue("kod_prod"));
      (void)kt->replace("nazwa", fromCatalogue("nazwa"));
      (void)kt->replace("jedn_miary", fromCatalogue("jedn_miary"));
      (void)kt->replace("ilosc_jedn", Value::number(perKit));
      (void)kt->replace("ilosc", Value::number(perKit * kits));
      (void)kt->replace("kod", Value::text(code));
      kt->unlock();
    }
  }
  if (!pictures) return;
  for (tables::Status s = kt->goTop(); s && !kt->eof(); s = kt->skip()) {
    const std::string bars = gen_ean13(rows::trimmed(rows::text(*kt, "kod")));
    if (bars.empty()) continue;
    const std::string full = globals::text("glob_bar");
    const std::string name = std::string(family::kKitPictureFolder) + "\\tmp_" + full + ".jpg";
    const ResolvedPath where = PathMap::current().resolveCp1250(name, PathIntent::Write);
    if (!where.ok()) continue;
    // Written beside and renamed, so a reader never meets half a picture
    // and a failed write leaves the old one whole.
    QSaveFile file(where.native);
    const QByteArray jpeg = draw_ean(bars, 2, 0.5, "N");
    if (jpeg.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit())
      continue;
    (void)kt->replace("kod", Value::text(full));
    (void)kt->replace("bars", Value::text(bars));
    (void)kt->replace("pic_name", Value::text(name));
    kt->unlock();
  }
}

std::string pok_zn(const Decimal& index, std::string_view productCode) {
  siblings::KeepSelectedArea area;
  Table* cn = tables::workAreas().byAlias(family::kProductNamesAlias);
  if (!cn) return "";
  KeepRow keep(cn);
  if (seekIn(*cn, 1, rightAligned(index.toInt64(), 8)) && !index.isZero()) return rows::text(*cn, "nazwa");
  if (seekIn(*cn, 2, fullKey(*cn, "kod_prod", std::string(productCode)))) return rows::text(*cn, "nazwa");
  return "";
}

bool dod_zam(std::string_view productCode) { return walk(std::string(productCode)); }

std::string fun_ktr_imp(const Decimal& first, const Decimal& second, const Date& date) {
  siblings::KeepSelectedArea area;
  Table* t = tables::workAreas().byAlias(family::kImportedAddressAlias);
  if (!t) return "brak...";
  char ymd[16] = "        ";
  if (!date.isEmpty()) std::snprintf(ymd, sizeof ymd, "%04d%02d%02d", date.year(), date.month(), date.day());
  const std::string key = rightAligned(first.toInt64(), 2) + rightAligned(second.toInt64(), 6) + ymd;
  if (!seekIn(*t, 1, key)) return "";
  auto pair = [&](const char* a, const char* b) { return trimmedField(*t, a) + " " + trimmedField(*t, b); };
  return pair("nazwa_1", "nazwa_2") + "\r" + pair("nazwa_3", "nazwa_4");
}

}  // namespace till::library
