// The repair of a damaged table: confirm, copy the files, copy the readable
// rows, check the copy, and only then empty and refill the table.

#include "framework/errors/repair.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "framework/errors/error_handler.h"
#include "framework/settings/globals.h"
#include "framework/errors/table_access.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/dbc.h"
#include "platform/tables/fs.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "platform/tables/transfer.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

using namespace std::chrono_literals;
using tables::Access;
using tables::Table;

constexpr char CR = '\r';

// Fixed texts in this source are UTF-8 while the program shows Windows-1250, so each Polish text
// passes through here before it is joined to other text.
std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

char upperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Only `s` is folded to capitals, so `tail` must be given in capitals; a lower-case tail with
// letters would match nothing.
bool endsWithNoCase(const std::string& s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (upperOf(s[s.size() - tail.size() + i]) != tail[i]) return false;
  return true;
}

// `base` + extension in the letter case of the table's own extension.
std::string withExt(const std::string& base, std::string_view ext, bool lower) {
  // `ext` must be capital letters only, because the lower-case form is made by shifting each
  // character from 'A' to 'a'. With base "/d/art", "CDX" gives "/d/art.cdx" when `lower` is set
  // and "/d/art.CDX" otherwise.
  std::string e(ext);
  if (lower)
    for (char& c : e) c = static_cast<char>(c - 'A' + 'a');
  return base + "." + e;
}

tables::FileSystem& disk() { return tables::posixFileSystem(); }

// A byte-for-byte copy into a new file; `to` must not exist. On failure the
// new file is removed and nothing else has changed.
bool copyBytes(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL makes the open fail when the target already exists, so an earlier backup can't be
  // overwritten and the unlink below removes only a file created here.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t got = ::read(in, buf.data(), buf.size());
    if (got == 0) break;
    if (got < 0) {
      ok = false;
      break;
    }
    // A write may accept fewer bytes than asked, so the rest of the block is offered again from
    // `done` until all `got` bytes are out.
    for (ssize_t done = 0; done < got;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(got - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // The copy counts as made only once it has been flushed to disk, since the original table is
  // emptied later on the strength of it.
  ok = ok && ::fsync(out) == 0;
  // The close stands before `ok` in the condition so that it runs even after an earlier failure;
  // its own failure also spoils the copy.
  ok = (::close(out) == 0) && ok;
  ::close(in);
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// Header validation and the deleted switch as the repair needs them, put
// back on every way out.
class Switches {
 public:
  Switches() : validation_(tables::headerValidation()), hidden_(tables::deletedHidden()) {
    tables::setDeletedHidden(true);
  }
  ~Switches() {
    tables::setHeaderValidation(validation_);
    tables::setDeletedHidden(hidden_);
  }
  // Switching on brings back the value found at construction, not plain true, so a process that
  // runs with validation off keeps it off.
  void validation(bool on) { tables::setHeaderValidation(on ? validation_ : false); }

 private:
  bool validation_, hidden_;
};

// Counts by visiting the rows instead of trusting the header's record count, which may itself be
// damaged. The number means something only when `ok` comes back true. Deleted rows are hidden
// while a Switches object lives, so they are left out here.
uint32_t readableRows(Table& t, bool* ok) {
  uint32_t n = 0;
  *ok = t.scan({}, [&](const tables::RowView&) {
          ++n;
          return true;
        }).isOk();
  return n;
}

// Opens the file afresh, so the count comes from what another reader would find in it. A failed
// open, scan or close all clear `ok`.
uint32_t rowsOf(const std::string& path, bool* ok) {
  std::unique_ptr<Table> t;
  *ok = Table::open(path, {.access = Access::ReadOnly}, &t).isOk() && t;
  if (!*ok) return 0;
  uint32_t n = readableRows(*t, ok);
  *ok = t->close().isOk() && *ok;
  return n;
}


// A static inside a function exists from its first use, so the source can be set at any point of
// the start-up. Until then it is an empty function, which tagsToRebuild tests for.
RepairTagSource& tagSource() {
  static RepairTagSource source;
  return source;
}

// True when the container `database` lists the table file `table`.
bool listedBy(const std::string& database, const std::string& table) {
  if (database.empty() || !disk().exists(database)) return false;
  std::unique_ptr<tables::Database> db;
  if (!tables::Database::open(database, Access::ReadOnly, &db).isOk() || !db) return false;
  return listsTable(*db, table);
}

// Gives the name under which the tag source is asked: "/dane/towar.dbf" becomes "TOWAR". Only the
// letters a to z are raised.
std::string upperName(const std::string& path) {
  std::string name = std::filesystem::path(path).stem().string();
  for (char& c : name) c = upperOf(c);
  return name;
}

// The tags the table gets back: the program's own definitions, else the
// ones its index still holds. False when it has an index whose definitions
// cannot be read.
bool tagsToRebuild(const std::string& database, const std::string& table, std::vector<tables::NewTag>* out) {
  if (tagSource()) {
    // A source that gives no answer for this table is no failure: the search goes on to the
    // table's own index.
    if (auto own = tagSource()(database, upperName(table))) {
      *out = std::move(*own);
      return true;
    }
  }
  std::unique_ptr<Table> t;
  if (!Table::open(table, {.access = Access::ReadOnly}, &t).isOk() || !t) return false;
  // A table without an index is a success with an empty list, so the refill later builds no tags.
  if (!t->header().hasStructuralIndex()) return true;
  const std::vector<tables::TagState> stored = tables::tagList(*t);
  // The header promises an index but no tag could be read from it. Going on would lose the index
  // for good, so the caller stops before any file is touched.
  if (stored.empty()) return false;
  for (const tables::TagState& s : stored)
    out->push_back({.name = s.name, .key = s.key, .forExpr = s.forExpr, .descending = s.descending, .unique = s.unique});
  return true;
}

}  // namespace

void setRepairTagSource(RepairTagSource source) { tagSource() = std::move(source); }

// Turns the name of an index or memo file into that of its table, keeping the letter case of the
// extension: "/d/ART.CDX" gives "/d/ART.DBF" and "/d/art.fpt" gives "/d/art.dbf". Any other name
// comes back as given.
std::string tableOfDamagedFile(const std::string& path) {
  std::string table = path;
  if (endsWithNoCase(table, ".CDX") || endsWithNoCase(table, ".FPT")) {
    bool lower = table.back() >= 'a' && table.back() <= 'z';
    table.replace(table.size() - 3, 3, lower ? "dbf" : "DBF");
    table = disk().resolve(table);
  }
  return table;
}

// The suffix is the last four digits of the second of the day, rounded to the nearest. At
// 12:34:56.789, `msOfDay` is 45296789, which gives 45297 and the suffix "_5297". The digits come
// round again every 10000 seconds, so the name alone is not unique and napraw adds a counter. The
// path must end in a dot and three letters, as four characters are cut off.
std::string backupNameFor(const std::string& tablePath, int64_t msOfDay) {
  int64_t seconds = (msOfDay + 500) / 1000;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(seconds));
  std::string d(digits);
  std::string base = tablePath.size() >= 4 ? tablePath.substr(0, tablePath.size() - 4) : std::string();
  return base + "_" + d.substr(d.size() - 4);
}

// Works in an order that keeps the table recoverable: tag definitions are read first, the files
// copied, the readable rows copied and counted, and only then is the table emptied and refilled.
// Declined and Missing leave the files untouched. The backup name is handed out as soon as it is
// chosen, so it may be set even when the result is Failed.
RepairResult napraw(const std::string& given, const std::string& message, const std::string& database,
                    std::string* backupName) {
  ui::Ui& u = ui::current();
  // The chain begins with a std::string, so each CR is appended as a character; CR + CR by itself
  // would be the integer 26. `message` is joined in without conversion and must already be
  // Windows-1250.
  const std::string question =
      pl("Prawdopodobnie poważne uszkodzenie jednej z tabel bazy danych - czy mam spróbować dokonać naprawy? "
         "Bez tego i tak nie da się pracować...") +
      CR + CR + message + CR + CR +
      pl("Jeśli nie masz w tej chwili wyłączności na dostęp do tej tabeli to odpowiedz 'NIE' i spróbuj ponownie, "
         "po uzyskaniu go...");
  if (!u.question(question,
                  pl("Wymagany wyłączny dostęp do bazy danych i zapas miejsca na dysku w celu zrobienia kopii "
                     "zapasowej uszkodzonej tabeli..."),
                  ui::Icon::Question))
    return RepairResult::Declined;

  // Every return from here on puts this value back; the refusal above leaves before it is changed.
  const std::string keptOpen = globals::text("glob_open");
  globals::setText("glob_open", "SELECT");
  closeDatabases();

  // The engine names native files; a path from a message may be in the
  // program's form.
  std::string damaged = !given.empty() && given[0] == '/' ? given : nativePath(given);
  if (!damaged.empty()) damaged = disk().resolve(damaged);
  const std::string table = damaged.empty() ? std::string() : tableOfDamagedFile(damaged);
  // Both the damaged file and its table must exist, and the database container must list the
  // table, so a wrong path in an error message can't lead to some unrelated file being emptied.
  if (damaged.empty() || !disk().exists(damaged) || !disk().exists(table) || !listedBy(database, table)) {
    u.message(pl("Brak wskazanej tabeli... Skontaktuj się z autorem programu..."), "Nic z tego...",
              ui::Icon::Information, ui::Buttons::Ok, 4s);
    globals::setText("glob_open", keptOpen);
    return RepairResult::Missing;
  }
  const bool lower = table.back() >= 'a' && table.back() <= 'z';
  const std::string base = table.substr(0, table.size() - 4);
  const std::string shownTable = cp1250::fromUtf8(table);

  Switches sw;
  std::vector<tables::NewTag> tags;
  // The index may be the damaged part, so its definitions are read with header validation off.
  // This has to happen before the index file is moved aside, as they can't be read from the table
  // afterwards.
  sw.validation(false);
  const bool tagsKnown = tagsToRebuild(database, table, &tags);
  sw.validation(true);
  if (!tagsKnown) {
    u.message(pl("Naprawa nie powiodła się - nie można odczytać definicji indeksów tabeli ") + shownTable +
                  pl(", tabela pozostała bez zmian..."),
              "Nic z tego...", ui::Icon::Warning, ui::Buttons::Ok, std::nullopt);
    globals::setText("glob_open", keptOpen);
    return RepairResult::Failed;
  }

  u.showWait("C Z E K A J . . . trwa synchronizacja danych");
  // A name that any copy of an earlier repair holds gets a counter.
  const std::string first = backupNameFor(table, Clock::now().msOfDay());
  std::string backup = first;
  // Looks at both sets of names, the row copy and the "_ORG" originals, because a run leaves files
  // under each.
  auto taken = [&](const std::string& b) {
    for (std::string_view ext : {"DBF", "FPT", "CDX"})
      if (disk().exists(withExt(b, ext, lower)) || disk().exists(withExt(b + "_ORG", ext, lower))) return true;
    return false;
  };
  // When "ART_5297" is taken the next tries are "ART_5297_1", "ART_5297_2" and so on.
  for (int k = 1; taken(backup); ++k) backup = first + "_" + std::to_string(k);
  if (backupName) *backupName = backup;
  const std::string shownBackup = cp1250::fromUtf8(backup);
  const std::string rowCopy = withExt(backup, "DBF", lower);
  const std::string index = disk().resolve(withExt(base, "CDX", lower));
  const std::string indexAside = withExt(backup + "_ORG", "CDX", lower);
  // These record how far the work has got, so that `failed` undoes only what was really done.
  bool indexMoved = false, flagsCleared = false;
  uint8_t flags = 0;
  std::vector<std::string> made;  // this try's files, taken back while the table is unchanged

  std::unique_ptr<Table> t;
  // `emptied` decides between two endings. False means the rows are still in the table: the flags,
  // index and files of this try are put back or removed. True means nothing is undone or deleted,
  // so the copies stay as the source of the rows.
  auto failed = [&](bool emptied, const std::string& text = {}) {
    // The table is let go first, because the exclusive opening below would collide with a handle
    // still held.
    if (t) (void)t->close();
    t.reset();
    if (!emptied) {
      // The flag is put back while the index is still aside and the header doesn't name one, so
      // this opening doesn't depend on the index file.
      if (flagsCleared) {
        std::unique_ptr<Table> back;
        if (Table::open(table, {.access = Access::Exclusive}, &back).isOk() && back) {
          (void)back->setTableFlags(flags);
          (void)back->close();
        }
      }
      if (indexMoved) (void)std::rename(indexAside.c_str(), index.c_str());
      for (const std::string& f : made) (void)std::remove(f.c_str());
    }
    u.clearWait();
    if (!text.empty())
      u.message(text, "Nic z tego...", ui::Icon::Warning, ui::Buttons::Ok, std::nullopt);
    else if (emptied)
      u.message(pl("Naprawa nie powiodła się - wiersze tabeli ") + shownTable + pl(" są w pliku: ") + shownBackup,
                "Nic z tego...", ui::Icon::Warning, ui::Buttons::Ok, std::nullopt);
    else
      u.message(pl("Naprawa nie powiodła się - tabela ") + shownTable + pl(" pozostała bez zmian..."),
                "Nic z tego...", ui::Icon::Warning, ui::Buttons::Ok, 10s);
    globals::setText("glob_open", keptOpen);
    return RepairResult::Failed;
  };

  // 1. The files as they are, byte for byte; the index goes aside whole.
  for (std::string_view ext : {"DBF", "FPT"}) {
    std::string from = disk().resolve(withExt(base, ext, lower));
    // A table without memo fields has no FPT file, which is normal; a DBF that can't be copied
    // ends the repair.
    if (ext != "DBF" && !disk().exists(from)) continue;
    std::string to = withExt(backup + "_ORG", ext, lower);
    if (!copyBytes(from, to)) return failed(false);
    made.push_back(to);
  }
  if (disk().exists(index)) {
    if (std::rename(index.c_str(), indexAside.c_str()) != 0) return failed(false);
    indexMoved = true;
  }
  (void)disk().syncDir(table);

  // 2. Without its index: the flag cleared, the readable rows copied and
  // counted both sides.
  sw.validation(false);
  if (!Table::open(table, {.access = Access::Exclusive}, &t).isOk() || !t) return failed(false);
  flags = t->header().tableFlags;
  // With the index moved away, a header that still names one would not match the files. The flag
  // is cleared and the table opened again, so the new handle starts from the changed header.
  if (t->header().hasStructuralIndex()) {
    if (!t->setTableFlags(t->header().tableFlags & ~tables::kFlagStructuralIndex).isOk()) return failed(false);
    flagsCleared = true;
    (void)t->close();
    if (!Table::open(table, {.access = Access::Exclusive}, &t).isOk() || !t) return failed(true);
  }
  bool ok = false;
  const uint32_t readable = readableRows(*t, &ok);
  if (!ok || !tables::copyToTable(*t, rowCopy, {}, t->header().codePageMark).isOk()) {
    (void)std::remove(rowCopy.c_str());
    return failed(false);
  }
  made.push_back(rowCopy);
  if (withExt(backup, "FPT", lower) != rowCopy && disk().exists(withExt(backup, "FPT", lower)))
    made.push_back(withExt(backup, "FPT", lower));
  // The gate before the table is emptied: the copy, opened again from disk, must hold exactly as
  // many rows as were readable in the damaged table.
  if (rowsOf(rowCopy, &ok) != readable || !ok) return failed(false);

  // 3. Only now the table is emptied.
  if (!t->zap().isOk()) return failed(false);
  (void)t->pack();
  // From here the rows exist only in the copies, so failures pass true and leave those files
  // alone.
  if (!t->close().isOk()) return failed(true);
  t.reset();

  // 4. Refilled with the engine's checks back on, then its tags built anew
  // in their numbers.
  sw.validation(true);
  if (!Table::open(table, {.access = Access::Exclusive}, &t).isOk() || !t) return failed(true);
  (void)t->pack();
  if (!tables::appendFromTable(*t, rowCopy).isOk()) return failed(true);
  // The flush comes before the count, so success means the rows were written and their number
  // equals the count taken from the damaged table.
  if (!t->flush(true).isOk() || t->recCount() != readable) return failed(true);
  for (size_t i = 0; i < tags.size(); ++i) {
    int number = 0;
    // Tags are created in list order and each must receive its place in the list as its number:
    // `tags[0]` must become 1, `tags[1]` must become 2. A different number counts as a failure,
    // although the rows are already back in the table.
    if (!tables::createTag(*t, tags[i], &number).isOk() || number != static_cast<int>(i + 1))
      return failed(true, pl("Naprawa nie powiodła się - tabela ") + shownTable + pl(" ma swoje wiersze, ale indeks ") +
                              tags[i].name + pl(" nie został zbudowany; wiersze są też w pliku: ") + shownBackup +
                              pl(". Skorzystaj z opcji 'weryfikacja struktur'"));
  }
  if (!t->close().isOk()) return failed(true);

  u.clearWait();
  // The backup files are kept after a successful repair as well, and the message tells the user
  // their name.
  u.message("Plik: " + shownTable + pl(" został naprawiony, kopia dostępna jest w pliku: ") + shownBackup,
            "Gotowe...", ui::Icon::Information, ui::Buttons::Ok, 10s);
  globals::setText("glob_open", keptOpen);
  return RepairResult::Repaired;
}

}  // namespace till::framework
