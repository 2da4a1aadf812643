// The start-up load of the settings families: which files a new data folder
// gets, the per-user copies and the letterhead fallback, what each file may
// set, the fix-ups, the reload before a save and the reload after a log-in.

#include "framework/settings/loading.h"

#include "framework/settings/common_init.h"
#include "framework/settings/families.h"
#include "tests/framework_settings/framework_fixture.h"

using namespace till;
using namespace fwtest;
using settings::SkipReason;

namespace {

class SettingsLoad : public Run {
 protected:
  // The whole start of the settings: the common initialisation, then the
  // families.
  void start() {
    MemStatus st = commini::comm_ini();
    ASSERT_TRUE(st.ok()) << st.message();
    st = settings::loadStartupSettings(commini::startInputs());
    ASSERT_TRUE(st.ok()) << st.message();
  }
};

}  // namespace

TEST_F(SettingsLoad, NewDataFolderGetsExactlyTheFourteenCreatedFiles) {
  start();
  EXPECT_EQ(dataFiles(), (std::vector<std::string>{"AKT_DAY.MEM", "BANK.MEM", "FISK.MEM", "KURSY.MEM", "NAL.MEM",
                                                   "RODO.MEM", "SPATHS.MEM", "STD.MEM", "STP.MEM", "TAB_KUR.MEM",
                                                   "VTST.MEM", "WALUTY.MEM", "WIEK.MEM", "ZORU.MEM"}));
  // Each file holds its family's defaults and nothing else.
  for (const settings::FamilyDef& f : settings::families()) {
    if (!fs::exists(data_ / f.file)) continue;
    SCOPED_TRACE(f.file);
    auto held = readMem(data_ / f.file);
    EXPECT_EQ(held.size(), f.vars.size());
    for (const settings::SettingDef& d : f.vars) {
      ASSERT_TRUE(held.count(memUpper(d.name))) << d.name;
      EXPECT_EQ(held[memUpper(d.name)].value, settings::defaultValue(d, commini::startInputs())) << d.name;
    }
  }
  // The first start's day is the rates' date; the per-user copies were not
  // written.
  EXPECT_EQ(readMem(data_ / "KURSY.MEM")["KRS_DATA"].value, Value::date(day(2023, 3, 14)));
  EXPECT_FALSE(fs::exists(drive_c_ / "FISK.MEM"));
  EXPECT_TRUE(settings::skipReport().entries().empty());
}

TEST_F(SettingsLoad, ExistingFilesAreLoadedAndAValueMissingFromThemKeepsItsDefault) {
  writeMem(data_ / "STD.MEM", {numVar("std_ikp", 5), textVar("std_ks5", "F")});
  start();
  EXPECT_EQ(globals::integer("std_ikp"), 5);
  EXPECT_EQ(globals::integer("std_ifv"), 2);
  // A value of the family that start-up does not declare is still loaded...
  EXPECT_EQ(globals::text("std_ks5"), "F");
  // ...and an existing file is not rewritten at start-up.
  EXPECT_EQ(readMem(data_ / "STD.MEM").size(), 2u);
}

TEST_F(SettingsLoad, PerUserFiscalCopyInTheMappedRootOfCWinsFromTheStart) {
  writeMem(data_ / "FISK.MEM", {textVar("fisk_opc", "T"), numVar("fisk_port", 7000)});
  // Lower-case name: files on disk are found regardless of letter case.
  writeMem(drive_c_ / "fisk.mem", {textVar("fisk_opc", "HD")});
  // Files of additional values loaded after the fiscal step do not beat the
  // user's copy, which is read once more after them.
  writeMem(data_ / "RTC.MEM", {textVar("fisk_opc", "N"), textVar("rtc_min_dat", "20200101")});
  start();
  EXPECT_EQ(globals::text("fisk_opc"), "HD");
  EXPECT_EQ(globals::integer("fisk_port"), 7000);
  EXPECT_EQ(globals::text("rtc_min_dat"), "20200101");
  // The user's copy is only read: the data folder's file keeps its value.
  EXPECT_EQ(readMem(data_ / "FISK.MEM")["FISK_OPC"].value, Value::text("T"));
}

TEST_F(SettingsLoad, SettingsFilesNeverSetTheProgramsOwnGlobals) {
  const std::vector<MemVar> intruders = {textVar("has_status", "AKSZDR"), textVar("line_haslo", "XXXX"),
                                         textVar("sys_dir", "/elsewhere"), numVar("glob_odb", 77),
                                         textVar("line_adr1", "Obcy"), textVar("fisk_ek", "T")};
  std::vector<MemVar> fisk = intruders;
  fisk.push_back(textVar("fisk_opc", "T"));
  writeMem(data_ / "FISK.MEM", fisk);
  writeMem(drive_c_ / "FISK.MEM", intruders);
  writeMem(data_ / "S_INFO.MEM", intruders);
  writeMem(data_ / "FK.MEM", intruders);
  globals::setText("sys_dir", data_.string());
  start();

  EXPECT_EQ(globals::text("has_status"), "");
  EXPECT_EQ(globals::text("sys_dir"), data_.string());
  EXPECT_EQ(globals::integer("glob_odb"), 0);
  EXPECT_EQ(globals::text("line_adr1"), "");
  EXPECT_FALSE(globals::exists("line_haslo"));
  EXPECT_FALSE(globals::exists("fisk_ek"));
  // No installation file: no identifier is chosen, and the shipped one opens nothing.
  EXPECT_EQ(installSettings().state(SecretKind::AdminId), SecretState::NotChosen);
  EXPECT_FALSE(installSettings().verifyAdminId("Jt7d"));
  EXPECT_FALSE(installSettings().verifyAdminId("XXXX"));
  EXPECT_EQ(globals::text("fisk_opc"), "T");

  // Reported once per file and name, although the user's copy is read twice.
  for (const char* file : {"FISK.MEM", "c:\\FISK.MEM", "S_INFO.MEM", "FK.MEM"})
    EXPECT_TRUE(reported(file, "HAS_STATUS", SkipReason::NotASetting)) << file;
  EXPECT_EQ(settings::skipReport().entries().size(), 4 * intruders.size());
  EXPECT_EQ(settings::skipReport().messages().size(), settings::skipReport().entries().size());
  // A later save of the family writes none of them.
  MemStatus st = settings::saveFamily(*settings::family("FISK"));
  ASSERT_TRUE(st.ok()) << st.message();
  auto saved = readMem(data_ / "FISK.MEM");
  EXPECT_FALSE(saved.count("FISK_EK"));
  EXPECT_FALSE(saved.count("HAS_STATUS"));
}

TEST_F(SettingsLoad, EachFileSetsOnlyWhatItsKindMaySet) {
  // The data folder's own file: its pattern. A per-user copy: its declared
  // variables. A file of additional values: declared settings of any family.
  writeMem(data_ / "WIEK.MEM", {numVar("wiek_1", 45), numVar("nal_sta", 0), textVar("wiek_extra", "x")});
  writeMem(drive_c_ / "FISK.MEM", {textVar("fisk_new", "x"), textVar("wiek_pth", "d:\\")});
  writeMem(data_ / "RTC.MEM", {textVar("std_nip", "111-111-11-11"), textVar("nieznana", "x")});
  start();
  EXPECT_EQ(globals::integer("wiek_1"), 45);
  EXPECT_EQ(globals::text("wiek_extra"), "x");
  EXPECT_EQ(globals::integer("nal_sta"), 1);
  EXPECT_TRUE(reported("WIEK.MEM", "NAL_STA", SkipReason::OutsideFamily));
  EXPECT_FALSE(globals::exists("fisk_new"));
  EXPECT_TRUE(reported("c:\\FISK.MEM", "FISK_NEW", SkipReason::Undeclared));
  EXPECT_EQ(globals::text("wiek_pth"), "c:\\raporty");
  EXPECT_TRUE(reported("c:\\FISK.MEM", "WIEK_PTH", SkipReason::OutsideFamily));
  EXPECT_EQ(globals::text("std_nip"), "111-111-11-11");
  EXPECT_FALSE(globals::exists("nieznana"));
  EXPECT_TRUE(reported("RTC.MEM", "NIEZNANA", SkipReason::Undeclared));
}

TEST_F(SettingsLoad, AValueOfTheWrongTypeIsSkippedAndTheDefaultStays) {
  writeMem(data_ / "STD.MEM", {textVar("std_ikp", "3"), numVar("std_nip", 5)});
  writeMem(data_ / "STP.MEM", {textVar("stp_nr_odb", "abc"), numVar("stp_nr_dst", 12)});
  start();
  EXPECT_EQ(globals::integer("std_ikp"), 2);
  EXPECT_EQ(globals::text("std_nip"), "000-000-00-00");
  EXPECT_TRUE(reported("STD.MEM", "STD_IKP", SkipReason::WrongType));
  EXPECT_EQ(globals::typeOf("stp_nr_odb"), ValueType::Number);
  EXPECT_EQ(globals::integer("stp_nr_odb"), 0);
  EXPECT_EQ(globals::integer("stp_nr_dst"), 12);

  // A code counter of the wrong type starts again at 0 even when the run had
  // a number in it before the reload.
  globals::setInt("stp_nr_odb", 40);
  MemStatus st = settings::reloadFamily(*settings::family("STP"));
  ASSERT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(globals::integer("stp_nr_odb"), 0);
}

TEST_F(SettingsLoad, EmptyRegisterFoldersFollowTheSiblingFoldersOnlyWhenTheFileWasLoaded) {
  writeMem(data_ / "SPATHS.MEM", {textVar("spth_whx", "d:\\whx"), textVar("spth_vhx", "d:\\vhx"),
                                  textVar("spth_odb", "   "), textVar("spth_typ_odb", "PNX"),
                                  textVar("spth_prc", "e:\\prc"), textVar("spth_typ_prc", "PNX")});
  start();
  EXPECT_EQ(globals::text("spth_odb"), "d:\\whx");
  EXPECT_EQ(globals::text("spth_typ_odb"), "WHX");
  EXPECT_EQ(globals::text("spth_prc"), "e:\\prc");
  EXPECT_EQ(globals::text("spth_typ_prc"), "PNX");
}

TEST_F(SettingsLoad, NewDataFolderKeepsTheRegisterFoldersEmpty) {
  start();
  EXPECT_EQ(globals::text("spth_odb"), "");
  EXPECT_EQ(globals::text("spth_typ_odb"), "WHX");
  EXPECT_EQ(globals::text("spth_prc"), "");
  EXPECT_EQ(globals::text("spth_typ_prc"), "VHX");
}

TEST_F(SettingsLoad, LetterheadFallsBackToTheVehicleSalesFileAndShowsTheOwner) {
  writeAll(install_, "[owner]\nline_adr1 =   Auto Przykład  \n");
  // The fallback lies two folders up, in the sibling's data folder, spelled
  // in another letter case than the program writes it.
  writeMem(root_ / "WIN_VHX" / "Dane" / "LOGO.MEM",
           {textVar("lh_logo1", "Inna firma"), textVar("lh_logo2", "z VHX"), textVar("lh_logo_fak", "T")});
  writeMem(drive_c_ / "LOGO.MEM", {textVar("lh_logo_fak", "N"), textVar("lh_logo_graf", "moje.jpg")});
  start();
  EXPECT_EQ(globals::text("lh_logo2"), "z VHX");
  EXPECT_EQ(globals::text("lh_logo_fak"), "N");
  EXPECT_EQ(globals::text("lh_logo_graf"), "moje.jpg");
  EXPECT_EQ(globals::text("lh_logo1"), cp("Auto Przykład"));
  EXPECT_EQ(globals::text("lh_logo3"), cp("Auto Przykład"));
  EXPECT_FALSE(fs::exists(data_ / "LOGO.MEM"));
}

TEST_F(SettingsLoad, TheDataFoldersLetterheadHidesTheFallback) {
  writeMem(data_ / "LOGO.MEM", {textVar("lh_logo2", "nasz")});
  writeMem(root_ / "win_vhx" / "dane" / "logo.mem", {textVar("lh_logo2", "z VHX"), textVar("lh_logo_db", "T")});
  start();
  EXPECT_EQ(globals::text("lh_logo2"), "nasz");
  EXPECT_EQ(globals::text("lh_logo_db"), "N");
}

TEST_F(SettingsLoad, FilesOfAdditionalValuesAreNeverWritten) {
  start();
  for (const char* key : {"FK", "RTC", "S_INFO"}) {
    EXPECT_EQ(settings::saveFamily(*settings::family(key)).error(), MemError::Invalid) << key;
    EXPECT_FALSE(fs::exists(data_ / settings::family(key)->file)) << key;
  }
}

TEST_F(SettingsLoad, ReloadBeforeSaveKeepsWhatAnotherWorkstationSaved) {
  start();
  // Another copy of the program saves a bank name meanwhile.
  auto bank = readMem(data_ / "BANK.MEM");
  bank["BNK_7"].value = Value::text("Bank siodmy");
  std::vector<MemVar> other;
  for (auto& [name, v] : bank) other.push_back(v);
  writeMem(data_ / "BANK.MEM", other);

  const settings::FamilyDef& fam = *settings::family("BANK");
  MemStatus st = settings::reloadFamily(fam);
  ASSERT_TRUE(st.ok()) << st.message();
  globals::setText("bnk_1", "Bank glowny");
  st = settings::saveFamily(fam);
  ASSERT_TRUE(st.ok()) << st.message();
  auto saved = readMem(data_ / "BANK.MEM");
  EXPECT_EQ(saved["BNK_7"].value, Value::text("Bank siodmy"));
  EXPECT_EQ(saved["BNK_1"].value, Value::text("Bank glowny"));
  EXPECT_EQ(saved.size(), 30u);
}

TEST_F(SettingsLoad, LogInReadsTheUsersCopiesFromTheUsersFolder) {
  writeAll(install_, "[owner]\nline_adr1 = Firma\n");
  writeMem(drive_c_ / "FISK.MEM", {textVar("fisk_opc", "T"), numVar("fisk_line", 48)});
  start();
  EXPECT_EQ(globals::text("fisk_opc"), "T");

  writeMem(drive_c_ / "users" / "anna" / "FISK.MEM", {textVar("fisk_opc", "HD")});
  writeMem(drive_c_ / "users" / "anna" / "LOGO.MEM", {textVar("lh_logo1", "Anna"), textVar("lh_logo2", "A")});
  globals::setText("has_folder", "C:\\USERS\\ANNA\\");
  globals::setInt("lp_fisk", 3);
  MemStatus st = settings::reloadAfterLogIn();
  ASSERT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(globals::text("fisk_opc"), "HD");
  EXPECT_EQ(globals::integer("fisk_line"), 48);  // nothing is unloaded
  EXPECT_EQ(globals::text("lh_logo2"), "A");
  EXPECT_EQ(globals::text("lh_logo1"), "Firma");
  EXPECT_EQ(globals::integer("lp_fisk"), 0);
}

TEST_F(SettingsLoad, UsersFolderWithABlankMeansTheRootOfC) {
  for (const char* folder : {"", "c:\\moje pliki\\"}) {
    globals::setText("has_folder", folder);
    EXPECT_EQ(settings::perUserFolder(), QStringLiteral("c:\\")) << folder;
  }
  globals::setText("has_folder", "d:\\anna\\");
  EXPECT_EQ(settings::perUserFolder(), QStringLiteral("d:\\anna\\"));
}

TEST_F(SettingsLoad, BeforeTheFirstLogInNobodyHasAnyRight) {
  start();
  for (const char* n : {"has_user", "has_imie", "has_nazwisko", "has_status", "has_magazyn"})
    EXPECT_EQ(globals::text(n), "") << n;
  EXPECT_EQ(globals::integer("has_kasa"), 1);
  EXPECT_EQ(globals::integer("glob_kasa"), 1);
  EXPECT_EQ(globals::text("has_folder"), "c:\\");
}

TEST_F(SettingsLoad, ADamagedFileStopsTheStartNamingItAndChangesNothingOfItsFamily) {
  writeAll(data_ / "WIEK.MEM", "this is no memory-variable file");
  MemStatus st = commini::comm_ini();
  ASSERT_TRUE(st.ok()) << st.message();
  st = settings::loadStartupSettings(commini::startInputs());
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(st.error(), MemError::Damaged);
  EXPECT_NE(st.message().find("WIEK.MEM"), std::string::npos);
  EXPECT_EQ(globals::integer("wiek_1"), 30);
  EXPECT_EQ(readAll(data_ / "WIEK.MEM"), "this is no memory-variable file");
  // The steps before it took effect; none after it ran.
  EXPECT_TRUE(fs::exists(data_ / "FISK.MEM"));
  EXPECT_FALSE(fs::exists(data_ / "NAL.MEM"));
}

TEST_F(SettingsLoad, InvoiceTitleFollowsTheDayUnlessTheTitleFileHoldsOne) {
  struct Case {
    till::Date today;
    const char* file;
    const char* title;
  };
  for (const Case& c : {Case{day(2012, 12, 31), nullptr, "FAKTURA VAT"}, Case{day(2013, 1, 1), nullptr, "FAKTURA"},
                        Case{day(2013, 1, 1), "RACHUNEK", "RACHUNEK"}}) {
    SCOPED_TRACE(c.title);
    globals::reset();
    fs::remove(data_ / "FK.MEM");
    if (c.file) writeMem(data_ / "FK.MEM", {textVar("fk_naz", c.file)});
    Clock::set(*DateTime::fromParts(c.today, 9, 0, 0));
    start();
    EXPECT_EQ(globals::text("fk_naz"), c.title);
  }
}

TEST_F(SettingsLoad, PointerFileLivesInTheStartFolderAndHoldsOnlyTheDataFolder) {
  const settings::FamilyDef& app = *settings::family("TILL_APP");
  writeMem(start_ / "till_app.mem", {textVar("sys_dir", "d:\\kasa\\dane"), textVar("has_status", "A")});
  MemStatus st = settings::startFamily(app, commini::startInputs());
  ASSERT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(globals::text("sys_dir"), "d:\\kasa\\dane");
  EXPECT_FALSE(globals::exists("has_status"));
  EXPECT_TRUE(reported((start_ / "TILL_APP.MEM").string(), "HAS_STATUS", SkipReason::NotASetting));

  globals::setText("sys_dir", "e:\\dane");
  st = settings::saveFamily(app);
  ASSERT_TRUE(st.ok()) << st.message();
  auto saved = readMem(start_ / "till_app.mem");
  EXPECT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved["SYS_DIR"].value, Value::text("e:\\dane"));
  EXPECT_FALSE(fs::exists(data_ / "TILL_APP.MEM"));
}

// Settings files as the family's programs write them: names over ten
// characters in their long-name form, an array among them. The start goes
// on, the long names reach their settings, the array is reported.
TEST_F(SettingsLoad, FamilyFilesWithLongNamesAndAnArrayStartTheProgram) {
  auto longRecord = [](const std::string& name, const std::string& text) {
    std::string h(32, '\0');
    std::memcpy(h.data(), name.data(), 10);
    h[11] = 'c';
    h[16] = static_cast<char>(text.size() + 1);
    return h + std::string{static_cast<char>(name.size()), '\0'} + name + text + std::string(1, '\0');
  };
  std::string arr(32, '\0');
  std::memcpy(arr.data(), "STP_TAB", 7);
  arr[11] = 'A';
  arr += std::string("\x01\x00\x00\x00", 4);
  std::string elem(32, '\0');
  elem[11] = 'L';
  elem[16] = 1;
  arr += elem + "\x01";
  writeAll(data_ / "STP.MEM", longRecord("STP_KNT_PRACZ", "234-1111") + arr + "\x1A");
  writeAll(data_ / "FISK.MEM", longRecord("FISK_D_NAME", "\\\\kasa\\fiskalna") + "\x1A");
  start();
  EXPECT_EQ(globals::text("stp_knt_pracz"), "234-1111");
  EXPECT_EQ(globals::text("stp_knt_pracw"), "234-0000");
  EXPECT_EQ(globals::text("fisk_d_name"), "\\\\kasa\\fiskalna");
  EXPECT_TRUE(reported("STP.MEM", "STP_TAB", SkipReason::Unreadable));
}
