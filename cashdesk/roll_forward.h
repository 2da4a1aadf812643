#pragma once
// The desks' morning balances carried forward to today.

#include <functional>

#include "platform/base/date.h"
#include "platform/base/decimal.h"
#include "platform/tables/table.h"

namespace till::cashdesk {

// Takes the whole-table lock of `table` for a change that other
// workstations must not interleave. True when held; false, after telling the
// user, when it could not be had.
using TableLocker = std::function<bool(tables::Table& table)>;

// The whole-table lock of `table`, an open table of a work area, tried as
// long as the engine tries its automatic locks; when another workstation
// keeps it all that time, tells the user "Dane są w tej chwili zmieniane na
// innym stanowisku, spróbuj ponownie..." and gives false. The selected work
// area is put back.
bool lockSharedTable(tables::Table& table);

// The daily roll-forward over the tables open under the aliases STK
// (STAN_KAS) and OPK (OPER_KAS). For each desk 1 to 24: a desk without any
// morning balance gets (desk, today, 0.00); then, while the desk's newest
// balance is dated before today, the next day's balance is appended: that
// balance plus the day's cash-effective operations of the desk (deleted
// rows not read). A newest balance with an empty date counts as
// yesterday's. A desk already at today, or dated later, gets nothing.
//
// STAN_KAS stays locked through `lock` while the roll-forward looks and
// appends, so that two workstations store each day once. True when every
// desk is done; false when the lock was not had (nothing appended) or a
// write failed (the failure went to the error handler; the rows appended
// before it stay, each a correct balance). Afterwards STAN_KAS stands in
// descending, OPER_KAS in ascending order of tag 1, and the lock is
// released. The selected work area is put back.
bool ref_st_kas(const Date& today, const TableLocker& lock = lockSharedTable);

// The morning balance that the day sheet shows for desk `desk` on `day`
// (tables under the aliases STK and OPK): the stored one when the day has
// a row. Otherwise, with STAN_KAS locked through `lock`:
// - a desk without any row, or a day before its earliest row, stores
//   (desk, day, 0.00) (never a day after today: that desk gets today's row
//   and the later day is carried forward from it, shown only);
// - any other day is carried forward from the nearest earlier row by the
//   daily rule (the morning plus that day's cash-effective operations),
//   storing each missing day up to `day` but none after `today`, so that
//   the daily roll-forward, which goes on from a desk's newest row, is
//   never stopped by a row in the future.
// More than 10000 days to carry shows "W wolnej chwili wykonaj odtwarzanie
// stanu kasy (podejrzewam, że dłubałeś przy dacie systemowej)" titled
// "Stan kasy wymaga weryfikacji" and stops there (what was stored stays);
// the balance reached is given. Without the lock the same figure is
// computed and nothing is stored. A failed write went to the error handler;
// the rows stored before it stay, each a correct balance. The selected
// work area stays; the tables are left in ascending order of tag 1.
struct DayBalance {
  Decimal amount;
  bool complete = true;  // false: stopped at the 10000-day bound or a failure
};
DayBalance dayBalance(int desk, const Date& day, const Date& today, const TableLocker& lock = lockSharedTable);

// The opening-balance reset of desk `desk`: its morning of `from` becomes
// `amount` and every later morning up to `today` the previous one plus the
// previous day's cash-effective operations; afterwards the desk has exactly
// one row for each day from `from` to `today` and no other. The amounts are
// computed first; then each day's row is rewritten or appended, and only
// then are the desk's other rows (before `from`, after `today`, undated,
// second rows of a day) deleted, so a stop at any moment leaves every day
// that had a row with one, and a second run gives the rows of an
// uninterrupted one. Other desks are not touched. False, with nothing
// changed, when `from` is after `today` or the desk is outside 1..24, or
// when the lock was not had (told by it); false after a failed write (gone
// to the error handler). STAN_KAS is locked through `lock` throughout.
bool resetBalances(int desk, const Date& from, const Decimal& amount, const Date& today,
                   const TableLocker& lock = lockSharedTable);

// Called after each row the reset writes (rewritten, appended or deleted);
// the crash tests stop a workstation there. Empty: nothing.
void setBalanceWriteObserver(std::function<void()> observer);

}  // namespace till::cashdesk
