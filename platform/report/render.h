#pragma once
// Renders a layout over a row source into a Document (document.h).
//
// Every expression of the layout is compiled before the first row is read,
// against a scope made of
//   - the fields of the row source (bare names),
//   - the layout's running sums and counts, by their names (exact decimals),
//   - _pageno, the number of the page being filled (from 1), and
//     _pagecount, the number of pages (the pages are laid out again until
//     it holds, when any expression asks for it),
//   - and, through the parent scope the caller gives, the program's memory
//     variables, registered values and functions (amounts in words and the
//     like) and other open tables under their aliases.
// A compile error gives a message naming the layout, the line and the
// expression; an evaluation error does the same. Either way *out is left
// unchanged: a report prints whole or not at all.
//
// How the bands are used:
//   title         once, at the top of the first page
//   page-header   at the top of every page (after the title on the first)
//   group-header  when the value of its group's expression changes (and
//                 for the first row); an outer group's change restarts
//                 every inner group
//   detail        once per row
//   group-footer  after the last row of a group, evaluated on that row
//   summary       after the last row, evaluated on it
//   page-footer   at the bottom of every page, on the last row placed
//   back          on a page of its own after every page (the reverse of
//                 the sheet; the document is then two-sided)
// A group marked newpage starts every group after the first on a new page;
// one marked reprint has its header printed again below the page header
// of a page that a break starts within the group.
// A band that does not fit above the page footer starts a new page when it
// fits a fresh one, so its lines stay together; a band taller than that
// fills the rest of the page and runs on over the next pages, cut between
// text lines (lines and boxes are cut in two), each page with its header
// and footer. Bands and items
// with a when= condition print only where it holds; an item left out takes
// no room. A field with grow takes every line its text needs, items below
// it move down and its band grows. Sums and counts take in a row
// before its detail band is placed, so a count numbers the rows; they
// restart where their reset says (a page total after the page footer, a
// group total after its footer).
//
// A picture named by data (a path of the program's form, resolved through
// the drive mapping) that cannot be read prints nothing and is listed in
// Document::missingPictures; a fixed picture file that cannot be read
// refuses the layout.
//
// An empty source still gives one page with the title, the headers, the
// summary and the footer, its fields read as blanks.

#include "platform/report/document.h"
#include "platform/report/layout.h"
#include "platform/report/row_source.h"
#include "platform/tables/expr.h"

namespace till::report {

// Renders `layout` over `rows` (started from its first row) into *out.
// `program` may be nullptr. Needs a QGuiApplication.
ReportStatus renderReport(const Layout& layout, RowSource& rows, const ExprScope* program, Document* out);

// Checks that every expression of the layout compiles over `fields` and
// `program`, without rendering anything.
ReportStatus checkLayout(const Layout& layout, const std::vector<ExprField>& fields, const ExprScope* program);

}  // namespace till::report
