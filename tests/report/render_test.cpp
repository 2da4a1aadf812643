// What the renderer places on the pages: bands, groups, running totals,
// page breaks, growing fields, print-when conditions and pictures.

#include <gtest/gtest.h>

#include <QImage>

#include <fstream>

#include "platform/base/paths.h"
#include "platform/report/report.h"
#include "platform/ui/scripted_ui.h"
#include "tests/report/report_support.h"

namespace till::reporttest {
namespace {

using report::Document;

// Dereferences the parse result unchecked, so it is only for literals that are numbers. The number
// of decimals written is kept: "0.10" is printed as 0.10 and "6" as 6.
Value num(const char* s) { return Value::number(*Decimal::parse(s)); }
Value txt(const std::string& utf8) { return Value::text(w(utf8)); }

// OPIS has width 0 and takes texts from empty to thousands of characters. GRUPA is one character
// wide, which decides how a blank value looks when there are no rows.
std::vector<ExprField> fields() {
  return {{"GRUPA", ValueType::Text, 1, 0}, {"KWOTA", ValueType::Number, 12, 2}, {"OPIS", ValueType::Text, 0, 0}};
}

// Most tests here parse a layout from a string and inspect the placed items without making a PDF.
// Those that print install a scripted interface themselves.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    program_.setMemvars(&memvars_);
  }

  // The source is taken by reference and read through to the end. Failures are reported but do not
  // stop the test, because the function has to return a document.
  Document render(const std::string& layoutText, MemRows& src) {
    report::Layout lay;
    report::ReportStatus s = report::parseLayout(layoutText, "test", &lay);
    EXPECT_TRUE(s.ok()) << s.message();
    // A parsed string has no folder of its own, so the one for relative picture files is set here,
    // after parsing has filled the layout and before rendering uses it.
    lay.folder = dir_.path();
    Document doc;
    s = report::renderReport(lay, src, &program_, &doc);
    EXPECT_TRUE(s.ok()) << s.message();
    return doc;
  }

  // Texts come in the order of placing, not sorted by position. The expected lists below therefore
  // also check the order in which bands and items are worked through.
  static std::vector<std::string> texts(const Document& doc, int page) {
    std::vector<std::string> out;
    for (const QString& t : doc.texts(page)) out.push_back(t.toStdString());
    return out;
  }

  Memvars memvars_;
  ExprScope program_;
  TempDir dir_;
};

TEST_F(RenderTest, GroupsAndRunningTotalsAreExactAndRestartWhereTold) {
  // The amounts are chosen for exactness: 0.10 + 0.20 must be 0.30, and a sum of ten digits must
  // keep its last cent. The grand total is 0.30 + 1234567890.13 - 0.05 = 1234567890.38.
  MemRows src(fields(), {{txt("A"), num("0.10"), txt("")},
                         {txt("A"), num("0.20"), txt("")},
                         {txt("B"), num("1234567890.12"), txt("")},
                         {txt("B"), num("0.01"), txt("")},
                         {txt("C"), num("-0.05"), txt("")}});
  Document doc = render(
      "page size=A4\n"
      "group name=g on=(grupa)\n"
      "sum name=razem value=(kwota)\n"
      "sum name=wgrupie value=(kwota) reset=group:g\n"
      "count name=lp\n"
      "count name=lpg reset=group:g\n"
      "count name=ujemne when=(kwota < 0)\n"
      "band group-header group=g height=5\n"
      "  field x=0 y=0 w=50 h=5 : \"Grupa \" + grupa\n"
      "band detail height=5\n"
      "  field x=0 y=0 w=20 h=5 : lp\n"
      "  field x=20 y=0 w=20 h=5 : lpg\n"
      "  field x=40 y=0 w=40 h=5 : kwota\n"
      "band group-footer group=g height=5\n"
      "  field x=0 y=0 w=80 h=5 : \"Suma \" + grupa + \" \" + str(wgrupie, 15, 2)\n"
      "band summary height=5\n"
      "  field x=0 y=0 w=40 h=5 : razem\n"
      "  field x=40 y=0 w=20 h=5 : lp\n"
      "  field x=60 y=0 w=20 h=5 : ujemne\n",
      src);
  ASSERT_EQ(doc.pages.size(), 1u);
  // `lp` runs on over the groups while `lpg` starts again, so the first row of B reads 3 and 1. A
  // group's footer still shows the letter and the sum of the group that ends, although a row of
  // the next group is what ended it.
  std::vector<std::string> want = {
      "Grupa A", "1", "1", "0.10",          "2", "2", "0.20", "Suma A            0.30",
      "Grupa B", "3", "1", "1234567890.12", "4", "2", "0.01", "Suma B   1234567890.13",
      "Grupa C", "5", "1", "-0.05",         "Suma C           -0.05",
      "1234567890.38", "5", "1"};
  EXPECT_EQ(texts(doc, 0), want);
}

TEST_F(RenderTest, PagesBreakBeforeTheFooterAndPageTotalsFollowTheRows) {
  std::vector<std::vector<Value>> rows;
  // Whole numbers from 1 to 6 make each page total tell which rows went into it.
  for (int i = 1; i <= 6; ++i) rows.push_back({txt("A"), Value::number(Decimal::fromInt(i)), txt("")});
  MemRows src(fields(), rows);
  // Room for four 10 mm rows between the 5 mm header and footer.
  Document doc = render(
      "page size=100x60 margins=5,5,5,5\n"
      "sum name=strona value=(kwota) reset=page\n"
      "band title height=0\n"
      "band page-header height=5\n"
      "  text x=0 y=0 w=50 h=5 : Nagłówek\n"
      "band detail height=10\n"
      "  field x=0 y=0 w=20 h=5 : kwota\n"
      "band page-footer height=5\n"
      "  field x=0 y=0 w=80 h=5 : \"Strona \" + ltrim(str(_pageno)) + \": \" + ltrim(str(strona))\n",
      src);
  ASSERT_EQ(doc.pages.size(), 2u);
  // Rows 1 to 4 give 10 and rows 5 and 6 give 11. The fifth row causes the break and must be
  // counted on the new page; added before the break, it would make the first total 15.
  EXPECT_EQ(texts(doc, 0), (std::vector<std::string>{"Nagłówek", "1", "2", "3", "4", "Strona 1: 10"}));
  EXPECT_EQ(texts(doc, 1), (std::vector<std::string>{"Nagłówek", "5", "6", "Strona 2: 11"}));
  // The footer sits at the bottom of the page whatever the body held.
  auto footerY = [&](int page) {
    // The footer is placed last, so it is the final item of its page. std::get throws if that item
    // is not a text.
    return std::get<report::PlacedText>(doc.pages[page].items.back()).baseline.y();
  };
  EXPECT_DOUBLE_EQ(footerY(0), footerY(1));
  // The page is 60 mm high with a margin and a footer of 5 mm each, so the footer band starts at
  // 50 mm and its baseline lies below that.
  EXPECT_GT(footerY(0), 50 * report::kUnitsPerMm);
}

TEST_F(RenderTest, GrowingFieldTakesEveryLineAndPushesWhatIsBelow) {
  // Mixes two kinds of line end, CR LF and a lone CR; each must count as one break and give three
  // lines, with no empty one.
  MemRows src(fields(), {{txt("A"), num("1"), txt("pierwsza\r\ndruga\rtrzecia linia")},
                         {txt("B"), num("2"), txt("krótko")}});
  Document doc = render(
      "page size=A4\n"
      "band detail height=5\n"
      "  field x=0 y=0 w=60 h=4 grow : opis\n"
      "  field x=70 y=0 w=60 h=4 : opis\n"
      "  field x=0 y=4 w=20 h=4 : grupa\n",
      src);
  ASSERT_EQ(doc.pages.size(), 1u);
  // The fixed field keeps the one line that fits; the growing one all three.
  EXPECT_EQ(texts(doc, 0), (std::vector<std::string>{"pierwsza", "druga", "trzecia linia", "pierwsza", "A",
                                                     "krótko", "krótko", "B"}));
  // The indexes follow the list above: 0 to 2 are the grown lines, 3 is the fixed field, 4 is the
  // group letter and 5 begins the second row. The letter is laid out at 4 mm and must be pushed
  // down by the growth.
  std::vector<double> y;
  for (const auto& it : doc.pages[0].items) y.push_back(std::get<report::PlacedText>(it).baseline.y());
  EXPECT_GT(y[4], y[2]) << "the group below the grown field moved under its last line";
  EXPECT_GT(y[5], y[4]) << "the next row starts below the grown band";
}

TEST_F(RenderTest, PrintWhenLeavesOutBandsAndItems) {
  // The amounts hit both conditions: -3 drops the whole band, 5 prints the band without the extra
  // text, and 7 prints both.
  MemRows src(fields(), {{txt("A"), num("5"), txt("")}, {txt("B"), num("-3"), txt("")}, {txt("C"), num("7"), txt("")}});
  // The layout reads this as m.pokaz, so the name is found whatever its case. Being false, it
  // removes the title.
  memvars_.vars["POKAZ"] = Value::logical(false);
  Document doc = render(
      "page size=A4\n"
      "band title height=5 when=(m.pokaz)\n"
      "  text x=0 y=0 w=50 h=5 : Tytuł\n"
      "band detail height=5 when=(kwota > 0)\n"
      "  field x=0 y=0 w=20 h=5 : grupa\n"
      "  text x=20 y=0 w=20 h=5 when=(kwota > 6) : duża\n",
      src);
  EXPECT_EQ(texts(doc, 0), (std::vector<std::string>{"A", "C", "duża"}));
}

// A picture named by data that cannot be read prints nothing and is listed;
// a picture file that the layout names must be there (see the layout
// errors).
TEST_F(RenderTest, PicturesComeFromAFileOrAVariableAndMissingOnesPrintNothing) {
  // Twice as wide as high, so the proportions after scaling can be checked against 2.
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(QString::fromStdString((dir_.path() / "logo.png").string())));
  // Two variables with full paths, one of a picture that exists and one that does not. The
  // layout's own file=logo.png is relative and is looked for in the folder set by render.
  memvars_.vars["LOGO_PTH"] = Value::text((dir_.path() / "logo.png").string());
  memvars_.vars["BRAK_PTH"] = Value::text((dir_.path() / "nie_ma.png").string());
  MemRows src(fields(), {{txt("A"), num("1"), txt("")}});
  Document doc = render(
      "page size=A4\n"
      "band title height=20\n"
      "  picture x=0 y=0 w=40 h=10 file=logo.png\n"
      "  picture x=100 y=0 w=40 h=40 : logo_pth\n"
      "  picture x=150 y=0 w=20 h=10 : brak_pth\n"
      "  box x=0 y=12 w=50 h=5 pen=0.5\n"
      "  line x=0 y=18 w=180 h=0\n",
      src);
  std::vector<QRectF> pictures;
  int boxes = 0, lines = 0;
  for (const auto& it : doc.pages[0].items) {
    // The other kinds are only counted: holds_alternative gives true or false, which adds 1 or 0.
    if (auto* p = std::get_if<report::PlacedPicture>(&it)) pictures.push_back(p->rect);
    boxes += std::holds_alternative<report::PlacedBox>(it);
    lines += std::holds_alternative<report::PlacedLine>(it);
  }
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(doc.missingPictures, std::vector<std::string>{(dir_.path() / "nie_ma.png").string()});
  // Scaled into its frame keeping its proportions.
  EXPECT_NEAR(pictures[0].width() / pictures[0].height(), 2.0, 1e-9);
  // Here the frame is 40 by 40 mm, so the width is the limit: the picture fills it and comes out
  // 20 mm high.
  EXPECT_NEAR(pictures[1].width(), 40 * report::kUnitsPerMm, 1e-6);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(lines, 1);
}

TEST_F(RenderTest, EmptySourceGivesOnePageWithBlankFields) {
  MemRows src(fields(), {});
  Document doc = render(
      "page size=A4\n"
      "count name=lp\n"
      "band title height=5\n"
      "  field x=0 y=0 w=50 h=5 : \"[\" + grupa + \"]\"\n"
      "band detail height=5\n"
      "  field x=0 y=0 w=50 h=5 : grupa\n"
      "band summary height=5\n"
      "  field x=0 y=0 w=50 h=5 : \"Razem: \" + ltrim(str(lp))\n",
      src);
  ASSERT_EQ(doc.pages.size(), 1u);
  // With no row the title still evaluates `grupa` and gets a blank of its declared width, one
  // space. The detail band is not printed at all, and the summary shows a count of 0.
  EXPECT_EQ(texts(doc, 0), (std::vector<std::string>{"[ ]", "Razem: 0"}));
}

TEST_F(RenderTest, ProgramFunctionsAreCalledAndTheCurrentFolderComesBack) {
  // A program function that moves the current folder, as the printer dialog
  // may do.
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path elsewhere = dir_.path();
  ExprFunction f;
  f.name = "slownie";
  // Exactly one argument, and the result type is declared up front so that expressions using the
  // function can be checked before it is called.
  f.minArgs = f.maxArgs = 1;
  f.resultType = ValueType::Text;
  f.call = [elsewhere](std::span<const Value> args, Value* out, std::string*) {
    // Changes the folder of the whole process on each call. The report has to put it back, or
    // relative paths used afterwards would point into the temporary folder.
    std::filesystem::current_path(elsewhere);
    *out = Value::text(args[0].asNumber().isZero() ? "zero" : w("jeden złoty"));
    return true;
  };
  ASSERT_TRUE(program_.addFunction(f));
  // The stream is a temporary and closes at the end of the statement, so the layout is complete
  // when printing reads it.
  std::ofstream(dir_.path() / "slownie.lay") << "page size=A5\nband detail height=5\n"
                                                "  field x=0 y=0 w=80 h=5 : slownie(kwota)\n";
  MemRows src(fields(), {{txt("A"), num("1"), txt("")}});
  ui::ScriptedUi ui;
  // The fixture has no interface of its own. This one is removed at the end of the test, before
  // `ui`, which was declared earlier.
  ui::ScopedInstall installed(ui);
  const auto pdf = dir_.path() / "slownie.pdf";
  ASSERT_TRUE(report::printReport(dir_.path() / "slownie.lay", src, &program_, print::Target::pdf(pdf)).ok());
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_NE(run("pdftotext -layout '" + pdf.string() + "' -").find("jeden złoty"), std::string::npos);
}


// A growing field far taller than a page runs on over the pages that it
// needs: every character is printed once, cut between lines, each page with
// its header and its footer where it belongs.
TEST_F(RenderTest, BandTallerThanAPageRunsOnOverPagesAndKeepsEveryCharacter) {
  // 12,000 characters of numbered words, so pdftotext can prove each one.
  std::string text;
  // Each word has seven bytes with its blank and a number of its own, so a lost or doubled piece
  // cannot go unnoticed. The cut at 12,000 leaves 1714 whole words and "s1".
  for (int i = 0; text.size() < 12000; ++i) text += "s" + std::to_string(10000 + i) + " ";
  text.resize(12000);
  while (text.back() == ' ') text.pop_back();
  // The second row shows that printing goes on properly after the long band has ended.
  MemRows src(fields(), {{txt("A"), num("1"), txt(text)}, {txt("B"), num("2"), txt("koniec")}});
  std::ofstream(dir_.path() / "dlugi.lay")
      << "page size=A5 margins=10,10,10,10\n"
         "band page-header height=6\n"
         "  text x=0 y=0 w=100 h=5 : NAGLOWEK\n"
         "band detail height=5\n"
         "  field x=0 y=0 w=120 h=4 grow : opis\n"
         "  field x=0 y=4 w=50 h=4 : grupa\n"
         "band page-footer height=6\n"
         "  field x=0 y=1 w=120 h=4 : \"STOPKA \" + ltrim(str(_pageno))\n";
  ui::ScriptedUi ui;
  ui::ScopedInstall installed(ui);
  const auto pdf = dir_.path() / "dlugi.pdf";
  ASSERT_TRUE(report::printReport(dir_.path() / "dlugi.lay", src, &program_, print::Target::pdf(pdf)).ok());
  const std::string info = run("pdfinfo '" + pdf.string() + "'");
  // The 6 skips "Pages:", and stoi passes over the blanks before the number.
  const int pages = std::stoi(info.substr(info.find("Pages:") + 6));
  EXPECT_GE(pages, 3);
  std::string all;
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE(p);
    // Raw mode gives the text in the order in which it stands in the page's content, so the checks
    // for header first and footer last see the order of placing.
    const std::string page = run("pdftotext -raw -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" +
                                 pdf.string() + "' -");
    // The header opens the page, the footer closes it, and no body text
    // comes after the footer.
    EXPECT_EQ(page.rfind("NAGLOWEK", 0), 0u) << page.substr(0, 40);
    const size_t foot = page.find("STOPKA " + std::to_string(p));
    ASSERT_NE(foot, std::string::npos);
    // Looks from the end of the footer's line onward: only blanks, line ends and the form feed may
    // follow.
    EXPECT_EQ(page.find_first_not_of(" \n\f", page.find('\n', foot)), std::string::npos) << page.substr(foot);
    // Drops the eight characters of "NAGLOWEK" and everything from the footer on. What is left is
    // the body of this page, joined to that of the pages before.
    all += page.substr(8, foot - 8);
  }
  // Blanks and line ends are taken out of both sides, because where the lines break is up to the
  // font and not part of the check.
  std::string words, flat;
  for (char c : text) words += (c == ' ' ? "" : std::string(1, c));
  for (char c : all) flat += (c == ' ' || c == '\n') ? "" : std::string(1, c);
  // The group letter stands below the growing field, so "A" comes after the whole long text and
  // "B" after "koniec". A character lost or repeated at a page break would show here.
  EXPECT_EQ(flat, words + "A" + "koniec" + "B");
}

// A band that fits a fresh page is not split: it moves to the next page
// whole.
TEST_F(RenderTest, BandThatFitsAPageMovesWhole) {
  std::vector<std::vector<Value>> rows;
  // Each row grows to five lines. Two such bands fit into the 50 mm between the margins, and the
  // third does not fit into what is left.
  for (int i = 0; i < 3; ++i) rows.push_back({txt("G"), num("1"), txt("jeden\ndwa\ntrzy\ncztery\npięć")});
  MemRows src(fields(), rows);
  Document doc = render(
      "page size=100x60 margins=5,5,5,5\n"
      "band detail height=5\n"
      "  field x=0 y=0 w=60 h=4 grow : opis\n",
      src);
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(texts(doc, 0).size(), 10u);
  // All five lines of the third row are on the second page; had the band been split, some of them
  // would be on the first.
  EXPECT_EQ(texts(doc, 1), (std::vector<std::string>{"jeden", "dwa", "trzy", "cztery", "pięć"}));
}

// Page "x z y", a new page per group, group headers again after a page
// break, shaded boxes and a back page after every page.
TEST_F(RenderTest, PageCountGroupPagesRepeatedHeadersShadesAndBackPages) {
  std::vector<std::vector<Value>> rows;
  // Four rows in group A are one more than fits under its header, so the group itself runs over a
  // page before B begins.
  for (int i = 1; i <= 4; ++i) rows.push_back({txt("A"), Value::number(Decimal::fromInt(i)), txt("")});
  rows.push_back({txt("B"), num("6"), txt("")});
  MemRows src(fields(), rows);
  // 40 mm between header and footer: a group header and three rows; the
  // last row of A and all of B would share a page but for newpage.
  Document doc = render(
      "page size=100x60 margins=5,5,5,5\n"
      "group name=g on=(grupa) newpage reprint\n"
      "band page-header height=5\n"
      "  text x=0 y=0 w=50 h=5 : Nagłówek\n"
      "band group-header group=g height=10\n"
      "  box x=0 y=0 w=80 h=9 pen=0 fill=15\n"
      "  field x=0 y=0 w=50 h=5 : \"Grupa \" + grupa\n"
      "band detail height=10\n"
      "  field x=0 y=0 w=20 h=5 : kwota\n"
      "band page-footer height=5\n"
      "  field x=0 y=0 w=80 h=5 : \"Strona \" + ltrim(str(_pageno)) + \" z \" + ltrim(str(_pagecount))\n"
      "band back height=10\n"
      "  text x=0 y=0 w=80 h=5 : Warunki na odwrocie\n",
      src);
  ASSERT_TRUE(doc.twoSided);
  ASSERT_EQ(doc.pages.size(), 6u);  // three sheets, each with its back
  // Fronts have even indexes and backs odd ones. The page total is 3 and not 6, so backs are not
  // counted. A's header takes 10 mm and three rows take 30, which fills the 40 mm; the fourth row
  // goes on under a repeated header.
  EXPECT_EQ(texts(doc, 0), (std::vector<std::string>{"Nagłówek", "Grupa A", "1", "2", "3", "Strona 1 z 3"}));
  EXPECT_EQ(texts(doc, 1), (std::vector<std::string>{"Warunki na odwrocie"}));
  EXPECT_EQ(texts(doc, 2), (std::vector<std::string>{"Nagłówek", "Grupa A", "4", "Strona 2 z 3"}));
  // B has a page of its own although its 20 mm would have fitted under row 4.
  EXPECT_EQ(texts(doc, 4), (std::vector<std::string>{"Nagłówek", "Grupa B", "6", "Strona 3 z 3"}));
  EXPECT_EQ(texts(doc, 5), (std::vector<std::string>{"Warunki na odwrocie"}));
  // The box is item 1, after the page header's text and before the group's name, so the shade is
  // drawn first and the name lies on top of it.
  const auto* shade = std::get_if<report::PlacedBox>(&doc.pages[0].items[1]);
  ASSERT_NE(shade, nullptr);
  // The layout gives the shade in percent, and the placed box holds it as a fraction: 15 becomes
  // 0.15.
  EXPECT_DOUBLE_EQ(shade->fill, 0.15);
  EXPECT_EQ(shade->pen, 0);
}

// A picture path from a setting is a path of the program's form: it is found
// through the drive mapping.
TEST_F(RenderTest, PicturePathFromASettingGoesThroughTheDriveMapping) {
  QImage img(20, 20, QImage::Format_RGB32);
  img.fill(Qt::blue);
  std::filesystem::create_directories(dir_.path() / "logo");
  ASSERT_TRUE(img.save(QString::fromStdString((dir_.path() / "logo" / "firma.png").string())));
  // The mapping is shared by the whole process, so the one in force is kept and put back after
  // rendering.
  const PathMap saved = PathMap::current();
  PathMap map;
  // Checked before the mapping is put in force: if it fails, the test ends with the process's
  // mapping untouched.
  ASSERT_TRUE(map.mapDrive(QChar('L'), QString::fromStdString(dir_.path().string())));
  PathMap::setCurrent(map);
  // With L mapped to the temporary folder, this path leads to logo/firma.png inside it, the file
  // saved above.
  memvars_.vars["LH_LOGO_PTH"] = Value::text("L:\\logo\\firma.png");
  MemRows src(fields(), {{txt("A"), num("1"), txt("")}});
  Document doc = render("page size=A5\nband title height=20\n  picture x=0 y=0 w=20 h=20 : lh_logo_pth\n", src);
  // Put back before the checks. The render helper uses no fatal assertions, so a failed
  // expectation in it still comes back to this line.
  PathMap::setCurrent(saved);
  int pictures = 0;
  for (const auto& it : doc.pages[0].items) pictures += std::holds_alternative<report::PlacedPicture>(it);
  EXPECT_EQ(pictures, 1);
  // A path that was not translated would be listed here, and the picture would not be placed.
  EXPECT_TRUE(doc.missingPictures.empty());
}

}  // namespace
}  // namespace till::reporttest
