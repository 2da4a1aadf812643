/*
 * Fills the program-wide store with settings, one family at a time, and writes families back to
 * their files. A family is first declared, which puts its defaults in the store, and then loaded.
 * loadFile judges every value in the file before it puts the accepted ones into the store, and
 * refused values go to the shared skip report. Fix-ups follow, because they work on what the load
 * left behind. Start-up chains these steps in a fixed order in which later loads override earlier
 * ones. A static flag remembers whether a failure came from saving.
 */
#include "framework/settings/loading.h"

#include <QFileInfo>

#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/memvars/memstore.h"

namespace till::settings {

namespace {

// Read at start-up when the data folder has no letterhead file of its own; saveFamily does not
// write here.
constexpr const char* kLogoFallback = "..\\..\\win_vhx\\dane\\logo.mem";

std::string label(const QString& path) { return cp1250::fromQString(path); }

MemStatus ioFailure(const QString& path, const QString& why) {
  return MemStatus::failure(MemError::Io, label(path) + ": " + cp1250::fromQString(why));
}

bool sameType(const SettingDef& def, const Value& v) { return def.type() == v.type(); }

// The program path of a family's own file.
QString ownPath(const FamilyDef& fam) {
  const QString name = QString::fromStdString(fam.file);
  // Only a family placed in the start folder is joined to `cur_dir`; while that is empty the bare
  // name is used, as for the other families.
  if (fam.place == FamilyPlace::StartFolder) {
    const QString start = globals::qtext("cur_dir");
    if (!start.isEmpty()) return PathMap::join(start, name);
  }
  return name;
}

QString perUserPath(const FamilyDef& fam) {
  return PathMap::join(perUserFolder(), QString::fromStdString(fam.file));
}

// A number is stored with the width and decimals it came with, so a later save hands the same
// format back to the file writer.
void put(const MemVar& v) {
  if (v.value.type() == ValueType::Number)
    (void)globals::store().setNumber(v.name, v.value.asNumber(), v.width, v.decimals);
  else
    (void)globals::store().set(v.name, v.value);
}

// A counter is reset in two cases: the store does not hold it as a number, or the file just read
// held it with another type. The second case needs r.wrongType, because loadFile leaves the old
// number in place: with 12 in the store and a text in the file, the store still says 12 until this
// sets 0.
void fixStp(const LoadResult& r) {
  for (const char* n : {"stp_nr_odb", "stp_nr_dst", "stp_nr_prac"}) {
    bool wrong = globals::typeOf(n) != ValueType::Number;
    for (const std::string& w : r.wrongType) wrong = wrong || w == memUpper(n);
    if (wrong) globals::setInt(n, 0);
  }
}

// True for an empty text as well; only spaces count, so a tab makes the text not blank.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

void fixSpaths() {
  if (blank(globals::text("spth_odb"))) {
    globals::setText("spth_odb", globals::text("spth_whx"));
    globals::setText("spth_typ_odb", "WHX");
  }
  if (blank(globals::text("spth_prc"))) {
    globals::setText("spth_prc", globals::text("spth_vhx"));
    globals::setText("spth_typ_prc", "VHX");
  }
}

// The letterhead's first lines always show the owner, whatever was loaded.
void fixLogo() {
  const std::string owner = textpl::trim(globals::text("line_adr1"));
  globals::setText("lh_logo1", owner);
  globals::setText("lh_logo3", owner);
}

// The fix-ups that follow a load of the family's own file.
void fixUps(const FamilyDef& fam, const LoadResult& r) {
  // STP and LOGO are fixed even when no file was found, while SPATHS is fixed only after a real
  // load, so its declared defaults stay as they are.
  if (fam.key == "STP") fixStp(r);
  if (fam.key == "SPATHS" && r.loaded) fixSpaths();
  if (fam.key == "LOGO") fixLogo();
}

MemStatus loadAndReport(const FamilyDef& fam, const QString& path, Scope scope, LoadResult* out = nullptr) {
  LoadResult r = loadFile(fam, path, scope);
  MemStatus st = r.status;
  if (out) *out = std::move(r);
  return st;
}

}  // namespace

bool SkipReport::add(const SkippedValue& v) {
  for (const SkippedValue& e : entries_)
    if (e.file == v.file && e.name == v.name && e.reason == v.reason) return false;
  entries_.push_back(v);
  return true;
}

QStringList SkipReport::messages() const {
  QStringList out;
  for (const SkippedValue& e : entries_) {
    QString why;
    switch (e.reason) {
      case SkipReason::NotASetting: why = QStringLiteral("to nie jest ustawienie"); break;
      case SkipReason::OutsideFamily: why = QStringLiteral("nie należy do ustawień tego pliku"); break;
      case SkipReason::Undeclared: why = QStringLiteral("nieznane ustawienie"); break;
      case SkipReason::WrongType: why = QStringLiteral("niewłaściwy typ wartości"); break;
      case SkipReason::Unreadable: why = QStringLiteral("tablica lub zapis nieznanego typu"); break;
    }
    // The three texts go in with one arg call, so a "%2" inside a file name is not taken for a
    // placeholder.
    out.append(QStringLiteral("%1: pominięto %2 (%3)")
                   .arg(cp1250::toQString(e.file), cp1250::toQString(e.name), why));
  }
  return out;
}

SkipReport& skipReport() {
  static SkipReport r;
  return r;
}

void declareFamily(const FamilyDef& fam, const DefaultInputs& in) {
  for (const SettingDef& d : fam.vars) {
    const Value v = defaultValue(d, in);
    if (v.type() == ValueType::Number)
      (void)globals::store().setNumber(d.name, v.asNumber(), d.width, d.decimals);
    else
      (void)globals::store().set(d.name, v);
  }
}

LoadResult loadFile(const FamilyDef& fam, const QString& path, Scope scope) {
  LoadResult r;
  const ResolvedPath where = PathMap::current().resolve(path, PathIntent::Read);
  // A path that cannot be resolved counts as a missing file, not as a failure.
  if (!where.ok() || !QFileInfo::exists(where.native)) return r;  // nothing to load
  std::vector<MemVar> vars;
  std::vector<MemSkipped> unreadable;
  MemStatus st = readMemFile(where.native.toStdString(), &vars, &unreadable);
  // The file can vanish between the existence check and the read; that too is treated as nothing
  // to load.
  if (st.error() == MemError::Missing) return r;
  if (!st.ok()) {
    r.status = MemStatus::failure(st.error(), label(path) + ": " + st.message());
    return r;
  }
  std::optional<MemPattern> pattern;
  if (!fam.pattern.empty()) pattern = MemPattern::parse(fam.pattern);

  const std::string file = label(path);
  for (const MemSkipped& u : unreadable) skipReport().add({file, u.name, SkipReason::Unreadable});
  std::vector<const MemVar*> take;
  for (const MemVar& v : vars) {
    const FamilyDef* owner = nullptr;
    const SettingDef* def = declared(v.name, &owner);
    // Families are compared by address, so `fam` must be the very object that declared() reports;
    // a copy would make the family's own variables look foreign.
    const bool ownDeclared = def && owner == &fam;
    std::optional<SkipReason> skip;
    // This test comes before the scope, so matching the family's pattern does not let a program
    // global through.
    if (globals::isProgramGlobal(v.name) && !ownDeclared) {
      skip = SkipReason::NotASetting;
    } else {
      switch (scope) {
        case Scope::OwnFamily:
          if (!(pattern && pattern->matches(v.name))) skip = SkipReason::OutsideFamily;
          break;
        case Scope::OwnFamilyDeclared:
          if (!(pattern && pattern->matches(v.name)))
            skip = SkipReason::OutsideFamily;
          else if (!ownDeclared)
            skip = SkipReason::Undeclared;
          break;
        case Scope::DeclaredSettings:
          // The pointer file's folder is no setting another file may change.
          if (!def || owner->place == FamilyPlace::StartFolder) skip = SkipReason::Undeclared;
          break;
      }
    }
    // Only declared names have a type to compare with; an undeclared name accepted by the pattern
    // is taken with whatever type it has.
    if (!skip && def && !sameType(*def, v.value)) {
      skip = SkipReason::WrongType;
      r.wrongType.push_back(v.name);
    }
    if (skip)
      skipReport().add({file, v.name, *skip});
    else
      take.push_back(&v);
  }
  // The pointers lead into `vars`, which must not change between the judging loop and this one.
  for (const MemVar* v : take) put(*v);
  r.loaded = true;
  return r;
}

namespace {
bool gWriteFailed = false;
}  // namespace

bool lastFailureWasWrite() { return gWriteFailed; }

MemStatus saveFamily(const FamilyDef& fam) {
  gWriteFailed = true;  // until the file is written
  if (fam.isOverrideFile())
    return MemStatus::failure(MemError::Invalid, fam.file + ": this file is never written by the program.");
  std::optional<MemPattern> pattern = MemPattern::parse(fam.pattern);
  if (!pattern) return MemStatus::failure(MemError::Invalid, fam.file + ": bad family pattern.");
  std::vector<MemVar> out;
  // Goes through the store and not fam.vars, so undeclared values loaded earlier from the file are
  // written back instead of being lost. Program globals are left out by the same rule as in
  // loadFile.
  for (const MemVar& v : globals::store().vars()) {
    if (!pattern->matches(v.name)) continue;
    const FamilyDef* owner = nullptr;
    const bool ownDeclared = declared(v.name, &owner) && owner == &fam;
    if (globals::isProgramGlobal(v.name) && !ownDeclared) continue;
    out.push_back(v);
  }
  const QString path = ownPath(fam);
  const ResolvedPath where = PathMap::current().resolve(path, PathIntent::Write);
  if (!where.ok()) return ioFailure(path, where.error);
  MemStatus st = writeMemFile(where.native.toStdString(), out);
  if (!st.ok()) return MemStatus::failure(st.error(), label(path) + ": " + st.message());
  gWriteFailed = false;
  return st;
}

MemStatus startFamily(const FamilyDef& fam, const DefaultInputs& in) {
  gWriteFailed = false;
  declareFamily(fam, in);
  const Scope scope = fam.isOverrideFile() ? Scope::DeclaredSettings : Scope::OwnFamily;
  LoadResult r;
  MemStatus st = loadAndReport(fam, ownPath(fam), scope, &r);
  if (!st.ok()) return st;
  // The new file is written before the fix-ups run, so it holds the values as they were before
  // them.
  if (!r.loaded && fam.mode == StartMode::Create) {
    st = saveFamily(fam);
    if (!st.ok()) return st;
  }
  fixUps(fam, r);
  return MemStatus::success();
}

// Declares nothing, so without a file the store keeps its current values. The file's values
// replace those in the store, so a writer must set its own changes after this call, or they are
// overwritten.
MemStatus reloadFamily(const FamilyDef& fam) {
  const Scope scope = fam.isOverrideFile() ? Scope::DeclaredSettings : Scope::OwnFamily;
  LoadResult r;
  MemStatus st = loadAndReport(fam, ownPath(fam), scope, &r);
  if (!st.ok()) return st;
  fixUps(fam, r);
  return MemStatus::success();
}

QString perUserFolder() {
  const QString f = globals::qtext("has_folder");
  if (f.isEmpty() || f.contains(u' ')) return QStringLiteral("c:\\");
  return f;
}

MemStatus loadStartupSettings(const DefaultInputs& in) {
  // Comes first because the per-user paths below are built from `has_folder`.
  globals::declareLoggedUser();
  globals::declareWorkGlobals(in.today);

  // The result of family() is dereferenced at once, so each key used here must name an existing
  // family.
  auto start = [&](const char* key) { return startFamily(*family(key), in); };
  // Applies no fix-ups and resets nothing to defaults: the user's values are laid over those
  // already loaded, and a missing copy changes nothing.
  auto userCopy = [&](const char* key) {
    const FamilyDef& f = *family(key);
    return loadAndReport(f, perUserPath(f), Scope::OwnFamilyDeclared);
  };

  // The order decides which value wins, since starting a family resets it to its defaults. A value
  // that FK sets for STP stays, but one it sets for AKT_DAY, started later, is overwritten.
  for (const char* key : {"STP", "STD", "SPATHS", "KURSY", "FK", "AKT_DAY", "VTST", "FISK"}) {
    MemStatus st = start(key);
    if (!st.ok()) return st;
  }
  if (MemStatus st = userCopy("FISK"); !st.ok()) return st;
  for (const char* key : {"S_INFO", "WIEK"}) {
    MemStatus st = start(key);
    if (!st.ok()) return st;
  }

  // The letterhead: the data folder's, else the vehicle-sales program's;
  // then the user's; then the owner's line on top.
  {
    // Not done through startFamily, because the fallback has to come between the family's own file
    // and the user's copy. As a result no letterhead file is created here.
    const FamilyDef& logo = *family("LOGO");
    declareFamily(logo, in);
    LoadResult r;
    if (MemStatus st = loadAndReport(logo, ownPath(logo), Scope::OwnFamily, &r); !st.ok()) return st;
    if (!r.loaded) {
      if (MemStatus st = loadAndReport(logo, QString::fromLatin1(kLogoFallback), Scope::OwnFamily); !st.ok())
        return st;
    }
    if (MemStatus st = userCopy("LOGO"); !st.ok()) return st;
    fixLogo();
  }

  // RTC, like S_INFO above, may set declared settings of any family, those of FISK included, which
  // is why the user's FISK copy is read again after this loop.
  for (const char* key : {"NAL", "RTC"}) {
    MemStatus st = start(key);
    if (!st.ok()) return st;
  }
  // The user's fiscal settings win over everything loaded since.
  if (MemStatus st = userCopy("FISK"); !st.ok()) return st;
  for (const char* key : {"BANK", "ZORU", "WALUTY", "RODO"}) {
    MemStatus st = start(key);
    if (!st.ok()) return st;
  }
  return MemStatus::success();
}

MemStatus reloadAfterLogIn() {
  const FamilyDef& fisk = *family("FISK");
  if (MemStatus st = loadAndReport(fisk, perUserPath(fisk), Scope::OwnFamilyDeclared); !st.ok()) return st;
  // Set after the FISK copy is loaded, so that a value in that file cannot replace the 0.
  globals::setInt("lp_fisk", 0);
  const FamilyDef& logo = *family("LOGO");
  // A failure here leaves the user's FISK values applied and skips the owner's lines.
  if (MemStatus st = loadAndReport(logo, perUserPath(logo), Scope::OwnFamilyDeclared); !st.ok()) return st;
  fixLogo();
  return MemStatus::success();
}

}  // namespace till::settings
