#pragma once
// Printing a report layout: the one call the windows make.
//
//   ExprScope program(&programScope);        // memory variables, functions
//   auto rows = tableRows(*workAreas().byAlias("KODY"), Rows::All);
//   printReport(layoutPath("dr_kody"), *rows, &program, print::Target::prompt());
//
// printReport loads the layout, compiles it, renders every page and only
// then hands the pages to the printing layer (platform/print), so a broken
// layout or a failing expression prints nothing at all. Its failures are
// shown to the user through the Ui service (ui::current()) and returned;
// a cancelled printer prompt is not a failure and shows nothing.
//
// The folder that was current when it was called is current again when it
// returns, whatever the printer dialog or a program function did to it.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/print/printing.h"
#include "platform/report/document.h"
#include "platform/report/layout.h"
#include "platform/report/render.h"
#include "platform/report/row_source.h"

class QWidget;

namespace till::report {

// The folder the layout files are looked for in: by default "reports"
// beside the program's executable. setLayoutsFolder replaces it (tests, an
// installation keeping them elsewhere); an empty path brings back the
// default.
std::filesystem::path layoutsFolder();
void setLayoutsFolder(std::filesystem::path folder);
// The file of the layout `name` in layoutsFolder().
std::filesystem::path layoutPath(std::string_view name);

// Prints pages already rendered on `target`. `jobName` (UTF-8) names the job
// in the print queue and titles a PDF file. The result says Printed,
// Cancelled (the prompt was cancelled) or Failed with its message.
print::PrintResult printDocument(const Document& doc, const std::string& jobName, const print::Target& target,
                                 const print::PrinterSystem& printers = print::systemPrinters());

// Loads, renders and prints the layout file over `rows` (see above). On
// success *result (when given) tells how the printout went; Cancelled is a
// success. Pictures named by data that could not be read printed nothing;
// a Printed result's message then names them. A failure of the printing layer is shown and returned as well.
ReportStatus printReport(const std::filesystem::path& layoutFile, RowSource& rows, const ExprScope* program,
                         const print::Target& target, print::PrintResult* result = nullptr,
                         const print::PrinterSystem& printers = print::systemPrinters());

// Loads and renders the layout like printReport and shows the pages in a
// preview window on the desktop (resizable, closable), without waiting for
// it to close; the window paints through the same printing layer as a
// printout. Needs a QApplication. Failures are shown and returned; nothing
// opens then.
ReportStatus previewReport(const std::filesystem::path& layoutFile, RowSource& rows, const ExprScope* program,
                           QWidget* parent = nullptr);

}  // namespace till::report
