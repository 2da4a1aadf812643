/*
 * Runs the program with its prompts answered from a script and writes what happened to a log. The
 * script is read in full first and sorted into queues: message, question, folder and phrase
 * answers go to the scripted UI, while data-folder answers, log-ins and menu or click steps stay
 * in Answers. Prompts then take from their queues as they come up, the log-in dialog through an
 * event filter on the application. Steps start once the event loop runs and are chained by zero
 * timers, so a step that opens a modal window holds back the next one until that window has
 * closed.
 */
#include "app/testable/script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "framework/startup/data_folder.h"
#include "framework/startup/main_program.h"
#include "framework/startup/menu_bar.h"
#include "framework/users/login_window.h"
#include "platform/base/cp1250.h"
#include "platform/ui/qt_ui.h"
#include "platform/ui/scripted_ui.h"

namespace till::testable {

using framework::MenuEntry;
using framework::TillApp;
using framework::WayOut;

namespace {

// Literals in this source are UTF-8, while the log takes titles and texts in code page 1250.
std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }

class LogFile {
 public:
  // Append mode lets several runs share one log. With an empty path, or a file that can't be
  // opened, the file stays closed and line() does nothing.
  explicit LogFile(const QString& path) : file_(path) {
    if (!path.isEmpty()) (void)file_.open(QIODevice::WriteOnly | QIODevice::Append);
  }
  void line(const QString& kind, const std::string& title, const std::string& text) {
    if (!file_.isOpen()) return;
    QString t = cp1250::toQString(text);
    // Line breaks become the two characters \r or \n, so a text of several lines still makes one
    // log line.
    t.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    const QString s = kind + QLatin1Char('\t') + cp1250::toQString(title) + QLatin1Char('\t') + t + QLatin1Char('\n');
    file_.write(s.toUtf8());
    // Flushed per line, so that the lines written so far are in the file even if the program is
    // killed or a test reads it during the run.
    file_.flush();
  }

 private:
  QFile file_;
};

// Stands between the program and the scripted UI: a call is logged first and then passed on, so
// the log shows the prompt even when no answer is found for it. It holds the log by reference, and
// the log must outlive it.
class LoggingUi final : public ui::Ui {
 public:
  explicit LoggingUi(LogFile& log) : log_(log) {
    // What the scripted UI reports as a failure lands in the same log, after the line of the
    // prompt that caused it.
    inner_.setFailureHandler([this](const std::string& what) { log_.line("FAIL", "", what); });
  }
  ui::ScriptedUi& script() { return inner_; }
  // Wait texts are shown on the screen as well, as the program shows them.
  void showWaitsOnScreen() {
    // The real UI is made on request only, and once, however often the script says "waits shown".
    // Until then onScreen_ is null and waits are just logged.
    if (!onScreen_) onScreen_ = std::make_unique<ui::QtUi>();
  }

  void showWait(const std::string& text) override {
    log_.line("wait", "", text);
    inner_.showWait(text);
    if (onScreen_) onScreen_->showWait(text);
  }
  void clearWait() override {
    log_.line("waitclear", "", "");
    inner_.clearWait();
    if (onScreen_) onScreen_->clearWait();
  }
  std::optional<std::string> askPhrase(const ui::PhraseRequest& r) override {
    log_.line("phrase", r.title, r.text);
    return inner_.askPhrase(r);
  }
  std::optional<std::filesystem::path> pickFolder(const std::filesystem::path& start,
                                                  const std::string& caption) override {
    log_.line("folder", caption, start.string());
    return inner_.pickFolder(start, caption);
  }
  std::optional<std::filesystem::path> pickFile(const ui::FileRequest& r) override {
    log_.line("file", r.title, r.startFolder.string());
    return inner_.pickFile(r);
  }
  std::optional<std::string> choosePrinter(const std::string& title) override {
    log_.line("printer", title, "");
    return inner_.choosePrinter(title);
  }
  std::optional<std::string> printDialog(QPrinter& printer, const std::string& title, int pageCount) override {
    log_.line("print dialog", title, "");
    return inner_.printDialog(printer, title, pageCount);
  }

 protected:
  ui::Button showMessage(const std::string& text, const std::string& title, ui::Icon icon, ui::Buttons buttons,
                         ui::Timeout timeout, std::optional<ui::Button> defaultButton) override {
    log_.line("message", title, text);
    return inner_.message(text, title, icon, buttons, timeout, defaultButton);
  }
  bool askQuestion(const std::string& text, const std::string& title, ui::Icon icon) override {
    log_.line("question", title, text);
    return inner_.question(text, title, icon);
  }

 private:
  LogFile& log_;
  ui::ScriptedUi inner_;
  std::unique_ptr<ui::QtUi> onScreen_;
};

// Names match in lower case only: "ok" is found, "OK" is not and ends as a FAIL line from the
// message command.
std::optional<ui::Button> buttonNamed(const QString& w) {
  static const std::pair<const char*, ui::Button> names[] = {
      {"ok", ui::Button::Ok},       {"cancel", ui::Button::Cancel}, {"yes", ui::Button::Yes},
      {"no", ui::Button::No},       {"retry", ui::Button::Retry},   {"abort", ui::Button::Abort},
      {"ignore", ui::Button::Ignore}};
  for (const auto& [n, b] : names)
    if (w == QLatin1String(n)) return b;
  return std::nullopt;
}

const char* wayOutName(WayOut w) {
  switch (w) {
    case WayOut::None: return "none";
    case WayOut::ExactExit: return "exact";
    case WayOut::PlainExit: return "plain";
    case WayOut::Tool: return "tool";
    case WayOut::NoDataFolder: return "no-data-folder";
    case WayOut::DataFolderFailed: return "data-folder-failed";
    case WayOut::Watcher: return "watcher";
    case WayOut::Fatal: return "fatal";
  }
  return "?";
}

// The answers of a script, by kind. The one place where script lines are
// read: a new kind of step is one more entry in commands().
struct Answers {
  LoggingUi& ui;
  LogFile& log;
  // An entry without a value means cancel. The "=" keeps an empty typed text apart from accepting
  // the proposal: "sysdir text /data" is stored as "=/data", a bare "sysdir text" as "=", and
  // "sysdir ok" as "".
  std::deque<std::optional<QString>> sysdir;  // "" the proposal itself, "=<text>" a typed text
  // The steps taken once the loop runs, one after the other returns.
  struct Step {
    enum class Kind { Menu, Click } kind;
    QString text;
  };
  // Filled while the script is read and emptied from the front by runSteps(), so menu and click
  // steps share one order.
  std::deque<Step> steps;
  // The log-in dialog's answers: login and password, or nothing to cancel.
  std::deque<std::optional<std::pair<QString, QString>>> logins;

  using Command = std::function<void(Answers&, const QString& rest)>;
  static const std::map<QString, Command>& commands() {
    static const std::map<QString, Command> table = {
        {"sysdir",
         [](Answers& a, const QString& rest) {
           if (rest == QLatin1String("ok")) a.sysdir.emplace_back(QString());
           else if (rest == QLatin1String("cancel")) a.sysdir.emplace_back(std::nullopt);
           else if (rest.startsWith(QLatin1String("text "))) a.sysdir.emplace_back(QStringLiteral("=") + rest.mid(5));
           else if (rest == QLatin1String("text")) a.sysdir.emplace_back(QStringLiteral("="));
           else a.log.line("FAIL", "", "script: sysdir " + cp1250::fromQString(rest));
         }},
        {"question", [](Answers& a, const QString& rest) { a.ui.script().answerQuestion(rest == QLatin1String("yes")); }},
        {"message",
         [](Answers& a, const QString& rest) {
           if (auto b = buttonNamed(rest)) a.ui.script().answerMessage(*b);
           else a.log.line("FAIL", "", "script: message " + cp1250::fromQString(rest));
         }},
        {"folder",
         [](Answers& a, const QString& rest) {
           // The word "cancel" is reserved: a folder of exactly that name can't be given here,
           // though "./cancel" can.
           a.ui.script().answerFolder(rest == QLatin1String("cancel")
                                          ? std::nullopt
                                          : std::optional<std::filesystem::path>(rest.toStdString()));
         }},
        {"phrase",
         [](Answers& a, const QString& rest) {
           a.ui.script().answerPhrase(rest == QLatin1String("cancel")
                                          ? std::nullopt
                                          : std::optional<std::string>(cp1250::fromQString(rest)));
         }},
        {"menu", [](Answers& a, const QString& rest) { a.steps.push_back({Step::Kind::Menu, rest}); }},
        {"click", [](Answers& a, const QString& rest) { a.steps.push_back({Step::Kind::Click, rest.trimmed()}); }},
        {"login",
         [](Answers& a, const QString& rest) {
           // Repeated blanks are dropped, so neither login nor password can contain one. A single
           // word is a login with an empty password, except "cancel"; "login cancel x" still means
           // the login "cancel" with the password "x".
           const QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
           if (words.size() == 1 && words[0] == QLatin1String("cancel")) a.logins.emplace_back(std::nullopt);
           else if (words.size() == 1 || words.size() == 2)
             a.logins.emplace_back(std::pair{words[0], words.size() == 2 ? words[1] : QString()});
           else a.log.line("FAIL", "", "script: login " + cp1250::fromQString(rest));
         }},
        {"waits",
         [](Answers& a, const QString& rest) {
           if (rest == QLatin1String("shown")) a.ui.showWaitsOnScreen();
           else a.log.line("FAIL", "", "script: waits " + cp1250::fromQString(rest));
         }},
    };
    return table;
  }

  // Runs before the program starts, so faulty script lines are logged ahead of the first prompt.
  // If the file can't be opened the queues stay empty.
  void read(const QString& scriptFile) {
    QFile f(scriptFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
      const QString line = in.readLine();
      if (line.trimmed().isEmpty()) continue;
      // The first blank separates the kind from the rest: "login anna abc" gives "login" and "anna
      // abc". A line that starts with a blank therefore has an empty kind and is logged as FAIL.
      // Blanks at the end stay in the rest.
      const qsizetype sp = line.indexOf(QLatin1Char(' '));
      const QString kind = sp < 0 ? line.trimmed() : line.left(sp);
      const QString rest = sp < 0 ? QString() : line.mid(sp + 1);
      const auto it = commands().find(kind);
      if (it == commands().end()) log.line("FAIL", "", "script: " + cp1250::fromQString(line));
      else it->second(*this, rest);
    }
  }
};

// Answers the log-in dialog from the script as soon as it shows: the login
// typed and left, the password typed (twice when a first one is asked for)
// and confirmed; "login cancel" takes "Rezygnacja". A dialog still open
// after an answer takes the next one; with none left it is logged and
// cancelled.
class LoginAnswerer : public QObject {
 public:
  explicit LoginAnswerer(Answers& answers) : answers_(answers) {}

  // Installed on the application, it sees the events of all its widgets, and picks out log-in
  // windows being shown. It returns false throughout, so events reach their targets unchanged.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* w = qobject_cast<framework::LoginWindow*>(watched)) {
        QPointer<framework::LoginWindow> dialog(w);
        // The answer waits for the next turn of the event loop, when the show event has been dealt
        // with. The dialog may be gone by then, hence the guarded pointer that answer() tests
        // first.
        QTimer::singleShot(0, this, [this, dialog] { answer(dialog); });
      }
    return false;
  }

 private:
  void answer(const QPointer<framework::LoginWindow>& dialog) {
    if (!dialog || !dialog->isVisible()) return;
    if (answers_.logins.empty()) {
      answers_.log.line("FAIL", "", "unexpected log-in dialog");
      dialog->cancel();
      return;
    }
    // Copied, not referenced, because pop_front() destroys the entry.
    const std::optional<std::pair<QString, QString>> a = answers_.logins.front();
    answers_.logins.pop_front();
    // The login goes to the log, the password does not.
    answers_.log.line("login", cp1250::fromQString(dialog->windowTitle()),
                      a ? cp1250::fromQString(a->first) : std::string("cancel"));
    if (!a) {
      dialog->cancel();
      return;
    }
    // Setting the text sends no key or focus events, so identify() is called explicitly to act on
    // the login. The script may spell it in lower case: "anna" is entered as "ANNA".
    dialog->loginField()->setText(a->first.toUpper());
    dialog->identify();
    // identify() may have closed or even destroyed the dialog, so it is checked again before the
    // password field is touched.
    if (!dialog || !dialog->isVisible()) return;
    dialog->passwordField()->setText(a->second);
    dialog->confirm();
    // The repeat field shows only when a first password is being set; the same password is then
    // entered again and confirmed a second time.
    if (dialog && dialog->isVisible() && dialog->repeatField()->isVisible()) {
      dialog->repeatField()->setText(a->second);
      dialog->confirm();
    }
    // A dialog that stays open uses up one more login per turn. This ends at the latest when the
    // queue is empty, since the dialog is then cancelled.
    if (dialog && dialog->isVisible()) QTimer::singleShot(0, this, [this, dialog] { answer(dialog); });
  }

  Answers& answers_;
};

// The button `name` of the active window (else of any window shown),
// clicked with the mouse; false when there is none or it is disabled.
bool clickButton(const QString& name, LogFile& log) {
  // The active window is searched first, so its button wins over one of the same name elsewhere.
  // It comes up again among the top-level windows, which does no harm as the search stops at the
  // first visible match.
  std::vector<QWidget*> windows;
  if (QWidget* active = QApplication::activeWindow()) windows.push_back(active);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) windows.push_back(w);
  for (QWidget* w : windows) {
    auto* b = w->findChild<QAbstractButton*>(name);
    if (!b || !b->isVisible()) continue;
    log.line("click", cp1250::fromQString(w->windowTitle()), cp1250::fromQString(name));
    // The click is already logged here, so a disabled button leaves both a click line and the FAIL
    // line of runSteps().
    if (!b->isEnabled()) return false;
    const QPointF at = QRectF(b->rect()).center();
    const QPointF global = b->mapToGlobal(at);
    // Handling the press may destroy the button. The guarded pointer then turns null and no
    // release is sent to a dead object.
    QPointer<QAbstractButton> target(b);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (!target) return true;
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent() delivers at once: if the click opens a modal dialog, this returns only after
    // that dialog has closed.
    QApplication::sendEvent(target, &release);
    return true;
  }
  return false;
}

// Finds the item by its prompt, which must match exactly. The action's "tillEntry" property is its
// index in menuTable(); actions without it, and those with "tillOpens", are passed over. Without a
// frame there is no menu to search, and the step fails.
bool chooseMenu(TillApp& app, const QString& prompt, LogFile& log) {
  if (!app.frame()) return false;
  for (QAction* a : app.frame()->menuBar()->findChildren<QAction*>()) {
    const QVariant idx = a->property("tillEntry");
    if (!idx.isValid() || a->property("tillOpens").isValid()) continue;
    const MenuEntry& e = framework::menuTable()[static_cast<size_t>(idx.toInt())];
    if (QString::fromUtf8(e.prompt) == prompt && e.kind == MenuEntry::Kind::Item) {
      log.line("menu", "", cp1250::fromQString(prompt));
      a->trigger();
      return true;
    }
  }
  return false;
}

// Takes the next step once the one before has returned.
void runSteps(TillApp& app, Answers& answers) {
  if (answers.steps.empty()) return;
  const Answers::Step step = answers.steps.front();
  // Removed before it is carried out, so the step is taken once even if it runs an event loop of
  // its own.
  answers.steps.pop_front();
  if (step.kind == Answers::Step::Kind::Menu) {
    if (!chooseMenu(app, step.text, answers.log))
      answers.log.line("FAIL", "", "no menu item " + cp1250::fromQString(step.text));
  } else if (!clickButton(step.text, answers.log)) {
    answers.log.line("FAIL", "", "no button to click " + cp1250::fromQString(step.text));
  }
  // Scheduled after failed steps too, so one bad step doesn't stop the rest. With the app as
  // context the timer is dropped when the app goes.
  QTimer::singleShot(0, &app, [&app, &answers] { runSteps(app, answers); });
}

}  // namespace

int runScripted(const QString& scriptFile, const QString& logFile) {
  // The order of these locals matters: each refers to ones above it, and they are destroyed in
  // reverse, so log and answers outlive the app whose timers use them.
  LogFile log(logFile);
  LoggingUi scripted(log);
  Answers answers{scripted, log, {}, {}, {}};
  answers.read(scriptFile);
  ui::ScopedInstall installed(scripted);
  // The prompt captures locals by reference, which is why it is replaced by an empty one before
  // this function returns.
  framework::setSysDirPrompt([&](const QString& proposal) -> std::optional<QString> {
    log.line("sysdir", pl("Parametry początkowe"), cp1250::fromQString(proposal));
    if (answers.sysdir.empty()) {
      log.line("FAIL", "", "unexpected data-folder dialog");
      return std::nullopt;
    }
    std::optional<QString> a = answers.sysdir.front();
    answers.sysdir.pop_front();
    if (!a) return std::nullopt;
    // mid(1) drops the "=" mark: "=/data" answers "/data", and "=" alone answers an empty text.
    return a->isEmpty() ? proposal : a->mid(1);
  });

  LoginAnswerer loginAnswers(answers);
  // In place before run(), so that a log-in dialog shown during startup is answered as well.
  qApp->installEventFilter(&loginAnswers);
  TillApp app(QDir::currentPath());
  // The first step is put off by a zero timer, so it runs from the event loop and not inside the
  // signal. A run that ends before the loop starts takes no steps.
  QObject::connect(&app, &TillApp::loopStarted, &app, [&]() {
    QTimer::singleShot(0, &app, [&app, &answers] { runSteps(app, answers); });
  });
  const int code = app.run();
  qApp->removeEventFilter(&loginAnswers);
  log.line("exit", "", wayOutName(app.wayOut()));
  framework::setSysDirPrompt({});
  return code;
}

}  // namespace till::testable
