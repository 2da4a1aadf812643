/*
 * Keeps one balance row per desk and day in STK, the amount a desk holds before that day's journal
 * rows, and gets the next day's amount by adding the day's effects from OPK. ref_st_kas extends
 * every desk up to today, dayBalance answers for one day and fills the gap before it, and
 * resetBalances rewrites a desk's rows from a given amount. The helpers seek by desk and date, so
 * the entry points set kDeskDateTag on both tables before calling them. They move the record
 * pointers of the shared tables, and rows are written only while the caller's locker holds STK.
 */
#include "cashdesk/roll_forward.h"

#include <map>
#include <optional>
#include <vector>

#include "cashdesk/journal.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/locks.h"

namespace till::cashdesk {

using namespace till::tables;

namespace {

// Days the day sheet carries a balance over at most.
constexpr int64_t kMostDaysCarried = 10000;

std::function<void()>& writeObserver() {
  static std::function<void()> o;
  return o;
}

// Called after each write attempt of resetBalances, also a failed one; with no observer set it
// does nothing.
void wrote() {
  if (writeObserver()) writeObserver()();
}

// The desk as the tags hold it: right-aligned in two places.
std::string deskKey(int desk) {
  std::string s = std::to_string(desk);
  // Desk 5 becomes " 5", which sorts before "10"; a bare "5" would sort after it.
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
  // Aims just past the desk: for desk 3 it seeks " 4" and steps back one row. With no later key
  // the seek ends at eof, and the bottom row is the candidate.
  Status st = stk.seekKey(deskKey(desk + 1), true);
  if (!st.isOk()) return st;
  st = stk.eof() ? stk.goBottom() : stk.skip(-1);
  if (!st.isOk()) return st;
  const int kasa = stk.fieldIndex(balance::kKasa), data = stk.fieldIndex(balance::kData),
            kwota = stk.fieldIndex(balance::kKwota);
  while (!stk.bof() && !stk.eof()) {
    const RowView row = stk.row();
    const std::optional<Decimal> k = row.number(kasa);
    // A desk without live rows runs into another desk's row or the top of the table; that is a
    // success with `out` left empty, not an error.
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

// Adds to `sum` rather than setting it, so a caller passes in the morning balance and gets the
// next morning's back. After a failed skip `sum` may hold part of the day.
Status dayEffect(Table& opk, int desk, const Date& day, Decimal* sum) {
  const std::string key = deskKey(desk) + day.toText();
  Status st = opk.seekKey(key, true);
  if (!st.isOk()) return st;
  const int kasa = opk.fieldIndex(oper::kKasa), data = opk.fieldIndex(oper::kData);
  while (!opk.eof()) {
    const RowView row = opk.row();
    const Value d = row.field(data);
    // A row without a desk number reads as -1 and ends the walk like a row of another desk.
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

struct Stored {
  uint32_t recno;
  Date date;  // empty for an undated row
  Decimal amount;
};

// Every live row of the desk in ascending order of tag 1 (undated first).
Status rowsOfDesk(Table& stk, int desk, std::vector<Stored>* out) {
  out->clear();
  Status st = stk.seekKey(deskKey(desk), true);
  const int kasa = stk.fieldIndex(balance::kKasa), data = stk.fieldIndex(balance::kData),
            kwota = stk.fieldIndex(balance::kKwota);
  while (st.isOk() && !stk.eof()) {
    const RowView row = stk.row();
    if (row.number(kasa).value_or(Decimal::fromInt(-1)) != Decimal::fromInt(desk)) break;
    if (!row.deleted()) {
      const Value d = row.field(data);
      out->push_back({stk.recno(), d.type() == ValueType::Date ? d.asDate() : Date(),
                      row.number(kwota).value_or(Decimal())});
    }
    st = stk.skip(1);
  }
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
    // An undated row is newest only when the desk has no live dated one; its amount is then taken
    // as yesterday's, so one pass yields today's row.
    const Date d = newest->date.isEmpty() ? today.addDays(-1) : newest->date;
    // Also ends the loop when the newest row lies after today; nothing is written then.
    if (!(d < today)) return Status::ok();
    Decimal b = newest->amount;
    st = dayEffect(opk, desk, d, &b);
    if (st.isOk()) st = append(stk, desk, d.addDays(1), b);
    if (!st.isOk()) return st;
  }
}

}  // namespace

// The lock call takes no table and works on the selected area, so the table's area is selected for
// it and the previous selection put back, whether or not the lock was had. A table open in no area
// answers false.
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
  // The first desk that fails ends the loop; rows already appended for earlier desks stay.
  for (int desk = kFirstDesk; done && desk <= kLastDesk; ++desk) done = rollDesk(*stk, *opk, desk, today).isOk();
  // The orders other readers find; a failure here went to the handler and
  // leaves the stored balances as they are.
  static_cast<void>(stk->setOrder(kDeskDateTag, true));
  static_cast<void>(opk->setOrder(kDeskDateTag));
  stk->unlock();
  return done;
}

DayBalance dayBalance(int desk, const Date& day, const Date& today, const TableLocker& lock) {
  WorkAreas& areas = workAreas();
  Table* stk = areas.byAlias("STK");
  Table* opk = areas.byAlias("OPK");
  if (!stk || !opk || day.isEmpty()) return {Decimal().rescale(2), false};
  if (!stk->setOrder(kDeskDateTag).isOk() || !opk->setOrder(kDeskDateTag).isOk()) return {Decimal(), false};
  std::vector<Stored> rows;
  auto stored = [&](const Date& d) -> const Stored* {
    for (const Stored& r : rows)
      if (r.date == d) return &r;
    return nullptr;
  };
  if (!rowsOfDesk(*stk, desk, &rows).isOk()) return {Decimal(), false};
  if (const Stored* r = stored(day)) return {r->amount, true};

  // A row is missing: look again under the lock, which another
  // workstation filling the same day may have held.
  const bool locked = lock(*stk);
  // When the lock is refused the balance is still worked out, from the rows read before, but
  // nothing is stored.
  if (locked && !rowsOfDesk(*stk, desk, &rows).isOk()) {
    stk->unlock();
    return {Decimal(), false};
  }
  // Undated rows sort first and would otherwise pass for the earliest day in rows.front().
  std::erase_if(rows, [](const Stored& r) { return r.date.isEmpty(); });
  DayBalance out;
  bool writing = locked;
  auto store = [&](const Date& d, const Decimal& amount) {
    // Days after today are computed for the answer but never stored.
    if (!writing || today < d) return;
    if (!append(*stk, desk, d, amount).isOk()) writing = out.complete = false;
  };
  if (const Stored* r = stored(day)) {
    out.amount = r->amount;
  } else {
    Date from;
    Decimal b;
    if (rows.empty() || day < rows.front().date) {
      // No row precedes the day, so the desk starts from zero on the day itself, or on today when
      // the day asked for is later.
      const Date first = day < today ? day : today;
      store(first, Decimal());
      from = first;
    } else {
      const Stored* nearest = &rows.front();
      // The rows ascend by date, so the last match is the closest earlier day, and no dated row
      // lies between it and `day`.
      for (const Stored& r : rows)
        if (r.date < day) nearest = &r;
      from = nearest->date;
      b = nearest->amount;
    }
    // A gap of exactly 10000 days is still carried; at 10001 the nearest row's amount is returned
    // with complete false.
    if (day.julian() - from.julian() > kMostDaysCarried) {
      ui::current().message(cp1250::fromUtf8("W wolnej chwili wykonaj odtwarzanie stanu kasy (podejrzewam, że "
                                             "dłubałeś przy dacie systemowej)"),
                            cp1250::fromUtf8("Stan kasy wymaga weryfikacji"), ui::Icon::Warning, ui::Buttons::Ok);
      out.complete = false;
    } else {
      for (Date d = from; d < day && out.complete; d = d.addDays(1)) {
        if (!dayEffect(*opk, desk, d, &b).isOk()) {
          out.complete = false;
          break;
        }
        store(d.addDays(1), b);
      }
    }
    out.amount = b.rescale(2);
  }
  if (locked) stk->unlock();
  return out;
}

// `amount` is the balance on the morning of `from`. Rows of the desk outside `from` to today,
// undated ones included, end up deleted.
bool resetBalances(int desk, const Date& from, const Decimal& amount, const Date& today, const TableLocker& lock) {
  WorkAreas& areas = workAreas();
  Table* stk = areas.byAlias("STK");
  Table* opk = areas.byAlias("OPK");
  if (!stk || !opk || desk < kFirstDesk || desk > kLastDesk || from.isEmpty() || today < from) return false;
  if (!lock(*stk)) return false;
  bool ok = stk->setOrder(kDeskDateTag).isOk() && opk->setOrder(kDeskDateTag).isOk();

  // Every morning first, from the journal alone.
  std::vector<Decimal> mornings;
  // With 100.00 on the 3rd, effects of +20.00 and -5.00 and today the 5th, the mornings are
  // 100.00, 120.00 and 115.00. A journal read that fails here stops the work before any row is
  // changed.
  Decimal b = amount;
  for (Date d = from; ok && !(today < d); d = d.addDays(1)) {
    mornings.push_back(b);
    ok = dayEffect(*opk, desk, d, &b).isOk();
  }
  std::vector<Stored> rows;
  ok = ok && rowsOfDesk(*stk, desk, &rows).isOk();

  // Then each day's row, the first one of the day kept.
  std::map<int64_t, const Stored*> kept;
  // try_emplace ignores a second row of the same day, which the last loop then deletes. The map
  // points into `rows`, so that vector must not change from here on.
  for (const Stored& r : rows)
    if (!r.date.isEmpty() && !(r.date < from) && !(today < r.date)) kept.try_emplace(r.date.julian(), &r);
  for (size_t i = 0; ok && i < mornings.size(); ++i) {
    const Date d = from.addDays(static_cast<int64_t>(i));
    const auto k = kept.find(d.julian());
    if (k == kept.end()) {
      ok = append(*stk, desk, d, mornings[i]).isOk();
      // A day whose stored amount already matches is neither written nor reported.
      wrote();
    } else if (k->second->amount != mornings[i]) {
      ok = stk->goTo(k->second->recno).isOk() && stk->replace(balance::kKwota, Value::number(mornings[i])).isOk() &&
           stk->flush().isOk();
      wrote();
    }
  }

  // Only then the rows no day keeps.
  for (const Stored& r : rows) {
    // Deleting last means a stop before this point leaves surplus rows rather than days without
    // one. Rows appended above are not in `rows` and so are not touched.
    if (!ok) break;
    const auto k = r.date.isEmpty() ? kept.end() : kept.find(r.date.julian());
    if (k != kept.end() && k->second == &r) continue;
    ok = stk->goTo(r.recno).isOk() && stk->deleteRow().isOk() && stk->flush().isOk();
    wrote();
  }
  stk->unlock();
  return ok;
}

void setBalanceWriteObserver(std::function<void()> observer) { writeObserver() = std::move(observer); }

}  // namespace till::cashdesk
