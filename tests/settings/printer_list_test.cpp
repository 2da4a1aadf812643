// The window "Ustawienia drukarek": what it loads from the workstation's
// printer list, what "Zapisz" writes, and what leaving without saving keeps.

#include "settings/printer_list_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

using namespace till;
using namespace till::printerlist;
namespace fs = std::filesystem;

namespace {

using testsupport::readAll;
using testsupport::writeAll;
std::string cp(const char* utf8) { return testsupport::pl(utf8); }
void ensureApp() { testsupport::ensureApp("test_settings"); }

// The 25 lines of a list whose slots are all chosen before printing, with
// the names given for some slots ("KAS1" -> name).
std::string expectedList(const std::map<std::string, std::string>& names = {}) {
  const std::pair<const char*, int> systems[] = {{"WHX", 7}, {"WKX", 5}, {"VHX", 5}, {"IVX", 4}, {"KAS", 4}};
  std::string out;
  for (const auto& [code, count] : systems)
    for (int n = 1; n <= count; ++n) {
      const auto it = names.find(code + std::to_string(n));
      out += "\"" + std::string(code) + "\"\t" + std::to_string(n) + "\t\"" + (it == names.end() ? "" : it->second) +
             "\"\r\n";
    }
  return out;
}

class PrinterList : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    box_.emplace("till-prn");
    ASSERT_TRUE(box_->ok());
    root_ = box_->root();
    drive_c_ = root_ / "c";
    ASSERT_TRUE(box_->mapDrive('C', drive_c_));
    ui_ = std::make_unique<ui::ScriptedUi>(testsupport::failTest);
    install_ = std::make_unique<ui::ScopedInstall>(*ui_);
  }
  void TearDown() override {
    if (window_) delete window_.data();
    install_.reset();
    ui_.reset();
    box_.reset();
  }
  fs::path listFile() const { return drive_c_ / "pelnor" / "lista_drukarek.csv"; }
  void open() {
    window_ = ustaw_druk();
    ASSERT_TRUE(window_);
  }
  int slot(const char* system, int n) const { return window_->form().indexOf(system, n); }

  std::optional<testsupport::Sandbox> box_;
  fs::path root_, drive_c_;
  std::unique_ptr<ui::ScriptedUi> ui_;
  std::unique_ptr<ui::ScopedInstall> install_;
  QPointer<PrinterListWindow> window_;
};

}  // namespace

TEST_F(PrinterList, FirstUseShowsEveryRowTickedAndSavesTwentyFiveEmptyRecords) {
  open();
  EXPECT_TRUE(fs::is_directory(drive_c_ / "pelnor"));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Ustawienia drukarek"));
  ASSERT_EQ(window_->form().entries().size(), 25u);
  for (int i = 0; i < 25; ++i) {
    EXPECT_TRUE(window_->checkBox(i)->isChecked());
    EXPECT_FALSE(window_->chooserButton(i)->isEnabled());
    EXPECT_TRUE(window_->nameField(i)->text().isEmpty());
  }
  EXPECT_EQ(window_->checkBox(slot("KAS", 4))->objectName(), QStringLiteral("ckas_4"));
  EXPECT_EQ(window_->nameField(slot("WHX", 7))->objectName(), QStringLiteral("twhx_7"));
  ASSERT_TRUE(window_->save());
  EXPECT_EQ(readAll(listFile()), expectedList());
  QApplication::processEvents();
  EXPECT_FALSE(window_);  // saving closes the window
}

TEST_F(PrinterList, LoadsTheOfferedSlotsTheLastRecordWinningAndSavesAllSlots) {
  writeAll(listFile(), "\"KAS\"\t1\t\"Stara\"\r\n"
                       "KAS\t2\t" + cp("Księgowość") + "\r\n"
                       "\"KAS\"\t3\t\"HP3\"\n"
                       "\"KAS\"\t5\t\"Poza\"\r\n"
                       "\"WHX\"\t8\t\"Poza\"\r\n"
                       "\"ABC\"\t1\t\"Poza\"\r\n"
                       "\"KAS\"\t1\t\"HP1\"\r\n");
  open();
  for (int n = 1; n <= 3; ++n) {
    EXPECT_FALSE(window_->checkBox(slot("KAS", n))->isChecked());
    EXPECT_TRUE(window_->chooserButton(slot("KAS", n))->isEnabled());
  }
  EXPECT_EQ(window_->nameField(slot("KAS", 1))->text(), QStringLiteral("HP1"));
  EXPECT_EQ(window_->nameField(slot("KAS", 2))->text(), QStringLiteral("Księgowość"));
  EXPECT_TRUE(window_->checkBox(slot("KAS", 4))->isChecked());
  EXPECT_TRUE(window_->checkBox(slot("WHX", 1))->isChecked());
  ASSERT_TRUE(window_->save());
  EXPECT_EQ(readAll(listFile()), expectedList({{"KAS1", "HP1"}, {"KAS2", cp("Księgowość")}, {"KAS3", "HP3"}}));
}

TEST_F(PrinterList, ChosenPrinterSavesOnlyWhileItsBoxIsUnticked) {
  open();
  const int kas4 = slot("KAS", 4), whx7 = slot("WHX", 7), ivx1 = slot("IVX", 1);
  window_->setTicked(kas4, false);
  EXPECT_TRUE(window_->chooserButton(kas4)->isEnabled());
  ui_->answerPrinter(cp("Drukarka biurowa"));
  window_->choosePrinter(kas4);
  EXPECT_EQ(window_->nameField(kas4)->text(), QStringLiteral("Drukarka biurowa"));

  window_->setTicked(whx7, false);
  ui_->answerPrinter(std::string("Zebra"));
  window_->choosePrinter(whx7);
  window_->setTicked(whx7, true);  // ticked again: "?" off, the name stays shown
  EXPECT_FALSE(window_->chooserButton(whx7)->isEnabled());
  EXPECT_EQ(window_->nameField(whx7)->text(), QStringLiteral("Zebra"));

  window_->setTicked(ivx1, false);  // unticked, the prompt cancelled: empty
  ui_->answerPrinter(std::nullopt);
  window_->choosePrinter(ivx1);
  EXPECT_TRUE(window_->nameField(ivx1)->text().isEmpty());

  ASSERT_TRUE(window_->save());
  EXPECT_EQ(readAll(listFile()), expectedList({{"KAS4", "Drukarka biurowa"}}));

  open();  // the unticked slot without a printer comes back ticked
  EXPECT_TRUE(window_->checkBox(slot("IVX", 1))->isChecked());
  EXPECT_FALSE(window_->checkBox(slot("KAS", 4))->isChecked());
}

TEST_F(PrinterList, LeavingWithoutSavingKeepsTheFile) {
  const std::string before = "\"KAS\"\t1\t\"HP1\"\r\n\"WHX\"\t8\t\"Poza\"\r\n";
  writeAll(listFile(), before);
  open();
  window_->setTicked(slot("KAS", 1), true);
  window_->cancel();
  EXPECT_EQ(readAll(listFile()), before);

  open();
  window_->setTicked(slot("KAS", 1), true);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window_.data(), &esc);
  QApplication::processEvents();
  EXPECT_FALSE(window_);
  EXPECT_EQ(readAll(listFile()), before);
}

TEST_F(PrinterList, AFolderThatCannotBeMadeStopsWithItsMessage) {
  writeAll(drive_c_ / "pelnor", "a file where the folder should be");
  EXPECT_FALSE(ustaw_druk());
  ASSERT_EQ(ui_->calls().size(), 1u);
  EXPECT_EQ(ui_->calls()[0].text,
            cp("Opcja wymaga utworzenia foldera c:\\pelnor, w którym zostaną zapisane ustawienia drukarek..."));
  EXPECT_EQ(ui_->calls()[0].title, cp("Nie mogę utworzyć foldera c:\\pelnor..."));
  EXPECT_EQ(ui_->calls()[0].timeout, std::chrono::milliseconds(4000));
}

TEST_F(PrinterList, AFailedWriteKeepsTheWindowAndTheOldFile) {
  fs::create_directories(listFile());  // nothing can replace a folder
  open();
  EXPECT_FALSE(window_->save());
  ASSERT_EQ(ui_->calls().size(), 1u);
  QApplication::processEvents();
  EXPECT_TRUE(window_);
  EXPECT_TRUE(fs::is_directory(listFile()));
}

namespace {

// Every name field shows a name of 24 of the widest letters whole: with the
// cursor at its end the field has not scrolled, so its first letter still
// stands at the left edge.
TEST_F(PrinterList, EveryNameFieldShowsALongPrinterNameWhole) {
  open();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  const QString name(24, QLatin1Char('W'));
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    QLineEdit* field = window_->nameField(i);
    field->setText(name);
    field->setCursorPosition(0);
    const auto cursor = [field] { return field->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
    const QPoint first = cursor().center() + QPoint(2, 0);
    field->setCursorPosition(static_cast<int>(name.size()));
    EXPECT_EQ(field->cursorPositionAt(first), 0) << "the field scrolled: the name is cut";
    EXPECT_TRUE(field->contentsRect().contains(cursor().center()));
  }
}

}  // namespace
