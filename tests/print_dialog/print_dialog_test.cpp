// The printer prompt is Qt's print dialog: driven with keys under the
// offscreen platform, what is chosen in it (copies, the printer, here the
// file printer) reaches the printout.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <string>

#include "platform/base/cp1250.h"
#include "platform/print/printing.h"
#include "platform/ui/qt_ui.h"

namespace {

using namespace till;
using namespace till::print;

QApplication& app() {
  static int argc = 1;
  static char name[] = "test_print_dialog";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);  // lives to the end of the process
  return *a;
}

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

PrintJob twoPages() {
  PrintJob job;
  job.name = "Proba";
  job.paint = [](QPainter& p, const PageInfo& info) {
    p.drawText(QPointF(20 * info.dotsPerMmX, 20 * info.dotsPerMmY),
               QStringLiteral("Strona %1 kopia %2").arg(info.number).arg(info.copy));
    return info.number < 2 ? PageResult::More : PageResult::Last;
  };
  return job;
}

// Types `pdf` over the dialog's file name and presses Enter (once more on
// the dialog when the field kept it open).
void typeFileAndPrint(QPrintDialog* dlg, QLineEdit* file, const QString& pdf) {
  file->setFocus();
  QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(file, pdf);
  QTest::keyClick(file, Qt::Key_Return);
  if (dlg->isVisible()) QTest::keyClick(dlg, Qt::Key_Return);
}

TEST(PrintDialog, OpensAndItsCopiesAndPrinterReachThePrintout) {
  app();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.path() + QStringLiteral("/wydruk.pdf");
  ui::QtUi qt;
  ui::ScopedInstall installed(qt);

  bool seen = false;
  std::string problem;
  // The user's part, once the dialog is up: three copies, the file printer
  // and its file, then Enter.
  std::function<void()> drive = [&] {
    auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (!dlg) {
      QTimer::singleShot(20, drive);
      return;
    }
    seen = true;
    auto* printers = dlg->findChild<QComboBox*>(QStringLiteral("printers"));
    auto* copies = dlg->findChild<QSpinBox*>(QStringLiteral("copies"));
    auto* file = dlg->findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!printers || !copies || !file) {
      problem = "the dialog lacks its printer list, copies or file name";
      dlg->reject();
      return;
    }
    // The file printer is the last entry of the list.
    printers->setFocus();
    QTest::keyClick(printers, Qt::Key_End);
    copies->setFocus();
    QTest::keyClick(copies, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(copies, QStringLiteral("3"));
    typeFileAndPrint(dlg, file, pdf);
  };
  QTimer::singleShot(0, drive);
  const PrintResult r = till::print::print(twoPages(), Target::prompt(1, "Wydruk listy"));
  ASSERT_TRUE(seen) << "no print dialog opened";
  ASSERT_TRUE(problem.empty()) << problem;
  ASSERT_TRUE(r.ok()) << cp1250::toUtf8(r.message);
  EXPECT_EQ(r.pages, 6);
  const std::string info = run("pdfinfo '" + pdf.toStdString() + "'");
  const size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(at + 6)), 6) << info;
  const std::string text = run("pdftotext '" + pdf.toStdString() + "' -");
  EXPECT_NE(text.find("Strona 2 kopia 3"), std::string::npos) << text;
}

TEST(PrintDialog, CancelPrintsNothing) {
  app();
  ui::QtUi qt;
  ui::ScopedInstall installed(qt);
  std::function<void()> drive = [&] {
    auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (!dlg) {
      QTimer::singleShot(20, drive);
      return;
    }
    QTest::keyClick(dlg, Qt::Key_Escape);
  };
  QTimer::singleShot(0, drive);
  int painted = 0;
  PrintJob job = twoPages();
  auto inner = job.paint;
  job.paint = [&](QPainter& p, const PageInfo& i) {
    ++painted;
    return inner(p, i);
  };
  const PrintResult r = till::print::print(job, Target::prompt());
  EXPECT_EQ(r.outcome, Outcome::Cancelled);
  EXPECT_EQ(painted, 0);
}

TEST(PrintDialog, AWindowUnderItClosingItselfEndsTheDialogAsCancelled) {
  app();
  ui::QtUi qt;
  ui::ScopedInstall installed(qt);
  // A window that deletes itself while the dialog stands on it, as the
  // about window does when its time runs out.
  auto* under = new QWidget;
  under->setAttribute(Qt::WA_DeleteOnClose);
  under->show();
  std::function<void()> drive = [&] {
    if (!qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
      QTimer::singleShot(20, drive);
      return;
    }
    under->close();
  };
  QTimer::singleShot(0, drive);
  const PrintResult r = till::print::print(twoPages(), Target::prompt());
  EXPECT_EQ(r.outcome, Outcome::Cancelled);
}

// With no printer installed both prompts say so; the print dialog starts on
// a PDF file, and Enter prints the document there.
TEST(PrintDialog, WithNoPrinterInstalledThePromptsSaySoAndThePrintoutGoesToAPdfFile) {
  app();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.path() + QStringLiteral("/lista.pdf");
  ui::QtUi qt([] { return ui::QtUi::PrinterList{}; });
  ui::ScopedInstall installed(qt);
  const QString said = QString::fromUtf8(ui::QtUi::kNoPrinterText);

  bool told = false;
  QString proposed;
  std::function<void()> drive = [&] {
    auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (!dlg) {
      QTimer::singleShot(20, drive);
      return;
    }
    auto* note = dlg->findChild<QLabel*>(QString::fromLatin1(ui::QtUi::kNoPrinterName));
    told = note && note->isVisible() && note->text().startsWith(said);
    auto* file = dlg->findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!file) {
      dlg->reject();
      return;
    }
    proposed = file->text();
    typeFileAndPrint(dlg, file, pdf);
  };
  QTimer::singleShot(0, drive);
  const PrintResult r = till::print::print(twoPages(), Target::prompt(1, "Wydruk listy"));
  EXPECT_TRUE(told) << "the dialog did not say that no printer is installed";
  EXPECT_TRUE(proposed.endsWith(QStringLiteral("/Proba.pdf"))) << proposed.toStdString();
  ASSERT_TRUE(r.ok()) << cp1250::toUtf8(r.message);
  EXPECT_EQ(r.pages, 2);
  EXPECT_NE(run("pdftotext '" + pdf.toStdString() + "' -").find("Strona 2 kopia 1"), std::string::npos);

  // The plain list prompt: the same line over an empty list; Esc leaves it.
  told = false;
  std::function<void()> esc = [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
      QTimer::singleShot(20, esc);
      return;
    }
    auto* note = w->findChild<QLabel*>(QString::fromLatin1(ui::QtUi::kNoPrinterName));
    auto* list = w->findChild<QListWidget*>(QString::fromLatin1(ui::QtUi::kPrinterListName));
    told = note && note->isVisible() && note->text() == said && list && list->count() == 0;
    QTest::keyClick(w, Qt::Key_Escape);
  };
  QTimer::singleShot(0, esc);
  EXPECT_EQ(qt.choosePrinter("Drukarka"), std::nullopt);
  EXPECT_TRUE(told);
}

}  // namespace
