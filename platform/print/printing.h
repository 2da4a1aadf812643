#pragma once
// Printing pages: the installed printers, the choice of a printer by name or
// through the printer prompt, and one routine that lays pages out on any
// target (a printer, the preview's printer, a PDF file) through the same
// painting callback, so that every target shows the same pages.
//
// A printer is always chosen through Qt's print API by its name; no command
// text is ever built from it. Printer names are Windows-1250 bytes, as every
// text of the program (they come from the workstation's printer list).
//
// Contract shared by the routines here: called from the GUI thread; nothing
// throws; a failure or a cancel prints nothing (a PDF target leaves the file
// that was there before untouched; a printer job already begun is aborted).

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPrinter;
class QPagedPaintDevice;

namespace till::print {

// The printers of this workstation, as the print system reports them.
// Every routine of this file that needs them asks a PrinterSystem, so that
// tests can stand in for the machine's printers.
class PrinterSystem {
 public:
  virtual ~PrinterSystem() = default;
  // Names of the installed printers, in the system's order.
  virtual std::vector<std::string> installed() const = 0;
  // The system's default printer; "" when there is none.
  virtual std::string defaultPrinter() const = 0;
  // Sets `printer` up to print on the installed printer `name` (no dialog).
  // False, with `printer` unchanged, when no such printer is installed.
  virtual bool select(QPrinter& printer, const std::string& name) const = 0;
};

// The machine's own printers (Qt's QPrinterInfo). Never fails; with no
// print system running the list is simply empty.
const PrinterSystem& systemPrinters();

// True when `name` is one of the installed printers (exact name).
bool isInstalled(const std::string& name, const PrinterSystem& printers = systemPrinters());

// Where a printout goes.
struct Target {
  enum class Kind { Prompt, Printer, PdfFile };
  Kind kind = Kind::Prompt;
  std::string printer;          // Kind::Printer: the printer's name
  std::filesystem::path file;   // Kind::PdfFile: the native path of the file
  int copies = 1;               // 1 or more
  std::string promptTitle;      // title of the printer prompt, when one opens

  // The printer prompt.
  static Target prompt(int copies = 1, std::string title = {});
  // The printer `name` without a dialog; an empty name, or the name of a
  // printer that is not installed (any more), opens the prompt instead.
  static Target named(std::string name, int copies = 1, std::string title = {});
  // A PDF file, replaced when it exists (written beside and renamed).
  static Target pdf(std::filesystem::path file, int copies = 1);
};

// Paper and margins of a printout. The margins are the printout's own; the
// painting callback is told the page and the area inside them.
struct PageSetup {
  QPageSize size = QPageSize(QPageSize::A4);
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  QMarginsF marginsMm;  // left, top, right, bottom in millimetres
  bool twoSided = false;  // pages 2, 4, ... are the backs of the sheets
};

// What the painting callback is told about the page it paints. Coordinates
// are those of the painter as handed over: device units with the origin at
// the top left corner of the paper. Fonts given in points come out the same
// size on every target; lengths are converted with dotsPerMmX/Y.
struct PageInfo {
  int number = 1;        // 1-based, counted afresh for every copy
  int copy = 1;          // 1-based copy being painted
  QRectF paper;          // the whole sheet
  QRectF area;           // the sheet inside the margins
  double dotsPerMmX = 0;
  double dotsPerMmY = 0;
};

enum class PageResult { More, Last, Failed };

// Paints page info.number on `painter` and says whether another page
// follows (More), this was the last (Last), or painting failed (Failed; the
// whole printout is then abandoned). It may be asked for the same page more
// than once (for copies the target cannot make itself, and for the preview
// which repaints), so it must paint from the page number alone.
using PagePainter = std::function<PageResult(QPainter& painter, const PageInfo& info)>;

enum class Outcome { Printed, Cancelled, Failed };

struct PrintResult {
  Outcome outcome = Outcome::Failed;
  std::string printer;   // the printer printed on ("" for a PDF file)
  int pages = 0;         // pages painted, copies included
  std::string message;   // Windows-1250, for Failed: what went wrong
  bool ok() const { return outcome == Outcome::Printed; }
};

// The job as a whole: its name in the print queue, its pages and their look.
struct PrintJob {
  std::string name;  // Windows-1250; shown in the print queue and as the PDF title
  PageSetup setup;
  PagePainter paint;
};

// Prints `job` on `target`. A Prompt target, an empty printer name or a
// printer that is not installed opens the printer prompt of the installed
// Ui (ui::current()); cancelling it prints nothing and gives Cancelled.
// A printer chosen by name (or in the prompt) is set up through the print
// API with the copy count; where the printer cannot make the copies itself
// the pages are painted again for each copy. A PDF target is written beside
// the file and renamed over it only when every page was painted.
PrintResult print(const PrintJob& job, const Target& target,
                  const PrinterSystem& printers = systemPrinters());

// Paints every page of `job` on `device`, which the caller has set up (the
// preview's printer, a printer from print()). `copies` copies are painted
// one after the other. Returns Printed with the page count, or Failed when
// the callback failed or the device would not start; the caller then
// abandons its job (QPrinter::abort, discarding the file).
PrintResult renderPages(QPagedPaintDevice& device, const PrintJob& job, int copies = 1);

}  // namespace till::print
