#include "platform/tables/errors.h"

#include <atomic>

namespace till::tables {

namespace {

// The one table of conditions and their messages (the dialect's texts).
struct ErrorText {
  Err code;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {Err::FileNotFound, "File does not exist."},
    {Err::FileInUse, "File is in use."},
    {Err::AliasInUse, "Alias name is already in use."},
    {Err::NumericOverflow, "Numeric overflow. Data was lost."},
    {Err::MemoInvalid, "Memo file is missing or is invalid."},
    {Err::InUseElsewhere, "File is in use by another user."},
    {Err::RecordLocked, "Record is in use by another user."},
    {Err::IndexMismatch, "Index does not match the table. Delete the index file and re-create the index."},
    {Err::CannotCreate, "Cannot create file."},
    {Err::WriteFailed, "Error writing to file."},
    {Err::AccessDenied, "File access is denied."},
    {Err::StructuralIndexMissing, "Structural index file is not found."},
    {Err::ReadOnly, "File is read-only."},
    {Err::OutOfRange, "Record is out of range."},
    {Err::DataTypeMismatch, "Data type mismatch."},
    {Err::Syntax, "Syntax error."},
    {Err::TagNotFound, "Index tag is not found."},
    {Err::FieldNotFound, "Variable is not found."},
    {Err::NoTable, "No table is open in the current work area."},
    {Err::ExclusiveNeeded, "File must be opened exclusively."},
};

ErrorHandler& handler() {
  static ErrorHandler h;
  return h;
}

}  // namespace

std::string errorMessage(Err e, const std::string& path) {
  if (e == Err::Damaged)
    return "Table '" + path + "' has become corrupted. The table will need to be repaired before using again.";
  for (const ErrorText& t : kErrorTexts)
    if (t.code == e) {
      std::string m = t.text;
      if (!path.empty() && (e == Err::FileNotFound || e == Err::MemoInvalid || e == Err::ReadOnly ||
                            e == Err::AccessDenied || e == Err::CannotCreate || e == Err::WriteFailed))
        m += " (" + path + ")";
      return m;
    }
  return "Error.";
}

ErrorHandler setErrorHandler(ErrorHandler h) {
  ErrorHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

namespace {
int gDepth = 0;
std::atomic<bool> gWritesStopped{false};
}  // namespace

void stopWrites() { gWritesStopped = true; }
void resumeWrites() { gWritesStopped = false; }
bool writesStopped() { return gWritesStopped; }

int handlerDepth() { return gDepth; }

Answer reportError(const ErrorInfo& e) {
  ErrorHandler h = handler();  // a copy: the handler may install another
  if (!h) return Answer::Continue;
  struct Depth {
    Depth() { ++gDepth; }
    ~Depth() { --gDepth; }
  } depth;
  return h(e);
}

Answer raise(Err e, const std::string& where, const std::string& path) {
  ErrorInfo info;
  info.code = e;
  info.number = errorNumber(e);
  info.message = errorMessage(e, path);
  info.where = where;
  info.path = path;
  return reportError(info);
}

}  // namespace till::tables
