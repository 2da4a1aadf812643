// The picture viewer: showing a file scaled, its title and ways to close,
// and replacing or clearing the stored picture of a vehicle card (PJ) or a
// workshop order (ZLC).

#include "siblings/picture_viewer.h"

#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <fstream>

#include "platform/tables/table.h"
#include "siblings/contract.h"
#include "siblings/table_fields.h"
#include "tests/siblings/picker_driving.h"

namespace sibtest {
namespace {

using siblings::PictureViewer;
using tables::workAreas;
using Kind = ui::ScriptedUi::Kind;

// Puts picture viewers on screen, drives them with clicks and keys, and reads the tables back to
// see what was stored. The fixture writes JPG files and small tables under the test's root folder
// and opens the tables in the process-wide work areas, where a viewer finds them by itself.
// Answers to questions and file choices are queued on ui_ before the click that needs them, and
// the recorded calls are checked afterwards. A viewer gets a path, a record number and a picture
// number: 0 and 0 for plain viewing, 2 and 0 for the second vehicle, 2 and 3 for PIC_3 of the
// second order.
constexpr int kZlcArea = 460;

class Viewer : public PickerRun {
 protected:
  // A picture file of `w` x `h` pixels; returns its native path.
  QString picture(const fs::path& file, int w = 40, int h = 20) {
    fs::create_directories(file.parent_path());
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before it is saved.
    image.fill(Qt::red);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
    // return a path.
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "JPG"));
    return QString::fromStdString(file.string());
  }
  // A free table of `fields` with `count` rows, each given `set`, opened
  // shared under `alias` in `area`.
  void table(const fs::path& file, const std::vector<tables::FieldSpec>& fields, const char* alias, int area,
             const std::vector<std::vector<std::pair<const char*, Value>>>& rows) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(tables::Table::create(file.string(), fields, {}, nullptr).isOk());
    // The area is selected first, since use() is given no area and opens the table in the selected
    // one.
    workAreas().select(area);
    ASSERT_TRUE(workAreas().use(file.string(), tables::Access::Shared, alias).isOk());
    tables::Table* t = workAreas().byAlias(alias);
    for (const auto& row : rows) {
      // Fields that a row doesn't list stay blank, such as DATA of the first order.
      ASSERT_TRUE(t->appendBlank().isOk());
      for (const auto& [name, value] : row) ASSERT_TRUE(t->replace(name, value).isOk()) << name;
    }
    ASSERT_TRUE(t->flush(true).isOk());
    // Gives up the locks taken while filling, so that the viewer or another process can lock a
    // row.
    t->unlock();
    // Leaves an area other than the new table's selected, as it would be when some other screen
    // opens the viewer.
    workAreas().select(3);
  }
  // Row 2 is the one the tests change; row 1 is there to show that its neighbour is left alone.
  void vehicles() {
    table(root_ / "vhx" / "pojazdy.dbf", {{"POZYCJA", 'N', 6}, {"PIC_PLK", 'C', 60}}, "PJ", siblings::area::kPj,
          {{{"POZYCJA", Value::number(Decimal::fromInt(1))}, {"PIC_PLK", Value::text("C:\\ZDJ\\A.JPG")}},
           {{"POZYCJA", Value::number(Decimal::fromInt(2))}, {"PIC_PLK", Value::text("C:\\ZDJ\\B.JPG")}}});
  }
  void orders() {
    // Order numbers are stored right-aligned to eight places, so 123 has five blanks before it;
    // the window title shows it without them.
    std::vector<tables::FieldSpec> f = {{"ZLECENIE", 'C', 10}, {"DATA", 'D'}, {"NR_REJ_PL", 'C', 10}};
    // Gives PIC_1 to PIC_9, each 50 characters wide, the limit that the test of a too long path
    // goes over.
    for (int i = 1; i <= 9; ++i) f.push_back({"PIC_" + std::to_string(i), 'C', 50});
    table(root_ / "zlc" / "zlecenia.dbf", f, "ZLC", kZlcArea,
          {{{"ZLECENIE", Value::text("       7")}, {"PIC_3", Value::text("C:\\ZDJ\\Z7.JPG")}},
           {{"ZLECENIE", Value::text("     123")}, {"DATA", Value::date(testsupport::day(2026, 3, 1))},
            {"NR_REJ_PL", Value::text("PO 1234A")}, {"PIC_3", Value::text("C:\\ZDJ\\Z123.JPG")}}});
  }
  // Reads one field of one row and puts the row pointer back, so that a check between two clicks
  // doesn't move the position the viewer is expected to keep. Trailing blanks are cut, so an
  // emptied field compares equal to "".
  static std::string field(const char* alias, uint32_t recno, const char* name) {
    tables::Table* t = workAreas().byAlias(alias);
    const uint32_t was = t->recno();
    EXPECT_TRUE(t->goTo(recno).isOk());
    std::string out = siblings::rows::trimmed(siblings::rows::text(*t, name));
    (void)t->goTo(was);
    return out;
  }
  static QPushButton* named(QWidget* w, const char* utf8) { return button(w, utf8); }
};

TEST_F(Viewer, AFileIsShownScaledTitledWithItsPathAndClosedByDoubleClickCloseOrEsc) {
  // Four times as wide as high, the ratio that the scaled picture must still have below.
  const QString jpg = picture(root_ / "c" / "zdj" / "a.jpg", 400, 100);
  struct Case {
    const char* how;
  } const cases[] = {{"double click"}, {"Zamknij"}, {"Esc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The QPointer turns null when the window is deleted; a plain pointer would be left dangling
    // and could not show that.
    QPointer<PictureViewer> w = siblings::pok_pic(jpg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(w->windowTitle(), jpg);
    const QPixmap shown = w->pictureLabel()->pixmap();
    ASSERT_FALSE(shown.isNull());
    // Scaled to the picture area with its proportions kept.
    EXPECT_TRUE(shown.width() == w->pictureLabel()->width() || shown.height() == w->pictureLabel()->height());
    // The tolerance allows for sizes rounded to whole pixels: 301 by 75 gives 4.013.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 4.0, 0.1);
    // Opened with a path alone, the viewer has no record to change, so both buttons that write are
    // disabled.
    EXPECT_FALSE(named(w, "Zamień zdjęcie")->isEnabled());
    EXPECT_FALSE(named(w, "Usuń zdjęcie")->isEnabled());
    EXPECT_FALSE(w->isModal());
    if (std::string(c.how) == "double click")
      QTest::mouseDClick(w->pictureLabel(), Qt::LeftButton, {}, w->pictureLabel()->rect().center());
    else if (std::string(c.how) == "Zamknij")
      click(w, "Zamknij");
    else
      QTest::keyClick(w, Qt::Key_Escape);
    // The deletion comes through the event loop, so the check keeps running the loop until the
    // pointer is null or the time is up.
    QTRY_VERIFY(w.isNull());  // closed and deleted
  }
  // Clicking the disabled buttons of a viewing window asks nothing.
  EXPECT_TRUE(ui_.calls().empty());
}

TEST_F(Viewer, AMissingOrUndecodablePictureShowsNothingAndNoPathTitlesItZdjecie) {
  fs::create_directories(root_ / "c");
  { std::ofstream(root_ / "c" / "bad.jpg") << "not a picture"; }
  // The cases are a file that is no picture, a file that doesn't exist, and no path. The first two
  // still put their path in the title.
  struct Case {
    QString path, title;
  } const cases[] = {
      {QString::fromStdString((root_ / "c" / "bad.jpg").string()), QString::fromStdString((root_ / "c" / "bad.jpg").string())},
      {QString::fromStdString((root_ / "c" / "gone.jpg").string()), QString::fromStdString((root_ / "c" / "gone.jpg").string())},
      {QString(), q("Zdjęcie")},
  };
  for (const Case& c : cases) {
    // Built on the stack, this viewer ends with the round, unlike the one from pok_pic, which
    // deletes itself when closed.
    PictureViewer w(c.path, 0, 0);
    showActive(&w);
    EXPECT_EQ(w.windowTitle(), c.title);
    EXPECT_TRUE(w.pictureLabel()->pixmap().isNull());
  }
  EXPECT_TRUE(ui_.calls().empty());
}

TEST_F(Viewer, ClearingAVehiclePictureAsksWithNoPreselectedAndYesEmptiesItsField) {
  vehicles();
  const QString jpg = picture(root_ / "c" / "zdj" / "b.jpg");
  {  // No: nothing changes, the window closes.
    // Has to be queued before the click, because the question is answered while the click is being
    // handled.
    ui_.answerMessage(ui::Button::No);
    PictureViewer w(jpg, 2, 0);
    showActive(&w);
    EXPECT_EQ(w.windowTitle(), jpg);
    click(&w, "Usuń zdjęcie");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(field("PJ", 2, "pic_plk"), "C:\\ZDJ\\B.JPG");
  }
  ui_.answerMessage(ui::Button::Yes);
  PictureViewer w(jpg, 2, 0);
  showActive(&w);
  click(&w, "Usuń zdjęcie");
  EXPECT_FALSE(w.isVisible());
  // Messages add up over both viewers: index 0 is the question answered with No, index 1 the one
  // answered with Yes.
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(cp1250::toUtf8(messages()[1].text), "Czy mam usunąć zdjęcie z kartoteki pojazdu?");
  EXPECT_EQ(cp1250::toUtf8(messages()[1].title), "Nic nie wybrałeś");
  EXPECT_EQ(messages()[1].buttons, ui::Buttons::YesNo);
  EXPECT_EQ(messages()[1].defaultButton, ui::Button::No);
  EXPECT_EQ(field("PJ", 2, "pic_plk"), "");
  EXPECT_EQ(field("PJ", 1, "pic_plk"), "C:\\ZDJ\\A.JPG");
  // As another program reads the table.
  workAreas().closeAll();
  QProcess reader;
  reader.start("/usr/bin/python3",
               {"-c", "import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1], encoding='cp1250'): print(repr(r['PIC_PLK']))",
                QString::fromStdString((root_ / "vhx" / "pojazdy.dbf").string())});
  ASSERT_TRUE(reader.waitForFinished(60000));
  // repr() doubles each backslash and the C++ literal doubles it again, so four here stand for one
  // in the file. The second line is the emptied field.
  EXPECT_EQ(reader.readAllStandardOutput().toStdString(), "'C:\\\\ZDJ\\\\A.JPG'\n''\n");
}

TEST_F(Viewer, AnOrderPictureIsTitledByItsOrderAndReplacedByTheChosenFileInItsStoredForm) {
  orders();
  const QString old = picture(root_ / "c" / "zdj" / "z123.jpg");
  // Half as wide as high, so the ratio of 0.5 checked below can't come from the old 40 by 20
  // picture.
  const QString chosen = picture(root_ / "c" / "nowe" / "auto.jpg", 30, 60);
  (void)workAreas().byAlias("ZLC")->goTo(1);  // the opener stands elsewhere
  workAreas().select(3);
  PictureViewer w(old, 2, 3);
  showActive(&w);
  // "PO 1234A" has 8 characters in a field of 10, so two of the five blanks after it are the
  // field's own padding.
  const QString title = q("Zlecenie: (123) z dnia: 2026.03.01    PO 1234A     Zdjęcie nr: 3");  // the registration at its width
  EXPECT_EQ(w.windowTitle().toStdString(), title.toStdString());
  ASSERT_TRUE(named(&w, "Zamień zdjęcie")->isEnabled());

  ui_.answerFile(std::nullopt);  // cancelled: nothing changes
  click(&w, "Zamień zdjęcie");
  EXPECT_EQ(field("ZLC", 2, "pic_3"), "C:\\ZDJ\\Z123.JPG");
  ui_.answerFile(fs::path(chosen.toStdString()));
  click(&w, "Zamień zdjęcie");
  // The cancelled choice is recorded too, so the second dialog is at index 1.
  const auto files = calls(Kind::File);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(cp1250::toUtf8(files[1].title), "Zmiana pliku ze zdjęciem");
  ASSERT_EQ(files[1].filters.size(), 1u);
  EXPECT_EQ(files[1].filters[0].extensions, std::vector<std::string>{"JPG"});
  // The folder c under the test's root plays drive C, so root/c/nowe/auto.jpg is stored as
  // C:\nowe\auto.jpg with its case kept, while path() goes on giving the native path.
  EXPECT_EQ(field("ZLC", 2, "pic_3"), "C:\\nowe\\auto.jpg");
  EXPECT_EQ(field("ZLC", 1, "pic_3"), "C:\\ZDJ\\Z7.JPG");
  EXPECT_EQ(w.path(), chosen);
  EXPECT_EQ(w.windowTitle().toStdString(), title.toStdString());
  EXPECT_TRUE(w.isVisible());
  const QPixmap shown = w.pictureLabel()->pixmap();
  ASSERT_FALSE(shown.isNull());
  EXPECT_NEAR(double(shown.width()) / shown.height(), 0.5, 0.05);  // the new picture
  // The order table's row and the selected area are as the opener left them.
  EXPECT_EQ(workAreas().byAlias("ZLC")->recno(), 1u);
  EXPECT_EQ(workAreas().selected(), 3);

  // Replacing left the window open, so the same viewer can now clear the picture, and that closes
  // it.
  ui_.answerMessage(ui::Button::Yes);
  click(&w, "Usuń zdjęcie");
  EXPECT_EQ(cp1250::toUtf8(messages().back().text), "Czy mam usunąć zdjęcie ze zlecenia?");
  EXPECT_EQ(field("ZLC", 2, "pic_3"), "");
  EXPECT_FALSE(w.isVisible());
}

TEST_F(Viewer, APathTooLongForTheFieldOrARowHeldElsewhereLeavesTheRecordAsItWas) {
  orders();
  // Stored as C:\, 60 letters and \a.jpg, the path would take 3 + 60 + 6 = 69 characters, more
  // than the field's 50.
  const QString deep = picture(root_ / "c" / std::string(60, 'k') / "a.jpg");
  {
    // Starts without a picture, so an empty label afterwards shows that the refused file wasn't
    // displayed either.
    PictureViewer w(QString(), 2, 3);
    showActive(&w);
    ui_.answerFile(fs::path(deep.toStdString()));
    click(&w, "Zamień zdjęcie");
    EXPECT_EQ(field("ZLC", 2, "pic_3"), "C:\\ZDJ\\Z123.JPG");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Nic z tego...");
    EXPECT_TRUE(w.pictureLabel()->pixmap().isNull());
  }
  QProcess other;
  other.start(QString::fromUtf8(TILL_BIN_DIR "/rowlocker"),
              {QString::fromStdString((root_ / "zlc" / "zlecenia.dbf").string()), "2"});
  ASSERT_TRUE(other.waitForStarted());
  // The helper prints LOCKED once it holds row 2; without waiting for that line the click could
  // come before the lock.
  ASSERT_TRUE(other.waitForReadyRead(60000));
  ASSERT_EQ(other.readLine().trimmed().toStdString(), "LOCKED");
  const int saved = tables::autoLockWaitMs();
  // Shortens the wait for a lock to 150 ms, so the refusal comes quickly; the old value is put
  // back right after the click.
  tables::setAutoLockWaitMs(150);
  ui_.answerMessage(ui::Button::Yes);
  PictureViewer w(QString(), 2, 3);
  showActive(&w);
  click(&w, "Usuń zdjęcie");
  tables::setAutoLockWaitMs(saved);
  // The three are the refusal of the long path, the question before clearing, and the refusal
  // because of the lock.
  ASSERT_EQ(messages().size(), 3u);
  EXPECT_EQ(cp1250::toUtf8(messages()[2].title), "Nic z tego...");
  // The end of its input tells the helper to stop, and the row is free again once it has finished.
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(60000));
  EXPECT_EQ(field("ZLC", 2, "pic_3"), "C:\\ZDJ\\Z123.JPG");
}

}  // namespace
}  // namespace sibtest
