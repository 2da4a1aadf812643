// The error handler's decision table, the report block, the end request and
// the small routines kept beside them.

#include "framework/errors/error_handler.h"

#include <optional>
#include <thread>
#include <utility>

#include "framework/settings/globals.h"
#include "framework/errors/repair.h"
#include "framework/errors/table_access.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/memvars/memstore.h"
#include "platform/tables/fs.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

using namespace std::chrono_literals;
using tables::Answer;
using ui::Buttons;
using ui::Icon;

constexpr char CR = '\r';

struct HandlerState {
  bool installed = false;
  tables::ErrorHandler previous;
  EndReason end = EndReason::None;
  bool finished = false;  // finishEnd has run for this request
  std::function<void()> endHook;
  std::function<void(std::chrono::milliseconds)> pause;
  std::string damagedPath, damagedMessage, damagedDatabase;
};

HandlerState& state() {
  static HandlerState s;
  return s;
}

std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

void timed(const std::string& text, const std::string& title, std::chrono::milliseconds after) {
  ui::current().message(text, title, Icon::Information, Buttons::Ok, after);
}

void pauseFor(std::chrono::milliseconds ms) {
  HandlerState& s = state();
  if (s.pause) s.pause(ms);
  else std::this_thread::sleep_for(ms);
}

void requestEnd(EndReason why) {
  HandlerState& s = state();
  s.end = why;
  // The routine that met the error runs on to its end: from here on
  // nothing it does reaches a table.
  tables::stopWrites();
  if (s.endHook) s.endHook();
}

// The path of the damaged file: the one the engine named, else the text
// between the first two apostrophes of the message.
std::string damagedPathOf(const ErrorCall& e) {
  if (!e.path.empty()) return e.path;
  size_t a = e.message.find('\'');
  if (a == std::string::npos) return "";
  size_t b = e.message.find('\'', a + 1);
  if (b == std::string::npos) return "";
  return e.message.substr(a + 1, b - a - 1);
}

// The damaged file as a native path (a path from a message may be in the
// program's form).
std::string resolvedDamagedPath(const std::string& path) {
  std::string native = !path.empty() && path[0] == '/' ? path : nativePath(path);
  return native.empty() ? native : tables::posixFileSystem().resolve(native);
}

void fatal(const ErrorCall& e) {
  ui::current().message("Error number: " + std::to_string(e.number) + CR + e.message + errorReportBlock(e),
                        "Uruchom program ponownie...", Icon::Information, Buttons::Ok, 9s);
  HandlerState& s = state();
  tables::setErrorHandler(s.previous);
  s.installed = false;
  requestEnd(EndReason::Fatal);
}

ErrorCall callOf(const tables::ErrorInfo& i) {
  ErrorCall c;
  c.number = i.number;
  c.message = cp1250::fromUtf8(i.message);
  c.procedure = i.where;
  c.line = i.path.empty() ? i.where : i.where + " " + cp1250::fromUtf8(i.path);
  c.path = i.path;
  return c;
}

}  // namespace

void declareHandlerGlobals() {
  auto missing = [](const char* name) { return !globals::exists(name); };
  if (missing("glob_err")) globals::setLogical("glob_err", true);
  if (missing("glob_elp")) globals::setInt("glob_elp", 0);
  if (missing("err_info")) globals::setText("err_info", "");
  if (missing("glob_file")) globals::setText("glob_file", "");
  if (missing("rep_this")) globals::setLogical("rep_this", false);
  if (missing("glob_er_ops")) globals::setText("glob_er_ops", "");
  if (missing("glob_out")) globals::setLogical("glob_out", true);
  if (missing("glob_open")) globals::setText("glob_open", "SELECT");
}

std::string errorReportBlock(const ErrorCall& e) {
  const std::string dashes(25, '-');
  std::string b;
  b += CR;
  b += dashes + CR;
  b += Clock::now().toText() + CR;
  b += std::string(kAppName) + " " + kAppVersion + " " + kAppVersionDate + CR;
  b += dashes + CR;
  b += pl("Numer błędu: ") + std::to_string(e.number) + CR;
  b += pl("Opis błędu: ") + e.message + CR;
  b += "Linia kodu: " + e.line + CR;
  b += pl("Numer linii błędu: ") + std::to_string(e.lineNo) + CR;
  b += "Procedura programu: " + e.procedure;
  return b;
}

Answer P_ErrHandle(const ErrorCall& e) {
  HandlerState& s = state();
  if (s.end != EndReason::None) return Answer::Continue;
  ui::Ui& u = ui::current();
  const int n = e.number;
  const bool normal = globals::logical("glob_err");
  auto raiseRepeat = [] { globals::setLogical("rep_this", true); };

  switch (n) {
    case 24:
      if (globals::integer("glob_elp") > 9)
        timed(pl("Błąd wywołania - zgłoś autorowi (") + globals::text("err_info") + "/" +
                  globals::text("glob_file") + ")",
              pl("Sugeruję ponowne uruchomienie programu..."), 4s);
      else
        globals::setInt("glob_elp", globals::integer("glob_elp") + 1);
      return Answer::Continue;
    case 1231:
      u.message("Error: 1231 > " + globals::text("glob_er_ops"), "", Icon::Information, Buttons::Ok, std::nullopt);
      globals::setText("glob_er_ops", "error 1231");
      return Answer::Continue;
    case 108:
      timed(pl("Niestety nie udało się, spróbuj ponownie za kilka sekund..."), "Przykro mi...", 4s);
      return Answer::Continue;
    case 109:
    case 1924:
      return Answer::Continue;
    case 2091:
      // The repair closes every table, so it waits until the routine that
      // met the damage has returned (finishEnd).
      s.damagedPath = damagedPathOf(e);
      s.damagedMessage = e.message;
      // The repair runs once every database is closed: the request keeps
      // the database that lists the table now.
      s.damagedDatabase = s.damagedPath.empty() ? std::string()
                                                : databaseListing(tableOfDamagedFile(resolvedDamagedPath(s.damagedPath)));
      requestEnd(EndReason::Damaged);
      return Answer::Continue;
    case 3:
      if (normal)
        u.message("Error number: " + e.message + CR +
                      "A form cannot simultaneously be open in design mode and running." + errorReportBlock(e),
                  "", Icon::Warning, Buttons::Ok, std::nullopt);
      return Answer::Continue;
    case 1429:
    case 1683:
      return Answer::Continue;
    case 1705:
      u.showWait(pl("Nie mogę otworzyć tabeli: [") + globals::text("glob_file") + "]");
      pauseFor(1s);
      u.clearWait();
      return Answer::Continue;
    case 1723:
      globals::setLogical("glob_out", false);
      return Answer::Continue;
    case 1661:
      if (!normal) break;
      timed(pl("Plik XLS ma błędny format - nie można go wczytać..."), "Nic z tego...", 4s);
      return Answer::Continue;
    case 39:
    case 1558:
    case 202:
      if (!normal) break;
      return Answer::Continue;
    case 3833:
      timed(pl("Drobny błąd ale chyba bez znaczenia..."), pl("Są problemy..."), 4s);
      return Answer::Continue;
    case 1561:
    case 2066:
    case 1976:
      if (!normal) break;
      raiseRepeat();
      return Answer::Continue;
    case 1426:
      timed(pl("Nie mogę utworzyć pliku, prawdopodobnie już istnieje i nie jest dostępny..."),
            pl("Są problemy..."), 4s);
      return Answer::Continue;
    case 41:
    case 1550:
    case 1552:
    case 1522:
    case 1:
      raiseRepeat();
      return Answer::Continue;
    case 1951:
      return Answer::Continue;
    case 1718: {
      // The user may give up instead of confirming forever: a file that
      // stays read-only would otherwise hold the program in this box.
      ui::Button b = u.message("Error number: " + e.message + CR + pl("Jeden z plików jest 'tylko do odczytu'") +
                                   CR + pl("Upewnij się, czy masz pełny dostęp do plików.") + errorReportBlock(e),
                               "", Icon::Warning, Buttons::RetryCancel, std::nullopt);
      return b == ui::Button::Retry ? Answer::Retry : Answer::Continue;
    }
    case 1733:
    case 1881:
    case 4277:
    case 1929:
    case 1707:
    case 114:
      return Answer::Continue;
    default:
      break;
  }
  fatal(e);
  return Answer::Continue;
}

void installErrorHandler() {
  HandlerState& s = state();
  s.end = EndReason::None;
  s.finished = false;
  s.damagedPath.clear();
  s.damagedMessage.clear();
  s.damagedDatabase.clear();
  tables::resumeWrites();
  tables::ErrorHandler previous =
      tables::setErrorHandler([](const tables::ErrorInfo& i) { return P_ErrHandle(callOf(i)); });
  if (!s.installed) s.previous = std::move(previous);
  s.installed = true;
  declareHandlerGlobals();
}

void all_sets() {
  // Status bar and clock: FrameWindow shows its status bar with the clock
  // from its creation on, in Clock::timeText's 24-hour form.
  // Dates: Date::toText, dtoc() and ctod() know only "2023.03.14", and the
  // date fields show and take that form.
  // Overwriting: CreateOptions::overwrite is on by default; settings files
  // and exports are replaced whole.
  // Shared opening: OpenOptions' default access; open_dbc opens shared.
  // Leaving a field: the window rules (Enter moves on; nothing skips a full
  // field by itself).
  // Record locks: Table keeps every row lock until unlock() or close.
  // Open tables: the one set of work areas (tables::workAreas()).
  // Character set: codePageOfMark reads the missing mark as Windows-1250.
  // Resource file, echo: nothing keeps window positions or prints results.
  // The one switch another routine turns: the structure tools show deleted
  // rows for a while.
  tables::setDeletedHidden(true);
  globals::setText("err_info", "");
}

void blokada() {
  timed(pl("Wciśnij ENTER ..."), pl("OPCJA CHWILOWO NIEDOSTĘPNA !!!"), 5s);
}

void setEndHook(std::function<void()> hook) { state().endHook = std::move(hook); }
bool endRequested() { return state().end != EndReason::None; }
EndReason endReason() { return state().end; }
void setPause(std::function<void(std::chrono::milliseconds)> pause) { state().pause = std::move(pause); }

void finishEnd() {
  HandlerState& s = state();
  if (s.end == EndReason::None || s.finished) return;
  s.finished = true;
  // Whatever the failed routine left open is closed before anything else.
  closeDatabases();
  if (s.end == EndReason::Damaged) {
    std::string path = std::exchange(s.damagedPath, {});
    std::string message = std::exchange(s.damagedMessage, {});
    std::string database = std::exchange(s.damagedDatabase, {});
    tables::resumeWrites();
    (void)napraw(path, message, database);
    closeDatabases();
    tables::stopWrites();
    timed(pl("Teraz program zostanie zamknięty - uruchom go ponownie..."), "Zamykanie po awarii...", 4s);
  }
  globals::reset();
}

std::string check_kolor(int index) {
  static const char* const kPalette[16] = {
      "255,255,255", "0,0,0",     "64,64,64",  "192,192,192", "255,0,0",   "128,0,0",
      "255,255,0",   "128,128,0", "0,255,0",   "0,128,0",     "0,255,255", "0,128,128",
      "0,0,255",     "0,0,128",   "255,0,255", "128,0,128"};
  return index >= 1 && index <= 16 ? kPalette[index - 1] : "255,255,255";
}

ColourScheme INIT_KOLOR(const std::filesystem::path& dataFolder) {
  ColourScheme c;
  MemStore colours;
  const bool read = colours.restore(dataFolder / "COLORS.MEM").ok();
  if (read) {
    auto index = [&](const char* name, int& into) {
      if (const MemVar* v = colours.find(name); v && v->value.type() == ValueType::Number)
        into = static_cast<int>(v->value.asNumber().toInt64());
    };
    index("KOL_FORE", c.foreIndex);
    index("KOL_BACK", c.backIndex);
    index("KOL_FCZYT", c.foreReadOnlyIndex);
    index("KOL_BCZYT", c.backReadOnlyIndex);
  }
  c.normal = check_kolor(c.foreIndex) + "," + check_kolor(c.backIndex);
  c.readOnly = check_kolor(c.foreReadOnlyIndex) + "," + check_kolor(c.backReadOnlyIndex);
  for (std::string& p : c.pairs) p = c.normal;
  c.pairs[5] = c.readOnly;
  if (read) {
    for (int i = 0; i < 10; ++i) {
      std::string name = "WYN_" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
      if (const MemVar* v = colours.find(name); v && v->value.type() == ValueType::Text)
        c.pairs[i] = v->value.asText();
    }
    c.normal = c.pairs[1];
    c.readOnly = c.pairs[5];
  }
  auto half = [](const std::string& pair, bool back) {
    size_t third = std::string::npos, pos = 0;
    for (int k = 0; k < 3 && pos != std::string::npos; ++k) {
      third = pair.find(',', pos);
      pos = third == std::string::npos ? third : third + 1;
    }
    if (third == std::string::npos) return back ? std::string() : pair;
    return back ? pair.substr(third + 1) : pair.substr(0, third);
  };
  c.col_FORE = half(c.normal, false);
  c.col_BACK = half(c.normal, true);
  c.col_Fczyt = half(c.readOnly, false);
  c.col_Bczyt = half(c.readOnly, true);
  return c;
}

std::string INIT_FONT(const std::filesystem::path& dataFolder, FontTexts* out) {
  std::string names[2] = {"Arial", "Arial"};
  int sizes[2] = {14, 18};
  MemStore fonts;
  if (fonts.restore(dataFolder / "FONTY.MEM").ok()) {
    for (int i = 0; i < 2; ++i) {
      std::string k = std::to_string(i + 1);
      if (const MemVar* v = fonts.find("FONT_" + k); v && v->value.type() == ValueType::Text)
        names[i] = v->value.asText();
      if (const MemVar* v = fonts.find("SIZE_" + k); v && v->value.type() == ValueType::Number)
        sizes[i] = static_cast<int>(v->value.asNumber().toInt64());
    }
  }
  auto text = [&](int i) {
    std::string size = std::to_string(sizes[i]);
    if (size.size() < 2) size.insert(0, 2 - size.size(), ' ');
    return "\"" + names[i] + "\"," + size;
  };
  if (out) {
    out->men_akt_1 = text(0);
    out->men_akt_2 = text(1);
  }
  return "";
}

void err_fix(int number, const std::string& message) {
  std::string text;
  if (number == 108) text = "File cannot be locked.Try again later...";
  else if (number == 109 || number == 130) text = "Record cannot be locked.Try again later.";
  else text = message + " See your system administrator.";
  ui::current().message(text, "Error!", Icon::Warning, Buttons::Ok, std::nullopt);
}

}  // namespace till::framework
