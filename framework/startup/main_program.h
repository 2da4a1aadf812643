#pragma once
// The program's life: the start-up in its fixed order, the one event loop,
// and the ways out.
//
// Start-up sets the version constants and the program's identity, installs
// the error handler and the environment settings, builds the frame with its
// menu bar (hidden), finds the data folder through the pointer file
// TILL_APP.MEM of the start folder (asking for it on the first start),
// creates it when missing and makes it the current folder, shows the splash
// when the database is there, creates the subfolder "doks", runs the common
// initialisation and loads the settings families, warns when the database
// files are missing, sets the caption, limits and shows the frame, starts
// the maintenance-break watcher, and runs the loop.
//
// The loop ends only through koniec_pracy("FULL"), after which the frame's
// geometry is saved to SCR.MEM (the exact exit). Every other way out (the
// plain exit, "zmień" of the about window, the watcher, a fatal error, no
// data folder, a data folder that cannot be created) ends at once and saves
// nothing. Code that merely ends event processing leaves the loop running.
// Nothing throws; run() always returns (the caller then leaves main).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <string_view>

#include "framework/startup/frame_window.h"
#include "framework/startup/splash.h"
#include "framework/startup/break_watcher.h"
#include "framework/startup/menu_bar.h"

#include <functional>

namespace till::framework {

// The version constants (the common initialisation may load older ones from
// VERSION.MEM over ver_nr and ver_dat).
inline constexpr const char* kVerNr = "v.1.44p";
inline constexpr const char* kVerDat = "2023.03.14";
inline constexpr const char* kVerSys = "ZORU";

// How long the start-up's notices stand before they close themselves.
inline constexpr std::chrono::seconds kStartNoticeTime{20};

// The notices of a start (problems of the installation file, values of the
// settings files that were not taken), shown once in one timed box titled
// "Uwagi do ustawień programu" and written to standard error; nothing when
// there are none.
void showStartNotices(const QStringList& notices);

// How the run ended.
enum class WayOut {
  None,          // still running
  ExactExit,     // "Zakończenie pracy programu - dokładne": geometry saved
  PlainExit,     // "Zakończenie pracy", "zmień", the cash window's exit
  NoDataFolder,  // no data folder given at the first start
  DataFolderFailed,  // the data folder could not be created or entered
  Watcher,       // the maintenance break
  Tool,          // a structure tool has run and asks for a new start
  Fatal,         // the error handler ended the program
};

class TillApp : public QObject {
  Q_OBJECT
 public:
  // `startFolder`: the folder the program was started in (native).
  explicit TillApp(const QString& startFolder);
  ~TillApp() override;

  // Runs the whole life of the program and answers the process's exit code
  // (0 for every way out). Needs a QApplication; call once.
  int run();

  // "FULL" sets the end flag and ends event processing, so that the loop
  // ends and the exact exit runs; any other kind has no effect.
  void koniec_pracy(std::string_view kind);

  // A way out that saves nothing: ends event processing and the loop.
  void quitNow(WayOut why = WayOut::PlainExit);

  // What a chosen menu item does.
  void onMenu(MenuAction action);

  WayOut wayOut() const { return wayOut_; }
  FrameWindow* frame() const { return frame_.get(); }
  StopSys* watcher() const { return watcher_.get(); }

 signals:
  // Emitted once the event loop is entered (tests drive the program from here).
  void loopStarted();

 private:
  bool startUp();    // steps 1..19; false when a way out was taken
  void exactExit();  // step 21
  bool failedStep(const MemStatus& st, const char* procedure);
  void writeSysDirPointer();  // the pointer file into the start folder
  bool ended() const { return wayOut_ != WayOut::None; }

  QString startFolder_;
  std::unique_ptr<FrameWindow> frame_;
  std::unique_ptr<StopSys> watcher_;
  QPointer<Starter> splash_;
  bool test_end2_ = false;
  bool inLoop_ = false;  // the event loop is waiting for events
  WayOut wayOut_ = WayOut::None;
};

// The entry of till_app: builds the program object for the current folder
// and runs it with the real windows.
int runTillApp();

// Menu items whose windows live in folders built on this one (the printer
// list of the settings) are handed in by the program's entry point, which
// links them all. An item with no handler shows the stand-by message.
void setMenuHandler(MenuAction action, std::function<void()> handler);

// Registers the amount in words, the date formatters and their companions
// in the program's printout scope (framework/errors/program_scope.h), so
// that every report layout may call them. The start-up calls it first of
// all; a second call changes nothing.
void registerReportFunctions();

// The plain way out for windows of the modules (the cash window's exit):
// the running program ends at once and saves nothing. No effect when no
// program object exists.
void plainExit();

}  // namespace till::framework
