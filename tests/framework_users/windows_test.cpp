// The two windows over their logic: what the user sees change after each
// named operation.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QtTest/QTest>

#include "framework/users/login_window.h"
#include "framework/users/user_admin_window.h"
#include "platform/ui/window_rules.h"
#include "users_fixture.h"

namespace userstest {
namespace {

namespace fw = till::framework;
namespace g = till::globals;

using Windows = Workstation;

// JK has no stored password, so the first confirm() asks for it to be repeated. "inne" differs
// from "haslo": the repetition is emptied while the password stays, so only the repetition is
// typed again before the second confirm().
TEST_F(Windows, TheLogInWindowAsksForTheRepetitionAndClosesAcceptedWhenItMatches) {
  addUser({.kod = "JK", .imie = "Jan", .nazwisko = "Kowalski"});
  fw::LoginSession s;
  ASSERT_TRUE(s.open());
  fw::LoginWindow w(s);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Logowanie użytkownika systemu ZORU"));
  EXPECT_EQ(w.nameLabel()->text(), "..................");
  // The window itself is not shown here, so isVisibleTo asks whether the field would be visible if
  // the window were.
  EXPECT_FALSE(w.repeatField()->isVisibleTo(&w));

  w.loginField()->setText("JK");
  w.identify();
  EXPECT_EQ(w.nameLabel()->text(), "Jan Kowalski");
  w.passwordField()->setText("haslo");
  w.repeatField()->setText("inne");
  w.confirm();
  EXPECT_TRUE(w.repeatField()->isVisibleTo(&w));
  EXPECT_EQ(w.repeatField()->text(), "") << "the repetition is typed again";
  w.repeatField()->setText("haslo");
  w.confirm();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(g::text("has_imie"), "Jan");
}

// The two failures end differently. An unknown login empties both fields and lets the user try
// again, even though the password typed belongs to JK; a wrong password for a known login closes
// the window as rejected.
TEST_F(Windows, TheLogInWindowEmptiesItsFieldsForAnUnknownLoginAndClosesOnAWrongPassword) {
  addUser({.kod = "JK", .pasword = "tajne"});
  fw::LoginSession s;
  ASSERT_TRUE(s.open());
  fw::LoginWindow w(s);
  w.loginField()->setText("XY");
  w.passwordField()->setText("tajne");
  w.confirm();
  EXPECT_EQ(w.loginField()->text(), "");
  EXPECT_EQ(w.passwordField()->text(), "");
  EXPECT_EQ(w.nameLabel()->text(), QString::fromUtf8("nieznany użytkownik..."));

  w.loginField()->setText("JK");
  w.passwordField()->setText("zle");
  w.confirm();
  EXPECT_EQ(w.result(), QDialog::Rejected);
  // One message in total: the unknown login reported itself only in the name label.
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].title, pl("Błędne hasło..."));
  EXPECT_EQ(g::text("has_imie"), "");
}

// The file order is ABCD, AB, while the grid shows AB first. A wrong identifier locks the gate
// field and keeps the content hidden, so a second window is opened for the right one.
TEST_F(Windows, TheAdministrationShowsTheGridOnlyPastTheGateWithBlockedUsersGrey) {
  addUser({.kod = "ABCD", .nazwisko = "Kowalski", .acc = "BLOKADA"});
  addUser({.kod = "AB", .nazwisko = "Nowak", .acc = "K"});
  const fs::path ini = root_ / "install.ini";
  std::ofstream(ini) << "[secrets]\nline_haslo = AbCd\n";
  till::setInstallSettings(till::InstallSettings::load(QString::fromStdString(ini.string())));

  fw::UserAdminWindow wrong;
  EXPECT_FALSE(wrong.content()->isVisibleTo(&wrong));
  wrong.gateField()->setText("ABCE");
  wrong.passGate();
  EXPECT_TRUE(wrong.admin().closeRequested());
  EXPECT_TRUE(wrong.gateField()->isReadOnly());
  EXPECT_FALSE(wrong.content()->isVisibleTo(&wrong));

  fw::UserAdminWindow w;
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Definiowanie listy użytkowników systemu "));
  w.gateField()->setText("ABCD");
  w.passGate();
  ASSERT_TRUE(w.content()->isVisibleTo(&w));
  QTableWidget* grid = w.grid();
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(0, 0)->text(), "AB  ");
  EXPECT_EQ(grid->item(0, 2)->text(), "Nowak");
  EXPECT_EQ(grid->item(0, 2)->background().color(), QColor(240, 240, 240));
  EXPECT_EQ(grid->item(1, 2)->text(), "Kowalski  -  blokada");
  // A blocked user's row is grey in all five columns, darker than the 240 shade of the row above.
  for (int c = 0; c < 5; ++c) EXPECT_EQ(grid->item(1, c)->background().color(), QColor(200, 200, 200)) << c;

  w.showUser(1);
  EXPECT_EQ(w.loginField()->text(), "ABCD");
  w.addUser();
  w.loginField()->setText("JK");
  w.saveUser();
  // The grid pointer fetched earlier still serves after the save, and JK takes index 2, behind AB
  // and ABCD.
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(2, 0)->text(), "JK  ");
}


// Enter in a Qt dialog may press a default button besides reaching the focused field. The test
// sends real key events and treats an enabled save button as the sign that adding was started by
// accident.
TEST_F(Windows, EnterInTheGateAndInTheGridOpensNoAddingAndEveryCellShowsItsWholeText) {
  till::ui::installWindowRules();
  // The longest values the fields hold.
  const std::string w4(4, 'W'), w12(12, 'W'), w25(25, 'W'), w200(200, 'W');
  // The blocked user gets the widest name cell: 25 letters plus the blocking suffix.
  addUser({.kod = w4, .imie = w12, .nazwisko = w25, .acc = "BLOKADA", .folder = w200});
  addUser({.kod = "WWWV", .imie = w12, .nazwisko = w25, .acc = w12, .folder = w200});
  const fs::path ini = root_ / "install.ini";
  std::ofstream(ini) << "[secrets]\nline_haslo = AbCd\n";
  till::setInstallSettings(till::InstallSettings::load(QString::fromStdString(ini.string())));

  fw::UserAdminWindow w;
  w.show();
  // Focus and key events need an active window, so the test waits for it before typing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.gateField()->setFocus();
  QTest::keyClicks(w.gateField(), "abcd");
  QTest::keyClick(w.gateField(), Qt::Key_Return);
  ASSERT_TRUE(w.content()->isVisible());
  // Finds a button by its caption and gives null when there is none, hence the ASSERT before the
  // first use.
  const auto button = [&](const char* caption) {
    for (auto* b : w.findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8(caption)) return b;
    return static_cast<QPushButton*>(nullptr);
  };
  ASSERT_NE(button("Zapisz do bazy"), nullptr);
  EXPECT_FALSE(button("Zapisz do bazy")->isEnabled()) << "Enter in the gate opened the adding";
  EXPECT_TRUE(button("Dopisz nowego")->isEnabled());
  EXPECT_TRUE(w.loginField()->isReadOnly());

  QTableWidget* grid = w.grid();
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_FALSE(button("Zapisz do bazy")->isEnabled()) << "Enter in the grid opened the adding";
  EXPECT_TRUE(w.loginField()->isReadOnly());

  // The grown window lies wholly on the screen.
  EXPECT_TRUE(w.screen()->availableGeometry().contains(w.frameGeometry()));

  ASSERT_EQ(grid->rowCount(), 2);
  const QFontMetrics fm(grid->font());
  // Each text is measured in the grid's own font against the room its column leaves for text, so a
  // cut value is reported with its row and column.
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c)
      EXPECT_LE(fm.horizontalAdvance(grid->item(r, c)->text()), till::ui::cellTextRoom(grid, c))
          << "row " << r << " column " << c << ": " << grid->item(r, c)->text().toStdString();

  // While a new user is being added, the labels show the new entry.
  w.showUser(1);
  // Clicks the real button instead of calling addUser(), so the path from button to labels is
  // covered too.
  QTest::mouseClick(button("Dopisz nowego"), Qt::LeftButton);
  bool nameShown = false;
  // The 25-letter surname is searched for because the 12-letter first name and the login are too
  // short to match it.
  for (auto* l : w.findChildren<QLabel*>())
    if (l->text().contains(QString::fromStdString(w25))) nameShown = true;
  EXPECT_FALSE(nameShown) << "the name of the user shown before stays";
  EXPECT_TRUE(button("Zapisz do bazy")->isEnabled());
}

}  // namespace
}  // namespace userstest
