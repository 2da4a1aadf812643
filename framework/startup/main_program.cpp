#include "framework/startup/main_program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "framework/database/maintenance_entry.h"
#include "framework/database/tag_build.h"
#include "framework/errors/program_scope.h"
#include "framework/errors/repair.h"
#include "framework/text/amounts.h"
#include "framework/settings/common_init.h"
#include "framework/errors/error_handler.h"
#include "framework/family/games.h"
#include "framework/settings/globals.h"
#include "framework/startup/about.h"
#include "framework/settings/families.h"
#include "framework/settings/loading.h"
#include "framework/startup/data_folder.h"
#include "framework/errors/table_access.h"
#include "framework/textlib/polish_text.h"
#include "framework/users/user_admin_window.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/ui/qt_ui.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }

// True when `name` exists in the current folder, found regardless of
// letter case as every file of the data folder is.
bool existsHere(const char* name) {
  ResolvedPath p = PathMap::current().resolve(QString::fromLatin1(name));
  return p.ok() && QFileInfo::exists(p.native);
}

}  // namespace

void showStartNotices(const QStringList& notices) {
  if (notices.isEmpty()) return;
  // Also for the administrator who starts the program from a terminal.
  for (const QString& n : notices) std::fprintf(stderr, "%s\n", n.toLocal8Bit().constData());
  QString text = QStringLiteral("Przy uruchomieniu programu zauważono:");
  for (const QString& n : notices) text += QStringLiteral("\r- ") + n;
  ui::current().message(cp1250::fromQString(text), pl("Uwagi do ustawień programu"), ui::Icon::Warning,
                        ui::Buttons::Ok, kStartNoticeTime);
}

namespace {
TillApp*& runningApp() {
  static TillApp* app = nullptr;
  return app;
}
}  // namespace

TillApp::TillApp(const QString& startFolder) : startFolder_(startFolder) { runningApp() = this; }

void plainExit() {
  if (TillApp* app = runningApp()) app->quitNow(WayOut::PlainExit);
}

TillApp::~TillApp() {
  if (runningApp() == this) runningApp() = nullptr;
  watcher_.reset();
  if (splash_) delete splash_.data();
  frame_.reset();
}

void TillApp::writeSysDirPointer() { writePointerFileOrReport(startFolder_, "GET_SYS_DIR"); }

bool TillApp::failedStep(const MemStatus& st, const char* procedure) {
  if (st.ok()) return false;
  ErrorCall e;
  // A settings file that cannot be read or is damaged (1104), or cannot be
  // written (1105).
  e.number = settings::lastFailureWasWrite() ? 1105 : 1104;
  e.message = st.message();
  e.procedure = procedure;
  e.line = "RESTORE FROM / SAVE TO";
  P_ErrHandle(e);
  if (!ended()) wayOut_ = WayOut::Fatal;
  return true;
}

bool TillApp::startUp() {
  // 1. Version constants and the program's identity.
  globals::setText("ver_nr", kVerNr);
  globals::setText("ver_dat", kVerDat);
  globals::setText("ver_sys", kVerSys);
  globals::setText("ver_opis", pl("Moduł obsługi stanowiska kasowego\ri ewidencji wyciągów bankowych"));
  globals::setText("glob_sys", "ZORU");
  globals::setLogical("glob_err", true);
  globals::setText("glob_file", "");
  globals::setLogical("glob_tak", false);

  // 2-3. The error handler (its end request ends the run) and the settings.
  installErrorHandler();
  registerKeyFunctions();
  setEndHook([this]() { quitNow(WayOut::Fatal); });
  setRepairTagSource(ownRepairTags);
  registerReportFunctions();
  commini::setEnvironmentSettings(all_sets);
  all_sets();

  // 4. The frame, tiny and hidden.
  frame_ = std::make_unique<FrameWindow>();
  frame_->resize(1, 1);
  frame_->hide();
  frame_->setCloseHandler([this]() { quitNow(WayOut::PlainExit); });

  // 5. Shared work variables of the windows.
  globals::declareWorkGlobals(Clock::today());
  globals::others().kas_obj = nullptr;

  // 6. The menu bar.
  sys_menu(frame_->menuBar(), frame_.get(), [this](MenuAction a) { onMenu(a); });

  // 7. The pointer file of the start folder.
  globals::setText("sys_dir", "");
  globals::setText("cur_dir", cp1250::fromQString(startFolder_));
  if (failedStep(settings::startFamily(*settings::family("TILL_APP"), commini::startInputs()), "TILL_APP")) return false;

  // 8-9. The first start asks; no answer, no program. A folder given in the
  // dialog goes into the pointer file only once it has been reached, so a
  // mistyped one is asked for again at the next start.
  bool fromPointer = !globals::text("sys_dir").empty();
  bool toWrite = false;
  const auto ask = [&]() {
    frame_->show();
    const std::optional<QString> answer = askSysDir(startFolder_);
    if (!answer) return false;
    globals::setText("sys_dir", cp1250::fromQString(*answer));
    toWrite = true;
    return true;
  };
  if (!fromPointer) {
    ask();
    if (ended()) return false;
    // "Gotowe" on an empty field: the empty folder is kept, and the next
    // start asks again.
    if (toWrite && globals::text("sys_dir").empty()) writeSysDirPointer();
  }
  if (globals::text("sys_dir").empty()) {
    ui::current().message(pl("Wcisnij ENTER..."), pl("Niezdefiniowany folder systemu TILL_APP"), ui::Icon::Warning,
                          ui::Buttons::Ok, std::nullopt);
    wayOut_ = WayOut::NoDataFolder;
    return false;
  }

  // 10. The data folder, created when missing, becomes the current folder.
  // A stored folder that can no longer be reached is refused with its reason
  // and the dialog is offered again with it; a folder just given is refused
  // and the program ends.
  for (;;) {
    const std::string sysDir = globals::text("sys_dir");
    ResolvedPath dir = PathMap::current().resolveCp1250(sysDir, PathIntent::Write);
    QString problem;
    if (sysDir.empty()) problem = QStringLiteral("Nie podano foldera danych");
    else if (!dir.ok()) problem = dir.error;
    else if (!QDir().mkpath(dir.native) || !QDir::setCurrent(dir.native))
      problem = QStringLiteral("Nie można utworzyć foldera danych: ") + cp1250::toQString(sysDir);
    if (problem.isEmpty()) break;
    ui::current().message(cp1250::fromQString(problem), pl("Niezdefiniowany folder systemu TILL_APP"),
                          ui::Icon::Critical, ui::Buttons::Ok, std::nullopt);
    if (ended()) return false;
    if (!fromPointer || !ask() || ended()) {
      wayOut_ = WayOut::DataFolderFailed;
      return false;
    }
    fromPointer = false;
  }
  if (toWrite) writeSysDirPointer();
  if (ended()) return false;

  // 11. The splash, when there is a database to start with.
  if (existsHere("ZORU.DBC")) {
    frame_->hide();
    splash_ = starter();
    frame_->show();
  }

  // 12. The documents' subfolder.
  if (!existsHere("doks")) QDir().mkdir(QStringLiteral("doks"));

  // 13. The common initialisation, then its look of the frame, which is
  // visible from here on, so that every later box stands over it.
  QStringList problems;
  if (failedStep(commini::comm_ini(&problems), "COMM_INI")) return false;
  commini::FrameLook look = commini::frameLook();
  look.caption = commini::interimCaption();
  frame_->applyLook(look);
  frame_->show();

  // 14. The settings families, in their order. What the installation file
  // and the settings files held that could not be taken is shown once.
  const MemStatus loaded = settings::loadStartupSettings(commini::startInputs());
  problems += settings::skipReport().messages();
  showStartNotices(problems);
  if (failedStep(loaded, "STARTUP")) return false;
  if (ended()) return false;

  // 15. Nothing stays open from the start.
  frame_->setCaption(pl("Testowanie systemu - C Z E K A J ..."));
  closeDatabases();

  // 16. The database is made by the structure tools.
  if (!existsHere("ZORU.DBC") || !existsHere("ZORU.DCX") || !existsHere("ZORU.DCT"))
    ui::current().message(pl("Skorzystaj z opcji 'weryfikacja struktur"), "UWAGA", ui::Icon::Warning,
                          ui::Buttons::Ok, std::nullopt);
  if (ended()) return false;

  // 17. The caption with the owner's lines.
  frame_->setCaption(std::string(commini::kApName) + " " + commini::kApVer + "    " +
                     textpl::trim(globals::text("line_adr1")) + "     " + textpl::trim(globals::text("line_adr2")) +
                     " " + textpl::trim(globals::text("line_adr3")));

  // 18. The frame stays small.
  frame_->setGeometry(limitedFrame(frame_->geometry()));
  frame_->show();

  // 19. The maintenance-break watcher.
  watcher_ = std::make_unique<StopSys>("KAS", [this]() { quitNow(WayOut::Watcher); });
  if (!watcher_->start()) return false;
  return !ended();
}

int TillApp::run() {
  QApplication::setQuitOnLastWindowClosed(false);
  const bool started = startUp();
  if (started) {
    // 20. Only the end flag ends the loop; ending event processing alone
    // (by any other code) goes back to waiting for events.
    test_end2_ = false;
    bool first = true;
    while (!test_end2_ && !ended()) {
      if (first) QTimer::singleShot(0, this, [this]() { emit loopStarted(); });
      first = false;
      inLoop_ = true;
      QApplication::exec();
      inLoop_ = false;
    }
    if (test_end2_ && !ended()) exactExit();
  }
  if (endRequested()) finishEnd();
  if (watcher_) watcher_.reset();
  if (splash_) splash_->finish();
  closeDatabases();
  return 0;
}

void TillApp::exactExit() {
  // 21. The geometry goes to SCR.MEM, then everything is released.
  wayOut_ = WayOut::ExactExit;
  const QRect g = frame_->geometry();
  globals::setInt("scr_h", g.height());
  globals::setInt("scr_w", g.width());
  globals::setInt("scr_t", g.y());
  globals::setInt("scr_l", g.x());
  const MemStatus st = settings::saveFamily(*settings::family("SCR"));
  if (!st.ok()) {
    ErrorCall e;
    e.number = 1105;
    e.message = st.message();
    e.procedure = "TILL_APP";
    e.line = "SAVE TO SCR.MEM ALL LIKE scr_*";
    P_ErrHandle(e);
  }
  closeDatabases();
  globals::reset();
}

void TillApp::koniec_pracy(std::string_view kind) {
  if (kind != "FULL") return;
  test_end2_ = true;
  if (inLoop_) QApplication::exit(0);
}

void TillApp::quitNow(WayOut why) {
  if (ended()) return;
  wayOut_ = why;
  // Before the loop runs, the start-up sees the way out and stops; ending
  // event processing then would only cut short the boxes still to come.
  if (inLoop_) QApplication::exit(0);
}

void registerReportFunctions() { (void)amounts::registerExprFunctions(programScope()); }

namespace {
std::map<MenuAction, std::function<void()>>& menuHandlers() {
  static std::map<MenuAction, std::function<void()>> handlers;
  return handlers;
}
}  // namespace

void setMenuHandler(MenuAction action, std::function<void()> handler) {
  menuHandlers()[action] = std::move(handler);
}

void TillApp::onMenu(MenuAction action) {
  if (auto it = menuHandlers().find(action); it != menuHandlers().end() && it->second) {
    it->second();
    return;
  }
  switch (action) {
    case MenuAction::None:
      return;
    case MenuAction::SysInfo:
      sys_info([this]() { quitNow(WayOut::PlainExit); });
      return;
    case MenuAction::Quit:
      quitNow(WayOut::PlainExit);
      return;
    case MenuAction::KoniecFull:
      koniec_pracy("FULL");
      return;
    case MenuAction::Game1:
      till::games::game1();
      return;
    case MenuAction::Game2:
      till::games::game2();
      return;
    case MenuAction::SysKody:
      SYS_KODY();
      return;
    case MenuAction::CheckSys1:
    case MenuAction::CheckSys2:
    case MenuAction::CheckSys3: {
      // A tool that has run asks for a new start; nothing is saved.
      const int tool = action == MenuAction::CheckSys1 ? 1 : action == MenuAction::CheckSys2 ? 2 : 3;
      if (check_sys(tool) == ToolOutcome::Ended) quitNow(WayOut::Tool);
      return;
    }
    case MenuAction::MainKasa:
    case MenuAction::UstawDruk:
      // Their windows are not part of this program yet.
      blokada();
      return;
  }
}

int runTillApp() {
  ui::QtUi qtUi;
  ui::ScopedInstall installed(qtUi);
  TillApp app(QDir::currentPath());
  return app.run();
}

}  // namespace till::framework
