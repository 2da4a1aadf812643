// Printouts: a printer chosen by name prints without a dialog, a printer
// that is gone opens the prompt, a cancelled prompt prints nothing, and a
// PDF file holds the same pages a printer gets.

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/cp1250.h"
#include "platform/base/process.h"
#include "platform/print/printing.h"
#include "platform/ui/scripted_ui.h"

namespace fs = std::filesystem;
using namespace till::print;
using till::ui::ScriptedUi;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The output of an installed tool, or nullopt when it is not installed.
std::optional<std::string> tool(const std::string& cmd, const std::vector<std::string>& args) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(dir) + cmd;
    if (!fs::exists(path)) continue;
    std::string line = "'" + path + "'";
    for (const auto& a : args) line += " '" + a + "'";
    FILE* p = popen(line.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }
  return std::nullopt;
}

// Printers that stand in for the machine's: each prints into a PDF file of
// its own name in `folder`, so that a test sees what reached which printer.
class FilePrinters final : public PrinterSystem {
 public:
  FilePrinters(fs::path folder, std::vector<std::string> names) : folder_(std::move(folder)), names_(std::move(names)) {}
  std::vector<std::string> installed() const override { return names_; }
  std::string defaultPrinter() const override { return names_.empty() ? "" : names_.front(); }
  bool select(QPrinter& printer, const std::string& name) const override {
    if (!isInstalled(name, *this)) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(fileOf(name).string()));
    return true;
  }
  fs::path fileOf(const std::string& name) const { return folder_ / (name + ".pdf"); }

 private:
  fs::path folder_;
  std::vector<std::string> names_;
};

const char* const kPolish = "Zażółć gęślą jaźń ŁÓDŹ";

// A job of `pages` pages, each with its number and a Polish line placed in
// millimetres from the margins; it counts the pages it was asked for.
PrintJob testJob(int pages, int* calls, std::vector<PageInfo>* seen = nullptr) {
  PrintJob job;
  job.name = till::cp1250::fromUtf8("Próba wydruku");
  job.setup.marginsMm = QMarginsF(20, 15, 10, 10);
  job.paint = [=](QPainter& p, const PageInfo& info) {
    if (calls) ++*calls;
    if (seen) seen->push_back(info);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(12);
    p.setFont(f);
    const QPointF at = info.area.topLeft() + QPointF(0, 10 * info.dotsPerMmY);
    p.drawText(at, QStringLiteral("Strona %1 kopia %2").arg(info.number).arg(info.copy));
    p.drawText(at + QPointF(0, 10 * info.dotsPerMmY), QString::fromUtf8(kPolish));
    p.drawRect(info.area);
    return info.number < pages ? PageResult::More : PageResult::Last;
  };
  return job;
}

int pdfPages(const fs::path& pdf) {
  auto info = tool("pdfinfo", {pdf.string()});
  if (!info) return -1;
  const auto at = info->find("Pages:");
  if (at == std::string::npos) return 0;
  return std::atoi(info->c_str() + at + 6);
}

// Painting text needs an application object; one for the whole run.
void ensureApp() {
  if (QGuiApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_print";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // lives to the end of the process
}

class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString();
    ui_.setFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  QTemporaryDir dir_;
  fs::path root_;
  ScriptedUi ui_;
  till::ui::ScopedInstall install_{ui_};
};

TEST_F(PrintingTest, InstalledPrinterByNamePrintsWithoutPromptWithItsCopies) {
  FilePrinters printers(root_, {"HP1", "Biuro"});
  int calls = 0;
  const auto r = print(testJob(2, &calls), Target::named("HP1", 3), printers);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.printer, "HP1");
  EXPECT_TRUE(ui_.calls().empty()) << "no prompt for an installed printer";
  EXPECT_TRUE(fs::exists(printers.fileOf("HP1")));
  EXPECT_FALSE(fs::exists(printers.fileOf("Biuro")));
  // A PDF printer cannot make copies itself, so the pages are painted for
  // each copy; a printer that can gets one set and the copy count.
  EXPECT_EQ(r.pages, 6);
  EXPECT_EQ(calls, 6);
  if (const int n = pdfPages(printers.fileOf("HP1")); n >= 0) {
    EXPECT_EQ(n, 6);
  }
  if (auto text = tool("pdftotext", {printers.fileOf("HP1").string(), "-"})) {
    EXPECT_NE(text->find("Strona 2 kopia 3"), std::string::npos) << *text;
  }
}

TEST_F(PrintingTest, PrinterThatNoLongerExistsOpensThePromptAndPrintsOnTheChosenOne) {
  FilePrinters printers(root_, {"HP1", "Biuro"});
  ui_.answerPrinter("Biuro");
  int calls = 0;
  const auto r = print(testJob(1, &calls), Target::named("Stara drukarka", 1, "Faktura"), printers);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.printer, "Biuro");
  ASSERT_EQ(ui_.calls().size(), 1u);
  EXPECT_EQ(ui_.calls()[0].kind, ScriptedUi::Kind::Printer);
  EXPECT_EQ(ui_.calls()[0].title, "Faktura");
  EXPECT_TRUE(fs::exists(printers.fileOf("Biuro")));
  EXPECT_EQ(calls, 1);
}

TEST_F(PrintingTest, CancelledPromptPrintsNothing) {
  FilePrinters printers(root_, {"HP1"});
  struct Case {
    const char* what;
    Target target;
  };
  const Case cases[] = {
      {"prompt asked for", Target::prompt()},
      {"empty printer name", Target::named("")},
      {"printer that is gone", Target::named("Stara drukarka")},
  };
  for (const Case& c : cases) {
    ui_.answerPrinter(std::nullopt);
    int calls = 0;
    const auto r = print(testJob(2, &calls), c.target, printers);
    EXPECT_EQ(r.outcome, Outcome::Cancelled) << c.what;
    EXPECT_EQ(calls, 0) << c.what;
    EXPECT_EQ(r.pages, 0) << c.what;
  }
  EXPECT_EQ(ui_.calls().size(), 3u);
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(PrintingTest, MachinePrinterThatNoLongerExistsOpensThePrompt) {
  // The machine's own print system: a name nobody installed.
  const std::string gone = "Till drukarka usunieta 7f3a";
  ASSERT_FALSE(isInstalled(gone));
  ui_.answerPrinter(std::nullopt);
  int calls = 0;
  const auto r = print(testJob(1, &calls), Target::named(gone));
  EXPECT_EQ(r.outcome, Outcome::Cancelled);
  ASSERT_EQ(ui_.calls().size(), 1u);
  EXPECT_EQ(ui_.calls()[0].kind, ScriptedUi::Kind::Printer);
  EXPECT_EQ(calls, 0);
}

TEST_F(PrintingTest, PdfFileHoldsThePagesAPrinterGets) {
  FilePrinters printers(root_, {"HP1"});
  const fs::path pdf = root_ / "wydruk.pdf";
  std::vector<PageInfo> onPdf, onPrinter;
  ASSERT_TRUE(print(testJob(3, nullptr, &onPdf), Target::pdf(pdf), printers).ok());
  ASSERT_TRUE(print(testJob(3, nullptr, &onPrinter), Target::named("HP1"), printers).ok());
  EXPECT_TRUE(ui_.calls().empty());

  // The painter is told the same sheet and margins on both targets.
  ASSERT_EQ(onPdf.size(), 3u);
  ASSERT_EQ(onPrinter.size(), 3u);
  for (const auto* seen : {&onPdf, &onPrinter}) {
    const PageInfo& i = seen->front();
    EXPECT_NEAR(i.paper.width() / i.dotsPerMmX, 210.0, 0.5);
    EXPECT_NEAR(i.paper.height() / i.dotsPerMmY, 297.0, 0.5);
    EXPECT_NEAR(i.area.left() / i.dotsPerMmX, 20.0, 0.1);
    EXPECT_NEAR(i.area.top() / i.dotsPerMmY, 15.0, 0.1);
    EXPECT_NEAR((i.paper.right() - i.area.right()) / i.dotsPerMmX, 10.0, 0.1);
  }

  ASSERT_EQ(readAll(pdf).substr(0, 5), "%PDF-");
  const auto info = tool("pdfinfo", {pdf.string()});
  if (!info) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed; the PDF was not read back";
  EXPECT_EQ(pdfPages(pdf), 3);
  EXPECT_NE(info->find("595 x 842 pts"), std::string::npos) << "A4 expected: " << *info;
  const auto fromPdf = tool("pdftotext", {"-layout", pdf.string(), "-"});
  const auto fromPrinter = tool("pdftotext", {"-layout", printers.fileOf("HP1").string(), "-"});
  ASSERT_TRUE(fromPdf && fromPrinter);
  EXPECT_NE(fromPdf->find(kPolish), std::string::npos) << *fromPdf;
  EXPECT_NE(fromPdf->find("Strona 3 kopia 1"), std::string::npos) << *fromPdf;
  EXPECT_EQ(*fromPdf, *fromPrinter);
}

TEST_F(PrintingTest, FailedPageAbandonsThePrintoutAndLeavesAnOldPdfFileAsItWas) {
  const fs::path pdf = root_ / "wydruk.pdf";
  {
    std::ofstream(pdf, std::ios::binary) << "stary plik";
  }
  // A page that fails to paint abandons the printout: the old file stays.
  PrintJob broken = testJob(3, nullptr);
  const auto paint = broken.paint;
  broken.paint = [paint](QPainter& p, const PageInfo& info) {
    return info.number == 2 ? PageResult::Failed : paint(p, info);
  };
  const auto bad = print(broken, Target::pdf(pdf));
  EXPECT_EQ(bad.outcome, Outcome::Failed);
  EXPECT_FALSE(bad.message.empty());
  EXPECT_EQ(readAll(pdf), "stary plik");

  ASSERT_TRUE(print(testJob(1, nullptr), Target::pdf(pdf)).ok());
  EXPECT_EQ(readAll(pdf).substr(0, 5), "%PDF-");
  // Nothing left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);

  // On a printer the job begun is aborted and reported as failed.
  FilePrinters printers(root_, {"HP1"});
  const auto onPrinter = print(broken, Target::named("HP1"), printers);
  EXPECT_EQ(onPrinter.outcome, Outcome::Failed);
  EXPECT_EQ(onPrinter.printer, "HP1");
}

}  // namespace

namespace {

// What is chosen in the print dialog, a printer, copies and a page range,
// reaches the printout.
TEST_F(PrintingTest, PrintDialogChoiceOfPrinterCopiesAndPagesReachesThePrintout) {
  FilePrinters printers(root_, {"HP1", "Biuro"});
  ui_.answerPrintDialog(ScriptedUi::PrintChoice{"Biuro", 2, 2, 3});
  int calls = 0;
  const auto r = print(testJob(4, &calls), Target::prompt(1, "Lista"), printers);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.printer, "Biuro");
  EXPECT_EQ(r.pages, 4);  // pages 2 and 3, twice
  ASSERT_EQ(ui_.calls().size(), 1u);
  EXPECT_EQ(ui_.calls()[0].kind, ScriptedUi::Kind::PrintDialog);
  EXPECT_EQ(ui_.calls()[0].title, "Lista");
  if (const int n = pdfPages(printers.fileOf("Biuro")); n >= 0) EXPECT_EQ(n, 4);
  if (auto text = tool("pdftotext", {printers.fileOf("Biuro").string(), "-"})) {
    EXPECT_NE(text->find("Strona 3 kopia 2"), std::string::npos) << *text;
    EXPECT_EQ(text->find("Strona 1 kopia"), std::string::npos) << *text;
    EXPECT_EQ(text->find("Strona 4 kopia"), std::string::npos) << *text;
  }
}

}  // namespace
