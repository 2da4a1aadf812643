// The counterparty document list file: its fixed-width lines read and
// written, lines of other date-time widths and damaged lines kept as they
// stand, the next entry number and the kinds of file handed on.

#include "siblings/document_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/files.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
namespace docs = till::siblings::documents;

// A line as the public description lays it out, built field by field here
// rather than by the writer under test.
std::string line(int num, const std::string& when, const std::string& user, int prac, const std::string& path,
                 const std::string& opis, const std::string& rodzaj, size_t dtWidth = 19) {
  // The first helper pads on the right and cuts what is too long; the second sets a number right
  // and needs it to fit its width.
  auto l = [](std::string s, size_t w) { s.resize(w, ' '); return s; };
  auto r = [](int v, size_t w) { std::string s = std::to_string(v); return std::string(w - s.size(), ' ') + s; };
  // With dates of 19 characters the parts add up to 331; a width of 22 applies to both date-times
  // and makes it 337.
  return r(num, 6) + l(when, dtWidth) + l(user, 4) + r(prac, 6) + l("", dtWidth) + l("", 4) + r(0, 6) + l(path, 150) +
         l(opis, 100) + l("", 3) + l(rodzaj, 3) + l("", 1) + r(0, 10);
}

// Works in a sandbox folder of its own for each test, so the number search and the count of files
// see only what the test put there.
class DocumentList : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.emplace("till-docs");
    ASSERT_TRUE(box_->ok());
    folder_ = box_->root() / "dokument";
    fs::create_directories(folder_);
  }
  // Binary mode keeps the CR LF pairs as given, and the temporary stream closes at the end of the
  // statement, so the bytes are on disk before the next step reads them.
  void file(const std::string& name, const std::string& bytes) { std::ofstream(folder_ / name, std::ios::binary) << bytes; }
  std::optional<till::testsupport::Sandbox> box_;
  fs::path folder_;
};

// Checks the writer against the independent line builder and then the reader against the writer,
// so an error made the same way in both directions would still show.
TEST_F(DocumentList, AnEntryIsWrittenInItsFixedWidthsAndReadBackFieldForField) {
  EXPECT_EQ(docs::listName("o", 123), "O_000123.LST");
  EXPECT_EQ(docs::copyName("O", 123, 1, "PDF"), "O_000123_001.PDF");
  docs::Entry e;
  e.numEwid = 1;
  e.timeRej = docs::listDateTime(*till::DateTime::fromParts(till::testsupport::day(2026, 3, 14), 10, 5, 0));
  e.userRej = "ANKO";
  e.pracRej = 17;
  e.opis = "Umowa \xB9\xE6 skan";  // Windows-1250 letters
  e.rodzaj = "PDF";
  const std::string formatted = docs::formatLine(e);
  EXPECT_EQ(formatted, line(1, "2026.03.14 10:05:00", "ANKO", 17, "", "Umowa \xB9\xE6 skan", "PDF"));
  ASSERT_TRUE(docs::writeList(folder_, "O", 123, {{formatted, e}}));
  // The last line is ended by CR LF as well, not only those between entries.
  EXPECT_EQ(till::testsupport::readAll(folder_ / "O_000123.LST"), formatted + "\r\n");
  std::vector<docs::Line> read;
  ASSERT_TRUE(docs::readList(folder_, "O", 123, &read));
  ASSERT_EQ(read.size(), 1u);
  ASSERT_TRUE(read[0].entry);
  const docs::Entry& back = *read[0].entry;
  EXPECT_EQ(back.numEwid, 1);
  EXPECT_EQ(back.timeRej, "2026.03.14 10:05:00");
  EXPECT_EQ(back.userRej, "ANKO");
  EXPECT_EQ(back.pracRej, 17);
  // A field stored as blanks comes back as an empty text; the padding is removed in reading.
  EXPECT_EQ(back.timeDel, "");
  EXPECT_EQ(back.picPlk, "");
  EXPECT_EQ(back.opis, "Umowa \xB9\xE6 skan");
  EXPECT_EQ(back.rodzaj, "PDF");
  EXPECT_EQ(back.rekord, 0);
  // An empty time is written as 19 blanks, which keeps the fields after it in their columns.
  EXPECT_EQ(docs::listDateTime(till::DateTime()), std::string(19, ' '));
}

// A list may hold lines this program would not write itself. The wide one is still read into
// fields, the damaged one has no entry but keeps its text, and the small "d" finds the file named
// with a capital.
TEST_F(DocumentList, LinesOfOtherDateTimeWidthsAndDamagedLinesAreKeptAsTheyStand) {
  const std::string wide = line(2, "2026-03-14T10:05:00.12", "EWA", 4, "C:\\skany\\a.jpg", "zdjecie", "jpg", 22);
  const std::string damaged = "  3 not a line of the list";
  const std::string own = line(4, "2026.03.14 10:05:00", "EWA", 4, "", "pismo", "DOC");
  file("D_000007.LST", wide + "\r\n" + damaged + "\r\n" + own + "\r\n");
  std::vector<docs::Line> read;
  ASSERT_TRUE(docs::readList(folder_, "d", 7, &read));
  ASSERT_EQ(read.size(), 3u);
  ASSERT_TRUE(read[0].entry);
  EXPECT_EQ(read[0].entry->timeRej, "2026-03-14T10:05:00.12");  // shown as it stands
  EXPECT_EQ(read[0].entry->picPlk, "C:\\skany\\a.jpg");
  EXPECT_FALSE(read[1].entry);
  ASSERT_TRUE(read[2].entry);
  EXPECT_EQ(read[2].entry->numEwid, 4);
  const std::string before = till::testsupport::readAll(folder_ / "D_000007.LST");
  ASSERT_TRUE(docs::writeList(folder_, "D", 7, read));
  // The same bytes come out because lines are written from their kept text; building them anew
  // from entries would lose the damaged one.
  EXPECT_EQ(till::testsupport::readAll(folder_ / "D_000007.LST"), before);
  // The highest number read is 4, so the next is 5.
  EXPECT_EQ(docs::nextNumber(folder_, "D", 7, read), 5);
  // No temporary file stays beside the list.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  // A missing list is an empty one.
  ASSERT_TRUE(docs::readList(folder_, "O", 8, &read));
  // The vector still held three lines from before, so a missing file also has to clear it.
  EXPECT_TRUE(read.empty());
}

// The next number is one above the highest in use, counting both the list and the copies in the
// folder, so gaps are not filled: 1, 2 and 5 give 6. A copy whose entry is gone still blocks its
// number, or a new document would be written over it.
TEST_F(DocumentList, TheNextNumberPassesTheListAndEveryCopyLeftInTheFolder) {
  auto lines = [](std::initializer_list<int> numbers) {
    std::vector<docs::Line> out;
    for (int n : numbers) out.push_back({line(n, "", "EWA", 4, "", "x", "PDF"), docs::parseLine(line(n, "", "EWA", 4, "", "x", "PDF"))});
    return out;
  };
  EXPECT_EQ(docs::nextNumber(folder_, "O", 123, {}), 1);
  EXPECT_EQ(docs::nextNumber(folder_, "O", 123, lines({1, 2, 5})), 6);
  file("o_000123_003.pdf", "left by a removed entry");  // any letter case
  file("O_000124_009.PDF", "another customer's");
  // The list reaches 2 and the leftover copy 3, so 4 is next; the 009 belongs to customer 124 and
  // doesn't count.
  EXPECT_EQ(docs::nextNumber(folder_, "O", 123, lines({1, 2})), 4);
  EXPECT_EQ(till::testsupport::readAll(folder_ / "o_000123_003.pdf"), "left by a removed entry");
  // A copy's name has three places for the number, so 999 is the last one and 0 says the list is
  // full.
  EXPECT_EQ(docs::nextNumber(folder_, "O", 123, lines({998})), 999);
  EXPECT_EQ(docs::nextNumber(folder_, "O", 123, lines({999})), 0);  // full
}

// Two separate questions: whether the kind can stand in a file name, and whether such a file may
// be opened. EXE and zip pass the first and fail the second. Kinds have three places, so longer
// extensions are stored by their last three letters and completed for opening: "ocx" becomes docx
// and "peg" jpeg, while a kind that is already whole keeps its letter case.
TEST(DocumentKinds, OnlySafeKindsNameAFileAndOnlyAdmittedOnesAreOpened) {
  struct Case {
    const char* rodzaj;
    bool safe;
    std::optional<std::string> opening;
  } const cases[] = {
      {"PDF", true, "PDF"}, {"jpg", true, "jpg"}, {"Tif", true, "Tif"}, {"ocx", true, "docx"},
      {"LSX", true, "xlsx"}, {"peg", true, "jpeg"}, {"iff", true, "tiff"}, {"EXE", true, std::nullopt},
      {"a/b", false, std::nullopt}, {"..", false, std::nullopt}, {"", false, std::nullopt},
      {"p f", false, std::nullopt}, {"zip", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rodzaj);
    EXPECT_EQ(docs::safeRodzaj(c.rodzaj), c.safe);
    EXPECT_EQ(docs::openingExtension(c.rodzaj), c.opening);
  }
}

}  // namespace
