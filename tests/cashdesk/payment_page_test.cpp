// The payment page driven on screen: the kinds each system offers, the
// lists with their columns and colours, the advance lists copied by status,
// the panel of a clicked row, and the searches and the counterparty filter
// through the page's buttons.

#include "cashdesk/payment_page.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>

#include "cashdesk/kasa_window.h"
#include "cashdesk/live_table_model.h"
#include "cashdesk/payment_lists.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/fs.h"
#include "platform/tables/table.h"
#include "tests/cashdesk/journal_fixture.h"
#include "tests/cashdesk/payment_page_fixture.h"
#include "tests/siblings/finder_driving.h"

namespace sibtest {
namespace {

using cashdesk::KasaWindow;
using cashdesk::PaymentPage;

// A file system that passes everything to the disk and notes, per file
// name, the byte ranges read; installed as the engine's default while a
// test counts.
class CountingFileSystem : public tables::FileSystem {
 public:
  using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
  // The base is borrowed, not owned. It is reached for each call that is not a read, so locking,
  // renaming and syncing keep their real behaviour while a test counts.
  explicit CountingFileSystem(tables::FileSystem& base) : base_(base) {}

  // Wraps the opened file and hands it the address of its entry in reads_. A std::map keeps its
  // elements in place as others are added, so that address stays good while more files open. On
  // failure *out is left untouched and the base's status is passed on.
  tables::IoStatus open(const std::string& path, tables::OpenMode mode, std::unique_ptr<tables::File>* out) override {
    std::unique_ptr<tables::File> inner;
    tables::IoStatus st = base_.open(path, mode, &inner);
    if (st == tables::IoStatus::Ok) *out = std::make_unique<CountingFile>(std::move(inner), &reads_[nameOf(path)]);
    return st;
  }
  bool exists(const std::string& path) override { return base_.exists(path); }
  std::string resolve(const std::string& path) override { return base_.resolve(path); }
  tables::IoStatus rename(const std::string& from, const std::string& to) override { return base_.rename(from, to); }
  tables::IoStatus remove(const std::string& path) override { return base_.remove(path); }
  tables::IoStatus syncDir(const std::string& path) override { return base_.syncDir(path); }
  tables::IoStatus identity(const std::string& path, tables::FileId* out) override { return base_.identity(path, out); }

  // The distinct records of a table file that any read touched.
  size_t recordsRead(const fs::path& dbf, const tables::DbfHeader& h) const {
    // A file that was not opened through this object has no entry and counts as zero records read.
    auto it = reads_.find(nameOf(dbf.string()));
    if (it == reads_.end()) return 0;
    std::set<uint64_t> rows;
    for (auto [off, n] : it->second) {
      // A read that ends at or before the end of the header touched no record. Dropping it here
      // also keeps the unsigned subtraction for the last record from wrapping.
      if (off + n <= h.headerLength) continue;
      // A read that begins inside the header is counted from record 0. With a header of 100 bytes
      // and records of 10, a read of 20 bytes at 95 covers bytes 95 to 114: first is 0, last is
      // (95 + 20 - 1 - 100) / 10 = 1, so two records are noted.
      const uint64_t first = off < h.headerLength ? 0 : (off - h.headerLength) / h.recordLength;
      const uint64_t last = (off + n - 1 - h.headerLength) / h.recordLength;
      // Stopping at recordCount leaves out bytes after the last record, which a block read near
      // the end of the file can bring in. The set counts a record once however often it is read.
      for (uint64_t r = first; r <= last && r < h.recordCount; ++r) rows.insert(r);
    }
    return rows.size();
  }
  // Empties the range lists but keeps the map entries, because files still open hold pointers to
  // those lists. Erasing the entries would leave the pointers dangling.
  void clear() {
    for (auto& [name, ranges] : reads_) ranges.clear();
  }

 private:
  // The key is the file name in lower case, then "@" and the folder it lies in, so
  // /x/whx/FAKTURY.DBF becomes "faktury.dbf@whx". The folder keeps tables of the same name in two
  // databases apart. recordsRead must build its key the same way or it finds nothing.
  static std::string nameOf(const std::string& path) {
    return QString::fromStdString(fs::path(path).filename().string()).toLower().toStdString() + "@" +
           fs::path(path).parent_path().filename().string();
  }
  class CountingFile : public tables::File {
   public:
    CountingFile(std::unique_ptr<tables::File> f, Ranges* r) : f_(std::move(f)), r_(r) {}
    // Notes the bytes actually delivered, not those asked for, so a short read at the end of the
    // file is not counted too wide. Failed and empty reads leave no range.
    tables::IoStatus readAt(uint64_t off, void* buf, size_t n, size_t* got) override {
      tables::IoStatus st = f_->readAt(off, buf, n, got);
      if (st == tables::IoStatus::Ok && *got > 0) r_->emplace_back(off, *got);
      return st;
    }
    tables::IoStatus writeAt(uint64_t off, const void* buf, size_t n) override { return f_->writeAt(off, buf, n); }
    tables::IoStatus size(uint64_t* out) override { return f_->size(out); }
    tables::IoStatus truncate(uint64_t n) override { return f_->truncate(n); }
    tables::IoStatus sync() override { return f_->sync(); }
    tables::IoStatus tryLock(uint64_t off, uint64_t len, tables::LockKind k) override { return f_->tryLock(off, len, k); }
    tables::IoStatus unlock(uint64_t off, uint64_t len) override { return f_->unlock(off, len); }
    tables::IoStatus identity(tables::FileId* out) override { return f_->identity(out); }

   private:
    std::unique_ptr<tables::File> f_;
    // Points into the owning file system's reads_, so the file must be closed before that object
    // goes.
    Ranges* r_;
  };
  tables::FileSystem& base_;
  std::map<std::string, Ranges> reads_;
};

// Drives the real window with mouse and key events. A test first builds its databases and, where
// it needs the advance lists, calls makeZal. It then calls open(), clicks a system button and
// after that a kind button. The helpers read results back from the widgets by object name, so a
// renamed widget breaks them at run time, not at compile time.
class PaymentPageScreen : public PaymentPageRun {
 protected:
  // The application must exist before any widget is made. The settings written here are the common
  // starting point, and tests that need others overwrite them later. An empty has_magazyn matters
  // because a filled one cuts the warehouse down to its sales.
  void SetUp() override {
    testsupport::ensureApp("test_cashdesk");
    PaymentPageRun::SetUp();
    globals::setText("has_status", "K");
    globals::setText("wal_auto", "N");
    globals::setText("has_magazyn", "");
    // Only the payment page gets a factory here. It is registered before open() builds the window,
    // and open() relies on it when it casts the content of page 1.
    cashdesk::setPageFactory(1, [](KasaWindow& w) -> QWidget* { return new PaymentPage(w); });
  }
  // The order matters. The window goes first, because its list models read the open tables. The
  // tables close next, while the counting file system they may have been opened through is still
  // alive, and only then is the default file system put back.
  void TearDown() override {
    window_.reset();
    framework::closeDatabases();
    tables::workAreas().closeAll();
    tables::setDefaultFileSystem(nullptr);
    cashdesk::setPageFactory(1, {});
    PaymentPageRun::TearDown();
  }

  // The window shown on the payment page, the databases built beforehand.
  PaymentPage& open() {
    // The settings are pointed at the built databases before the window is made, so the page
    // starts with them in place.
    pointSettings();
    window_ = std::make_unique<KasaWindow>();
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QTabBar* bar = window_->pages()->tabBar();
    // The payment page is tab 0 on the bar, though its factory and pageContent know it as number
    // 1.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(window_->pages()->currentIndex(), 0);
    return *static_cast<PaymentPage*>(window_->pageContent(1));
  }
  QPushButton* button(const char* name) const {
    auto* b = window_->findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
  void rightClick(const char* name) {
    QPushButton* b = button(name);
    // A right click asks for the context menu through an event of its own,
    // which the window system sends and QTest does not.
    QTest::mouseClick(b, Qt::RightButton);
    const QPoint at = b->rect().center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, b->mapToGlobal(at));
    // sendEvent delivers at once, so the page has finished handling the menu request when this
    // helper returns and tests can check the result straight away.
    QApplication::sendEvent(b, &e);
  }
  // The page shows what is chosen, or that a search found something, by the button's palette
  // colour, so that colour is the state the tests read.
  bool green(const char* name) const {
    return button(name)->palette().color(QPalette::Button) == cashdesk::kChosenGreen;
  }
  QTableView* grid() const { return window_->findChild<QTableView*>("Grid1"); }
  QString cell(int row, int col) const { return grid()->model()->index(row, col).data().toString(); }
  QColor colour(int row) const {
    return grid()->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
  }
  int rows() const { return grid()->model()->rowCount(); }
  int columns() const { return grid()->model()->columnCount(); }
  // The row is scrolled into view first, since visualRect of a row outside the viewport gives a
  // point the click would miss.
  void clickRow(int row) {
    QTableView* g = grid();
    g->scrollTo(g->model()->index(row, 0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, 1)).center());
  }
  // The flags come in the order bt_sp, bt_za, bt_pz, bt_zz, and the expected vectors in the tests
  // depend on it.
  std::vector<bool> kindsEnabled() const {
    std::vector<bool> out;
    for (const char* b : {"bt_sp", "bt_za", "bt_pz", "bt_zz"}) out.push_back(button(b)->isEnabled());
    return out;
  }
  // The ZAL cursor of the cash module's start, over the advance layout.
  void makeZal() {
    // The layout is copied before the area is closed, because the table it comes from goes with
    // it. The same area is then selected again so that the cursor takes ZAL's former place. A
    // failed ASSERT leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    openCashModule();
    tables::WorkAreas& areas = tables::workAreas();
    const int area = areas.areaOf("ZAL");
    std::vector<tables::FieldSpec> layout = areas.byAlias("ZAL")->structure();
    areas.closeArea(area);
    ASSERT_TRUE(areas.select(area));
    ASSERT_TRUE(areas.createCursor("ZAL", layout).isOk());
  }

  std::unique_ptr<KasaWindow> window_;
  // Outlives the tables opened through it: they close in TearDown.
  std::unique_ptr<CountingFileSystem> counting_;
};

// A warehouse invoice whose number also gives its document number and day. num % 28 + 1 stays
// within 1 to 28, so any positive number makes a valid March date: 1 falls on the 2nd, 28 on the
// 1st. With the supplement and advance fields at zero, the amount left to pay is simply value less
// paid.
Row invoice(int num, const char* value, const char* paid, int customer = 120, const char* kind = "V") {
  return Row{{"NUM_EWID", N(num)},       {"MAGAZYN", N(1)},      {"DATA", D(2026, 3, num % 28 + 1)},
             {"FAKTURA", N(num)},        {"ROK", N(26)},         {"OPIS", C("A")},
             {"RODZAJ", C(kind)},        {"WARTOSC", M(value)},  {"ZAL_KWT", M("0.00")},
             {"ZAPLACONO", M(paid)},     {"DOPLATA", M("0.00")}, {"NABYWCA", N(customer)},
             {"PLATNOSC", C("G")}};
}

TEST_F(PaymentPageScreen, EachSystemOffersItsKindsAndChoosingItAgainReopensItsSales) {
  buildWhxWithRegister();
  build(Db::Wkx);
  build(Db::Vhx);
  build(Db::Ivx);
  PaymentPage& page = open();
  struct Case {
    const char* button;
    std::vector<bool> kinds;
    int columns;
  };
  // The flags follow the order of kindsEnabled. The column counts are those of the sales list,
  // which each system opens with.
  const Case cases[] = {{"bt_whx", {true, true, true, true}, 10},
                        {"bt_wkx", {true, false, false, false}, 10},
                        {"bt_vhx", {true, true, true, true}, 9},
                        {"bt_ivx", {true, true, false, false}, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    click(c.button);
    EXPECT_EQ(kindsEnabled(), c.kinds);
    EXPECT_TRUE(green(c.button));
    EXPECT_TRUE(green("bt_sp"));
    EXPECT_EQ(page.kind(), "FAK");
    EXPECT_EQ(columns(), c.columns);
    // Only the vehicle system sets glob_kart to "L". The check runs after each click, so it also
    // shows that the value returns to "C" when IVX is chosen after it.
    EXPECT_EQ(globals::text("glob_kart"), std::string_view(c.button) == "bt_vhx" ? "L" : "C");
  }
  // The loop ended on bt_ivx, so the three systems chosen before it must have lost their colour.
  for (const char* other : {"bt_whx", "bt_wkx", "bt_vhx"}) EXPECT_FALSE(green(other)) << other;

  // The chosen system chosen again: back on the sales.
  click("bt_vhx");
  // Moves off the sales first, to a list with a different column count, so that the second click
  // on bt_vhx has something to undo.
  click("bt_za");
  EXPECT_EQ(page.kind(), "ZAK");
  EXPECT_EQ(columns(), 8);
  EXPECT_TRUE(green("bt_za"));
  click("bt_vhx");
  EXPECT_EQ(page.kind(), "FAK");
  EXPECT_TRUE(green("bt_sp"));
  EXPECT_FALSE(green("bt_za"));

  // A user with a warehouse list gets the warehouse sales only.
  globals::setText("has_magazyn", "01");
  // The warehouse list is changed with the window already open, so the page has to look at the
  // setting when the system is chosen.
  click("bt_whx");
  EXPECT_EQ(kindsEnabled(), (std::vector<bool>{true, false, false, false}));
}

TEST_F(PaymentPageScreen, AFailedOpeningLeavesNoSystemAndAnEmptyList) {
  SiblingDb whx = buildWhxWithRegister();
  ASSERT_TRUE(whx.add("faktury", invoice(1, "100.00", "0.00")));
  PaymentPage& page = open();
  click("bt_whx");
  EXPECT_EQ(rows(), 1);
  // Another program takes a table away: the opening tells and fails.
  fs::remove(whx.tablePath("dostawy"));
  // Choosing the system again opens its tables anew and meets the missing one. The invoice table
  // is still there, yet the list must go too: one missing table fails the whole opening.
  click("bt_whx");
  EXPECT_EQ(page.system(), "");
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(columns(), 0);
  EXPECT_EQ(page.pole_rekord(), 0);
  // With no system open a kind button has nothing to list. The click must leave the grid empty and
  // not reach for a closed table.
  click("bt_sp");
  EXPECT_EQ(rows(), 0);
}

TEST_F(PaymentPageScreen, ListsShowTheirAmountsAndMarkWhatIsUnpaid) {
  SiblingDb whx = buildWhxWithRegister();
  // One settled invoice, one overpaid by 50.00 and one negative with nothing set against it. Only
  // the first should stay grey.
  ASSERT_TRUE(whx.add("faktury", std::vector<Row>{invoice(1, "100.00", "100.00"), invoice(2, "100.00", "150.00"),
                                                  invoice(3, "-50.00", "0.00")}));
  SiblingDb wkx = build(Db::Wkx);
  // Two invoices of different kinds, W and X. The loop below shows that std_pot changes how the W
  // row is listed and leaves the X row alone.
  Row w = invoice(4, "300.00", "0.00", 120, "W");
  ASSERT_TRUE(wkx.add("faktury", std::vector<Row>{w, invoice(5, "200.00", "0.00", 120, "X")}));
  SiblingDb vhx = build(Db::Vhx);
  ASSERT_TRUE(vhx.add("rejestr", std::vector<Row>{
                                     Row{{"NUM_EWID", N(1)}, {"RODZAJ", C("FV")}, {"FAKTURA", N(7)}, {"ROK", N(26)},
                                         {"WART_B", M("1000.00")}, {"KONTRAHENT", N(5)}, {"WLASCICIEL", N(9)}},
                                     Row{{"NUM_EWID", N(2)}, {"RODZAJ", C("PZ")}, {"WART_B", M("10.00")}},
                                 }));
  PaymentPage& page = open();
  click("bt_whx");
  ASSERT_EQ(rows(), 3);
  // The number is padded to six characters, followed by the year and the mark from OPIS, so the
  // spaces are part of the expected text.
  EXPECT_EQ(cell(0, 2), QStringLiteral("     1/26/A  "));
  EXPECT_EQ(cell(1, 3), QStringLiteral("100.00"));
  // Value less paid: 100.00 - 150.00 = -50.00.
  EXPECT_EQ(cell(1, 5), QStringLiteral("-50.00"));
  EXPECT_EQ(colour(0), cashdesk::kListGrey);
  EXPECT_EQ(colour(1), cashdesk::kListOrange);  // overpaid
  EXPECT_EQ(colour(2), cashdesk::kListOrange);  // a negative invoice not offset

  struct WkxCase {
    const char* std_pot;
    const char* due;
    const char* form;
    bool orange;
  };
  // With std_pot at "T" the W invoice is listed as owing its full 300.00 with payment form G, in
  // orange. With "N" the same record shows 0.00 and "---" in grey.
  for (const WkxCase& c : {WkxCase{"T", "300.00", "G", true}, WkxCase{"N", "0.00", "---", false}}) {
    SCOPED_TRACE(c.std_pot);
    globals::setText("std_pot", c.std_pot);
    // Clicking the system after the setting has changed rebuilds the list, so each pass sees the
    // new value.
    click("bt_wkx");
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, 5), QString::fromLatin1(c.due));
    EXPECT_EQ(cell(0, 6), QString::fromLatin1(c.form));
    EXPECT_EQ(colour(0) == cashdesk::kListOrange, c.orange);
    EXPECT_EQ(cell(1, 6), QStringLiteral("---"));
    EXPECT_EQ(colour(1), cashdesk::kListGrey);
  }

  click("bt_vhx");
  ASSERT_EQ(rows(), 1);  // the purchase is filtered out of the sales
  // The record has contractor 5 and owner 9, which tells the two apart: this column shows
  // WLASCICIEL.
  EXPECT_EQ(cell(0, 6), QStringLiteral("9"));
  EXPECT_EQ(page.pole_rekord(), 1);
  // The record hidden from the sales is the one listed here. Its 10.00 shows that the same table
  // is now filtered by the other kind.
  click("bt_za");
  ASSERT_EQ(rows(), 1);
  EXPECT_EQ(cell(0, 2), QStringLiteral("10.00"));
}

// The two systems sort their statuses differently. In the warehouse BLK goes to the bt_pz list and
// NEW to bt_zz. In the vehicle system NEW goes to bt_pz, while OLD and CSJ go to bt_zz.
TEST_F(PaymentPageScreen, AdvanceListsCopyTheirStatusesAndRecallADeletedPaidAdvance) {
  SiblingDb whx = buildWhxWithRegister();
  auto advance = [](int num, const char* status, const char* currency, const char* kwota, const char* dew) {
    return Row{{"MAGAZYN", N(1)},     {"NUM_EWID", N(num)},    {"KONTRAHENT", N(120)}, {"KWOTA", M(kwota)},
               {"KWOTA_DEW", M(dew)}, {"WALUTA", C(currency)}, {"STATUS", C(status)},  {"OPIS", C("zaliczka")},
               {"DATA", D(2026, 3, num)}, {"F_ZAL_NR", N(num)},  {"F_ZAL_RK", N(26)}};
  };
  // One BLK and two NEW advances, and an OLD one that should appear in neither warehouse list.
  // Only the first has a currency amount that differs from its main amount.
  ASSERT_TRUE(whx.add("wplaty", std::vector<Row>{advance(1, "BLK", "EUR", "4300.00", "1000.00"),
                                                 advance(2, "NEW", "", "500.00", "0.00"),
                                                 advance(3, "NEW", "PLN", "250.00", "0.00"),
                                                 advance(4, "OLD", "", "1.00", "0.00")}));
  ASSERT_TRUE(whx.add("odbiorcy", Row{{"KOD", N(120)}, {"NAZWA_1", C("Auto")}, {"NAZWA_2", C("Serwis")}}));
  {
    // Another program has marked a paid advance deleted.
    std::unique_ptr<tables::Table> t;
    ASSERT_TRUE(tables::Table::open(whx.tablePath("wplaty").string(), {}, &t).isOk());
    // Record 3 is the NEW advance for 250.00. The row is only marked deleted and stays in the
    // file, which is what makes recalling it possible. The table is closed again before the page
    // opens it.
    ASSERT_TRUE(t->goTo(3).isOk());
    ASSERT_TRUE(t->deleteRow().isOk());
    ASSERT_TRUE(t->close().isOk());
  }
  SiblingDb vhx = build(Db::Vhx);
  auto vrow = [](int num, const char* status, const char* kwota) {
    return Row{{"NUM_EWID", N(num)}, {"ODBIORCA", N(7)}, {"KWOTA_ZL", M(kwota)}, {"STATUS", C(status)},
               {"OPIS", C("auto")},  {"DATA_KP", D(2026, 3, num)}};
  };
  // The last amount has eleven digits before the point, to see what the list does with a value too
  // wide for it.
  ASSERT_TRUE(vhx.add("wplaty", std::vector<Row>{vrow(1, "CSJ", "10.00"), vrow(2, "OLD", "20.00"),
                                                 vrow(3, "NEW", "30.00"), vrow(4, "OLD", "99999999999.00")}));
  ASSERT_TRUE(vhx.add("odbiorcy", Row{{"KOD", N(7)}, {"NAZWISKO", C("Kowal")}, {"IMIE", C("Jan")}}));
  // The cursor has to stand ready before the page is used, since the advance rows are copied into
  // it when a list is chosen.
  ASSERT_NO_FATAL_FAILURE(makeZal());
  PaymentPage& page = open();

  click("bt_whx");
  click("bt_pz");
  ASSERT_EQ(rows(), 1);
  EXPECT_EQ(columns(), 5);
  // For the EUR advance the amount shown is KWOTA_DEW, 1000.00, and not the 4300.00 in KWOTA. The
  // currency is put in front of the description.
  EXPECT_EQ(cell(0, 1), QStringLiteral("1000.00"));
  EXPECT_TRUE(cell(0, 2).startsWith(QStringLiteral("(EUR) zaliczka"))) << cell(0, 2).toStdString();
  EXPECT_EQ(cell(0, 4), QStringLiteral("Auto Serwis"));
  EXPECT_EQ(page.pole_rekord(), 1);
  EXPECT_TRUE(button("bt_dysp")->isVisible());
  EXPECT_EQ(button("bt_dysp")->text(), QString::fromUtf8("Usuń dyspozycję"));

  click("bt_zz");
  // The rows are advances 2 and 3, both NEW.
  ASSERT_EQ(rows(), 2);  // the deleted one listed again
  EXPECT_EQ(columns(), 6);
  EXPECT_FALSE(button("bt_dysp")->isVisible());
  // Finding a deleted row needs deleted rows to be visible for a while. The setting must be hidden
  // again afterwards, or other lists would begin to show deleted records.
  EXPECT_TRUE(tables::deletedHidden());
  // A separate reader looks at the file itself, so this proves that the recall reached the disk
  // and not just the open table. No deleted rows may remain.
  const std::string py = journaltest::runText(
      "/usr/bin/python3", {"-c",
                           "import sys,dbfread\n"
                           "print(len(dbfread.DBF(sys.argv[1]).deleted))",
                           QString::fromStdString(whx.tablePath("wplaty").string())});
  EXPECT_EQ(py, "0\n");

  click("bt_vhx");
  click("bt_zz");
  // The two OLD advances come first and the CSJ one last, though CSJ has the lowest number. The
  // rows are therefore grouped by status, and the colour check below relies on that order.
  ASSERT_EQ(rows(), 3);
  EXPECT_EQ(cell(0, 3), QStringLiteral("7"));
  EXPECT_EQ(cell(0, 1), QStringLiteral("20.00"));
  // The eleven-digit amount comes out with ten digits.
  EXPECT_EQ(cell(1, 1), QStringLiteral("9999999999.00"));
  EXPECT_EQ(cell(2, 2).trimmed(), QStringLiteral("auto"));
  EXPECT_EQ(colour(0), cashdesk::kListGrey);
  EXPECT_EQ(colour(1), cashdesk::kListGrey);
  // The third row is the CSJ advance, the only one marked yellow.
  EXPECT_EQ(colour(2), cashdesk::kListYellow);
  EXPECT_EQ(cell(0, 4), QStringLiteral("Kowal Jan"));
  click("bt_pz");
  ASSERT_EQ(rows(), 1);
  EXPECT_EQ(cell(0, 1), QStringLiteral("30.00"));
}

TEST_F(PaymentPageScreen, AClickedRowIsLoadedAndTheClientBlockShown) {
  SiblingDb whx = buildWhxWithRegister();
  ASSERT_TRUE(whx.add("faktury", std::vector<Row>{invoice(1, "100.00", "0.00", 120), invoice(2, "250.00", "0.00", 121)}));
  // The name carries markup on purpose: the client block must show the tags as typed, so both the
  // text and the plain text format are checked.
  ASSERT_TRUE(whx.add("odbiorcy", std::vector<Row>{Row{{"KOD", N(120)}, {"NAZWA_1", C("<b>Auto</b>")}, {"NIP", C("1")}},
                                                   Row{{"KOD", N(121)}, {"NAZWA_1", C("Beta")}}}));
  PaymentPage& page = open();
  click("bt_whx");
  ASSERT_EQ(rows(), 2);
  clickRow(0);
  EXPECT_EQ(page.pole_rekord(), 1);
  auto* klient = window_->findChild<QLabel*>("pole_klient");
  EXPECT_TRUE(klient->text().startsWith(QStringLiteral("<b>Auto</b>"))) << klient->text().toStdString();
  EXPECT_EQ(klient->textFormat(), Qt::PlainText);
  EXPECT_EQ(window_->findChild<QLabel*>("lab_t_ktr")->text(), QStringLiteral("C"));
  EXPECT_EQ(window_->ktr_flt, 120);
  clickRow(1);
  EXPECT_EQ(page.pole_rekord(), 2);
  // The click also moves the table behind the list to the clicked record, and the code that pays
  // relies on both agreeing. 250.00 - 0.00 leaves 250.00 due.
  EXPECT_EQ(page.load().due.toString(), "250.00");
  EXPECT_EQ(tables::workAreas().byAlias("FAKT_WHX")->recno(), 2u);
  EXPECT_EQ(window_->findChild<QLabel*>("lab_ktr")->text(), QStringLiteral("121"));

  // A shortfall typed in is shown until the list is redrawn (a search).
  auto* cash = window_->findChild<QLineEdit*>("pole_wplata");
  cash->setFocus();
  cash->selectAll();
  QTest::keyClicks(cash, "100");
  // Tab leaves the field and so ends the edit. The shortfall is then 250.00 - 100 = 150.00.
  QTest::keyClick(cash, Qt::Key_Tab);
  auto* shortfall = window_->findChild<QLabel*>("lab_dif0");
  EXPECT_TRUE(shortfall->isVisible());
  EXPECT_EQ(window_->findChild<QLabel*>("lab_dif")->text().trimmed(), QStringLiteral("150.00"));
  auto* kw = window_->findChild<QLineEdit*>("s_kw");
  kw->selectAll();
  // No invoice has 999.00 left to pay, so the search finds nothing. The shortfall must disappear
  // even then. The amount is typed with a decimal comma.
  QTest::keyClicks(kw, "999,00");
  click("bt_kw");
  EXPECT_FALSE(shortfall->isVisible());
  EXPECT_FALSE(window_->findChild<QLabel*>("lab_dif")->isVisible());
}

TEST_F(PaymentPageScreen, SearchesMoveTheListAndTheFilterListsOneCustomer) {
  SiblingDb whx = buildWhxWithRegister();
  // Left to pay are 0.00, 250.00, 250.00 and 70.00. Two records match the first search, and the
  // fourth invoice belongs to another customer, so the filter has something to leave out.
  ASSERT_TRUE(whx.add("faktury", std::vector<Row>{invoice(1, "100.00", "100.00", 120), invoice(2, "250.00", "0.00", 120),
                                                  invoice(3, "300.00", "50.00", 120), invoice(4, "70.00", "0.00", 9)}));
  PaymentPage& page = open();
  click("bt_whx");
  // The amount search: 250.00 left to pay.
  auto* kw = window_->findChild<QLineEdit*>("s_kw");
  kw->selectAll();
  QTest::keyClicks(kw, "250,00");
  // Each click continues after the record found last: first record 2, then 3, then the end of the
  // table. Green means that the last search found something.
  click("bt_kw");
  EXPECT_TRUE(green("bt_kw"));
  EXPECT_EQ(tables::workAreas().byAlias("FAKT_WHX")->recno(), 2u);
  EXPECT_EQ(page.pole_rekord(), 1);  // no load: the bound list's row stays in the panel
  auto* sel = grid()->selectionModel();
  ASSERT_TRUE(sel->currentIndex().isValid());
  // The row in the grid is compared by record number, because its position depends on how much of
  // the table the model has read.
  EXPECT_EQ(static_cast<cashdesk::LiveTableModel*>(grid()->model())->recnoAt(sel->currentIndex().row()), 2u);
  click("bt_kw");  // 300.00 less 50.00 paid
  EXPECT_TRUE(green("bt_kw"));
  EXPECT_EQ(tables::workAreas().byAlias("FAKT_WHX")->recno(), 3u);
  click("bt_kw");
  EXPECT_FALSE(green("bt_kw"));
  EXPECT_TRUE(tables::workAreas().byAlias("FAKT_WHX")->eof());
  // After a failed search no row may stay selected, or it would look like a hit.
  EXPECT_EQ(sel->currentIndex().isValid(), false);
  EXPECT_TRUE(button("bt_nr")->isEnabled());

  // The filter on the loaded invoice's customer.
  clickRow(0);
  EXPECT_EQ(window_->ktr_flt, 120);
  // A left click lists all three invoices of customer 120 and puts their unpaid sum in the amount
  // field: 0.00 + 250.00 + 250.00 = 500.00.
  click("bt_flt");
  auto* g2 = window_->findChild<QTableWidget*>("Grid2");
  ASSERT_TRUE(g2->isVisible());
  EXPECT_EQ(g2->rowCount(), 3);
  EXPECT_EQ(kw->text(), QStringLiteral("500.00"));
  // A right click lists only the two that still have something to pay, so the settled first
  // invoice drops out.
  rightClick("bt_flt");
  EXPECT_EQ(g2->rowCount(), 2);
  // A click in the filtered grid must move the main table as well, so the loaded record and the
  // table's position are compared with each other.
  QTest::mouseClick(g2->viewport(), Qt::LeftButton, {}, g2->visualItemRect(g2->item(1, 1)).center());
  EXPECT_EQ(page.pole_rekord(), static_cast<int64_t>(tables::workAreas().byAlias("FAKT_WHX")->recno()));
  EXPECT_NE(page.pole_rekord(), 0);
  // Changing the kind drops the customer's list, which held sales only, and turns off the number
  // search.
  click("bt_za");
  EXPECT_FALSE(g2->isVisible());
  EXPECT_FALSE(button("bt_nr")->isEnabled());
}

TEST_F(PaymentPageScreen, ADispositionPaidElsewhereAfterTheListingIsNotDeletedAndTheListIsRebuilt) {
  globals::setDate("akt_day", Clock::today());
  SiblingDb whx = buildWhxWithRegister();
  auto disposition = [](int num, const char* kwota) {
    return Row{{"MAGAZYN", N(1)}, {"NUM_EWID", N(num)}, {"KONTRAHENT", N(120)}, {"KWOTA", M(kwota)},
               {"STATUS", C("BLK")}, {"DATA", D(2026, 3, num)}};
  };
  ASSERT_TRUE(whx.add("wplaty", std::vector<Row>{disposition(1, "500.00"), disposition(2, "300.00")}));
  ASSERT_NO_FATAL_FAILURE(makeZal());
  PaymentPage& page = open();
  click("bt_whx");
  click("bt_pz");
  ASSERT_EQ(rows(), 2);
  clickRow(0);
  // Which disposition comes first in the list is not assumed. The numbers are 1 and 2, so the
  // other one is 3 - first.
  const int64_t first = page.pole_rekord();
  ASSERT_NE(first, 0);
  // Another workstation pays it meanwhile.
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::unique_ptr<tables::Table> t;
    if (!tables::Table::open(whx.tablePath("wplaty").string(), {}, &t).isOk()) ::_exit(1);
    if (!t->goTo(static_cast<uint32_t>(first)).isOk() || !t->replace("STATUS", Value::text("NEW")).isOk()) ::_exit(2);
    ::_exit(t->close().isOk() ? 0 : 3);
  }
  int status = 0;
  // The parent waits for the child, so the new status is written before the button is clicked.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // The answer is queued before the click, because the question is asked while the click is being
  // handled.
  ui_.answerQuestion(true);
  click("bt_dysp");
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back().title, "Nic z tego...");
  ASSERT_EQ(rows(), 1);  // rebuilt without the paid one
  // The remaining row is still an unpaid disposition, so the same steps now delete it and leave an
  // empty list with nothing loaded.
  clickRow(0);
  EXPECT_NE(page.pole_rekord(), first);
  ui_.answerQuestion(true);
  click("bt_dysp");
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(page.pole_rekord(), 0);
  const std::string py = journaltest::runText(
      "/usr/bin/python3", {"-c",
                           "import sys,dbfread\n"
                           "t=dbfread.DBF(sys.argv[1])\n"
                           "print([(r['NUM_EWID'], r['STATUS']) for r in t], [r['NUM_EWID'] for r in t.deleted])",
                           QString::fromStdString(whx.tablePath("wplaty").string())});
  // If first is 1 the output is "[(1, 'NEW')] [2]": the paid one keeps its new status and is not
  // deleted, and the other is marked deleted but still in the file.
  EXPECT_EQ(py, "[(" + std::to_string(first) + ", 'NEW')] [" + std::to_string(3 - first) + "]\n");
}

TEST_F(PaymentPageScreen, ADoubleClickShowsTheHistoryAndARightClickOpensTheCompensation) {
  SiblingDb whx = buildWhxWithRegister();
  ASSERT_TRUE(whx.add("faktury", invoice(1, "100.00", "0.00")));
  std::vector<std::pair<std::string, int64_t>> opened;
  // Stands in for the compensation window and records what it is asked to open. The lambda holds a
  // reference to a local vector, so it must be taken out before the test ends.
  cashdesk::paymentPageOpeners().komp_rej = [&](const std::string& kind, int64_t record) {
    opened.emplace_back(kind, record);
  };
  PaymentPage& page = open();
  click("bt_whx");
  ASSERT_EQ(rows(), 1);
  QTableView* g = grid();
  const QPoint at = g->visualRect(g->model()->index(0, 1)).center();
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
  auto* info = window_->findChild<QPlainTextEdit*>("pole_info");
  ASSERT_NE(info, nullptr);
  // No payments of this invoice: nothing to show, the box stays hidden.
  EXPECT_EQ(info->isVisible(), !info->toPlainText().isEmpty());
  // The event goes to the viewport, in whose coordinates the point was measured.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, g->viewport()->mapToGlobal(at));
  QApplication::sendEvent(g->viewport(), &menu);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (std::pair<std::string, int64_t>{"FAK", page.pole_rekord()}));
  cashdesk::paymentPageOpeners().komp_rej = {};
}

TEST_F(PaymentPageScreen, TheVehicleFilterToggleAndARowMovedByAnotherWindowAreShownOnReturn) {
  SiblingDb whx = buildWhxWithRegister();
  ASSERT_TRUE(whx.add("faktury", std::vector<Row>{invoice(1, "10.00", "0.00"), invoice(2, "20.00", "0.00"),
                                                  invoice(3, "30.00", "0.00")}));
  SiblingDb vhx = build(Db::Vhx);
  auto sale = [](int num, const char* kind, int contractor) {
    return Row{{"NUM_EWID", N(num)}, {"RODZAJ", C(kind)}, {"WART_B", M("10.00")}, {"KONTRAHENT", N(contractor)},
               {"WLASCICIEL", N(contractor)}};
  };
  ASSERT_TRUE(vhx.add("rejestr", std::vector<Row>{sale(1, "FV", 5), sale(2, "PZ", 5), sale(3, "FV", 6)}));
  PaymentPage& page = open();

  // Another window moves the list's table; coming back shows it there.
  click("bt_whx");
  tables::Table* t = tables::workAreas().byAlias("FAKT_WHX");
  // Moves the table without telling the page, as another window sharing the work area would.
  // Nothing on screen changes until the activation.
  ASSERT_TRUE(t->goTo(2).isOk());
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(window_.get(), &activate);
  EXPECT_EQ(page.pole_rekord(), 2);
  auto* model = static_cast<cashdesk::LiveTableModel*>(grid()->model());
  EXPECT_EQ(model->recnoAt(grid()->selectionModel()->currentIndex().row()), 2u);
  // Past the end: the last rows, nothing current, nothing loaded.
  ASSERT_TRUE(t->goBottom().isOk());
  // One step past the last record puts the table at its end, where there is no current record to
  // load.
  ASSERT_TRUE(t->skip(1).isOk());
  QApplication::sendEvent(window_.get(), &activate);
  EXPECT_EQ(rows(), 3);
  EXPECT_FALSE(grid()->selectionModel()->currentIndex().isValid());
  EXPECT_EQ(page.pole_rekord(), 0);

  click("bt_vhx");
  ASSERT_EQ(rows(), 2);
  // The table is put on record 1 and the page redrawn, so that the row clicked next belongs to
  // contractor 5 and the later counts hold.
  ASSERT_TRUE(tables::workAreas().byAlias("FAKT_VHX")->goTo(1).isOk());
  page.redraw();
  clickRow(0);
  ASSERT_EQ(window_->ktr_flt, 5);
  click("bt_flt");  // the kind filter goes
  // The two FV sales and the PZ purchase are all listed now.
  EXPECT_EQ(rows(), 3);
  click("bt_flt");  // the contractor's documents of every kind
  // Contractor 5 has documents 1 (FV) and 2 (PZ). Document 3 belongs to contractor 6 and is left
  // out.
  EXPECT_EQ(rows(), 2);
  for (int r = 0; r < rows(); ++r) EXPECT_EQ(cell(r, 6), QStringLiteral("5"));
}

TEST_F(PaymentPageScreen, TakingAnAdvanceNamesTheFiscalPrinter) {
  buildWhxWithRegister();
  ASSERT_NO_FATAL_FAILURE(makeZal());
  PaymentPage& page = open();
  click("bt_whx");
  struct Case {
    const char* opc;
    int com;
    const char* tpd;
    const char* line;
  };
  // "T" shows the name from fisk_d_name. With "HD" a port number above zero wins: the fourth case
  // has the same fisk_tpd as the second, yet shows the COM port and no address. Without a port,
  // fisk_tpd selects the name and the address and port follow. An empty fisk_opc means inactive.
  const Case cases[] = {{"T", 0, "", "Drukarka fiskalna: Thermal"},
                        {"HD", 0, "N", "Drukarka fiskalna: Novitus HD 10.0.0.5 (6001)"},
                        {"HD", 0, "P", "Drukarka fiskalna: POSNET HD 10.0.0.5 (6001)"},
                        {"HD", 3, "N", "Drukarka fiskalna: POSNET COM-3"},
                        {"", 0, "", "Drukarka fiskalna: nieaktywna"}};
  globals::setText("fisk_d_name", "Thermal");
  globals::setText("fisk_ip", "10.0.0.5");
  globals::setNumber("fisk_port", Decimal::fromInt(6001));
  auto* line = window_->findChild<QLabel*>("lab_fisk");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    globals::setText("fisk_opc", c.opc);
    globals::setNumber("fisk_com", Decimal::fromInt(c.com));
    globals::setText("fisk_tpd", c.tpd);
    // The kind is chosen again for each case, because the line is put together at that moment from
    // the current settings.
    click("bt_pz");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QString::fromLatin1(c.line));
  }
  click("bt_sp");
  EXPECT_FALSE(line->isVisible());
  EXPECT_EQ(page.kind(), "FAK");
}

TEST_F(PaymentPageScreen, TakingAnAdvanceOffersTheLeadServiceImportAndTheVehicleButtonTogglesItsMode) {
  buildWhxWithRegister();
  build(Db::Vhx);
  ASSERT_NO_FATAL_FAILURE(makeZal());
  int imports = 0;
  // Counts the imports in place of the real one. It refers to a local variable, so the opener is
  // cleared at the end of the test.
  cashdesk::paymentPageOpeners().zal_qlr = [&] { ++imports; };
  PaymentPage& page = open();
  click("bt_vhx");
  // Without all three settings nothing is asked.
  globals::setText("stp_qlr_ac", "a");
  globals::setText("stp_qlr_dc", "d");
  click("bt_pz");
  // The emptiness test comes first so that back() is not called on an empty list. Other messages
  // are allowed; only this question must not have been asked yet.
  EXPECT_TRUE(calls(ui::ScriptedUi::Kind::Message).empty() ||
              messages().back().text != testsupport::pl("Czy chcesz sprawdzić zaliczki w QLR?"));
  globals::setText("stp_qlr_pth", "p");
  ui_.answerMessage(ui::Button::No);
  click("bt_pz");
  // Answering No goes on to the list without importing, and the next click asks again, so a
  // refusal is not remembered.
  EXPECT_EQ(imports, 0);
  ui_.answerMessage(ui::Button::Yes);
  click("bt_pz");
  EXPECT_EQ(imports, 1);
  const auto asked = messages();
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked.back().text, testsupport::pl("Czy chcesz sprawdzić zaliczki w QLR?"));
  EXPECT_EQ(asked.back().title, testsupport::pl("Pewnie warto to zrobić..."));
  EXPECT_EQ(page.kind(), "ZA+");

  // The vehicle dispositions: create or delete, switched by a right click.
  EXPECT_EQ(button("bt_dysp")->text(), QString::fromUtf8("Utwórz dyspozycję"));
  // The first right click turns creating into deleting and the second turns it back, so the mode
  // is a toggle on the button.
  rightClick("bt_dysp");
  EXPECT_EQ(button("bt_dysp")->text(), QString::fromUtf8("Usuń dyspozycję"));
  rightClick("bt_dysp");
  EXPECT_EQ(button("bt_dysp")->text(), QString::fromUtf8("Utwórz dyspozycję"));
  click("bt_whx");
  ui_.answerMessage(ui::Button::No);  // asked whatever the system
  click("bt_pz");
  rightClick("bt_dysp");  // the warehouse has only its deletion
  EXPECT_EQ(button("bt_dysp")->text(), QString::fromUtf8("Usuń dyspozycję"));
  cashdesk::paymentPageOpeners().zal_qlr = {};
}

TEST_F(PaymentPageScreen, APickedCounterpartyBecomesTheFilterAndTheNextLoadIsSkipped) {
  SiblingDb whx = buildWhxWithRegister();
  ASSERT_TRUE(whx.add("faktury", std::vector<Row>{invoice(1, "10.00", "0.00", 120), invoice(2, "20.00", "0.00", 121)}));
  ASSERT_TRUE(whx.add("odbiorcy", std::vector<Row>{Row{{"KOD", N(120)}, {"NAZWA", C("Alfa")}, {"NAZWA_1", C("Alfa")}},
                                                   Row{{"KOD", N(121)}, {"NAZWA", C("Beta")}, {"NAZWA_1", C("Beta")},
                                                       {"NAZWA_2", C("Sp. z o.o.")}}}));
  PaymentPage& page = open();
  click("bt_whx");
  clickRow(0);
  const int64_t loaded = page.pole_rekord();
  ASSERT_NE(loaded, 0);
  // The click on bt_ktr does not return until the finder is closed. The timer is therefore set
  // beforehand and fires inside the finder's own event loop, where it picks customer 121. Set
  // after the click, it would come too late.
  QTimer::singleShot(0, [] {
    auto* w = qobject_cast<siblings::FinderWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    clickRowOf(*w, 121);
    QTest::keyClick(w->grid(), Qt::Key_Enter);
  });
  click("bt_ktr");
  // The pick replaces the filter code 120 left by the loaded invoice, while that invoice itself
  // stays loaded.
  EXPECT_EQ(window_->findChild<QLineEdit*>("k_kod")->text(), QStringLiteral("121"));
  EXPECT_EQ(window_->findChild<QLineEdit*>("k_opis")->text(), QStringLiteral("Beta Sp. z o.o.  "));  // the empty lines joined too
  EXPECT_EQ(window_->ktr_flt, 121);
  EXPECT_TRUE(button("bt_flt")->isEnabled());
  // The activation after the finder closed loads nothing; the next one does.
  ASSERT_TRUE(tables::workAreas().byAlias("FAKT_WHX")->goTo(3 - static_cast<uint32_t>(loaded)).isOk());
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(window_.get(), &activate);
  page.pole_pok();
  EXPECT_EQ(page.pole_rekord(), loaded);
  QApplication::sendEvent(window_.get(), &activate);
  EXPECT_EQ(page.pole_rekord(), 3 - loaded);

  // A pick given up leaves no filter code.
  QTimer::singleShot(0, [] {
    auto* w = qobject_cast<siblings::FinderWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    w->close();
  });
  click("bt_ktr");
  // Closing the finder without a choice sets the code to 0, even though 121 was there before, and
  // the filter button goes off with it.
  EXPECT_EQ(window_->findChild<QLineEdit*>("k_kod")->text(), QStringLiteral("0"));
  EXPECT_FALSE(button("bt_flt")->isEnabled());
}

TEST_F(PaymentPageScreen, TheListFetchesEarlierRowsAsItIsScrolledUp) {
  SiblingDb whx = buildWhxWithRegister();
  // The index starts at 0 and the invoice numbers at 1, so the numbers run from 1 to 300.
  ASSERT_TRUE(whx.bulk("faktury", 300, [](int64_t i) { return invoice(static_cast<int>(i + 1), "10.00", "0.00"); }));
  open();
  click("bt_whx");
  const int first = rows();
  // Proves that the opening read only part of the table; otherwise the scrolling below would test
  // nothing.
  ASSERT_LT(first, 300);
  // Ctrl+Home goes to the first row shown; each time the view reaches the
  // top, the rows before it are read.
  for (int i = 0; i < 20 && rows() < 300; ++i) QTest::keyClick(grid(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(rows(), 300);
  QTest::keyClick(grid(), Qt::Key_Home, Qt::ControlModifier);
  auto* model = static_cast<cashdesk::LiveTableModel*>(grid()->model());
  tables::Table* t = tables::workAreas().byAlias("FAKT_WHX");
  // Rows added above shift the positions in the grid. The current row must still stand for the
  // record the table is on.
  EXPECT_EQ(model->recnoAt(grid()->currentIndex().row()), t->recno());
  ASSERT_TRUE(t->goTop().isOk());
  // Once everything is read, the first row of the grid is the first record in the table's own
  // order.
  EXPECT_EQ(model->recnoAt(0), t->recno());
}

TEST_F(PaymentPageScreen, AMillionInvoicesAreListedAndLoadedReadingOnlyTheRowsShown) {
  constexpr int64_t kRows = 1000000;
  SiblingDb whx = buildWhxWithRegister();
  // The years run from 2020 to 2025 as i grows, so later records are also later in date. The
  // numbers repeat near the end: i = 999999 gives 1 again, so NUM_EWID is not unique here.
  ASSERT_TRUE(whx.bulk("faktury", kRows, [](int64_t i) {
    return Row{{"NUM_EWID", N(i % 999999 + 1)}, {"MAGAZYN", N(1)},    {"DATA", D(2020 + int(i * 6 / kRows), 1, 1)},
               {"FAKTURA", N(i % 900000 + 1)}, {"ROK", N(20)}, {"WARTOSC", M("10.00")}, {"NABYWCA", N(120)}};
  })) << whx.error();
  // Advances: a few of one status between many of two others.
  std::vector<Row> advances;
  for (int i = 0; i < 3000; ++i) {
    // 1500 rows of AAA, 3 of BLK and 1497 of ZZZ. The wanted rows lie in the middle, so a scan
    // from either end would read far more than the limit allows.
    const char* status = i < 1500 ? "AAA" : i < 1503 ? "BLK" : "ZZZ";
    advances.push_back(Row{{"NUM_EWID", N(i + 1)}, {"STATUS", C(status)}, {"KONTRAHENT", N(120)}, {"KWOTA", M("1.00")}});
  }
  ASSERT_TRUE(whx.bulk("wplaty", static_cast<int64_t>(advances.size()),
                       [&](int64_t i) { return advances[static_cast<size_t>(i)]; }))
      << whx.error();
  ASSERT_NO_FATAL_FAILURE(makeZal());
  PaymentPage& page = open();
  counting_ = std::make_unique<CountingFileSystem>(tables::posixFileSystem());
  CountingFileSystem& counting = *counting_;
  // Installed after the data is built, so that writing it is not counted, and before the system is
  // chosen, so that its tables are opened through the counter.
  tables::setDefaultFileSystem(&counting);

  click("bt_whx");
  tables::Table* t = tables::workAreas().byAlias("FAKT_WHX");
  ASSERT_NE(t, nullptr);
  // The opener's row, near the end, is loaded.
  EXPECT_EQ(page.pole_rekord(), static_cast<int64_t>(t->recno()));
  EXPECT_GT(page.pole_rekord(), kRows - 100);
  ASSERT_GT(rows(), 20);
  // Painting asks the model for the visible cells, so it is forced here to bring those reads into
  // the count.
  grid()->viewport()->repaint();
  // The header of the open table supplies the lengths that turn byte ranges into record numbers.
  const size_t read = counting.recordsRead(whx.tablePath("faktury"), t->header());
  std::printf("rows of %lld read to open the list and load the panel: %zu\n", static_cast<long long>(kRows), read);
  EXPECT_LT(read, 1000u);

  // Scrolling down reads the next page only.
  counting.clear();
  grid()->scrollToBottom();
  // Lets the work queued by the scrolling run before the reads are counted.
  QApplication::processEvents();
  EXPECT_LT(counting.recordsRead(whx.tablePath("faktury"), t->header()), 1000u);

  counting.clear();
  // The counter was cleared just before, so only the reads made for this list are measured.
  click("bt_pz");
  tables::Table* w = tables::workAreas().byAlias("WPL_WHX");
  EXPECT_EQ(rows(), 3);
  const size_t advanceRows = counting.recordsRead(whx.tablePath("wplaty"), w->header());
  std::printf("advance rows read to list 3 of 3000: %zu\n", advanceRows);
  EXPECT_LE(advanceRows, 4u);  // the three, and the first row of the next status
}

}  // namespace
}  // namespace sibtest
