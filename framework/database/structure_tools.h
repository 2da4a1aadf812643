#pragma once
// The passes of the database structure tools: the structure verification
// that creates the container and missing tables and converts tables whose
// stored layout differs from the definition (framework/database/schema.h), the
// passes that drop and build the index tags, and the packing.
//
// All of them work in the data folder (the current folder when `folder` is
// ""), need the database and every table to themselves, and report through
// the Ui service (wait texts and messages) and the error handler.
//
// Safety: a table or the container that cannot be opened exclusively is
// left as it is and the pass goes on with the next one. Before a conversion
// or the packing replaces a table, its table, memo and index files are
// copied byte for byte under a backup name (the table's name, "_" and four
// digits, never overwriting anything); the new table is written beside the
// old one under a work name and takes the table's place only once it is
// complete, synced and holds the expected number of rows. A stop at any
// moment leaves the old table whole, or the new one whole (a swap that
// reached its commit point is finished by the table engine's next opening).
// A value that does not fit its changed field stops that table's conversion
// with a message naming table, row and field; the table stays unchanged.
// Nothing here throws.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "framework/database/schema_create.h"

namespace till::framework {

// The structure verification: closes every database, erases the stand-alone
// ".idx" files of the data folder, rebuilds the container when one of its
// three files is missing (attaching every existing table), then runs its
// pass (check every table, drop and build every tag, write VERSION.MEM with
// the program's version) and repeats it while the error handler raised
// rep_this, five passes at most. Tags are dropped and built only on tables
// in the current layout; tags the list does not name are dropped, so that
// the listed ones keep their numbers; an index that refuses a drop is set
// aside (beside byte copies of the table's files) and built anew. A pass
// that leaves any table unconverted or unchecked, or any listed tag
// unbuilt, writes no version: Incomplete, after a message naming each
// table and tag; the tags of such a table, and those after a tag that
// failed, stay as they were. NoDefinition when a table of the list had no
// definition: its message was shown and the program must end at once. A
// container in use elsewhere changes nothing (message shown; Incomplete).
// Leaves every database closed.
enum class StructResult { Done, Incomplete, NoDefinition };
StructResult wer_struc();

// Checks every table of the table list in order, with glob_err true around
// each check and false afterwards; the table name is the wait text in full
// mode. Stops after a table without a definition.
void test_dbf(const std::string& folder, bool full, bool special);

// Checks one table: creates it when its file is missing; converts it when its
// stored field list (name, type, width and decimals, in order) differs from
// the definition, carrying the rows that are not marked deleted over by field
// name through the rename map; keeps it otherwise. The table ends up listed
// by the database of the running pass (when one is open). Returns "".
std::string test_dbf2(std::string_view table, const std::string& folder, bool special);

// One pass over the tag list: drops (TagPass::Drop) or builds
// (TagPass::Create) every listed tag through kontrola, with its wait texts.
// Returns how many entries were handed on.
int inde_dbf(TagPass mode, const std::string& folder);

// One entry of the tag list in the mode of the running pass (inde_dbf sets
// it; Create when called alone). A table the database does not list is
// skipped; one that cannot be opened exclusively is skipped with the message
// "Nie mogę otworzyć pliku: ..." titled "Operacja nie powiodła się". While a
// tag is built, ERROR_I.MEM in the data folder names it in `kli_tmp`.
void kontrola(std::string_view table, std::string_view tag, std::string_view key);

// The tag rebuild on its own: opens the container exclusively, drops every
// listed tag and builds the whole tag list anew, with the rules of the
// verification's tag passes. False, after a message, when the container
// cannot be opened exclusively (nothing changed) or a table or tag was left
// as it was. Leaves the container closed.
bool rebuild_tags();

// Packs every existing table of the list that can be opened exclusively:
// its rows not marked deleted are written into a new table beside it (memo
// compacted), which then takes its place, and its tags are built anew.
// Header validation is off meanwhile and put back afterwards.
void pack_dat();

// Attaches every existing table of the list to the container ZORU of the
// folder (which must exist), after clearing the table's link to whatever
// container it named; tables it lists already are left. Header validation
// is off meanwhile and put back afterwards.
void dod_bazy(const std::string& folder);

// How the passes wait (half a second before a tag pass, a hundredth of a
// second for the display). Tests replace it; an empty function brings back
// the real wait.
void setStructPause(std::function<void(std::chrono::milliseconds)> pause);

// Test hook: called at the named points of a table replacement ("row" after
// each row written into the new table, "rows-written" once the new table is
// complete and checked, "committed" once the swap passed its commit point)
// and of a tag build ("tag" once ERROR_I.MEM names the tag). Empty: nothing
// is called.
void setStructStopHook(std::function<void(std::string_view point)> hook);

}  // namespace till::framework
