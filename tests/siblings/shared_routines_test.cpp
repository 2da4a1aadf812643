// The arrears line, the day-type month record and the small carried
// helpers, over real tables built in the sandbox.

#include <QFile>

#include <fstream>

#include "framework/settings/globals.h"
#include "platform/tables/index_maint.h"
#include "siblings/shared_routines.h"
#include "tests/siblings/siblings_fixture.h"

namespace sibtest {
namespace {

namespace sib = till::siblings;
using till::testsupport::pl;

// Character fields come back padded with blanks to their full width, so an empty day has to be
// trimmed before it can be compared with "". A value of nothing but blanks gives npos and returns
// the empty string.
std::string trimmed(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

// Four key columns followed by three columns for each of 31 days, 97 in all: D_01, OD_01, DO_01 up
// to D_31, OD_31, DO_31. Each record has room for 31 days whatever the month, so shorter months
// leave the tail blank.
std::vector<tables::FieldSpec> dayFields() {
  std::vector<tables::FieldSpec> f{{"ROK", 'N', 4}, {"MIESIAC", 'N', 2}, {"TYP_GRAF", 'C', 1}, {"KOD", 'N', 8}};
  for (int d = 1; d <= 31; ++d) {
    // The zero padding has to agree with two() in DayTypes, which builds the same column names
    // when reading.
    const std::string n = (d < 10 ? "0" : "") + std::to_string(d);
    f.push_back({"D_" + n, 'C', 1});
    f.push_back({"OD_" + n, 'C', 5});
    f.push_back({"DO_" + n, 'C', 5});
  }
  return f;
}

class Arrears : public SiblingRun {
 protected:
  // The base set-up must run first, because build() takes its target from folders_, which is
  // filled there.
  void SetUp() override {
    SiblingRun::SetUp();
    Options o;
    o.withRegister = true;
    o.odbCent = true;
    whx_ = build(Db::Whx, o);
  }
  // Leaves area 222 selected, so a test that checks whether the caller's area is kept must select
  // another one afterwards.
  void openOdc() {
    ASSERT_TRUE(tables::workAreas().select(222));
    ASSERT_TRUE(tables::workAreas().use(tableIn(folders_.whx, "odb_cent").string(), tables::Access::Shared, "ODC"));
  }
  // Puts the same number in NIP and NIP_0, and due[b] in ZALEGA_b, so the position in the array is
  // the bracketed number expected in the arrears line.
  void addBalance(const char* nip, const char* name, std::array<const char*, 5> due) {
    Row r{{"NIP", C(nip)}, {"NIP_0", C(nip)}, {"NAZWA_1", C(name)}};
    for (int b = 0; b < 5; ++b) r.push_back({"ZALEGA_" + std::to_string(b), M(due[b])});
    ASSERT_TRUE(whx_.add("odb_cent", r)) << whx_.error();
  }
  SiblingDb whx_;
};

TEST_F(Arrears, LineByBranchesAndTheCallersAreaKept) {
  addBalance("1234567890", "Firma Jeden", {"0", "150.00", "0", "0", "0"});
  addBalance("5550001111", "Firma Dwa", {"0", "0", "0", "0", "0"});
  addBalance("7770002222", "Firma Trzy", {"100", "0", "-100", "0", "0"});
  addBalance("", "Bez numeru", {"5", "0", "0", "0", "0"});
  openOdc();
  // An area other than 222 and without a table of its own, so a routine that forgot to switch back
  // would show up in selected().
  ASSERT_TRUE(tables::workAreas().select(5));
  const std::string none = pl(" - brak zaległości płatniczych");
  // Zero amounts are left out of the line, and dashes and blanks in the number asked for are
  // ignored, so "555-000-11 11" finds 5550001111. Firma Trzy has 100 and -100: both are printed,
  // yet they add up to zero, so the line still ends with the no-arrears text.
  struct Case {
    const char* nip;
    std::string want;
  } cases[] = {
      {"1234567890", pl("Centr.baz.dan.> Firma Jeden   [1] 150.00 zł, ") + "\r\n\r\n"},
      {"555-000-11 11", "Centr.baz.dan.> Firma Dwa   " + none + "\r\n\r\n"},
      {"7770002222", pl("Centr.baz.dan.> Firma Trzy   [0] 100.00 zł, [2] -100.00 zł, ") + none + "\r\n\r\n"},
      {"9999999999", ""},
      {"", ""},  // a card without a tax number is not the balance row without one
      {" - ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sib::fun_zaleg(c.nip), c.want) << c.nip;
    EXPECT_EQ(tables::workAreas().selected(), 5) << c.nip;
  }
  // With the table closed, a number that was found before gives an empty line, and area 5 must
  // still be the selected one.
  tables::workAreas().closeArea(222);
  EXPECT_EQ(sib::fun_zaleg("1234567890"), "");
  EXPECT_EQ(tables::workAreas().selected(), 5);
}

// A DAY table of the family's layout with its tag 1.
class DayTypes : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    const std::string path = (root_ / "day.dbf").string();
    std::unique_ptr<tables::Table> t;
    ASSERT_TRUE(tables::Table::create(path, dayFields(), {}, &t));
    // The key is fixed in width because str() pads on the left: 2024, 3, "F", 0 becomes "2024 3F
    // 0". The tag is built and the table closed before it is reopened shared under its alias.
    ASSERT_TRUE(tables::createTag(*t, {"DAY1", "str(rok,4)+str(miesiac,2)+typ_graf+str(kod,8)", ""}));
    ASSERT_TRUE(t->close());
    ASSERT_TRUE(tables::workAreas().select(30));
    ASSERT_TRUE(tables::workAreas().use(path, tables::Access::Shared, "DAY"));
    ASSERT_TRUE(tables::workAreas().select(4));
  }
  // DAY must be open here; the test that closes area 30 therefore doesn't use this helper.
  tables::Table& day() { return *tables::workAreas().byAlias("DAY"); }
  // Reads the current record of DAY, so the tests rely on dod_kal_m leaving the table on the month
  // it has just added or found.
  std::string text(std::string_view field) { return day().value(field).asText(); }
  static std::string two(int d) { return (d < 10 ? "0" : "") + std::to_string(d); }
};

TEST_F(DayTypes, FirmMonthByWeekdaysAndHolidays) {
  ASSERT_TRUE(sib::dod_kal_m(2024, 3, "F", 0));
  EXPECT_EQ(tables::workAreas().selected(), 4);
  EXPECT_EQ(day().order(), 0);
  EXPECT_EQ(day().recCount(), 1u);
  for (int d = 1; d <= 31; ++d) {
    // Days count from Monday as 1, so 6 is Saturday and 7 is Sunday; 3 March 2024 gives 7.
    const int weekday = Date::fromYmd(2024, 3, d)->dayOfWeek();
    const char* kind = weekday == 7 ? "S" : weekday == 6 ? "W" : "R";
    const char* from = weekday == 7 ? "00:00" : weekday == 6 ? "10:00" : "08:00";
    const char* to = weekday == 7 ? "00:00" : weekday == 6 ? "14:00" : "16:00";
    EXPECT_EQ(text("D_" + two(d)), kind) << d;
    EXPECT_EQ(text("OD_" + two(d)), from) << d;
    EXPECT_EQ(text("DO_" + two(d)), to) << d;
  }
  // The Sundays are written out by hand so that the result doesn't rest on dayOfWeek() alone.
  for (int d : {3, 10, 17, 24, 31}) EXPECT_EQ(text("D_" + two(d)), "S") << d;

  ASSERT_TRUE(sib::dod_kal_m(2024, 5, "F", 0));
  // 1 and 3 May 2024 are a Wednesday and a Friday, so their "S" can come from the holidays alone;
  // Thursday the 2nd between them stays an ordinary day.
  for (int d : {1, 3}) EXPECT_EQ(text("D_" + two(d)), "S") << d;
  EXPECT_EQ(text("D_02"), "R");

  // February of a leap year: the days after the 29th stay empty.
  ASSERT_TRUE(sib::dod_kal_m(2024, 2, "F", 0));
  EXPECT_EQ(text("D_29"), "R");
  EXPECT_EQ(trimmed(text("D_30")), "");
  EXPECT_EQ(trimmed(text("OD_31")), "");
}

TEST_F(DayTypes, SecondCallAppendsNothingAndOtherTypesCopyTheFirm) {
  ASSERT_TRUE(sib::dod_kal_m(2024, 3, "F", 0));
  ASSERT_TRUE(day().replace("D_04", Value::text("X")));  // the firm's own change is copied
  ASSERT_TRUE(sib::dod_kal_m(2024, 3, "F", 0));
  EXPECT_EQ(day().recCount(), 1u);
  // The order was 0 after a month was added; finding an existing one leaves tag 1 set, with the
  // table on the record found.
  EXPECT_EQ(day().order(), 1);
  EXPECT_EQ(day().recno(), 1u);

  ASSERT_TRUE(sib::dod_kal_m(2024, 3, "P", 42));
  EXPECT_EQ(day().recCount(), 2u);
  EXPECT_EQ(day().recno(), 2u);
  EXPECT_EQ(text("TYP_GRAF"), "P");
  EXPECT_EQ(day().value("KOD").asNumber(), Decimal::fromInt(42));
  // 4 March 2024 is a Monday and would be "R" if worked out afresh, so "X" proves the copy.
  EXPECT_EQ(text("D_04"), "X");
  EXPECT_EQ(text("D_03"), "S");
  EXPECT_EQ(tables::workAreas().selected(), 4);
  ASSERT_TRUE(sib::dod_kal_m(2024, 3, "P", 42));
  EXPECT_EQ(day().recCount(), 2u);

  // Without the firm's month it is made first, then copied.
  ASSERT_TRUE(sib::dod_kal_m(2024, 4, "D", 7));
  // Two March records plus the firm's April and its copy make four, and the copy is the current
  // one. 7 April 2024 is a Sunday.
  EXPECT_EQ(day().recCount(), 4u);
  EXPECT_EQ(text("TYP_GRAF"), "D");
  EXPECT_EQ(text("D_07"), "S");
}

// A closed DAY table counts as success, not failure, and the selected area is still kept.
TEST_F(DayTypes, NothingWithoutTheTable) {
  tables::workAreas().closeArea(30);
  EXPECT_TRUE(sib::dod_kal_m(2024, 3, "F", 0));
  EXPECT_EQ(tables::workAreas().selected(), 4);
}

class Carried : public SiblingRun {
 protected:
  void write(const fs::path& p, const std::string& bytes) {
    // Binary mode keeps the line ends exactly as each case spells them. The stream closes on
    // return, so the bytes are on file before the routine reads them.
    std::ofstream f(p, std::ios::binary);
    f << bytes;
  }
};

TEST_F(Carried, KoVhx) {
  // The result runs from the first # to the last one, so an inner # stays in it. A single # or a
  // text as short as "ABC" gives an empty result.
  struct Case {
    const char* line;
    const char* want;
  } cases[] = {
      {"poz #WVWZZZ1JZXW000001# dalej", "WVWZZZ1JZXW000001"},
      {"#ABCDEFGHIJ#", "ABCDEFGHIJ"},
      {"x#ABCDEFGHIJ#KLMNOP#", "ABCDEFGHIJ#KLMNOP"},
      {"#ABC#", ""},
      {"bez znaku", ""},
      {"#ABCDEFGHIJ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(sib::ko_vhx(c.line), c.want) << c.line;
}

TEST_F(Carried, CheckSum) {
  // "     1ab": five blanks, "1", "a", "b" = 160 + 49 + 97 + 98 = 404;
  // "xxxxxx" = 720; "000000ab" = 288 + 195 = 483.
  struct Case {
    const char* name;
    std::string body;
    const char* all;
    bool want;
  } cases[] = {
      {"counted", "     1ab\r\n     1 C_SUM=         404\r\n", "N", true},
      {"trailing blanks cut, LF only", "     1ab   \n     1 C_SUM=         404\n", "N", true},
      {"unnumbered and zero lines skipped", "     1ab\r\nxxxxxx\r\n000000ab\r\n     1 C_SUM=         404", "N", true},
      {"all lines but blank heads", "     1ab\r\nxxxxxx\r\n      zz\r\n     2 C_SUM=        1124\r\n", "T", true},
      {"zero line counted with T", "000000ab\r\n     1 C_SUM=         483\r\n", "T", true},
      {"wrong sum", "     1ab\r\n     1 C_SUM=         405\r\n", "N", false},
      {"wrong count", "     1ab\r\n     2 C_SUM=         404\r\n", "N", false},
      {"no control line", "     1ab\r\n", "N", false},
  };
  for (const Case& c : cases) {
    // The file is written to the data folder, which is the current one, so the bare name passed
    // below finds it.
    write(data_ / "sum.txt", c.body);
    EXPECT_EQ(sib::check_c_sum("sum.txt", c.all), c.want) << c.name;
  }
  EXPECT_FALSE(sib::check_c_sum("missing.txt"));
}

TEST_F(Carried, InfoOdz) {
  const std::string path = (root_ / "odz.dbf").string();
  std::unique_ptr<tables::Table> t;
  ASSERT_TRUE(tables::Table::create(
      path,
      {{"INDEKS", 'C', 10}, {"ODZ_0_KS", 'N', 10, 2}, {"ODZ_1_KS", 'N', 10, 2}, {"ODZ_2_KS", 'N', 10, 2},
       {"ODZ_3_KS", 'N', 10, 2}, {"ODZ_4_KS", 'N', 10, 2}},
      {}, &t));
  ASSERT_TRUE(tables::createTag(*t, {"ODZ1", "indeks", ""}));
  ASSERT_TRUE(t->close());
  // ODZ_3_KS is left unset and ODZ_2_KS is negative; neither appears in the expected texts. 1.25
  // is there to show rounding to one decimal, 1.3.
  ASSERT_TRUE(addRowsTo(path, {{{"INDEKS", C("A1")}, {"ODZ_0_KS", M("2")}, {"ODZ_1_KS", M("1.25")},
                                {"ODZ_2_KS", M("-3")}, {"ODZ_4_KS", M("10")}}}, nullptr));
  EXPECT_EQ(sib::info_odz("A1"), "");  // not open
  ASSERT_TRUE(tables::workAreas().select(40));
  ASSERT_TRUE(tables::workAreas().use(path, tables::Access::Shared, "ODZ"));
  ASSERT_TRUE(tables::workAreas().select(3));
  // The 4 ends up as the 27th character, after 26 blanks. Column 4, holding 10, is listed with
  // "TAK" and left out with "NIE".
  globals::setText("std_param", std::string(25, ' ') + " 4");
  struct Case {
    const char* key;
    const char* own;
    const char* want;
  } cases[] = {
      {"A1", "NIE", " 2.0(0) 1.3(1)"},
      {"A1", "TAK", " 2.0(0) 1.3(1) 10.0(4)"},
      {"B2", "NIE", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sib::info_odz(c.key, c.own), c.want) << c.key << c.own;
    EXPECT_EQ(tables::workAreas().selected(), 3);
  }
}

TEST_F(Carried, DelFilesOnlyInTheFolderByPattern) {
  const fs::path dir = data_ / "tmp";
  fs::create_directories(dir / "SUB");
  // Upper and lower case are mixed on purpose, since patterns match regardless of case. a1.tmpx
  // checks that the pattern must cover the whole name.
  for (const char* n : {"a1.TMP", "B22.tmp", "keep.txt", "a1.tmpx"}) write(dir / n, "x");
  write(dir / "SUB" / "c.tmp", "x");
  write(data_ / "out.tmp", "x");
  sib::del_files("tmp", "*.tmp");
  EXPECT_FALSE(fs::exists(dir / "a1.TMP"));
  EXPECT_FALSE(fs::exists(dir / "B22.tmp"));
  EXPECT_TRUE(fs::exists(dir / "keep.txt"));
  EXPECT_TRUE(fs::exists(dir / "a1.tmpx"));
  EXPECT_TRUE(fs::exists(dir / "SUB" / "c.tmp"));
  EXPECT_TRUE(fs::exists(data_ / "out.tmp"));

  write(dir / "k1.txt", "x");
  sib::del_files("tmp", "?1.TXT");
  EXPECT_FALSE(fs::exists(dir / "k1.txt"));
  EXPECT_TRUE(fs::exists(dir / "keep.txt"));

  // A pattern that carries a folder part deletes nothing, whichever slash it uses, and a folder
  // that doesn't exist is passed over quietly.
  for (const char* p : {"..\\*.tmp", "../out.tmp", "SUB\\*"}) sib::del_files("tmp", p);
  sib::del_files("missing", "*");
  EXPECT_TRUE(fs::exists(data_ / "out.tmp"));
  EXPECT_TRUE(fs::exists(dir / "SUB" / "c.tmp"));
}

TEST_F(Carried, DelFtpHandsTheSlotItsValues) {
  globals::setText("con_name", "ftp.example");
  globals::setText("con_uid", "kasa");
  globals::setText("con_pwd", "tajne");
  globals::setText("con_fol", "/pub/");
  sib::del_ftp("a.txt");  // no slot: nothing happens
  std::vector<std::string> got;
  // The handler writes to got by reference, so it has to be taken out again before this test ends.
  sib::setFtpDeleteHandler([&](const std::string& h, const std::string& u, const std::string& p,
                               const std::string& r) {
    got = {h, u, p, r};
    return true;
  });
  sib::del_ftp("a.txt");
  sib::setFtpDeleteHandler({});
  // The last value is the folder joined directly to the file name: "/pub/" + "a.txt".
  EXPECT_EQ(got, (std::vector<std::string>{"ftp.example", "kasa", "tajne", "/pub/a.txt"}));
  EXPECT_TRUE(ui_.calls().empty());
}

}  // namespace
}  // namespace sibtest
