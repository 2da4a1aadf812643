#pragma once
// The program-wide variables: one memory-variable store that every part of
// the program reads and writes as its globals (settings families, the logged
// user, the installation data, the mailboxes of the pickers, shared work
// values), plus the few globals a store cannot hold (arrays, a window
// reference) and the flags that look like settings but are not.
//
// Texts are Windows-1250 bytes. Names are looked up without regard to letter
// case. The reading accessors never fail: a missing variable, or one of
// another type, reads as the empty value of the type asked for. The setters
// either set the value or, for a name that cannot name a variable, change
// nothing and answer false. Everything here is for the GUI thread; nothing
// throws.

#include <QPointer>
#include <QObject>
#include <QString>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/decimal.h"
#include "platform/base/value.h"
#include "platform/memvars/memstore.h"

namespace till::globals {

// The one store of the run.
MemStore& store();

// Empties the store and the other globals (a fresh run; tests use it).
void reset();

// Typed reads. text() gives "" for a missing or non-text variable, number()
// 0, date() the empty date, logical() false.
std::string text(std::string_view name);
QString qtext(std::string_view name);  // text() as Unicode, for the screen
Decimal number(std::string_view name);
int64_t integer(std::string_view name);  // number() truncated
Date date(std::string_view name);
bool logical(std::string_view name);
bool exists(std::string_view name);
// The type of the variable, Null when there is none.
ValueType typeOf(std::string_view name);

// Typed writes: create the variable or replace its value and type. A number
// gets `width` and `decimals` (the decimals of the value itself when
// `decimals` is negative). False, nothing changed, for a bad name or width.
bool setText(std::string_view name, std::string_view value);
bool setNumber(std::string_view name, const Decimal& value, int width = 10, int decimals = -1);
bool setInt(std::string_view name, int64_t value);
bool setDate(std::string_view name, const Date& value);
bool setLogical(std::string_view name, bool value);
bool setValue(std::string_view name, const Value& value);

// True for a name the program keeps as a global of its own (the logged user,
// the installation data, the mailboxes, the work values, the version
// constants) or as one of the flags outside the families (`fisk_ek`,
// `kas_obj`, `scr_800`): no settings file may set such a name, and no
// family save writes it even when it matches the family's pattern.
bool isProgramGlobal(std::string_view name);

// The logged-user variables as they are before the first log-in: names and
// rights empty, the warehouse list empty, `has_kasa` 1, `has_prac` 0,
// `has_folder` "c:\".
void declareLoggedUser();

// The mailboxes and shared work values with their start values; the dates
// among them are `today`. `sys_dir` and `cur_dir` are left to the main
// program.
void declareWorkGlobals(const Date& today);

// The globals a store cannot hold, and the flags kept out of the families.
struct Others {
  bool fisk_ek = false;   // collect printer lines instead of printing; nothing sets it
  bool scr_800 = false;   // nothing reads it
  QPointer<QObject> kas_obj;  // the open cash window, when there is one
  // Lines of the fiscal receipt being prepared (5,000 rows of 4 values, Null
  // while unused); `lp_fisk` in the store counts the rows in use.
  std::vector<std::array<Value, 4>> tb_fisk = std::vector<std::array<Value, 4>>(5000);
};
Others& others();

}  // namespace till::globals
