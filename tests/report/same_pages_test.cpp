// The pages painted straight onto an image (as the preview and a printer
// are painted) and the PDF file, rasterised by an independent tool, show
// the same ink in the same places.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <fstream>

#include "platform/report/report.h"
#include "platform/ui/scripted_ui.h"
#include "tests/report/report_support.h"

namespace till::reporttest {
namespace {

// Dark pixels of a grey image, as rows of booleans.
struct Ink {
  int width = 0, height = 0;
  std::vector<bool> dark;
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && dark[y * width + x]; }
  bool near(int x, int y, int r) const {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (at(x + dx, y + dy)) return true;
    return false;
  }
  int count() const { return static_cast<int>(std::count(dark.begin(), dark.end(), true)); }
};

Ink fromImage(const QImage& img) {
  Ink k{img.width(), img.height(), {}};
  QImage g = img.convertToFormat(QImage::Format_Grayscale8);
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x) k.dark.push_back(g.constScanLine(y)[x] < 128);
  return k;
}

// Every dark pixel of `a` has a dark pixel of `b` within r pixels, but for a
// small share (antialiasing differs between the two painters).
double unmatched(const Ink& a, const Ink& b, int r) {
  int miss = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) && !b.near(x, y, r)) ++miss;
  return a.count() ? static_cast<double>(miss) / a.count() : 0;
}

TEST(SamePagesTest, PdfAndDirectPaintingAgree) {
  app();
  ui::ScriptedUi ui;
  ui::ScopedInstall installed(ui);
  TempDir dir;
  report::Layout lay;
  ASSERT_TRUE(report::parseLayout("page size=A5 margins=10,10,10,10\n"
                                  "band detail height=8\n"
                                  "  field x=0 y=0 w=60 h=6 size=12 : nazwa\n"
                                  "  field x=60 y=0 w=40 h=6 size=10 bold align=right : kwota\n"
                                  "  box x=0 y=0 w=128 h=7 pen=0.4\n",
                                  "rowne", &lay)
                  .ok());
  MemRows src({{"NAZWA", ValueType::Text, 30, 0}, {"KWOTA", ValueType::Number, 10, 2}},
              {{Value::text(w("Zażółć gęślą jaźń")), Value::number(*Decimal::parse("1234.56"))},
               {Value::text(w("ŁÓDŹ Świętokrzyska")), Value::number(*Decimal::parse("-0.07"))}});
  report::Document doc;
  ASSERT_TRUE(report::renderReport(lay, src, nullptr, &doc).ok());

  const int dpi = 100;
  const auto pdf = dir.path() / "rowne.pdf";
  ASSERT_TRUE(report::printDocument(doc, "rowne", print::Target::pdf(pdf)).ok());
  int rc = -1;
  run("pdftoppm -r " + std::to_string(dpi) + " -gray -png -singlefile '" + pdf.string() + "' '" +
          (dir.path() / "pdf").string() + "'",
      &rc);
  ASSERT_EQ(rc, 0);
  QImage fromPdf(QString::fromStdString((dir.path() / "pdf.png").string()));
  ASSERT_FALSE(fromPdf.isNull());

  QImage direct(fromPdf.size(), QImage::Format_RGB32);
  direct.fill(Qt::white);
  {
    QPainter p(&direct);
    report::paintPage(doc, 0, p, dpi / 25.4, dpi / 25.4);
  }
  Ink a = fromImage(direct), b = fromImage(fromPdf);
  ASSERT_GT(a.count(), 500);
  ASSERT_GT(b.count(), 500);
  EXPECT_LT(unmatched(a, b, 1), 0.03);
  EXPECT_LT(unmatched(b, a, 1), 0.03);
}

}  // namespace
}  // namespace till::reporttest
