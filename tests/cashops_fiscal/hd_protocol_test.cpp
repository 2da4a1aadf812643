// The HD fiscal driver: its exchange file, the records and the link
// program's command line and reply, with shell stand-ins for the link.

#include "cashops/fiscal/hd_protocol.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/cashops_fiscal/fiscal_fixture.h"

using namespace fiscaltest;
using till::fiscal::fisk_hd;
using till::fiscal::Outcome;

namespace {

class HdRun : public FiscalRun {
 protected:
  void SetUp() override {
    FiscalRun::SetUp();
    globals::setText("fisk_opc", "HD");
    globals::setText("has_folder", "c:\\baza\\");
    globals::setInt("has_prac", 123);
    base_ = root_ / "c" / "baza";
    linkFolder_ = root_ / "c" / "pelnor" / "exe";
    fs::create_directories(base_);
    fs::create_directories(linkFolder_);
  }
  void TearDown() override {
    till::fiscal::setLinkTimeLimit(std::chrono::minutes(3));
    FiscalRun::TearDown();
  }
  // A link program of shell text `body`; it gets the driver's arguments.
  // Each run copies the request it found to `seen_` and its arguments,
  // one per line, to `args_`.
  void link(const std::string& body) {
    const fs::path p = linkFolder_ / "fisk_lnk";
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args_.string() << "'\n"
        << "eval \"last=\\${$#}\"\ncp \"$last\" '" << seen_.string() << "'\n"
        << body << "\n";
    out.close();
    fs::permissions(p, fs::perms::owner_all);
  }
  std::vector<std::string> args() const {
    std::vector<std::string> out;
    std::ifstream in(args_);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::string seen() const { return fs::exists(seen_) ? testsupport::readAll(seen_) : std::string(); }
  bool baseEmpty() const { return fs::is_empty(base_); }

  fs::path base_, linkFolder_;
  fs::path args_ = root_ / "args.txt";
  fs::path seen_ = root_ / "seen.txt";
};

const char* kConfirm = "printf 'GOTOWE 0042' > \"$last\"";

}  // namespace

TEST_F(HdRun, ExchangeFileNames) {
  EXPECT_EQ(till::fiscal::exchangeFileName(123, 43200), "PAR_01233200.FSK");
  EXPECT_EQ(till::fiscal::exchangeFileName(123, 999), "PAR_0123 999.FSK");
  EXPECT_EQ(till::fiscal::exchangeFileName(98765, 86399), "PAR_87656399.FSK");
}

TEST_F(HdRun, RecordsByteForByte) {
  struct Case {
    const char* what;
    Line line;
    const char* mode;
    const char* make;
    std::string records;
  } cases[] = {
      {"net price, quantity 2", {"Towar", "2", "10.00", 23}, "N", "P", "@BEG@OPSx2.0 Towar@BRT2460@VAT0@END"},
      {"gross, Novitus letter", {"Towar", "1", "123.45", 0}, "B", "N", "@BEG@OPSTowar@BRT12345@VATC@END"},
      {"gross, Posnet digit", {"Towar", "1", "123.45", 0}, "B", "P", "@BEG@OPSTowar@BRT12345@VAT2@END"},
      {"at signs, quotes, Polish letters, cut to the width",
       {cp("\"Żółta\" @ła-wka@ 1234567890123456789012345678901234567890"), "1", "5.00", 23}, "B", "P",
       "@BEG@OPSZolta la-wka 123456789012345678901234567@BRT500@VAT0@END"},
  };
  globals::setText("fisk_ks0", "C");
  link(kConfirm);
  for (const auto& c : cases) {
    globals::setText("fisk_tpd", c.make);
    fill({c.line});
    Outcome outcome = Outcome::Unknown;
    ASSERT_TRUE(fisk_hd("", c.mode, Decimal(), "0", "", "", &outcome)) << c.what;
    EXPECT_EQ(outcome, Outcome::Printed);
    EXPECT_EQ(seen(), c.records + "@BEG@FRM0@END") << c.what;
    EXPECT_TRUE(baseEmpty()) << c.what;
  }
}

TEST_F(HdRun, NameArgumentsAndRemarks) {
  link(kConfirm);
  fill({{"Faktura zaliczkowa: VHX12/2024", "1", "123.00", 23}});
  ASSERT_TRUE(fisk_hd("FV 12/2024", "B", Decimal(), "0", "FV 12/2024", "Uwaga@END@BEG@OPSx\"", nullptr));
  EXPECT_EQ(seen(), "@BEG@OPSFaktura zaliczkowa: VHX12/2024@BRT12300@VAT0@END@BEG@FRM0@END"
                    "@BEG@UW1FV 12/2024@END@BEG@UW2UwagaENDBEGOPSx@END");
  const auto a = args();
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0], "P");
  EXPECT_EQ(a[1], "192.168.1.100");
  EXPECT_EQ(a[2], "6666");
  EXPECT_EQ(fs::path(a[3]).filename(), "PAR_01233200.FSK");
  EXPECT_EQ(fs::canonical(fs::path(a[3]).parent_path()), fs::canonical(base_));

  // A COM port, and a name whose seconds part begins with a blank.
  box_->setClock(*DateTime::fromParts(*Date::fromYmd(2024, 3, 14), 0, 16, 39));
  globals::setInt("fisk_com", 3);
  fill({{"Towar", "1", "1.00", 23}});
  ASSERT_TRUE(fisk_hd("", "B", Decimal(), "", "", "", nullptr));
  const auto b = args();
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[1], "COM");
  EXPECT_EQ(b[2], "3");
  EXPECT_EQ(fs::path(b[3]).filename(), "PAR_0123 999.FSK");
  EXPECT_TRUE(seen().ends_with("@BEG@FRM6@END"));  // the default payment form
  EXPECT_TRUE(baseEmpty());
}

TEST_F(HdRun, PaperFeedAndSkipRule) {
  link(kConfirm);
  ASSERT_TRUE(fisk_hd("3LINIE", "N", Decimal(), "6", "", "", nullptr));
  EXPECT_EQ(seen(), "3LINIE");

  fs::remove(seen_);
  fill({{"Zwrot", "1", "-10.00", 23}});
  Outcome outcome = Outcome::Printed;
  EXPECT_TRUE(fisk_hd("x", "B", Decimal(), "0", "", "", &outcome));
  EXPECT_EQ(outcome, Outcome::NotSent);
  EXPECT_FALSE(fs::exists(seen_));
  EXPECT_TRUE(ui_->calls().empty());
}

TEST_F(HdRun, RefusalsBeforeAnythingIsWrittenOrRun) {
  link(kConfirm);
  struct Case {
    const char* what;
    Line line;
    std::string message;
  } cases[] = {
      {"5 % at its default letter X", {"Towar", "1", "10.00", 5}, "Niedopuszczalny kod stawki: (X)"},
      {"19 % without a setting", {"Towar", "1", "10.00", 19}, "Niedopuszczalny kod stawki: ()"},
      {"ten million", {"Towar", "1", "10000000.00", 23},
       cp("Kwota paragonu przekracza 9999999.99 - fiskalizacja niemożliwa...")},
  };
  for (const auto& c : cases) {
    fill({c.line});
    EXPECT_FALSE(fisk_hd("x", "B", Decimal(), "0", "", "", nullptr)) << c.what;
    ASSERT_FALSE(ui_->calls().empty());
    EXPECT_EQ(ui_->calls().back().text, c.message) << c.what;
    EXPECT_EQ(ui_->calls().back().title, "Nic z tego...");
  }
  EXPECT_FALSE(fs::exists(seen_));
  EXPECT_TRUE(baseEmpty());
}

TEST_F(HdRun, MissingLinkAndUnwritableFolder) {
  fill({{"Towar", "1", "10.00", 23}});
  EXPECT_FALSE(fisk_hd("x", "B", Decimal(), "0", "", "", nullptr));
  EXPECT_EQ(ui_->calls().back().text, cp("Brak programu komunikacyjnego FISK_LNK - fiskalizacja niemożliwa..."));

  link(kConfirm);
  globals::setText("has_folder", "c:\\niema\\");
  EXPECT_FALSE(fisk_hd("x", "B", Decimal(), "0", "", "", nullptr));
  EXPECT_EQ(ui_->calls().back().text, cp("Brak dostępu do foldera: c:\\niema\\ - fiskalizacja niemożliwa..."));
  EXPECT_FALSE(fs::exists(seen_));
}

TEST_F(HdRun, RepliesDecideTheOutcome) {
  struct Case {
    const char* what;
    std::string body;
    bool result;
    Outcome outcome;
    std::string shown;  // the reply shown after the message, "" for none
  } cases[] = {
      {"confirmed with more text", "printf 'GOTOWE 17 ok' > \"$last\"", true, Outcome::Printed, ""},
      {"refused", "printf 'BLAD 1023' > \"$last\"", false, Outcome::NotSent, "BLAD 1023"},
      {"unconfirmed end", "printf 'NIEPEWNE ' > \"$last\"", false, Outcome::Unknown, "NIEPEWNE "},
      {"left unchanged", "true", false, Outcome::Unknown, "3LINIE"},
      {"file removed by the link", "rm -f \"$last\"", false, Outcome::Unknown, " "},
  };
  for (const auto& c : cases) {
    link(c.body);
    Outcome outcome = Outcome::Printed;
    EXPECT_EQ(fisk_hd("3LINIE", "N", Decimal(), "6", "", "", &outcome), c.result) << c.what;
    EXPECT_EQ(outcome, c.outcome) << c.what;
    if (!c.shown.empty()) {
      ASSERT_FALSE(ui_->calls().empty());
      EXPECT_EQ(ui_->calls().back().text, cp("Fiskalizacja nie powiodła się...") + "\r" + (c.shown == " " ? "" : c.shown))
          << c.what;
      EXPECT_EQ(ui_->calls().back().title, "Hm...");
    }
    EXPECT_TRUE(baseEmpty()) << c.what;
  }
}

TEST_F(HdRun, ALinkThatHangsIsStoppedAndTheOutcomeIsUnknown) {
  link("exec sleep 60");
  till::fiscal::setLinkTimeLimit(std::chrono::milliseconds(500));
  Outcome outcome = Outcome::Printed;
  EXPECT_FALSE(fisk_hd("3LINIE", "N", Decimal(), "6", "", "", &outcome));
  EXPECT_EQ(outcome, Outcome::Unknown);
  ASSERT_EQ(ui_->calls().size(), 1u);
  EXPECT_EQ(ui_->calls()[0].text, cp("Drukarka fiskalna nie odpowiada - nie wiadomo, czy paragon został wydrukowany. "
                                     "Sprawdź drukarkę..."));
  EXPECT_EQ(ui_->calls()[0].title, "Hm...");
  EXPECT_FALSE(ui_->calls()[0].timeout);
  EXPECT_TRUE(baseEmpty());
}
