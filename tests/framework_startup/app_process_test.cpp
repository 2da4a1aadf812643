// Real copies of the testable program, answered from a script, in temporary start and
// data folders with the C: drive mapped into the test's folder.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

#include "framework/users/users.h"
#include "platform/base/secret.h"
#include "platform/tables/table.h"
#include "start_support.h"

namespace starttest {
namespace {



bool has(const std::vector<Shown>& shown, const std::string& kind, const std::string& title, const std::string& text) {
  for (const auto& s : shown)
    if (s.kind == kind && s.title == title && s.text == text) return true;
  return false;
}
int failures(const std::vector<Shown>& shown) {
  return static_cast<int>(std::count_if(shown.begin(), shown.end(), [](const Shown& s) { return s.kind == "FAIL"; }));
}
std::string exitOf(const std::vector<Shown>& shown) {
  for (const auto& s : shown)
    if (s.kind == "exit") return s.text;
  return "(none)";
}

class AppProcess : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    if (!QFileInfo::exists(program())) GTEST_SKIP() << "built without the testable program (TILL_TEST_HOOKS)";
  }
};

TEST_F(AppProcess, AFirstStartAsksForTheDataFolderAndCreatesItWithItsSettings) {
  std::vector<Shown> shown = runCopy({"sysdir ok", "menu Zakończenie pracy"});
  const fs::path data = start_ / "dane";
  EXPECT_EQ(compact(shown), (std::vector<std::string>{
                                "sysdir|Parametry początkowe|" + data.string(),
                                "message|UWAGA|Skorzystaj z opcji 'weryfikacja struktur",
                                "menu||Zakończenie pracy",
                                "exit||plain",
                            }));
  EXPECT_EQ(readMem(start_ / "TILL_APP.MEM")["SYS_DIR"].value.asText(), data.string());
  EXPECT_EQ(namesIn(data), (std::vector<std::string>{"AKT_DAY.MEM", "BANK.MEM", "FISK.MEM", "KURSY.MEM", "NAL.MEM",
                                                     "RODO.MEM", "SPATHS.MEM", "STD.MEM", "STP.MEM", "TAB_KUR.MEM",
                                                     "VTST.MEM", "WALUTY.MEM", "WIEK.MEM", "ZORU.MEM", "doks"}));
  EXPECT_TRUE(fs::is_directory(data / "doks"));
}

TEST_F(AppProcess, NoDataFolderAtTheFirstStartEndsWithWcisnijEnter) {
  // "Rezygnacja": nothing written; "Gotowe" with an empty field: an empty
  // folder in the pointer file, so the next start asks again.
  std::vector<Shown> shown = runCopy({"sysdir cancel"}, "cancel");
  EXPECT_TRUE(has(shown, "message", "Niezdefiniowany folder systemu TILL_APP", "Wcisnij ENTER...")) << compact(shown)[0];
  EXPECT_EQ(exitOf(shown), "no-data-folder");
  EXPECT_EQ(namesIn(start_), std::vector<std::string>{});

  shown = runCopy({"sysdir text"}, "empty");
  EXPECT_TRUE(has(shown, "message", "Niezdefiniowany folder systemu TILL_APP", "Wcisnij ENTER..."));
  EXPECT_EQ(readMem(start_ / "TILL_APP.MEM")["SYS_DIR"].value.asText(), "");

  shown = runCopy({"sysdir cancel"}, "again");
  EXPECT_EQ(shown.front().kind, "sysdir");
  EXPECT_EQ(failures(shown), 0);
}

TEST_F(AppProcess, AStoredDataFolderThatCannotBeCreatedIsNamedAndAskedForAgain) {
  writeAll(start_ / "plik", "not a folder");
  const fs::path bad = start_ / "plik" / "dane";
  pointTo(bad);
  // Refused, then the dialog proposes the stored folder; "Rezygnacja" ends.
  std::vector<Shown> shown = runCopy({"sysdir cancel"});
  EXPECT_TRUE(has(shown, "message", "Niezdefiniowany folder systemu TILL_APP",
                  "Nie można utworzyć foldera danych: " + bad.string()))
      << (shown.empty() ? "" : compact(shown)[0]);
  EXPECT_TRUE(has(shown, "sysdir", "Parametry początkowe", bad.string()));
  EXPECT_EQ(exitOf(shown), "data-folder-failed");
  EXPECT_EQ(failures(shown), 0);

  // A folder that can be made, given in the dialog, replaces the stored one.
  const fs::path good = start_ / "dane";
  shown = runCopy({"sysdir text " + good.string(), "menu Zakończenie pracy"}, "corrected");
  EXPECT_EQ(exitOf(shown), "plain");
  EXPECT_EQ(failures(shown), 0);
  EXPECT_EQ(readMem(start_ / "TILL_APP.MEM")["SYS_DIR"].value.asText(), good.string());
  EXPECT_TRUE(fs::is_directory(good / "doks"));
}

TEST_F(AppProcess, AFirstStartOnAnUnmappedDriveIsRefusedAndTheNextStartAsksAgain) {
  std::vector<Shown> shown = runCopy({"sysdir text D:\\dane"}, "unmapped");
  ASSERT_FALSE(shown.empty());
  int refusals = 0;
  for (const auto& s : shown)
    if (s.kind == "message" && s.title == "Niezdefiniowany folder systemu TILL_APP") ++refusals;
  EXPECT_EQ(refusals, 1) << compact(shown)[0];
  EXPECT_EQ(exitOf(shown), "data-folder-failed");
  EXPECT_FALSE(fs::exists(start_ / "TILL_APP.MEM"));

  shown = runCopy({"sysdir cancel"}, "next");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().kind, "sysdir");
  EXPECT_EQ(failures(shown), 0);
}

TEST_F(AppProcess, OnlyTheExactExitRewritesTheSavedGeometryWhichComesBackLimited) {
  const fs::path data = start_ / "dane";
  pointTo(data);
  writeMem(data / "SCR.MEM", {numVar("scr_h", 600), numVar("scr_w", 1200), numVar("scr_t", 0), numVar("scr_l", 0)});
  const std::string before = readAll(data / "SCR.MEM");

  std::vector<Shown> shown = runCopy({"menu Zakończenie pracy"}, "plain");
  EXPECT_EQ(exitOf(shown), "plain");
  EXPECT_EQ(readAll(data / "SCR.MEM"), before);

  shown = runCopy({"menu Zakończenie pracy programu - dokładne"}, "exact");
  EXPECT_EQ(exitOf(shown), "exact");
  auto scr = readMem(data / "SCR.MEM");
  EXPECT_EQ(scr["SCR_H"].value.asNumber().toInt64(), 50);
  EXPECT_EQ(scr["SCR_W"].value.asNumber().toInt64(), 800);
  EXPECT_EQ(scr["SCR_T"].value.asNumber().toInt64(), 100);
  EXPECT_EQ(scr["SCR_L"].value.asNumber().toInt64(), 20);
  EXPECT_EQ(failures(shown), 0);
}

// A database made by the structure tool, with one user of the cash desk.
class CashStart : public AppProcess {
 protected:
  void SetUp() override {
    AppProcess::SetUp();
    if (IsSkipped()) return;
    data_ = start_ / "dane";
    pointTo(data_);
    writeAll(install_, "[owner]\nline_adr1 = Salon \nline_adr2 = Ulica 1\nline_adr3 = Miasto\n");
    std::vector<Shown> shown =
        runCopy({"menu Struktura baz danych", "phrase Jt7d", "phrase NOWY-ID-1", "phrase NOWY-ID-1"}, "tool");
    ASSERT_EQ(exitOf(shown), "tool");
    std::unique_ptr<till::tables::Table> kody;
    ASSERT_TRUE(till::tables::Table::open((data_ / "KODY.DBF").string(), {}, &kody).isOk());
    ASSERT_TRUE(kody->appendBlank().isOk());
    for (const auto& [field, value] : {std::pair{"KOD", "JK"}, std::pair{"IMIE", "Jan"},
                                       std::pair{"NAZWISKO", "Kowalski"}, std::pair{"ACC_MOD", "K,A,D"}})
      ASSERT_TRUE(kody->replace(field, till::Value::text(value)).isOk()) << field;
    ASSERT_TRUE(
        kody->replace("PASWORD", till::Value::text(till::framework::passwordStoredForm("haslo-1"))).isOk());
    ASSERT_TRUE(kody->replace("KASA", till::Value::number(till::Decimal::fromInt(2))).isOk());
    ASSERT_TRUE(kody->close().isOk());
  }

  // The rows of STAN_KAS as "desk date amount".
  std::vector<std::string> balances() const {
    std::unique_ptr<till::tables::Table> t;
    std::vector<std::string> out;
    if (!till::tables::Table::open((data_ / "STAN_KAS.DBF").string(), {.access = till::tables::Access::ReadOnly}, &t)
             .isOk())
      return out;
    for (auto st = t->goTop(); st && !t->eof(); st = t->skip())
      out.push_back(t->value("KASA").asNumber().toString() + " " + t->value("DATA").asDate().toText() + " " +
                    t->value("KWOTA").asNumber().toFixed(2));
    return out;
  }

  fs::path data_;
};

TEST_F(CashStart, StartOpensTheWindowOnceRollsTheBalancesAndItsExitLeavesPlainly) {
  writeMem(data_ / "SCR.MEM", {numVar("scr_h", 600), numVar("scr_w", 1200), numVar("scr_t", 0), numVar("scr_l", 0)});
  const std::string screen = readAll(data_ / "SCR.MEM");
  std::vector<Shown> shown = runCopy(
      {"menu 1 - START - ZORU", "login jk haslo-1", "menu 1 - START - ZORU", "click bt_end"}, "start");
  EXPECT_EQ(compact(shown), (std::vector<std::string>{
                                "menu||1 - START - ZORU",
                                "login|Logowanie użytkownika systemu ZORU|jk",
                                "wait||Inicjowanie modułu ZORU, czekaj...",
                                "waitclear||",
                                "menu||1 - START - ZORU",
                                "click|Pelnor-ZORU   v.1.44p    Salon Ulica 1 Miasto |bt_end",
                                "exit||plain",
                            }));
  std::vector<std::string> rows = balances();
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows.front(), "1 2023.03.14 0.00");
  EXPECT_EQ(rows.back(), "24 2023.03.14 0.00");
  EXPECT_EQ(readMem(data_ / "AKT_DAY.MEM")["AKT_DAY"].value.asDate().toText(), "2023.03.14");
  EXPECT_EQ(readAll(data_ / "SCR.MEM"), screen);

  // The same day again: the balances stay as they are. A log-out that ends
  // with nobody releases the window, and START then asks for the log-in.
  shown = runCopy({"menu 1 - START - ZORU", "login jk haslo-1", "click Command2", "login cancel",
                   "menu 1 - START - ZORU", "login jk haslo-1", "click bt_end"},
                  "again");
  EXPECT_EQ(compact(shown), (std::vector<std::string>{
                                "menu||1 - START - ZORU",
                                "login|Logowanie użytkownika systemu ZORU|jk",
                                "wait||Inicjowanie modułu ZORU, czekaj...",
                                "waitclear||",
                                "click|Pelnor-ZORU   v.1.44p    Salon Ulica 1 Miasto |Command2",
                                "login|Logowanie użytkownika systemu ZORU|cancel",
                                "menu||1 - START - ZORU",
                                "login|Logowanie użytkownika systemu ZORU|jk",
                                "wait||Inicjowanie modułu ZORU, czekaj...",
                                "waitclear||",
                                "click|Pelnor-ZORU   v.1.44p    Salon Ulica 1 Miasto |bt_end",
                                "exit||plain",
                            }));
  EXPECT_EQ(balances().size(), 24u);
}

TEST_F(CashStart, TwoCopiesStartingAtOnceStoreEveryDesksDayOnce) {
  const fs::path other = root_ / "start2";
  fs::create_directories(other);
  fs::copy_file(start_ / "TILL_APP.MEM", other / "TILL_APP.MEM");
  const std::vector<std::string> script = {"menu 1 - START - ZORU", "login jk haslo-1", "menu Zakończenie pracy"};
  auto a = startCopy(start_, script, "a");
  auto b = startCopy(other, script, "b");
  for (auto* p : {a.get(), b.get()}) {
    EXPECT_TRUE(p->waitForFinished(30000)) << "a copy did not end";
    if (p->state() != QProcess::NotRunning) p->kill(), p->waitForFinished(2000);
    EXPECT_EQ(p->exitCode(), 0);
  }
  for (const char* tag : {"a", "b"}) {
    const std::vector<Shown> shown = shownIn(tag);
    EXPECT_EQ(exitOf(shown), "plain") << tag;
    EXPECT_EQ(failures(shown), 0) << tag;
    EXPECT_TRUE(has(shown, "wait", "", "Inicjowanie modułu ZORU, czekaj...")) << tag;
    // A copy kept waiting past the lock's wait is told so and stores nothing.
    for (const Shown& s : shown)
      if (s.kind == "message")
        EXPECT_EQ(s.text, "Dane są w tej chwili zmieniane na innym stanowisku, spróbuj ponownie...") << tag;
  }
  std::vector<std::string> rows = balances();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
  EXPECT_EQ(rows.size(), 24u);
}

TEST_F(CashStart, ACancelledLogInOrAMissingTableOpensNothing) {
  std::vector<Shown> shown = runCopy({"menu 1 - START - ZORU", "login cancel", "menu Zakończenie pracy"}, "cancel");
  EXPECT_EQ(compact(shown), (std::vector<std::string>{
                                "menu||1 - START - ZORU",
                                "login|Logowanie użytkownika systemu ZORU|cancel",
                                "menu||Zakończenie pracy",
                                "exit||plain",
                            }));
  EXPECT_TRUE(balances().empty());
  EXPECT_FALSE(fs::exists(data_ / "AKT_DAY.MEM") &&
               readMem(data_ / "AKT_DAY.MEM")["AKT_DAY"].value.asDate().toText() == "2023.03.14");

  fs::remove(data_ / "READ_ZAL.DBF");
  shown = runCopy({"menu 1 - START - ZORU", "login jk haslo-1", "menu Zakończenie pracy"}, "missing");
  bool told = false;
  for (const Shown& s : shown) told = told || (s.kind == "message" && s.text.rfind("Brak pliku: ", 0) == 0);
  EXPECT_TRUE(told) << compact(shown).size();
  EXPECT_EQ(exitOf(shown), "plain");
  EXPECT_EQ(failures(shown), 0);
  EXPECT_TRUE(balances().empty());
}

TEST_F(AppProcess, TheStructureToolFromTheMenuBuildsTheDatabaseAndEndsTheProgram) {
  const fs::path data = start_ / "dane";
  pointTo(data);
  // A fresh installation has no identifier: the shipped one is refused, a
  // new one is typed twice and opens the tool at once.
  std::vector<Shown> shown = runCopy(
      {"menu Struktura baz danych", "phrase Jt7d", "phrase NOWY-ID-1", "phrase NOWY-ID-1"}, "tool");
  EXPECT_TRUE(has(shown, "message", "Nic z tego...", "Nowa wartość musi mieć co najmniej 8 znaków."));
  EXPECT_TRUE(has(shown, "message", "Gotowe...", "Operacja zakończona, uruchom program ponownie..."))
      << compact(shown).back();
  EXPECT_EQ(exitOf(shown), "tool");
  const std::string ini = readAll(install_);
  EXPECT_NE(ini.find("line_haslo = $argon2id$"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("NOWY"), std::string::npos);
  EXPECT_TRUE(fs::exists(data / "ZORU.DBC"));
  EXPECT_TRUE(fs::exists(data / "OPER_KAS.DBF"));
  EXPECT_EQ(failures(shown), 0);

  // From then on the new identifier is asked for, and the shipped one opens
  // nothing.
  shown = runCopy({"menu Struktura baz danych", "phrase jt7d", "menu Zakończenie pracy"}, "shipped");
  EXPECT_EQ(exitOf(shown), "plain");
  EXPECT_EQ(failures(shown), 0);
  shown = runCopy({"menu Struktura baz danych", "phrase nowy-id-1"}, "again");
  EXPECT_TRUE(has(shown, "message", "Gotowe...", "Operacja zakończona, uruchom program ponownie..."));
  EXPECT_EQ(exitOf(shown), "tool");
  EXPECT_EQ(failures(shown), 0);
}

// A system-wide file of another owner, which the test account cannot change
// (made by root only: no other account can give a file away).
class SystemWide : public AppProcess {
 protected:
  void SetUp() override {
    AppProcess::SetUp();
    if (IsSkipped()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another owner";
    systemInstall_ = root_ / "etc" / "install.ini";
  }
  void writeSystemFile(const std::string& text) {
    writeAll(systemInstall_, text);
    ASSERT_EQ(::chmod(systemInstall_.c_str(), 0644), 0);
    ASSERT_EQ(::chown(systemInstall_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(systemInstall_.parent_path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(systemInstall_.parent_path().c_str(), 65534, 65534), 0);
  }
};

TEST_F(SystemWide, TheSystemFilesIdentifierOpensAndTheAccountsOwnSecretsDoNot) {
  pointTo(start_ / "dane");
  const std::string hash = till::hashSecret("SYSTEMOWY-1");
  writeSystemFile("[owner]\nline_adr1 = Firma ogolna\n[secrets]\nline_haslo = " + hash + "\n");
  writeAll(install_, "[secrets]\nline_haslo = KONTOWY-12\n");
  std::vector<Shown> shown =
      runCopy({"menu Struktura baz danych", "phrase KONTOWY-12", "menu Zakończenie pracy"}, "account");
  EXPECT_EQ(exitOf(shown), "plain");
  EXPECT_FALSE(fs::exists(start_ / "dane" / "ZORU.DBC"));
  shown = runCopy({"menu Struktura baz danych", "phrase systemowy-1"}, "system");
  EXPECT_EQ(exitOf(shown), "tool");
  EXPECT_TRUE(fs::exists(start_ / "dane" / "ZORU.DBC"));
  EXPECT_EQ(failures(shown), 0);
}

TEST_F(SystemWide, ASystemFileWithoutAnIdentifierOpensNothingAndIsLeftAlone) {
  pointTo(start_ / "dane");
  writeSystemFile("[owner]\nline_adr1 = Firma ogolna\n");
  const std::string before = readAll(systemInstall_);
  std::vector<Shown> shown = runCopy({"menu Struktura baz danych", "menu Zakończenie pracy"}, "none");
  EXPECT_EQ(exitOf(shown), "plain");
  bool told = false;
  for (const Shown& s : shown)
    if (s.kind == "message" && s.text.find("może zmienić tylko jego właściciel") != std::string::npos) told = true;
  EXPECT_TRUE(told) << compact(shown).size();
  EXPECT_EQ(readAll(systemInstall_), before);
  EXPECT_FALSE(fs::exists(start_ / "dane" / "ZORU.DBC"));
}

TEST_F(AppProcess, AStartDuringABreakIsRefusedWithKod1AfterTheWholeStartUp) {
  const fs::path data = start_ / "dane";
  pointTo(data);
  writeAll(data / "STOP.KAS", "1");
  std::vector<Shown> shown = runCopy({});
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0].title, "UWAGA");  // the start-up ran to its end first
  EXPECT_EQ(shown[1].kind + "|" + shown[1].title + "|" + shown[1].text,
            "message|TRWA KRÓTKA PRZERWA TECHNICZNA (kod.1)|Przepraszam ale spróbuj ponownie za kilka minut...");
  EXPECT_EQ(exitOf(shown), "watcher");
  EXPECT_EQ(readAll(data / "STOP.KAS"), "1");
}

TEST_F(AppProcess, TwoRunningCopiesAnswerABreakRequestCountDownAndEnd) {
  // Data folder on the mapped C: drive, STOP.KAS in the drive's root. Each
  // look moves the copy's test clock one minute on, so twenty minutes pass
  // in a few dozen looks of 40 ms.
  const fs::path data = drive_c_ / "kasa" / "dane";
  pointTo(data);
  fs::create_directories(data);
  writeAll(drive_c_ / "STOP.KAS", "0");
  auto a = startCopy(start_, {}, "a", "40,40,60");
  auto b = startCopy(start_, {}, "b", "40,40,60");
  for (auto* p : {a.get(), b.get()}) {
    EXPECT_TRUE(p->waitForFinished(15000)) << "a copy did not end";
    if (p->state() != QProcess::NotRunning) p->kill(), p->waitForFinished(2000);
    EXPECT_EQ(p->exitCode(), 0);
  }
  EXPECT_EQ(readAll(drive_c_ / "STOP.KAS"), "-1");
  for (const char* tag : {"a", "b"}) {
    std::vector<Shown> shown = shownIn(tag);
    EXPECT_EQ(exitOf(shown), "watcher") << tag;
    EXPECT_EQ(failures(shown), 0) << tag;
    // The wait texts count the minutes down.
    std::vector<int> minutes;
    const std::string mark = "(pozostało minut: ";
    for (const auto& s : shown)
      if (s.kind == "wait" && s.text.find(mark) != std::string::npos)
        minutes.push_back(std::stoi(s.text.substr(s.text.find(mark) + mark.size())));
    ASSERT_FALSE(minutes.empty()) << tag;
    EXPECT_TRUE(std::is_sorted(minutes.rbegin(), minutes.rend())) << tag;
    EXPECT_LE(minutes.front(), 19) << tag;
    // A copy that did not reach its own end first was told the break began.
    const bool told = has(shown, "message", "TRWA KRÓTKA PRZERWA TECHNICZNA (kod.3)",
                          "Przepraszam ale spróbuj ponownie za kilka minut...");
    EXPECT_TRUE(told || minutes.back() <= 1) << tag;
  }
  // The copy that saw "0" first wrote the default length, which then fell.
  std::vector<Shown> first = shownIn("a");
  bool nineteen = false;
  for (const auto& s : first) nineteen = nineteen || s.text.find("(pozostało minut: 19)") != std::string::npos;
  for (const auto& s : shownIn("b")) nineteen = nineteen || s.text.find("(pozostało minut: 19)") != std::string::npos;
  EXPECT_TRUE(nineteen);
}

}  // namespace
}  // namespace starttest

namespace starttest {
namespace {

TEST_F(AppProcess, ADamagedSettingsFileEndsTheStartThroughTheErrorHandler) {
  const fs::path data = start_ / "dane";
  pointTo(data);
  writeAll(data / "STP.MEM", "to nie jest plik ustawien");
  std::vector<Shown> shown = runCopy({});
  bool reported = false;
  for (const auto& s : shown) reported = reported || (s.kind == "message" && s.title == "Uruchom program ponownie...");
  EXPECT_TRUE(reported);
  EXPECT_EQ(exitOf(shown), "fatal");
  EXPECT_EQ(readAll(data / "STP.MEM"), "to nie jest plik ustawien");
}

}  // namespace
}  // namespace starttest
