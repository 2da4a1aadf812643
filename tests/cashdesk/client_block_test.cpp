// The client block of the loaded document's counterparty: the central
// register's postal code whole from the third name line, the vehicle-sales
// registers' own fields, and the register letter before the code.

#include "cashdesk/client_block.h"

#include "siblings/openers.h"
#include "tests/cashdesk/payment_page_fixture.h"

namespace sibtest {
namespace {

using cashdesk::clientBlockOf;

using ClientBlockTest = PaymentPageRun;

// Checks how the client block is filled from two differently shaped customer registers and what it
// holds when the code is unknown. Temporary sibling databases are built, the settings are pointed
// at them and both systems are opened before the block is asked for, because the lookup works on
// the open tables. The work area selected beforehand must still be selected at the end, and no
// message may appear.
TEST_F(ClientBlockTest, EachRegisterFillsTheBlockAndTheCodeIsShownAfterItsRegisterLetter) {
  SiblingDb whx = buildWhxWithRegister();
  // The first name carries blanks on both sides: nazwa_1 keeps the leading one and loses the
  // trailing one, while the joined klient and kl_op lines lose both.
  ASSERT_TRUE(whx.add("odbiorcy", Row{{"KOD", N(120)}, {"NAZWA_1", C(" <b>Auto</b> ")}, {"NAZWA_2", C("Serwis")},
                                      {"NAZWA_3", C("12-345 Warszawa")}, {"NAZWA_4", C("ul. Polna 1")},
                                      {"NIP", C("5260001122")}}))
      << whx.error();
  SiblingDb vhx = build(Db::Vhx);
  ASSERT_TRUE(vhx.add("odbiorcy", Row{{"KOD", N(7)}, {"NAZWISKO", C("Nowak")}, {"IMIE", C("Jan")},
                                      {"KOD_POCZT", C("00-950")}, {"MIASTO", C("Radom")}, {"ADRES", C("Lipowa 2")},
                                      {"NIP", C("")}}))
      << vhx.error();
  pointSettings();
  ASSERT_TRUE(siblings::open_whx());
  ASSERT_TRUE(siblings::open_vhx());
  tables::workAreas().select(framework::area::kOpk);
  const int selected = tables::workAreas().selected();

  const cashdesk::ClientBlock c = clientBlockOf("WHX", "FAK", 120);
  EXPECT_TRUE(c.found);
  EXPECT_EQ(c.registerLetter, "C");
  EXPECT_EQ(c.code, "120");
  // The tag characters come through as they were stored, without escaping.
  EXPECT_EQ(c.klient, "<b>Auto</b> Serwis\n12-345 Warszawa ul. Polna 1\nNIP: 5260001122");
  EXPECT_EQ(c.kl_op, "<b>Auto</b> Serwis 12-345 Warszawa ul. Polna 1");
  EXPECT_EQ(c.nazwa_1, " <b>Auto</b>");
  EXPECT_EQ(c.kod_poczt, "12-345");
  EXPECT_EQ(c.miasto, "Warszawa");
  EXPECT_EQ(c.adres, "ul. Polna 1");
  EXPECT_EQ(c.nip, "5260001122");

  const cashdesk::ClientBlock v = clientBlockOf("VHX", "FAK", 7);
  EXPECT_EQ(v.registerLetter, "L");
  EXPECT_EQ(v.klient, "Nowak Jan\n00-950 Radom Lipowa 2\nNIP: ");
  EXPECT_EQ(v.kod_poczt, "00-950");
  EXPECT_EQ(v.nazwa_2, "Jan");
  EXPECT_EQ(cashdesk::secondPartyLines(7), v.klient);
  // Only code 7 is in the register, so code 8 gives no value at all rather than empty lines.
  EXPECT_EQ(cashdesk::secondPartyLines(8), std::nullopt);

  const cashdesk::ClientBlock missing = clientBlockOf("WHX", "ZAK", 120);  // no such supplier
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.klient, "");
  // The register letter follows from the system, so it is filled even when no row is found.
  EXPECT_EQ(missing.registerLetter, "C");
  EXPECT_EQ(tables::workAreas().selected(), selected);
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace sibtest
