// The version gate and the printer-code and format routines of its group.

#include "framework/database/version_gate.h"

#include "platform/base/picture.h"

#include <algorithm>
#include <chrono>

#include "framework/settings/common_init.h"
#include "framework/settings/globals.h"
#include "framework/settings/families.h"
#include "framework/errors/table_access.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/ui/ui.h"

namespace till::framework {
namespace {

constexpr const char* kVersionFile = "VERSION.MEM";
constexpr const char* kReportFile = "RAPORT.TXT";

std::string versionFile() { return fun_pth(globals::text("sys_dir")) + kVersionFile; }

// check_ver reads and saves with this one pattern, so what it restores and what it writes back are
// the same group of variables.
std::string versionPattern() {
  const settings::FamilyDef* f = settings::family("VERSION");
  return f ? f->pattern : "ver_*";
}

// A shorter text comes back whole and an empty one stays empty, since substr from position 0
// cannot throw. "v.1.44b" gives "v.1.44".
std::string first6(std::string_view s) { return std::string(s.substr(0, 6)); }

std::string codes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

const std::string kEsc = codes({27});

// The printer-language pitch command: `pitch` characters per inch.
std::string pclPitch(const std::string& scl0, const char* pitch) {
  return scl0 + kEsc + "&k5W" + kEsc + "(" + globals::text("pri_pag") + kEsc + "(s0p" + pitch + "h12v0b3T";
}


}  // namespace

bool check_ver(MemStatus* saveStatus) {
  // Success is the starting value, so it also stands when nothing is saved, including when the
  // gate answers false. Only the return value tells whether the version fits.
  if (saveStatus) *saveStatus = MemStatus::success();
  // Cleared first because a restore that finds nothing leaves the globals alone; values from an
  // earlier call would otherwise pass for the stored version.
  globals::setText("ver_nr", "");
  globals::setText("ver_dat", "");
  const std::string file = versionFile();
  const std::string native = nativePath(file);
  if (!native.empty()) {
    // Only the family's own variables: the file must not set other globals.
    // A damaged file sets nothing and counts as missing.
    (void)globals::store().restoreMatching(native, versionPattern(), nullptr);
  }
  const std::string storedVer = globals::text("ver_nr");
  const std::string storedDat = globals::text("ver_dat");

  // Any difference counts, so a newer stored version is stopped as well as an older one. For a
  // program at "v.1.44c", a stored "v.1.44a" passes and "v.1.43c" does not; an empty ver_nr takes
  // the same way out as an old version.
  if (first6(storedVer) != first6(commini::kApVer)) {
    const char cr = '\r';
    std::string text = cp1250::fromUtf8(
        "Jest to pierwsze uruchomienie nowej wersji programu. Zakres zmian wymaga weryfikacji dotychczasowych baz "
        "danych.");
    text += cr;
    text += cp1250::fromUtf8("Uruchom program ponownie i zacznij od opcji 'narzędzia', 'weryfikacja struktur'...");
    text += cr;
    text += cr;
    text += "Poprzednia wersja: " + textpl::trim(storedVer) + " z dnia: " + storedDat + ", aktualna: " +
            commini::kApVer + " z dnia: " + commini::kApVerData;
    text += cr;
    text += "Folder podstawowy: " + globals::text("sys_dir");
    ui::current().message(text, std::string("NOWA WERSJA PROGRAMU ") + commini::kApName, ui::Icon::Information,
                          ui::Buttons::Ok, std::chrono::milliseconds(10000));
    // Leaves before the globals are changed, so ver_nr and ver_dat still hold what the file gave
    // and the next call finds the same difference.
    return false;
  }

  if (storedVer != commini::kApVer || storedDat != commini::kApVerData) {
    // save() takes its values from the globals store, so both must be set before it. They keep the
    // new values even when the save fails.
    globals::setText("ver_nr", commini::kApVer);
    globals::setText("ver_dat", commini::kApVerData);
    const ResolvedPath where = PathMap::current().resolveCp1250(file, PathIntent::Write);
    MemStatus st = where.ok() ? globals::store().save(versionPattern(), where.native.toStdString())
                              : MemStatus::failure(MemError::Io, cp1250::fromQString(where.error));
    if (saveStatus) *saveStatus = st;
  }
  return true;
}

bool sprawdz_druk(PrintRoute* route) {
  const std::string kind = textpl::up_pl(textpl::trim(globals::text("pri_prt")));
  std::string scl1, scl0, land1, land0, nlq1, nlq0, n1, n0, p5, p10, p12, p15, p20, und1, und0;
  if (kind == "P" || kind == "H") {
    // Kind "H" skips this block: its scl and land codes stay empty, and its pitch commands below
    // start without the scl0 prefix.
    if (kind == "P") {
      scl1 = codes({27, 38, 107, 54, 87});
      scl0 = codes({27, 38, 107, 53, 87});
      land1 = codes({27, 38, 108, 49, 79});
      land0 = codes({27, 38, 108, 48, 79});
    }
    nlq1 = codes({27, 40, 115, 50, 81});
    nlq0 = codes({27, 40, 115, 48, 81});
    n1 = codes({27, 40, 115, 51, 66});
    n0 = codes({27, 40, 115, 48, 66});
    // The pitch commands copy scl0, so they must come after it is assigned.
    p5 = pclPitch(scl0, "06");
    p10 = pclPitch(scl0, "10");
    p12 = pclPitch(scl0, "12");
    p15 = pclPitch(scl0, "16.67");
    p20 = pclPitch(scl0, "20");
    und1 = codes({27, 38, 100, 49, 68});
    und0 = codes({27, 38, 100, 64});
  } else if (kind == "E") {
    nlq1 = codes({27, 120, 49, 27, 69});
    nlq0 = codes({27, 120, 48, 27, 70});
    n1 = codes({27, 69, 27, 71});
    n0 = codes({27, 70, 27, 72});
    // p10 has to be set before p12, p15 and p20, which are p10 with further bytes appended.
    p10 = codes({18, 27, 80, 27, 87, 48});
    p5 = codes({18, 27, 80, 27, 87, 49});
    p12 = p10 + codes({27, 77});
    p15 = p10 + codes({15});
    p20 = p10 + codes({27, 77, 15});
    und1 = codes({27, 45, 49});
    und0 = codes({27, 45, 48});
  }
  const std::pair<const char*, const std::string*> vars[] = {
      {"scl1", &scl1}, {"scl0", &scl0}, {"land1", &land1}, {"land0", &land0}, {"nlq1", &nlq1},
      {"nlq0", &nlq0}, {"n1", &n1},     {"n0", &n0},       {"p5", &p5},       {"p10", &p10},
      {"p12", &p12},   {"p15", &p15},   {"p20", &p20},     {"und1", &und1},   {"und0", &und0}};
  // Every listed name is written, the empty ones too, so no code of a previously chosen printer
  // kind stays behind.
  for (const auto& [name, value] : vars) globals::setText(name, *value);
  globals::setText("wysuw", codes({12}));

  const std::string prn = textpl::trim(globals::text("pri_prn"));
  PrintRoute r;
  bool ready = true;
  // The emptiness test guards prn[0]. An empty `pri_prn` falls through to the last branch and
  // gives the target "LPT" with no number.
  if (!prn.empty() && prn[0] == '0') {
    r.kind = PrintRoute::Kind::File;
    r.target = kReportFile;
  } else if (textpl::up_pl(prn) == "W") {
    r.kind = PrintRoute::Kind::Printer;
    // A cancelled prompt leaves the target empty while the result stays true, so the caller has to
    // look at the target too.
    r.target = ui::current().choosePrinter("").value_or("");
  } else {
    // No parallel port is driven here: such a printer never reports ready.
    r.kind = PrintRoute::Kind::Port;
    r.target = "LPT" + prn;
    ready = false;
  }
  if (route) *route = r;
  return ready;
}

std::optional<std::string> stop_druk() {
  if (textpl::trim(globals::text("pri_prn")) == "0") return std::string(kReportFile);
  return std::nullopt;
}

// The result is a number without a leading zero: 2005 gives 5.
int rto2(const Date& day) { return day.isEmpty() ? 0 : day.year() % 100; }

int64_t fun_kol_mies(int month) {
  if (month >= 1 && month <= 12) {
    // The digits are put together one by one to keep the leading zero: month 3 reads "kol_03",
    // month 12 "kol_12". The range check above keeps both within one digit.
    std::string name = "kol_";
    name += static_cast<char>('0' + month / 10);
    name += static_cast<char>('0' + month % 10);
    return globals::integer(name);
  }
  return globals::integer("kol_bad");
}

int64_t fun_kol_miesR(int month, const Date& day, const Date& limit) {
  // The limit day itself is not late. This test comes first, so a late day gives 255 whatever the
  // month is.
  if (day > limit) return 255;
  return fun_kol_mies(month);
}

void dr_liczba(std::string* line, const Decimal& number, std::string_view picture, int column) {
  if (!line) return;
  const std::string text = textpl::trim(numberInPicture(number, picture));
  const int n = static_cast<int>(text.size());
  for (int i = 0; i < n; ++i) {
    // Right-aligns the text: "12.50" with column 9 fills positions 5 to 9. With column 2 the first
    // two characters fall at -2 and -1 and are dropped, leaving ".50" at 0 to 2.
    const int at = column - n + 1 + i;
    if (at < 0) continue;
    // Grows the line only when it is too short; characters already at the target positions are
    // overwritten, and those outside them stay.
    if (static_cast<int>(line->size()) <= at) line->resize(static_cast<size_t>(at) + 1, ' ');
    (*line)[static_cast<size_t>(at)] = text[static_cast<size_t>(i)];
  }
}

std::string fill_space(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

bool test_zgod(std::string_view account, std::string_view pattern, bool strict) {
  // Cut or padded to exactly 15 characters, so that at() and acc[i] below stay in range for an
  // account of any length.
  std::string acc(account.substr(0, 15));
  acc.resize(15, ' ');
  // Positions are 1-based, as the account is written.
  auto at = [&](int from, int to) { return acc.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1)); };
  const size_t len = pattern.size();
  if (strict) {
    // The synthetic level needs the zeros written out: "123-0000-000000" passes, while a bare
    // "123" is padded with blanks and fails.
    if (len == 3) {
      if (at(5, 15) != "0000-000000") return false;
    } else if (len == 8) {
      // The last part must be all zeros and the middle part must not be: "123-0045-000000" passes,
      // "123-0045-000001" and "123-0000-000000" do not.
      if (at(10, 15).find_first_not_of("0-") != std::string::npos) return false;
      if (at(5, 8) == "0000") return false;
    } else {
      if (at(5, 15) == "0000-000000" || at(10, 15) == "000000") return false;
    }
  }
  // A pattern shorter than the account checks only its beginning, so "123" fits every account
  // starting with 123 when not strict, and an empty pattern fits anything.
  const size_t upto = std::min<size_t>(len, 15);
  for (size_t i = 0; i < upto; ++i) {
    const char p = pattern[i];
    if (p == '?') continue;
    // The index is 0-based, so 3 and 8 are the written positions 4 and 9. A "-" elsewhere in the
    // pattern must match exactly.
    if (p == '-' && (i == 3 || i == 8)) continue;
    if (p != acc[i]) return false;
  }
  return true;
}

}  // namespace till::framework
