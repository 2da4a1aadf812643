// The two windows over their logic: what the user sees change after each
// named operation.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "framework/users/login_window.h"
#include "framework/users/user_admin_window.h"
#include "users_fixture.h"

namespace userstest {
namespace {

namespace fw = till::framework;
namespace g = till::globals;

using Windows = Workstation;

TEST_F(Windows, TheLogInWindowAsksForTheRepetitionAndClosesAcceptedWhenItMatches) {
  addUser({.kod = "JK", .imie = "Jan", .nazwisko = "Kowalski"});
  fw::LoginSession s;
  ASSERT_TRUE(s.open());
  fw::LoginWindow w(s);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Logowanie użytkownika systemu ZORU"));
  EXPECT_EQ(w.nameLabel()->text(), "..................");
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
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].title, pl("Błędne hasło..."));
  EXPECT_EQ(g::text("has_imie"), "");
}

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
  for (int c = 0; c < 5; ++c) EXPECT_EQ(grid->item(1, c)->background().color(), QColor(200, 200, 200)) << c;

  w.showUser(1);
  EXPECT_EQ(w.loginField()->text(), "ABCD");
  w.addUser();
  w.loginField()->setText("JK");
  w.saveUser();
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(2, 0)->text(), "JK  ");
}

}  // namespace
}  // namespace userstest
