// The user list of the user administration, rendered from the layout file
// the program ships, checked in the PDF with independent tools.

#include <gtest/gtest.h>

#include <fstream>

#include <QPrintPreviewDialog>
#include <regex>
#include <sstream>

#include "platform/report/report.h"
#include "platform/tables/table.h"
#include "platform/ui/scripted_ui.h"
#include "tests/report/report_support.h"

namespace till::reporttest {
namespace {

using report::Rows;

// The order of these twenty fields is what binds them to their values: kodyRow lists its values in
// the same order, the table fixture writes them by index, and the surname test reaches NAZWISKO as
// index 2. Inserting or moving a field means changing those places too.
std::vector<ExprField> kodyFields() {
  return {
      {"KOD", ValueType::Text, 4, 0},         {"IMIE", ValueType::Text, 12, 0},
      {"NAZWISKO", ValueType::Text, 25, 0},   {"STATUS", ValueType::Number, 1, 0},
      {"SERWIS", ValueType::Text, 8, 0},      {"KASA", ValueType::Number, 2, 0},
      {"MAGAZYN", ValueType::Text, 200, 0},   {"GWARANT", ValueType::Text, 1, 0},
      {"PASWORD", ValueType::Text, 128, 0},    {"NR_PRAC", ValueType::Number, 6, 0},
      {"RABAT_T", ValueType::Number, 2, 0},   {"RABAT_U", ValueType::Number, 2, 0},
      {"ACC_MOD", ValueType::Text, 12, 0},    {"KATALOG", ValueType::Text, 40, 0},
      {"INFO", ValueType::Text, 200, 0},      {"FOLDER", ValueType::Text, 200, 0},
      {"LOG_IN", ValueType::DateTime, 8, 0},  {"LOG_OUT", ValueType::DateTime, 8, 0},
      {"FAK_DOP", ValueType::Text, 3, 0},     {"FOLDER_PRT", ValueType::Text, 200, 0},
  };
}

// Cuts or fills to exactly `width` bytes, so "Jan" at width 12 gains nine spaces. It counts bytes,
// not letters: a UTF-8 text passed here could be cut in the middle of a two-byte letter, which is
// why callers convert before they pad.
std::string pad(const std::string& cp, size_t width) {
  std::string s = cp.substr(0, width);
  s.resize(width, ' ');
  return s;
}

// Holds bare pointers, so whatever a User is built from must outlive it. Literals do by
// themselves; logins built at run time need a container that stays put.
struct User {
  const char* kod;
  const char* imie;
  const char* nazwisko;
  const char* acc;
  int desk;
  const char* info;
  const char* password;
};

// Builds one row with the texts padded to a width as a table field would hold them. What a User
// does not carry is the same for each row: the number 17, the login time, a default logout time
// and the blanks.
std::vector<Value> kodyRow(const User& u) {
  auto t = [](const char* utf8, size_t width) { return Value::text(pad(w(utf8), width)); };
  auto n = [](int v) { return Value::number(Decimal::fromInt(v)); };
  // Both factories return something that may be empty and is dereferenced unchecked, so the
  // constants must form a valid date and time. The first pattern of the PDF test expects this very
  // moment in its printed form.
  DateTime login = *DateTime::fromParts(*Date::fromYmd(2024, 5, 6), 7, 45, 3);
  return {t(u.kod, 4),      t(u.imie, 12),   t(u.nazwisko, 25), n(0),          t("", 8),
          n(u.desk),        t("01,02", 200), t("", 1),          t(u.password, 12), n(17),
          n(0),             n(0),            t(u.acc, 12),      t("", 40),     t(u.info, 200),
          t("c:\\kasa\\", 200), Value::dateTime(login), Value::dateTime(DateTime()), t("", 3),
          t("", 200)};
}

// Gives the tests the shipped layout folder, a scripted user interface, program variables and a
// temporary folder. Tests build their rows with kodyRow and then go either through printToPdf or
// straight to the report functions.
class DrKodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    // The layout folder is a setting outside the fixture object, so it points at the source tree
    // from here until TearDown clears it.
    report::setLayoutsFolder(std::filesystem::path(TILL_SOURCE_DIR) / "reports");
    // Turns whatever the scripted interface complains about into a test failure, with its own
    // wording.
    ui_.setFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    // The heading "System: ZORU" that the PDF test looks for needs this variable; the scope below
    // is what lets layout expressions reach it.
    memvars_.vars["OPIS_SYS"] = Value::text("ZORU");
    program_.setMemvars(&memvars_);
  }
  // Without this the next test in the process would inherit the folder.
  void TearDown() override { report::setLayoutsFolder({}); }

  // Prints dr_kody for `users` (already in login order, as the window puts
  // KODY) into a PDF and returns its text as pdftotext -layout gives it.
  std::string printToPdf(const std::vector<User>& users, int* pages) {
    std::vector<std::vector<Value>> rows;
    for (const User& u : users) rows.push_back(kodyRow(u));
    // The rows carry the passwords as well, so their absence from the PDF has to come from the
    // layout and not from the test data.
    MemRows src(kodyFields(), rows);
    print::PrintResult result;
    const auto pdf = dir_.path() / "dr_kody.pdf";
    report::ReportStatus s =
        report::printReport(report::layoutPath("dr_kody"), src, &program_, print::Target::pdf(pdf), &result);
    // These are EXPECT and not ASSERT because a fatal assertion can only return from a void
    // function, and this one returns the text. After a failure the page count is still handed
    // back, and the callers check it.
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_TRUE(result.ok()) << result.message;
    *pages = result.pages;
    return run("pdftotext -layout '" + pdf.string() + "' -");
  }

  // Declaration order matters here: `installed_` refers to `ui_` and `program_` points to
  // `memvars_`. Members are destroyed in reverse, so each user goes before the thing it uses.
  ui::ScriptedUi ui_;
  ui::ScopedInstall installed_{ui_};
  Memvars memvars_;
  ExprScope program_;
  TempDir dir_;
};

// Each user brings a different case: names with letters outside ASCII, an information text of two
// lines, the access text BLOKADA, and a login that itself starts with a Polish letter. The list is
// already sorted by login, which the order checks rely on.
const std::vector<User> kSmallList = {
    {"ADMI", "Łukasz", "Żółkiewski", "A,D", 1, "", "sekret1"},
    {"BEAT", "Beata", "Gęślarz-Źdźbło", "K,B", 2, "Kasa główna,\r\nzmiana poranna", "haslo22"},
    {"KOWA", "Jan", "Kowalski", "BLOKADA", 0, "", "zzzz"},
    {"ŚWIA", "Ćma", "Świątek", "K", 3, "", ""},
};

TEST_F(DrKodyTest, PdfShowsUsersInLoginOrderWithPolishLettersAndNoPasswords) {
  int pages = 0;
  // Prints the real layout through the whole path, from rows to PDF file to extracted text, so the
  // checks below see what a reader of the file would see.
  std::string text = printToPdf(kSmallList, &pages);
  ASSERT_EQ(pages, 1);

  EXPECT_NE(text.find("Lista użytkowników programu"), std::string::npos) << text;
  EXPECT_NE(text.find("System: ZORU"), std::string::npos) << text;
  // One line per user, in the order given, names and letters intact.
  std::vector<std::regex> lines = {
      std::regex(R"(1 +ADMI +Łukasz +Żółkiewski +A,D +1 +2024\.05\.06 07:45:03 +c:\\kasa\\)"),
      std::regex(R"(2 +BEAT +Beata +Gęślarz-Źdźbło +K,B +2)"),
      std::regex(R"(3 +KOWA +Jan +Kowalski +- +blokada +BLOKADA +1)"),
      std::regex(R"(4 +ŚWIA +Ćma +Świątek +K +3)"),
  };
  // End of the last match. Each pattern is searched only behind it, so a user printed too early is
  // not found and the test fails even though the line exists.
  size_t from = 0;
  for (const std::regex& re : lines) {
    std::smatch m;
    // The copy needs a name of its own because the match object points into the searched string.
    // Positions in `m` count from the start of this copy, hence the addition to `from` instead of
    // an assignment.
    std::string rest = text.substr(from);
    ASSERT_TRUE(std::regex_search(rest, m, re)) << "missing or out of order; text:\n" << text;
    from += m.position(0) + m.length(0);
  }
  // The two halves of the information text are looked for separately because a line break lies
  // between them in the data.
  EXPECT_NE(text.find("Informacje: Kasa główna,"), std::string::npos) << text;
  EXPECT_NE(text.find("zmiana poranna"), std::string::npos) << text;
  EXPECT_NE(text.find("Liczba użytkowników: 4"), std::string::npos) << text;
  EXPECT_NE(text.find("Strona 1"), std::string::npos) << text;
  // The fourth user has an empty password and is left out: an empty string is found in any text,
  // so the check could not hold.
  for (const char* pw : {"sekret1", "haslo22", "zzzz"}) EXPECT_EQ(text.find(pw), std::string::npos) << pw;

  // The font travels with the file.
  std::string fonts = run("pdffonts '" + (dir_.path() / "dr_kody.pdf").string() + "'");
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  std::istringstream fl(fonts);
  // pdffonts lists one font per line under a heading with yes and no columns. Filtering by the
  // font name skips the heading and looks only at the DejaVu entries.
  for (std::string l; std::getline(fl, l);) {
    if (l.find("DejaVu") != std::string::npos) {
      EXPECT_NE(l.find(" yes "), std::string::npos) << l;
    }
  }
}

// A double surname longer than its column, and a long information text:
// both are printed whole, on lines of their own user, under that user's
// rule and above the next one's.
TEST_F(DrKodyTest, LongSurnameIsPrintedWholeAndTheInformationStaysWithItsUser) {
  // Works on the placed document and not on a PDF, because the question is where things lie: the
  // coordinates of texts and rules can be compared directly.
  std::vector<ExprField> fields = kodyFields();
  fields[2].width = 30;
  const std::string surname = "Brzęczyszczykiewicz-Wołodyjowska";  // 32 characters
  std::vector<Value> first = kodyRow({"DLUG", "Grzegorz", "", "K", 1, "Kasa nr 1 przy wejściu, zmiana popołudniowa", ""});
  // Set after kodyRow on purpose: passing the name through it would cut it to 25 characters and
  // lose the last seven.
  first[2] = Value::text(w(surname));
  std::vector<Value> second = kodyRow({"NAST", "Anna", "Nowak", "K", 2, "", ""});
  // Padded again to 30 so that the value has the width the changed field now declares.
  second[2] = Value::text(pad(w("Nowak"), 30));
  MemRows src(fields, {first, second});
  report::Layout lay;
  ASSERT_TRUE(report::loadLayout(report::layoutPath("dr_kody"), &lay).ok());
  report::Document doc;
  report::ReportStatus s = report::renderReport(lay, src, &program_, &doc);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(doc.pages.size(), 1u);
  // The texts in placing order: the surname's pieces follow each other.
  std::vector<std::pair<QString, double>> texts;
  std::vector<double> rules;
  // An item is one of several kinds; only texts and lines matter here. One end of a line is
  // enough, since a horizontal rule has the same height at both.
  for (const report::Placed& p : doc.pages[0].items) {
    if (auto* t = std::get_if<report::PlacedText>(&p)) texts.push_back({t->text, t->baseline.y()});
    if (auto* l = std::get_if<report::PlacedLine>(&p)) rules.push_back(l->line.y1());
  }
  QString joined;
  // Index of the first piece of the surname. The search goes by its beginning because the rest may
  // already stand on the next line.
  size_t at = 0;
  for (; at < texts.size(); ++at)
    if (texts[at].first.startsWith(QStringLiteral("Brzęczy"))) break;
  ASSERT_LT(at, texts.size());
  // Collects pieces until the surname's length is reached. The length is taken from a QString
  // because that counts 32 characters, while the UTF-8 string has 34 bytes, two letters taking two
  // each. A lost letter or a foreign text in between makes the comparison below fail.
  while (at < texts.size() && joined.size() < static_cast<int>(QString::fromUtf8(surname).size()))
    joined += texts[at++].first;
  EXPECT_EQ(joined.toStdString(), surname);
  // -1 stands for not found and fails the checks below. Later matches overwrite earlier ones, so
  // an information line printed under the second user, who has none, would put `infoY` below
  // `nextUserY` and fail as well.
  double infoY = -1, nextUserY = -1;
  for (const auto& [t, y] : texts) {
    if (t.startsWith(QStringLiteral("Informacje:"))) infoY = y;
    if (t == QStringLiteral("NAST")) nextUserY = y;
  }
  ASSERT_GT(infoY, 0);
  ASSERT_GT(nextUserY, infoY);
  // A rule separates the information line from the next user.
  bool ruleBetween = false;
  // Heights grow down the page, so "between" means greater than the information line and smaller
  // than the next login. Both bounds are strict.
  for (double r : rules) ruleBetween = ruleBetween || (r > infoY && r < nextUserY);
  EXPECT_TRUE(ruleBetween);
}

TEST_F(DrKodyTest, LongListRunsOverPagesWithHeadersAndEveryPageRendersToAnImage) {
  std::vector<std::string> logins;
  std::vector<User> users;
  std::vector<std::string> store;
  // Room for more than the 70 logins, so filling the vector moves no string. Users keep pointers
  // into these strings, and a short string's characters move together with it.
  store.reserve(200);
  for (int i = 0; i < 70; ++i) {
    // "U" with three digits and the end mark takes five of the eight bytes; numbers up to 69 keep
    // to three digits, so the logins also sort in number order.
    char kod[8];
    std::snprintf(kod, sizeof kod, "U%03d", i);
    store.push_back(kod);
    logins.push_back(kod);
  }
  // Pointers are taken only now that `store` is complete; it must not grow or be cleared while
  // `users` is in use.
  for (const std::string& k : store) users.push_back({k.c_str(), "Żaneta", "Łęcka", "K", 1, "", "x"});
  int pages = 0;
  std::string text = printToPdf(users, &pages);
  ASSERT_GE(pages, 2);

  // Every login once, in order, across the pages.
  size_t from = 0;
  for (const std::string& k : logins) {
    // The blanks on both sides make the login match as a word of its own. Starting at the previous
    // hit means that a login printed before its predecessor is not found.
    size_t at = text.find(" " + k + " ", from);
    ASSERT_NE(at, std::string::npos) << k << " missing or out of order";
    from = at;
  }
  // Pages are separated by form feeds; each has its header and number.
  std::vector<std::string> pageTexts;
  // Pieces with nothing but blanks and line ends are dropped, so the number of pieces can be
  // compared with the number of pages the printer reported.
  std::istringstream in(text);
  for (std::string p; std::getline(in, p, '\f');)
    if (p.find_first_not_of(" \n") != std::string::npos) pageTexts.push_back(p);
  // Fatal, because the loop below uses page numbers as indexes into `pageTexts`.
  ASSERT_EQ(static_cast<int>(pageTexts.size()), pages);
  for (int i = 0; i < pages; ++i) {
    EXPECT_NE(pageTexts[i].find("Nazwisko"), std::string::npos) << "page " << i + 1;
    EXPECT_NE(pageTexts[i].find("Strona " + std::to_string(i + 1)), std::string::npos) << "page " << i + 1;
  }
  // The total belongs to the end of the report: it must be missing on the first page and count all
  // 70 users on the last.
  EXPECT_EQ(pageTexts[0].find("Liczba użytkowników"), std::string::npos);
  EXPECT_NE(pageTexts.back().find("Liczba użytkowników: 70"), std::string::npos);

  const auto prefix = dir_.path() / "page";
  int rc = -1;
  // pdftoppm adds a page number and ".png" to the prefix and writes one file for each page, so
  // counting the images proves that each page could be drawn.
  run("pdftoppm -r 50 -png '" + (dir_.path() / "dr_kody.pdf").string() + "' '" + prefix.string() + "'", &rc);
  ASSERT_EQ(rc, 0);
  int images = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    if (e.path().extension() == ".png") {
      ++images;
      // A lower bound on the size, so that a file without real image data does not count as a
      // rendered page.
      EXPECT_GT(std::filesystem::file_size(e.path()), 1000u) << e.path();
    }
  EXPECT_EQ(images, pages);
}


TEST_F(DrKodyTest, PreviewOpensAWindowWithoutWaitingAndTheFolderComesBack) {
  std::vector<std::vector<Value>> rows;
  for (const User& u : kSmallList) rows.push_back(kodyRow(u));
  MemRows src(kodyFields(), rows);
  // Taken before the call so that a change of the process's current folder during the preview
  // would show.
  const auto before = std::filesystem::current_path();
  ASSERT_TRUE(report::previewReport(report::layoutPath("dr_kody"), src, &program_).ok());
  EXPECT_EQ(std::filesystem::current_path(), before);
  QPrintPreviewDialog* shown = nullptr;
  // The preview is not handed back by the call, so it is looked up among the application's
  // top-level windows. Being visible after the call has returned is what proves that nobody waited
  // for it to close.
  for (QWidget* wdg : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QPrintPreviewDialog*>(wdg); d && d->isVisible()) shown = d;
  ASSERT_NE(shown, nullptr);
  // Closed and its events worked off here, so that no open window is carried into the next test.
  shown->close();
  QApplication::processEvents();
}

// A workstation whose printers are given by the test.
class NoPrinters final : public print::PrinterSystem {
 public:
  // With no installed printer, the name asked for below cannot be found, whatever the machine
  // running the test has.
  std::vector<std::string> installed() const override { return {}; }
  std::string defaultPrinter() const override { return ""; }
  bool select(QPrinter&, const std::string&) const override { return false; }
};

TEST_F(DrKodyTest, PrinterGoneOpensThePromptAndCancellingPrintsNothingQuietly) {
  std::vector<std::vector<Value>> rows;
  for (const User& u : kSmallList) rows.push_back(kodyRow(u));
  MemRows src(kodyFields(), rows);
  // The answer must be in place before printing starts, since the prompt comes up inside
  // printReport. No value means that the user cancels.
  ui_.answerPrinter(std::nullopt);
  const auto before = std::filesystem::current_path();
  print::PrintResult result;
  NoPrinters printers;
  report::ReportStatus s = report::printReport(report::layoutPath("dr_kody"), src, &program_,
                                               print::Target::named("Kasa HP (stara)"), &result, printers);
  // Cancelling is not a fault of the report: the status stays good, and only the print result
  // tells that nothing came out.
  EXPECT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(result.outcome, print::Outcome::Cancelled);
  EXPECT_EQ(result.pages, 0);
  // Exactly one call, the prompt itself. A message about the cancelled print would be a second
  // one.
  ASSERT_EQ(ui_.calls().size(), 1u);
  EXPECT_EQ(ui_.calls()[0].kind, ui::ScriptedUi::Kind::Printer);
  EXPECT_EQ(std::filesystem::current_path(), before);
}

// A KODY table on disk, printed through the table engine: every row from the
// first, and the current row alone.
class DrKodyTableTest : public DrKodyTest {
 protected:
  // Starts with the base class, which provides the application, the layouts and the temporary
  // folder. A failed ASSERT in SetUp also keeps the test body from running on a missing table.
  void SetUp() override {
    DrKodyTest::SetUp();
    std::vector<tables::FieldSpec> spec;
    for (const ExprField& f : kodyFields()) {
      // Maps value types to the table's type letters; text is what remains. KASA becomes N of
      // width 2, LOG_IN becomes T of width 8, and KOD becomes C of width 4.
      char type = f.type == ValueType::Number ? 'N' : f.type == ValueType::DateTime ? 'T' : 'C';
      spec.push_back({f.name, type, f.width, f.decimals});
    }
    path_ = (dir_.path() / "KODY.DBF").string();
    std::unique_ptr<tables::Table> t;
    ASSERT_TRUE(tables::Table::create(path_, spec, {}, &t));
    for (const User& u : kSmallList) {
      ASSERT_TRUE(t->appendBlank());
      std::vector<Value> row = kodyRow(u);
      // Values go in by position, which works because the table was created from kodyFields in the
      // same order. The index is printed on failure to tell which field refused its value.
      for (int i = 0; i < static_cast<int>(row.size()); ++i) ASSERT_TRUE(t->replace(i, row[i])) << i;
    }
    // Closed and opened again, so the reports read what is on disk and not the state left over
    // from writing.
    ASSERT_TRUE(t->close());
    ASSERT_TRUE(tables::Table::open(path_, {}, &table_));
  }

  std::string print(report::Rows which) {
    // The row source works on the open table itself: its filter applies and its pointer can move,
    // which the tests below observe.
    auto rows = report::tableRows(*table_, which);
    const auto pdf = dir_.path() / "kody.pdf";
    report::ReportStatus s =
        report::printReport(report::layoutPath("dr_kody"), *rows, &program_, print::Target::pdf(pdf));
    EXPECT_TRUE(s.ok()) << s.message();
    return run("pdftotext -layout '" + pdf.string() + "' -");
  }

  std::string path_;
  // As a member of the derived class it is destroyed before the base's `dir_`, so the table is
  // gone before the folder that holds its file.
  std::unique_ptr<tables::Table> table_;
};

TEST_F(DrKodyTableTest, EveryRowFromTheFirstWhereverThePointerWas) {
  // Puts the pointer on KOWA, the third record. A report that began at the pointer would miss ADMI
  // and BEAT.
  ASSERT_TRUE(table_->goTo(3));
  std::string text = print(report::Rows::All);
  size_t a = text.find("ADMI"), b = text.find("BEAT"), k = text.find("KOWA"), s = text.find("ŚWIA");
  ASSERT_NE(a, std::string::npos) << text;
  EXPECT_LT(a, b);
  EXPECT_LT(b, k);
  EXPECT_LT(k, s);
  EXPECT_NE(text.find("Gęślarz-Źdźbło"), std::string::npos) << text;
  EXPECT_NE(text.find("Liczba użytkowników: 4"), std::string::npos) << text;
  // Printing every row uses the table's own pointer and leaves it past the last record.
  EXPECT_TRUE(table_->eof());
}

TEST_F(DrKodyTableTest, TheFilterInForceLeavesRowsOut) {
  const int acc = table_->fieldIndex("ACC_MOD");
  // The filter keeps a row when it returns true. It compares only the beginning because the field
  // is padded to 12 characters, so a plain comparison with "BLOKADA" would never match. The index
  // is captured by value, since the table holds on to the filter.
  table_->setFilter([acc](const tables::RowView& r) { return r.field(acc).asText().rfind("BLOKADA", 0) != 0; });
  std::string text = print(report::Rows::All);
  EXPECT_EQ(text.find("KOWA"), std::string::npos) << text;
  EXPECT_NE(text.find("ŚWIA"), std::string::npos) << text;
  // The count follows the rows that were printed, three of the four on disk.
  EXPECT_NE(text.find("Liczba użytkowników: 3"), std::string::npos) << text;
}

TEST_F(DrKodyTableTest, CurrentRowAloneLeavesThePointerWhereItWas) {
  // Record 2 is BEAT, with a neighbour on either side to show that nothing else is printed.
  ASSERT_TRUE(table_->goTo(2));
  std::string text = print(report::Rows::Current);
  EXPECT_NE(text.find("BEAT"), std::string::npos) << text;
  EXPECT_EQ(text.find("ADMI"), std::string::npos) << text;
  EXPECT_EQ(text.find("KOWA"), std::string::npos) << text;
  EXPECT_NE(text.find("Liczba użytkowników: 1"), std::string::npos) << text;
  // Unlike printing every row, this mode must not move the pointer, so a caller can go on with the
  // same record.
  EXPECT_EQ(table_->recno(), 2u);
}

}  // namespace
}  // namespace till::reporttest
