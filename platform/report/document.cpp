/*
 * Replays a rendered report onto a QPainter and supplies its fonts. Items already carry their
 * positions in 1/720 inch units, so paintPage only scales the painter and draws them in stored
 * order, later ones over earlier ones. qtFont sizes fonts in those same units, so text scales with
 * everything else. ensureFonts has to register the font files before text relies on them.
 */
#include "platform/report/document.h"

#include <mutex>

#include <QFile>
#include <QFontDatabase>
#include <QPainter>

namespace till::report {

std::vector<QString> Document::texts(int page) const {
  std::vector<QString> out;
  if (page < 0 || page >= static_cast<int>(pages.size())) return out;
  for (const Placed& p : pages[page].items)
    if (auto* t = std::get_if<PlacedText>(&p)) out.push_back(t->text);
  return out;
}

QFont qtFont(const FontSpec& f) {
  QFont font(QString::fromStdString(f.family));
  // Rounds to whole units: 9.5 points give 95, 8.25 give 83. The floor of 1 is there because Qt
  // refuses a pixel size of zero.
  font.setPixelSize(std::max(1, static_cast<int>(f.size * 10 + 0.5)));
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferOutline);
  return font;
}

bool ensureFonts() {
  static std::once_flag once;
  static bool found = false;
  // The search runs once even with several threads calling, so a font installed later is not
  // noticed until the program restarts.
  std::call_once(once, [] {
    const char* folders[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/",
                             "/usr/share/fonts/TTF/"};
    const char* files[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                           "DejaVuSans-BoldOblique.ttf"};
    for (const char* dir : folders)
      for (const char* f : files) {
        QString path = QString::fromUtf8(dir) + QString::fromUtf8(f);
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) found = true;
      }
    if (!found) found = QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"));
  });
  return found;
}

void paintPage(const Document& doc, int index, QPainter& painter, double dotsPerMmX, double dotsPerMmY) {
  if (index < 0 || index >= static_cast<int>(doc.pages.size())) return;
  painter.save();
  // At 600 dpi the factor is 600/720, about 0.833, so a 720 unit line comes out 600 dots long.
  painter.scale(dotsPerMmX / kUnitsPerMm, dotsPerMmY / kUnitsPerMm);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setBrush(Qt::NoBrush);
  for (const Placed& item : doc.pages[index].items) {
    if (auto* t = std::get_if<PlacedText>(&item)) {
      painter.setPen(Qt::black);
      painter.setFont(qtFont(t->font));
      painter.drawText(t->baseline, t->text);
    } else if (auto* l = std::get_if<PlacedLine>(&item)) {
      painter.setPen(QPen(Qt::black, l->pen, Qt::SolidLine, Qt::FlatCap));
      painter.drawLine(l->line);
    } else if (auto* b = std::get_if<PlacedBox>(&item)) {
      if (b->fill > 0) {
        const int level = static_cast<int>(255 * (1 - std::min(b->fill, 1.0)) + 0.5);
        painter.fillRect(b->rect, QColor(level, level, level));
      }
      // A QPen of width 0 still draws a hairline, so a frameless box must skip drawRect. The frame
      // follows the fill, which would otherwise cover its inner half.
      if (b->pen > 0) {
        painter.setPen(QPen(Qt::black, b->pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(b->rect);
      }
    } else if (auto* p = std::get_if<PlacedPicture>(&item)) {
      painter.drawImage(p->rect, p->image);
    }
  }
  painter.restore();
}

}  // namespace till::report
