// The log-in: password forms, the dialog's steps over a real KODY table,
// the logged-user variables and the day login cache.

#include <gtest/gtest.h>

#include "framework/textlib/polish_text.h"
#include "platform/base/secret.h"
#include "users_fixture.h"

namespace userstest {
namespace {

namespace fw = till::framework;
namespace g = till::globals;
using fw::LoginSession;

// ---- pure helpers ---------------------------------------------------------

TEST(LoginKey, IsTrimmedUpperCasedAndFilledToFourSoAPrefixNeverMatches) {
  EXPECT_EQ(fw::loginKey("ab"), "AB  ");
  EXPECT_EQ(fw::loginKey("  jk "), "JK  ");
  // Longer input is cut to four characters, so "abcdef" and "abcd" share one key.
  EXPECT_EQ(fw::loginKey("abcdef"), "ABCD");
  EXPECT_EQ(fw::loginKey(pl("łoś")), pl("ŁOŚ "));
  EXPECT_EQ(fw::loginKey(""), "    ");
}

TEST(CharacterShift, ShiftsByPositionKeepsLeadingBlanksAndDropsTheTail) {
  struct Case {
    std::string in, crypted;
  };
  // The character at place i, counted from 1, is raised by i: A+1, B+2 and C+3 give "BDF". The
  // trimmed length says how many characters are kept, but they are taken from the start of the
  // untrimmed text.
  const Case cases[] = {
      {"", ""},
      {"ABC", "BDF"},
      {" AB  ", "!C"},  // n = 2: the leading blank and "A" are kept and shifted, the rest dropped
      {"   ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::crypt_wki(c.in), c.crypted) << c.in;
    // An empty result has nothing to undo. Otherwise just the kept beginning can come back, so "
    // AB  " is compared as " A".
    if (!c.crypted.empty()) {
      EXPECT_EQ(fw::decrypt_wki(c.crypted), c.in.substr(0, c.crypted.size())) << c.in;
    }
  }
  // Codes beyond the byte range wrap, so the pair still undoes itself.
  const std::string high = "\xFE\xFF\xFD";
  // FE+1 is FF, FF+2 wraps to 01 and FD+3 wraps to 00. The length 3 is given because the zero byte
  // would otherwise end the literal.
  EXPECT_EQ(fw::crypt_wki(high), std::string("\xFF\x01\x00", 3));
  EXPECT_EQ(fw::decrypt_wki(fw::crypt_wki(high)), high);
  // Decrypting first yields two zero bytes (01-1 and 02-2), which must neither end nor shorten the
  // text on the way back.
  EXPECT_EQ(fw::crypt_wki(fw::decrypt_wki("\x01\x02x")), "\x01\x02x");
}

TEST(Rights, BlockedWheneverBlokadaStandsAnywhere) {
  EXPECT_TRUE(fw::isBlockedRights("BLOKADA     "));
  EXPECT_TRUE(fw::isBlockedRights("K,BLOKADA"));
  EXPECT_FALSE(fw::isBlockedRights("K,B"));
  EXPECT_FALSE(fw::isBlockedRights(""));
}

TEST(BaseFolder, EmptyOrBlankHoldingFoldersBecomeTheRoot) {
  EXPECT_EQ(fw::baseFolderOf("  d:\\kasa\\jk\\   "), "d:\\kasa\\jk\\");
  // Outer blanks are trimmed, as the line above shows; a blank inside the path makes the whole
  // folder fall back to the root.
  EXPECT_EQ(fw::baseFolderOf("d:\\moje pliki\\"), "c:\\");
  EXPECT_EQ(fw::baseFolderOf("     "), "c:\\");
}

TEST(PasswordCheck, HashedAndOldClearFormsIgnoreCaseAndBlanksAndEmptyNeverMatches) {
  const std::string hash = fw::passwordStoredForm(" Tajne1 ");
  ASSERT_TRUE(till::isHashed(hash));
  // The search uses capitals because the password is trimmed and upper-cased before it is hashed.
  EXPECT_EQ(hash.find("TAJNE1"), std::string::npos);
  std::string padded = hash;
  padded.resize(128, ' ');  // as the field gives it back
  EXPECT_TRUE(fw::decr_pas("tajne1", padded));
  EXPECT_FALSE(fw::decr_pas("tajne2", padded));

  EXPECT_TRUE(fw::decr_pas("  tajne ", "TaJnE       "));
  EXPECT_FALSE(fw::decr_pas("tajn", "TAJNE"));
  // Two empty values are equal but still refused, so an account without a password cannot be
  // entered by this check; the first log-in has its own path.
  EXPECT_FALSE(fw::decr_pas("", ""));
  EXPECT_FALSE(fw::decr_pas("x", "            "));
  // A clear value that merely looks like a hash is still a clear value.
  EXPECT_TRUE(fw::decr_pas("$argon2id$abc", "$ARGON2ID$ABC"));
}

// ---- the dialog ------------------------------------------------------------

using Login = Workstation;

// The session is driven here without a window: open() reads the table, leaveLogin() stands for
// leaving the login field, and confirm() takes login, password and repetition. While it needs more
// input it stays unfinished, and focus() tells which field comes next.
TEST_F(Login, FirstLogInStoresAHashOnlyWhenTheRepetitionMatchesAndTheNextAcceptsOtherCase) {
  addUser({.kod = "JK", .imie = "Jan", .nazwisko = "Kowalski", .acc = "K,B", .pasword = "", .kasa = 0,
           .folder = "c:\\kasa\\jk\\", .folderPrt = "c:\\kasa\\druk\\"});
  someoneLoggedIn();

  LoginSession s;
  ASSERT_TRUE(s.open());
  EXPECT_EQ(s.nameLabel(), "..................");
  EXPECT_EQ(s.initialLogin(), "");
  s.leaveLogin("jk");
  EXPECT_EQ(s.nameLabel(), "Jan Kowalski");
  EXPECT_EQ(g::text("has_user"), "PREV") << "identification alone changes no variable";

  // The stored password is empty and no repetition is given, so this call merely brings up the
  // repeat field.
  s.confirm("JK", "Sekret", "");
  EXPECT_FALSE(s.finished());
  EXPECT_TRUE(s.repeatShown());
  EXPECT_EQ(s.focus(), LoginSession::Focus::Repeat);
  s.confirm("JK", "Sekret", "Sekret1");
  EXPECT_FALSE(s.finished());
  EXPECT_EQ(till::textpl::trim(stored("JK", "PASWORD")), "") << "nothing stored while they differ";
  EXPECT_TRUE(row("JK")["LOG_IN"].asDateTime().isEmpty());

  // The two entries differ in their outer blanks and still count as equal, because they are
  // compared trimmed.
  s.confirm("JK", " Sekret", "Sekret ");
  ASSERT_TRUE(s.finished());
  EXPECT_TRUE(s.succeeded());
  const std::string hash = stored("JK", "PASWORD");
  EXPECT_TRUE(till::isHashed(hash));
  EXPECT_EQ(hash.find("SEKRET"), std::string::npos);
  EXPECT_EQ(hash.find("Sekret"), std::string::npos);
  EXPECT_EQ(row("JK")["LOG_IN"].asDateTime().toText(), "2023.10.14 08:15:00");
  // has_user keeps the login filled to four characters and has_status keeps its padding too, while
  // the names and folders come trimmed. Code that compares has_user must allow for the blanks.
  EXPECT_EQ(g::text("has_user"), "JK  ");
  EXPECT_EQ(g::text("has_imie"), "Jan");
  EXPECT_EQ(g::text("has_nazwisko"), "Kowalski");
  EXPECT_EQ(g::text("has_status"), "K,B         ");
  EXPECT_EQ(g::integer("has_kasa"), 1) << "desk 0 is desk 1";
  EXPECT_EQ(g::integer("has_prac"), 17);
  EXPECT_EQ(g::text("has_folder"), "c:\\kasa\\jk\\");
  EXPECT_EQ(g::text("has_fol_prt"), "c:\\kasa\\druk\\");
  EXPECT_TRUE(messages().empty());

  LoginSession next;
  ASSERT_TRUE(next.open());
  // Other case and outer blanks are accepted, since the typed text is brought to the same form as
  // the one that was hashed.
  next.confirm("jk", "  sEKRET  ", "");
  EXPECT_TRUE(next.succeeded());
  EXPECT_EQ(stored("JK", "PASWORD"), hash) << "a hashed password is kept as it is";
}

TEST_F(Login, AnOldClearPasswordWorksOnceAndIsThenStoredHashed) {
  addUser({.kod = "AN", .acc = "K", .pasword = "tajne", .folder = "c:\\moje pliki\\"});
  LoginSession s;
  ASSERT_TRUE(s.open());
  s.confirm("AN", "TAJNE ", "");
  ASSERT_TRUE(s.succeeded());
  const std::string now = stored("AN", "PASWORD");
  EXPECT_TRUE(till::isHashed(now));
  EXPECT_EQ(now.find("tajne"), std::string::npos);
  EXPECT_EQ(g::text("has_folder"), "c:\\") << "a base folder with a blank inside";

  // The second session is checked against the hash written by the first, no longer against the
  // clear value.
  LoginSession again;
  ASSERT_TRUE(again.open());
  again.confirm("AN", "tajne", "");
  EXPECT_TRUE(again.succeeded());
}

TEST_F(Login, ASuccessfulLogInReadsTheUsersOwnSettingsCopies) {
  addUser({.kod = "AN", .pasword = "tajne", .folder = "c:\\kasa\\an\\"});
  // The file lies in the folder of the user's own row, so "HD" can arrive only if the log-in reads
  // that copy.
  writeMem(driveC_ / "kasa" / "an" / "FISK.MEM", {textVar("fisk_opc", "HD")});
  g::setText("line_adr1", "  Firma Sp. z o.o.  ");
  // Starting from 3 makes the reset to 0 visible after the log-in.
  g::setInt("lp_fisk", 3);
  LoginSession s;
  ASSERT_TRUE(s.open());
  s.confirm("AN", "tajne", "");
  ASSERT_TRUE(s.succeeded());
  EXPECT_EQ(g::text("fisk_opc"), "HD");
  EXPECT_EQ(g::integer("lp_fisk"), 0);
  EXPECT_EQ(g::text("lh_logo1"), "Firma Sp. z o.o.");
}

TEST_F(Login, ATableNotYetWidenedForHashesKeepsOldPasswordsAndStoresNoClearOne) {
  auto fields = till::schema::fieldSpecs("KODY");
  // Narrows the password column to 12 characters, too short for a hash. The two users then cover
  // both outcomes: an old password that can stay, and a new one that has nowhere to go.
  for (auto& f : fields)
    if (f.name == "PASWORD") f.width = 12;
  std::unique_ptr<till::tables::Table> t;
  ASSERT_TRUE(till::tables::Table::create(kodyPath(), fields, {}, &t).isOk());
  ASSERT_TRUE(t->close().isOk());
  addUser({.kod = "OLD", .pasword = "tajne"});
  addUser({.kod = "NEW", .pasword = ""});

  LoginSession old;
  ASSERT_TRUE(old.open());
  // The log-in succeeds because the clear value matches; failing to replace it with a hash is no
  // reason for refusal.
  old.confirm("OLD", "tajne", "");
  EXPECT_TRUE(old.succeeded());
  EXPECT_EQ(till::textpl::trim(stored("OLD", "PASWORD")), "tajne");
  EXPECT_FALSE(row("OLD")["LOG_IN"].asDateTime().isEmpty()) << "the stamp is written all the same";

  LoginSession first;
  ASSERT_TRUE(first.open());
  // Here no older password exists to fall back on, so the session ends as failed and tells the
  // user.
  first.confirm("NEW", "nowe", "nowe");
  EXPECT_TRUE(first.finished());
  EXPECT_FALSE(first.succeeded());
  EXPECT_EQ(till::textpl::trim(stored("NEW", "PASWORD")), "") << "never the password in clear";
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, pl("Nie udało się zapisać hasła..."));
  expectNobody();
}

TEST_F(Login, AWrongPasswordInsultsErasesTodaysCacheAndLeavesNobody) {
  addUser({.kod = "JK", .pasword = "tajne"});
  writeMem(todayCache(), {textVar("day_has_login", "JK")});
  // Starts with a user already logged in, so that expectNobody() proves the refusal clears the
  // variables and does not merely find them empty.
  someoneLoggedIn();

  LoginSession s;
  ASSERT_TRUE(s.open());
  EXPECT_EQ(s.initialLogin(), "JK");
  s.confirm("JK", "zgaduje", "");
  ASSERT_TRUE(s.finished());
  EXPECT_FALSE(s.succeeded());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, pl("Wiesz co... włamywaczu? ...spadaj! :)"));
  EXPECT_EQ(messages()[0].title, pl("Błędne hasło..."));
  EXPECT_FALSE(messages()[0].timeout.has_value()) << "it stays until closed";
  EXPECT_FALSE(fs::exists(todayCache()));
  expectNobody();
  EXPECT_EQ(till::textpl::trim(stored("JK", "PASWORD")), "tajne") << "nothing written";

  // With the day's cache erased, a new session has no login to suggest.
  LoginSession next;
  ASSERT_TRUE(next.open());
  EXPECT_EQ(next.initialLogin(), "") << "the next dialog of the day starts empty";
}

TEST_F(Login, ATwoLetterLoginDoesNotFindALongerOneThatBeginsWithIt) {
  addUser({.kod = "ABCD", .pasword = "x"});
  LoginSession s;
  ASSERT_TRUE(s.open());
  s.leaveLogin("AB");
  EXPECT_EQ(s.nameLabel(), pl("nieznany użytkownik..."));
  // The password fits the row "ABCD", but the key "AB  " does not find it. An unknown login clears
  // the fields and waits, whereas a wrong password ends the session.
  s.confirm("AB", "x", "");
  EXPECT_FALSE(s.finished()) << "the dialog waits";
  EXPECT_TRUE(s.fieldsCleared());
  EXPECT_EQ(s.focus(), LoginSession::Focus::Login);
  EXPECT_TRUE(messages().empty());
  s.cancel();
  expectNobody();
}

TEST_F(Login, ABlockedUserIsRefusedWhenTypedFromTheCacheAndAtConfirmation) {
  addUser({.kod = "BL", .acc = "BLOKADA", .pasword = "x"});
  addUser({.kod = "BK", .acc = "K,BLOKADA", .pasword = "x"});
  addUser({.kod = "OK", .acc = "K", .pasword = "x"});
  writeMem(todayCache(), {textVar("day_has_login", "BL")});

  // The block has to hold on each of these ways into the session, not just when the login field is
  // left.
  enum class Path { Typed, Cached, ConfirmedDirectly, AfterAValidLogin };
  struct Case {
    const char* login;
    Path path;
  };
  const Case cases[] = {{"BK", Path::Typed},
                        {"BL", Path::Cached},
                        {"BL", Path::ConfirmedDirectly},
                        {"BK", Path::AfterAValidLogin}};
  for (const Case& c : cases) {
    // The message list grows across the four passes, so each pass checks for one more than before.
    const size_t before = messages().size();
    LoginSession s;
    ASSERT_TRUE(s.open());
    switch (c.path) {
      case Path::Typed: s.leaveLogin(c.login); break;
      case Path::Cached:
        ASSERT_EQ(s.initialLogin(), "BL");
        s.leaveLogin(s.initialLogin());
        break;
      case Path::ConfirmedDirectly: s.confirm(c.login, "x", ""); break;
      case Path::AfterAValidLogin:
        // A valid login is identified first and then replaced. The rights must be looked up again
        // for the second one, or the earlier approval would carry over.
        s.leaveLogin("OK");
        ASSERT_FALSE(s.finished());
        s.leaveLogin(c.login);
        break;
    }
    EXPECT_TRUE(s.finished()) << c.login;
    EXPECT_FALSE(s.succeeded()) << c.login;
    ASSERT_EQ(messages().size(), before + 1) << c.login;
    EXPECT_EQ(messages().back().text, pl("Twój identyfikator został zablokowany przez administratora..."));
    EXPECT_EQ(messages().back().title, pl("Nic z tego..."));
    EXPECT_EQ(messages().back().timeout, 4000ms);
    expectNobody();
  }
  // A refused user gets no log-in stamp.
  EXPECT_TRUE(row("BL")["LOG_IN"].asDateTime().isEmpty());
}

TEST_F(Login, EmptyLoginOrPasswordAsksForBothAndWaits) {
  addUser({.kod = "JK", .pasword = "x"});
  LoginSession s;
  ASSERT_TRUE(s.open());
  // A password of blanks counts as missing, just like the empty login in the next call. Neither
  // ends the session, so two messages are expected.
  s.confirm("JK", "   ", "");
  s.confirm("", "x", "");
  EXPECT_FALSE(s.finished());
  ASSERT_EQ(messages().size(), 2u);
  for (const auto& m : messages()) {
    EXPECT_EQ(m.text, pl("Musisz podać identyfikator i hasło... (jeśli nie znasz, wciśnij ESC)"));
    EXPECT_EQ(m.title, "Nic z tego");
  }
  EXPECT_EQ(s.focus(), LoginSession::Focus::Login);
}

TEST_F(Login, WithoutTheUsersTableTheDialogDoesNotAppear) {
  fs::remove(kodyPath());
  someoneLoggedIn();
  LoginSession s;
  EXPECT_FALSE(s.open());
  // A failed open() already leaves the session finished, so a caller has no dialog to show and
  // nothing to cancel.
  EXPECT_TRUE(s.finished());
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back().text, pl("Nie udało się otworzyć pliku haseł w lokalizacji: c:\\zoru\\dane"));
  EXPECT_EQ(messages().back().title, pl("Spróbuj ponownie..."));
  EXPECT_EQ(messages().back().timeout, 4000ms);
  expectNobody();
}

TEST_F(Login, CancellingAfterIdentificationLeavesNobody) {
  addUser({.kod = "JK", .acc = "A,D", .pasword = "x", .folder = "c:\\jk\\"});
  someoneLoggedIn();
  LoginSession s;
  ASSERT_TRUE(s.open());
  s.leaveLogin("JK");
  // Cancelling also removes the user who was logged in before the dialog appeared; it does not
  // restore them.
  s.cancel();
  EXPECT_TRUE(s.finished());
  EXPECT_FALSE(s.succeeded());
  expectNobody();
  EXPECT_TRUE(messages().empty());
}

// ---- the day login cache ---------------------------------------------------

TEST_F(Login, ASuccessfulLogInKeepsOnlyTodaysCacheFileWithTheLoginAlone) {
  addUser({.kod = "JK", .pasword = "x"});
  // Two files of earlier days, one with its extension in capitals, must both go. The text file
  // shows that the clean-up goes by the extension and spares the rest of the folder.
  writeMem(logs_ / "20231013.has", {textVar("day_has_login", "OLD")});
  writeMem(logs_ / "20231001.HAS", {textVar("day_has_login", "OLD")});
  std::ofstream(logs_ / "notes.txt") << "kept";

  LoginSession s;
  ASSERT_TRUE(s.open());
  EXPECT_EQ(s.initialLogin(), "");
  s.confirm("jk ", "x", "");
  ASSERT_TRUE(s.succeeded());

  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(logs_)) files.push_back(e.path().filename().string());
  // The directory iterator gives no fixed order, so the names are sorted before the comparison.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"20231014.has", "notes.txt"}));
  auto vars = readMem(todayCache());
  ASSERT_EQ(vars.size(), 1u);
  // The login was typed as "jk " and is cached trimmed and in capitals.
  EXPECT_EQ(vars["DAY_HAS_LOGIN"].value.asText(), "JK");
}

TEST_F(Login, ACacheFileHoldingAPasswordIsRewrittenAtOnceWithTheLoginAlone) {
  addUser({.kod = "JK", .pasword = "x"});
  writeMem(todayCache(), {textVar("day_has_login", "JK  "), textVar("day_has_pass", "x")});
  LoginSession s;
  // Opening alone must rewrite the file. No confirmation follows in this test, so the password
  // entry is gone even if the user never logs in.
  ASSERT_TRUE(s.open());
  EXPECT_EQ(s.initialLogin(), "JK");
  auto vars = readMem(todayCache());
  EXPECT_EQ(vars.count("DAY_HAS_PASS"), 0u);
  EXPECT_EQ(vars["DAY_HAS_LOGIN"].value.asText(), "JK");
}

TEST_F(Login, WithoutTheCacheFolderNothingIsCachedOrCreated) {
  addUser({.kod = "JK", .pasword = "x"});
  LoginSession s;
  ASSERT_TRUE(s.open());
  s.confirm("JK", "x", "");
  ASSERT_TRUE(s.succeeded());
  // The log-in still succeeds without the folder; caching is skipped and the folder is not made.
  EXPECT_FALSE(fs::exists(logs_));
  EXPECT_FALSE(fs::exists(driveC_ / "pelnor"));
}

}  // namespace
}  // namespace userstest
