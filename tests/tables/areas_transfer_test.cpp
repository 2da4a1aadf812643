// Work areas and aliases, temporary cursors, and the copies between tables,
// cursors and text files.

#include "tests/tables/support.h"

namespace till::tables::test {
namespace {

class AreasTest : public TablesTest {
 protected:
  void makeTable(const std::string& name, int rows) {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::create(path(name), journalFields(), {}, &t));
    for (int i = 1; i <= rows; ++i) {
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->replaceRow({{0, Value::number(Decimal::fromInt(i))},
                                 {1, txt(w("Wpłata ") + std::to_string(i))},
                                 {2, Value::number(*Decimal::parse(std::to_string(i) + ".25"))},
                                 {3, day(2023, 3, i)},
                                 {5, txt(i % 2 ? w("notatka ąę ") + std::to_string(i) : "")}}));
    }
    ASSERT_TRUE(t->close());
  }
  WorkAreas wa;
};

TEST_F(AreasTest, AliasesAreUniqueWithoutRegardToCase) {
  makeTable("OPER_KAS.DBF", 2);
  makeTable("STAN.DBF", 1);
  ASSERT_TRUE(wa.select(11));
  ASSERT_TRUE(wa.use(path("OPER_KAS.DBF"), Access::Shared, "opk"));
  EXPECT_EQ(wa.areaOf("OPK"), 11);
  ASSERT_TRUE(wa.select(12));
  errors.clear();
  Status s = wa.use(path("STAN.DBF"), Access::Shared, "Opk");
  EXPECT_EQ(s.number(), 24);
  EXPECT_EQ(wa.current(), nullptr);  // the selected area stays empty
  EXPECT_TRUE(wa.selectAlias("OPK"));
  EXPECT_EQ(wa.selected(), 11);
  // The same file in a second area is "in use".
  ASSERT_TRUE(wa.select(13));
  EXPECT_EQ(wa.use(path("OPER_KAS.DBF"), Access::Shared, "OTHER").number(), 3);
  // The default alias is the file name.
  ASSERT_TRUE(wa.use(path("STAN.DBF"), Access::Shared));
  EXPECT_EQ(wa.alias(13), "STAN");
  EXPECT_FALSE(wa.select(601));
  EXPECT_FALSE(wa.select(0));
  EXPECT_TRUE(wa.select(600));
}

TEST_F(AreasTest, OpeningIntoAnAreaClosesWhatItHeld) {
  makeTable("A.DBF", 1);
  makeTable("B.DBF", 1);
  ASSERT_TRUE(wa.select(5));
  ASSERT_TRUE(wa.use(path("A.DBF"), Access::Exclusive, "X"));
  auto held = wa.shared(5);
  ASSERT_TRUE(wa.use(path("B.DBF"), Access::Shared, "Y"));
  EXPECT_EQ(wa.areaOf("X"), 0);
  EXPECT_EQ(wa.areaOf("Y"), 5);
  // A.DBF was closed: another exclusive open works.
  std::unique_ptr<Table> t;
  EXPECT_TRUE(Table::open(path("A.DBF"), {Access::Exclusive}, &t));
  EXPECT_EQ(held->goTop().number(), 52);  // holders see it closed
}

TEST_F(AreasTest, StateIsSharedByEveryHolderOfTheAlias) {
  makeTable("S.DBF", 5);
  ASSERT_TRUE(wa.select(1));
  ASSERT_TRUE(wa.use(path("S.DBF"), Access::Shared, "S"));
  auto windowA = wa.shared(1);
  auto windowB = wa.shared(wa.areaOf("s"));
  ASSERT_TRUE(windowA->goTo(4));
  EXPECT_EQ(windowB->recno(), 4u);
}

TEST_F(AreasTest, AHandlerThatClosesEverythingLeavesTheFailingRoutineSafe) {
  makeTable("H.DBF", 1);
  ASSERT_TRUE(wa.select(3));
  ASSERT_TRUE(wa.use(path("H.DBF"), Access::ReadOnly, "H"));
  setErrorHandler([this](const ErrorInfo& e) {
    errors.push_back(e);
    wa.closeAll();  // as the repair does before it quits
    return Answer::Continue;
  });
  EXPECT_EQ(wa.current()->appendBlank().number(), 1718);
  EXPECT_EQ(wa.current(), nullptr);
}

TEST_F(AreasTest, CursorsHaveAnyLayoutAndTheSameOperations) {
  ASSERT_TRUE(wa.select(30));
  ASSERT_TRUE(wa.createCursor("ZAL", {{"NR", 'N', 6, 0}, {"KWOTA", 'N', 12, 2}, {"OPIS", 'M', 4, 0}}));
  Table& c = *wa.current();
  EXPECT_TRUE(c.isCursor());
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(c.appendBlank());
    ASSERT_TRUE(c.replace("NR", Value::number(Decimal::fromInt(i))));
    ASSERT_TRUE(c.replace("OPIS", txt(std::string(size_t(i), 'o'))));
  }
  ASSERT_TRUE(c.goTo(50));
  ASSERT_TRUE(c.deleteRow());
  ASSERT_TRUE(c.pack());
  EXPECT_EQ(c.recCount(), 99u);
  ASSERT_TRUE(c.goTo(99));
  EXPECT_EQ(c.value("OPIS").asText(), std::string(99, 'o'));
  ASSERT_TRUE(c.zap());
  EXPECT_EQ(c.recCount(), 0u);
  wa.close();
  EXPECT_EQ(wa.areaOf("ZAL"), 0);
}

// A G memo is copied as stored, its block type with it.
TEST_F(AreasTest, CopiesKeepTheBlockTypeOfGeneralMemos) {
  std::unique_ptr<Table> src;
  ASSERT_TRUE(Table::create(path("G.DBF"), {{"KOD", 'C', 4, 0}, {"OBRAZ", 'G', 4, 0}}, {}, &src));
  ASSERT_TRUE(src->appendBlank());
  const std::string bytes("\x01\x02obraz\xFF", 8);
  ASSERT_TRUE(src->replaceMemo(1, bytes, 2));
  ASSERT_TRUE(src->appendBlank());  // no memo at all
  ASSERT_TRUE(copyToTable(*src, path("GC.DBF"), {}));
  std::unique_ptr<Table> d;
  ASSERT_TRUE(Table::open(path("GC.DBF"), {}, &d));
  ASSERT_TRUE(d->goTo(1));
  std::string got;
  uint32_t type = 0;
  ASSERT_TRUE(d->readMemoBlock(1, d->row().record(), &got, &type));
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(type, 2u);
  ASSERT_TRUE(d->goTo(2));
  EXPECT_EQ(memoBlock(d->field(1), d->row().record()), 0u);
}

TEST_F(AreasTest, CopyToTableTakesAFieldSubsetAndACondition) {
  makeTable("SRC.DBF", 6);
  std::unique_ptr<Table> src;
  ASSERT_TRUE(Table::open(path("SRC.DBF"), {}, &src));
  ASSERT_TRUE(src->goTo(2));
  ASSERT_TRUE(src->deleteRow());
  setDeletedHidden(true);
  CopySpec spec;
  spec.fields = {"kwota", "UWAGI", "KASA"};
  spec.cond = [](const RowView& r) { return r.number(0)->toInt64() <= 4; };
  ASSERT_TRUE(copyToTable(*src, path("DST.DBF"), spec));
  EXPECT_TRUE(src->eof());
  std::unique_ptr<Table> d;
  ASSERT_TRUE(Table::open(path("DST.DBF"), {}, &d));
  ASSERT_EQ(d->fieldCount(), 3);
  EXPECT_EQ(d->field(0).name, "KWOTA");
  EXPECT_EQ(d->recCount(), 3u);  // rows 1, 3, 4
  ASSERT_TRUE(d->goTo(2));
  EXPECT_EQ(d->value("KASA"), num("3"));
  EXPECT_EQ(d->value("KWOTA"), num("3.25"));
  EXPECT_EQ(d->value("UWAGI").asText(), w("notatka ąę 3"));
}

TEST_F(AreasTest, TextFilesRoundTripThroughAppendFrom) {
  makeTable("T.DBF", 3);
  std::unique_ptr<Table> src;
  ASSERT_TRUE(Table::open(path("T.DBF"), {}, &src));
  ASSERT_TRUE(copyToSdf(*src, path("T.TXT")));
  ASSERT_TRUE(copyToTab(*src, path("T.TAB")));
  auto sdf = readFile(path("T.TXT"));
  std::string first(sdf.begin(), sdf.begin() + 2 + 20 + 17 + 8);
  EXPECT_EQ(first, " 1" + w("Wpłata 1") + std::string(12, ' ') + std::string(13, ' ') + "1.25" + "20230301");
  auto tab = readFile(path("T.TAB"));
  std::string line(tab.begin(), std::find(tab.begin(), tab.end(), '\r'));
  EXPECT_EQ(line, "1\t\"" + w("Wpłata 1") + "\"\t1.25\t20230301\t");

  for (const char* file : {"T.TXT", "T.TAB"}) {
    std::unique_ptr<Table> d;
    ASSERT_TRUE(copyStructure(*src, path("BACK.DBF")));
    ASSERT_TRUE(Table::open(path("BACK.DBF"), {Access::Exclusive}, &d));
    Status s = std::string(file) == "T.TXT" ? appendFromSdf(*d, path(file)) : appendFromTab(*d, path(file));
    ASSERT_TRUE(s) << file;
    EXPECT_EQ(d->recCount(), 3u) << file;
    ASSERT_TRUE(d->goTo(3));
    EXPECT_EQ(d->value("OPIS").asText(), w("Wpłata 3") + std::string(12, ' ')) << file;
    EXPECT_EQ(d->value("KWOTA"), num("3.25")) << file;
    EXPECT_EQ(d->value("DATA"), day(2023, 3, 3)) << file;
    EXPECT_EQ(d->value("UWAGI").asText(), "") << file;  // memos stay out of text files
  }
}

TEST_F(AreasTest, TabTextWithQuotesInsideAndWithoutQuotes) {
  std::unique_ptr<Table> d;
  ASSERT_TRUE(Table::create(path("Q.DBF"), {{"A", 'C', 10, 0}, {"B", 'N', 5, 1}, {"C", 'L', 1, 0}}, {}, &d));
  std::string text = "\"say \"\"hi\"\"\"\t12.5\tT\r\nplain\t-3\tF\r\n\x1A";
  writeFile(path("Q.TAB"), std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(appendFromTab(*d, path("Q.TAB")));
  ASSERT_EQ(d->recCount(), 2u);
  ASSERT_TRUE(d->goTo(1));
  EXPECT_EQ(d->value("A").asText(), "say \"hi\"  ");
  EXPECT_EQ(d->value("B"), num("12.5"));
  EXPECT_TRUE(d->value("C").asLogical());
  ASSERT_TRUE(d->goTo(2));
  EXPECT_EQ(d->value("A").asText(), "plain     ");
  EXPECT_EQ(d->value("B"), num("-3"));
  // A number too wide for its field stops the append visibly.
  text = "x\t123456\tF\r\n";
  writeFile(path("Q.TAB"), std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_TRUE(appendFromTab(*d, path("Q.TAB")).tooWide());
}

TEST_F(AreasTest, AppendFromTableGoesByFieldName) {
  makeTable("OLD.DBF", 3);
  std::unique_ptr<Table> d;
  // A changed layout: a field dropped, one added, one narrower.
  ASSERT_TRUE(Table::create(path("NEW.DBF"),
                            {{"NOWE", 'C', 5, 0}, {"OPIS", 'C', 6, 0}, {"KASA", 'N', 2, 0}, {"UWAGI", 'M', 4, 0}}, {}, &d));
  ASSERT_TRUE(appendFromTable(*d, path("OLD.DBF")));
  ASSERT_EQ(d->recCount(), 3u);
  ASSERT_TRUE(d->goTo(3));
  EXPECT_EQ(d->value("OPIS").asText(), w("Wpłata"));
  EXPECT_EQ(d->value("KASA"), num("3"));
  EXPECT_EQ(d->value("NOWE").asText(), "     ");
  EXPECT_EQ(d->value("UWAGI").asText(), w("notatka ąę 3"));
}

TEST_F(AreasTest, SelectIntoCursorCopiesTheRowsMeetingTheCondition) {
  makeTable("SEL.DBF", 10);
  std::unique_ptr<Table> src, cur;
  ASSERT_TRUE(Table::open(path("SEL.DBF"), {}, &src));
  CopySpec spec;
  spec.fields = {"KASA", "KWOTA"};
  spec.cond = [](const RowView& r) { return r.number(0)->toInt64() % 3 == 0; };
  ASSERT_TRUE(selectIntoCursor(*src, spec, &cur));
  EXPECT_TRUE(cur->isCursor());
  EXPECT_EQ(cur->recCount(), 3u);
  EXPECT_EQ(cur->value("KASA"), num("3"));
  EXPECT_EQ(cur->fieldIndex("OPIS"), -1);
}

TEST_F(AreasTest, StructureListCreatesTheTable) {
  std::unique_ptr<Table> list;
  ASSERT_TRUE(Table::create(path("TMP_S.DBF"), structureListFields(), {}, &list));
  ASSERT_TRUE(writeStructureList(*list, journalFields()));
  ASSERT_TRUE(createFromStructureList(*list, path("AKUKU.DBF")));
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("AKUKU.DBF"), {}, &t));
  ASSERT_EQ(t->fieldCount(), 6);
  EXPECT_EQ(t->field(2).name, "KWOTA");
  EXPECT_EQ(t->field(2).width, 17);
  EXPECT_EQ(t->field(2).decimals, 2);
  EXPECT_EQ(t->header().recordLength, 1 + 2 + 20 + 17 + 8 + 8 + 4);
  EXPECT_TRUE(std::filesystem::exists(path("AKUKU.FPT")));
}

}  // namespace
}  // namespace till::tables::test
