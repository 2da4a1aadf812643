// The owner's letterhead as raw lines, and the names of codes among the
// numbered globals.

#include "framework/text/letterhead.h"

#include <gtest/gtest.h>

#include "tests/framework_text/words_fixture.h"

using namespace till;
using namespace wordstest;

// Checks the letterhead by the exact bytes that reach a file queue. The fixture gives each printer
// code a readable mark such as <Q>, so an expected string shows where the codes fall among the
// text. A test sets line_biuro, calls firm_nagl() on the raw output and releases the job before it
// reads the queue file, then compares the line counter ll with its start value of 10. The
// code-name test at the end uses no fixture and works on the globals directly.
class Letterhead : public QueueRun {
 protected:
  void SetUp() override {
    // Has to run first: the base SetUp() resets the globals, which would wipe the values set
    // below.
    QueueRun::SetUp();
    globals::setText("pd_tppl", "W");
    const std::pair<const char*, const char*> codes[] = {{"nlq1", "<Q>"}, {"nlq0", "<q>"}, {"n1", "<B>"},
                                                         {"n0", "<b>"},   {"p5", "<5>"},   {"p10", "<10>"},
                                                         {"p12", "<12>"}, {"p15", "<15>"}};
    for (const auto& [n, v] : codes) globals::setText(n, v);
    globals::setText("line_adr1", "Firma  ");
    globals::setText("line_adr2", "Ulica 1");
    globals::setText("line_adr3", "Miasto");
    globals::setText("adf_1", "Klient");
    globals::setText("adf_2", "Droga 2");
    globals::setText("adf_3", "Wies");
    globals::setNumber("ll", Decimal::fromInt(10), 10, 0);
  }
};

TEST_F(Letterhead, OwnerLinesWithTheFirstInLargePitch) {
  globals::setText("line_biuro", "0");
  ASSERT_TRUE(framework::firm_nagl(out_).ok());
  ASSERT_TRUE(out_.release().ok());
  // Four line ends go out but ll moves from 10 to 13, so the closing line of codes is not counted
  // in this form. The blanks after "Firma" are trimmed before <10>.
  EXPECT_EQ(readAll(queueFile_), "<Q><5>Firma<10>\r\nUlica 1\r\nMiasto\r\n<q><b><10>\r\n");
  EXPECT_EQ(globals::integer("ll"), 13);
}

TEST_F(Letterhead, AnOfficePrintsItsClientAndItselfInBold) {
  globals::setText("line_biuro", "1");
  ASSERT_TRUE(framework::firm_nagl(out_).ok());
  ASSERT_TRUE(out_.release().ok());
  EXPECT_EQ(readAll(queueFile_), "<Q><5>Klient<10>\r\nDroga 2\r\nWies\r\n<15>" +
                                     cp("Sporządzono w biurze rachunkowym:") +
                                     "<12>\r\n<B>Firma Ulica 1 Miasto<b>\r\n<q><b><10>\r\n");
  // Here six line ends go out and ll grows by six, unlike the owner form.
  EXPECT_EQ(globals::integer("ll"), 16);
}

TEST_F(Letterhead, AnOfficeWithoutOwnerLinesPrintsTheOwnerForm) {
  globals::setText("line_biuro", "1");
  // Blanks count as empty. With no owner line left, line_biuro = 1 no longer selects the client,
  // yet three empty lines are still printed and counted.
  for (auto n : {"line_adr1", "line_adr2", "line_adr3"}) globals::setText(n, "  ");
  ASSERT_TRUE(framework::firm_nagl(out_).ok());
  ASSERT_TRUE(out_.release().ok());
  EXPECT_EQ(readAll(queueFile_), "<Q><5><10>\r\n\r\n\r\n<q><b><10>\r\n");
  EXPECT_EQ(globals::integer("ll"), 13);
}

TEST_F(Letterhead, ARefusedLineLeavesTheCounter) {
  print::RawOutput nowhere{nullptr, &map_};  // no printer chosen
  EXPECT_FALSE(framework::firm_nagl(nowhere).ok());
  EXPECT_EQ(globals::integer("ll"), 10);
}

TEST(CodeNames, FirstNonEmptyGlobalWithTheSameThreeCharacters) {
  globals::reset();
  globals::setText("kls_1", "");
  globals::setText("kls_2", "ABX druga");
  globals::setText("kls_3", "ABC trzecia");
  globals::setText("kls_50", "XYZ ostatnia");
  // kls_50 is still found while kls_51 is not, so the search ends at 50.
  globals::setText("kls_51", "QQQ za daleko");
  globals::setText("nzw_11", "ABC nazwa");
  // The argument is cut to three characters: "ABC1" looks for "ABC", passes the empty kls_1 and
  // "ABX" in kls_2, and gets the whole text of kls_3.
  EXPECT_EQ(framework::cnv_kls("ABC1"), "ABC trzecia");
  EXPECT_EQ(framework::cnv_kls("XYZ"), "XYZ ostatnia");
  EXPECT_EQ(framework::cnv_kls("QQQ"), "");
  EXPECT_EQ(framework::cnv_nzw("ABC"), "ABC nazwa");
  EXPECT_EQ(framework::cnv_nzw("ABX"), "");
}
