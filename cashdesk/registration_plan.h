#pragma once
// Registrations that survive a stop: every write of one registration (the
// sibling document, its payment row, the journal rows, the balances, an
// outside step, the prints) planned first as data, kept in a recovery
// record, then done in order, each marked done once it is on the disk.
//
// A recovery record is one small file in the data folder's subfolder "rej"
// ("<id>.rej", beside it "<id>.lck", which its process keeps locked while
// it works). It holds the workstation, user, time, system, data folder, the
// rows the registration names, and every step with its values, so that any
// workstation can finish it from the data alone: the tables by their stored
// paths, rows and fields by name, values as stored, and steps from a fixed
// set (field changes, appends, deletion and recall marks, the rebuild of a
// desk's morning balances, an outside step, the cash desk's prints).
//
// Order of a run (Registration::run):
//  1. what can refuse is tried before the first write: each table open and
//     writable, each field present, each value fitting its field (texts are
//     cut to their width), the named rows locked by the caller;
//  2. the record is written and flushed; then the numbers are drawn through
//     get_fnum one by one, each recorded at once (a stop between a draw and
//     its record costs that number, never gives it twice); a counter
//     refused removes the record and nothing is written;
//  3. the steps in the order planned, each marked done after its flush; an
//     append writes its row whole in one engine step; an outside step is
//     marked begun before it runs and its outcome after;
//  4. the prints after the last write; then the record is removed.
// Nothing written is ever undone. A failed step stops the run with a message
// naming the document and what is left, and offers to try the rest again.
//
// Completion (completePending) finishes every record whose lock can be
// taken (its process is gone). A step not marked done counts as done when
// its table holds its result (a field's new value; an appended row with all
// its values after the recorded count), else it is done with the recorded
// values; a blank or partial row after the recorded count is filled in
// place; an outside step is never run by the completion. A record its table
// contradicts (a field holding neither the old nor the new value) is not
// forced: it stays, and is told at each start until an administrator
// removes it.
//
// Nothing here throws; failures are told through the installed Ui and the
// error handler, as their routines say.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/value.h"

namespace till::cashdesk::plan {

enum class StepKind { Replace, Append, Delete, Recall, Rebuild, Outside, Print };
enum class StepState { Planned, Started, Done };
// The cash desk's prints a plan can name: the voucher of a journal row
// (drk_kpw), the cession instruction of a journal row (drk_csj), an advance
// invoice of FAKTURY (fak_druk as an original).
enum class PrintKind { Voucher, Cession, AdvanceInvoice };

struct FieldChange {
  std::string field;
  Value before, after;
};
using FieldValues = std::vector<std::pair<std::string, Value>>;

// A table the plan writes: its alias in this run and its file in the form
// the program stores paths (the path mapping gives it back on any
// workstation).
struct TableRef {
  std::string alias, path;
};

struct Step {
  StepKind kind = StepKind::Replace;
  StepState state = StepState::Planned;
  int table = -1;       // Replace, Append, Delete, Recall: index into Record::tables
  uint32_t recno = 0;   // the row (Append: the row written, 0 before)
  int rowOfStep = -1;   // Replace, Delete, Recall, Print: the row appended by that step instead of `recno`
  std::vector<FieldChange> changes;  // Replace
  FieldValues row;                   // Append: the whole row
  uint32_t countBefore = 0;          // Append: the table's record count before it
  int desk = 0;                      // Rebuild
  Date from;                         // Rebuild: the first day whose later mornings are recomputed
  std::string name, outcome;         // Outside: what it is, and how it ended (state Done)
  PrintKind print = PrintKind::Voucher;  // Print
};

// Where a drawn number goes: into `field` of an Append step's row, as the
// number itself (a numeric field) or as text: prefix + the number zero
// padded to `width` + suffix, followed by the series suffix get_fnum gave
// when `withSeriesSuffix`.
struct NumberUse {
  NumberUse() = default;
  NumberUse(int step_, std::string field_, int width_ = 0, std::string prefix_ = {}, std::string suffix_ = {},
            bool withSeriesSuffix_ = false)
      : step(step_), field(std::move(field_)), width(width_), prefix(std::move(prefix_)), suffix(std::move(suffix_)),
        withSeriesSuffix(withSeriesSuffix_) {}
  int step = -1;
  std::string field;
  int width = 0;
  std::string prefix, suffix;
  bool withSeriesSuffix = false;
};
struct NumberDraw {
  int desk = 0;
  std::string series;  // "KP", "KW", "FV", "FVK", "FV2", "FVK2"
  bool drawn = false;
  int64_t number = 0;
  std::string seriesSuffix;
  std::vector<NumberUse> uses;
};

// A row the registration names: while a record names it, no other
// registration of that row may start. The caller locks it before run();
// the run unlocks it once no step left writes it.
struct Subject {
  std::string path;  // the table's stored path
  uint32_t recno = 0;
};

struct Record {
  std::string id;
  std::string workstation, user, system, dataFolder, title;  // title: the document, for messages
  DateTime written;
  std::vector<TableRef> tables;
  std::vector<Subject> subjects;
  std::vector<NumberDraw> numbers;
  std::vector<Step> steps;
  bool contradicted = false;
  std::string contradiction;  // what the table holds instead
};

// The record as its file holds it, and back. fromText answers false for a
// text that is not a whole record.
std::string toText(const Record& r);
bool fromText(const std::string& text, Record* out);

// The folder of the records: the data folder (sys_dir) + "rej", native,
// created when missing. Empty when it cannot be had.
std::string recordFolder();

// One registration being planned and run. Tables are named by alias; a
// table not open, not writable, or lacking a field makes prepare refuse.
class Registration {
 public:
  // `system`: the paid document's system; `title`: the document as the
  // messages name it ("Za f-rę: ...").
  Registration(std::string system, std::string title);
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  // The index of the table under `alias`, added on first use.
  int table(std::string_view alias);
  // The record names this row (see Subject).
  void subject(int table, uint32_t recno);

  // Steps, in the order they will be written; each answers its index.
  int replace(int table, uint32_t recno, std::vector<FieldChange> changes);
  int replaceAppended(int appendStep, std::vector<FieldChange> changes);
  int append(int table, FieldValues row);
  int deleteMark(int table, uint32_t recno);
  int recall(int table, uint32_t recno);
  int rebuild(int desk, const Date& from);
  int outside(std::string name);
  int print(PrintKind kind, int appendStep);
  // A number drawn after the record is written.
  void number(int desk, std::string series, std::vector<NumberUse> uses);

  // How the run ended.
  enum class Outcome {
    Refused,   // nothing written (told why)
    Done,      // every step done, the prints made, the record removed
    Left,      // stopped after a failed step, the user chose not to retry; the record stays for completion
  };
  // Runs the outside steps when their turn comes; answers the outcome text
  // recorded with them ("printed" when it is known to have been done).
  // Empty: an outside step ends with outcome "".
  using OutsideRunner = std::function<std::string(const Step&)>;
  Outcome run(const OutsideRunner& outside = {});

  const Record& record() const { return record_; }

 private:
  struct Impl;
  Record record_;
  Impl* impl_;
};

// True (after telling "Ten dokument ma niedokończoną rejestrację..." titled
// "Nic z tego...") when a recovery record names the row `recno` of the
// table with the stored path `path` (the table of the work area `alias`).
bool refusedAsPending(std::string_view alias, uint32_t recno);

// Finishes every recovery record whose lock can be taken. With `atStart`
// every contradicted record is told, and a user with right A is asked
// whether to remove it. Prints of completed records follow after a question
// (No leaves them to the reprint buttons). An outside step is never run
// here: each whose outcome is not "printed" is named to the user, to be
// done by hand. Answers how many were finished.
struct CompletionReport {
  int completed = 0, contradicted = 0, busy = 0, failed = 0;
};
CompletionReport completePending(bool atStart);

// Called after every write a plan makes (the record included) with a
// short name of what was written; the crash tests stop a workstation
// there. A write failure can be injected for a test: `failAt` > 0 makes
// the failAt-th step write of this process fail once.
void setWriteObserver(std::function<void(const std::string&)> observer);
void injectStepFailure(int failAt);

}  // namespace till::cashdesk::plan
