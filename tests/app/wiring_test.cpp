// What the program's wiring puts into the lower folders' slots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <filesystem>

#include "app/wiring.h"
#include "framework/errors/program_scope.h"
#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "platform/ui/scripted_ui.h"
#include "siblings/shared_routines.h"
#include "platform/tables/expr.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "siblings/finder.h"

namespace till::app {
namespace {

// Grid columns and report layouts compile against the program's scope:
// after the wiring they may name the counterparty short name.
TEST(Wiring, TheCounterpartyShortNameIsAnExpressionFunction) {
  Expression before;
  EXPECT_FALSE(Expression::compile("fun_klio('O', 9999)", framework::programScope(), &before).ok());
  wireSiblings();
  Expression e;
  ASSERT_TRUE(Expression::compile("fun_klio('O', 9999, 0, 0)", framework::programScope(), &e).ok());
  Value v;
  ASSERT_TRUE(e.evaluate(nullptr, &v).ok());
  EXPECT_EQ(v.asText(), "");
}

// The finder's "kontakty klienta" opens the customer's contact window
// modally, titled with the card's name lines.
TEST(Wiring, TheFindersContactsButtonOpensTheContactWindow) {
  int argc = 1;
  char name[] = "test_app";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("till-wiring-" + std::to_string(QCoreApplication::applicationPid()));
  fs::create_directories(dir);
  const std::string file = (dir / "kontakty.dbf").string();
  {
    std::unique_ptr<tables::Table> t;
    ASSERT_TRUE(tables::Table::create(file, {{"RODZAJ", 'C', 1}, {"KOD", 'N', 6}, {"IMIE", 'C', 20}}, {}, &t).isOk());
    ASSERT_TRUE(tables::createTag(*t, {"kntk_kod", "rodzaj+str(kod,6)", ""}).isOk());
    ASSERT_TRUE(t->close().isOk());
  }
  tables::workAreas().select(223);
  ASSERT_TRUE(tables::workAreas().use(file, tables::Access::Shared, "KNTK").isOk());

  wireContacts();
  QString opened;
  QTimer::singleShot(0, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      opened = w->objectName() + " " + w->windowTitle();
      w->close();
    }
  });
  siblings::FinderCard card;
  card.code = 123;
  card.lines = {"Firma", "Handlowa", "Miasto", "ul. Krotka"};
  siblings::CounterpartyFinder("O").contactPersons(card);
  EXPECT_EQ(opened, QString::fromUtf8("get_ktnt LISTA KONTAKTÓW - Firma Handlowa Miasto ul. Krotka"));
  siblings::setContactsOpener({});
  tables::workAreas().closeAll();
  fs::remove_all(dir);
}

// The finder's remote-file deletion reaches the shared FTP routine, which
// refuses a name that would add a command before it connects anywhere.
TEST(Wiring, TheRemoteFileDeletionGoesThroughTheFtpRoutine) {
  ui::ScriptedUi ui;
  ui::ScopedInstall installed(ui);
  globals::setText("con_name", "127.0.0.1:1");
  globals::setText("con_fol", "/");
  siblings::del_ftp("a.txt\r\nDELE b.txt");
  EXPECT_TRUE(ui.calls().empty());  // no slot filled yet
  wireFtp();
  siblings::del_ftp("a.txt\r\nDELE b.txt");
  siblings::setFtpDeleteHandler({});
  ASSERT_EQ(ui.calls().size(), 1u);
  EXPECT_EQ(ui.calls()[0].text, cp1250::fromUtf8("Niedozwolone znaki w nazwie pliku..."));
}

}  // namespace
}  // namespace till::app
