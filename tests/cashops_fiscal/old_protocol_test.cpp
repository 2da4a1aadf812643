// The old-protocol fiscal driver, read back frame by frame from a file
// queue.

#include "cashops/fiscal/old_protocol.h"

#include <gtest/gtest.h>

#include "tests/cashops_fiscal/fiscal_fixture.h"

using namespace fiscaltest;
using till::fiscal::fisk_fak;
using till::fiscal::Outcome;

namespace {

// The check written independently of the driver: 0xFF xor every body byte.
std::string check(const std::string& body) {
  unsigned char x = 0xFF;
  for (unsigned char c : body) x ^= c;
  static const char* hex = "0123456789ABCDEF";
  return {hex[x >> 4], hex[x & 15]};
}

std::string padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

std::vector<std::string> lineBodies(const std::vector<Frame>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames)
    if (f.body.size() > 4 && f.body.compare(2, 2, "$l") == 0) out.push_back(f.body);
  return out;
}

}  // namespace

using OldProtocol = FiscalRun;

TEST_F(OldProtocol, DailyReportIsTheGivenBytesAlsoWhenEveryReceiptIsAggregated) {
  for (int zbi : {0, 1}) {
    fs::remove(queueFile_);
    globals::setInt("fisk_zbi", zbi);
    globals::setInt("lp_fisk", -1);
    Outcome outcome = Outcome::Unknown;
    EXPECT_TRUE(fisk_fak("", "N", Decimal(), &outcome, out_));
    EXPECT_EQ(outcome, Outcome::Printed);
    EXPECT_EQ(sent(), std::string("\x12\x1B\x50\x30\x23\x72\x39\x45\x1B\x5C\x0D\x0A"));
    EXPECT_EQ(globals::integer("lp_fisk"), -1);
  }
}

TEST_F(OldProtocol, PeriodicReportTakesTheTwoDatesBehindDc2) {
  globals::setInt("lp_fisk", -2);
  EXPECT_TRUE(fisk_fak("2023.01.012023.01.31", "N", Decimal(), nullptr, out_));
  const auto f = frames();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_TRUE(f[0].dc2);
  EXPECT_EQ(f[0].body, "23;01;01;23;01;31#o");
  EXPECT_EQ(f[0].check, check(f[0].body));
}

TEST_F(OldProtocol, WorkedReceiptFrameByFrame) {
  fill({{"Faktura zaliczkowa: VHX12/2024", "1", "123.00", 23}});
  Outcome outcome = Outcome::Unknown;
  ASSERT_TRUE(fisk_fak("12/2024", "B", Decimal(), &outcome, out_));
  EXPECT_EQ(outcome, Outcome::Printed);
  const auto f = frames();
  ASSERT_EQ(f.size(), 5u);
  const std::string blanks(40, ' ');
  const std::vector<std::pair<bool, std::string>> expected{
      {true, "0$e"},
      {false, "0;3$h \r" + padded("12/2024", 40) + "\r \r"},
      {false, "01$l" + padded("Faktura zaliczkowa: VHX12/2024", 32) + "    1.00\r" + padded("x1.0", 16) +
                  "\rA/123.00/123.00/"},
      {false, "1;0;3$eJ.K\r12/2024\r" + blanks + "\r" + blanks + "\r0/123.00/"},
      {true, "3$d"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(f[i].dc2, expected[i].first) << i;
    EXPECT_EQ(f[i].body, expected[i].second) << i;
    EXPECT_EQ(f[i].check, check(f[i].body)) << i;
  }
}

TEST_F(OldProtocol, AggregationByCountAndByRateOrder) {
  struct Case {
    const char* what;
    int count;
    int zbi;
    int ilZb;
    std::size_t lines;
  } cases[] = {
      {"17 lines over the default 16", 17, 0, 16, 1},
      {"16 lines", 16, 0, 16, 16},
      {"120 lines whatever the limit says", 120, 0, 150, 1},
  };
  for (const auto& c : cases) {
    fs::remove(queueFile_);
    globals::setInt("fisk_zbi", c.zbi);
    globals::setInt("fisk_il_zb", c.ilZb);
    fill(std::vector<Line>(static_cast<std::size_t>(c.count), Line{"Towar", "1", "1.00", 23}));
    ASSERT_TRUE(fisk_fak("Paragon 7", "B", Decimal(), nullptr, out_)) << c.what;
    const auto bodies = lineBodies(frames());
    ASSERT_EQ(bodies.size(), c.lines) << c.what;
    if (c.lines == 1) {
      const std::string total = std::to_string(c.count) + ".00";
      EXPECT_EQ(bodies[0], "01$l" + padded("Paragon 7", 32) + "    1.00\r" + padded("x1.0", 16) + "\rA/" + total +
                               "/" + total + "/")
          << c.what;
      EXPECT_EQ(globals::integer("lp_fisk"), 1);
    }
  }
}

TEST_F(OldProtocol, AggregatedRatesGoInByteOrderAndZeroGetsItsMark) {
  globals::setInt("fisk_zbi", 1);
  fill({{"a", "1", "10.00", 23}, {"b", "2", "5.00", 8}, {"c", "1", "20.00", 23}, {"d", "1", "3.00", 0}});
  ASSERT_TRUE(fisk_fak("Opis", "B", Decimal(), nullptr, out_));
  const auto bodies = lineBodies(frames());
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0].substr(0, 44), "01$l" + padded("0-Opis", 32) + "    1.00");
  EXPECT_NE(bodies[0].find("\rX/3.00/3.00/"), std::string::npos);
  EXPECT_EQ(bodies[1].substr(0, 8), "02$lOpis");
  EXPECT_NE(bodies[1].find("\rB/10.00/10.00/"), std::string::npos);
  EXPECT_NE(bodies[2].find("\rA/30.00/30.00/"), std::string::npos);
  // The buffer holds what was printed.
  EXPECT_EQ(globals::integer("lp_fisk"), 3);
  EXPECT_EQ(globals::others().tb_fisk[1][2].asNumber(), dec("10.00"));
}

TEST_F(OldProtocol, SkipRuleAndAdvanceDeduction) {
  struct Case {
    const char* what;
    const char* price;
    const char* advance;
    bool sends;
    const char* gross;
  } cases[] = {
      {"a negative total", "-10.00", "0", false, ""},
      {"an advance equal to the total", "100.00", "100.00", false, ""},
      {"an advance below the total", "150.00", "100.00", true, "50.00"},
  };
  for (const auto& c : cases) {
    fs::remove(queueFile_);
    fill({{"Zaliczka", "1", c.price, 23}});
    ASSERT_TRUE(fisk_fak("FV 1", "B", dec(c.advance), nullptr, out_)) << c.what;
    EXPECT_EQ(fs::exists(queueFile_), c.sends) << c.what;
    if (!c.sends) continue;
    const auto f = frames();
    const auto bodies = lineBodies(f);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].substr(4, 40), padded("FV 1", 32) + "-zalicz.");
    EXPECT_NE(bodies[0].find(std::string("A/") + c.gross + "/" + c.gross + "/"), std::string::npos);
    EXPECT_TRUE(f[f.size() - 2].body.ends_with(std::string("\r0/") + c.gross + "/")) << f[f.size() - 2].body;
  }
}

TEST_F(OldProtocol, PlainTextPricesAndAnEmptyClosing) {
  // Price mode "N" adds VAT per line; "B" takes the price as it is, the quantity only shown.
  fill({{cp("Część łożyska 5% + x"), "2", "10.00", 23}, {"Olej", "1", "100.00", 8}});
  ASSERT_TRUE(fisk_fak(cp("Zapłata"), "N", Decimal(), nullptr, out_));
  auto f = frames();
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[1].body, "0;3$h \r" + padded("Zaplata", 40) + "\r \r");
  EXPECT_EQ(f[2].body.substr(4, 40), padded("Czesc lozyska 5_ _ x", 32) + "    2.00");
  EXPECT_NE(f[2].body.find("A/24.60/24.60/"), std::string::npos);
  EXPECT_NE(f[3].body.find("B/108.00/108.00/"), std::string::npos);
  EXPECT_EQ(f[4].body.substr(f[4].body.size() - 10), "\r0/132.60/");

  fs::remove(queueFile_);
  fill({{"Towar", "2", "10.00", 23}});
  ASSERT_TRUE(fisk_fak("B", "B", Decimal(), nullptr, out_));
  f = frames();
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[2].body, "01$l" + padded("Towar", 32) + "    2.00\r" + padded("x1.0", 16) + "\rA/10.00/10.00/");

  fs::remove(queueFile_);
  fill({{"Towar", "1", "10.00", 23}, {"Zwrot", "1", "-10.00", 23}});
  ASSERT_TRUE(fisk_fak("Zero", "B", Decimal(), nullptr, out_));
  f = frames();
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[3].body, "0$e");
  EXPECT_FALSE(f[3].dc2);
}

TEST_F(OldProtocol, NothingIsSentWhenNotConfiguredOrRefused) {
  fill({{"Towar", "1", "10.00", 23}});
  for (const char* kind : {"HD", "N"}) {
    globals::setText("fisk_opc", kind);
    Outcome outcome = Outcome::Printed;
    EXPECT_FALSE(fisk_fak("x", "B", Decimal(), &outcome, out_)) << kind;
    EXPECT_EQ(outcome, Outcome::NotSent);
  }
  globals::setText("fisk_opc", "T");
  globals::setText("fisk_d_name", "   ");
  EXPECT_FALSE(fisk_fak("x", "B", Decimal(), nullptr, out_));
  EXPECT_TRUE(ui_->calls().empty());
  globals::setText("fisk_d_name", "\\\\kasa\\fiskalna");

  struct Case {
    const char* what;
    Line line;
    std::string message;
  } cases[] = {
      {"19 % without a letter", {"Towar", "1", "10.00", 19}, "Niedopuszczalny kod stawki: ()"},
      {"ten million", {"Towar", "1", "10000000.00", 23},
       cp("Kwota paragonu przekracza 9999999.99 - fiskalizacja niemożliwa...")},
  };
  for (const auto& c : cases) {
    fill({c.line});
    EXPECT_FALSE(fisk_fak("x", "B", Decimal(), nullptr, out_)) << c.what;
    ASSERT_FALSE(ui_->calls().empty());
    EXPECT_EQ(ui_->calls().back().text, c.message) << c.what;
    EXPECT_EQ(ui_->calls().back().title, "Nic z tego...");
  }
  EXPECT_FALSE(fs::exists(queueFile_));
  EXPECT_EQ(out_.pending(), 0u);
}

TEST_F(OldProtocol, AQueueThatIsMissingIsAFailureWithItsMessage) {
  globals::setText("fisk_d_name", "\\\\nigdzie\\brak");
  fill({{"Towar", "1", "10.00", 23}});
  Outcome outcome = Outcome::Printed;
  EXPECT_FALSE(fisk_fak("x", "B", Decimal(), &outcome, out_));
  EXPECT_EQ(outcome, Outcome::NotSent);
  ASSERT_EQ(ui_->calls().size(), 1u);
  EXPECT_FALSE(ui_->calls()[0].text.empty());
  EXPECT_EQ(ui_->calls()[0].timeout, std::chrono::milliseconds(4000));
  EXPECT_TRUE(out_.selected().empty());
}
