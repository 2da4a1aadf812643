// The common initialisation: VAT rates by the day and the German marker, the
// version and geometry families, the installation's data and the captions.

#include "framework/settings/common_init.h"

#include <set>

#include "framework/settings/families.h"
#include "tests/framework_settings/framework_fixture.h"

using namespace till;
using namespace fwtest;

namespace {

// Runs the common initialisation inside a fresh start folder. Files and clock have to be prepared
// before init(), since that is when they are read. A failed init() marks the test as failed but
// returns only from the helper.
class CommIni : public Run {
 protected:
  void init() {
    MemStatus st = commini::comm_ini();
    ASSERT_TRUE(st.ok()) << st.message();
  }
};

// A day, whether the German marker exists, and the three rates and the rate list expected for
// them.
struct VatCase {
  const char* what;
  int y, m, d;
  bool german;
  int a, b, c;
  const char* lista;
};

// The parameter is added as a separate interface, so plain tests can go on using CommIni without
// one.
class VatRates : public CommIni, public ::testing::WithParamInterface<VatCase> {};

}  // namespace

TEST_P(VatRates, FollowTheClockAndTheGermanMarker) {
  const VatCase& c = GetParam();
  // Replaces the day set by the fixture, and must come before init(), which picks the rates and
  // glob_dzis by the clock.
  Clock::set(*DateTime::fromParts(day(c.y, c.m, c.d), 12, 0, 0));
  // The marker is found whatever the letter case of its name.
  if (c.german) writeAll(data_ / "Lang.Ger", "");
  init();
  EXPECT_EQ(globals::integer("glob_vat_a"), c.a);
  EXPECT_EQ(globals::integer("glob_vat_b"), c.b);
  EXPECT_EQ(globals::integer("glob_vat_c"), c.c);
  EXPECT_EQ(globals::text("glob_vat_lista"), c.lista);
  EXPECT_EQ(globals::date("glob_dzis"), day(c.y, c.m, c.d));
}

// The rates change between 31 December 2010 (22, 7, 3) and 1 January 2011 (23, 8, 5). With the
// marker the day makes no difference in either case, and as the third rate is 0 the list holds a
// single 00.
INSTANTIATE_TEST_SUITE_P(Days, VatRates,
                         ::testing::Values(VatCase{"Before2011", 2010, 12, 31, false, 22, 7, 3, "22,07,03,00,-1,-2"},
                                           VatCase{"From2011", 2011, 1, 1, false, 23, 8, 5, "23,08,05,00,-1,-2"},
                                           VatCase{"GermanOld", 2005, 6, 1, true, 19, 7, 0, "19,07,00,-1,-2"},
                                           VatCase{"GermanNew", 2023, 3, 14, true, 19, 7, 0, "19,07,00,-1,-2"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CommIni, CreatesOnlyTheRateTableNamesAndLoadsTheOthersWhenPresent) {
  init();
  // Of all the settings families a start in an empty folder writes just this file; the other
  // values come from their defaults, such as the blank kk_numer of 13 characters.
  EXPECT_EQ(dataFiles(), std::vector<std::string>{"TAB_KUR.MEM"});
  EXPECT_EQ(globals::text("ver_nr"), "v.1.44p");
  EXPECT_EQ(globals::text("kk_numer"), std::string(13, ' '));
}

TEST_F(CommIni, AnOlderVersionFileShowsThatVersionForTheRun) {
  // The file replaces ver_nr and ver_dat, while ap_ver keeps the program's own version.
  writeMem(data_ / "version.mem", {textVar("ver_nr", "v.1.40a"), textVar("ver_dat", "2020.01.02")});
  init();
  EXPECT_EQ(globals::text("ver_nr"), "v.1.40a");
  EXPECT_EQ(globals::text("ver_dat"), "2020.01.02");
  EXPECT_EQ(globals::text("ap_ver"), "v.1.44p");
}

TEST_F(CommIni, FrameLookRaisesTheTopAndLeftAndKeepsTheSavedSize) {
  init();
  commini::FrameLook look = commini::frameLook();
  EXPECT_EQ(std::vector<int>({look.top, look.left, look.height, look.width}), std::vector<int>({100, 20, 60, 750}));
  EXPECT_EQ(look.caption, "Pelnor-ZORU v.1.44p");
  EXPECT_EQ(look.minWidth, 450);

  // Clears the values of the first run, so the second init() starts afresh with the saved file.
  // Its zero position is raised to 100 and 20, but the size 600 by 1200 stays as saved.
  globals::reset();
  writeMem(data_ / "SCR.MEM", {numVar("scr_t", 0), numVar("scr_l", 0), numVar("scr_h", 600), numVar("scr_w", 1200)});
  init();
  look = commini::frameLook();
  EXPECT_EQ(std::vector<int>({look.top, look.left, look.height, look.width}), std::vector<int>({100, 20, 600, 1200}));
}

TEST_F(CommIni, OwnerLinesAreTrimmedAndMakeTheInterimCaption) {
  writeAll(install_,
           "[owner]\nline_adr1 =  Auto-Łódź  \nline_adr2 = ul. Polna 1\nline_adr3 = 00-001 Miasto\n"
           "tkb_cent_adr = Centrala\n");
  init();
  EXPECT_EQ(globals::text("line_adr1"), cp("Auto-Łódź"));
  EXPECT_EQ(globals::text("tkb_cent_adr"), "Centrala");
  EXPECT_EQ(commini::interimCaption(), cp("(Pelnor-ZORU v.1.44p) (Auto-Łódź ul. Polna 1 00-001 Miasto)"));

  // Set after init() and still effective, because the caption is put together from the globals at
  // each call.
  globals::setText("line_biuro", "1");
  EXPECT_EQ(commini::interimCaption(),
            cp("(Pelnor-ZORU v.1.44p biuro rachunkowe) (Auto-Łódź ul. Polna 1 00-001 Miasto)"));
}

TEST_F(CommIni, LeadServiceAddressIsOnTheInstallationsServer) {
  writeAll(install_, "[services]\nlead_host = crm.example.net\n");
  init();
  // The STP family is started separately, after init(), and its address is built around the host
  // from the installation file.
  MemStatus st = settings::startFamily(*settings::family("STP"), commini::startInputs());
  ASSERT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(globals::text("stp_qlr_adr"), "https://crm.example.net/WS/PelNor.cfc?wsdl");
}

TEST(Families, EveryDeclarationBelongsToItsOwnFamilyAndToNoOther) {
  // Lives across all families and stores upper-case names, so a name repeated in another family or
  // in other letter case is caught.
  std::set<std::string> seen;
  for (const settings::FamilyDef& f : settings::families()) {
    SCOPED_TRACE(f.key);
    // Stays empty for an override file, which skips the pattern checks on its names but must be
    // load-only.
    std::optional<MemPattern> p;
    if (!f.isOverrideFile()) {
      p = MemPattern::parse(f.pattern);
      ASSERT_TRUE(p);
    } else {
      EXPECT_EQ(f.mode, settings::StartMode::LoadOnly);  // never written
    }
    for (const settings::SettingDef& d : f.vars) {
      EXPECT_TRUE(seen.insert(memUpper(d.name)).second) << d.name << " declared twice";
      if (p) {
        EXPECT_TRUE(p->matches(d.name)) << d.name;
      }
      // Other families' patterns never take it, so a save writes it once.
      for (const settings::FamilyDef& g : settings::families())
        if (&g != &f && !g.isOverrideFile()) {
          EXPECT_FALSE(MemPattern::parse(g.pattern)->matches(d.name)) << d.name;
        }
      if (f.place == settings::FamilyPlace::DataFolder) {
        EXPECT_FALSE(globals::isProgramGlobal(d.name)) << d.name;
      }
      // Holds both ways: a number needs a width, and any other type must not have one.
      EXPECT_EQ(d.type() == ValueType::Number, d.width > 0) << d.name;
    }
  }
}
