// The printer of a printout slot from the workstation's printer list, the
// user's own copy first, and the label printing call.

#include "framework/text/printer_choice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPrinter>

#include "tests/framework_text/words_fixture.h"

using namespace till;
using namespace wordstest;

namespace {

// Stands in for the workstation's printers.
class FakePrinters : public print::PrinterSystem {
 public:
  std::vector<std::string> installed() const override { return {"HP1"}; }
  std::string defaultPrinter() const override { return "HP1"; }
  // Accepts the one installed name, so a job can start here only when its target names HP1.
  bool select(QPrinter&, const std::string& name) const override { return name == "HP1"; }
};

}  // namespace

// Works on a printer list on the test's own C: drive. No list exists after SetUp(), so a test that
// needs one writes it first, and the last-minute content of the file is what ask_druk() answers
// from.
class PrinterChoice : public Run {
 protected:
  fs::path workstationList() const { return drive_c_ / "pelnor" / "lista_drukarek.csv"; }
};

TEST_F(PrinterChoice, NamesTheSlotsPrinterWithoutQuotesOrBlanks) {
  // A line holds code, slot number and printer name, parted by tabs. The third line has no quotes
  // and its name ends in blanks; both forms must give the same kind of answer.
  writeAll(workstationList(),
           "\"WHX\"\t4\t\"Magazyn\"\r\n"
           "\"KAS\"\t1\t\"HP1\"\r\n"
           "KAS\t4\t" + cp("Drukarka księgowości  ") + "\r\n"
           "\"KAS\"\t2\t\"\"\r\n");
  EXPECT_EQ(framework::ask_druk("KAS", 1), "HP1");
  EXPECT_EQ(framework::ask_druk("KAS", 4), cp("Drukarka księgowości"));
  EXPECT_EQ(framework::ask_druk("KAS", 2), "");  // empty: the prompt
  EXPECT_EQ(framework::ask_druk("KAS", 5), "");  // no such line
  EXPECT_EQ(framework::ask_druk("kas", 1), "");  // the code is compared exactly
}

TEST_F(PrinterChoice, TheFirstLineOfASlotDecidesEvenWhenItsNameIsEmpty) {
  writeAll(workstationList(), "\"KAS\"\t4\t\"\"\r\n\"KAS\"\t4\t\"HP1\"\r\n\"KAS\"\t3\t\"A\"\r\n\"KAS\"\t3\t\"B\"\r\n");
  // The search stops at the first line with this code and slot. The later HP1 line is not a
  // fallback for an empty name.
  EXPECT_EQ(framework::ask_druk("KAS", 4), "");
  EXPECT_EQ(framework::ask_druk("KAS", 3), "A");
}

TEST_F(PrinterChoice, TheUsersOwnListComesBeforeTheWorkstations) {
  writeAll(workstationList(), "\"KAS\"\t4\t\"Stanowisko\"\r\n");
  const fs::path userFolder = drive_c_ / "uzytkownicy" / "jk";
  fs::create_directories(userFolder);
  // The folder as the user's row holds it: Windows form, padded with blanks.
  globals::setText("has_fol_prt", "c:\\uzytkownicy\\jk\\        ");
  EXPECT_EQ(framework::ask_druk("KAS", 4), "Stanowisko");  // no list of the user's own yet
  // This list ends its line with LF alone, while the workstation's uses CR LF; both are accepted.
  writeAll(userFolder / "lista_drukarek.csv", "\"KAS\"\t4\t\"Moja\"\n");
  EXPECT_EQ(framework::ask_druk("KAS", 4), "Moja");
  // The user's file still exists at this point. Clearing the global is enough to return to the
  // workstation's list, so the choice is made anew at each call.
  globals::setText("has_fol_prt", "");
  EXPECT_EQ(framework::ask_druk("KAS", 4), "Stanowisko");
}

TEST_F(PrinterChoice, WithoutAListTheAnswerIsEmpty) {
  EXPECT_TRUE(framework::activePrinterList().empty());
  EXPECT_EQ(framework::ask_druk("KAS", 4), "");
  // The path now exists but cannot be read as a file, so a check for mere existence would not be
  // enough.
  fs::create_directories(workstationList());  // a folder in the list's place
  EXPECT_EQ(framework::ask_druk("KAS", 4), "");
  EXPECT_TRUE(framework::readPrinterList(workstationList()).empty());
}

TEST_F(PrinterChoice, AnEmptySlotPrintsThroughThePrompt) {
  writeAll(workstationList(), "\"KAS\"\t1\t\"HP1\"\r\n\"KAS\"\t4\t\"\"\r\n");
  const print::Target named = framework::printTargetFor("KAS", 1);
  EXPECT_EQ(named.kind, print::Target::Kind::Printer);
  EXPECT_EQ(named.printer, "HP1");

  // Building a target needs no application object; printing through the prompt does.
  ensureApp();
  const print::Target empty = framework::printTargetFor("KAS", 4, 1, "Wydruk");
  // The answer must be scripted before print() runs. An empty optional stands for a user who
  // leaves the prompt without choosing, hence the Cancelled outcome.
  ui_->answerPrinter(std::nullopt);
  print::PrintJob job{"kp", {}, [](QPainter&, const print::PageInfo&) { return print::PageResult::Last; }};
  FakePrinters printers;
  EXPECT_EQ(print::print(job, empty, printers).outcome, print::Outcome::Cancelled);
  // One recorded prompt shows that the empty name led to a question and not to the default printer
  // HP1.
  ASSERT_EQ(ui_->calls().size(), 1u);
  EXPECT_EQ(ui_->calls()[0].kind, ui::ScriptedUi::Kind::Printer);
}

TEST_F(PrinterChoice, LabelCallRunsTheLabelProgramWithItsArgumentsAndDeletesTheFile) {
  const fs::path label = data_ / "etykieta 1.lbl";
  writeAll(label, "x");
  // No settings: nothing is run and the file stays.
  EXPECT_TRUE(framework::dymo_lab_dr("KOD", label.string()));
  EXPECT_TRUE(fs::exists(label));

  const fs::path folder = root_ / "etykiety";
  const fs::path args = root_ / "args.txt";
  writeAll(folder / "QZ_LAB_PRINT.EXE", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                            args.string() + "'\n");
  ::chmod((folder / "QZ_LAB_PRINT.EXE").c_str(), 0755);
  globals::setText("std_lab_pth", folder.string());
  globals::setText("std_lab_drk", "Zebra \"biuro\"; rm");
  EXPECT_TRUE(framework::dymo_lab_dr("KOD", label.string()));
  // Three lines mean three arguments: the blank in the path and the quotes and semicolon in the
  // printer name arrive untouched, with no shell splitting them.
  EXPECT_EQ(readAll(args), "KOD\n" + label.string() + "\nZebra \"biuro\"; rm\n");
  EXPECT_FALSE(fs::exists(label));
}
