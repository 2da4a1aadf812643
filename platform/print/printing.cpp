/*
 * Turns a print job into pages on a printer or in a PDF file. print() sends a PDF target to
 * printOnPdf() and otherwise prepares a QPrinter, by name or through the prompt; both ways end in
 * renderPages(), the one place that calls the job's painting callback. The copy count is settled
 * before that call, so that either the printer or the page loop repeats the pages, not both.
 * Failures come back as a PrintResult with a message, and the routine that owns the output
 * discards it.
 */
#include "platform/print/printing.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include "platform/base/cp1250.h"
#include "platform/print/raw_queue.h"
#include "platform/ui/ui.h"

namespace till::print {
namespace {

std::string msg(const char* utf8) { return cp1250::fromUtf8(utf8); }

class QtPrinters final : public PrinterSystem {
 public:
  std::vector<std::string> installed() const override {
    std::vector<std::string> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(cp1250::fromQString(n));
    return out;
  }
  std::string defaultPrinter() const override { return cp1250::fromQString(QPrinterInfo::defaultPrinterName()); }
  // Tries the name first as a printer of this machine, then through the queue map. Both lookups
  // finish before the printer object is touched, so a false answer leaves it unchanged.
  bool select(QPrinter& printer, const std::string& name) const override {
    if (name.empty()) return false;
    QString qname = cp1250::toQString(name);
    if (QPrinterInfo::printerInfo(qname).isNull()) {
      // A Windows name from the settings: the installation's [queues] say
      // which printer of this machine it is.
      std::optional<QueueTarget> t = QueueMap::current().resolve(name);
      // A name mapped to a file has no printer behind it that Qt could print on, so only spooler
      // queues count here.
      if (!t || t->kind != QueueTarget::Kind::Spooler) return false;
      // The map holds local queue names as UTF-8, unlike the Windows-1250 name passed in, hence
      // the different conversion.
      qname = QString::fromStdString(t->local);
      if (QPrinterInfo::printerInfo(qname).isNull()) return false;
    }
    // The same printer again (as the print dialog left it) keeps its
    // properties.
    if (printer.outputFormat() == QPrinter::NativeFormat && printer.printerName() == qname) return true;
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(qname);
    return true;
  }
};

PrintResult failed(std::string message) {
  PrintResult r;
  r.outcome = Outcome::Failed;
  r.message = std::move(message);
  return r;
}

PrintResult printOnPdf(const PrintJob& job, const Target& target) {
  const QString path = QString::fromStdString(target.file.string());
  // QSaveFile writes beside the file and renames only on commit, so an
  // abandoned printout leaves the old file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return failed(cp1250::fromQString(QString::fromUtf8("Nie można zapisać pliku %1: %2")
                                          .arg(path, file.errorString())));
  PrintResult r;
  {
    // The writer lives in its own block so that it is gone before the file it writes to is
    // committed or cancelled.
    QPdfWriter writer(&file);
    writer.setTitle(cp1250::toQString(job.name));
    writer.setCreator(QStringLiteral("till"));
    r = renderPages(writer, job, target.copies);
  }
  if (!r.ok()) {
    file.cancelWriting();
    return r;
  }
  if (!file.commit())
    return failed(cp1250::fromQString(QString::fromUtf8("Nie można zapisać pliku %1: %2")
                                          .arg(path, file.errorString())));
  return r;
}

}  // namespace

const PrinterSystem& systemPrinters() {
  static const QtPrinters printers;
  return printers;
}

bool isInstalled(const std::string& name, const PrinterSystem& printers) {
  if (name.empty()) return false;
  for (const std::string& n : printers.installed())
    if (n == name) return true;
  return false;
}

Target Target::prompt(int copies, std::string title) {
  Target t;
  t.kind = Kind::Prompt;
  t.copies = copies;
  t.promptTitle = std::move(title);
  return t;
}

Target Target::named(std::string name, int copies, std::string title) {
  Target t;
  t.kind = Kind::Printer;
  t.printer = std::move(name);
  t.copies = copies;
  t.promptTitle = std::move(title);
  return t;
}

Target Target::pdf(std::filesystem::path file, int copies) {
  Target t;
  t.kind = Kind::PdfFile;
  t.file = std::move(file);
  t.copies = copies;
  return t;
}

PrintResult renderPages(QPagedPaintDevice& device, const PrintJob& job, int copies) {
  // Calling an empty std::function would throw, so a job without a callback is turned away before
  // the device is touched.
  if (!job.paint) return failed(msg("Wydruk bez treści"));
  if (copies < 1) copies = 1;
  // Null for the PDF writer; full-page mode, page ranges and abort exist only for a real QPrinter.
  auto* printer = dynamic_cast<QPrinter*>(&device);
  // The printout places everything itself from the paper's corner; the
  // device's own margins would shift it differently on each target.
  if (printer) printer->setFullPage(true);
  // Set before the painter begins, so that the first page already has this layout and the sizes
  // read below belong to it.
  device.setPageLayout(QPageLayout(job.setup.size, job.setup.orientation, QMarginsF(0, 0, 0, 0),
                                   QPageLayout::Millimeter));

  QPainter painter;
  if (!painter.begin(&device)) return failed(msg("Nie można rozpocząć wydruku"));

  PageInfo info;
  // An inch has 25.4 mm: at 600 dpi this gives about 23.6 dots per mm, so a 10 mm left margin
  // moves the area's edge by about 236 dots.
  info.dotsPerMmX = device.logicalDpiX() / 25.4;
  info.dotsPerMmY = device.logicalDpiY() / 25.4;
  info.paper = QRectF(0, 0, device.width(), device.height());
  const QMarginsF& m = job.setup.marginsMm;
  // adjusted() adds its arguments to the edges, so the right and bottom margins are negative to
  // move inwards.
  info.area = info.paper.adjusted(m.left() * info.dotsPerMmX, m.top() * info.dotsPerMmY,
                                  -m.right() * info.dotsPerMmX, -m.bottom() * info.dotsPerMmY);

  // The pages the print dialog asked for; the others are painted aside, only
  // to learn where the printout ends.
  int fromPage = 1, toPage = 0;
  // Without a range toPage stays 0, which the loop reads as no upper limit. For a range of 3 to 5,
  // pages 1 and 2 are painted aside, 3 to 5 go to the device, and the loop stops at 6 without
  // calling the callback.
  if (printer && printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
    fromPage = printer->fromPage();
    toPage = printer->toPage();
  }
  // One pixel is enough, as the picture is thrown away; the callback still gets the measurements
  // of the real device in info.
  QImage aside(1, 1, QImage::Format_RGB32);

  PrintResult r;
  // Spans all copies, because begin() has already opened the first sheet. Two copies of three
  // pages call newPage() five times.
  bool first = true;
  for (int copy = 1; copy <= copies; ++copy) {
    info.copy = copy;
    for (int page = 1;; ++page) {
      if (page < fromPage || (toPage > 0 && page > toPage)) {
        if (toPage > 0 && page > toPage) break;
        info.number = page;
        QPainter skip(&aside);
        const PageResult pr = job.paint(skip, info);
        if (pr == PageResult::Failed) {
          // The abort comes before painter.end(), which would otherwise complete the job and let
          // the finished pages print.
          if (printer) printer->abort();
          painter.end();
          return failed(msg("Wydruk przerwany: strona nie została narysowana"));
        }
        if (pr == PageResult::Last) break;
        continue;
      }
      if (!first && !device.newPage()) {
        if (printer) printer->abort();
        painter.end();
        return failed(msg("Nie można rozpocząć nowej strony wydruku"));
      }
      first = false;
      info.number = page;
      // Whatever the callback does to the pen, font or transformation is undone, so each page
      // starts from the same painter state.
      painter.save();
      const PageResult pr = job.paint(painter, info);
      painter.restore();
      if (pr == PageResult::Failed) {
        if (printer) printer->abort();
        painter.end();
        PrintResult f = failed(msg("Wydruk przerwany: strona nie została narysowana"));
        // The count of pages painted before the failure is kept for the caller.
        f.pages = r.pages;
        return f;
      }
      // Counts pages on the device only, not those painted aside: two copies of three pages give
      // 6.
      ++r.pages;
      if (pr == PageResult::Last) break;
    }
  }
  if (!painter.end()) return failed(msg("Nie można zakończyć wydruku"));
  r.outcome = Outcome::Printed;
  return r;
}

PrintResult print(const PrintJob& job, const Target& target, const PrinterSystem& printers) {
  if (target.kind == Target::Kind::PdfFile) return printOnPdf(job, target);

  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(cp1250::toQString(job.name));
  printer.setPageLayout(QPageLayout(job.setup.size, job.setup.orientation, QMarginsF(0, 0, 0, 0),
                                    QPageLayout::Millimeter));
  if (job.setup.twoSided) printer.setDuplex(QPrinter::DuplexLongSide);
  int copies = target.copies < 1 ? 1 : target.copies;
  // A prompt target is given an empty name, which select() refuses, so it takes the same path as a
  // printer that is no longer installed.
  std::string name = target.kind == Target::Kind::Printer ? target.printer : std::string();
  if (!printers.select(printer, name)) {
    printer.setCopyCount(copies);
    // No value means cancelled, an empty string means printing to a file, and anything else is the
    // chosen printer's name.
    std::optional<std::string> chosen = ui::current().printDialog(printer, target.promptTitle, 0);
    if (!chosen) {
      PrintResult r;
      r.outcome = Outcome::Cancelled;
      return r;
    }
    // Read back from the printer, since the user may have changed the number in the dialog.
    copies = std::max(1, printer.copyCount());
    if (chosen->empty()) {
      // "Print to file" in the dialog: the copies are painted one by one.
      printer.setCopyCount(1);
      PrintResult r = renderPages(printer, job, copies);
      r.printer = cp1250::fromQString(printer.outputFileName());
      return r;
    }
    name = *chosen;
    // If the dialog left this printer set on the object, QtPrinters::select() returns early and
    // the properties chosen there survive.
    if (!printers.select(printer, name))
      return failed(msg("Drukarka \"") + name + msg("\" nie jest zainstalowana"));
  }
  printer.setCopyCount(copies);
  int ownCopies = 1;
  // For three copies, a printer that can repeat a job gets a copy count of 3 and the pages once;
  // another gets a count of 1 and the pages painted three times. Leaving both at 3 would ask for
  // nine.
  if (copies > 1 && !printer.supportsMultipleCopies()) {
    printer.setCopyCount(1);
    ownCopies = copies;
  }
  PrintResult r = renderPages(printer, job, ownCopies);
  r.printer = name;
  return r;
}

}  // namespace till::print
