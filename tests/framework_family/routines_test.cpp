/*
 * Exercises the attendance register, the contact-task helpers, the walk along replacement parts
 * and the numbered colours. Table-based tests build small tables in a test folder, set the clock
 * and the text globals the routines read, call a routine and then read back the rows it left.
 * Clock, globals and selected work area are shared state, so each test sets what it depends on
 * before the call. Where a routine works from a current row, the test positions the table first.
 */
#include <gtest/gtest.h>

#include "framework/family/routines.h"
#include "framework/settings/globals.h"
#include "rest_fixture.h"

namespace {

using namespace resttest;
using namespace till::framework;
using F = till::tables::FieldSpec;
using Kind = AttendanceOutcome::Kind;

// Sets the program's clock for whatever runs next. The parse result is dereferenced unchecked, so
// the text must be a valid moment in the form 2023.03.14 08:00:00.
void at(const char* t) { till::Clock::set(*till::DateTime::parse(t)); }

// ---- attendance ----------------------------------------------------------------

class Attendance : public Folder {
 protected:
  // The base set-up comes first, because the tables are made in the folder it prepares. Area 3 is
  // selected just before openAttendance() so that a test can tell whether opening the register
  // moved the selection.
  void SetUp() override {
    Folder::SetUp();
    kody = makeTable("KODY.DBF", {F{"KOD", 'C', 4}, F{"IMIE", 'C', 12}, F{"NAZWISKO", 'C', 25}}, "KODY", 44);
    addRow(*kody, {{"KOD", txt("AB")}, {"IMIE", txt("Anna")}, {"NAZWISKO", txt(pl("Bąk"))}});
    addRow(*kody, {{"KOD", txt("CD")}, {"IMIE", txt("Cezary")}, {"NAZWISKO", txt("Dudek")}});
    till::tables::workAreas().select(3);
    lob = openAttendance();
    ASSERT_NE(lob, nullptr);
  }
  // The register takes its user from the global has_user, not from an argument, so this has to run
  // before rej_ob(). An empty login yields NoUser.
  void logAs(const char* login) { till::globals::setText("has_user", login); }
  till::tables::Table* kody = nullptr;
  till::tables::Table* lob = nullptr;
};

TEST_F(Attendance, TheTableIsCreatedInTheDataFolderAndOpenedUnderItsAliasKeepingTheSelection) {
  EXPECT_TRUE(fs::exists(dir / "OBECNOSC.DBF"));
  EXPECT_EQ(till::tables::workAreas().selected(), 3);
  EXPECT_EQ(till::tables::workAreas().areaOf("LOB"), 45);
  EXPECT_EQ(openAttendance(), lob);  // opened once
}

// One attempt at the register and the answer expected. Steps share one table and run in order, so
// an accepted step changes what the later ones may do.
struct Step {
  const char* user;
  const char* time;
  const char* dir;
  Kind kind;
  const char* refusal;  // UTF-8
};

TEST_F(Attendance, EntriesAndExitsFollowTheRulesOfTheRegister) {
  const char* exitFirst = "Żeby WEJŚĆ należy najpierw WYJŚĆ";
  const char* enterFirst = "Żeby WYJŚĆ należy najpierw WEJŚĆ";
  const char* minute = "Pomiędzy zapisami tego samego użytkownika musi upłynąć co najmniej jedna minuta";
  // Refusals leave no trace for later steps. AB enters at 08:00:00; 59 seconds later the exit
  // fails on the minute rule. At 08:01:00 the full minute has passed, so a second entry is refused
  // for its direction instead, and the exit at that same second is accepted. The next exit at
  // 09:00:00 fails because AB is already out.
  const Step steps[] = {
      {"AB", "2023.03.14 08:00:00", "O", Kind::Refused, enterFirst},
      {"AB", "2023.03.14 08:00:00", "I", Kind::Accepted, ""},
      {"CD", "2023.03.14 08:00:20", "I", Kind::Accepted, ""},  // another user does not count
      {"AB", "2023.03.14 08:00:59", "O", Kind::Refused, minute},
      {"AB", "2023.03.14 08:01:00", "I", Kind::Refused, exitFirst},
      {"AB", "2023.03.14 08:01:00", "O", Kind::Accepted, ""},
      {"AB", "2023.03.14 09:00:00", "O", Kind::Refused, enterFirst},
      {"AB", "2023.03.15 07:00:00", "O", Kind::Refused, enterFirst},  // a new day starts afresh
      {"AB", "2023.03.15 07:00:00", "I", Kind::Accepted, ""},
      {"", "2023.03.15 08:00:00", "I", Kind::NoUser, ""},
  };
  for (const Step& s : steps) {
    logAs(s.user);
    at(s.time);
    AttendanceOutcome out = rej_ob(s.dir);
    EXPECT_EQ(out.kind, s.kind) << s.user << " " << s.time << " " << s.dir;
    // The expected text is converted from UTF-8 before it is compared. For accepted steps and for
    // NoUser the refusal must be empty.
    EXPECT_EQ(out.refusal, pl(s.refusal)) << s.time;
  }
  // Of the ten steps four were accepted, and just those four are stored, in the order they were
  // made.
  std::vector<AttendanceRecord> rows = admin_opc();
  ASSERT_EQ(rows.size(), 4u);
  // The user comes back padded to the field's width, so "AB" is read as four characters.
  EXPECT_EQ(rows[0].user, "AB  ");
  EXPECT_EQ(rows[0].dir, "I");
  EXPECT_EQ(rows[0].time.toText(), "2023.03.14 08:00:00");
  EXPECT_EQ(rows[1].user, "CD  ");
  EXPECT_EQ(rows[2].dir, "O");
  EXPECT_EQ(rows[2].time.toText(), "2023.03.14 08:01:00");
  EXPECT_EQ(rows[3].time.toText(), "2023.03.15 07:00:00");
  // The first and the last record must be unlocked again once rej_ob() has returned.
  EXPECT_FALSE(lob->isLocked(1) || lob->isLocked(4));
}

TEST_F(Attendance, TheListShowsTodaysRecordsWithNamesAndTimesInTheirColumns) {
  // This entry has no exit. It neither blocks the entry of the next morning nor shows up in the
  // list, which holds the current day only.
  at("2023.03.13 16:00:00");
  logAs("AB");
  ASSERT_EQ(rej_ob("I").kind, Kind::Accepted);
  at("2023.03.14 08:00:00");
  ASSERT_EQ(rej_ob("I").kind, Kind::Accepted);
  // A login unknown to KODY is still registered; its line merely has an empty name.
  logAs("ZZ");  // not in the users table
  ASSERT_EQ(rej_ob("I").kind, Kind::Accepted);
  logAs("AB");
  at("2023.03.14 16:30:05");
  ASSERT_EQ(rej_ob("O").kind, Kind::Accepted);

  // Each line holds name, entry time and exit time, with one of the two times left empty. An exit
  // gets a line of its own and is not joined to its entry.
  EXPECT_EQ(ref_ob(), (std::vector<AttendanceLine>{{pl("Anna Bąk"), "08:00:00", ""},
                                                   {"", "08:00:00", ""},
                                                   {pl("Anna Bąk"), "", "16:30:05"}}));
}

TEST_F(Attendance, TheAdministratorsListHoldsTheLastTenRecords) {
  logAs("AB");
  // Entries and exits alternate two minutes apart, from 08:00 to 08:22, so neither the direction
  // rule nor the minute rule refuses any. Of the 12 records the list drops the first two and keeps
  // 3 to 12, oldest first.
  for (int i = 0; i < 12; ++i) {
    const int minute = i * 2;
    at(("2023.03.14 08:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":00").c_str());
    ASSERT_EQ(rej_ob(i % 2 ? "O" : "I").kind, Kind::Accepted) << i;
  }
  std::vector<AttendanceRecord> rows = admin_opc();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front().recno, 3u);
  EXPECT_EQ(rows.back().recno, 12u);
}

TEST(AttendanceTimers, OnStartsTheThreeTimersAndAnythingElseStopsThem) {
  AttendanceTimers on = ref_tim("ON");
  EXPECT_EQ(on.clockMs, 250);
  EXPECT_EQ(on.listMs, 20000);
  EXPECT_EQ(on.autoCloseMs, 100000);
  AttendanceTimers off = ref_tim("OFF");
  EXPECT_EQ(off.clockMs + off.listMs + off.autoCloseMs, 0);
}

// ---- contact tasks -----------------------------------------------------------------

TEST(ContactTasks, CategoryNamesAndTheirFallbacks) {
  // With the globals cleared, op_kat3 is the one category text set here. That is why fun_crmk(3)
  // shows it while fun_crmk(11) falls back to the undefined text. The def_kat and def_skat names
  // asked for here come without any global being set.
  till::globals::reset();
  till::globals::setText("op_kat3", "oferta");
  EXPECT_EQ(def_kat(1), pl("follow-up po sprzedaży"));
  EXPECT_EQ(def_kat(12), pl("wpłata zaliczki"));
  EXPECT_EQ(def_kat(13), "brak definicji -     13");
  EXPECT_EQ(def_skat(4), pl("kont.po jeździe próbn."));
  EXPECT_EQ(def_skat(15), pl("podzięk.za zakup"));
  EXPECT_EQ(def_skat(0), "niezdefiniowany - 0");
  EXPECT_EQ(fun_crmk(3), " [ 3]  oferta");
  EXPECT_EQ(fun_crmk(11), "niezdefiniowana");
}

TEST(ContactTasks, RowColoursByStatusAndDueMoment) {
  at("2023.03.14 12:00:00");
  const till::Date today = till::Clock::today();
  struct Case {
    const char* status;
    till::Date due;
    const char* time;
    const char* system;
    Rgb colour;
  };
  // The clock stands at noon. For NEW the day decides first: yesterday is red even at 23:00, and
  // tomorrow is green even at 00:00. Only on the day itself does the time count, 11:59 being
  // overdue and 12:30 still ahead. The two OLD rows differ in the system alone, and so does their
  // colour.
  const Case cases[] = {
      {"NEW", today.addDays(-1), "23:00", "VHX", {255, 0, 0}},
      {"NEW", today, "11:59", "VHX", {192, 128, 0}},
      {"NEW", today, "12:30", "VHX", {255, 255, 0}},
      {"NEW", today.addDays(1), "00:00", "VHX", {0, 255, 0}},
      {"AKT", today, "", "", {0, 255, 255}},
      {"DEL", today, "", "", {192, 192, 192}},
      {"OLD", today, "", "WKX", {255, 255, 255}},
      {"OLD", today, "", "IVX", {240, 240, 240}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fun_kol_stat(c.status, c.due, c.time, c.system), c.colour) << c.status << " " << c.time;
  // The clock outlives the test, so it is released here; otherwise later tests would still run at
  // this noon.
  till::Clock::reset();
}

TEST(ContactTasks, AFirstContactNeedsAMomentAndNoneBeforeTheDay) {
  const till::Date d = *till::Date::parse("2023.03.14");
  const till::DateTime none, before = *till::DateTime::parse("2023.03.13 23:59:59"),
                             on = *till::DateTime::parse("2023.03.14 00:00:00");
  // With no moment at all the answer is false. Midnight of the day itself counts as on the day,
  // while one second earlier, in any case as the third moment, spoils the answer even though the
  // first moment is fine.
  EXPECT_FALSE(test_first_c(none, none, none, d));
  EXPECT_TRUE(test_first_c(none, on, none, d));
  EXPECT_FALSE(test_first_c(on, none, before, d));
}

class TaskCopy : public Folder {};

TEST_F(TaskCopy, CopiesTheTaskRowWithItsRowNumberAndTypeAndSelectsTheSourceAgain) {
  const char* names[] = {"time_rej", "user_rej", "kontrahent", "ktr_opis", "kontr_lok", "system", "status", "osoba",
                         "tel_osoba", "tresc", "tresc_akt", "tresc_kon", "termin", "termin_g", "przeznacz",
                         "pracownik", "prac_opis", "kategoria", "sub_kat", "kat_opis", "priorytet", "dotyczy",
                         "poziom", "jak_in", "jak_out", "user_upd", "time_upd", "czas", "klasa_1", "klasa_2",
                         "klasa_3", "klasa_4", "klasa_5", "zlecenie", "kontr_kat", "time_prev", "time_next",
                         "time_kon"};
  std::vector<F> fields;
  for (const char* n : names) fields.push_back(F{n, 'C', 6});
  auto* src = makeTable("CRM.DBF", fields, "CRM", 70);
  // Added after the source table was made, so only the target has these two fields: the number of
  // the copied row and the task type.
  fields.push_back(F{"REKORD", 'N', 8});
  fields.push_back(F{"TYP_CRM", 'C', 3});
  auto* dst = makeTable("CRM_TMP.DBF", fields, "CRM_TMP", 71);
  addRow(*src, {{"status", txt("NEW")}});
  addRow(*src, {{"status", txt("AKT")}, {"tresc", txt("oferta")}, {"time_kon", txt("x")}});
  // The second row is made current so that a copy of the first row, or a wrong REKORD, would show.
  ASSERT_TRUE(src->goTo(2).isOk());
  till::globals::setText("glob_tcrm", "VHX");
  till::tables::workAreas().select(70);

  ASSERT_TRUE(czyt_crm("CRM", "CRM_TMP"));
  EXPECT_EQ(till::tables::workAreas().selected(), 70);
  ASSERT_EQ(dst->recCount(), 1u);
  EXPECT_EQ(text(*dst, "STATUS"), "AKT   ");
  EXPECT_EQ(text(*dst, "TRESC"), "oferta");
  EXPECT_EQ(text(*dst, "TIME_KON"), "x     ");
  EXPECT_EQ(dst->value(std::string_view("REKORD")).asNumber(), Decimal::fromInt(2));
  EXPECT_EQ(text(*dst, "TYP_CRM"), "VHX");

  // TYP_CRM holds three characters and this value has four. The copy must fail as a whole and
  // leave no half-filled row, so the count stays at 1.
  till::globals::setText("glob_tcrm", "VHXX");  // wider than its field
  EXPECT_FALSE(czyt_crm("CRM", "CRM_TMP"));
  EXPECT_EQ(dst->recCount(), 1u);
}

// ---- replacement parts ---------------------------------------------------------------

class Chain : public Folder {
 protected:
  // ZAMIEN links a part to its replacement, CENNIK gives names and indexes, and ZMN_TMP receives
  // the result. The single CN row is made current here; parts found in CENNIK are listed with its
  // supplier, the others with the supplier of their ZAMIEN row.
  void SetUp() override {
    Folder::SetUp();
    zam = makeTable("ZAMIEN.DBF",
                    {F{"KOD_PROD", 'C', 5}, F{"KOD_PROD_Z", 'C', 5}, F{"INDEKS_Z", 'N', 6}, F{"DOSTAWCA", 'C', 6},
                     F{"CENAZ", 'N', 10, 2}},
                    "zamien", 80);
    cnz = makeTable("CENNIK.DBF", {F{"KOD_PROD", 'C', 5}, F{"NAZWA", 'C', 10}, F{"INDEKS", 'N', 6}}, "CNZ", 81);
    cn = makeTable("CN.DBF", {F{"DOSTAWCA", 'C', 6}}, "CN", 82);
    tmp = makeTable("ZMN_TMP.DBF",
                    {F{"INDEKS", 'N', 6}, F{"NAZWA", 'C', 10}, F{"KOD_PROD", 'C', 5}, F{"DOSTAWCA", 'C', 6},
                     F{"CENAZ", 'N', 10, 2}, F{"LEV", 'N', 2}, F{"REKORD", 'N', 6}},
                    "zmn_tmp", 83);
    addRow(*cn, {{"DOSTAWCA", txt("CNSUP")}});
    ASSERT_TRUE(cn->goTo(1).isOk());
  }
  void replaced(const char* from, const char* to, const char* price = "1") {
    addRow(*zam, {{"KOD_PROD", txt(from)}, {"KOD_PROD_Z", txt(to)}, {"DOSTAWCA", txt("ZSUP")}, {"CENAZ", num(price)}});
  }
  // A result row as read back, texts still padded to field width. The defaulted comparison lets
  // whole lists be checked at once.
  struct Listed {
    std::string code, name, supplier;
    int64_t index, level, recno;
    bool operator==(const Listed&) const = default;
  };
  std::vector<Listed> listed() {
    std::vector<Listed> out;
    // Leaves the table past its last row, so a test that reads a field afterwards has to go to the
    // top again.
    for (till::tables::Status s = tmp->goTop(); s && !tmp->eof(); s = tmp->skip())
      out.push_back({text(*tmp, "KOD_PROD"), text(*tmp, "NAZWA"), text(*tmp, "DOSTAWCA"),
                     tmp->value(std::string_view("INDEKS")).asNumber().toInt64(),
                     tmp->value(std::string_view("LEV")).asNumber().toInt64(),
                     tmp->value(std::string_view("REKORD")).asNumber().toInt64()});
    return out;
  }
  till::tables::Table *zam = nullptr, *cnz = nullptr, *cn = nullptr, *tmp = nullptr;
};

TEST_F(Chain, FollowsEveryReplacementDepthFirstAndEndsACycle) {
  addRow(*cnz, {{"KOD_PROD", txt("D")}, {"NAZWA", txt("Part D")}, {"INDEKS", num("44")}});
  addRow(*cnz, {{"KOD_PROD", txt("B")}, {"NAZWA", txt("Part B")}, {"INDEKS", num("22")}});
  // From A the walk takes B (level 1), D (2) and A again (3). That second A finds B already listed
  // and goes on to C (4), whose B is listed too. Back at the start, C is not listed again, which
  // is why it stands at level 4 and not 1. D and B are rows 1 and 2 of CENNIK; A and C are missing
  // there and get "---" and zeros.
  replaced("A", "B", "10.50");
  replaced("A", "C");
  replaced("B", "D");
  replaced("D", "A");
  replaced("C", "B");

  ASSERT_TRUE(get_in_z("A"));
  EXPECT_EQ(listed(), (std::vector<Listed>{{"B    ", "Part B    ", "CNSUP ", 22, 1, 2},
                                           {"D    ", "Part D    ", "CNSUP ", 44, 2, 1},
                                           {"A    ", "---       ", "ZSUP  ", 0, 3, 0},
                                           {"C    ", "---       ", "ZSUP  ", 0, 4, 0}}));
  ASSERT_TRUE(tmp->goTop().isOk());
  EXPECT_EQ(tmp->value(std::string_view("CENAZ")).asNumber(), dec("10.50"));
  // The nesting counter is a global, so it must be back at 0 or the next walk would start too
  // deep.
  EXPECT_EQ(till::globals::integer("glob_level"), 0);
}

TEST_F(Chain, StopsTenLevelsDeep) {
  // Twelve links lead from P0 to P12. The start itself is not listed, so ten levels give P1 to
  // P10, and P11 and P12 are cut off.
  for (int i = 0; i < 12; ++i) replaced(("P" + std::to_string(i)).c_str(), ("P" + std::to_string(i + 1)).c_str());
  ASSERT_TRUE(get_in_z("P0"));
  std::vector<Listed> rows = listed();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.back().code, "P10  ");
  EXPECT_EQ(rows.back().level, 10);
  EXPECT_EQ(till::globals::integer("glob_level"), 0);
}

// ---- colours -------------------------------------------------------------------------

TEST(Colours, ANumberedColourIsHeldToTheByteRange) {
  till::globals::reset();
  // Each part of colour 3 comes from its own global: 300 is cut to 255, -5 is raised to 0 and 7
  // stays. Number 0 and an empty number give the light grey.
  till::globals::setInt("kol_3r", 300);
  till::globals::setInt("kol_3g", -5);
  till::globals::setInt("kol_3b", 7);
  EXPECT_EQ(line_kol("3"), (Rgb{255, 0, 7}));
  EXPECT_EQ(line_kol("0"), (Rgb{240, 240, 240}));
  EXPECT_EQ(line_kol(""), (Rgb{240, 240, 240}));
}

}  // namespace
