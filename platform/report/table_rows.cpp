#include "platform/report/row_source.h"
#include "platform/tables/table.h"

namespace till::report {
namespace {

ValueType exprType(const tables::FieldDesc& f) {
  switch (f.type) {
    case 'N': case 'F': case 'I': case 'Y': case 'B': return ValueType::Number;
    case 'D': return ValueType::Date;
    case 'T': return ValueType::DateTime;
    case 'L': return ValueType::Logical;
    default: return ValueType::Text;
  }
}

class ViewRow final : public ExprRow {
 public:
  explicit ViewRow(const tables::Table& t) : t_(t) {}
  Value field(int index) const override { return t_.value(index); }
  int64_t recno() const override { return t_.recno(); }
  bool deleted() const override { return t_.deleted(); }

 private:
  const tables::Table& t_;
};

class TableRows final : public RowSource {
 public:
  TableRows(tables::Table& t, Rows which) : t_(t), which_(which), row_(t) {}

  std::vector<ExprField> fields() const override {
    std::vector<ExprField> out;
    for (int i = 0; i < t_.fieldCount(); ++i) {
      const tables::FieldDesc& f = t_.field(i);
      out.push_back({f.name, exprType(f), f.isMemo() ? 0 : f.width, f.decimals});
    }
    return out;
  }

  ReportStatus start() override {
    if (which_ == Rows::Current) {
      done_ = t_.eof();
      return ReportStatus::success();
    }
    if (!t_.goTop()) return ReportStatus::failure("Nie mogę przejść do pierwszego wiersza tabeli " + t_.path());
    done_ = t_.eof();
    return ReportStatus::success();
  }
  bool atEnd() const override { return done_; }
  const ExprRow& row() const override { return row_; }
  ReportStatus next() override {
    if (which_ == Rows::Current) {
      done_ = true;
      return ReportStatus::success();
    }
    if (!t_.skip(1)) return ReportStatus::failure("Nie mogę przejść do następnego wiersza tabeli " + t_.path());
    done_ = t_.eof();
    return ReportStatus::success();
  }

 private:
  tables::Table& t_;
  Rows which_;
  ViewRow row_;
  bool done_ = true;
};

}  // namespace

std::unique_ptr<RowSource> tableRows(tables::Table& table, Rows which) {
  return std::make_unique<TableRows>(table, which);
}

}  // namespace till::report
