// The counterparty document archive: its window shown and driven with keys
// and clicks, on list files built byte by byte as the family writes them, a
// stand-in for the desktop's opener, and workstations adding at once.

#include "siblings/archive_window.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>
#include <cstdio>
#include <fstream>
#include <set>

#include "framework/settings/globals.h"
#include "platform/tables/fs.h"
#include "siblings/picture_viewer.h"
#include "tests/siblings/picker_driving.h"

namespace sibtest {
namespace {

using siblings::ArchiveWindow;
namespace documents = siblings::documents;
using Kind = ui::ScriptedUi::Kind;

// A line as the family lays it out, built field by field here rather than
// by the program's writer.
struct Fields {
  // The tests fill these members by position, as in {1, "2025.01.03 08:00:00", "AB", 9, path,
  // opis, status, rodzaj}, so a new member belongs at the end. One put in between would shift the
  // values after it.
  int num = 0;
  std::string when, user;
  int prac = 0;
  std::string path, opis, status, rodzaj;
  size_t width = 19;  // of the date-times
};
// With w for the date-time width the columns add up to 293 + 2 * w bytes: 331 for the default 19,
// 337 for 22. The second date-time and user stay blank and the second number 0. The line end is
// left to the caller, who adds "\r\n".
std::string line(const Fields& f) {
  // resize pads short text with blanks and cuts long text, counting bytes and not letters.
  auto l = [](std::string s, size_t w) { s.resize(w, ' '); return s; };
  // The number must fit its column, because w - s.size() is unsigned. For 12 in a column of 6 it
  // gives four blanks and then "12".
  auto r = [](int v, size_t w) { std::string s = std::to_string(v); return std::string(w - s.size(), ' ') + s; };
  return r(f.num, 6) + l(f.when, f.width) + l(f.user, 4) + r(f.prac, 6) + l("", f.width) + l("", 4) + r(0, 6) +
         l(f.path, 150) + l(f.opis, 100) + l(f.status, 3) + l(f.rodzaj, 3) + l("", 1) + r(0, 10);
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty content also
// proves that the file is there.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// An existing file is replaced. The folders above it are made first, so spilling the list also
// creates the archive folder. The unnamed stream closes at the end of its statement, so the bytes
// are written before the next step reads them.
void spill(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The desktop's opener as the tests see it: every file URL handed to it.
class StandInOpener : public QObject {
  Q_OBJECT
 public:
  // The handler is registered for the whole process and finds the slot by its name "open". That is
  // why the class needs Q_OBJECT and the .moc include at the end of the file. The destructor takes
  // the registration back before the object is gone.
  StandInOpener() { QDesktopServices::setUrlHandler("file", this, "open"); }
  ~StandInOpener() override { QDesktopServices::unsetUrlHandler("file"); }
  std::vector<QString> opened;
 public slots:
  void open(const QUrl& url) { opened.push_back(url.toLocalFile()); }
};

class Archive : public PickerRun {
 protected:
  // "JK" and 7 identify the current user: the first test finds them in the line it saves, and the
  // removal test matches them against a line's author. The empty has_status gives no
  // administrator's rights until a test sets some.
  void SetUp() override {
    PickerRun::SetUp();
    globals::setText("has_user", "JK");
    globals::setInt("has_prac", 7);
    globals::setText("has_status", "");
    archive_ = root_ / "c" / "arch" / "dokument";
  }
  // The window for customer 123 on the base folder C:\arch, shown.
  std::unique_ptr<ArchiveWindow> open(const char* base = "C:\\arch", const char* kind = "O", int64_t code = 123) {
    // The name is passed with blanks around it. The title checks expect it without them.
    auto w = std::make_unique<ArchiveWindow>(base, kind, code, "  Firma Test  ");
    w->show();
    // Typed keys go to the widget with the focus, so the window has to be active before a test
    // drives it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    return w;
  }
  QLineEdit* edit(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name); }
  // The box is found by the beginning of its caption. ASSERT_ macros work only in functions
  // returning void, so a missing box is reported with ADD_FAILURE and null is returned.
  QCheckBox* box(QWidget* w, const char* start) {
    for (QCheckBox* b : w->findChildren<QCheckBox*>())
      if (b->text().startsWith(q(start))) return b;
    ADD_FAILURE() << "no box " << start;
    return nullptr;
  }
  // Nowy, szukaj answered with `file`, the description typed, Zapisz.
  void add(ArchiveWindow* w, const fs::path& file, const char* opis, bool linked = false) {
    click(w, "Nowy");
    if (linked) QTest::mouseClick(box(w, "użyj"), Qt::LeftButton);
    // The answer is set before the click, since the file question comes up while "szukaj" is being
    // handled and must find its answer waiting.
    ui_.answerFile(file);
    click(w, "szukaj");
    // The click moves the focus into the description before the typing starts.
    QTest::mouseClick(edit(w, "opis"), Qt::LeftButton);
    typeText(edit(w, "opis"), opis);
    click(w, "Zapisz");
  }
  fs::path list() const { return archive_ / "O_000123.LST"; }
  // A missing folder gives the same empty set as an empty one. The set makes the order of the
  // directory listing irrelevant, and names keep their letter case.
  std::set<std::string> folderNames() const {
    std::set<std::string> out;
    if (fs::exists(archive_))
      for (const auto& e : fs::directory_iterator(archive_)) out.insert(e.path().filename().string());
    return out;
  }
  // A missing label and a hidden one both give an empty string. isVisible is true only while the
  // window itself is shown.
  QString noteText(ArchiveWindow* w) {
    QLabel* note = w->findChild<QLabel*>("uwaga");
    return note && note->isVisible() ? note->text() : QString();
  }
  fs::path archive_;
};

TEST_F(Archive, TheFirstFileIsCopiedAsEntryOneAndItsLineReadsBackFieldForField) {
  const fs::path scan = root_ / "c" / "skany" / "SKAN.PDF";
  spill(scan, "%PDF-1.4 skan");
  auto w = open();
  EXPECT_EQ(w->windowTitle(), q("Dokumenty klienta (123 - Firma Test)"));
  ASSERT_TRUE(w->usable());
  EXPECT_TRUE(fs::is_directory(archive_));
  EXPECT_EQ(w->list()->rowCount(), 0);
  EXPECT_EQ(noteText(w.get()), q("plik nie jest dostępny w podanej lokalizacji"));
  // The working list is open, in entry-number order.
  tables::Table* tmp = tables::workAreas().byAlias("DKS_TMP");
  // The area belongs to the window: once the window is destroyed at the end of this test, the
  // alias is looked up again and must be gone.
  ASSERT_NE(tmp, nullptr);
  EXPECT_EQ(tmp->order(), 1);

  click(w.get(), "Nowy");
  EXPECT_TRUE(box(w.get(), "skopiuj")->isChecked());
  EXPECT_FALSE(box(w.get(), "użyj")->isChecked());
  EXPECT_FALSE(button(w.get(), "Nowy")->isEnabled());
  EXPECT_FALSE(button(w.get(), "Skasuj plik")->isEnabled());
  // "Nowy" is disabled by now, so the first click inside add changes nothing and the entry begun
  // above is the one filled in and saved.
  add(w.get(), scan, "Umowa");
  const auto files = calls(Kind::File);
  // The count is asserted before files[0] is read, so a missing question ends the test instead of
  // reading past the vector.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(files[0].title), "Wyszukiwanie pliku do zapisania w archiwum");
  EXPECT_EQ(files[0].filters, ui::parseFileFilters("Teksty i arkusze:DOC,XLS,TXT,PDF;Pliki graficzne:JPG,BMP,TIF"));

  // The copy's name is the kind letter, the customer in six digits, the entry number in three and
  // the extension with the letter case of the source: .PDF from SKAN.PDF.
  EXPECT_EQ(slurp(archive_ / "O_000123_001.PDF"), "%PDF-1.4 skan");
  EXPECT_EQ(folderNames(), (std::set<std::string>{"O_000123.LST", "O_000123.LCK", "O_000123_001.PDF"}));
  // Field for field, as a reader of the public layout cuts the line.
  QProcess py;
  // The script works out the date-time width from the length of the line, here (331 - 293) // 2 =
  // 19, and then cuts the columns one after another. If one of its asserts fails it prints nothing
  // to standard output, so the comparison below fails too.
  py.start("/usr/bin/python3",
           {"-c",
            "import sys\n"
            "d=open(sys.argv[1],'rb').read()\n"
            "assert d.endswith(b'\\r\\n') and d.count(b'\\r\\n')==1\n"
            "l=d[:-2].decode('cp1250')\n"
            "w=(len(l)-293)//2\n"
            "cut=[6,w,4,6,w,4,6,150,100,3,3,1,10]\n"
            "at=0\n"
            "for n in cut: print(repr(l[at:at+n].strip())); at+=n\n"
            "print(len(l))",
            QString::fromStdString(list().string())});
  ASSERT_TRUE(py.waitForFinished(60000));
  // The eighth value, the path, is empty because the file was copied; the copy's name follows from
  // the entry number and 'PDF'. A linked file would have its path there.
  EXPECT_EQ(py.readAllStandardOutput().toStdString(),
            "'1'\n'2026.03.14 10:00:00'\n'JK'\n'7'\n''\n''\n'0'\n''\n'Umowa'\n''\n'PDF'\n''\n'0'\n331\n");
  ASSERT_EQ(w->list()->rowCount(), 1);
  EXPECT_EQ(cell(w->list(), 0, 2), "1");
  EXPECT_EQ(cell(w->list(), 0, 4), "Umowa");
  EXPECT_EQ(w->list()->item(0, 0)->background().color(), QColor(240, 240, 240));
  EXPECT_EQ(edit(w.get(), "sciezka")->text(), QString::fromStdString((archive_ / "O_000123_001.PDF").string()));
  EXPECT_TRUE(button(w.get(), "Otwórz ten plik")->isEnabled());
  EXPECT_TRUE(noteText(w.get()).isEmpty());
  EXPECT_TRUE(messages().empty());
  // Destroying the window must also close its working list.
  w.reset();
  EXPECT_EQ(tables::workAreas().byAlias("DKS_TMP"), nullptr);
}

TEST_F(Archive, OtherProgramsLinesStayByteForByteAndTheNextNumberPassesListAndCopies) {
  spill(root_ / "c" / "docs" / "umowa.pdf", "umowa");
  // This line has date-times 22 wide, with hundredths of a second, and the next one has them 19
  // wide. Both layouts must be read from the same list.
  const std::string l1 = line({1, "2025.01.02 03:04:05.67", "AB", 9, "", "Skan dowodu", "", "JPG", 22});
  const std::string l2 = line({2, "2025.01.03 08:00:00", "AB", 9, "C:\\docs\\umowa.pdf", "Umowa", "", "pdf"});
  // Too short for either layout, this line cannot become an entry, but it must stay in the file
  // when another entry is added.
  const std::string bad = "  3 uszkodzona linia";
  const std::string l5 = line({5, "2025.01.04 09:00:00.00", "XY", 3, "", "Stary", "DEL", "TXT", 22});
  const std::string before = l1 + "\r\n" + l2 + "\r\n" + bad + "\r\n" + l5 + "\r\n";
  spill(list(), before);
  spill(archive_ / "o_000123_007.pdf", "left over");  // a copy without an entry, in lower case
  const fs::path file = root_ / "c" / "skany" / "nowy.txt";
  spill(file, "nowy");

  auto w = open();
  ASSERT_EQ(w->list()->rowCount(), 3);  // the damaged line is not listed
  // The damaged line carries a 3, and its number is missing here.
  EXPECT_EQ(column(w->list(), 2), (std::vector<QString>{"1", "2", "5"}));
  EXPECT_EQ(cell(w->list(), 0, 1), "2025.01.02 03:04:05.67");  // shown as it stands
  EXPECT_EQ(w->list()->item(0, 0)->background().color(), QColor(240, 240, 240));
  EXPECT_EQ(w->list()->item(1, 0)->background().color(), QColor(255, 255, 0));  // linked
  EXPECT_EQ(w->list()->item(2, 0)->background().color(), QColor(200, 200, 200));  // deleted
  clickRow(w->list(), 1);
  EXPECT_EQ(edit(w.get(), "sciezka")->text(), QString::fromStdString((root_ / "c" / "docs" / "umowa.pdf").string()));

  add(w.get(), file, "Nowy dokument");
  const std::string after = slurp(list());
  // This has to be an ASSERT: the substr that cuts off the added line would throw if the list had
  // become shorter than before.
  ASSERT_EQ(after.substr(0, before.size()), before);
  // The highest number in the list is 5 and the highest among the copies is 7, so the new entry
  // gets 8. Numbering from the list alone would give 6.
  EXPECT_EQ(slurp(archive_ / "O_000123_008.txt"), "nowy");
  EXPECT_EQ(slurp(archive_ / "o_000123_007.pdf"), "left over");
  const std::string added = after.substr(before.size());
  EXPECT_EQ(added.substr(0, 6), "     8");
  // The line takes 293 + 2 * 19 = 331 bytes and "\r\n" two more. New lines use the width of 19
  // even in a list that holds wider ones.
  EXPECT_EQ(added.size(), 333u);
  EXPECT_EQ(w->list()->rowCount(), 4);
}

TEST_F(Archive, ARemovedEntrysCopyLeftBehindIsPassedAndKept) {
  spill(list(), line({1, "2025.01.02 03:04:05", "JK", 7, "", "A", "", "PDF"}) + "\r\n" +
                    line({2, "2025.01.02 03:04:06", "JK", 7, "", "B", "", "PDF"}) + "\r\n");
  // The list ends at 2, so 3 looks free there. The copy left behind has the extension in capitals
  // while the new file has .pdf, so a plain look for O_000123_003.pdf would not find it.
  spill(archive_ / "O_000123_003.PDF", "old three");
  const fs::path file = root_ / "c" / "skany" / "c.pdf";
  spill(file, "new");
  auto w = open();
  add(w.get(), file, "C");
  EXPECT_EQ(slurp(archive_ / "O_000123_003.PDF"), "old three");
  // Number 3 is passed and the new file becomes entry 4.
  EXPECT_EQ(slurp(archive_ / "O_000123_004.pdf"), "new");
  EXPECT_EQ(column(w->list(), 2), (std::vector<QString>{"1", "2", "4"}));
}

TEST_F(Archive, OnlyTheAuthorOrAnAdministratorRemovesAndOnlyAfterYes) {
  const std::string mine = line({1, "2025.01.02 03:04:05", "JK", 7, "", "Moje", "", "PDF"});
  const std::string theirs = line({2, "2025.01.02 03:04:06", "AB", 9, "", "Cudze", "", "PDF"});
  // The wider date-times show whether a removal writes the remaining lines back as they were or
  // lays them out anew.
  const std::string other = line({3, "2025.01.02 03:04:07", "AB", 9, "", "Inne", "", "PDF", 22});
  spill(list(), mine + "\r\n" + theirs + "\r\n" + other + "\r\n");
  spill(archive_ / "O_000123_002.PDF", "cudze");
  auto w = open();
  clickRow(w->list(), 1);
  click(w.get(), "Skasuj plik");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "Usunąć wpis może jedynie ten, kto go wprowadził lub Administrator...");
  EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Nic z tego....");
  // A refusal leaves the list as it was, byte for byte, and no question is asked.
  EXPECT_EQ(slurp(list()), mine + "\r\n" + theirs + "\r\n" + other + "\r\n");

  // The row of the refused entry is still current. With an A among the rights the same click now
  // leads to the question instead of the refusal.
  globals::setText("has_status", "XA");
  ui_.answerQuestion(false);
  click(w.get(), "Skasuj plik");
  auto questions = calls(Kind::Question);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(questions[0].text), "Czy rzeczywiście chcesz usunąć plik z archiwum?");
  EXPECT_EQ(cp1250::toUtf8(questions[0].title), "Jesteś pewien?!");
  EXPECT_EQ(slurp(list()), mine + "\r\n" + theirs + "\r\n" + other + "\r\n");
  ui_.answerQuestion(true);
  click(w.get(), "Skasuj plik");
  // Only the line of entry 2 is gone, and the wider line after it is unchanged.
  EXPECT_EQ(slurp(list()), mine + "\r\n" + other + "\r\n");
  EXPECT_EQ(slurp(archive_ / "O_000123_002.PDF"), "cudze");  // the copy stays

  // The author needs no rights.
  globals::setText("has_status", "");
  // Row 0 is entry 1, entered by JK with number 7, the same values SetUp gave the current user.
  clickRow(w->list(), 0);
  ui_.answerQuestion(true);
  click(w.get(), "Skasuj plik");
  EXPECT_EQ(slurp(list()), other + "\r\n");
  EXPECT_EQ(column(w->list(), 2), (std::vector<QString>{"3"}));
}

TEST_F(Archive, ASaveWithoutDescriptionFileOrSafeExtensionWritesNothingAndStaysOpen) {
  const fs::path pdf = root_ / "c" / "skany" / "a.pdf";
  spill(pdf, "a");
  auto w = open();
  click(w.get(), "Nowy");
  click(w.get(), "Zapisz");  // no file chosen: nothing, no word
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(button(w.get(), "Zapisz")->isEnabled());
  ui_.answerFile(pdf);
  click(w.get(), "szukaj");
  // A file is chosen now but the description is still empty, so the save stops at the next
  // condition.
  click(w.get(), "Zapisz");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "Przydałby się jakiś krótki opis tego dokumentu...");
  EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Nic z tego...");
  EXPECT_EQ(messages()[0].timeout, std::chrono::milliseconds(4000));
  // The focus goes to the field that has to be filled, and the entry stays open for another try.
  EXPECT_TRUE(edit(w.get(), "opis")->hasFocus());
  EXPECT_TRUE(button(w.get(), "Zapisz")->isEnabled());

  // Names whose last three characters cannot end a file name of this folder.
  for (const char* name : {"raport.p-f", "kopia..", "x.p f", "zle.d\\c", "a.\\.."}) {
    SCOPED_TRACE(name);
    // On this platform a backslash is an ordinary character in a file name, so "zle.d\c" and
    // "a.\.." can really be created. Their last three characters are "d\c" and "\..".
    const fs::path hostile = root_ / "c" / "wrogie" / name;
    spill(hostile, "x");
    // The old window goes before the new one is built. Assigning directly would construct the
    // second while the first still held the working list. It also drops the entry left open.
    w.reset();
    w = open();
    // Messages pile up over the whole test, so each round counts from the number it started with.
    const size_t before = messages().size();
    add(w.get(), hostile, "Opis");
    ASSERT_EQ(messages().size(), before + 1);
    EXPECT_EQ(cp1250::toUtf8(messages().back().text), "Nazwa pliku musi kończyć się rozszerzeniem z liter lub cyfr...");
    EXPECT_EQ(cp1250::toUtf8(messages().back().title), "Nic z tego...");
    EXPECT_TRUE(button(w.get(), "Zapisz")->isEnabled());
  }
  // Opening the window makes the folder, but not even the lock file is in it, so these refusals
  // come before the lock is taken.
  EXPECT_EQ(folderNames(), std::set<std::string>{});
}

TEST_F(Archive, ALinkInTheFolderIsNeverWrittenThrough) {
  const fs::path outside = root_ / "poza" / "cel.pdf";
  fs::create_directories(outside.parent_path());
  fs::create_directories(archive_);
  // fs::exists follows a link and reports false for a dangling one. The name must count as taken
  // all the same, or the copy would be written through the link and create cel.pdf outside the
  // archive.
  fs::create_symlink(outside, archive_ / "O_000123_001.PDF");  // dangling
  const fs::path pdf = root_ / "c" / "skany" / "a.pdf";
  spill(pdf, "a");
  auto w = open();
  add(w.get(), pdf, "Pierwszy");
  EXPECT_FALSE(fs::exists(outside));
  // The link holds number 1, so the first entry becomes 2.
  EXPECT_EQ(slurp(archive_ / "O_000123_002.pdf"), "a");
  EXPECT_EQ(column(w->list(), 2), (std::vector<QString>{"2"}));

  // A list that is a link: neither read nor replaced.
  const fs::path target = root_ / "poza" / "lista.txt";
  spill(target, "cudze");
  // The list made by the first save is moved aside, so that its name is free for the link.
  fs::rename(list(), root_ / "poza" / "stara.lst");
  fs::create_symlink(target, list());
  add(w.get(), pdf, "Drugi");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "Nie udało się zapisać listy dokumentów kontrahenta...");
  EXPECT_EQ(slurp(target), "cudze");
  // Putting a new file in place of the list would have left a regular file here and the target
  // untouched, so both the target and the link are checked.
  EXPECT_TRUE(fs::is_symlink(list()));
}

TEST_F(Archive, ALinkedFileIsYellowOpenedWhereItLiesAndOnceGoneTheCopysNameIsShown) {
  const fs::path doc = root_ / "c" / "docs" / "umowa.pdf";
  spill(doc, "umowa");
  // Declared before the window, the opener is destroyed after it and stays registered as long as
  // the window can be clicked.
  StandInOpener opener;
  auto w = open();
  add(w.get(), doc, "Umowa", true);
  const std::string l = slurp(list());
  // The path column starts at byte 6 + 19 + 4 + 6 + 19 + 4 + 6 = 64. The path is 17 characters
  // long and the eighteenth is padding. It is stored in the drive form, not as the path of this
  // machine.
  EXPECT_EQ(l.substr(6 + 19 + 4 + 6 + 19 + 4 + 6, 150).substr(0, 18), "C:\\docs\\umowa.pdf ");
  EXPECT_EQ(folderNames(), (std::set<std::string>{"O_000123.LST", "O_000123.LCK"}));  // nothing copied
  ASSERT_EQ(w->list()->rowCount(), 1);
  EXPECT_EQ(w->list()->item(0, 0)->background().color(), QColor(255, 255, 0));
  const QString native = QString::fromStdString(doc.string());
  EXPECT_EQ(edit(w.get(), "sciezka")->text(), native);
  click(w.get(), "Otwórz ten plik");
  // The opener receives the original file, not a copy of it.
  EXPECT_EQ(opener.opened, std::vector<QString>{native});

  click(w.get(), "Rezygnacja");
  fs::remove(doc);
  w.reset();
  w = open();
  // Without the linked file the window falls back to the name a copy would have, built from the
  // number 1 and the kind "pdf". No such copy exists, so the note appears and opening is disabled.
  EXPECT_EQ(edit(w.get(), "sciezka")->text(), QString::fromStdString((archive_ / "O_000123_001.pdf").string()));
  EXPECT_EQ(noteText(w.get()), q("plik nie jest dostępny w podanej lokalizacji"));
  EXPECT_FALSE(button(w.get(), "Otwórz ten plik")->isEnabled());
  // The colour follows the path kept in the line, not whether the file can be found.
  EXPECT_EQ(w->list()->item(0, 0)->background().color(), QColor(255, 255, 0));
}

TEST_F(Archive, OnlyAdmittedKindsAreHandedToTheOpenerAndAKeptTailGetsItsWholeExtension) {
  spill(list(), line({1, "2025.01.02 03:04:05", "AB", 9, "", "Program", "", "EXE"}) + "\r\n" +
                    line({2, "2025.01.02 03:04:06", "AB", 9, "", "Pismo", "", "ocx"}) + "\r\n" +
                    line({3, "2025.01.02 03:04:07", "AB", 9, "", "Skan", "", "PDF"}) + "\r\n" +
                    line({4, "2025.01.02 03:04:08", "AB", 9, "", "Obcy", "", "/OK"}) + "\r\n");
  spill(archive_ / "O_000123_004." / "OK", "poza archiwum");  // what the kind would reach as a path
  spill(archive_ / "O_000123_001.EXE", "MZ");
  // The kind column is three characters wide, so for a .docx file only the tail "ocx" fits, and
  // the copy carries that tail as its extension.
  spill(archive_ / "O_000123_002.ocx", "PK docx");
  spill(archive_ / "O_000123_003.PDF", "%PDF");
  StandInOpener opener;
  auto w = open();
  click(w.get(), "Otwórz ten plik");
  // The EXE file exists and its button can be clicked. It is the kind that stops the opening, with
  // a message and nothing handed over.
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text),
            "Tego rodzaju pliku nie otwieram (dopuszczalne formaty: JPG, BMP, TIF, DOC, XLS, TXT, PDF)...");
  EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Nic z tego...");
  EXPECT_TRUE(opener.opened.empty());

  clickRow(w->list(), 1);
  click(w.get(), "Otwórz ten plik");
  ASSERT_EQ(opener.opened.size(), 1u);
  const QString temp = opener.opened[0];
  // Opening by the tail "ocx" would hide the file's type from the desktop, so it is given a copy
  // in the temporary folder under the whole extension.
  EXPECT_TRUE(temp.endsWith("/O_000123_002.docx")) << temp.toStdString();
  EXPECT_TRUE(temp.startsWith(QDir::tempPath() + "/")) << temp.toStdString();
  EXPECT_EQ(slurp(temp.toStdString()), "PK docx");
  EXPECT_EQ(slurp(archive_ / "O_000123_002.ocx"), "PK docx");  // the stored name stays

  clickRow(w->list(), 2);
  click(w.get(), "Otwórz ten plik");
  ASSERT_EQ(opener.opened.size(), 2u);
  // A PDF needs no other name and is opened where it lies in the archive.
  EXPECT_EQ(opener.opened[1], QString::fromStdString((archive_ / "O_000123_003.PDF").string()));

  clickRow(w->list(), 3);  // a kind that is no extension names no file
  EXPECT_EQ(edit(w.get(), "sciezka")->text(), QString());
  EXPECT_EQ(noteText(w.get()), q("plik nie jest dostępny w podanej lokalizacji"));
  EXPECT_FALSE(button(w.get(), "Otwórz ten plik")->isEnabled());
  // The count is still the one message from the EXE: the last row is blocked by the disabled
  // button, without a word.
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(Archive, AJpgPreviewClickOpensOneViewerAtATimeAndATifOpensNone) {
  spill(list(), line({1, "2025.01.02 03:04:05", "AB", 9, "", "Zdjęcie", "", "JPG"}) + "\r\n" +
                    line({2, "2025.01.02 03:04:06", "AB", 9, "", "Skan", "", "TIF"}) + "\r\n");
  fs::create_directories(archive_);
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const QString jpg = QString::fromStdString((archive_ / "O_000123_001.JPG").string());
  const QString tif = QString::fromStdString((archive_ / "O_000123_002.TIF").string());
  ASSERT_TRUE(image.save(jpg, "JPG"));
  // TIFF support comes from a separate Qt image plugin, so a failure to write the picture is
  // reported as such and not as a fault of the preview.
  ASSERT_TRUE(image.save(tif, "TIFF")) << "the TIFF image plugin is missing";
  auto w = open();
  ASSERT_FALSE(w->preview()->pixmap().isNull());
  QTest::mouseClick(w->preview(), Qt::LeftButton);
  // A QPointer turns null when its object is destroyed, so the test can watch the viewer go
  // without touching freed memory.
  QPointer<siblings::PictureViewer> first = w->viewer();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first->windowTitle(), jpg);
  // A modal viewer would keep the second click from reaching the preview.
  EXPECT_FALSE(first->isModal());
  QTest::mouseClick(w->preview(), Qt::LeftButton);
  // The earlier viewer may be destroyed only when events are processed, so the check is repeated
  // instead of made once.
  QTRY_VERIFY(first.isNull());  // the earlier one closed
  ASSERT_NE(w->viewer(), nullptr);

  clickRow(w->list(), 1);
  ASSERT_FALSE(w->preview()->pixmap().isNull());  // a TIF is previewed
  // The pointer is taken before the click, because afterwards the window no longer returns this
  // viewer.
  QPointer<siblings::PictureViewer> second = w->viewer();
  QTest::mouseClick(w->preview(), Qt::LeftButton);
  EXPECT_EQ(w->viewer(), nullptr);
  QTRY_VERIFY(second.isNull());
}

TEST_F(Archive, ALockFileHeldByAnotherProcessStopsTheSaveWithTheMessage) {
  const fs::path pdf = root_ / "c" / "skany" / "a.pdf";
  spill(pdf, "a");
  fs::create_directories(archive_);
  QProcess holder;
  // POSIX record locks belong to a process and do not conflict within it, so the holder has to be
  // a separate program. It locks one byte at offset 0 of the .LCK file and keeps it until a line
  // arrives on its input.
  holder.start("/usr/bin/python3", {"-c",
                                    "import fcntl,sys\n"
                                    "f=open(sys.argv[1],'a+')\n"
                                    "fcntl.lockf(f,fcntl.LOCK_EX,1,0)\n"
                                    "print('held',flush=True)\n"
                                    "sys.stdin.readline()",
                                    QString::fromStdString((archive_ / "O_000123.LCK").string())});
  ASSERT_TRUE(holder.waitForStarted(60000));
  ASSERT_TRUE(holder.waitForReadyRead(60000));
  // "held" is printed after the lock is taken. Without waiting for it, the save could get the lock
  // first.
  ASSERT_EQ(holder.readLine().trimmed(), "held");
  const int wait = tables::autoLockWaitMs();
  // The short wait lets the save give up after 50 ms. The earlier value is put back below, since
  // the setting outlives this window.
  tables::setAutoLockWaitMs(50);
  auto w = open();
  add(w.get(), pdf, "Zablokowany");
  // The window was opened while the lock was held, and the one message counted here is the save's.
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "Dane są w tej chwili zmieniane na innym stanowisku, spróbuj ponownie...");
  // There is neither a list nor a copy of the file, so nothing is written before the lock is
  // obtained.
  EXPECT_EQ(folderNames(), std::set<std::string>{"O_000123.LCK"});
  EXPECT_TRUE(button(w.get(), "Zapisz")->isEnabled());  // the new entry stays open
  // The line ends the script's readline, and the lock goes when the process exits.
  holder.write("\n");
  ASSERT_TRUE(holder.waitForFinished(60000));
  // The same entry is saved without typing anything again, and it gets number 1 because the failed
  // try used none up.
  click(w.get(), "Zapisz");
  tables::setAutoLockWaitMs(wait);
  EXPECT_EQ(slurp(archive_ / "O_000123_001.pdf"), "a");
  EXPECT_EQ(w->list()->rowCount(), 1);
}

TEST_F(Archive, AFolderThatCannotBeHadClosesTheWindowAtOnceAndAnEmptyBaseUsesTheDataFolder) {
  siblings::doks_kln("Q:\\nigdzie", "O", 123, "Firma");  // an unmapped drive: returns at once
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(fs::exists(root_ / "c" / "nigdzie"));

  auto w = open("", "D", 42);
  EXPECT_EQ(w->windowTitle(), q("Dokumenty dostawcy (42 - Firma Test)"));
  EXPECT_TRUE(w->usable());
  // Both paths are made canonical, so that different spellings of one folder compare equal.
  EXPECT_EQ(fs::canonical(w->folder()), fs::canonical(data_ / "dokument"));
  // This window and its working list are closed before another one is built.
  w.reset();
  // A kind that is not one letter names no file.
  ArchiveWindow bad("", "../", 42, "Firma");
  EXPECT_FALSE(bad.usable());
  bad.show();
  // The window may close only when events are processed after show, so its visibility is polled.
  QTRY_VERIFY(!bad.isVisible());
}

// ---- several workstations at once ----

// One workstation: opens the archive of customer 123 on the base folder in
// TILL_ARCHIVE_BASE, waits for a line, then adds TILL_ARCHIVE_COUNT copies
// of TILL_ARCHIVE_FILE described "<TILL_ARCHIVE_TAG> <n>".
TEST_F(Archive, Workstation) {
  const char* base = std::getenv("TILL_ARCHIVE_BASE");
  // In an ordinary run the variable is not set and the test is skipped. The test below starts this
  // program again with the variables set, which turns this test into one workstation.
  if (!base) GTEST_SKIP() << "run by the multi-process tests only";
  // Waiting for the other workstation's lock is normal here, so the limit is two minutes. A short
  // one would bring up the message that the final check rules out.
  tables::setAutoLockWaitMs(120000);
  auto w = open(base);
  std::printf("READY\n");
  // Output to a pipe is buffered, so without the flush READY might not reach the waiting parent.
  std::fflush(stdout);
  char wait[16];
  // If the input closes without a line the process stops before DONE, which the parent then
  // misses.
  if (!std::fgets(wait, sizeof wait, stdin)) return;
  const int count = std::atoi(std::getenv("TILL_ARCHIVE_COUNT"));
  for (int i = 1; i <= count; ++i)
    add(w.get(), std::getenv("TILL_ARCHIVE_FILE"), (std::string(std::getenv("TILL_ARCHIVE_TAG")) + " " + std::to_string(i)).c_str());
  EXPECT_TRUE(messages().empty());
  std::printf("DONE\n");
  std::fflush(stdout);
}

TEST_F(Archive, TwoWorkstationsAddingAtOnceKeepEveryEntry) {
  fs::create_directories(archive_);
  const std::string theirs = line({1, "2025.01.02 03:04:05.67", "AB", 9, "", "Z innego programu", "", "PDF", 22});
  spill(list(), theirs + "\r\n");
  std::vector<QProcessEnvironment> envs;
  for (const char* tag : {"A", "B"}) {
    const fs::path file = root_ / "c" / "skany" / (std::string(tag) + ".pdf");
    // The content of the file is the tag itself, "A" or "B", so a copy shows which workstation
    // made it.
    spill(file, tag);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TILL_ARCHIVE_BASE", QString::fromStdString((root_ / "c" / "arch").string()));
    env.insert("TILL_ARCHIVE_FILE", QString::fromStdString(file.string()));
    env.insert("TILL_ARCHIVE_TAG", tag);
    env.insert("TILL_ARCHIVE_COUNT", "6");
    envs.push_back(env);
  }
  const auto out = runWorkstations(envs, "Archive.Workstation");
  for (const auto& lines : out) EXPECT_TRUE(lines.contains("DONE"));
  std::vector<documents::Line> lines;
  ASSERT_TRUE(documents::readList(archive_, "O", 123, &lines));
  // One line was there before and two workstations add 6 each: 1 + 2 * 6 = 13. A lost update would
  // leave fewer.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0].raw, theirs);
  std::set<std::string> described;
  std::set<int64_t> numbers;
  for (size_t i = 1; i < lines.size(); ++i) {
    ASSERT_TRUE(lines[i].entry);
    const documents::Entry& e = *lines[i].entry;
    described.insert(e.opis);
    numbers.insert(e.numEwid);
    // An entry described "A 3" must have a copy containing "A". If both stations had taken one
    // number, a copy would hold the other's letter.
    EXPECT_EQ(slurp(archive_ / documents::copyName("O", 123, e.numEwid, "pdf")), e.opis.substr(0, 1));
  }
  // The numbers go on from the existing 1 without gaps or repeats.
  EXPECT_EQ(numbers, (std::set<int64_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(described.size(), 12u);
}

}  // namespace
}  // namespace sibtest

#include "archive_window_test.moc"
