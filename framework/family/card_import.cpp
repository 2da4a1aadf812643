/*
 * Turns exchange files of counterparty data into rows of the customer register and renames the
 * files it has dealt with. imp_kov lists the import folder twice, first for .KOV and then for .XML
 * files, while czyt_kov takes a single path and does no renaming or reporting. Both pass a .KOV
 * file to readKovFile, which cuts out the first line, has parseKovLine split and check it, maps
 * the card onto register fields and then updates or appends a row. The checks on values come
 * before the first write, so a refused card changes no row. The returned KovOutcome decides
 * whether imp_kov renames the file, reports it or leaves it for a later run.
 */
#include "framework/family/card_import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <vector>

#include "framework/family/defaults.h"
#include "framework/family/routines.h"
#include "framework/settings/globals.h"
#include "framework/errors/table_access.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

std::string rtrim(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

// Returns at least one value: an empty line gives one empty string, and a trailing tab adds an
// empty value after it.
std::vector<std::string> splitTabs(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  for (;;) {
    std::string v;
    // A quote counts only as the first character of a value. Up to the closing quote a tab is
    // ordinary text, and an unclosed quote runs to the end of the line. For example "a""b" gives
    // a"b, and "ab"cd gives abcd, because what follows the closing quote up to the tab is
    // appended.
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            v += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        v += line[i++];
      }
      while (i < line.size() && line[i] != '\t') v += line[i++];
    } else {
      while (i < line.size() && line[i] != '\t') v += line[i++];
    }
    out.push_back(std::move(v));
    if (i >= line.size()) break;
    ++i;  // the tab
  }
  return out;
}

struct KovField {
  std::string_view name;
  int width;      // characters of a text, digits of a number
  bool number;
};
// The order is a contract: parseKovLine uses the position here as the index into the split line
// and into its texts and numbers arrays. The names serve only the refusal messages.
constexpr KovField kKovFields[21] = {
    {"kod", 6, true},      {"nazwa", 80, false},   {"kraj", 2, false},    {"kod_poczt", 6, false},
    {"miasto", 50, false}, {"adres", 50, false},   {"nip", 15, false},    {"nip_ue", 15, false},
    {"regon", 15, false},  {"konto", 40, false},   {"platnik", 6, true},  {"termin", 5, true},
    {"status", 1, false},  {"stan_k", 1, false},   {"tel_1", 20, false},  {"tel_2", 20, false},
    {"faks_1", 20, false}, {"faks_2", 20, false},  {"strona", 50, false}, {"e_mail", 50, false},
    {"rezerwa", 10, false}};

std::string fieldName(std::string_view name) { return till::textpl::up_pl(name); }

}  // namespace

std::optional<KovCard> parseKovLine(std::string_view line, std::string* problem) {
  std::vector<std::string> raw = splitTabs(line);
  // Pads a short line with empty values and drops whatever follows the 21st, so the loop can index
  // without checks.
  raw.resize(21);
  std::string texts[21];
  Decimal numbers[21];
  for (int i = 0; i < 21; ++i) {
    const KovField& f = kKovFields[i];
    std::string v = f.number ? textpl::trim(raw[i]) : rtrim(raw[i]);
    if (f.number) {
      // A blank number is no error; its slot keeps the default Decimal.
      if (v.empty()) continue;
      std::optional<Decimal> d = Decimal::parse(v);
      // Only whole numbers within the width pass: termin has width 5, so 123456 is refused.
      if (!d || d->scale() != 0 || !d->toField(f.width, 0)) {
        if (problem) *problem = fieldName(f.name) + ": \"" + v + "\" nie jest liczb\xB9 (" + std::to_string(f.width) + " cyfr)";
        return std::nullopt;
      }
      numbers[i] = *d;
    } else {
      // The size is in bytes, which equals characters because Windows-1250 uses one byte for each.
      // Trailing spaces are already gone, so an 80-letter nazwa padded with blanks still fits.
      if (v.size() > static_cast<size_t>(f.width)) {
        if (problem)
          *problem = fieldName(f.name) + ": " + std::to_string(v.size()) + " znak\xF3w, mieszcz\xB9 si\xEA " +
                     std::to_string(f.width);
        return std::nullopt;
      }
      texts[i] = std::move(v);
    }
  }
  KovCard c;
  c.kod = numbers[0];
  c.nazwa = texts[1], c.kraj = texts[2], c.kod_poczt = texts[3], c.miasto = texts[4], c.adres = texts[5];
  c.nip = texts[6], c.nip_ue = texts[7], c.regon = texts[8], c.konto = texts[9];
  c.platnik = numbers[10], c.termin = numbers[11];
  c.status = texts[12], c.stan_k = texts[13], c.tel_1 = texts[14], c.tel_2 = texts[15];
  c.faks_1 = texts[16], c.faks_2 = texts[17], c.strona = texts[18], c.e_mail = texts[19], c.rezerwa = texts[20];
  return c;
}

namespace {

KovOutcome readKovFile(const QString& native) {
  // Starts out as Unreadable, so a failed open can return it unchanged.
  KovOutcome out;
  QFile f(native);
  if (!f.open(QIODevice::ReadOnly)) return out;
  QByteArray bytes = f.readAll();
  f.close();
  std::string_view all(bytes.constData(), static_cast<size_t>(bytes.size()));
  // Either CR or LF ends the line; with neither, the whole content is taken. The view points into
  // bytes, which must stay alive until the line is parsed.
  std::string_view first = all.substr(0, all.find_first_of("\r\n"));

  std::string problem;
  std::optional<KovCard> card = parseKovLine(first, &problem);
  if (!card) {
    out.kind = KovOutcome::Kind::Refused;
    out.problem = problem;
    return out;
  }
  // Tested before the register is looked up, so a file with code 0 counts as consumed even when no
  // register is open.
  if (card->kod.isZero()) {
    out.kind = KovOutcome::Kind::NoCard;
    return out;
  }
  tables::Table* odb = tables::workAreas().byAlias(family::kCustomerAlias);
  if (!odb) {
    out.kind = KovOutcome::Kind::NoRegister;
    return out;
  }

  const std::string nazwa = card->nazwa;
  // The name is split at 50 characters: one of 80 puts 50 into nazwa_1 and 30 into nazwa_2. nip_ue
  // steps in only when nip is blank. The code is left out here because it is the search key and is
  // handled separately below.
  const std::vector<std::pair<std::string_view, Value>> values = {
      {"nazwa", Value::text(nazwa)},
      {"nazwa_1", Value::text(nazwa.substr(0, std::min<size_t>(50, nazwa.size())))},
      {"nazwa_2", Value::text(nazwa.size() > 50 ? nazwa.substr(50) : std::string())},
      {"nazwa_3", Value::text(textpl::trim(card->kod_poczt) + " " + card->miasto)},
      {"nazwa_4", Value::text(card->adres)},
      {"nip", Value::text(textpl::trim(card->nip).empty() ? card->nip_ue : card->nip)},
      {"regon", Value::text(card->regon)},
      {"platnik", Value::number(card->platnik)},
      {"tel_2", Value::text(textpl::trim(card->tel_1) + "; " + textpl::trim(card->tel_2))},
      {"fax_2", Value::text(textpl::trim(card->faks_1) + "; " + textpl::trim(card->faks_2))},
      {"e_mail", Value::text(card->e_mail)},
      {"termin", Value::number(card->termin)},
  };
  std::vector<std::pair<int, Value>> row;
  for (const auto& [name, given] : values) {
    int i = odb->fieldIndex(name);
    // A text goes into its field within the field's width: the short name
    // takes the start of the full name, whose whole text nazwa_1/nazwa_2 keep.
    Value v = given;
    // The width is compared without trailing spaces, so padding alone never causes a cut.
    if (i >= 0 && v.type() == ValueType::Text && odb->field(i).type == 'C' &&
        rtrim(v.asText()).size() > static_cast<size_t>(odb->field(i).width))
      v = Value::text(v.asText().substr(0, static_cast<size_t>(odb->field(i).width)));
    // The index is tested first because field(i) needs a valid one. Returning here is harmless to
    // the register, since row is only a list in memory so far.
    if (i < 0 || !valueFits(odb->field(i), v)) {
      out.kind = KovOutcome::Kind::Refused;
      if (i < 0)
        out.problem = fieldName(name) + ": brak pola w kartotece";
      else if (v.type() == ValueType::Number)
        out.problem = fieldName(name) + ": liczba nie mie\x9C" "ci si\xEA w polu";
      else
        out.problem = fieldName(name) + ": " + std::to_string(rtrim(v.asText()).size()) +
                      " znak\xF3w, pole mie\x9C" "ci " + std::to_string(odb->field(i).width);
      return out;
    }
    row.emplace_back(i, v.type() == ValueType::Text ? Value::text(rtrim(v.asText())) : v);
  }
  const int fKod = odb->fieldIndex("kod");
  // Checked even when the row turns out to exist, so that an append cannot fail on the code after
  // a blank row has been added.
  if (fKod < 0 || !valueFits(odb->field(fKod), Value::number(card->kod))) {
    out.kind = KovOutcome::Kind::Refused;
    out.problem = "KOD: liczba nie mie\x9C" "ci si\xEA w polu";
    return out;
  }

  // Stays 0 when no row carries the code. The scan stops at its first match, so with duplicate
  // codes only that row is updated.
  uint32_t found = 0;
  (void)odb->scan({}, [&](const tables::RowView& r) {
    std::optional<Decimal> k = r.number(fKod);
    if (k && *k == card->kod) {
      found = static_cast<uint32_t>(r.recno());
      return false;
    }
    return true;
  });
  bool ok;
  if (found) {
    ok = odb->goTo(found).isOk() && odb->replaceRow(row).isOk();
  } else {
    // Only a new row gets its code written; an existing one was found by it.
    row.emplace_back(fKod, Value::number(card->kod));
    ok = odb->appendBlank().isOk();
    if (ok && !odb->replaceRow(row).isOk()) {
      (void)odb->deleteRow();  // never leave a blank card behind
      ok = false;
    }
  }
  odb->unlock();
  (void)odb->flush(true);
  out.kind = ok ? KovOutcome::Kind::Written : KovOutcome::Kind::WriteFailed;
  return out;
}

// The new name of a file read: its last character replaced by "$", a file
// of that name removed first. False when the rename failed.
bool markRead(const QString& native) {
  if (native.isEmpty()) return false;
  // "abc.KOV" becomes "abc.KO$", which no longer matches the filter in imp_kov. The old target has
  // to go first because QFile::rename does not overwrite an existing file.
  QString target = native.left(native.size() - 1) + QLatin1Char('$');
  if (QFile::exists(target) && !QFile::remove(target)) return false;
  return QFile::rename(native, target);
}

void showWait(const QString& fileName) {
  ui::current().showWait("C Z E K A J . . . trwa aktualizacja danych o kontrahentach - " +
                         cp1250::fromQString(fileName));
}

}  // namespace

KovOutcome czyt_kov(std::string_view path) {
  std::string native = nativePath(path);
  // An empty native path gives the default outcome, Unreadable.
  if (native.empty()) return {};
  return readKovFile(QString::fromStdString(native));
}

int imp_kov(const KoxReader& kox) {
  const std::string folder = globals::text(family::kImportFolderVariable);
  if (textpl::trim(folder).empty()) return 0;
  const std::string nativeFolder = nativePath(fun_pth(folder));
  if (nativeFolder.empty()) return 0;
  QDir dir(QString::fromStdString(nativeFolder));
  int read = 0;

  // entryList returns a finished list, so renaming files inside the loop does not disturb the
  // iteration.
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
    if (!name.endsWith(QStringLiteral(".KOV"), Qt::CaseInsensitive)) continue;
    showWait(name);
    KovOutcome r = readKovFile(dir.filePath(name));
    if (r.consumed()) {
      // Counted only once renamed. A written file whose rename fails is read again next time and
      // then updates the row it created.
      if (markRead(dir.filePath(name))) ++read;
    } else if (r.kind == KovOutcome::Kind::Refused) {
      // The wait text is taken down before the message appears; the next file puts up its own.
      ui::current().clearWait();
      ui::current().message("Plik " + cp1250::fromQString(name) + " nie zosta\xB3 wczytany - " + r.problem,
                            "Nic z tego...", ui::Icon::Warning, ui::Buttons::Ok,
                            std::chrono::milliseconds(family::kRefusalMs));
    }
  }

  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
    QFileInfo info(name);
    if (info.suffix().compare(QStringLiteral("XML"), Qt::CaseInsensitive) != 0) continue;
    // Five characters, a dot and XML make nine, as in "AB123.XML".
    if (info.completeBaseName().size() != 5 || name.size() != 9) continue;
    if (!kox) continue;
    showWait(name);
    std::optional<std::string> program = PathMap::current().storedFormCp1250(dir.filePath(name));
    // The order matters: the file is renamed only after the reader has answered true.
    if (program && kox(*program) && markRead(dir.filePath(name))) ++read;
  }
  ui::current().clearWait();
  return read;
}

}  // namespace till::framework
