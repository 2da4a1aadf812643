// The windows of the log-in as a user meets them: keys and mouse clicks
// sent to the shown window, the focus moving as the user expects.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "framework/family/attendance_window.h"
#include "framework/users/login_window.h"
#include "framework/users/user_admin_window.h"
#include "users_fixture.h"

namespace userstest {
namespace {

namespace fw = till::framework;
namespace g = till::globals;

// How the user leaves the login field.
enum class Leave { Tab, Enter, ClickOnPassword };
const char* nameOf(Leave l) {
  switch (l) {
    case Leave::Tab: return "Tab";
    case Leave::Enter: return "Enter";
    case Leave::ClickOnPassword: return "click";
  }
  return "";
}

// Sends key and mouse events to the shown windows. Keys go to whichever widget holds the focus,
// not to a named field, so a wrong focus move puts the text in the wrong place and the test fails.
// A window must therefore be active before anything is typed.
class Typing : public Workstation {
 protected:
  void SetUp() override {
    Workstation::SetUp();
    // The two users take different paths: JK has a hashed password and logs in directly, while NEW
    // has none and must repeat the first one.
    addUser({.kod = "JK", .imie = "Jan", .nazwisko = "Kowalski", .pasword = fw::passwordStoredForm("tajne")});
    addUser({.kod = "NEW", .imie = "Ewa", .nazwisko = "Nowa"});
  }

  // The widget holding the keyboard focus now.
  static QWidget* focused() { return QApplication::focusWidget(); }
  // Keys as the keyboard sends them: to the widget that has the focus.
  static void type(const char* utf8) { QTest::keyClicks(focused(), QString::fromUtf8(utf8)); }
  static void press(Qt::Key key) { QTest::keyClick(focused(), key); }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

  static void leave(Leave how, QWidget* password) {
    switch (how) {
      case Leave::Tab: press(Qt::Key_Tab); break;
      case Leave::Enter: press(Qt::Key_Return); break;
      case Leave::ClickOnPassword: click(password); break;
    }
  }

  static void showAndActivate(QWidget& w) {
    w.show();
    // Without this wait focused() could still be null when the first key is sent. A failing ASSERT
    // here leaves only this helper, not the calling test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  }

  // Runs `script` on the modal window named `name` once it is up, from
  // inside the modal loop that the caller is about to start.
  static void whenModal(const char* name, std::function<void(QWidget&)> script) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [name, script, poll] {
      QWidget* m = QApplication::activeModalWidget();
      // The name keeps the script away from another modal window, and the active state ensures
      // that keys find a focused widget. Until both hold, the check is repeated every 10 ms.
      if (m && m->objectName() == name && m->isActiveWindow()) {
        script(*m);
        return;
      }
      QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
  }

  static QPushButton* button(QWidget& w, const char* utf8) {
    for (QPushButton* b : w.findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8(utf8)) return b;
    ADD_FAILURE() << "no button " << utf8;
    return nullptr;
  }
};

TEST_F(Typing, TheLoginIsLeftByTabEnterOrAClickAndThePasswordConfirmsWithEnterOrTheButton) {
  // Three ways out of the login field times two ways to confirm make six passes, each with a new
  // session and window.
  for (Leave how : {Leave::Tab, Leave::Enter, Leave::ClickOnPassword}) {
    for (bool confirmByClick : {false, true}) {
      SCOPED_TRACE(std::string(nameOf(how)) + (confirmByClick ? ", button" : ", Enter"));
      // The previous pass left "Jan Kowalski" here; without clearing, the checks at the end could
      // pass on old values.
      g::setText("has_imie", "");
      g::setText("has_nazwisko", "");
      fw::LoginSession s;
      ASSERT_TRUE(s.open());
      fw::LoginWindow w(s);
      showAndActivate(w);
      ASSERT_EQ(focused(), w.loginField());

      type("jk");
      // Typed small letters appear as capitals in the field.
      EXPECT_EQ(w.loginField()->text(), "JK");
      leave(how, w.passwordField());
      EXPECT_EQ(focused(), w.passwordField());
      EXPECT_EQ(w.nameLabel()->text(), "Jan Kowalski");
      type("Tajne");
      EXPECT_EQ(w.loginField()->text(), "JK") << "the password's letters never reach the login";
      EXPECT_EQ(w.passwordField()->text(), "Tajne");
      if (confirmByClick) click(button(w, "Zatwierdź..."));
      else press(Qt::Key_Return);

      EXPECT_EQ(w.result(), QDialog::Accepted);
      EXPECT_FALSE(w.isVisible());
      EXPECT_EQ(g::text("has_imie"), "Jan");
      EXPECT_EQ(g::text("has_nazwisko"), "Kowalski");
      EXPECT_TRUE(messages().empty());
    }
  }
}

TEST_F(Typing, AnUnknownLoginLetsTheCursorGoOnAndIsAskedForAgainAtConfirmation) {
  fw::LoginSession s;
  ASSERT_TRUE(s.open());
  fw::LoginWindow w(s);
  showAndActivate(w);
  type("xy");
  press(Qt::Key_Tab);
  EXPECT_EQ(w.nameLabel()->text(), QString::fromUtf8("nieznany użytkownik..."));
  // An unknown login does not hold the cursor back; the refusal comes at the confirmation, which
  // empties both fields and returns to the first.
  EXPECT_EQ(focused(), w.passwordField());
  type("tajne");
  press(Qt::Key_Return);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.loginField()->text(), "");
  EXPECT_EQ(w.passwordField()->text(), "");
  EXPECT_EQ(focused(), w.loginField());

  // The same window and session go on, so a failed attempt must leave nothing behind that spoils
  // the next one.
  type("jk");
  press(Qt::Key_Return);
  type("tajne");
  press(Qt::Key_Return);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(g::text("has_imie"), "Jan");
}

TEST_F(Typing, AFirstLogInAsksForTheRepetitionInItsOwnFieldAndEnterThereConfirms) {
  fw::LoginSession s;
  ASSERT_TRUE(s.open());
  fw::LoginWindow w(s);
  showAndActivate(w);
  type("new");
  press(Qt::Key_Tab);
  type("nowe");
  // With no stored password this Enter reveals the repeat field and moves the focus there; it does
  // not yet confirm.
  press(Qt::Key_Return);
  ASSERT_TRUE(w.repeatField()->isVisible());
  EXPECT_EQ(focused(), w.repeatField());
  type("nowe");
  press(Qt::Key_Return);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(g::text("has_imie"), "Ewa");
  // The password was typed in small letters and is checked in capitals, since its case does not
  // count.
  EXPECT_TRUE(fw::decr_pas("NOWE", stored("NEW", "PASWORD")));
}

TEST_F(Typing, EscapeAndTheCancelButtonEndWithNobody) {
  for (bool byClick : {false, true}) {
    SCOPED_TRACE(byClick ? "Rezygnacja" : "Esc");
    fw::LoginSession s;
    ASSERT_TRUE(s.open());
    fw::LoginWindow w(s);
    showAndActivate(w);
    type("jk");
    press(Qt::Key_Tab);
    type("tajne");
    // Login and password are already filled in correctly, so leaving must win over data that would
    // have been accepted.
    if (byClick) click(button(w, "Rezygnacja"));
    else press(Qt::Key_Escape);
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(w.isVisible());
    expectNobody();
  }
}

TEST_F(Typing, TheProgramsLogInDialogLogsTheUserInFromTheKeyboard) {
  // The script has to be queued before get_user(), which blocks in the dialog's own event loop
  // until the window closes.
  whenModal("get_user", [](QWidget& dialog) {
    (void)dialog;
    type("jk");
    press(Qt::Key_Tab);
    type("tajne");
    press(Qt::Key_Return);
  });
  fw::get_user();
  EXPECT_EQ(g::text("has_imie"), "Jan");
  EXPECT_EQ(g::text("has_user"), "JK  ");
}

TEST_F(Typing, TheAttendanceEntryButtonLogsInByKeysAndMouseAndRecordsTheEntry) {
  fw::AttendanceWindow w;
  ASSERT_TRUE(w.start());
  showAndActivate(w);
  QPushButton* entry = w.findChild<QPushButton*>(fw::AttendanceWindow::kEntryName);
  ASSERT_NE(entry, nullptr);
  // Queued before the click for the same reason: the entry button opens the log-in dialog and does
  // not return until it is closed.
  whenModal("get_user", [](QWidget& dialog) {
    auto* password = dialog.findChild<QLineEdit*>("password");
    type("jk");
    click(password);
    type("tajne");
    click(button(dialog, "Zatwierdź..."));
  });
  click(entry);
  // By now the dialog is gone and the entry is listed, with the time taken from the test's set
  // clock.
  ASSERT_EQ(w.listWidget()->rowCount(), 1);
  EXPECT_EQ(w.listWidget()->item(0, 0)->text(), "Jan Kowalski");
  EXPECT_EQ(w.listWidget()->item(0, 1)->text(), "08:15:00");
  w.close();
}

TEST_F(Typing, TheAdministrationGateOpensOnEnterOrTabAndAWrongIdentifierClosesIt) {
  const fs::path ini = root_ / "install.ini";
  // The identifier is written in mixed case and typed below in small letters, so the gate must
  // ignore case. The settings have to be in place before a window asks for them.
  std::ofstream(ini) << "[secrets]\nline_haslo = AbCd\n";
  till::setInstallSettings(till::InstallSettings::load(QString::fromStdString(ini.string())));
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Enter");
    fw::UserAdminWindow w;
    showAndActivate(w);
    ASSERT_EQ(focused(), w.gateField());
    type("abcd");
    press(key);
    ASSERT_TRUE(w.content()->isVisible());
    // The two rows are the users added by SetUp().
    EXPECT_EQ(w.grid()->rowCount(), 2);
    EXPECT_TRUE(w.isVisible());
    w.close();
  }
  // Past the gate a new user is typed field after field and saved.
  fw::UserAdminWindow w;
  showAndActivate(w);
  type("abcd");
  press(Qt::Key_Return);
  click(button(w, "Dopisz nowego"));
  ASSERT_EQ(focused(), w.loginField());
  type("zz");
  press(Qt::Key_Tab);
  type("adam");
  press(Qt::Key_Tab);
  type("nowak");
  click(button(w, "Zapisz do bazy"));
  EXPECT_EQ(w.grid()->rowCount(), 3);
  // The typed first letter is raised to a capital, and the text is padded to the field's width: 4
  // + 8 = 12 here and 5 + 20 = 25 for the surname.
  EXPECT_EQ(stored("ZZ", "IMIE"), "Adam        ");
  EXPECT_EQ(stored("ZZ", "NAZWISKO"), "Nowak" + std::string(20, ' '));
  w.close();

  fw::UserAdminWindow wrong;
  showAndActivate(wrong);
  // Differs from the right identifier in its last letter alone.
  type("abce");
  press(Qt::Key_Return);
  EXPECT_FALSE(wrong.content()->isVisible());
  // The window may close a little after the key, so the test lets events run for up to five
  // seconds instead of checking at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !wrong.isVisible(); }, 5000));
}

}  // namespace
}  // namespace userstest
