/*
 * Turns a parsed layout and a row source into a document of placed texts, lines, boxes and
 * pictures. A renderer first registers totals and page numbers as names, compiles the layout's
 * expressions against them, then walks the rows once, placing bands downwards and breaking pages.
 * Body bands go through one placing routine, which lays a band out at its own origin, decides on a
 * page break and copies the items onto the current page. Totals, page number and vertical position
 * are shared state that expressions may read, so the order of closing groups, adding a row and
 * printing matters. The outer function repeats the pass when the page count is used.
 */
#include "platform/report/render.h"

#include <algorithm>
#include <map>
#include <optional>

#include <QFileInfo>
#include <QFontMetricsF>
#include <QTextLayout>

#include "platform/base/cp1250.h"
#include "platform/base/paths.h"

namespace till::report {
namespace {

// A copy of one row, so that footers can be evaluated on the last row of a
// group after the source has moved on.
class SnapRow final : public ExprRow {
 public:
  std::vector<Value> values;
  int64_t rec = 0;
  bool del = false;
  Value field(int index) const override {
    // An index outside the row gives a default Value instead of reading past the vector.
    return index >= 0 && index < static_cast<int>(values.size()) ? values[index] : Value();
  }
  int64_t recno() const override { return rec; }
  bool deleted() const override { return del; }
};

// Copies fields 0 to count - 1 in order, so the indexes used by compiled expressions stay valid on
// the copy.
SnapRow snapshot(const ExprRow& r, size_t count) {
  SnapRow s;
  s.values.reserve(count);
  for (size_t i = 0; i < count; ++i) s.values.push_back(r.field(static_cast<int>(i)));
  s.rec = r.recno();
  s.del = r.deleted();
  return s;
}

// Text becomes spaces to the field's full width, so a width of 5 gives five spaces and not an
// empty string.
Value blankValue(const ExprField& f) {
  switch (f.type) {
    case ValueType::Text: return Value::text(std::string(static_cast<size_t>(f.width), ' '));
    case ValueType::Number: return Value::number(Decimal::fromInt(0));
    case ValueType::Date: return Value::date(Date());
    case ValueType::DateTime: return Value::dateTime(DateTime());
    case ValueType::Logical: return Value::logical(false);
    case ValueType::Null: break;
  }
  return Value();
}

// Stands in for the last row when the source has none, so that titles, headers and the summary can
// still be evaluated.
SnapRow blankRow(const std::vector<ExprField>& fields) {
  SnapRow s;
  s.values.reserve(fields.size());
  for (const ExprField& f : fields) s.values.push_back(blankValue(f));
  return s;
}

// Trailing spaces of a text are dropped before measuring, otherwise the padding would push
// right-aligned and centred fields to the left. Leading spaces stay. Null and empty dates print as
// nothing.
QString displayText(const Value& v) {
  switch (v.type()) {
    case ValueType::Null: return QString();
    case ValueType::Text: {
      std::string_view s = v.asText();
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      return cp1250::toQString(s);
    }
    case ValueType::Number: return QString::fromStdString(v.asNumber().toString());
    case ValueType::Date: return v.asDate().isEmpty() ? QString() : QString::fromStdString(v.asDate().toText());
    case ValueType::DateTime:
      return v.asDateTime().isEmpty() ? QString() : QString::fromStdString(v.asDateTime().toText());
    case ValueType::Logical: return v.asLogical() ? QStringLiteral(".T.") : QStringLiteral(".F.");
  }
  return QString();
}

struct CItem {
  // Points into the Layout, here and in the other compiled structs, so the Layout must outlive the
  // Renderer.
  const Item* src = nullptr;
  Expression value;  // field, picture by path
  Expression when;
  QString literal;   // text
  QImage image;      // picture from a fixed file (null when missing)
};

struct CBand {
  const Band* src = nullptr;
  Expression when;
  std::vector<CItem> items;
};

struct CTotal {
  const Total* src = nullptr;
  Expression value;
  Expression when;
  // Running value, exposed to expressions under the total's name. It changes only in accumulate,
  // in reset and around a page break in place.
  Decimal acc;
};

struct CGroup {
  const Group* src = nullptr;
  Expression on;
  std::optional<CBand> header, footer;
  // Key of the group now open, compared with the next row's key to detect a change.
  Value last;
  // Tells startPage whether the header may be reprinted. It is false from the moment the group
  // changes until its new header has been placed, so a page break in between doesn't print the
  // header twice.
  bool headerShown = false;  // its header stands for the current group
};

// A band laid out at its own origin.
struct LaidBand {
  // Positions are relative to the band's top left corner until put shifts them onto the page.
  std::vector<Placed> items;
  double height = 0;  // units
};

double mm(double v) { return v * kUnitsPerMm; }

// Good for one pass: compile once, then run once. The values registered in the scope capture this
// object's address, so it must not be copied or moved after compile.
class Renderer {
 public:
  // `pageCount`: what _pagecount gives (0 until the pages are known).
  Renderer(const Layout& lay, const ExprScope* program, int pageCount = 0)
      : lay_(lay), scope_(program), pageCount_(pageCount) {}

  // Names are registered before any expression is compiled, so a total's own condition, a group
  // key or a band can refer to any total or to the page numbers. The first failure ends the
  // compile.
  ReportStatus compile(const std::vector<ExprField>& fields) {
    fields_ = fields;
    scope_.setFields(fields);
    for (const Total& t : lay_.totals) {
      CTotal ct;
      ct.src = &t;
      totals_.push_back(std::move(ct));
    }
    for (size_t i = 0; i < totals_.size(); ++i) {
      // Captures the index and not a pointer to the element; the value is read when an expression
      // runs, so it shows the total as it stands at that moment.
      if (!scope_.addValue(totals_[i].src->name, [this, i] { return Value::number(totals_[i].acc); },
                           ValueType::Number))
        return fail(totals_[i].src->line, "niepoprawna nazwa zmiennej \"" + totals_[i].src->name + "\"");
    }
    if (!scope_.addValue("_pageno", [this] { return Value::number(Decimal::fromInt(pageNo_)); }, ValueType::Number) ||
        !scope_.addValue("_pagecount", [this] { return Value::number(Decimal::fromInt(pageCount_)); },
                         ValueType::Number))
      return fail(0, "nie mogę zarejestrować numeru strony");
    for (CTotal& t : totals_) {
      // A count has no value expression, only its condition.
      if (!t.src->isCount)
        if (ReportStatus s = compileExpr(t.src->line, t.src->value, &t.value); !s) return s;
      if (ReportStatus s = compileExpr(t.src->line, t.src->when, &t.when); !s) return s;
    }
    for (const Group& g : lay_.groups) {
      CGroup cg;
      cg.src = &g;
      if (ReportStatus s = compileExpr(g.line, g.on, &cg.on); !s) return s;
      groups_.push_back(std::move(cg));
    }
    for (const Band& b : lay_.bands) {
      CBand cb;
      if (ReportStatus s = compileBand(b, &cb); !s) return s;
      switch (b.kind) {
        // A later band of the same kind replaces an earlier one.
        case BandKind::Title: title_ = std::move(cb); break;
        case BandKind::PageHeader: pageHeader_ = std::move(cb); break;
        case BandKind::Detail: detail_ = std::move(cb); break;
        case BandKind::PageFooter: pageFooter_ = std::move(cb); break;
        case BandKind::Summary: summary_ = std::move(cb); break;
        case BandKind::Back: back_ = std::move(cb); break;
        case BandKind::GroupHeader:
        case BandKind::GroupFooter:
          // Group bands are attached by name. Groups are therefore compiled before the bands.
          for (CGroup& g : groups_)
            if (g.src->name == b.group) (b.kind == BandKind::GroupHeader ? g.header : g.footer) = std::move(cb);
          break;
      }
    }
    return ReportStatus::success();
  }

  // Per row the order is: find changed groups, close them on the previous row, break the page if
  // asked, print new headers, add the row to the totals, print the detail. Closing before adding
  // keeps the new row out of the old group's footer.
  ReportStatus run(RowSource& rows, Document* out) {
    doc_.pageSize = QSizeF(mm(lay_.pageWidth), mm(lay_.pageHeight));
    // The footer's height is reserved on each page, even where its condition turns out false. With
    // a 297 mm page, a 15 mm margin and a 10 mm footer the body ends at 272 mm.
    bodyBottom_ = mm(lay_.pageHeight - lay_.marginBottom - (pageFooter_ ? pageFooter_->src->height : 0));
    if (ReportStatus s = rows.start(); !s) return s;
    SnapRow prev = blankRow(fields_);
    bool any = false;
    while (!rows.atEnd()) {
      SnapRow cur = snapshot(rows.row(), fields_.size());
      if (!any) {
        // The first page waits for the first row, so the title and page header can show its
        // fields.
        if (ReportStatus s = startPage(&cur, true); !s) return s;
      }
      // Group keys of this row, and the outermost group that changed.
      std::vector<Value> keys(groups_.size());
      // groups_.size() means that no group changed. With groups region and shop, a new shop in the
      // same region gives 1, so only shop restarts; a new region gives 0 and restarts both, even
      // if the shop key is equal.
      size_t changed = groups_.size();
      for (size_t g = 0; g < groups_.size(); ++g) {
        // Keys are evaluated for inner groups too after a change is found, because they are stored
        // below as the new last keys.
        if (ReportStatus s = eval(groups_[g].src->line, groups_[g].on, &cur, &keys[g]); !s) return s;
        if (changed == groups_.size() && (!any || !(keys[g] == groups_[g].last))) changed = g;
      }
      // The footers see the previous row and totals that don't yet include the current one.
      if (any && changed < groups_.size())
        if (ReportStatus s = closeGroups(changed, &prev); !s) return s;
      // Must come before the page break below: the new page then reprints headers of unchanged
      // outer groups only, and the changed ones are placed once by the loop that follows.
      for (size_t g = changed; g < groups_.size(); ++g) groups_[g].headerShown = false;
      // Without a body band on the page there is nothing to separate, and a break would leave an
      // empty page.
      if (any && bodyStarted_) {
        bool newPage = false;
        for (size_t g = changed; g < groups_.size(); ++g) newPage = newPage || groups_[g].src->newPage;
        // The footer of the finished page is evaluated on the row last placed there, the header of
        // the new one on the current row.
        if (newPage)
          if (ReportStatus s = breakPage(lastPlaced_ ? lastPlaced_ : &prev, &cur); !s) return s;
      }
      for (size_t g = changed; g < groups_.size(); ++g) {
        groups_[g].last = keys[g];
        if (groups_[g].header)
          if (ReportStatus s = place(*groups_[g].header, &cur); !s) return s;
        groups_[g].headerShown = true;
      }
      // Kept in the same order as totals_, so place can take this row out of the page totals by
      // index.
      beforeRow_.clear();
      for (CTotal& t : totals_) {
        beforeRow_.push_back(t.acc);
        // Comes before the detail band, so a running total printed in it includes its own row.
        // Totals are added in layout order: one that reads an earlier total sees it with this row
        // already in.
        if (ReportStatus s = accumulate(t, &cur); !s) return s;
      }
      if (detail_)
        if (ReportStatus s = place(*detail_, &cur, true); !s) return s;
      // The storage of cur is given up here, which is why place keeps its own copy of the row
      // instead of the pointer.
      prev = std::move(cur);
      any = true;
      if (ReportStatus s = rows.next(); !s) return s;
    }
    if (!any) {
      // With no rows one page is still made on the blank row, with title, page header and summary
      // but no detail or group bands.
      if (ReportStatus s = startPage(&prev, true); !s) return s;
    } else if (ReportStatus s = closeGroups(0, &prev); !s) {
      return s;
    }
    // Comes after the last groups are closed; report totals are still intact, as nothing resets
    // them.
    if (summary_)
      if (ReportStatus s = place(*summary_, &prev); !s) return s;
    if (ReportStatus s = endPage(&prev); !s) return s;
    *out = std::move(doc_);
    return ReportStatus::success();
  }

 private:
  // A line of 0 is left out of the message text but still returned in the status.
  ReportStatus fail(int line, const std::string& what) const {
    std::string m = "Układ wydruku \"" + lay_.name + "\"";
    if (line > 0) m += ", wiersz " + std::to_string(line);
    return ReportStatus::failure(m + ": " + what, line);
  }

  // Expression text and messages are held in code page 1250, while a ReportStatus carries UTF-8.
  ReportStatus exprFail(int line, const Expression& e, const ExprStatus& s) const {
    return fail(line, "wyrażenie \"" + cp1250::toUtf8(e.text()) + "\": " + cp1250::toUtf8(s.message()));
  }

  // Compiles layout text (UTF-8) into *out; an empty text leaves it empty.
  ReportStatus compileExpr(int line, const std::string& utf8, Expression* out) {
    // An expression left empty counts as true in holds.
    if (utf8.empty()) return ReportStatus::success();
    size_t replaced = 0;
    std::string text = cp1250::fromUtf8(utf8, &replaced);
    // A character that code page 1250 can't hold is refused, since compiling the replaced text
    // would silently change the expression.
    if (replaced) return fail(line, "wyrażenie \"" + utf8 + "\" zawiera znak spoza strony kodowej 1250");
    ExprStatus s = Expression::compile(text, scope_, out);
    if (!s.ok()) return fail(line, "wyrażenie \"" + utf8 + "\": " + cp1250::toUtf8(s.message()));
    return ReportStatus::success();
  }

  ReportStatus compileBand(const Band& b, CBand* out) {
    out->src = &b;
    if (ReportStatus s = compileExpr(b.line, b.when, &out->when); !s) return s;
    for (const Item& it : b.items) {
      CItem ci;
      ci.src = &it;
      if (ReportStatus s = compileExpr(it.line, it.when, &ci.when); !s) return s;
      if (it.kind == ItemKind::Text) ci.literal = QString::fromStdString(it.content);
      if (it.kind == ItemKind::Field || (it.kind == ItemKind::Picture && !it.content.empty()))
        if (ReportStatus s = compileExpr(it.line, it.content, &ci.value); !s) return s;
      if (it.kind == ItemKind::Picture && !it.file.empty()) {
        QString p = QString::fromStdString(it.file);
        // A relative path is joined to the layout's folder; an absolute one is used as it stands.
        if (QFileInfo(p).isRelative() && !lay_.folder.empty())
          p = QString::fromStdString(lay_.folder.string()) + QChar('/') + p;
        ci.image = QImage(p);
        // A fixed picture is part of the layout, so failing to read it stops the compile. One
        // named by data only prints nothing, see pictureAt.
        if (ci.image.isNull()) return fail(it.line, "nie mogę odczytać obrazka \"" + it.file + "\"");
      }
      out->items.push_back(std::move(ci));
    }
    return ReportStatus::success();
  }

  ReportStatus eval(int line, const Expression& e, const ExprRow* row, Value* out) const {
    ExprStatus s = e.evaluate(row, out);
    return s.ok() ? ReportStatus::success() : exprFail(line, e, s);
  }

  ReportStatus holds(int line, const Expression& e, const ExprRow* row, bool* out) const {
    if (e.isEmpty()) {
      *out = true;
      return ReportStatus::success();
    }
    ExprStatus s = e.test(row, out);
    return s.ok() ? ReportStatus::success() : exprFail(line, e, s);
  }

  // A row whose condition is false, or whose value is null, leaves the total as it was. A value of
  // another type than number is an error, as is a sum out of range; neither changes the total.
  ReportStatus accumulate(CTotal& t, const ExprRow* row) {
    bool ok = true;
    if (ReportStatus s = holds(t.src->line, t.when, row, &ok); !s) return s;
    if (!ok) return ReportStatus::success();
    // A count is a sum of ones, so both kinds share the checked addition below.
    Decimal add = Decimal::fromInt(1);
    if (!t.src->isCount) {
      Value v;
      if (ReportStatus s = eval(t.src->line, t.value, row, &v); !s) return s;
      if (v.isNull()) return ReportStatus::success();
      if (v.type() != ValueType::Number)
        return fail(t.src->line, "suma \"" + t.src->name + "\" dostała wartość, która nie jest liczbą");
      add = v.asNumber();
    }
    auto sum = Decimal::checkedAdd(t.acc, add);
    if (!sum) return fail(t.src->line, "suma \"" + t.src->name + "\" przekroczyła zakres");
    t.acc = *sum;
    return ReportStatus::success();
  }

  // The group name is compared only for ResetAt::Group; report and page totals are matched by kind
  // alone.
  void reset(ResetAt at, std::string_view group = {}) {
    for (CTotal& t : totals_)
      if (t.src->reset == at && (at != ResetAt::Group || t.src->group == group)) t.acc = Decimal();
  }

  // Footers of groups `from` and every inner one, innermost first.
  ReportStatus closeGroups(size_t from, const SnapRow* row) {
    // Tests before it decrements, so the unsigned index can reach 0 without wrapping. With three
    // groups and from = 1 it visits 2, then 1.
    for (size_t g = groups_.size(); g-- > from;) {
      if (groups_[g].footer)
        if (ReportStatus s = place(*groups_[g].footer, row); !s) return s;
      // Only after the footer, which prints the total it is about to clear.
      reset(ResetAt::Group, groups_[g].src->name);
    }
    return ReportStatus::success();
  }

  // Lays out a text within width w (units) from (x, y); without grow only
  // the lines that fit in h are kept (at least one).
  double layText(const QString& text, const Item& it, double x, double y, double w, double h,
                 std::vector<Placed>* out) const {
    QFont font = qtFont(it.font);
    QFontMetricsF fm(font);
    const double lineH = fm.lineSpacing();
    std::vector<QString> lines;
    QString norm = text;
    // Pairs are replaced before single carriage returns, otherwise one CRLF would count as two
    // line breaks.
    norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    norm.replace(QChar('\r'), QChar('\n'));
    for (const QString& par : norm.split(QChar('\n'))) {
      if (par.isEmpty()) {
        // An empty paragraph keeps its place as a blank line.
        lines.push_back(QString());
        continue;
      }
      QTextLayout tl(par, font);
      QTextOption opt;
      opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      tl.setTextOption(opt);
      tl.beginLayout();
      for (QTextLine l = tl.createLine(); l.isValid(); l = tl.createLine()) {
        l.setLineWidth(w);
        // Trailing blanks at a wrap are cut, so they don't count in the width used for alignment.
        QString segment = par.mid(l.textStart(), l.textLength());
        while (!segment.isEmpty() && segment.back().isSpace()) segment.chop(1);
        lines.push_back(segment);
      }
      tl.endLayout();
    }
    while (lines.size() > 1 && lines.back().isEmpty()) lines.pop_back();
    size_t keep = lines.size();
    // The 0.01 absorbs rounding when h is an exact number of lines. With h = 100 and a line height
    // of 40 two lines are kept; with h = 30 still one.
    if (!it.grow) keep = std::min(keep, std::max<size_t>(1, static_cast<size_t>((h + 0.01) / lineH)));
    for (size_t i = 0; i < keep; ++i) {
      // Nothing is placed for a blank line, but the index still moves the following lines down.
      if (lines[i].isEmpty()) continue;
      double lw = fm.horizontalAdvance(lines[i]);
      double lx = x;
      if (it.align == Align::Right) lx = x + w - lw;
      else if (it.align == Align::Center) lx = x + (w - lw) / 2;
      // Text is placed by its baseline, hence the ascent added to the top of the line.
      out->push_back(PlacedText{QPointF(lx, y + i * lineH + fm.ascent()), lines[i], it.font});
    }
    // Never less than h, so short text doesn't pull up what lies below. Four lines of 40 in a
    // growing item with h = 100 return 160, a growth of 60.
    return std::max(h, keep * lineH);
  }

  // Evaluates conditions and values on the given row and the current totals, without touching the
  // page position. It can therefore be called again for the same band after a page break.
  ReportStatus layBand(const CBand& b, const ExprRow* row, LaidBand* out) {
    // Items in order of their top edge; an item whose top is at or below
    // the bottom of one that grew moves down by that growth.
    std::vector<const CItem*> order;
    for (const CItem& ci : b.items) order.push_back(&ci);
    // Top to bottom order ensures that items above are finished before their growth is needed; the
    // stable sort keeps file order for equal tops.
    std::stable_sort(order.begin(), order.end(), [](const CItem* a, const CItem* c) { return a->src->y < c->src->y; });
    struct Done {
      double bottom;  // original bottom, units
      // Includes the shift the item received itself, so growth adds up down a column.
      double moved;   // shift + growth
    };
    std::vector<Done> done;
    double extra = 0, bottom = mm(b.src->height);
    for (const CItem* ci : order) {
      const Item& it = *ci->src;
      double x = mm(it.x), y = mm(it.y), w = mm(it.w), h = mm(it.h);
      double shift = 0;
      // Compares original positions and takes the largest shift, not the sum. If an item from 0 to
      // 10 grows by 15, one at 10 moves to 25, while one at 5, beside it, stays.
      for (const Done& d : done)
        if (d.bottom <= y + 0.01) shift = std::max(shift, d.moved);
      y += shift;
      double used = h;
      bool print = true;
      if (ReportStatus s = holds(it.line, ci->when, row, &print); !s) return s;
      if (print) {
        switch (it.kind) {
          case ItemKind::Text: used = layText(ci->literal, it, x, y, w, h, &out->items); break;
          case ItemKind::Field: {
            Value v;
            if (ReportStatus s = eval(it.line, ci->value, row, &v); !s) return s;
            used = layText(displayText(v), it, x, y, w, h, &out->items);
            break;
          }
          case ItemKind::Picture: {
            QImage img = ci->image;
            // A path expression takes the place of the fixed picture, also when it yields no
            // picture.
            if (!ci->value.isEmpty()) {
              Value v;
              if (ReportStatus s = eval(it.line, ci->value, row, &v); !s) return s;
              img = pictureAt(displayText(v));
            }
            if (!img.isNull()) {
              // Scaled to fit the frame without distortion, from its top left corner: a 400 by 200
              // picture in a 100 by 100 frame becomes 100 by 50.
              QSizeF fit = QSizeF(img.size()).scaled(QSizeF(w, h), Qt::KeepAspectRatio);
              out->items.push_back(PlacedPicture{QRectF(QPointF(x, y), fit), img});
            }
            break;
          }
          case ItemKind::Line:
            out->items.push_back(PlacedLine{QLineF(x, y, x + w, y + h), mm(it.pen)});
            break;
          case ItemKind::Box:
            // The layout holds per cent, the placed box a fraction from 0 to 1.
            out->items.push_back(PlacedBox{QRectF(x, y, w, h), mm(it.pen), it.fill / 100});
            break;
        }
      }
      // Its shift is still passed on, so items under it keep clear of what grew above.
      if (!print) {
        // An item left out takes no room: the band keeps only its own height.
        done.push_back({mm(it.y) + h, shift});
        continue;
      }
      done.push_back({mm(it.y) + h, shift + (used - h)});
      extra = std::max(extra, shift + (used - h));
      bottom = std::max(bottom, y + used);
    }
    // Growth is added to the designed height, which keeps the blank space at the foot of the band:
    // height 100 with a growth of 30 gives 130. An item reaching below that extends the band
    // further.
    out->height = std::max(mm(b.src->height) + extra, bottom);
    return ReportStatus::success();
  }

  // A picture named by data (a setting, a field): a path of the program's
  // form, found through the path mapping. One that cannot be read prints
  // nothing and is listed in the document.
  QImage pictureAt(const QString& path) {
    if (path.isEmpty()) return QImage();
    // Failures are cached as null images too, so a missing path is looked up and listed once per
    // pass however many rows name it.
    auto it = pictures_.find(path);
    if (it == pictures_.end()) {
      const ResolvedPath where = PathMap::current().resolve(path, PathIntent::Read);
      QImage img = where.ok() ? QImage(where.native) : QImage();
      if (img.isNull()) doc_.missingPictures.push_back(path.toStdString());
      it = pictures_.emplace(path, img).first;
    }
    return it->second;
  }

  // Writes to the newest page, so anything meant for the front must be put before a reverse page
  // is added. Items are copied and lb keeps its band-relative positions.
  void put(const LaidBand& lb, double top) {
    Page& page = doc_.pages.back();
    const QPointF off(mm(lay_.marginLeft), top);
    for (Placed p : lb.items) {
      std::visit(
          [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PlacedText>) v.baseline += off;
            else if constexpr (std::is_same_v<T, PlacedLine>) v.line.translate(off);
            else v.rect.translate(off);
          },
          p);
      page.items.push_back(std::move(p));
    }
  }

  ReportStatus startPage(const ExprRow* row, bool first) {
    doc_.pages.emplace_back();
    // Only printed fronts are numbered; the reverse added in endPage doesn't raise the number.
    ++pageNo_;
    y_ = mm(lay_.marginTop);
    // Title, page header and reprinted group headers don't count as body, so a page holding only
    // these is still treated as empty.
    bodyStarted_ = false;
    if (first && title_) {
      bool ok = true;
      if (ReportStatus s = holds(title_->src->line, title_->when, row, &ok); !s) return s;
      if (ok) {
        LaidBand lb;
        if (ReportStatus s = layBand(*title_, row, &lb); !s) return s;
        put(lb, y_);
        y_ += lb.height;
      }
    }
    if (pageHeader_) {
      bool ok = true;
      if (ReportStatus s = holds(pageHeader_->src->line, pageHeader_->when, row, &ok); !s) return s;
      if (ok) {
        LaidBand lb;
        if (ReportStatus s = layBand(*pageHeader_, row, &lb); !s) return s;
        put(lb, y_);
        y_ += lb.height;
        // Remembered for freshRoom, which has to judge a page that isn't started yet.
        pageHeaderHeight_ = lb.height;
      }
    }
    // The first page has no open groups. Later pages repeat the headers of groups still open,
    // outermost first, evaluated on the row that continues there.
    if (!first)
      for (CGroup& g : groups_)
        if (g.src->reprint && g.headerShown && g.header) {
          LaidBand lb;
          if (ReportStatus s = layBand(*g.header, row, &lb); !s) return s;
          put(lb, y_);
          y_ += lb.height;
        }
    return ReportStatus::success();
  }

  ReportStatus endPage(const ExprRow* row) {
    if (pageFooter_) {
      bool ok = true;
      if (ReportStatus s = holds(pageFooter_->src->line, pageFooter_->when, row, &ok); !s) return s;
      if (ok) {
        LaidBand lb;
        if (ReportStatus s = layBand(*pageFooter_, row, &lb); !s) return s;
        // Fixed at the bottom of the body area, wherever the last band ended.
        put(lb, bodyBottom_);
      }
    }
    if (back_) {
      // The reverse of the sheet, as a page of its own.
      doc_.pages.emplace_back();
      // The reverse is added even when its condition is false and it stays empty, so fronts and
      // reverses keep alternating and renderReport can halve the page count.
      doc_.twoSided = true;
      bool ok = true;
      if (ReportStatus s = holds(back_->src->line, back_->when, row, &ok); !s) return s;
      if (ok) {
        LaidBand lb;
        if (ReportStatus s = layBand(*back_, row, &lb); !s) return s;
        put(lb, mm(lay_.marginTop));
      }
    }
    // After the footer and the reverse, so both can still print the page's totals.
    reset(ResetAt::Page);
    return ReportStatus::success();
  }

  // Places a body band. A band that does not fit the rest of the page but
  // fits a fresh one starts a new page, so its lines stay together; a band
  // taller than a fresh page fills the rest of this one and runs on over as
  // many pages as it needs, cut between text lines, each page with its
  // header and footer.
  ReportStatus place(const CBand& b, const SnapRow* row, bool detail = false) {
    bool ok = true;
    if (ReportStatus s = holds(b.src->line, b.when, row, &ok); !s) return s;
    if (!ok) return ReportStatus::success();
    LaidBand lb;
    if (ReportStatus s = layBand(b, row, &lb); !s) return s;
    // A break on a page without body would gain nothing, hence the first test; a band that
    // wouldn't fit a fresh page either is left to the cutting loop below.
    if (bodyStarted_ && y_ + lb.height > bodyBottom_ + 0.01 && lb.height <= freshRoom() + 0.01) {
      // The row moves to the new page, and so does its share of page totals:
      // the footer of this page shows them without it.
      std::vector<Decimal> withRow;
      // Only for the detail band: its row has just been added to the totals, whereas beforeRow_
      // says nothing about headers or footers.
      if (detail)
        for (size_t i = 0; i < totals_.size(); ++i) {
          withRow.push_back(totals_[i].acc);
          // Example: the page total was 100 and this row adds 20. The old page's footer prints
          // 100, endPage clears the total, and the new page starts from 120 - 100 = 20.
          if (totals_[i].src->reset == ResetAt::Page) totals_[i].acc = beforeRow_[i];
        }
      if (ReportStatus s = breakPage(lastPlaced_ ? lastPlaced_ : row, row); !s) return s;
      if (detail)
        for (size_t i = 0; i < totals_.size(); ++i)
          if (totals_[i].src->reset == ResetAt::Page) totals_[i].acc = withRow[i] - beforeRow_[i];
      // Page numbers and page totals may have changed: lay it out again.
      lb = LaidBand();
      if (ReportStatus s = layBand(b, row, &lb); !s) return s;
    }
    // Copied after the break above, which may still need the old copy for its footer. A copy is
    // needed because the caller's row is overwritten as the source moves on.
    lastCopy_ = *row;
    lastPlaced_ = &lastCopy_;
    // Also catches a band just moved here when reprinted group headers left it too little room.
    while (y_ + lb.height > bodyBottom_ + 0.01) {
      const double room = bodyBottom_ - y_;
      LaidBand rest;
      // On a page without body the cut stays above zero, so each further page takes some of the
      // band and the loop ends.
      const double cut = cutBand(lb, room, !bodyStarted_, &rest);
      put(lb, y_);
      y_ += cut;
      bodyStarted_ = true;
      if (ReportStatus s = breakPage(row, row); !s) return s;
      lb = std::move(rest);
    }
    put(lb, y_);
    y_ += lb.height;
    bodyStarted_ = true;
    return ReportStatus::success();
  }

  // Room for bands on a page that holds only its page header.
  double freshRoom() const { return bodyBottom_ - mm(lay_.marginTop) - pageHeaderHeight_; }

  // The finished page must be closed first: endPage clears the page totals before the new header
  // reads them.
  ReportStatus breakPage(const ExprRow* footerRow, const ExprRow* headerRow) {
    if (ReportStatus s = endPage(footerRow); !s) return s;
    return startPage(headerRow, false);
  }

  // Top and bottom of a placed item, band-relative units.
  static std::pair<double, double> extent(const Placed& p) {
    // Measured with the item's own font from ascent to descent, so the gap between lines is not
    // part of the text and a cut may fall there.
    if (auto* t = std::get_if<PlacedText>(&p)) {
      QFontMetricsF fm(qtFont(t->font));
      return {t->baseline.y() - fm.ascent(), t->baseline.y() + fm.descent()};
    }
    // A line may run upwards, so its ends are put in order.
    if (auto* l = std::get_if<PlacedLine>(&p)) return {std::min(l->line.y1(), l->line.y2()), std::max(l->line.y1(), l->line.y2())};
    if (auto* b = std::get_if<PlacedBox>(&p)) return {b->rect.top(), b->rect.bottom()};
    const auto& pic = std::get<PlacedPicture>(p);
    return {pic.rect.top(), pic.rect.bottom()};
  }

  // Splits `lb` so that what stays in it fits `room`: the cut moves up to
  // the top of any text line or picture it would go through (unless that
  // leaves nothing on a page that holds nothing else), lines and boxes are
  // cut in two. What lies below the cut goes to *rest, moved up by the cut.
  // Returns the height kept.
  double cutBand(LaidBand& lb, double room, bool pageEmpty, LaidBand* rest) const {
    double cut = std::max(room, 0.0);
    for (const Placed& p : lb.items) {
      if (std::holds_alternative<PlacedLine>(p) || std::holds_alternative<PlacedBox>(p)) continue;
      auto [top, bottom] = extent(p);
      // With room for 100, a text from 90 to 110 moves the cut up to 90 and goes whole to the next
      // page. An item at the very top of an empty page doesn't move it, since the next page would
      // offer no more room.
      if (top < cut - 0.01 && bottom > cut + 0.01 && (top > 0.01 || !pageEmpty)) cut = std::min(cut, top);
    }
    if (cut <= 0.01 && pageEmpty) cut = std::max(room, 1.0);  // one item taller than the page: it runs over
    std::vector<Placed> keep;
    for (Placed& p : lb.items) {
      auto [top, bottom] = extent(p);
      // Strictly through the cut means the ends differ in height, so the division below can't be
      // by zero.
      if (auto* l = std::get_if<PlacedLine>(&p); l && top < cut && bottom > cut) {
        // A line through the cut: its two parts, on each page.
        const QLineF& ln = l->line;
        // Fraction of the way from the first end to the cut: a line from 0 to 100 cut at 40 gives
        // 0.4, which also finds the right point on a slanting line.
        const double t = (cut - ln.y1()) / (ln.y2() - ln.y1());
        const QPointF mid = ln.pointAt(t);
        // Vertical positions grow downwards, so the low end is the one with the larger y.
        const QPointF lowEnd = ln.y1() > ln.y2() ? ln.p1() : ln.p2();
        const QPointF highEnd = ln.y1() > ln.y2() ? ln.p2() : ln.p1();
        keep.push_back(PlacedLine{QLineF(highEnd, mid), l->pen});
        rest->items.push_back(PlacedLine{QLineF(mid - QPointF(0, cut), lowEnd - QPointF(0, cut)), l->pen});
        continue;
      }
      if (auto* b = std::get_if<PlacedBox>(&p); b && top < cut && bottom > cut) {
        PlacedBox upper = *b, lower = *b;
        // A box from 0 to 100 cut at 40 leaves 0 to 40 here and 0 to 60 in the rest. Both parts
        // are full boxes, so each has its own frame edge at the cut.
        upper.rect.setBottom(cut);
        lower.rect.setTop(0);
        lower.rect.setBottom(b->rect.bottom() - cut);
        keep.push_back(upper);
        rest->items.push_back(lower);
        continue;
      }
      // The second test keeps an item that starts at the band's top and is taller than the page,
      // although it runs past the cut.
      if (top < cut - 0.01 || (top <= 0.01 && bottom > cut)) {
        keep.push_back(std::move(p));
        continue;
      }
      std::visit(
          [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PlacedText>) v.baseline.ry() -= cut;
            else if constexpr (std::is_same_v<T, PlacedLine>) v.line.translate(0, -cut);
            else v.rect.translate(0, -cut);
          },
          p);
      rest->items.push_back(std::move(p));
    }
    lb.items = std::move(keep);
    // A band 250 high cut at 100 leaves 150 for the next page.
    rest->height = std::max(lb.height - cut, 0.0);
    lb.height = cut;
    return cut;
  }

  const Layout& lay_;
  ExprScope scope_;
  std::vector<ExprField> fields_;
  std::vector<CTotal> totals_;
  std::vector<CGroup> groups_;
  std::optional<CBand> title_, pageHeader_, detail_, pageFooter_, summary_, back_;
  std::map<QString, QImage> pictures_;
  Document doc_;
  int pageNo_ = 0;
  int pageCount_ = 0;
  // In units from the top of the page: where the next band goes, where the body must end, and the
  // height of the last page header printed.
  double y_ = 0, bodyBottom_ = 0, pageHeaderHeight_ = 0;
  // True once a body band, or a part of one, stands on the current page.
  bool bodyStarted_ = false;
  SnapRow lastCopy_;
  // Null until the first body band is placed, then points at lastCopy_.
  const SnapRow* lastPlaced_ = nullptr;
  std::vector<Decimal> beforeRow_;  // every total before the current row was taken in
};

}  // namespace

namespace {

// The word must be given in lower case. This is a plain substring search that also hits literal
// texts; a false hit only costs another pass.
bool mentions(const std::string& text, std::string_view word) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(word) != std::string::npos;
}

// Whether any expression of the layout asks for the number of pages.
bool usesPageCount(const Layout& lay) {
  constexpr std::string_view word = "_pagecount";
  for (const Band& b : lay.bands) {
    if (mentions(b.when, word)) return true;
    for (const Item& it : b.items)
      if (mentions(it.content, word) || mentions(it.when, word)) return true;
  }
  for (const Total& t : lay.totals)
    if (mentions(t.value, word) || mentions(t.when, word)) return true;
  return false;
}

}  // namespace

ReportStatus renderReport(const Layout& layout, RowSource& rows, const ExprScope* program, Document* out) {
  ensureFonts();
  Document doc;
  int count = 0;
  // "Page x of y" needs y before the first page is filled: the pages are
  // laid out again with the count of the pass before, until it holds (a
  // count may change a wrap and so the count, hence more than one pass).
  for (int pass = 0; pass < 4; ++pass) {
    // A fresh renderer for each pass, since totals, page number and document are used up by a run.
    Renderer r(layout, program, count);
    // Each pass reads the rows again from the start, so the source must be able to restart.
    if (ReportStatus s = r.compile(rows.fields()); !s) return s;
    doc = Document();
    if (ReportStatus s = r.run(rows, &doc); !s) return s;
    // With reverses, 6 pages are 3 sheets and the count is 3.
    const int pages = static_cast<int>(doc.pages.size()) / (doc.twoSided ? 2 : 1);
    // A report of 5 pages runs twice: the first pass, told 0, yields 5, and the second, told 5,
    // yields 5 again. If the count doesn't settle, the fourth pass is used as it is.
    if (!usesPageCount(layout) || pages == count) break;
    count = pages;
  }
  *out = std::move(doc);
  return ReportStatus::success();
}

// Compiles without reading rows, so it reports bad expressions, bad total names and unreadable
// fixed pictures, but not errors that appear only with data.
ReportStatus checkLayout(const Layout& layout, const std::vector<ExprField>& fields, const ExprScope* program) {
  Renderer r(layout, program);
  return r.compile(fields);
}

}  // namespace till::report
