// Broken layouts: every fault is reported with the layout, the line and the
// expression, and nothing is printed.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/report/report.h"
#include "platform/ui/scripted_ui.h"
#include "tests/report/report_support.h"

namespace till::reporttest {
namespace {

std::vector<ExprField> fields() { return {{"KOD", ValueType::Text, 4, 0}, {"KWOTA", ValueType::Number, 10, 2}}; }

// The zero in the second row is deliberate: an expression that divides by KWOTA works for the
// first row and fails only on the second.
MemRows rows() {
  return MemRows(fields(), {{Value::text("AAAA"), Value::number(*Decimal::parse("1.50"))},
                            {Value::text("BBBB"), Value::number(*Decimal::parse("0.00"))}});
}

const char* kGood =
    "page size=A5\n"
    "band detail height=5\n"
    "  field x=0 y=0 w=20 h=5 : kod\n";

// Keeps broken layouts and their output in a temporary folder, with an interface that records what
// the user would have been told.
class LayoutErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    ui_.setFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }

  // Binary mode keeps line ends and bytes as given, which matters for the case with a byte that is
  // not UTF-8. The stream is a temporary, so the file is complete before its path is returned;
  // using a name again overwrites the file.
  std::filesystem::path write(const std::string& name, const std::string& text) {
    auto p = dir_.path() / (name + report::kLayoutExtension);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // Prints `layout` to a PDF that held "old"; returns the status and checks
  // that the file was left alone and the user was told the same message.
  report::ReportStatus printExpectingFailure(const std::filesystem::path& layout) {
    auto pdf = dir_.path() / "out.pdf";
    // The old content is the witness: if printing so much as opened the output for writing, the
    // comparison below would fail.
    std::ofstream(pdf) << "old";
    MemRows src = rows();
    // Calls add up over a test that comes here several times, so only the increase is compared.
    size_t before = ui_.calls().size();
    report::ReportStatus s = report::printReport(layout, src, &program_, print::Target::pdf(pdf));
    EXPECT_FALSE(s.ok());
    std::ifstream in(pdf);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "old") << "a failed report must print nothing";
    EXPECT_EQ(ui_.calls().size(), before + 1);
    // Protects back(), which must not be called on an empty list. The count itself is already
    // checked above.
    if (ui_.calls().size() == before + 1) {
      EXPECT_EQ(ui_.calls().back().kind, ui::ScriptedUi::Kind::Message);
      // The interface receives its text in code page 1250 while the status holds UTF-8, so one
      // side is converted before the two are compared.
      EXPECT_EQ(cp1250::toUtf8(ui_.calls().back().text), s.message());
    }
    return s;
  }

  ui::ScriptedUi ui_;
  ui::ScopedInstall installed_{ui_};
  ExprScope program_;
  TempDir dir_;
};

// One faulty line with the word or expression that its message has to quote, so that a general
// error text is not enough to pass.
struct BadCase {
  const char* what;
  const char* line;      // replaces line 3 of the good layout
  const char* mentions;  // a text the message must hold besides layout and line
};

TEST_F(LayoutErrorsTest, FaultsNameLayoutLineAndExpressionAndPrintNothing) {
  // In the last case the literal is split after \xB3, because otherwise the following "a" would be
  // read as another hex digit. That byte alone is not valid UTF-8, and the fault must be reported
  // as such.
  const BadCase cases[] = {
      {"unknown band", "band detial height=5", "detial"},
      {"unknown keyword", "fieldd x=0 y=0 w=20 h=5 : kod", "fieldd"},
      {"unknown attribute", "field x=0 y=0 w=20 h=5 colour=red : kod", "colour"},
      {"bad number", "field x=0 y=zero w=20 h=5 : kod", "zero"},
      {"unclosed condition", "field x=0 y=0 w=20 h=5 when=(kod = \"A\" : kod", "nawias"},
      {"unknown field", "field x=0 y=0 w=20 h=5 : alltrim(nazwsko)", "alltrim(nazwsko)"},
      {"syntax in expression", "field x=0 y=0 w=20 h=5 : kod +", "kod +"},
      {"type error", "field x=0 y=0 w=20 h=5 : kod + kwota", "kod + kwota"},
      {"condition that does not compile", "field x=0 y=0 w=20 h=5 when=(kwota >) : kod", "kwota >"},
      {"sum over an unknown group", "sum name=s value=(kwota) reset=group:nie_ma", "nie_ma"},
      {"field without expression", "field x=0 y=0 w=20 h=5", "wyrażenia"},
      {"picture file that cannot be read", "picture x=0 y=0 w=20 h=5 file=nie_ma.png", "nie_ma.png"},
      {"shade beyond black", "box x=0 y=0 w=20 h=5 fill=120", "fill"},
      {"text in another code page", "text x=0 y=0 w=20 h=5 : Zap\xB3" "ata", "UTF-8"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = std::string("page size=A5\nband detail height=5\n") + c.line + "\n";
    report::ReportStatus s = printExpectingFailure(write("zly_uklad", text));
    EXPECT_EQ(s.line(), 3);
    EXPECT_NE(s.message().find("\"zly_uklad\""), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("wiersz 3"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(c.mentions), std::string::npos) << s.message();
  }
}

TEST_F(LayoutErrorsTest, ItemsOutsideBandsAndRepeatedBandsAreRefused) {
  const char* texts[] = {
      "page size=A5\nfield x=0 y=0 w=20 h=5 : kod\n",
      "page size=A5\nband detail height=5\nband detail height=6\n",
      "page size=A5\npage size=A4\n",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    report::Layout lay;
    // A mark to see whether parsing touches the caller's layout. After a refusal it must still be
    // there, so a half-read layout never gets out.
    lay.name = "untouched";
    report::ReportStatus s = report::parseLayout(t, "x", &lay);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(lay.name, "untouched");
    EXPECT_GT(s.line(), 1);
  }
}

TEST_F(LayoutErrorsTest, MissingLayoutFileIsNamed) {
  // Goes through the same helper, so a layout that cannot be opened also leaves the old PDF alone
  // and tells the user once.
  report::ReportStatus s = printExpectingFailure(dir_.path() / "nie_ma.lay");
  EXPECT_NE(s.message().find((dir_.path() / "nie_ma.lay").string()), std::string::npos) << s.message();
}

TEST_F(LayoutErrorsTest, FailingEvaluationOnALaterRowPrintsNothing) {
  auto layout = write("dzielenie", std::string(kGood) + "  field x=30 y=0 w=20 h=5 : str(10 / kwota, 10, 2)\n");
  report::ReportStatus s = printExpectingFailure(layout);
  EXPECT_EQ(s.line(), 4);
  EXPECT_NE(s.message().find("10 / kwota"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("\"dzielenie\""), std::string::npos) << s.message();
}

TEST_F(LayoutErrorsTest, GoodLayoutPrintsAndExpressionsMayUsePolishTexts) {
  // The counterpart to the failures: the same skeleton with a good fourth line, whose UTF-8 text
  // is joined to a field of the row.
  auto layout = write("dobry", std::string(kGood) + "  field x=30 y=0 w=40 h=5 : kod + \" zażółć\"\n");
  auto pdf = dir_.path() / "out.pdf";
  MemRows src = rows();
  ASSERT_TRUE(report::printReport(layout, src, &program_, print::Target::pdf(pdf)).ok());
  // A print that succeeds shows the user nothing.
  EXPECT_TRUE(ui_.calls().empty());
  std::string text = run("pdftotext -layout '" + pdf.string() + "' -");
  EXPECT_NE(text.find("AAAA zażółć"), std::string::npos) << text;
  EXPECT_NE(text.find("BBBB zażółć"), std::string::npos) << text;
}

}  // namespace
}  // namespace till::reporttest
