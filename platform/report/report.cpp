#include "platform/report/report.h"

#include <memory>
#include <system_error>

#include <QCoreApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/base/cp1250.h"
#include "platform/ui/ui.h"

namespace till::report {
namespace {

std::filesystem::path& folderSetting() {
  static std::filesystem::path folder;
  return folder;
}

// Puts the current folder back at the end of a printout: the printer
// dialog, or a function the layout calls, may have moved it.
class FolderGuard {
 public:
  FolderGuard() { saved_ = std::filesystem::current_path(ec_); }
  ~FolderGuard() {
    if (ec_) return;
    std::error_code ec;
    if (std::filesystem::current_path(ec) != saved_) std::filesystem::current_path(saved_, ec);
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;

 private:
  std::filesystem::path saved_;
  std::error_code ec_;
};

void showFailure(const std::string& utf8) {
  ui::current().message(cp1250::fromUtf8(utf8), "Nic z tego...", ui::Icon::Warning);
}

print::PrintJob jobFor(std::shared_ptr<const Document> doc, const std::string& jobName) {
  print::PrintJob job;
  job.name = cp1250::fromUtf8(jobName);
  const QSizeF mm(doc->pageSize.width() / kUnitsPerMm, doc->pageSize.height() / kUnitsPerMm);
  const bool landscape = mm.width() > mm.height();
  job.setup.size = QPageSize(landscape ? mm.transposed() : mm, QPageSize::Millimeter, QString(),
                             QPageSize::FuzzyMatch);
  job.setup.orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
  job.setup.marginsMm = QMarginsF(0, 0, 0, 0);  // the layout places everything from the paper's corner
  job.setup.twoSided = doc->twoSided;
  job.paint = [doc](QPainter& painter, const print::PageInfo& info) {
    const int index = info.number - 1;
    if (index < 0 || index >= static_cast<int>(doc->pages.size())) return print::PageResult::Failed;
    paintPage(*doc, index, painter, info.dotsPerMmX, info.dotsPerMmY);
    return index + 1 < static_cast<int>(doc->pages.size()) ? print::PageResult::More : print::PageResult::Last;
  };
  return job;
}

ReportStatus render(const std::filesystem::path& layoutFile, RowSource& rows, const ExprScope* program,
                    Document* doc, std::string* name) {
  Layout lay;
  if (ReportStatus s = loadLayout(layoutFile, &lay); !s) return s;
  *name = lay.name;
  return renderReport(lay, rows, program, doc);
}

}  // namespace

std::filesystem::path layoutsFolder() {
  if (!folderSetting().empty()) return folderSetting();
  QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  if (dir.isEmpty()) return std::filesystem::path("reports");
  return std::filesystem::path(dir.toStdString()) / "reports";
}

void setLayoutsFolder(std::filesystem::path folder) { folderSetting() = std::move(folder); }

std::filesystem::path layoutPath(std::string_view name) {
  return layoutsFolder() / (std::string(name) + kLayoutExtension);
}

print::PrintResult printDocument(const Document& doc, const std::string& jobName, const print::Target& target,
                                 const print::PrinterSystem& printers) {
  if (doc.pages.empty()) {
    print::PrintResult r;
    r.message = "Brak stron do wydrukowania";
    return r;
  }
  return print::print(jobFor(std::make_shared<const Document>(doc), jobName), target, printers);
}

ReportStatus printReport(const std::filesystem::path& layoutFile, RowSource& rows, const ExprScope* program,
                         const print::Target& target, print::PrintResult* result,
                         const print::PrinterSystem& printers) {
  FolderGuard folder;
  Document doc;
  std::string name;
  if (ReportStatus s = render(layoutFile, rows, program, &doc, &name); !s) {
    showFailure(s.message());
    return s;
  }
  print::PrintResult r = printDocument(doc, name, target, printers);
  if (r.ok() && !doc.missingPictures.empty()) {
    // Printed all the same: the message says which pictures were left out.
    std::string list;
    for (const std::string& p : doc.missingPictures) list += (list.empty() ? "" : ", ") + p;
    r.message = cp1250::fromUtf8("Nie można odczytać obrazków (wydrukowano bez nich): " + list);
  }
  if (result) *result = r;
  if (r.outcome == print::Outcome::Failed) {
    std::string m = "Wydruk \"" + name + "\" nie powiódł się: " + cp1250::toUtf8(r.message);
    showFailure(m);
    return ReportStatus::failure(m);
  }
  return ReportStatus::success();
}

ReportStatus previewReport(const std::filesystem::path& layoutFile, RowSource& rows, const ExprScope* program,
                           QWidget* parent) {
  FolderGuard folder;
  auto doc = std::make_shared<Document>();
  std::string name;
  if (ReportStatus s = render(layoutFile, rows, program, doc.get(), &name); !s) {
    showFailure(s.message());
    return s;
  }
  print::PrintJob job = jobFor(doc, name);
  auto* dialog = new QPrintPreviewDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QString::fromStdString(name));
  dialog->printer()->setPageSize(job.setup.size);
  dialog->printer()->setPageOrientation(job.setup.orientation);
  dialog->printer()->setFullPage(true);
  QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                   [job](QPrinter* printer) { (void)print::renderPages(*printer, job); });
  dialog->show();
  return ReportStatus::success();
}

}  // namespace till::report
