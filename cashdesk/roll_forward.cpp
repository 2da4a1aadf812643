#include "cashdesk/roll_forward.h"

#include <optional>

#include "cashdesk/journal.h"
#include "platform/tables/workareas.h"
#include "siblings/locks.h"

namespace till::cashdesk {

using namespace till::tables;

namespace {

// The desk as the tags hold it: right-aligned in two places.
std::string deskKey(int desk) {
  std::string s = std::to_string(desk);
  if (s.size() < 2) s.insert(0, " ");
  return s;
}

struct Newest {
  Date date;  // empty for an undated row
  Decimal amount;
};

// The desk's newest balance: the last row of the desk in ascending order of
// tag 1 that is not deleted (an undated row sorts before the dated ones).
Status newestOf(Table& stk, int desk, std::optional<Newest>* out) {
  out->reset();
  Status st = stk.seekKey(deskKey(desk + 1), true);
  if (!st.isOk()) return st;
  st = stk.eof() ? stk.goBottom() : stk.skip(-1);
  if (!st.isOk()) return st;
  const int kasa = stk.fieldIndex(balance::kKasa), data = stk.fieldIndex(balance::kData),
            kwota = stk.fieldIndex(balance::kKwota);
  while (!stk.bof() && !stk.eof()) {
    const RowView row = stk.row();
    const std::optional<Decimal> k = row.number(kasa);
    if (!k || *k != Decimal::fromInt(desk)) return Status::ok();
    if (!row.deleted()) {
      const Value d = row.field(data);
      *out = Newest{d.type() == ValueType::Date ? d.asDate() : Date(), row.number(kwota).value_or(Decimal())};
      return Status::ok();
    }
    st = stk.skip(-1);
    if (!st.isOk()) return st;
  }
  return Status::ok();
}

Status dayEffect(Table& opk, int desk, const Date& day, Decimal* sum) {
  const std::string key = deskKey(desk) + day.toText();
  Status st = opk.seekKey(key, true);
  if (!st.isOk()) return st;
  const int kasa = opk.fieldIndex(oper::kKasa), data = opk.fieldIndex(oper::kData);
  while (!opk.eof()) {
    const RowView row = opk.row();
    const Value d = row.field(data);
    if (row.number(kasa).value_or(Decimal::fromInt(-1)) != Decimal::fromInt(desk) ||
        d.type() != ValueType::Date || !(d.asDate() == day))
      break;
    if (!row.deleted()) *sum += cashEffect(row);
    st = opk.skip(1);
    if (!st.isOk()) return st;
  }
  return Status::ok();
}

Status append(Table& stk, int desk, const Date& day, const Decimal& amount) {
  Status st = stk.appendBlank();
  if (st.isOk())
    st = stk.replaceRow({{stk.fieldIndex(balance::kKasa), Value::number(Decimal::fromInt(desk))},
                         {stk.fieldIndex(balance::kData), Value::date(day)},
                         {stk.fieldIndex(balance::kKwota), Value::number(amount)}});
  if (st.isOk()) st = stk.flush();
  return st;
}

Status rollDesk(Table& stk, Table& opk, int desk, const Date& today) {
  std::optional<Newest> newest;
  Status st = newestOf(stk, desk, &newest);
  if (!st.isOk()) return st;
  if (!newest) {
    st = append(stk, desk, today, Decimal());
    if (!st.isOk()) return st;
  }
  for (;;) {
    st = newestOf(stk, desk, &newest);
    if (!st.isOk() || !newest) return st;
    const Date d = newest->date.isEmpty() ? today.addDays(-1) : newest->date;
    if (!(d < today)) return Status::ok();
    Decimal b = newest->amount;
    st = dayEffect(opk, desk, d, &b);
    if (st.isOk()) st = append(stk, desk, d.addDays(1), b);
    if (!st.isOk()) return st;
  }
}

}  // namespace

bool lockSharedTable(Table& table) {
  WorkAreas& areas = workAreas();
  const int before = areas.selected();
  int area = 0;
  for (int n = 1; n <= WorkAreas::kMaxAreas && area == 0; ++n)
    if (areas.table(n) == &table) area = n;
  if (area == 0) return false;
  areas.select(area);
  const bool had = siblings::lockTableOrTell();
  areas.select(before);
  return had;
}

bool ref_st_kas(const Date& today, const TableLocker& lock) {
  WorkAreas& areas = workAreas();
  Table* stk = areas.byAlias("STK");
  Table* opk = areas.byAlias("OPK");
  if (!stk || !opk) return false;
  if (!lock(*stk)) return false;
  bool done = stk->setOrder(kDeskDateTag).isOk() && opk->setOrder(kDeskDateTag).isOk();
  for (int desk = kFirstDesk; done && desk <= kLastDesk; ++desk) done = rollDesk(*stk, *opk, desk, today).isOk();
  // The orders other readers find; a failure here went to the handler and
  // leaves the stored balances as they are.
  static_cast<void>(stk->setOrder(kDeskDateTag, true));
  static_cast<void>(opk->setOrder(kDeskDateTag));
  stk->unlock();
  return done;
}

}  // namespace till::cashdesk
