// The error handler: what the user sees for each error number, which flags
// it raises, when it ends the program, and the report block it shows.

#include "framework/errors/error_handler.h"

#include <gtest/gtest.h>

#include "framework/settings/globals.h"
#include "framework/errors/table_access.h"
#include "platform/memvars/memstore.h"
#include "support.h"

namespace errtest {
namespace {

using namespace std::chrono_literals;
using till::framework::EndReason;
using till::framework::ErrorCall;
using till::framework::P_ErrHandle;
using till::tables::Answer;
using till::tables::workAreas;
using till::ui::Button;
using till::ui::Buttons;
using till::ui::Icon;
namespace g = till::globals;

using ErrorHandler = HandlerTest;

// Feeds the error handler both made-up calls and real table errors, and checks what reaches the
// user and what state is left behind. Control runs from P_ErrHandle, or from a failing table
// operation, to the globals, the scripted UI and the end request, and the tests read those
// afterwards. The glob_err flag decides how several numbers are treated, so it has to be set
// before the error is raised. A fatal error only requests the end; finishEnd then carries it out.
// The last tests cover the fixed message texts and the colour and font settings.
ErrorCall call(int number) { return {number, "opis", "linia", "proc", 7, ""}; }

TEST_F(ErrorHandler, EachNumberIsIgnoredFlaggedShownOrFatalAsTheModeFlagSays) {
  // Quiet shows nothing and raises no flag, Repeat sets rep_this without a box, Shown puts up one
  // box, and Fatal puts up one box, requests the end and runs the end hook once.
  enum Outcome { Quiet, Repeat, Shown, Fatal };
  struct Case {
    int number;
    bool globErr;
    Outcome outcome;
    // The texts and the timeout are filled in only for Shown rows; the other outcomes do not read
    // them.
    const char* text = "";   // UTF-8
    const char* title = "";  // UTF-8
    std::optional<std::chrono::milliseconds> timeout = std::nullopt;
  };
  // The same number can stand in the list twice with different outcomes. 1561, for instance, asks
  // for a repeat when glob_err is true and is fatal when it is false.
  const Case cases[] = {
      {109, true, Quiet},  {109, false, Quiet}, {1924, true, Quiet}, {3, false, Quiet},   {1429, true, Quiet},
      {1683, true, Quiet}, {39, true, Quiet},   {1558, true, Quiet}, {202, true, Quiet},  {1951, true, Quiet},
      {1733, true, Quiet}, {1881, true, Quiet}, {4277, true, Quiet}, {1929, true, Quiet}, {1707, false, Quiet},
      {114, true, Quiet},
      {1561, true, Repeat}, {2066, true, Repeat}, {1976, true, Repeat}, {41, false, Repeat},
      {1550, true, Repeat}, {1552, true, Repeat}, {1522, true, Repeat}, {1, false, Repeat},
      {108, false, Shown, "Niestety nie udało się, spróbuj ponownie za kilka sekund...", "Przykro mi...", 4s},
      {1661, true, Shown, "Plik XLS ma błędny format - nie można go wczytać...", "Nic z tego...", 4s},
      {3833, true, Shown, "Drobny błąd ale chyba bez znaczenia...", "Są problemy...", 4s},
      {1426, true, Shown, "Nie mogę utworzyć pliku, prawdopodobnie już istnieje i nie jest dostępny...",
       "Są problemy...", 4s},
      {1661, false, Fatal}, {39, false, Fatal},   {1558, false, Fatal}, {202, false, Fatal},
      {1561, false, Fatal}, {2066, false, Fatal}, {1976, false, Fatal}, {9999, true, Fatal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + (c.globErr ? " in normal work" : " during an opening"));
    // Clears what the previous case left, such as rep_this. The glob_err value is set after the
    // reset and the installation, so neither can overwrite the one under test.
    g::reset();
    till::framework::installErrorHandler();
    g::setLogical("glob_err", c.globErr);
    // Boxes and hook calls add up over the whole loop, so each case is measured against the counts
    // taken here.
    const size_t before = messages().size();
    const int hooksBefore = endHookCalls;

    // Even a fatal error answers Continue: the calling code runs on, and the end is only noted for
    // later.
    EXPECT_EQ(P_ErrHandle(call(c.number)), Answer::Continue);

    const auto shown = messages();
    EXPECT_EQ(g::logical("rep_this"), c.outcome == Repeat);
    EXPECT_EQ(till::framework::endRequested(), c.outcome == Fatal);
    EXPECT_EQ(endHookCalls - hooksBefore, c.outcome == Fatal ? 1 : 0);
    switch (c.outcome) {
      case Quiet:
      case Repeat:
        EXPECT_EQ(shown.size(), before);
        break;
      case Shown:
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_EQ(shown.back().text, pl(c.text));
        EXPECT_EQ(shown.back().title, pl(c.title));
        EXPECT_EQ(shown.back().timeout, c.timeout);
        break;
      case Fatal:
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_EQ(shown.back().title, "Uruchom program ponownie...");
        // rfind with position 0 tests a prefix: it gives 0 when the text starts this way and npos
        // otherwise.
        EXPECT_EQ(shown.back().text.rfind("Error number: " + std::to_string(c.number) + "\ropis\r", 0), 0u);
        // Carries out the requested end before the next case, because errors that arrive while a
        // request is open show no box.
        till::framework::finishEnd();
        break;
    }
  }
  EXPECT_EQ(ui.calls().size(), messages().size()) << "no other prompt than the boxes";
}

TEST_F(ErrorHandler, TenAliasErrorsAfterASuccessfulOpeningStaySilentTheEleventhShowsItsMessage) {
  const std::string oper = makeTable("OPER_KAS.DBF", 1);
  const std::string other = makeTable("INNA.DBF", 1);
  auto& wa = workAreas();
  wa.select(11);
  // Takes the alias OPK in area 11, so each later attempt to use OPK in another area fails with
  // the alias error.
  ASSERT_TRUE(till::framework::open_dbc("", (dir / "OPER_KAS").string(), "S", "OPK"));

  wa.select(12);
  for (int i = 1; i <= 10; ++i) EXPECT_FALSE(wa.use(other, till::tables::Access::Shared, "OPK").isOk());
  EXPECT_TRUE(messages().empty());
  // glob_elp counts the silent failures. Ten leave it at 10 without a box, the eleventh shows the
  // box, and a successful opening starts it again, so the next failure is silent and leaves it at
  // 1.
  EXPECT_EQ(g::integer("glob_elp"), 10);

  EXPECT_FALSE(wa.use(other, till::tables::Access::Shared, "OPK").isOk());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, pl("Błąd wywołania - zgłoś autorowi (OPK/)"));
  EXPECT_EQ(messages()[0].title, pl("Sugeruję ponowne uruchomienie programu..."));
  EXPECT_EQ(messages()[0].timeout, 4s);
  EXPECT_FALSE(till::framework::endRequested());

  // The next successful opening starts the count again.
  wa.select(13);
  // Opens without an alias of its own and in a third area, so it cannot collide with OPK, which is
  // still open in area 11.
  ASSERT_TRUE(till::framework::open_dbc("", (dir / "INNA").string(), "S", ""));
  wa.select(12);
  EXPECT_FALSE(wa.use(other, till::tables::Access::Shared, "OPK").isOk());
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_EQ(g::integer("glob_elp"), 1);
}

TEST_F(ErrorHandler, AnUnknownErrorShowsTheReportBlockAndEndsTheProgramWithEverythingClosed) {
  const std::string oper = makeTable("OPER_KAS.DBF", 2);
  auto& wa = workAreas();
  wa.select(11);
  ASSERT_TRUE(till::framework::open_dbc("", (dir / "OPER_KAS").string(), "S", "OPK"));

  // A field the table does not have: a fault of the calling code, which the
  // handler does not know.
  till::Value v;
  EXPECT_FALSE(wa.current()->get("BRAK_POLA", &v).isOk());

  ASSERT_EQ(messages().size(), 1u);
  const auto shown = messages();
  const auto& box = shown[0];
  EXPECT_EQ(box.title, "Uruchom program ponownie...");
  EXPECT_EQ(box.timeout, 9s);
  // This part is compared exactly, from the clock's time to the label of the description. The
  // descriptive texts that follow are left out, and only their labels are looked for.
  const std::string block =
      "\r-------------------------\r"
      "2023.03.14 12:34:56\r"
      "Pelnor-ZORU v.1.44p 2023.03.14\r"
      "-------------------------\r" +
      pl("Numer błędu: ") + "12\r" + pl("Opis błędu: ");
  EXPECT_EQ(box.text.rfind("Error number: 12\r", 0), 0u) << box.text;
  // The block does not start the box. It follows the lines with the error number and description,
  // so its position is searched for first.
  const size_t at = box.text.find(block);
  ASSERT_NE(at, std::string::npos) << till::cp1250::toUtf8(box.text);
  const std::string rest = box.text.substr(at + block.size());
  EXPECT_NE(rest.find("\rLinia kodu: "), std::string::npos);
  EXPECT_NE(rest.find(pl("\rNumer linii błędu: 0\rProcedura programu: ")), std::string::npos);

  EXPECT_EQ(till::framework::endReason(), EndReason::Fatal);
  EXPECT_EQ(endHookCalls, 1);
  // The handling in force before is back: none, in this test program.
  EXPECT_FALSE(static_cast<bool>(till::tables::setErrorHandler({})));

  till::framework::finishEnd();
  // Area 0 means that no work area holds the alias any more. The globals are gone as well, and
  // closing adds no second box.
  EXPECT_EQ(wa.areaOf("OPK"), 0);
  EXPECT_FALSE(g::exists("glob_err"));
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(ErrorHandler, TheReportBlockFollowsTheClockAndTrimsTheNumbers) {
  till::Clock::set(*till::DateTime::parse("2024.01.05 07:08:09"));
  // Date and time keep their leading zeros, while 1231 and 42 appear without padding. The last
  // line has no CR after it.
  EXPECT_EQ(till::framework::errorReportBlock({1231, "tekst", "linia", "proc", 42, ""}),
            "\r-------------------------\r2024.01.05 07:08:09\rPelnor-ZORU v.1.44p 2023.03.14\r"
            "-------------------------\r" +
                pl("Numer błędu: 1231\rOpis błędu: tekst\rLinia kodu: linia\rNumer linii błędu: 42\r") +
                "Procedura programu: proc");
}

TEST_F(ErrorHandler, AfterAnEndRequestLaterErrorsPassQuietly) {
  EXPECT_EQ(P_ErrHandle(call(9999)), Answer::Continue);
  ASSERT_EQ(messages().size(), 1u);
  // 108 would normally show a box and 9998 would be fatal, yet neither adds a message or a second
  // hook call while the first request is open.
  EXPECT_EQ(P_ErrHandle(call(108)), Answer::Continue);
  EXPECT_EQ(P_ErrHandle(call(9998)), Answer::Continue);
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_EQ(endHookCalls, 1);
}

TEST_F(ErrorHandler, Error1231ShowsTheOperationsTextWhichThenBecomesTheErrorsName) {
  P_ErrHandle(call(1231));
  P_ErrHandle(call(1231));
  ASSERT_EQ(messages().size(), 2u);
  // No text is known at the first error, so nothing follows the sign. That call leaves "error
  // 1231" behind, which the second box then shows.
  EXPECT_EQ(messages()[0].text, "Error: 1231 > ");
  EXPECT_EQ(messages()[1].text, "Error: 1231 > error 1231");
  EXPECT_EQ(messages()[1].title, "");
  EXPECT_EQ(messages()[1].timeout, std::nullopt);
}

TEST_F(ErrorHandler, RefusedAccessShowsItsWaitTextForASecond) {
  P_ErrHandle(call(1705));
  ASSERT_EQ(ui.calls().size(), 2u);
  EXPECT_EQ(ui.calls()[0].kind, ScriptedUi::Kind::WaitShown);
  EXPECT_EQ(ui.calls()[0].text, pl("Nie mogę otworzyć tabeli: []"));
  EXPECT_EQ(ui.calls()[1].kind, ScriptedUi::Kind::WaitCleared);
  // The pause of one second separates showing the wait text from clearing it. No message box takes
  // part.
  EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{1000ms});
}

TEST_F(ErrorHandler, Error3IsQuietDuringAnOpeningAndAWarningWithTheBlockElsewhere) {
  // False stands for an opening in progress. The same number is raised again below with the flag
  // true, so the flag alone makes the difference.
  g::setLogical("glob_err", false);
  P_ErrHandle(call(3));
  EXPECT_TRUE(messages().empty());
  g::setLogical("glob_err", true);
  P_ErrHandle(call(3));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].icon, Icon::Warning);
  EXPECT_EQ(messages()[0].title, "");
  // Only the start is compared, up to the first dashes of the report block, because the rest
  // depends on the clock.
  EXPECT_EQ(messages()[0].text.rfind(
                "Error number: opis\rA form cannot simultaneously be open in design mode and running.\r-----", 0),
            0u);
}

TEST_F(ErrorHandler, Error1723ClearsTheOutputFlagQuietly) {
  P_ErrHandle(call(1723));
  EXPECT_FALSE(g::logical("glob_out"));
  EXPECT_TRUE(ui.calls().empty());
}

TEST_F(ErrorHandler, AReadOnlyFileIsRetriedWhileTheUserAsksAndGivingUpLeavesTheRowUnchanged) {
  const std::string path = makeTable("OPER_KAS.DBF", 1);
  const std::string bytes = readBytes(path);
  std::unique_ptr<till::tables::Table> t;
  // Opening read-only makes every write fail without changing the file's permissions.
  ASSERT_TRUE(till::tables::Table::open(path, {.access = till::tables::Access::ReadOnly}, &t).isOk());
  // One answer is used per box. Retry makes the write run again, which fails again and brings the
  // second box, and Cancel then makes replace return an error.
  ui.answerMessage(Button::Retry).answerMessage(Button::Cancel);

  EXPECT_FALSE(t->replace("OPIS", till::Value::text("zmiana")).isOk());

  const auto shown = messages();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& box : shown) {
    EXPECT_EQ(box.buttons, Buttons::RetryCancel);
    EXPECT_EQ(box.icon, Icon::Warning);
    EXPECT_EQ(box.title, "");
    EXPECT_EQ(box.timeout, std::nullopt);
    EXPECT_NE(box.text.find(pl("\rJeden z plików jest 'tylko do odczytu'\rUpewnij się, czy masz pełny dostęp do "
                               "plików.\r-------------------------\r")),
              std::string::npos);
  }
  // Closes the table before comparing the bytes, so that anything still held back for writing
  // would show.
  ASSERT_TRUE(t->close().isOk());
  EXPECT_EQ(readBytes(path), bytes);
  EXPECT_FALSE(till::framework::endRequested());
}

// Numbers 108 and 130 have fixed texts of their own and get an empty one here. For 1 the caller's
// text is used, with the administrator sentence added.
TEST_F(ErrorHandler, StandByAndLockMessagesShowTheirFixedTexts) {
  till::framework::blokada();
  till::framework::err_fix(108, "");
  till::framework::err_fix(130, "");
  till::framework::err_fix(1, "Brak pliku.");
  const auto shown = messages();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].text, pl("Wciśnij ENTER ..."));
  EXPECT_EQ(shown[0].title, pl("OPCJA CHWILOWO NIEDOSTĘPNA !!!"));
  EXPECT_EQ(shown[0].timeout, 5s);
  EXPECT_EQ(shown[1].text, "File cannot be locked.Try again later...");
  EXPECT_EQ(shown[1].title, "Error!");
  EXPECT_EQ(shown[2].text, "Record cannot be locked.Try again later.");
  EXPECT_EQ(shown[3].text, "Brak pliku. See your system administrator.");
}

TEST_F(ErrorHandler, ColourAndFontSchemesComeFromTheirFilesOverThePaletteDefaults) {
  EXPECT_EQ(till::framework::check_kolor(2), "0,0,0");
  // The last palette entry tested here is 16. From 17 on, as with 40 further down, the answer is
  // white.
  EXPECT_EQ(till::framework::check_kolor(16), "128,0,128");
  EXPECT_EQ(till::framework::check_kolor(17), "255,255,255");

  // No COLORS.MEM has been saved yet, so these are the defaults.
  auto plain = till::framework::INIT_KOLOR(dir);
  EXPECT_EQ(plain.col_FORE, "0,0,0");
  EXPECT_EQ(plain.col_BACK, "255,255,0");
  EXPECT_EQ(plain.col_Bczyt, "255,0,0");

  till::MemStore colours;
  // One text holds two colours: the first three numbers are the foreground, the last three the
  // background. "1,2,3,4,5,6" thus gives 1,2,3 on 4,5,6, and wyn_02 lands in pairs[1], one below
  // its number.
  ASSERT_TRUE(colours.set("wyn_02", till::Value::text("1,2,3,4,5,6")).ok());
  ASSERT_TRUE(colours.set("wyn_06", till::Value::text("7,8,9,10,11,12")).ok());
  ASSERT_TRUE(colours.save("wyn_*", dir / "COLORS.MEM").ok());
  auto read = till::framework::INIT_KOLOR(dir);
  EXPECT_EQ(read.col_FORE, "1,2,3");
  EXPECT_EQ(read.col_BACK, "4,5,6");
  EXPECT_EQ(read.col_Fczyt, "7,8,9");
  EXPECT_EQ(read.col_Bczyt, "10,11,12");
  EXPECT_EQ(read.pairs[1], "1,2,3,4,5,6");

  // Palette indices stored in the file give the pairs that no wyn_ text
  // replaces; an index outside the palette is white.
  till::MemStore indices;
  ASSERT_TRUE(indices.set("kol_fore", till::Value::number(till::Decimal::fromInt(13))).ok());
  ASSERT_TRUE(indices.set("kol_back", till::Value::number(till::Decimal::fromInt(4))).ok());
  ASSERT_TRUE(indices.set("kol_bczyt", till::Value::number(till::Decimal::fromInt(40))).ok());
  ASSERT_TRUE(indices.set("wyn_06", till::Value::text("7,8,9,10,11,12")).ok());
  // Replaces the earlier file, so wyn_02 is gone and the normal pair now comes from the indices:
  // 13 gives 0,0,255 and 4 gives 192,192,192.
  ASSERT_TRUE(indices.save("*", dir / "COLORS.MEM").ok());
  auto mixed = till::framework::INIT_KOLOR(dir);
  EXPECT_EQ(mixed.foreIndex, 13);
  EXPECT_EQ(mixed.normal, "0,0,255,192,192,192");
  EXPECT_EQ(mixed.col_FORE, "0,0,255");
  EXPECT_EQ(mixed.col_BACK, "192,192,192");
  EXPECT_EQ(mixed.pairs[0], "0,0,255,192,192,192");
  EXPECT_EQ(mixed.readOnly, "7,8,9,10,11,12");
  // The index is kept as read even though it lies outside the palette and wyn_06 supplies the pair
  // actually used.
  EXPECT_EQ(mixed.backReadOnlyIndex, 40);

  till::framework::FontTexts fonts;
  // An empty result comes with the default fonts filled in.
  EXPECT_EQ(till::framework::INIT_FONT(dir, &fonts), "");
  EXPECT_EQ(fonts.men_akt_1, "\"Arial\",14");
  EXPECT_EQ(fonts.men_akt_2, "\"Arial\",18");
}

}  // namespace
}  // namespace errtest
