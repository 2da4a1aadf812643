#pragma once
// The table engine: DBF tables with FPT memos and database containers, opened
// in place on a shared folder beside the family's Windows programs.
//
// Usage in brief:
//
//   using namespace till::tables;
//   setErrorHandler([](const ErrorInfo& e) { ...; return Answer::Continue; });
//
//   WorkAreas& wa = workAreas();            // the program-wide set
//   wa.select(11);
//   if (!wa.use("/data/OPER_KAS.DBF", Access::Shared, "OPK")) {
//     // the handler has seen the error; 24: wa.areaOf("OPK") holds the alias
//   }
//   Table& t = *wa.current();
//   if (t.appendBlank()) {                  // new row current and locked
//     if (Status s = t.replace("KWOTA", Value::number(*Decimal::parse("12.50"))); !s)
//       if (s.tooWide()) { /* show the program's own message */ }
//     t.unlock();
//   }
//   t.setFilter([](const RowView& r) { return !r.deleted(); });
//   for (Status s = t.goTop(); s && !t.eof(); s = t.skip()) { t.value("KWOTA"); }
//   t.scan({}, [&](const RowView& r) { sum += *r.number(3); return true; });
//
// Pieces: fs.h (file system and locks, a fault-injecting wrapper for tests),
// errors.h (the handler and the error numbers), codepage.h, dbf_format.h and
// fpt_format.h (pure format codecs), table.h (one open table or cursor),
// workareas.h (areas and aliases), transfer.h (copy to / append from /
// select into cursor), dbc.h (database containers), lock_offsets.h.

#include "platform/tables/codepage.h"
#include "platform/tables/dbc.h"
#include "platform/tables/dbf_format.h"
#include "platform/tables/errors.h"
#include "platform/tables/fpt_format.h"
#include "platform/tables/fs.h"
#include "platform/tables/lock_offsets.h"
#include "platform/tables/table.h"
#include "platform/tables/transfer.h"
#include "platform/tables/workareas.h"
