// The Qt dialogs under the offscreen platform, with no human: a driver acts
// on each modal window as it opens, the way a user would.

#include "platform/ui/qt_ui.h"
#include "platform/ui/window_rules.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTableWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <deque>
#include <fstream>
#include <functional>

namespace {

using namespace std::chrono_literals;
using till::ui::Button;
using till::ui::Buttons;
using till::ui::Icon;
using till::ui::QtUi;

QApplication& app() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);  // lives to the end of the process
  return *a;
}

// Runs each step on the modal window on top, one step per poll, while the
// dialog under test runs its own event loop. A step that finds the window
// it expects still open proves the previous step left it open. Whatever is
// still open after a generous limit is closed and reported, so a broken
// dialog fails the test instead of hanging it.
class ModalDriver {
 public:
  using Step = std::function<void(QWidget*)>;
  explicit ModalDriver(std::deque<Step> steps) : steps_(std::move(steps)) {
    app();
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || steps_.empty()) return;
      Step s = std::move(steps_.front());
      steps_.pop_front();
      s(w);
    });
    poll_.start(20);
    QObject::connect(&limit_, &QTimer::timeout, [] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "a dialog was still open; closed by the test";
        w->close();
      }
    });
    limit_.setSingleShot(true);
    limit_.start(15000);
  }
  std::size_t stepsLeft() const { return steps_.size(); }

 private:
  std::deque<Step> steps_;
  QTimer poll_;
  QTimer limit_;
};

QPushButton* buttonCaptioned(QWidget* w, const QString& caption) {
  for (auto* b : w->findChildren<QPushButton*>())
    if (b->text() == caption) return b;
  return nullptr;
}

TEST(QtUi, TimedBoxClosesItselfWithItsDefaultAndShowsPlainText) {
  QString text, title, defaultCaption;
  Qt::TextFormat format = Qt::RichText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  ModalDriver driver({[&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    text = box->text();
    title = box->windowTitle();
    format = box->textFormat();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    if (box->defaultButton()) defaultCaption = box->defaultButton()->text();
  }});
  QtUi ui;
  // Default No differs from the first button (Yes) and from Esc (Cancel).
  const Button answer = ui.message("Linia 1\rLinia 2\r\n<b>Nic</b> z tego...", "Nic z tego...", Icon::Warning,
                                   Buttons::YesNoCancel, 1s, Button::No);
  EXPECT_EQ(answer, Button::No);
  EXPECT_EQ(driver.stepsLeft(), 0u) << "the box never showed";
  EXPECT_EQ(text, QStringLiteral("Linia 1\nLinia 2\n<b>Nic</b> z tego..."));
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(title, QStringLiteral("Nic z tego..."));
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(buttons, 3);
  EXPECT_EQ(defaultCaption, QStringLiteral("Nie"));
}

TEST(QtUi, QuestionGoesOnOnlyOnYes) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> act;
    bool expected;
  };
  const auto press = [](const char* caption) {
    return [caption](QWidget* w) {
      QPushButton* b = buttonCaptioned(w, QString::fromUtf8(caption));
      ASSERT_NE(b, nullptr) << caption;
      b->click();
    };
  };
  const Case cases[] = {
      {"Tak", press("Tak"), true},
      {"Nie", press("Nie"), false},
      {"Esc",
       [](QWidget* w) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QCoreApplication::sendEvent(w, &esc);
       },
       false},
      {"closed", [](QWidget* w) { w->close(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModalDriver driver({c.act});
    QtUi ui;
    EXPECT_EQ(ui.question("Usun\xB9\xE6 z listy?", "Jeste\x9C pewien?", Icon::Question), c.expected);
    EXPECT_EQ(driver.stepsLeft(), 0u);
  }
}

QList<QLabel*> visibleWaitTexts() {
  QList<QLabel*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String(QtUi::kWaitName) && w->isVisible()) found << qobject_cast<QLabel*>(w);
  return found;
}

TEST(QtUi, WaitTextStaysUntilClearedAndANewOneReplacesIt) {
  app();
  QtUi ui;
  ui.showWait("Inicjowanie modu\xB3u, czekaj...");
  auto shown = visibleWaitTexts();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0]->text(), QString::fromUtf8("Inicjowanie modułu, czekaj..."));
  EXPECT_EQ(shown[0]->textFormat(), Qt::PlainText);
  EXPECT_FALSE(shown[0]->isModal());

  // It does not go away by itself while events run.
  QCoreApplication::processEvents();
  ui.showWait("Analiza rozrachunk\xF3w, czekaj...");
  shown = visibleWaitTexts();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0]->text(), QString::fromUtf8("Analiza rozrachunków, czekaj..."));

  ui.clearWait();
  EXPECT_TRUE(visibleWaitTexts().isEmpty());
  ui.clearWait();  // nothing shown: no effect
  EXPECT_TRUE(visibleWaitTexts().isEmpty());
}

TEST(QtUi, PhrasePromptStaysOpenUntilItsTextIsAcceptedAndCancelGivesNothing) {
  const auto type = [](const char* typed, const char* press) {
    return [typed, press](QWidget* w) {
      auto* edit = w->findChild<QLineEdit*>(QString::fromLatin1(QtUi::kPhraseEditName));
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
      edit->setText(QString::fromUtf8(typed));
      QPushButton* b = buttonCaptioned(w, QString::fromUtf8(press));
      ASSERT_NE(b, nullptr) << press;
      b->click();
    };
  };
  till::ui::PhraseRequest request{.title = "Korekta", .text = "Wpisz has\xB3o"};
  request.accepts = [](const std::string& t) { return t.rfind("ZA\xAF\xD3\xA3\xC6", 0) == 0; };
  QtUi ui;
  {
    ModalDriver driver({type("ZAŻÓŁ", "Gotowe"), type("ZAŻÓŁĆ!", "Gotowe")});
    EXPECT_EQ(ui.askPhrase(request), std::optional<std::string>("ZA\xAF\xD3\xA3\xC6!"));
    EXPECT_EQ(driver.stepsLeft(), 0u);
  }
  {
    ModalDriver driver({type("ZAŻÓŁĆ", "Rezygnacja")});
    EXPECT_EQ(ui.askPhrase(request), std::nullopt);
  }
}

// Lets the dialog on top become the active window, as it does for a user
// before the first key: its name field then has the focus. False when that
// does not happen within the driver's limit.
bool untilActive(QWidget* w) {
  QElapsedTimer waited;
  waited.start();
  while (QApplication::activeWindow() != w) {
    if (waited.hasExpired(15000)) return false;
    QEventLoop pause;
    QTimer::singleShot(10, &pause, &QEventLoop::quit);
    pause.exec();
  }
  return true;
}

// Types a name into the file dialog's own name field and accepts it, as a
// user typing and pressing the accept button. The dialog resolves a typed
// name itself, so this works whether or not its list is filled yet (that
// happens on a thread of its own) and whether or not the field has the
// focus (a selectFile call is ignored while it has).
void typeAndAccept(QWidget* w, const QString& name) {
  auto* dlg = qobject_cast<QFileDialog*>(w);
  ASSERT_NE(dlg, nullptr);
  auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(name);
  QMetaObject::invokeMethod(dlg, "accept");
}

TEST(QtUi, PickersShowTheirFiltersAndReturnTheChosenPath) {
  app();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath(QString::fromUtf8("Zdjęcia"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + QString::fromUtf8("/źródło.jpg");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const std::filesystem::path folderPath(QFile::encodeName(folder).toStdString());
  QtUi ui;

  // The driver acts at once, before the dialog has settled, and again only
  // once it is the active window.
  for (const bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "after the dialog took the focus" : "at once");
    const auto settle = [settled](QWidget* w) {
      if (settled) {
        ASSERT_TRUE(untilActive(w));
      }
    };

    QStringList filters;
    QString acceptLabel;
    {
      ModalDriver driver({[&](QWidget* w) {
        settle(w);
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        filters = dlg->nameFilters();
        acceptLabel = dlg->labelText(QFileDialog::Accept);
        typeAndAccept(w, QString::fromUtf8("źródło.jpg"));
      }});
      const auto chosen = ui.pickFile({.title = "Zmiana pliku ze zdj\xEA" "ciem",
                                       .startFolder = folderPath,
                                       .filters = till::ui::parseFileFilters("Pliki graficzne:JPG,BMP"),
                                       .fileNameCaption = "Nazwa pliku:",
                                       .acceptCaption = "To ten plik"});
      EXPECT_EQ(driver.stepsLeft(), 0u);
      ASSERT_TRUE(chosen);
      EXPECT_EQ(*chosen, folderPath / std::filesystem::path(QFile::encodeName(QString::fromUtf8("źródło.jpg")).toStdString()));
    }
    EXPECT_EQ(filters, QStringList{QStringLiteral("Pliki graficzne (*.jpg *.bmp)")});
    EXPECT_EQ(acceptLabel, QStringLiteral("To ten plik"));

    {
      ModalDriver driver({[&](QWidget* w) {
        settle(w);
        w->close();
      }});
      EXPECT_EQ(ui.pickFile({.title = "Plik", .startFolder = folderPath}), std::nullopt);
      EXPECT_EQ(driver.stepsLeft(), 0u);
    }
    {
      ModalDriver driver({[&](QWidget* w) {
        settle(w);
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(QDir(dlg->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        typeAndAccept(w, QString::fromUtf8("Zdjęcia"));  // the folder to step into
      }});
      const auto chosen = ui.pickFolder(std::filesystem::path(QFile::encodeName(dir.path()).toStdString()), "Folder");
      EXPECT_EQ(driver.stepsLeft(), 0u);
      ASSERT_TRUE(chosen);
      EXPECT_EQ(std::filesystem::canonical(*chosen), std::filesystem::canonical(folderPath));
    }
  }
}

// The width a title needs in a title bar, measured apart from the service:
// the text in the bold title font and at least 100 pixels for the bar's
// icon and buttons.
int titleNeeds(const QString& title) {
  QFont f = QApplication::font("QMdiSubWindowTitleBar");
  f.setBold(true);
  return QFontMetrics(f).horizontalAdvance(title) + 100;
}

void pressKey(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &release);
}

void typeInto(QWidget* w, const QString& text) {
  for (const QChar c : text) pressKey(w, c.toUpper().unicode(), QString(c));
}

TEST(QtUi, EveryKindOfBoxStandsAboveEveryWindowTakesTheFocusAndHoldsItsTitle) {
  app();
  // A window that stays on top (as the user administration does) and the
  // splash, which stays on top too but only shows and goes away by itself.
  QDialog onTop(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
  onTop.setWindowTitle(QStringLiteral("Definiowanie listy"));
  onTop.resize(300, 50);
  onTop.show();
  QWidget splash(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  splash.setProperty(QtUi::kPassiveWindow, true);
  splash.resize(520, 300);
  splash.show();

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::filesystem::path folder(QFile::encodeName(dir.path()).toStdString());
  const char* title = "OPCJA CHWILOWO NIEDOST\xCAPNA !!! - Niezdefiniowany folder systemu TILL_APP";
  const QString shownTitle = QString::fromUtf8("OPCJA CHWILOWO NIEDOSTĘPNA !!! - Niezdefiniowany folder systemu TILL_APP");
  QtUi ui([] { return QtUi::PrinterList{{QStringLiteral("HP1")}, QStringLiteral("HP1")}; });

  struct Case {
    const char* name;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"message", [&] { ui.message("Wci\x9Cnij ENTER ...", title, Icon::Warning); }},
      {"timed message", [&] { ui.message("Wci\x9Cnij ENTER ...", title, Icon::Warning, Buttons::Ok, 60s); }},
      {"question", [&] { ui.question("Usun\xB9\xE6?", title); }},
      {"phrase", [&] { ui.askPhrase({.title = title, .text = "Has\xB3o"}); }},
      {"printer", [&] { ui.choosePrinter(title); }},
      {"file", [&] { ui.pickFile({.title = title, .startFolder = folder}); }},
      {"folder", [&] { ui.pickFolder(folder, title); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* seen = nullptr;
    ModalDriver driver({[&](QWidget* w) {
      seen = w;
      EXPECT_TRUE(untilActive(w)) << "the box never took the focus";
      EXPECT_EQ(QApplication::activeWindow(), w);
      EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      // It stands on the topmost window of ours, never on the splash.
      EXPECT_EQ(w->parentWidget(), &onTop);
      EXPECT_EQ(w->windowTitle(), shownTitle);
      EXPECT_GE(w->width(), titleNeeds(shownTitle));
      EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()));
      w->close();
    }});
    c.open();
    EXPECT_NE(seen, nullptr);
  }
}

TEST(QtUi, ABoxStandingOnAWindowThatGoesAwayAnswersAsClosed) {
  app();
  auto* about = new QWidget(nullptr, Qt::Window);
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->show();
  ASSERT_TRUE(untilActive(about));
  QTimer::singleShot(200, about, &QWidget::close);  // as a window that closes itself
  QtUi ui;
  ModalDriver driver({});
  EXPECT_EQ(ui.message("Tekst", "Pytanie", Icon::Question, Buttons::YesNo), Button::No);
}

TEST(QtUi, WaitTextTakesNeitherFocusNorClicksAndLeavesTheMenusFree) {
  app();
  // A frame whose menu bar lies where the screen's centre is.
  QMainWindow frame;
  frame.menuBar()->addMenu(QStringLiteral("Koniec"));
  frame.setCentralWidget(new QWidget);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  frame.setGeometry(area.center().x() - 300, area.center().y() - 10, 600, 50);
  frame.show();
  ASSERT_TRUE(untilActive(&frame));
  QtUi ui;
  ui.showWait("Kr\xF3tka przerwa techniczna, wyjd\x9F z programu...  (pozosta\xB3o minut: 5)        300");
  const auto shown = visibleWaitTexts();
  ASSERT_EQ(shown.size(), 1);
  QLabel* wait = shown[0];
  EXPECT_TRUE(wait->windowFlags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(wait->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_EQ(wait->focusPolicy(), Qt::NoFocus);
  const QRect bar(frame.menuBar()->mapToGlobal(QPoint(0, 0)), frame.menuBar()->size());
  EXPECT_FALSE(wait->frameGeometry().intersects(bar));
  EXPECT_TRUE(area.contains(wait->frameGeometry()));
  ui.clearWait();
}

TEST(QtUi, IdentifierPromptTakesItsLengthAndTabEndsIt) {
  app();
  QtUi ui;
  till::ui::PhraseRequest request{.title = "Logowanie", .text = "Identyfikator administratora"};
  request.maxLength = 4;
  request.tabAccepts = true;
  ModalDriver driver({[](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>(QString::fromLatin1(QtUi::kPhraseEditName));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    typeInto(edit, QStringLiteral("jt7dxyz"));
    EXPECT_EQ(edit->text(), QStringLiteral("jt7d"));
    pressKey(edit, Qt::Key_Tab);
  }});
  EXPECT_EQ(ui.askPhrase(request), std::optional<std::string>("jt7d"));
  EXPECT_EQ(driver.stepsLeft(), 0u);
}

TEST(QtUi, QtsOwnFolderDialogSpeaksPolish) {
  app();
  QtUi ui;
  if (!till::ui::polishQtTexts()) GTEST_SKIP() << "Qt's Polish texts (qtbase_pl.qm, package qt6-translations-l10n) are not installed";
  QStringList captions;
  QString lookIn;
  ModalDriver driver({[&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    for (auto* b : dlg->findChildren<QPushButton*>())
      if (b->isVisible()) captions << b->text().remove(QLatin1Char('&'));
    lookIn = dlg->labelText(QFileDialog::LookIn);
    dlg->reject();
  }});
  QTemporaryDir dir;
  ui.pickFolder(std::filesystem::path(QFile::encodeName(dir.path()).toStdString()), "Wybierz folder");
  EXPECT_TRUE(captions.contains(QStringLiteral("Wybierz"))) << captions.join(u',').toStdString();
  EXPECT_TRUE(captions.contains(QStringLiteral("Anuluj"))) << captions.join(u',').toStdString();
  EXPECT_EQ(lookIn, QStringLiteral("Szukaj w:"));
}

TEST(WindowRules, EnterConfirmsAFieldAndPressesOnlyTheDefaultOrTheFocusedButton) {
  app();
  till::ui::installWindowRules();
  struct Case {
    const char* name;
    bool withDefault;
    const char* focusOn;  // "field", "grid", "button"
    int addClicks, okClicks;
    const char* focusAfter;
  };
  const Case cases[] = {
      {"field, no default", false, "field", 0, 0, "second"},
      {"grid, no default", false, "grid", 0, 0, "grid"},
      {"focused button", false, "button", 1, 0, "button"},
      {"field, a default button", true, "field", 0, 1, "field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    auto* grid = new QTableWidget(2, 2, &window);
    auto* add = new QPushButton(QStringLiteral("Dopisz nowego"), &window);
    auto* ok = new QPushButton(QStringLiteral("Gotowe"), &window);
    for (QWidget* w : std::initializer_list<QWidget*>{field, second, grid, add, ok}) layout->addWidget(w);
    if (c.withDefault) ok->setDefault(true);
    int returns = 0, addClicks = 0, okClicks = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++returns; });
    QObject::connect(add, &QPushButton::clicked, [&] { ++addClicks; });
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
    window.show();
    ASSERT_TRUE(untilActive(&window));
    QWidget* target = std::string_view(c.focusOn) == "field" ? static_cast<QWidget*>(field)
                      : std::string_view(c.focusOn) == "grid" ? static_cast<QWidget*>(grid)
                                                              : static_cast<QWidget*>(add);
    target->setFocus();
    if (target == grid) grid->setCurrentCell(0, 0);
    pressKey(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(addClicks, c.addClicks);
    EXPECT_EQ(okClicks, c.okClicks);
    if (target == field) EXPECT_EQ(returns, 1);
    const std::string after = c.focusAfter;
    QWidget* expected = after == "second" ? static_cast<QWidget*>(second)
                        : after == "grid" ? static_cast<QWidget*>(grid)
                        : after == "field" ? static_cast<QWidget*>(field)
                                           : static_cast<QWidget*>(add);
    if (c.okClicks == 0) EXPECT_EQ(QApplication::focusWidget(), expected);
  }
}

TEST(WindowRules, FittedFieldsAndColumnsHoldTheirLongestText) {
  app();
  QTableWidget grid(1, 2);
  grid.setColumnWidth(0, 40);
  grid.setColumnWidth(1, 30);
  QFont big = grid.font();
  big.setPointSize(16);
  grid.setFont(big);
  const QString longest[] = {till::ui::widestText(4), QStringLiteral("00:00:00")};
  for (int c = 0; c < 2; ++c) {
    till::ui::fitColumn(&grid, c, longest[c]);
    EXPECT_GE(till::ui::cellTextRoom(&grid, c), QFontMetrics(grid.font()).horizontalAdvance(longest[c]));
  }
  QLineEdit field;
  field.setMaximumWidth(QWIDGETSIZE_MAX);
  const QString name = QStringLiteral("HP LaserJet 4250 Kasa parter");
  till::ui::fitField(&field, name);
  // The text, Qt's two pixels each side, the frame.
  EXPECT_GE(field.minimumWidth(), QFontMetrics(field.font()).horizontalAdvance(name) + 6);
}

TEST(WindowRules, AWindowThatGrowsStaysOnTheScreen) {
  app();
  QWidget w;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  w.setGeometry(area.left() + 10, area.bottom() - 60, 300, 50);
  w.show();
  w.resize(300, 600);
  till::ui::keepOnScreen(&w);
  EXPECT_TRUE(area.contains(w.frameGeometry()));
}

TEST(QtUi, PrinterPromptPreselectsTheDefaultAndReturnsTheChosenName) {
  const QtUi::PrinterList office{{QStringLiteral("HP1"), QString::fromUtf8("Drukarka księgowości"), QStringLiteral("Zebra")},
                                 QString::fromUtf8("Drukarka księgowości")};
  struct Case {
    const char* name;
    QtUi::PrinterList printers;
    std::function<void(QListWidget*)> act;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"default kept", office, [](QListWidget*) {}, "Drukarka ksi\xEAgowo\x9C" "ci"},
      {"another chosen", office, [](QListWidget* l) { l->setCurrentRow(2); }, "Zebra"},
      {"no printer installed", {}, [](QListWidget*) {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString preselected;
    bool okEnabled = true;
    ModalDriver driver({[&](QWidget* w) {
      auto* list = w->findChild<QListWidget*>(QString::fromLatin1(QtUi::kPrinterListName));
      ASSERT_NE(list, nullptr);
      if (list->currentItem()) preselected = list->currentItem()->text();
      okEnabled = w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
      c.act(list);
      QMetaObject::invokeMethod(w, "accept");
    }});
    QtUi ui([&c] { return c.printers; });
    EXPECT_EQ(ui.choosePrinter("Wydruk"), c.expected);
    EXPECT_EQ(preselected, c.printers.preferred);
    EXPECT_EQ(okEnabled, !c.printers.names.isEmpty());
  }
}

}  // namespace
