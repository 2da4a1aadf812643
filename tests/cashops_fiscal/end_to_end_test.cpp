// The HD driver through our link program to the stand-in printer, over TCP
// and over a pseudo-terminal mapped as a COM port.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "cashops/fiscal/hd_protocol.h"
#include "tests/cashops_fiscal/fiscal_fixture.h"
#include "tests/cashops_fiscal/stand_in.h"

using namespace fiscaltest;
using till::fiscal::fisk_hd;
using till::fiscal::Outcome;

namespace {

class EndToEnd : public FiscalRun {
 protected:
  void SetUp() override {
    FiscalRun::SetUp();
    globals::setText("fisk_opc", "HD");
    globals::setText("has_folder", "c:\\baza\\");
    globals::setInt("has_prac", 7);
    fs::create_directories(root_ / "c" / "baza");
    const fs::path exe = root_ / "c" / "pelnor" / "exe";
    fs::create_directories(exe);
    fs::create_symlink(kBin / "fisk_lnk", exe / "fisk_lnk");
    globals::setText("fisk_ip", "127.0.0.1");
  }
  void TearDown() override {
    unsetenv("TILL_PORT_COM3");
    // Both variables belong to the whole process and would change later tests.
    unsetenv("TILL_FISK_LNK_WAIT_MS");
    FiscalRun::TearDown();
  }
  bool useTcp(StandIn& printer) {
    const std::string port = printer.ready();
    globals::setInt("fisk_port", std::atoi(port.c_str()));
    return !port.empty();
  }
  // True when the exchange leaves no files behind in the working folder.
  bool baseEmpty() const { return fs::is_empty(root_ / "c" / "baza"); }
};

}  // namespace

TEST_F(EndToEnd, AConfirmedEndOverTcpAndOverAComPort) {
  // TCP must come first: fisk_com is set in the second round only, and from then on the COM port
  // is used although the address and port are still set.
  for (bool pty : {false, true}) {
    StandIn printer(root_, pty, {});
    if (pty) {
      const std::string device = printer.ready();
      ASSERT_FALSE(device.empty());
      setenv("TILL_PORT_COM3", device.c_str(), 1);
      globals::setInt("fisk_com", 3);
    } else {
      ASSERT_TRUE(useTcp(printer));
    }
    fill({{"Olej", "2", "10.00", 23}, {"Filtr", "1", "5.00", 8}});
    Outcome outcome = Outcome::Unknown;
    EXPECT_TRUE(fisk_hd("Paragon", "N", Decimal(), "0", "FV 1/2024", "", &outcome)) << pty;
    EXPECT_EQ(outcome, Outcome::Printed);
    const auto journal = printer.journal();
    ASSERT_EQ(journal.size(), 1u) << pty;
    // Prices are gross, in hundredths: 2 x 10.00 plus 23% is 24.60, so 2460; 5.00 plus 8% is 540;
    // together 3000.
    EXPECT_EQ(journal[0],
              "{\"lines\":[{\"na\":\"x2.0 Olej\",\"vt\":\"0\",\"pr\":2460,\"il\":1},"
              "{\"na\":\"Filtr\",\"vt\":\"1\",\"pr\":540,\"il\":1}],\"remarks\":[\"FV 1/2024\"],"
              "\"payment\":{\"ty\":\"0\",\"wa\":3000},\"total\":3000,\"bn\":1}");
    EXPECT_TRUE(baseEmpty());
    fs::remove(root_ / "ready.txt");
    fs::remove(root_ / "journal.jsonl");
  }
}

TEST_F(EndToEnd, AnErrorAtTheSecondLineIsNotSent) {
  // cancel, start, first line, second line
  StandIn printer(root_, false, {"--error", "4:1023"});
  ASSERT_TRUE(useTcp(printer));
  fill({{"Olej", "1", "10.00", 23}, {"Filtr", "1", "5.00", 23}});
  // Starts as the opposite of what is expected, so a call that never sets it fails the test.
  Outcome outcome = Outcome::Printed;
  EXPECT_FALSE(fisk_hd("Paragon", "B", Decimal(), "0", "", "", &outcome));
  EXPECT_EQ(outcome, Outcome::NotSent);
  ASSERT_EQ(ui_->calls().size(), 1u);
  EXPECT_EQ(ui_->calls()[0].text, cp("Fiskalizacja nie powiodła się...") + "\rBLAD 1023");
  EXPECT_TRUE(printer.journal().empty());
  EXPECT_TRUE(baseEmpty());
}

TEST_F(EndToEnd, NoAnswerToTheEndIsUnknown) {
  // cancel, start, line, payment, end
  StandIn printer(root_, false, {"--silent", "5"});
  ASSERT_TRUE(useTcp(printer));
  setenv("TILL_FISK_LNK_WAIT_MS", "1000", 1);
  fill({{"Olej", "1", "10.00", 23}});
  Outcome outcome = Outcome::Printed;
  EXPECT_FALSE(fisk_hd("Paragon", "B", Decimal(), "0", "", "", &outcome));
  // The end was sent but not answered, so the receipt may or may not have been printed. An error
  // at an earlier frame is certain and gives NotSent instead.
  EXPECT_EQ(outcome, Outcome::Unknown);
  ASSERT_EQ(ui_->calls().size(), 1u);
  EXPECT_EQ(ui_->calls()[0].text, cp("Fiskalizacja nie powiodła się...") + "\rNIEPEWNE ");
  EXPECT_TRUE(printer.journal().empty());
}

TEST_F(EndToEnd, NoPrinterAtTheAddressIsNotSent) {
  globals::setInt("fisk_port", 1);  // nothing listens there
  fill({{"Olej", "1", "10.00", 23}});
  Outcome outcome = Outcome::Printed;
  EXPECT_FALSE(fisk_hd("Paragon", "B", Decimal(), "0", "", "", &outcome));
  EXPECT_EQ(outcome, Outcome::NotSent);
  ASSERT_EQ(ui_->calls().size(), 1u);
  // Only the ending is compared: the link's own reason, put after the driver's text.
  EXPECT_TRUE(ui_->calls()[0].text.ends_with("\rBLAD brak polaczenia z drukarka"));
}
