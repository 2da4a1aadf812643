/*
 * Checks how invoice rows become the VAT footer: one row per rate in a fixed order, padded to at
 * least five, with net, VAT and gross sums. The parameterised cases call vatFooter() directly with
 * rows and rates, while the last test goes through fill_stopka(), which takes its input from
 * globals and the shared invoice summary and writes the result back there. Amounts are written as
 * text and turned into decimals, so comparisons are exact.
 */
#include <gtest/gtest.h>

#include "framework/settings/common_init.h"
#include "framework/family/vat_footer.h"
#include "framework/settings/globals.h"
#include "rest_fixture.h"

namespace {

using namespace resttest;
using till::framework::VatFooter;
using till::framework::VatInputRow;
using till::framework::vatFooter;

struct Shown {
  std::string label;
  const char* net;
  const char* vat;
};

void expectRows(const VatFooter& f, const std::vector<Shown>& rows) {
  // Guards the loops below against reading rows that are not there. It leaves only this helper;
  // the calling test goes on to its sums.
  ASSERT_EQ(f.used, static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(f.rows[i].label, rows[i].label) << "row " << i;
    EXPECT_EQ(f.rows[i].net, dec(rows[i].net)) << "row " << i;
    EXPECT_EQ(f.rows[i].vat, dec(rows[i].vat)) << "row " << i;
  }
  // The row array has a fixed size beyond the used rows, and the rest must be blank rather than
  // left over.
  for (size_t i = rows.size(); i < f.rows.size(); ++i) {
    EXPECT_EQ(f.rows[i].label, "");
    EXPECT_TRUE(f.rows[i].net.isZero() && f.rows[i].vat.isZero());
  }
}

VatInputRow in(const char* rate, const char* net, const char* vat = "0") { return {dec(rate), dec(net), dec(vat)}; }

struct FooterCase {
  const char* name;
  std::vector<VatInputRow> input;
  // "S" keeps the VAT handed in with each row; "N" ignores it and computes VAT from the net
  // amount.
  const char* type;
  const char* mainRate;
  const char* reducedRate;
  std::vector<Shown> rows;
  const char* net;
  const char* vat;
};

class VatFooterCases : public ::testing::TestWithParam<FooterCase> {};

TEST_P(VatFooterCases, ShowsTheRowsInLabelOrderWithTheirSums) {
  const FooterCase& c = GetParam();
  std::optional<VatFooter> f = vatFooter(c.input, c.type, dec(c.mainRate), dec(c.reducedRate));
  ASSERT_TRUE(f);
  expectRows(*f, c.rows);
  EXPECT_EQ(f->sumNetto, dec(c.net));
  EXPECT_EQ(f->sumVat, dec(c.vat));
  EXPECT_EQ(f->sumBrutto, dec(c.net) + dec(c.vat));
}

// Rate -1 is labelled "zw" and -2 "np", both without VAT. Rounding is done per row: 0.50 at 23
// gives 0.115, shown as 0.12; 33.33 at 8 gives 2.6664, shown as 2.67; -0.10 at 5 gives -0.005,
// shown as -0.01; together 2.78. Padding takes the main rate, the reduced rate, 0, zw and np until
// five rows stand, skipping those already present. A main rate of 18 has no label, so 24 takes its
// place, and an input row at 18 is left out of the sums: 10.00 + 5.00 = 15.00.
INSTANTIATE_TEST_SUITE_P(
    Footer, VatFooterCases,
    ::testing::Values(
        FooterCase{"OnlyMainRatePadsToFiveRows", {in("23", "100.00", "23.00")}, "S", "23", "8",
                   {{"23", "100.00", "23.00"}, {"8", "0", "0"}, {"0", "0", "0"}, {"zw", "0", "0"}, {"np", "0", "0"}},
                   "100.00", "23.00"},
        FooterCase{"ComputedVatOfOneHundredAt23", {in("23", "100.00", "99.99"), in("-1", "50.00", "7.00")}, "N", "23", "8",
                   {{"23", "100.00", "23.00"}, {"8", "0", "0"}, {"0", "0", "0"}, {"zw", "50.00", "0"}, {"np", "0", "0"}},
                   "150.00", "23.00"},
        FooterCase{"ComputedVatRoundsHalfAwayFromZeroPerRow",
                   {in("23", "0.50"), in("8", "33.33"), in("5", "-0.10")}, "N", "23", "8",
                   {{"23", "0.50", "0.12"}, {"8", "33.33", "2.67"}, {"5", "-0.10", "-0.01"}, {"0", "0", "0"}, {"zw", "0", "0"}},
                   "33.73", "2.78"},
        FooterCase{"ThreeRatesAddOnlyZeroAndExempt",
                   {in("5", "10.00", "0.50"), in("23", "200.00", "46.00"), in("8", "50.00", "4.00")}, "S", "23", "8",
                   {{"23", "200.00", "46.00"}, {"8", "50.00", "4.00"}, {"5", "10.00", "0.50"}, {"0", "0", "0"}, {"zw", "0", "0"}},
                   "260.00", "50.50"},
        FooterCase{"SixRatesAreShownWithoutPadding",
                   {in("-2", "1.00"), in("-1", "2.00"), in("0", "3.00"), in("5", "4.00", "0.20"), in("8", "5.00", "0.40"),
                    in("23", "6.00", "1.38")},
                   "S", "23", "8",
                   {{"23", "6.00", "1.38"}, {"8", "5.00", "0.40"}, {"5", "4.00", "0.20"}, {"0", "3.00", "0"},
                    {"zw", "2.00", "0"}, {"np", "1.00", "0"}},
                   "21.00", "1.98"},
        FooterCase{"UnknownMainRatePadsWith24First", {in("8", "10.00", "0.80")}, "S", "18", "8",
                   {{"24", "0", "0"}, {"8", "10.00", "0.80"}, {"0", "0", "0"}, {"zw", "0", "0"}, {"np", "0", "0"}},
                   "10.00", "0.80"},
        FooterCase{"RowsOfOneRateAddUpAndARateWithoutLabelIsDropped",
                   {in("23", "10.00", "2.30"), in("18", "99.00", "17.82"), in("23", "5.00", "1.15")}, "S", "23", "8",
                   {{"23", "15.00", "3.45"}, {"8", "0", "0"}, {"0", "0", "0"}, {"zw", "0", "0"}, {"np", "0", "0"}},
                   "15.00", "3.45"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VatFooter, MoreThanTenRowsAreRefused) {
  std::vector<VatInputRow> rows;
  // Eleven different rates give no footer at all; with the last one removed, ten are accepted.
  for (const char* r : {"24", "23", "22", "19", "12", "9", "8", "7", "6", "5", "4"}) rows.push_back(in(r, "1.00"));
  EXPECT_FALSE(vatFooter(rows, "N", dec("23"), dec("8")));
  rows.pop_back();
  EXPECT_TRUE(vatFooter(rows, "N", dec("23"), dec("8")));
}

TEST(FillStopka, WritesTheSummaryGlobalsFromTheInvoiceRatesAndLeavesThemOnRefusal) {
  till::globals::reset();
  // fill_stopka() has no parameters, so the main and reduced rates for the padding must stand in
  // these globals.
  till::globals::setInt("glob_vat_a", 23);
  till::globals::setInt("glob_vat_b", 8);
  auto& s = till::commini::vatSummary();
  // The summary is one shared object; clearing it keeps rows of another test out of this one.
  s = {};
  s.tr[0] = {dec("23"), dec("100.00"), dec("0")};
  s.tr_lp = 1;
  s.tr_typ = "N";
  ASSERT_TRUE(till::framework::fill_stopka());
  EXPECT_EQ(s.stopka[0].rate, "23");
  EXPECT_EQ(s.stopka[0].vat, dec("23.00"));
  EXPECT_EQ(s.stopka[1].rate, "8");
  EXPECT_EQ(s.stopka[4].rate, "np");
  EXPECT_EQ(s.stopka[5].rate, "");
  EXPECT_EQ(s.sum_brutto, dec("123.00"));

  s.tr_lp = 2;  // more rows counted than the invoice holds
  // The net is changed as well, so that a partly written footer would show. After the refusal the
  // old 100.00 and 123.00 must still stand.
  s.tr[0].net = dec("1.00");
  EXPECT_FALSE(till::framework::fill_stopka());
  EXPECT_EQ(s.sum_brutto, dec("123.00"));
  EXPECT_EQ(s.stopka[0].net, dec("100.00"));

  // An invoice of three rates hands in one row per rate.
  s.tr = {{dec("23"), dec("100.00"), dec("0")}, {dec("8"), dec("50.00"), dec("0")}, {dec("5"), dec("20.00"), dec("0")}};
  s.tr_lp = 3;
  ASSERT_TRUE(till::framework::fill_stopka());
  EXPECT_EQ(s.stopka[2].rate, "5");
  EXPECT_EQ(s.stopka[2].vat, dec("1.00"));
  // 100.00 at 23, 50.00 at 8 and 20.00 at 5 give 23.00 + 4.00 + 1.00 = 28.00 VAT on 170.00 net.
  EXPECT_EQ(s.sum_netto, dec("170.00"));
  EXPECT_EQ(s.sum_vat, dec("28.00"));
}

}  // namespace
