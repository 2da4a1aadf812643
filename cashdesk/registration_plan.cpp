/*
 * Carries out a registration spanning several tables as a recorded plan of steps, so that one
 * broken off half-way can be completed later. The caller plans steps and document numbers, which
 * touch no table until run checks them, saves the record as a JSON file, draws the numbers, does
 * the steps in order and then prints. The record on disk is the shared state: it is rewritten
 * after each number and each finished step, and deleted once everything is through.
 * completePending takes up records left behind, under a lock per record, and compares the stored
 * rows with the planned before and after values to tell what was already written. The order of
 * saves and table writes is what makes this work, so keep it when changing a step.
 */
#include "cashdesk/registration_plan.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "cashdesk/journal.h"
#include "cashdesk/printouts.h"
#include "cashdesk/roll_forward.h"
#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/area_guard.h"
#include "siblings/counters.h"
#include "siblings/locks.h"

namespace till::cashdesk::plan {

using tables::Table;
using tables::workAreas;

namespace {

// Source literals are UTF-8, while the texts shown and kept in the record are cp1250 bytes, so a
// literal with Polish letters has to pass through here.
std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

// ---- observer and injected failures ----------------------------------------

std::function<void(const std::string&)>& observer() {
  // A static inside the function is built at first use, so the observer can be set without regard
  // to the order in which globals are initialised.
  static std::function<void(const std::string&)> o;
  return o;
}
// With gFailAt at 3, the first two step writes pass and the third fails; 0 or less turns the
// injection off.
std::atomic<int> gFailAt{0};
std::atomic<int> gStepWrites{0};

// Called after a write has gone through, with a short label such as "record", "append" or
// "number"; without an observer it does nothing.
void wrote(const std::string& what) {
  if (observer()) observer()(what);
}

// True when this step write is the one a test asked to fail.
bool injectedFailure() {
  const int at = gFailAt.load();
  if (at <= 0) return false;
  if (++gStepWrites == at) {
    // Cleared on the hit, so that a retry of the same step succeeds.
    gFailAt = 0;
    return true;
  }
  return false;
}

// ---- the record's text -------------------------------------------------------

QString bytes(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
// Latin-1 maps each byte 0-255 to the code point of the same value, so cp1250 bytes come back
// unchanged although JSON itself is Unicode.
std::string unbytes(const QJsonValue& v) {
  const QByteArray b = v.toString().toLatin1();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Each value carries its type in "t", since JSON alone could not tell a date from a number or a
// text. Decimals go as text, to keep them from being rounded through a double; a date is its
// julian day, a moment "julian:milliseconds".
QJsonValue valueJson(const Value& v) {
  QJsonObject o;
  switch (v.type()) {
    case ValueType::Null: o["t"] = "0"; break;
    case ValueType::Text: o["t"] = "C"; o["v"] = bytes(v.asText()); break;
    case ValueType::Number: o["t"] = "N"; o["v"] = QString::fromStdString(v.asNumber().toString()); break;
    case ValueType::Date: o["t"] = "D"; o["v"] = QString::number(v.asDate().julian()); break;
    case ValueType::DateTime:
      o["t"] = "T";
      o["v"] = QString::number(v.asDateTime().date().julian()) + ":" + QString::number(v.asDateTime().msOfDay());
      break;
    case ValueType::Logical: o["t"] = "L"; o["v"] = v.asLogical(); break;
  }
  return o;
}

// The reverse of valueJson. An unknown or missing type tag, an unreadable decimal or a moment
// without exactly two parts answers false and leaves *out as it was.
bool jsonValue(const QJsonValue& j, Value* out) {
  const QJsonObject o = j.toObject();
  const QString t = o["t"].toString();
  if (t == "0") {
    *out = Value();
  } else if (t == "C") {
    *out = Value::text(unbytes(o["v"]));
  } else if (t == "N") {
    auto d = Decimal::parse(o["v"].toString().toStdString());
    if (!d) return false;
    *out = Value::number(*d);
  } else if (t == "D") {
    *out = Value::date(Date::fromJulian(o["v"].toString().toLongLong()));
  } else if (t == "T") {
    const QStringList p = o["v"].toString().split(':');
    if (p.size() != 2) return false;
    *out = Value::dateTime(DateTime::fromJulianMs(p[0].toLongLong(), p[1].toLongLong()));
  } else if (t == "L") {
    *out = Value::logical(o["v"].toBool());
  } else {
    return false;
  }
  return true;
}

// An array of name and value pairs rather than a JSON object, because an object would sort the
// fields and merge equal names.
QJsonArray fieldsJson(const FieldValues& row) {
  QJsonArray a;
  for (const auto& [name, v] : row) a.append(QJsonArray{QString::fromStdString(name), valueJson(v)});
  return a;
}

// Adds to *out as it goes, so after a false *out may hold the fields read before the bad one;
// fromText then drops the whole record.
bool jsonFields(const QJsonValue& j, FieldValues* out) {
  for (const QJsonValue& e : j.toArray()) {
    const QJsonArray p = e.toArray();
    Value v;
    if (p.size() != 2 || !jsonValue(p[1], &v)) return false;
    out->emplace_back(p[0].toString().toStdString(), std::move(v));
  }
  return true;
}

// These three lists are indexed by the enum's numeric value, so their order must follow StepKind,
// StepState and PrintKind. The words are also what lies in saved records: after renaming one,
// fromText would reject the records written before.
constexpr const char* kKinds[] = {"replace", "append", "delete", "recall", "rebuild", "outside", "print"};
constexpr const char* kStates[] = {"planned", "started", "done"};
constexpr const char* kPrints[] = {"voucher", "cession", "invoice"};

template <size_t N>
int indexOf(const char* const (&names)[N], const QString& s) {
  for (size_t i = 0; i < N; ++i)
    if (s == names[i]) return static_cast<int>(i);
  // fromText treats -1 as an unreadable record instead of guessing a kind.
  return -1;
}

}  // namespace

// Steps, tables and number uses refer to each other by position, so the arrays must keep the order
// of the vectors they come from.
std::string toText(const Record& r) {
  QJsonObject o;
  o["id"] = bytes(r.id);
  o["workstation"] = bytes(r.workstation);
  o["user"] = bytes(r.user);
  o["system"] = bytes(r.system);
  o["dataFolder"] = bytes(r.dataFolder);
  o["title"] = bytes(r.title);
  o["written"] = valueJson(Value::dateTime(r.written));
  QJsonArray tables;
  for (const TableRef& t : r.tables) tables.append(QJsonArray{bytes(t.alias), bytes(t.path)});
  o["tables"] = tables;
  QJsonArray subjects;
  for (const Subject& s : r.subjects) subjects.append(QJsonArray{bytes(s.path), static_cast<qint64>(s.recno)});
  o["subjects"] = subjects;
  QJsonArray numbers;
  for (const NumberDraw& n : r.numbers) {
    QJsonObject j;
    j["desk"] = n.desk;
    j["series"] = bytes(n.series);
    j["drawn"] = n.drawn;
    j["number"] = static_cast<qint64>(n.number);
    j["seriesSuffix"] = bytes(n.seriesSuffix);
    QJsonArray uses;
    for (const NumberUse& u : n.uses) {
      QJsonObject k;
      k["step"] = u.step;
      k["field"] = bytes(u.field);
      k["width"] = u.width;
      k["prefix"] = bytes(u.prefix);
      k["suffix"] = bytes(u.suffix);
      k["withSeriesSuffix"] = u.withSeriesSuffix;
      uses.append(k);
    }
    j["uses"] = uses;
    numbers.append(j);
  }
  o["numbers"] = numbers;
  QJsonArray steps;
  for (const Step& s : r.steps) {
    QJsonObject j;
    j["kind"] = kKinds[static_cast<int>(s.kind)];
    j["state"] = kStates[static_cast<int>(s.state)];
    j["table"] = s.table;
    j["recno"] = static_cast<qint64>(s.recno);
    j["rowOfStep"] = s.rowOfStep;
    QJsonArray changes;
    for (const FieldChange& c : s.changes)
      changes.append(QJsonArray{QString::fromStdString(c.field), valueJson(c.before), valueJson(c.after)});
    j["changes"] = changes;
    j["row"] = fieldsJson(s.row);
    j["countBefore"] = static_cast<qint64>(s.countBefore);
    j["desk"] = s.desk;
    j["from"] = valueJson(Value::date(s.from));
    j["name"] = bytes(s.name);
    j["outcome"] = bytes(s.outcome);
    j["print"] = kPrints[static_cast<int>(s.print)];
    steps.append(j);
  }
  o["steps"] = steps;
  o["contradicted"] = r.contradicted;
  o["contradiction"] = bytes(r.contradiction);
  return QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

// Builds a local record and moves it into *out at the very end, so a text that is refused half-way
// leaves the caller's record untouched.
bool fromText(const std::string& text, Record* out) {
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
  const QJsonObject o = doc.object();
  Record r;
  r.id = unbytes(o["id"]);
  r.workstation = unbytes(o["workstation"]);
  r.user = unbytes(o["user"]);
  r.system = unbytes(o["system"]);
  r.dataFolder = unbytes(o["dataFolder"]);
  r.title = unbytes(o["title"]);
  Value w;
  // A missing "written" has no type tag and fails here, which also rejects a JSON object that is
  // not a record at all.
  if (!jsonValue(o["written"], &w) || w.type() != ValueType::DateTime) return false;
  r.written = w.asDateTime();
  for (const QJsonValue& t : o["tables"].toArray()) {
    const QJsonArray p = t.toArray();
    if (p.size() != 2) return false;
    r.tables.push_back({unbytes(p[0]), unbytes(p[1])});
  }
  for (const QJsonValue& t : o["subjects"].toArray()) {
    const QJsonArray p = t.toArray();
    if (p.size() != 2) return false;
    r.subjects.push_back({unbytes(p[0]), static_cast<uint32_t>(p[1].toInteger())});
  }
  for (const QJsonValue& t : o["numbers"].toArray()) {
    const QJsonObject j = t.toObject();
    NumberDraw n;
    n.desk = j["desk"].toInt();
    n.series = unbytes(j["series"]);
    n.drawn = j["drawn"].toBool();
    n.number = j["number"].toInteger();
    n.seriesSuffix = unbytes(j["seriesSuffix"]);
    for (const QJsonValue& u : j["uses"].toArray()) {
      const QJsonObject k = u.toObject();
      n.uses.push_back({k["step"].toInt(), unbytes(k["field"]), k["width"].toInt(), unbytes(k["prefix"]),
                        unbytes(k["suffix"]), k["withSeriesSuffix"].toBool()});
    }
    r.numbers.push_back(std::move(n));
  }
  for (const QJsonValue& t : o["steps"].toArray()) {
    const QJsonObject j = t.toObject();
    Step s;
    const int kind = indexOf(kKinds, j["kind"].toString()), state = indexOf(kStates, j["state"].toString()),
              print = indexOf(kPrints, j["print"].toString());
    // A step of unknown kind must not be skipped: the positions of the later steps, used by
    // rowOfStep and the number uses, would shift.
    if (kind < 0 || state < 0 || print < 0) return false;
    s.kind = static_cast<StepKind>(kind);
    s.state = static_cast<StepState>(state);
    s.print = static_cast<PrintKind>(print);
    s.table = j["table"].toInt();
    s.recno = static_cast<uint32_t>(j["recno"].toInteger());
    s.rowOfStep = j["rowOfStep"].toInt();
    for (const QJsonValue& c : j["changes"].toArray()) {
      const QJsonArray p = c.toArray();
      FieldChange fc;
      // Each change is the triple field, before, after; both values are needed, because recovery
      // decides by comparing the row with the two of them.
      if (p.size() != 3 || !jsonValue(p[1], &fc.before) || !jsonValue(p[2], &fc.after)) return false;
      fc.field = p[0].toString().toStdString();
      s.changes.push_back(std::move(fc));
    }
    if (!jsonFields(j["row"], &s.row)) return false;
    s.countBefore = static_cast<uint32_t>(j["countBefore"].toInteger());
    s.desk = j["desk"].toInt();
    Value from;
    if (!jsonValue(j["from"], &from) || from.type() != ValueType::Date) return false;
    s.from = from.asDate();
    s.name = unbytes(j["name"]);
    s.outcome = unbytes(j["outcome"]);
    // Only the upper bound is tested, as steps without a table of their own carry a negative
    // index. Those who use tableOf or TableSet::get handle the negative case.
    if (s.table >= static_cast<int>(r.tables.size())) return false;
    r.steps.push_back(std::move(s));
  }
  r.contradicted = o["contradicted"].toBool();
  r.contradiction = unbytes(o["contradiction"]);
  *out = std::move(r);
  return true;
}

namespace {

// The records' folder, made when `make` and missing; "" when there is none.
std::string folderOfRecords(bool make) {
  // The folder lies under the data folder named by sys_dir, so all workstations sharing that data
  // see the same records.
  const std::string data = framework::fun_pth(globals::text("sys_dir"));
  const ResolvedPath dir = PathMap::current().resolveCp1250(data + "rej", PathIntent::Write);
  if (!dir.ok()) return "";
  if (make ? !QDir().mkpath(dir.native) : !QDir(dir.native).exists()) return "";
  return dir.native.toStdString();
}

}  // namespace

// Creates the folder when missing, as run needs it. The functions that look for pending records
// ask without creating and take a missing folder as no records.
std::string recordFolder() { return folderOfRecords(true); }

namespace {

// ---- record files ------------------------------------------------------------

std::string recordPath(const std::string& folder, const std::string& id) { return folder + "/" + id + ".rej"; }
// The lock needs a file of its own: saveRecord renames a new file over the record, and a lock on
// the record would stay with the replaced file.
std::string lockPath(const std::string& folder, const std::string& id) { return folder + "/" + id + ".lck"; }

// The lock of one record: held while its descriptor stays open, released by
// the system when the process ends however it ends.
class RecordLock {
 public:
  RecordLock() = default;
  ~RecordLock() { release(); }
  // A copy would close the same descriptor a second time and drop the lock under the other holder.
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  // Does not wait: a lock held through another open of the file makes it answer false at once.
  // Callers read that as a record somebody is working on.
  bool take(const std::string& path) {
    release();
    // O_CREAT because the lock file may not exist yet. O_CLOEXEC because this lock lives as long
    // as any copy of the descriptor, so a started child program would otherwise keep it held.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    // The engine's kind of lock (open-file-description, byte 0), so a
    // shared folder carries it between workstations as it carries the
    // tables' locks.
    struct flock fl {};
    // The structure is zeroed above on purpose: F_OFD_SETLK requires l_pid to be 0.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      release();
      return false;
    }
    return true;
  }
  // Closing the descriptor is what gives the lock up. Setting it to -1 makes a second call
  // harmless, as when the destructor follows an explicit release.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A rename or unlink is an entry in the folder, and syncing the file alone does not make that
// entry durable.
bool syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Writes the record whole beside its file and renames it over, so that a
// reader finds the old record or the new one, never a part.
bool saveRecord(const std::string& folder, const Record& r) {
  const std::string text = toText(r);
  // In the same folder, as rename is atomic only within one file system. The ending differs from
  // ".rej", so recordIds does not pick up a half-written file.
  const std::string tmp = folder + "/" + r.id + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take fewer bytes than offered, so the rest is offered again until the whole text is
  // out.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // Giving up here leaves the previous record file in place, since nothing has been renamed yet.
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Must come before the rename, otherwise a power cut could leave the new name pointing at
  // contents that never reached the disk.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced || ::rename(tmp.c_str(), recordPath(folder, r.id).c_str()) != 0) return false;
  // When this fails the new text is already under the record's name, yet the save counts as failed
  // because it may not survive a crash.
  return syncFolder(folder);
}

// False stands both for a file that cannot be opened and for a text fromText rejects; the callers
// do not tell the two apart.
bool loadRecord(const std::string& path, Record* out) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  return fromText(f.readAll().toStdString(), out);
}

// The record goes first and its lock file second: stopping in between leaves a stray lock file,
// which recordIds ignores, while a record left behind would be taken up again.
void removeRecord(const std::string& folder, const std::string& id) {
  ::unlink(recordPath(folder, id).c_str());
  ::unlink(lockPath(folder, id).c_str());
  syncFolder(folder);
}

std::vector<std::string> recordIds(const std::string& folder) {
  std::vector<std::string> ids;
  const QStringList names = QDir(QString::fromStdString(folder)).entryList({"*.rej"}, QDir::Files, QDir::Name);
  // Cuts the four characters of ".rej", so "abc.rej" gives the id "abc" that recordPath and
  // lockPath extend again.
  for (const QString& n : names) ids.push_back(n.chopped(4).toStdString());
  return ids;
}

// Time, host and process id keep workstations and processes sharing the folder apart; the serial
// separates two registrations one process starts within the same moment.
std::string newId() {
  const DateTime now = Clock::now();
  static int serial = 0;
  return now.toTtoc1() + "-" + QSysInfo::machineHostName().toStdString() + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(++serial);
}

// ---- tables and values ---------------------------------------------------------

bool samePath(std::string_view a, std::string_view b) {
  // Also used for aliases and field names. The cast to unsigned char is needed because toupper is
  // undefined for negative values, which cp1250 letters would give where char is signed.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The mapped form is what goes into the record, because another workstation may reach the same
// file under a different native path. Without a mapping the native path stands in.
std::string storedPathOf(const Table& t) {
  const auto stored = PathMap::current().storedFormCp1250(QString::fromStdString(t.path()));
  return stored ? *stored : t.path();
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Whether a stored value is the planned one: texts without trailing blanks,
// numbers by value, dates and moments to the second.
bool sameValue(const Value& stored, const Value& planned) {
  // A planned null means the field is left alone: indexed drops it when writing, so here it must
  // match whatever the row holds.
  if (planned.isNull()) return true;
  if (stored.type() != planned.type()) {
    // A planned text of nothing but blanks also counts as stored when the field reads as null.
    if (stored.isNull() && planned.type() == ValueType::Text) return trimRight(planned.asText()).empty();
    return false;
  }
  switch (planned.type()) {
    // A fixed-width field comes back padded, so a stored "KP 7   " has to equal a planned "KP 7".
    case ValueType::Text: return trimRight(stored.asText()) == trimRight(planned.asText());
    case ValueType::Number: return stored.asNumber() == planned.asNumber();
    case ValueType::Date: return stored.asDate() == planned.asDate();
    case ValueType::DateTime:
      // The plan holds milliseconds, but a planned 10:15:30.250 matches a stored 10:15:30.000.
      return stored.asDateTime().date() == planned.asDateTime().date() &&
             stored.asDateTime().secondsOfDay() == planned.asDateTime().secondsOfDay();
    case ValueType::Logical: return stored.asLogical() == planned.asLogical();
    default: return true;
  }
}

// Tells whether a field holds nothing that speaks for a written row. Zero, false and an empty date
// count as blank, which append relies on when it looks for rows begun but not filled.
bool isBlank(const Value& v) {
  switch (v.type()) {
    case ValueType::Null: return true;
    case ValueType::Text: return trimRight(v.asText()).empty();
    case ValueType::Number: return v.asNumber().isZero();
    case ValueType::Date: return v.asDate().isEmpty();
    case ValueType::DateTime: return v.asDateTime().isEmpty();
    case ValueType::Logical: return !v.asLogical();
  }
  return true;
}

// Checks a value against its field and brings a text to the field's width.
// Empty answer: it fits; else why not.
std::string fit(const Table& t, const std::string& field, Value* v) {
  // An unknown field is refused here, before anything is written; indexed later uses fieldIndex
  // without looking at its answer.
  const int i = t.fieldIndex(field);
  if (i < 0) return "brak pola " + field;
  const tables::FieldDesc& f = t.field(i);
  // Null fits every field since it is not written at all.
  if (v->isNull()) return "";
  switch (f.type) {
    case 'C':
    case 'V':
      if (v->type() != ValueType::Text) return "typ pola " + field;
      // Shortened in the plan itself, before the record is saved: "Kowalski" for a width of 5
      // becomes "Kowal". Otherwise recovery would compare the long text with the stored short one
      // and see a contradiction.
      if (v->asText().size() > static_cast<size_t>(f.width)) *v = Value::text(v->asText().substr(0, f.width));
      return "";
    case 'M':
      return v->type() == ValueType::Text ? "" : "typ pola " + field;
    case 'N':
    case 'F':
    case 'Y':
    case 'I':
    case 'B':
      if (v->type() != ValueType::Number) return "typ pola " + field;
      if ((f.type == 'N' || f.type == 'F') && !v->asNumber().toField(f.width, f.decimals))
        return pl("wartość ") + v->asNumber().toString() + pl(" nie mieści się w polu ") + field;
      return "";
    case 'D': return v->type() == ValueType::Date ? "" : "typ pola " + field;
    case 'T': return v->type() == ValueType::DateTime ? "" : "typ pola " + field;
    case 'L': return v->type() == ValueType::Logical ? "" : "typ pola " + field;
    default: return "";
  }
}

// Turns names into field positions for the table calls and leaves nulls out, so those fields keep
// what they have. Names must have passed the checks in run.
std::vector<std::pair<int, Value>> indexed(const Table& t, const FieldValues& row) {
  std::vector<std::pair<int, Value>> out;
  for (const auto& [name, v] : row)
    if (!v.isNull()) out.emplace_back(t.fieldIndex(name), v);
  return out;
}

FieldValues afterValues(const std::vector<FieldChange>& changes) {
  FieldValues out;
  for (const FieldChange& c : changes) out.emplace_back(c.field, c.after);
  return out;
}

// zeroPadded(37, 5) gives "00037"; a number longer than the width stays whole, so 123456 remains
// "123456".
std::string zeroPadded(int64_t n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width - static_cast<int>(s.size())), '0');
  return s;
}

// Puts a drawn number into the rows that use it.
void applyNumber(Record& r, const NumberDraw& n) {
  for (const NumberUse& u : n.uses) {
    // A use pointing outside the steps is passed over, which matters for records read back from
    // disk; run refuses such a plan beforehand.
    if (u.step < 0 || u.step >= static_cast<int>(r.steps.size())) continue;
    Value v;
    // No width, prefix or suffix of any kind means the field takes the plain number; anything else
    // makes it a text.
    if (u.width <= 0 && u.prefix.empty() && u.suffix.empty() && !u.withSeriesSuffix) {
      v = Value::number(Decimal::fromInt(n.number));
    } else {
      // Prefix "KP/", number 37, width 5 and suffix "/A" give "KP/00037/A", followed by the series
      // suffix where the use asks for it.
      std::string text = u.prefix + zeroPadded(n.number, u.width) + u.suffix;
      if (u.withSeriesSuffix) text += trimRight(n.seriesSuffix);
      v = Value::text(text);
    }
    FieldValues& row = r.steps[static_cast<size_t>(u.step)].row;
    // A value the caller already planned for the field is replaced rather than doubled, whatever
    // the case of its name.
    auto it = std::find_if(row.begin(), row.end(), [&](const auto& f) { return samePath(f.first, u.field); });
    if (it == row.end()) row.emplace_back(u.field, std::move(v));
    else it->second = std::move(v);
  }
}

// The tables of one record: the work area's table where one holds that
// file, otherwise a shared open of its own, closed with the set.
class TableSet {
 public:
  // Keeps a reference, so the record must outlive the set.
  explicit TableSet(const Record& r) : r_(r) {}
  Table* get(int i) {
    if (i < 0 || i >= static_cast<int>(r_.tables.size())) return nullptr;
    // A failed look-up is remembered too: a table that could not be opened stays a null pointer
    // for the life of this set.
    if (auto it = found_.find(i); it != found_.end()) return it->second;
    const TableRef& ref = r_.tables[static_cast<size_t>(i)];
    Table* t = workAreas().byAlias(ref.alias);
    // The alias alone is no proof, since it may now stand for another file; then the areas are
    // searched by path, leaving out cursors.
    if (!t || !samePath(storedPathOf(*t), ref.path)) {
      t = nullptr;
      for (int a = 1; a <= tables::WorkAreas::kMaxAreas && !t; ++a)
        if (Table* c = workAreas().table(a); c && !c->isCursor() && samePath(storedPathOf(*c), ref.path)) t = c;
    }
    if (!t) {
      const ResolvedPath p = PathMap::current().resolveCp1250(ref.path);
      std::unique_ptr<Table> own;
      // Reached mostly in recovery, as run insists that its tables are open. The pointer handed
      // out stays valid only while the set lives.
      if (p.ok() && Table::open(p.native.toStdString(), {.access = tables::Access::Shared}, &own).isOk()) {
        t = own.get();
        own_.push_back(std::move(own));
      }
    }
    found_[i] = t;
    return t;
  }
  // The work area holding the table, 0 when the set opened it itself.
  int areaOf(int i) {
    // printOne selects an area and refuses 0, so a print whose table is in no work area does not
    // come out.
    Table* t = get(i);
    for (int a = 1; t && a <= tables::WorkAreas::kMaxAreas; ++a)
      if (workAreas().table(a) == t) return a;
    return 0;
  }

 private:
  const Record& r_;
  std::map<int, Table*> found_;
  std::vector<std::unique_ptr<Table>> own_;
};

// A row appended by the same record has no number while the plan is made, so it is looked up
// through the append step. replace and mark take a result of 0 as no row.
uint32_t rowOf(const Record& r, const Step& s) {
  if (s.rowOfStep >= 0 && s.rowOfStep < static_cast<int>(r.steps.size()))
    return r.steps[static_cast<size_t>(s.rowOfStep)].recno;
  return s.recno;
}
// Goes through the append step like rowOf, and may be negative for steps that work on no table,
// such as rebuild or outside.
int tableOf(const Record& r, const Step& s) {
  if (s.rowOfStep >= 0 && s.rowOfStep < static_cast<int>(r.steps.size()))
    return r.steps[static_cast<size_t>(s.rowOfStep)].table;
  return s.table;
}

// Rebuilds a desk's morning balances after `from`: the morning of `from`
// kept (or carried to it), every later one recomputed.
bool rebuildBalances(int desk, const Date& from) {
  const Date today = Clock::today();
  // An empty or future day leaves nothing to recompute and counts as success, so the step does not
  // hold up the record.
  if (from.isEmpty() || from > today) return true;
  const DayBalance start = dayBalance(desk, from, today);
  // An incomplete balance must not become the base of the later mornings, so nothing is reset and
  // the step fails.
  if (!start.complete) return false;
  return resetBalances(desk, from, start.amount, today);
}

// Whether the desks' stored mornings already passed `day` for `desk`: a
// cash row of that day completed now would be missing from them.
bool balancesPassed(int desk, const Date& day) {
  Table* stk = workAreas().byAlias("STK");
  // Without an open STK no rebuild is started by completePending.
  if (!stk) return false;
  bool passed = false;
  const int kasa = stk->fieldIndex(balance::kKasa), data = stk->fieldIndex(balance::kData);
  static_cast<void>(stk->scanRaw([&](const tables::RowView& r) {
    if (r.deleted()) return true;
    const auto k = r.number(kasa);
    const Value d = r.field(data);
    // Strictly later: with a row dated the 5th, a stored morning of the 6th lacks it, while the
    // morning of the 5th was taken before it. One hit is enough and ends the scan.
    if (k && k->toInt64() == desk && d.type() == ValueType::Date && d.asDate() > day) passed = true;
    return !passed;
  }));
  return passed;
}

// What a print needs once the steps are over. Prints are gathered by runSteps and done after it,
// so paper appears only for a registration that was written in full.
struct Print {
  PrintKind kind;
  int area;
  uint32_t recno;
};

bool printOne(const Print& p) {
  siblings::KeepSelectedArea keep;
  // The print routines are given no row, so the area and the row have to be set before the call.
  if (p.area == 0 || !workAreas().select(p.area)) return false;
  Table* t = workAreas().current();
  if (!t || !t->goTo(p.recno).isOk()) return false;
  switch (p.kind) {
    case PrintKind::Voucher: return drk_kpw();
    case PrintKind::Cession: return drk_csj();
    case PrintKind::AdvanceInvoice: return fak_druk(false, true);
  }
  return false;
}

// ---- doing one step ----------------------------------------------------------

enum class StepResult { Done, Failed, Contradicted };

// What a step of a running or an interrupted registration does; `recovering`
// looks first for what an earlier run already wrote.
class Stepper {
 public:
  // All three are references, the folder included, so they must outlive the stepper.
  Stepper(Record& r, TableSet& tables, const std::string& folder) : r_(r), tables_(tables), folder_(folder) {}

  // Saves the record with the step's new state; false when it cannot be
  // written (the step is then not counted as done).
  bool mark() {
    // The whole record is written each time, so it also carries the row numbers, outcomes and
    // states set since the last save.
    const bool ok = saveRecord(folder_, r_);
    wrote("record");
    return ok;
  }

  // Compares field by field before writing. With before 100 and after 80, a stored 80 is already
  // done and a stored 100 is still to do; a stored 90 during recovery means somebody else changed
  // the row. As all fields are compared first, a contradiction leaves the row untouched.
  StepResult replace(Step& s, bool recovering, std::string* why) {
    Table* t = tables_.get(tableOf(r_, s));
    const uint32_t recno = rowOf(r_, s);
    if (!t || recno == 0 || !t->goTo(recno).isOk()) return fail(why, "brak wiersza");
    std::vector<FieldChange> todo;
    for (const FieldChange& c : s.changes) {
      const Value now = t->value(std::string_view(c.field));
      if (sameValue(now, c.after)) continue;
      // In a running registration the before value is not insisted on; the planned value is
      // written over what is there.
      if (recovering && !sameValue(now, c.before)) {
        *why = tableName(s) + ": " + c.field + pl(" zawiera ") + shown(now) + pl(" zamiast ") + shown(c.before) +
               " lub " + shown(c.after);
        return StepResult::Contradicted;
      }
      todo.push_back(c);
    }
    // Nothing left to change counts as done without a write, which makes the step repeatable.
    if (!todo.empty()) {
      if (injectedFailure()) return fail(why, "zapis odrzucony");
      // The flush belongs to success, because runSteps records the step as done right afterwards.
      if (!t->replaceRow(indexed(*t, afterValues(todo))).isOk() || !t->flush(true).isOk())
        return fail(why, "zapis odrzucony");
      wrote("replace");
    }
    return StepResult::Done;
  }

  // When the step may have been begun, it first looks for its row among those added after
  // countBefore: a complete one is adopted, an unfilled one is filled, and only otherwise is a new
  // row appended. Without this a repeat would double the row.
  StepResult append(Step& s, bool recovering, std::string* why, std::set<uint32_t>& claimed) {
    Table* t = tables_.get(s.table);
    if (!t) return fail(why, "brak tabeli");
    if (recovering) {
      const uint32_t count = t->recCount();
      uint32_t partial = 0;
      for (uint32_t n = s.countBefore + 1; n <= count; ++n) {
        // Rows taken by other appends of this record are passed over, so two planned rows with
        // equal contents cannot both settle on the same stored row.
        if (claimed.count(n) || !t->goTo(n).isOk()) continue;
        // For a plan of 2 and 50, a row with 2 and 50 sets all; one with 2 and 0 is incomplete but
        // fits; one with 3 and 0 is a clash, as a foreign value stands there.
        bool all = true, none = true, clash = false;
        for (const auto& [name, v] : s.row) {
          const Value now = t->value(std::string_view(name));
          if (sameValue(now, v)) {
            if (!isBlank(v)) none = false;
          } else {
            all = false;
            if (!isBlank(now)) clash = true;
          }
        }
        // The match must rest on at least one value that is not blank, since an empty row would
        // match a plan made of blanks. A row marked deleted can match as well.
        if (all && !none) {
          s.recno = n;
          claimed.insert(n);
          return StepResult::Done;
        }
        // The first fitting incomplete row is remembered but not used yet: a complete match
        // further on takes precedence.
        if (!clash && partial == 0 && !t->deleted()) partial = n;
      }
      // If the lock is refused, someone else may still be filling that row, so it is left alone
      // and a new one is appended below.
      if (partial != 0 && t->goTo(partial).isOk() && t->lockRecord().isOk()) {
        // An append stopped before its values: the row is filled where it is.
        if (injectedFailure()) {
          t->unlockRecord(partial);
          return fail(why, "zapis odrzucony");
        }
        const bool ok = t->replaceRow(indexed(*t, s.row)).isOk() && t->flush(true).isOk();
        // Released before the result is looked at, so that a failed write does not leave the row
        // locked.
        t->unlockRecord(partial);
        if (!ok) return fail(why, "zapis odrzucony");
        wrote("fill");
        s.recno = partial;
        claimed.insert(partial);
        return StepResult::Done;
      }
    }
    // Saved before the append, not after. With 120 rows the record says 120; if the process dies
    // once row 121 exists but before its number is saved, recovery searches from 121 on.
    s.countBefore = t->recCount();
    s.state = StepState::Started;
    if (!mark()) return fail(why, "zapis rejestru odtworzenia");
    if (injectedFailure()) return fail(why, "zapis odrzucony");
    if (!t->appendRow(indexed(*t, s.row)).isOk()) return fail(why, "zapis odrzucony");
    // Read straight after the append, while the table still stands on the new row; later steps
    // reach the row through this number.
    const uint32_t recno = t->recno();
    const bool flushed = t->flush(true).isOk();
    t->unlockRecord(recno);
    if (!flushed) return fail(why, "zapis odrzucony");
    wrote("append");
    s.recno = recno;
    claimed.insert(recno);
    return StepResult::Done;
  }

  // Sets or clears the deletion mark; not to be confused with mark() without arguments, which
  // saves the record. A mark already as wanted counts as done, so repeating the step does no harm
  // and no contradiction arises.
  StepResult mark(Step& s, std::string* why) {
    Table* t = tables_.get(tableOf(r_, s));
    const uint32_t recno = rowOf(r_, s);
    if (!t || recno == 0 || !t->goTo(recno).isOk()) return fail(why, "brak wiersza");
    const bool wantDeleted = s.kind == StepKind::Delete;
    if (t->deleted() == wantDeleted) return StepResult::Done;
    if (injectedFailure()) return fail(why, "zapis odrzucony");
    const bool ok = (wantDeleted ? t->deleteRow() : t->recall()).isOk() && t->flush(true).isOk();
    if (!ok) return fail(why, "zapis odrzucony");
    wrote(wantDeleted ? "delete" : "recall");
    return StepResult::Done;
  }

  std::string tableName(const Step& s) const {
    const int i = tableOf(r_, s);
    return i >= 0 ? r_.tables[static_cast<size_t>(i)].alias : "";
  }

 private:
  // Gives every refusal the same shape: the reason in cp1250 for the message box and Failed as the
  // answer.
  static StepResult fail(std::string* why, const char* what) {
    *why = pl(what);
    return StepResult::Failed;
  }
  // Trims texts and puts them in quotes, so that an empty field can be seen in the contradiction
  // message.
  static std::string shown(const Value& v) {
    switch (v.type()) {
      case ValueType::Text: return "\"" + trimRight(v.asText()) + "\"";
      case ValueType::Number: return v.asNumber().toString();
      case ValueType::Date: return v.asDate().toText();
      case ValueType::DateTime: return v.asDateTime().toText();
      case ValueType::Logical: return v.asLogical() ? ".T." : ".F.";
      default: return "NULL";
    }
  }

  Record& r_;
  TableSet& tables_;
  const std::string& folder_;
};

// Lists the open steps for the user, for example "zmiana OPK, stany kasy 2". Prints are left out
// because they come after the steps and do not hold them up.
std::string describeLeft(const Record& r) {
  std::string left;
  for (const Step& s : r.steps) {
    if (s.state == StepState::Done || s.kind == StepKind::Print) continue;
    std::string what;
    const int t = tableOf(r, s);
    const std::string alias = t >= 0 ? r.tables[static_cast<size_t>(t)].alias : "";
    switch (s.kind) {
      case StepKind::Replace: what = "zmiana " + alias; break;
      case StepKind::Append: what = "wiersz " + alias; break;
      case StepKind::Delete:
      case StepKind::Recall: what = "znacznik " + alias; break;
      case StepKind::Rebuild: what = "stany kasy " + std::to_string(s.desk); break;
      case StepKind::Outside: what = s.name; break;
      case StepKind::Print: break;
    }
    left += (left.empty() ? "" : ", ") + what;
  }
  return left;
}

}  // namespace

// ---- the registration ------------------------------------------------------------

struct Registration::Impl {
  std::string folder;
  // Held from before the record is first saved until the run ends, so that completePending
  // elsewhere counts the record as busy instead of repeating live steps.
  RecordLock lock;
  bool written = false;  // the record file exists
};

Registration::Registration(std::string system, std::string title) : impl_(new Impl) {
  record_.system = std::move(system);
  record_.title = std::move(title);
}

Registration::~Registration() { delete impl_; }

// The answer is the position that steps store. An alias asked for twice gives the same position;
// one that is not open gets an empty path, which run refuses.
int Registration::table(std::string_view alias) {
  for (size_t i = 0; i < record_.tables.size(); ++i)
    if (samePath(record_.tables[i].alias, alias)) return static_cast<int>(i);
  TableRef ref{std::string(alias), ""};
  if (Table* t = workAreas().byAlias(alias)) ref.path = storedPathOf(*t);
  record_.tables.push_back(ref);
  return static_cast<int>(record_.tables.size() - 1);
}

// Names a row this registration is about. Its path and number are what refusedAsPending looks for
// and what releaseSubjects unlocks; a bad table index is ignored.
void Registration::subject(int table, uint32_t recno) {
  if (table >= 0 && table < static_cast<int>(record_.tables.size()))
    record_.subjects.push_back({record_.tables[static_cast<size_t>(table)].path, recno});
}

// Only plans the change. Each change needs the true before value, as recovery uses it to tell an
// unwritten field from one altered by others.
int Registration::replace(int table, uint32_t recno, std::vector<FieldChange> changes) {
  Step s;
  s.kind = StepKind::Replace;
  s.table = table;
  s.recno = recno;
  s.changes = std::move(changes);
  record_.steps.push_back(std::move(s));
  return static_cast<int>(record_.steps.size() - 1);
}

// For a row that has no number yet. The append must stand earlier in the plan, otherwise the step
// finds row 0 and fails.
int Registration::replaceAppended(int appendStep, std::vector<FieldChange> changes) {
  Step s;
  s.kind = StepKind::Replace;
  s.rowOfStep = appendStep;
  s.changes = std::move(changes);
  record_.steps.push_back(std::move(s));
  return static_cast<int>(record_.steps.size() - 1);
}

// Keep the returned position: replaceAppended, print and the number uses refer to the row through
// it.
int Registration::append(int table, FieldValues row) {
  Step s;
  s.kind = StepKind::Append;
  s.table = table;
  s.row = std::move(row);
  record_.steps.push_back(std::move(s));
  return static_cast<int>(record_.steps.size() - 1);
}

int Registration::deleteMark(int table, uint32_t recno) {
  Step s;
  s.kind = StepKind::Delete;
  s.table = table;
  s.recno = recno;
  record_.steps.push_back(std::move(s));
  return static_cast<int>(record_.steps.size() - 1);
}

int Registration::recall(int table, uint32_t recno) {
  const int i = deleteMark(table, recno);
  record_.steps[static_cast<size_t>(i)].kind = StepKind::Recall;
  return i;
}

// Steps run in the order planned, so this belongs after the cash rows the balances should include.
int Registration::rebuild(int desk, const Date& from) {
  Step s;
  s.kind = StepKind::Rebuild;
  s.desk = desk;
  s.from = from;
  record_.steps.push_back(std::move(s));
  return static_cast<int>(record_.steps.size() - 1);
}

// For work done by the runner handed to run. It is started at most once, because its effect cannot
// be checked in a table afterwards.
int Registration::outside(std::string name) {
  Step s;
  s.kind = StepKind::Outside;
  s.name = std::move(name);
  record_.steps.push_back(std::move(s));
  return static_cast<int>(record_.steps.size() - 1);
}

// Its place among the steps does not matter for the timing: prints come out after all other steps
// are done.
int Registration::print(PrintKind kind, int appendStep) {
  Step s;
  s.kind = StepKind::Print;
  s.print = kind;
  s.rowOfStep = appendStep;
  record_.steps.push_back(std::move(s));
  return static_cast<int>(record_.steps.size() - 1);
}

// The uses must point at append steps already planned; run checks this before it draws anything.
void Registration::number(int desk, std::string series, std::vector<NumberUse> uses) {
  NumberDraw n;
  n.desk = desk;
  n.series = std::move(series);
  n.uses = std::move(uses);
  record_.numbers.push_back(std::move(n));
}

namespace {

void tellRefusal(const std::string& title, const std::string& why) {
  ui::current().message(pl("Rejestracja niemożliwa: ") + why, title.empty() ? pl("Nic z tego...") : title,
                        ui::Icon::Warning, ui::Buttons::Ok, std::chrono::seconds(6));
}

// Unlocks the subject rows the caller locked once no step of this record
// writes them any more.
void releaseSubjects(const Record& r, TableSet& tables) {
  for (const Subject& sub : r.subjects) {
    bool pending = false;
    for (const Step& s : r.steps) {
      const int t = tableOf(r, s);
      // Compared by path and not by table position, since one file may be listed under two
      // aliases; an open step on either keeps the row locked.
      if (s.state != StepState::Done && t >= 0 && samePath(r.tables[static_cast<size_t>(t)].path, sub.path) &&
          rowOf(r, s) == sub.recno)
        pending = true;
    }
    if (pending) continue;
    for (size_t i = 0; i < r.tables.size(); ++i)
      if (samePath(r.tables[i].path, sub.path))
        if (Table* t = tables.get(static_cast<int>(i))) t->unlockRecord(sub.recno);
  }
}

// Runs the steps not done, in order. Answers true when all are done; on a
// failure `why` tells what, and the step is left not done.
StepResult runSteps(Record& r, TableSet& tables, const std::string& folder, bool recovering,
                    const Registration::OutsideRunner& outside, std::string* why, std::vector<Print>* prints,
                    std::vector<std::pair<int, Date>>* cashDays) {
  Stepper stepper(r, tables, folder);
  // The rows the appends of this record took, per table.
  std::map<int, std::set<uint32_t>> claimedBy;
  // Steps finished before an interruption already own their rows; without this a later append
  // could adopt one of them.
  for (Step& s : r.steps)
    if (s.kind == StepKind::Append && s.state == StepState::Done) claimedBy[s.table].insert(s.recno);
  for (size_t i = 0; i < r.steps.size(); ++i) {
    Step& s = r.steps[i];
    if (s.kind == StepKind::Print) {
      const int t = tableOf(r, s);
      // The step is not marked done here, so a record interrupted between its last write and its
      // removal still brings its prints up in recovery.
      if (s.state != StepState::Done) prints->push_back({s.print, tables.areaOf(t), rowOf(r, s)});
      continue;
    }
    if (s.state == StepState::Done) continue;
    StepResult res = StepResult::Done;
    switch (s.kind) {
      case StepKind::Replace: res = stepper.replace(s, recovering, why); break;
      case StepKind::Append: {
        // A started append may have left its row even within the same run, for instance when the
        // flush failed, so a retry also searches first.
        const bool wasBegun = recovering || s.state == StepState::Started;
        res = stepper.append(s, wasBegun, why, claimedBy[s.table]);
        // Gathered only in recovery: a cash row completed days later may be missing from mornings
        // stored meanwhile, and completePending rebuilds those.
        if (res == StepResult::Done && recovering && cashDays) {
          Table* t = tables.get(s.table);
          if (t && samePath(r.tables[static_cast<size_t>(s.table)].alias, "OPK") && t->goTo(s.recno).isOk() &&
              !cashEffect(t->row()).isZero()) {
            const Value desk = t->value(oper::kKasa), day = t->value(oper::kData);
            if (desk.type() == ValueType::Number && day.type() == ValueType::Date)
              cashDays->emplace_back(static_cast<int>(desk.asNumber().toInt64()), day.asDate());
          }
        }
        break;
      }
      case StepKind::Delete:
      case StepKind::Recall: res = stepper.mark(s, why); break;
      case StepKind::Rebuild:
        if (injectedFailure() || !rebuildBalances(s.desk, s.from)) {
          *why = pl("stany kasy");
          res = StepResult::Failed;
        }
        break;
      case StepKind::Outside:
        if (recovering || s.state == StepState::Started) {
          // Begun and never ended, or never begun by a process now gone:
          // it is not done again from here.
          if (s.state == StepState::Started) s.outcome = pl("przerwane - wynik nieznany");
          else s.outcome = pl("nie wykonane");
        } else {
          // Recorded as started before the runner is called, so that a process dying inside it
          // leaves a trace and the work is not repeated.
          s.state = StepState::Started;
          if (!stepper.mark()) {
            *why = pl("zapis rejestru odtworzenia");
            return StepResult::Failed;
          }
          s.outcome = outside ? outside(s) : std::string();
        }
        break;
      case StepKind::Print: break;
    }
    // Leaves the step's state as it is, so a retry or recovery begins again at this step.
    if (res != StepResult::Done) return res;
    // A crash between the table write and this save leaves the step open although its row is
    // written; the comparisons in replace, append and mark are there for that case.
    s.state = StepState::Done;
    if (!stepper.mark()) {
      *why = pl("zapis rejestru odtworzenia");
      return StepResult::Failed;
    }
    releaseSubjects(r, tables);
  }
  return StepResult::Done;
}

// Draws the numbers not yet drawn, each recorded at once. False when a
// counter refused (told by it).
bool drawNumbers(Record& r, const std::string& folder) {
  for (NumberDraw& n : r.numbers) {
    // A number drawn before the interruption is kept, so recovery does not use up a second one for
    // the same document.
    if (n.drawn) continue;
    const siblings::DocumentNumber d = siblings::get_fnum(n.desk, n.series, &n.seriesSuffix);
    if (d.outcome == siblings::Numbering::Refused) return false;
    n.number = d.number;
    n.drawn = true;
    // Put into the planned rows before saving, so the record on disk already holds the finished
    // values that recovery compares and writes.
    applyNumber(r, n);
    if (!saveRecord(folder, r)) return false;
    wrote("number");
  }
  return true;
}

}  // namespace

Registration::Outcome Registration::run(const OutsideRunner& outside) {
  siblings::KeepSelectedArea keep;
  // 1. What can refuse, before anything is written.
  impl_->folder = recordFolder();
  if (impl_->folder.empty()) {
    tellRefusal(record_.title, pl("brak folderu rej w folderze danych"));
    return Outcome::Refused;
  }
  // Stricter than TableSet, which could open the file itself: a fresh registration requires each
  // table to be open under its alias and writable.
  for (const TableRef& ref : record_.tables) {
    Table* t = workAreas().byAlias(ref.alias);
    if (!t || ref.path.empty()) {
      tellRefusal(record_.title, pl("tabela ") + ref.alias + pl(" nie jest otwarta"));
      return Outcome::Refused;
    }
    if (!t->writable()) {
      tellRefusal(record_.title, pl("tabela ") + ref.alias + pl(" jest tylko do odczytu (indeks nieodtworzony)"));
      return Outcome::Refused;
    }
  }
  // Besides refusing, this pass shortens planned texts, so it has to run before the record is
  // saved.
  for (Step& s : record_.steps) {
    const int ti = tableOf(record_, s);
    Table* t = ti >= 0 ? workAreas().byAlias(record_.tables[static_cast<size_t>(ti)].alias) : nullptr;
    std::string why;
    if (s.kind == StepKind::Append) {
      for (auto& [name, v] : s.row)
        if (why.empty()) why = fit(*t, name, &v);
    } else if (s.kind == StepKind::Replace) {
      for (FieldChange& c : s.changes)
        if (why.empty()) why = fit(*t, c.field, &c.after);
    }
    if (!why.empty()) {
      tellRefusal(record_.title, record_.tables[static_cast<size_t>(ti)].alias + ": " + why);
      return Outcome::Refused;
    }
  }
  for (const NumberDraw& n : record_.numbers)
    for (const NumberUse& u : n.uses) {
      // Only append steps qualify, because applyNumber fills the step's row and no other kind of
      // step writes that row.
      const bool known = u.step >= 0 && u.step < static_cast<int>(record_.steps.size()) &&
                         record_.steps[static_cast<size_t>(u.step)].kind == StepKind::Append;
      Table* t = known ? workAreas().byAlias(
                             record_.tables[static_cast<size_t>(record_.steps[static_cast<size_t>(u.step)].table)].alias)
                       : nullptr;
      if (!t || t->fieldIndex(u.field) < 0) {
        tellRefusal(record_.title, pl("brak pola numeru ") + u.field);
        return Outcome::Refused;
      }
    }

  // 2. The record, then the numbers.
  record_.id = newId();
  record_.workstation = QSysInfo::machineHostName().toStdString();
  record_.user = globals::text("has_user");
  record_.dataFolder = globals::text("sys_dir");
  record_.written = Clock::now();
  // The lock comes before the record: once the file is visible, another workstation could
  // otherwise take it for an abandoned one.
  if (!impl_->lock.take(lockPath(impl_->folder, record_.id)) || !saveRecord(impl_->folder, record_)) {
    removeRecord(impl_->folder, record_.id);
    tellRefusal(record_.title, pl("nie można zapisać rejestru odtworzenia"));
    return Outcome::Refused;
  }
  wrote("record");
  if (!drawNumbers(record_, impl_->folder)) {
    // No table row has been written by this point, so the record can go and the registration
    // counts as refused rather than interrupted.
    removeRecord(impl_->folder, record_.id);
    impl_->lock.release();
    return Outcome::Refused;
  }

  // 3. The steps, in order.
  TableSet tables(record_);
  std::vector<Print> prints;
  // Each turn goes through the same record and skips what is done. If step 3 of 5 fails, a retry
  // starts at step 3.
  for (;;) {
    std::string why;
    // runSteps gathers the prints from the first step on every time, so without clearing them a
    // retry would print twice.
    prints.clear();
    const StepResult res = runSteps(record_, tables, impl_->folder, false, outside, &why, &prints, nullptr);
    if (res == StepResult::Done) break;
    const std::string left = describeLeft(record_);
    const bool again = ui::current().question(
        pl("Zapis nie powiódł się (") + why + pl(").\nDokument: ") + record_.title + pl("\nPozostało: ") + left +
            pl("\n\nSpróbować ponownie?"),
        pl("Rejestracja przerwana"));
    if (!again) {
      // The record file stays and only its lock goes, which leaves it for completePending to take
      // up.
      impl_->lock.release();
      return Outcome::Left;
    }
  }

  // 4. The prints, then the record goes.
  for (const Print& p : prints) static_cast<void>(printOne(p));
  // Removed only after the prints: a process that dies while printing leaves a record whose steps
  // are done, and recovery then offers the prints again.
  removeRecord(impl_->folder, record_.id);
  impl_->lock.release();
  return Outcome::Done;
}

bool refusedAsPending(std::string_view alias, uint32_t recno) {
  // Reads the records without taking their locks, so a registration still running elsewhere blocks
  // the document just as an abandoned one does.
  Table* t = workAreas().byAlias(alias);
  if (!t) return false;
  const std::string path = storedPathOf(*t);
  const std::string folder = folderOfRecords(false);
  if (folder.empty()) return false;
  for (const std::string& id : recordIds(folder)) {
    Record r;
    // A record that cannot be read names no subject and is passed over here; completePending
    // counts it as failed.
    if (!loadRecord(recordPath(folder, id), &r)) continue;
    for (const Subject& s : r.subjects) {
      if (s.recno == recno && samePath(s.path, path)) {
        ui::current().message(pl("Ten dokument ma niedokończoną rejestrację (") + r.workstation + ", " +
                                  r.written.toText() + pl(") - nie można go teraz rejestrować..."),
                              pl("Nic z tego..."), ui::Icon::Warning, ui::Buttons::Ok, std::chrono::seconds(6));
        return true;
      }
    }
  }
  return false;
}

// Goes through the records left behind and finishes those it can. Calling it repeatedly is allowed
// for: what is done stays done, and a record that fails is kept for the next call.
CompletionReport completePending(bool atStart) {
  CompletionReport report;
  siblings::KeepSelectedArea keep;
  const std::string folder = folderOfRecords(false);
  if (folder.empty()) return report;
  for (const std::string& id : recordIds(folder)) {
    // Declared inside the loop, so its destructor gives the lock up at the end of each turn,
    // whichever way the turn ends.
    RecordLock lock;
    if (!lock.take(lockPath(folder, id))) {
      ++report.busy;
      continue;
    }
    Record r;
    // Gone meanwhile: finished by another workstation.
    if (!QFile::exists(QString::fromStdString(recordPath(folder, id)))) continue;
    if (!loadRecord(recordPath(folder, id), &r)) {
      ++report.failed;
      continue;
    }
    // A contradicted record is not tried again; it goes straight to the count and message below.
    if (!r.contradicted) {
      std::string why;
      TableSet tables(r);
      std::vector<Print> prints;
      std::vector<std::pair<int, Date>> cashDays;
      // Numbers come first, as the appended rows need them; those already drawn are kept.
      StepResult res = drawNumbers(r, folder) ? StepResult::Done : StepResult::Failed;
      if (res == StepResult::Done) res = runSteps(r, tables, folder, true, {}, &why, &prints, &cashDays);
      if (res == StepResult::Contradicted) {
        // Saved with its reason, so that later calls do not touch the tables for it again.
        r.contradicted = true;
        r.contradiction = why;
        static_cast<void>(saveRecord(folder, r));
      } else if (res == StepResult::Failed) {
        ++report.failed;
        ui::current().message(pl("Nie udało się dokończyć rejestracji: ") + r.title + " (" + why + pl(").\nPozostało: ") +
                                  describeLeft(r) + pl("\nSpróbuję ponownie przy następnym uruchomieniu."),
                              pl("Niedokończona rejestracja"), ui::Icon::Warning, ui::Buttons::Ok);
        // The record stays as it is, with the steps finished so far recorded as done.
        continue;
      } else {
        const Date today = Clock::today();
        // Several completed rows of one desk and day need a single rebuild, hence the set of pairs
        // already handled.
        std::set<std::pair<int, int64_t>> rebuilt;
        for (const auto& [desk, day] : cashDays)
          if (day < today && balancesPassed(desk, day) && rebuilt.insert({desk, day.julian()}).second)
            static_cast<void>(rebuildBalances(desk, day));
        bool printed = false;
        if (!prints.empty() &&
            ui::current().question(pl("Dokończono przerwaną rejestrację: ") + r.title +
                                       pl("\nWydrukować jej dokumenty?"),
                                   pl("Niedokończona rejestracja"))) {
          printed = true;
          for (const Print& p : prints) static_cast<void>(printOne(p));
        }
        (void)printed;
        // An outside step is never repeated from here: the user is told which
        // did not end as confirmed, to do them by hand.
        std::string outsideLeft;
        // The runner's answer is compared word for word: anything but "printed", an empty answer
        // included, is reported to the user as unconfirmed.
        for (const Step& s : r.steps)
          if (s.kind == StepKind::Outside && s.outcome != "printed")
            outsideLeft += "\n" + s.name + pl(" - wynik nieznany, wykonaj ręcznie (paragon: z dodatków fiskalnych)...");
        if (!outsideLeft.empty())
          ui::current().message(pl("Dokończono przerwaną rejestrację: ") + r.title + outsideLeft,
                                pl("Niedokończona rejestracja"), ui::Icon::Warning, ui::Buttons::Ok);
        // Last of all, so that an interruption during the prints or messages brings the record up
        // once more.
        removeRecord(folder, id);
        ++report.completed;
        continue;
      }
    }
    // Reached both by records contradicted just now and by those marked earlier; completed and
    // failed ones have left the turn above.
    ++report.contradicted;
    if (!atStart) continue;
    ui::current().message(pl("Rejestracji nie można dokończyć: ") + r.title + " (" + r.workstation + ", " + r.user +
                              ", " + r.written.toText() + ")\n" + r.contradiction + pl("\nPozostało: ") +
                              describeLeft(r),
                          pl("Niedokończona rejestracja"), ui::Icon::Warning, ui::Buttons::Ok);
    // Deleting gives up the only list of what remained to be done, so it is offered only when
    // has_status holds an "A", and only after the message. A deleted record is taken off the count
    // again.
    if (globals::text("has_status").find('A') != std::string::npos &&
        ui::current().question(pl("Usunąć zapis tej niedokończonej rejestracji?"), pl("Niedokończona rejestracja"))) {
      removeRecord(folder, id);
      --report.contradicted;
    }
  }
  return report;
}

// An empty function switches the observing off.
void setWriteObserver(std::function<void(const std::string&)> o) { observer() = std::move(o); }

void injectStepFailure(int failAt) {
  // Counting starts anew with each call, so failAt is relative to it: 1 fails the very next step
  // write.
  gStepWrites = 0;
  gFailAt = failAt;
}

}  // namespace till::cashdesk::plan
