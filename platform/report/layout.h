#pragma once
// Report layouts: the text files in reports/ that say how a printout looks.
// The format is described in reports/README.md; this is its parsed form.
//
// Parsing checks the form of the file only (keywords, bands, attributes,
// numbers, balanced quotes and parentheses). Expressions are kept as their
// source text and compiled later against the report's scope (render.h), so
// a layout never runs anything while it is read.
//
// Geometry is in millimetres, font sizes in points. Texts and expressions
// are kept as the file holds them, in UTF-8.
//
// Nothing throws. A failed load or parse leaves *out unchanged and returns a
// ReportStatus naming the layout and the line.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace till::report {

// Outcome of loading, compiling, rendering or writing a report. message()
// is for the user (Polish, UTF-8) and names the layout, the line and the
// expression where they apply; line() is the 1-based line of the layout
// file (0 when no line applies).
class [[nodiscard]] ReportStatus {
 public:
  static ReportStatus success() { return ReportStatus(); }
  static ReportStatus failure(std::string message, int line = 0) {
    ReportStatus s;
    s.ok_ = false;
    s.message_ = std::move(message);
    s.line_ = line;
    return s;
  }
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& message() const { return message_; }
  int line() const { return line_; }

 private:
  bool ok_ = true;
  std::string message_;
  int line_ = 0;
};

enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, Summary, Back };
enum class ItemKind { Text, Field, Picture, Line, Box };
enum class Align { Left, Center, Right };

struct FontSpec {
  std::string family = "DejaVu Sans";
  double size = 9;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const FontSpec&) const = default;
};

struct Item {
  ItemKind kind = ItemKind::Text;
  int line = 0;                     // line in the layout file
  double x = 0, y = 0, w = 0, h = 0;  // band-relative, mm
  FontSpec font;
  Align align = Align::Left;
  bool grow = false;   // a text or field that may take more lines than h
  double pen = 0.2;    // lines and boxes, mm (0: a box without a frame)
  double fill = 0;     // boxes: shade, 0 (none) to 100 (black) per cent
  std::string content; // Text: the literal; Field: its expression; Picture: an expression giving a path, or ""
  std::string file;    // Picture: a fixed file, relative to the layout's folder
  std::string when;    // print-when condition, "" for always
};

struct Band {
  BandKind kind = BandKind::Detail;
  int line = 0;
  double height = 0;  // mm
  std::string when;   // print-when condition, "" for always
  std::string group;  // group bands: the group's name
  std::vector<Item> items;
};

struct Group {
  std::string name;
  std::string on;  // the expression whose change starts a new group
  bool newPage = false;  // each group after the first starts a page
  bool reprint = false;  // its header is printed again after a page break
  int line = 0;
};

enum class ResetAt { Report, Page, Group };

// A running sum (of `value`) or count over the detail rows for which
// `when` holds, exact, readable in expressions under its name.
struct Total {
  std::string name;
  bool isCount = false;
  std::string value;
  std::string when;
  ResetAt reset = ResetAt::Report;
  std::string group;  // ResetAt::Group: which group
  int line = 0;
};

struct Layout {
  std::string name;               // the layout's name (its file name without extension)
  std::filesystem::path folder;   // where fixed pictures are looked for
  double pageWidth = 210, pageHeight = 297;  // mm, as printed (landscape already swapped)
  double marginLeft = 15, marginTop = 15, marginRight = 15, marginBottom = 15;
  FontSpec font;                  // the default of every text and field
  std::vector<Group> groups;      // outermost first
  std::vector<Total> totals;
  std::vector<Band> bands;        // in file order
  // The band of that kind (and group, for group bands), nullptr when the
  // layout has none.
  const Band* band(BandKind kind, std::string_view group = {}) const;
};

// The file extension of layout files, with its dot.
inline constexpr const char* kLayoutExtension = ".lay";

// Parses layout text. `name` is used in messages and as Layout::name.
// Text that is not UTF-8 is refused, naming the layout and the line. On
// failure *out is unchanged.
ReportStatus parseLayout(std::string_view text, std::string_view name, Layout* out);

// Reads and parses a layout file; its folder becomes Layout::folder. A
// missing or unreadable file gives a message naming it. On failure *out is
// unchanged.
ReportStatus loadLayout(const std::filesystem::path& file, Layout* out);

}  // namespace till::report
