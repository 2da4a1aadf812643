#pragma once
// A rendered report: its pages as lists of placed texts, lines, boxes and
// pictures. Everything is placed once, when the report is rendered (line
// breaks, alignment, page breaks), in device-independent units; painting
// only replays it. So a printer, the preview window and a PDF file show the
// same pages, line for line, whatever their resolution.
//
// Units: 1/720 inch ("decipoints"); a font of n points has a pixel size of
// 10 n of these units. Fonts are asked for without hinting so that metrics
// scale linearly.
//
// The font: layouts name DejaVu Sans (fonts-dejavu-core), which holds every
// Polish letter; PDF files embed the glyphs used, so they look the same on
// every machine. Rendering and painting need a QGuiApplication.

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <QFont>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "platform/report/layout.h"

class QPainter;

namespace till::report {

inline constexpr double kUnitsPerInch = 720.0;
inline constexpr double kUnitsPerMm = kUnitsPerInch / 25.4;

struct PlacedText {
  QPointF baseline;  // start of the baseline
  QString text;      // one line
  FontSpec font;
};
struct PlacedLine {
  QLineF line;
  double pen;  // units
};
struct PlacedBox {
  QRectF rect;
  double pen;        // units; 0: no frame
  double fill = 0;   // shade, 0 (none) to 1 (black)
};
struct PlacedPicture {
  QRectF rect;
  QImage image;
};
using Placed = std::variant<PlacedText, PlacedLine, PlacedBox, PlacedPicture>;

struct Page {
  std::vector<Placed> items;
};

struct Document {
  QSizeF pageSize;  // units
  std::vector<Page> pages;
  // Every other page is the back of the sheet before it: print both sides.
  bool twoSided = false;
  // Pictures that could not be read (as the layout or the data named
  // them), each once; they printed nothing.
  std::vector<std::string> missingPictures;
  // The texts of a page in placing order, one per line: for tests and
  // diagnostics.
  std::vector<QString> texts(int page) const;
};

// The QFont of a layout font at the document's scale (family, pixel size
// 10 x points, no hinting). The font database is consulted once per call.
QFont qtFont(const FontSpec& f);

// Makes sure the layout font is available: registers the DejaVu Sans files
// of the standard font folders with Qt when they are present. Safe to call
// more than once. False when no DejaVu Sans can be found (Qt then falls back
// to another font, and pages may differ between machines).
bool ensureFonts();

// Paints page `index` (0-based; nothing for another) on `painter`, whose
// origin is the top left corner of the sheet, at dotsPerMmX/Y device units
// per millimetre. The painter's state is restored afterwards.
void paintPage(const Document& doc, int index, QPainter& painter, double dotsPerMmX, double dotsPerMmY);

}  // namespace till::report
