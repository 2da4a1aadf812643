#pragma once
// The desks' morning balances carried forward to today.

#include <functional>

#include "platform/base/date.h"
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

}  // namespace till::cashdesk
