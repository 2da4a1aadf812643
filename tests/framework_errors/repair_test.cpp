// A damaged table: the handler ends the program, and on the way out the
// repair copies the files and the readable rows before it empties and
// refills the table. Every fixture is a real table cut short in the middle
// of a row, as a workstation that lost its connection leaves it.

#include "framework/errors/repair.h"

#include <gtest/gtest.h>

#include "framework/settings/globals.h"
#include "framework/errors/table_access.h"
#include "platform/tables/dbc.h"
#include "platform/tables/index_maint.h"
#include "support.h"

namespace errtest {
namespace {

using namespace std::chrono_literals;
using till::tables::Access;
using till::tables::Table;

// Puts a cut table through the whole repair: the failed opening, the end request, the user's
// answer, the backup copies and the refilled table. The fixture builds a five-row table with a
// deleted row and a memo file, adds it to a database and cuts it in the last row. Most tests call
// openOper, which must fail, queue an answer and then call finishEnd, where the question is asked
// and the work is done. Others call napraw directly. The clock is fixed because the backup names
// are derived from it.
class Repair : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    // 45 296.4 seconds after midnight.
    till::Clock::set(till::DateTime::fromJulianMs(till::Date::fromYmd(2023, 3, 14)->julian(), 45296400));
    table = makeTable("OPER_KAS.DBF", 5, /*memo=*/true);
    // Row 2 deleted: it must not come back from the copy.
    {
      std::unique_ptr<Table> t;
      ASSERT_TRUE(Table::open(table, {.access = Access::Exclusive}, &t).isOk());
      ASSERT_TRUE(t->goTo(2).isOk());
      ASSERT_TRUE(t->deleteRow().isOk());
      ASSERT_TRUE(t->close().isOk());
    }
    // The table has to join the database while it is still whole, so the cut comes last.
    ASSERT_TRUE(till::tables::Database::create((dir / "ZORU.DBC").string()).isOk());
    {
      std::unique_ptr<till::tables::Database> db;
      ASSERT_TRUE(till::tables::Database::open((dir / "ZORU.DBC").string(), Access::Exclusive, &db).isOk());
      ASSERT_TRUE(db->addTable(table).isOk());
    }
    // Cut in the middle of the last row: the header promises five rows.
    const auto size = fs::file_size(table);
    // Takes off the end-of-file byte and ten bytes of row 5, which leaves four complete rows.
    fs::resize_file(table, size - 1 - 10);
    // Read after the cut, so the tests compare against the damaged state and not the table as
    // first written.
    damagedBytes = readBytes(table);
    memoBytes = readBytes(dir / "OPER_KAS.FPT");
  }

  std::string database() const { return (dir / "ZORU.DBC").string(); }

  // Returns false for the damaged table. It names the same database that database() returns, but
  // without the extension.
  bool openOper() {
    till::tables::workAreas().select(11);
    return till::framework::open_dbc((dir / "ZORU").string(), (dir / "OPER_KAS").string(), "S", "OPK");
  }

  std::vector<std::string> rowsOf(const fs::path& p) {
    std::unique_ptr<Table> t;
    std::vector<std::string> out;
    EXPECT_TRUE(Table::open(p.string(), {.access = Access::ReadOnly}, &t).isOk());
    // A failed opening has already been reported above; leaving here avoids using an empty
    // pointer.
    if (!t) return out;
    for (auto s = t->goTop(); s.isOk() && !t->eof(); s = t->skip())
      out.push_back(t->value("NR").asNumber().toString() + " " + t->value("UWAGI").asText());
    EXPECT_TRUE(t->close().isOk());
    return out;
  }

  std::string table;
  std::string damagedBytes, memoBytes;
};

TEST_F(Repair, ADamagedTableIsCopiedRepairedAndTheProgramEnds) {
  EXPECT_FALSE(openOper());
  // The opening only records the reason and runs the end hook. The files stay as they are until
  // finishEnd.
  EXPECT_EQ(till::framework::endReason(), till::framework::EndReason::Damaged);
  EXPECT_EQ(endHookCalls, 1);
  EXPECT_TRUE(ui.calls().empty()) << "nothing is asked while the failed routine still runs";
  EXPECT_EQ(readBytes(table), damagedBytes);

  // The answer has to be queued before finishEnd, which asks the question and waits for no one.
  ui.answerQuestion(true);
  till::framework::finishEnd();

  const auto& calls = ui.calls();
  // In order: the question, the wait text shown and cleared, the result box and the closing
  // notice.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, ScriptedUi::Kind::Question);
  EXPECT_EQ(calls[0].title, pl("Wymagany wyłączny dostęp do bazy danych i zapas miejsca na dysku w celu zrobienia "
                               "kopii zapasowej uszkodzonej tabeli..."));
  EXPECT_EQ(calls[0].text.rfind(pl("Prawdopodobnie poważne uszkodzenie jednej z tabel bazy danych - czy mam "
                                   "spróbować dokonać naprawy? Bez tego i tak nie da się pracować...\r\r")),
            0u);
  EXPECT_EQ(calls[1].kind, ScriptedUi::Kind::WaitShown);
  EXPECT_EQ(calls[1].text, "C Z E K A J . . . trwa synchronizacja danych");
  EXPECT_EQ(calls[2].kind, ScriptedUi::Kind::WaitCleared);
  // The clock stands at 45296.4 seconds, which rounds to 45296 and leaves 5296. The name has no
  // extension because several files are built from it.
  const std::string backup = (dir / "OPER_KAS_5296").string();
  EXPECT_EQ(calls[3].text, "Plik: " + table + pl(" został naprawiony, kopia dostępna jest w pliku: ") + backup);
  EXPECT_EQ(calls[3].title, "Gotowe...");
  EXPECT_EQ(calls[3].timeout, 10s);
  EXPECT_EQ(calls[4].text, pl("Teraz program zostanie zamknięty - uruchom go ponownie..."));
  EXPECT_EQ(calls[4].title, "Zamykanie po awarii...");
  EXPECT_EQ(calls[4].timeout, 4s);

  // The files as they were, byte for byte, and the readable rows.
  EXPECT_EQ(readBytes(dir / "OPER_KAS_5296_ORG.DBF"), damagedBytes);
  EXPECT_EQ(readBytes(dir / "OPER_KAS_5296_ORG.FPT"), memoBytes);
  // Row 2 was deleted and row 5 was cut, so 1, 3 and 4 remain.
  const std::vector<std::string> readable = {"1 uwagi 1", "3 uwagi 3", "4 uwagi 4"};
  EXPECT_EQ(rowsOf(dir / "OPER_KAS_5296.DBF"), readable);
  // The table opens again with the checks on, holding those rows.
  EXPECT_EQ(rowsOf(table), readable);
  EXPECT_EQ(till::tables::workAreas().areaOf("OPK"), 0);
}

TEST_F(Repair, DecliningTheRepairTouchesNothingAndStillEndsTheProgram) {
  EXPECT_FALSE(openOper());
  ui.answerQuestion(false);
  till::framework::finishEnd();

  // Just the question and the closing notice: declining skips the wait text and the result box.
  ASSERT_EQ(ui.calls().size(), 2u);
  EXPECT_EQ(ui.calls()[1].text, pl("Teraz program zostanie zamknięty - uruchom go ponownie..."));
  EXPECT_EQ(readBytes(table), damagedBytes);
  EXPECT_FALSE(fs::exists(dir / "OPER_KAS_5296.DBF"));
  EXPECT_FALSE(fs::exists(dir / "OPER_KAS_5296_ORG.DBF"));
}

TEST_F(Repair, ATakenBackupNameGetsACounterAndADamagedMemoNamesItsTable) {
  // Takes the name the fixed clock would give, so the repair has to move on to the next free one.
  std::ofstream(dir / "OPER_KAS_5296.DBF") << "earlier copy";
  ui.answerQuestion(true);

  std::string backup;
  const std::string memo = (dir / "OPER_KAS.FPT").string();
  // The memo file is named instead of the table, and the repair has to find the .DBF that belongs
  // to it.
  EXPECT_EQ(till::framework::napraw(memo, "Table '" + memo + "' has become corrupted.", database(), &backup),
            till::framework::RepairResult::Repaired);

  EXPECT_EQ(backup, (dir / "OPER_KAS_5296_1").string());
  EXPECT_EQ(readBytes(dir / "OPER_KAS_5296.DBF"), "earlier copy");
  // The counter applies to the whole set, so the copies of the original files carry _1 as well.
  EXPECT_EQ(readBytes(dir / "OPER_KAS_5296_1_ORG.DBF"), damagedBytes);
  EXPECT_EQ(rowsOf(table), (std::vector<std::string>{"1 uwagi 1", "3 uwagi 3", "4 uwagi 4"}));
}

TEST_F(Repair, ACutTableWhoseIndexStillHoldsTheLostRowIsRepairedWithItsTagsBuiltAnew) {
  // The index was written with the five rows; the table lost its last one.
  till::framework::setRepairTagSource([](const std::string&, const std::string& table) {
    using Tags = std::vector<till::tables::NewTag>;
    // Other tables get nullopt, meaning that no definitions are known for them.
    return table == "OPER_KAS" ? std::optional<Tags>(Tags{{.name = "NR", .key = "nr", .forExpr = ""},
                                                          {.name = "OPIS", .key = "opis", .forExpr = ""}})
                               : std::nullopt;
  });
  // Starts from a new table without the deleted row, so rows 1 to 4 are all expected after the
  // cut.
  fs::remove(table);
  table = makeTable("OPER_KAS.DBF", 5, /*memo=*/true);
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(table, {.access = Access::Exclusive}, &t).isOk());
    // The tag is built while all five rows exist. The cut below shortens only the table, so the
    // index still refers to row 5.
    ASSERT_TRUE(till::tables::createTag(*t, {.name = "NR", .key = "nr", .forExpr = ""}).isOk());
    ASSERT_TRUE(t->close().isOk());
  }
  {
    std::unique_ptr<till::tables::Database> db;
    ASSERT_TRUE(till::tables::Database::open(database(), Access::Exclusive, &db).isOk());
    ASSERT_TRUE(db->addTable(table).isOk());
  }
  fs::resize_file(table, fs::file_size(table) - 1 - 10);
  damagedBytes = readBytes(table);
  const std::string indexBytes = readBytes(dir / "OPER_KAS.CDX");

  // Every try goes the same way: the index never stands in the way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    // The previous pass ended the program, so the handler is put in force again before the next
    // opening.
    till::framework::installErrorHandler();
    if (attempt == 1) {
      fs::resize_file(table, fs::file_size(table) - 1 - 10);
    }
    EXPECT_FALSE(openOper());
    ASSERT_EQ(till::framework::endReason(), till::framework::EndReason::Damaged);
    ui.answerQuestion(true);
    till::framework::finishEnd();
    const auto shown = messages();
    ASSERT_GE(shown.size(), 2u);
    // The last box is the closing notice, so the result of the repair is the one before it.
    EXPECT_EQ(shown[shown.size() - 2].title, "Gotowe...") << shown[shown.size() - 2].text;
  }
  EXPECT_EQ(rowsOf(dir / "OPER_KAS_5296.DBF"), (std::vector<std::string>{"1 uwagi 1", "2 uwagi 2", "3 uwagi 3", "4 uwagi 4"}));
  EXPECT_EQ(readBytes(dir / "OPER_KAS_5296_ORG.DBF"), damagedBytes);
  EXPECT_EQ(readBytes(dir / "OPER_KAS_5296_ORG.CDX"), indexBytes);
  EXPECT_EQ(rowsOf(dir / "OPER_KAS_5296_1.DBF"), (std::vector<std::string>{"1 uwagi 1", "2 uwagi 2", "3 uwagi 3"}));
  EXPECT_EQ(rowsOf(table), (std::vector<std::string>{"1 uwagi 1", "2 uwagi 2", "3 uwagi 3"}));

  // The tags are back under their numbers and follow the rows; the table
  // takes writes again.
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(table, {.access = Access::Shared}, &t).isOk());
  EXPECT_TRUE(t->writable());
  const auto tags = till::tables::tagList(*t);
  // The old index held only NR. Two tags therefore show that the definitions came from the tag
  // source and not from the damaged table's index.
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].name, "NR");
  EXPECT_EQ(tags[1].name, "OPIS");
  ASSERT_TRUE(t->setOrder(1, /*descending=*/true).isOk());
  ASSERT_TRUE(t->goTop().isOk());
  // In descending order the top row has the highest number. It is 3, so the rebuilt index no
  // longer refers to the lost rows 4 and 5.
  EXPECT_EQ(t->value("NR").asNumber().toString(), "3");
  // The source is shared beyond this test, so it is taken out again before the next one runs.
  till::framework::setRepairTagSource({});
}

TEST_F(Repair, AnotherProgramsTableWhoseIndexDefinitionsCannotBeReadIsLeftAsItWas) {
  {
    std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
    // Byte 28 of a DBF header holds the table flags. Setting them makes the table claim a
    // structural index besides its memo file.
    f.seekp(28);
    f.put(static_cast<char>(till::tables::kFlagStructuralIndex | till::tables::kFlagMemo));
  }
  // An index file of zero bytes holds no definitions to read, and this test sets no tag source
  // that could supply them.
  std::ofstream(dir / "OPER_KAS.CDX", std::ios::binary) << std::string(1024, '\0');
  // Read again because the flag byte has changed since SetUp.
  damagedBytes = readBytes(table);

  EXPECT_FALSE(openOper());
  ui.answerQuestion(true);
  till::framework::finishEnd();

  const auto shown = messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, pl("Naprawa nie powiodła się - nie można odczytać definicji indeksów tabeli ") + table +
                               pl(", tabela pozostała bez zmian..."));
  EXPECT_EQ(shown[0].title, "Nic z tego...");
  EXPECT_EQ(shown[1].text, pl("Teraz program zostanie zamknięty - uruchom go ponownie..."));
  EXPECT_EQ(readBytes(table), damagedBytes);
  EXPECT_EQ(readBytes(dir / "OPER_KAS.FPT"), memoBytes);
  EXPECT_EQ(readBytes(dir / "OPER_KAS.CDX"), std::string(1024, '\0'));
  // A repair that is given up must leave no partial copies behind.
  for (const char* left : {"OPER_KAS_5296.DBF", "OPER_KAS_5296_ORG.DBF", "OPER_KAS_5296_ORG.CDX"})
    EXPECT_FALSE(fs::exists(dir / left)) << left;
}

TEST_F(Repair, ATableOfNoOpenDatabaseIsNeverTouched) {
  // Both answers are yes, so a refusal cannot be put down to the user declining.
  ui.answerQuestion(true).answerQuestion(true);
  // No database open: the table is not one of the program's.
  EXPECT_EQ(till::framework::napraw(table, "", "", nullptr), till::framework::RepairResult::Missing);
  // The named file does not exist.
  EXPECT_EQ(till::framework::napraw("", "Table '" + (dir / "INNA.DBF").string() + "' has become corrupted.",
                                    database(), nullptr),
            till::framework::RepairResult::Missing);

  const auto shown = messages();
  ASSERT_EQ(shown.size(), 2u);
  for (size_t i : {0u, 1u}) {
    EXPECT_EQ(shown[i].text, pl("Brak wskazanej tabeli... Skontaktuj się z autorem programu..."));
    EXPECT_EQ(shown[i].title, "Nic z tego...");
    EXPECT_EQ(shown[i].timeout, 4s);
  }
  EXPECT_EQ(readBytes(table), damagedBytes);
  EXPECT_FALSE(fs::exists(dir / "OPER_KAS_5296_ORG.DBF"));
}

TEST(RepairName, TheBackupNameTakesTheLastFourDigitsOfTheRoundedSeconds) {
  // 45296.4 seconds round down to 45296 and 45296.5 round up to 45297, of which the last four
  // digits are kept. 7 seconds are filled up with zeros to 0007.
  EXPECT_EQ(till::framework::backupNameFor("/d/OPER_KAS.DBF", 45296400), "/d/OPER_KAS_5296");
  EXPECT_EQ(till::framework::backupNameFor("/d/OPER_KAS.DBF", 45296500), "/d/OPER_KAS_5297");
  EXPECT_EQ(till::framework::backupNameFor("/d/FAKT.DBF", 7000), "/d/FAKT_0007");
}

}  // namespace
}  // namespace errtest
