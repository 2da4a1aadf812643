// Byte layout of a memory-variable file, as this code reads and writes it.
//
// The file is a run of variable records and ends with one 0x1A byte. Each
// record starts with a 32-byte header:
//
//   0..10  name, upper-case, NUL-padded (at most 10 characters and a NUL;
//          an 11-character name without the NUL is read too)
//   11     type: 'C' text, 'N' number, 'D' date, 'L' logical, 'T' date and
//          time, 'H' long text, 'A' array. The same letter with the high
//          bit set means the same (another dialect's form; read, never
//          written). A lower-case letter marks a long name (below).
//   12..15 0; some writers keep the upper bytes of a text length in 13..15
//   16     length: N the field width, D and T 8, L 1, C and H the low byte
//          of the text length counting its terminating NUL
//   17     N the decimals; C and H the high byte of the text length
//   18..24 0
//   25     the code-page mark of the texts (0xC8, Windows-1250, here)
//   26..31 0
//
// and the value follows: C and H the text bytes and a NUL, N an 8-byte IEEE
// double (little-endian), D the Julian day number as such a double (0 = empty
// date), T the Julian day plus the fraction of the day, L one byte (non-zero
// = true). An array record holds, after its header, a 2-byte row count and a
// 2-byte column count (0 for one dimension), then one whole record per
// element.
//
// Names longer than 10 characters: bytes 0..10 hold the first 10 characters,
// the type letter is lower-case, and right after the header come a 2-byte
// little-endian name length and the whole name, then the value. Earlier
// versions of this program wrote such records with 11 NUL name bytes and an
// upper-case type, the name following in the same way; they are still read.
//
// Where the high byte of a text length sits differs between writers (byte 17
// or byte 15). When a record's bytes allow both readings, the one whose text
// ends in its NUL and is followed by a record or the end mark is taken.

#include "platform/memvars/memfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/base/cp1250.h"
#include "platform/base/syserror.h"

namespace till {

namespace {

constexpr size_t kHeader = 32;
constexpr size_t kClassicName = 10;
constexpr unsigned char kEnd = 0x1A;
constexpr unsigned char kHighBit = 0x80;
constexpr size_t kCodePageAt = 25;
constexpr unsigned char kMark1250 = 0xC8;
// Julian day of 9999-12-31: no later date is a real one.
constexpr double kMaxJulian = 5373484.0;
constexpr double kMsPerDay = 86400000.0;

bool isNameByte(unsigned char c, bool first) {
  if (c >= 0x80 || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return !first && c >= '0' && c <= '9';
}

// Messages are built in UTF-8 here and handed on in the program's code page.
std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

std::string inQuotes(std::string_view label) { return "\"" + std::string(label) + "\""; }

MemStatus damaged(std::string_view label, size_t offset, std::string_view whatUtf8) {
  return MemStatus::failure(MemError::Damaged, pl("Plik zmiennych ") + inQuotes(label) +
                                                   pl(" jest uszkodzony w bajcie " + std::to_string(offset) + ": ") +
                                                   pl(whatUtf8) + ".");
}

MemStatus invalid(std::string_view label, const std::string& name, std::string_view whatUtf8) {
  return MemStatus::failure(MemError::Invalid, pl("Nie można zapisać pliku zmiennych ") + inQuotes(label) +
                                                   pl(": zmienna ") + inQuotes(name) + " " + pl(whatUtf8) + ".");
}

double readDouble(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void appendDouble(std::string* out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// The largest magnitude this program's numbers hold (38 nines).
Decimal widestNumber(bool negative) {
  __int128 m = 0;
  for (int i = 0; i < 38; ++i) m = m * 10 + 9;
  return Decimal::fromParts(negative ? -m : m, 0);
}

// The decimal a stored double stands for. Its shortest exact text is kept
// (so 12.34 reads back as 12.34, not as the binary neighbour), shown with at
// least the declared decimals; digits beyond them are kept rather than
// rounded away, because the double itself, not its display decimals, is the
// value the writing program held. A double beyond the 38 digits of the
// program's numbers (a writer's "no limit" of 1e300) reads as the widest
// number of its sign, so comparisons against it keep their sense. nullopt
// only for NaN and infinities.
std::optional<Decimal> numberFromDouble(double v, int decimals) {
  if (!std::isfinite(v)) return std::nullopt;
  std::optional<Decimal> full;
  for (int maxDecimals = 15; maxDecimals >= 0 && !full; --maxDecimals) full = Decimal::fromDouble(v, maxDecimals);
  if (!full) return widestNumber(v < 0);
  Decimal best = *full;
  for (int s = full->scale() - 1; s >= decimals; --s) {
    Decimal shorter = full->rescale(s);
    if (!(shorter == *full)) break;
    best = shorter;
  }
  if (best.scale() < decimals) best = best.rescale(decimals);
  return best;
}

// Reads records of one file; each routine advances `pos` past what it read.
class Reader {
 public:
  Reader(std::string_view bytes, std::string_view label)
      : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()), label_(label) {}

  MemStatus run(std::vector<MemVar>* vars, std::vector<MemSkipped>* skipped) {
    for (;;) {
      if (pos_ >= size_) return damaged(label_, pos_, "plik kończy się bez znacznika końca (jest obcięty)");
      if (data_[pos_] == kEnd) return MemStatus::success();
      Record r;
      if (MemStatus st = header(&r); !st.ok()) return st;
      if (r.letter == 'A') {
        if (MemStatus st = skipArray(r); !st.ok()) return st;
        skipped->push_back({r.name, r.type});
        continue;
      }
      MemVar v;
      bool known = true;
      if (MemStatus st = value(r, &v, &known); !st.ok()) return st;
      if (known)
        vars->push_back(std::move(v));
      else
        skipped->push_back({r.name, r.type});
    }
  }

 private:
  struct Record {
    size_t at = 0;        // where its header starts
    const unsigned char* h = nullptr;
    unsigned char type = 0;    // as stored
    unsigned char letter = 0;  // upper-case, high bit cleared
    std::string name;
  };

  bool lookLikeRecordStart(size_t at) const {
    if (at >= size_) return false;
    if (data_[at] == kEnd) return true;
    if (size_ - at < kHeader) return false;
    const unsigned char t = data_[at + 11] & static_cast<unsigned char>(~kHighBit);
    return (t >= 'A' && t <= 'Z') || (t >= 'a' && t <= 'z');
  }

  // `element`: a record inside an array, whose name bytes carry nothing of
  // use (they may be empty); only a lower-case type gives it a long name.
  MemStatus header(Record* r, bool element = false) {
    if (size_ - pos_ < kHeader) return damaged(label_, pos_, "plik kończy się w nagłówku zmiennej (jest obcięty)");
    r->at = pos_;
    r->h = data_ + pos_;
    r->type = r->h[11];
    unsigned char t = r->type & static_cast<unsigned char>(~kHighBit);
    const bool lowerCase = t >= 'a' && t <= 'z';
    r->letter = lowerCase ? static_cast<unsigned char>(t - 'a' + 'A') : t;
    pos_ += kHeader;
    if (lowerCase || (!element && r->h[0] == 0)) {
      if (size_ - pos_ < 2) return damaged(label_, pos_, "plik kończy się w długiej nazwie zmiennej (jest obcięty)");
      const size_t len = data_[pos_] | (static_cast<size_t>(data_[pos_ + 1]) << 8);
      pos_ += 2;
      if (len > size_ - pos_) return damaged(label_, pos_, "nazwa zmiennej sięga poza koniec pliku");
      r->name.assign(reinterpret_cast<const char*>(data_ + pos_), len);
      pos_ += len;
    } else {
      size_t len = 0;
      while (len < kClassicName + 1 && r->h[len] != 0) ++len;
      r->name.assign(reinterpret_cast<const char*>(r->h), len);
    }
    if (element) return MemStatus::success();
    if (!memNameIsValid(r->name)) return damaged(label_, r->at, "nazwa zmiennej jest nieprawidłowa");
    r->name = memUpper(r->name);
    return MemStatus::success();
  }

  // The length of a text value: the low byte in 16, the high byte in 17 or
  // (with any higher ones) in 15..13, decided as the file's comment says.
  std::optional<size_t> textLength(const Record& r) const {
    const unsigned char* h = r.h;
    const size_t inByte17 = h[16] | (static_cast<size_t>(h[17]) << 8);
    const size_t inBytes13to15 = h[16] | (static_cast<size_t>(h[15]) << 8) | (static_cast<size_t>(h[14]) << 16) |
                                 (static_cast<size_t>(h[13]) << 24);
    if (inByte17 == inBytes13to15) return inByte17;
    auto fits = [&](size_t len) {
      if (len > size_ - pos_) return false;
      if (len > 0 && data_[pos_ + len - 1] != 0) return false;
      return lookLikeRecordStart(pos_ + len);
    };
    if (fits(inByte17)) return inByte17;
    if (fits(inBytes13to15)) return inBytes13to15;
    // Neither reading lands on a record: the first one decides the message.
    return std::nullopt;
  }

  MemStatus value(const Record& r, MemVar* v, bool* known) {
    const unsigned char* h = r.h;
    v->name = r.name;
    switch (r.letter) {
      case 'C':
      case 'H': {
        std::optional<size_t> len = textLength(r);
        if (!len) return damaged(label_, pos_, "tekst zmiennej " + cp1250::toUtf8(r.name) + " sięga poza koniec pliku");
        size_t textLen = *len;
        if (textLen > 0 && data_[pos_ + textLen - 1] == 0) --textLen;
        v->value = Value::text(std::string(reinterpret_cast<const char*>(data_ + pos_), textLen));
        pos_ += *len;
        return MemStatus::success();
      }
      case 'N': {
        if (size_ - pos_ < 8)
          return damaged(label_, pos_, "liczba zmiennej " + cp1250::toUtf8(r.name) + " sięga poza koniec pliku");
        const int decimals = std::min<int>(h[17], 18);
        std::optional<Decimal> d = numberFromDouble(readDouble(data_ + pos_), decimals);
        if (!d) return damaged(label_, pos_, "liczba zmiennej " + cp1250::toUtf8(r.name) + " nie jest skończona");
        v->value = Value::number(*d);
        v->width = h[16];
        v->decimals = decimals;
        pos_ += 8;
        return MemStatus::success();
      }
      case 'D':
      case 'T': {
        if (size_ - pos_ < 8)
          return damaged(label_, pos_, "data zmiennej " + cp1250::toUtf8(r.name) + " sięga poza koniec pliku");
        const double jd = readDouble(data_ + pos_);
        const double day = std::isfinite(jd) ? std::floor(jd) : -1;
        if (day < 0 || day > kMaxJulian || (r.letter == 'D' && jd != day))
          return damaged(label_, pos_, "data zmiennej " + cp1250::toUtf8(r.name) + " nie jest numerem dnia");
        if (r.letter == 'D') {
          v->value = Value::date(Date::fromJulian(static_cast<int64_t>(day)));
        } else {
          // Whole seconds: the writers keep no finer time, and the double's
          // last bits would otherwise show as 13:05:08.999.
          const int64_t seconds = std::llround((jd - day) * 86400.0);
          v->value = Value::dateTime(DateTime::fromJulianMs(static_cast<int64_t>(day), seconds * 1000));
        }
        pos_ += 8;
        return MemStatus::success();
      }
      case 'L':
        if (size_ - pos_ < 1)
          return damaged(label_, pos_, "wartość logiczna zmiennej " + cp1250::toUtf8(r.name) + " sięga poza koniec pliku");
        v->value = Value::logical(data_[pos_] != 0);
        pos_ += 1;
        return MemStatus::success();
      default: {
        // A type no description tells us the value of: stepped over by the
        // length its header gives, when that lands on the next record.
        const size_t len = h[16] | (static_cast<size_t>(h[17]) << 8);
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", r.type);
        if (len > size_ - pos_ || !lookLikeRecordStart(pos_ + len))
          return damaged(label_, r.at, "zmienna " + cp1250::toUtf8(r.name) + " ma nieznany typ " + hex +
                                           " i nie da się jej pominąć");
        pos_ += len;
        *known = false;
        return MemStatus::success();
      }
    }
  }

  // An array: its dimensions, then one whole record per element, read and
  // thrown away so that a damaged element still refuses the file.
  MemStatus skipArray(const Record& r) {
    if (size_ - pos_ < 4)
      return damaged(label_, pos_, "wymiary tablicy " + cp1250::toUtf8(r.name) + " sięgają poza koniec pliku");
    const size_t rows = data_[pos_] | (static_cast<size_t>(data_[pos_ + 1]) << 8);
    const size_t cols = data_[pos_ + 2] | (static_cast<size_t>(data_[pos_ + 3]) << 8);
    pos_ += 4;
    const size_t count = rows * (cols == 0 ? 1 : cols);
    for (size_t i = 0; i < count; ++i) {
      if (pos_ >= size_ || data_[pos_] == kEnd)
        return damaged(label_, pos_, "tablica " + cp1250::toUtf8(r.name) + " kończy się przed ostatnim elementem");
      Record e;
      if (MemStatus st = header(&e, true); !st.ok()) return st;
      MemVar ignored;
      bool known = true;
      if (e.letter == 'A')
        return damaged(label_, e.at, "element tablicy " + cp1250::toUtf8(r.name) + " jest tablicą");
      if (MemStatus st = value(e, &ignored, &known); !st.ok()) return st;
    }
    return MemStatus::success();
  }

  const unsigned char* data_;
  size_t size_;
  std::string_view label_;
  size_t pos_ = 0;
};

}  // namespace

bool memNameIsValid(std::string_view name) {
  if (name.empty() || name.size() > static_cast<size_t>(kMemMaxNameLength)) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (!isNameByte(static_cast<unsigned char>(name[i]), i == 0)) return false;
  return true;
}

std::string memUpper(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

MemStatus decodeMem(std::string_view bytes, std::string_view label, std::vector<MemVar>* out,
                    std::vector<MemSkipped>* skipped) {
  std::vector<MemVar> vars;
  std::vector<MemSkipped> left;
  MemStatus st = Reader(bytes, label).run(&vars, &left);
  if (!st.ok()) return st;
  *out = std::move(vars);
  if (skipped) *skipped = std::move(left);
  return st;
}

MemStatus encodeMem(const std::vector<MemVar>& vars, std::string_view label, std::string* out) {
  std::string bytes;
  for (const MemVar& v : vars) {
    if (!memNameIsValid(v.name)) return invalid(label, v.name, "ma nieprawidłową nazwę");
    const std::string name = memUpper(v.name);
    unsigned char h[kHeader] = {};
    std::memcpy(h, name.data(), std::min(name.size(), kClassicName));
    h[kCodePageAt] = kMark1250;
    std::string value;
    unsigned char letter = 0;
    switch (v.value.type()) {
      case ValueType::Text: {
        const std::string& t = v.value.asText();
        if (t.size() > kMemMaxTextLength) return invalid(label, name, "ma tekst dłuższy, niż plik mieści");
        const size_t len = t.size() + 1;
        letter = 'C';
        h[16] = static_cast<unsigned char>(len & 0xFF);
        h[17] = static_cast<unsigned char>(len >> 8);
        value = t;
        value.push_back('\0');
        break;
      }
      case ValueType::Number: {
        if (v.width < 0 || v.width > 255 || v.decimals < 0 || v.decimals > 18)
          return invalid(label, name, "ma szerokość lub liczbę miejsc po przecinku, których plik nie mieści");
        const double d = v.value.asNumber().toDouble();
        if (!std::isfinite(d)) return invalid(label, name, "ma liczbę spoza zakresu");
        letter = 'N';
        h[16] = static_cast<unsigned char>(v.width);
        h[17] = static_cast<unsigned char>(v.decimals);
        appendDouble(&value, d);
        break;
      }
      case ValueType::Date:
        letter = 'D';
        h[16] = 8;
        appendDouble(&value, static_cast<double>(v.value.asDate().julian()));
        break;
      case ValueType::DateTime: {
        const DateTime& t = v.value.asDateTime();
        letter = 'T';
        h[16] = 8;
        appendDouble(&value, t.isEmpty() ? 0.0
                                         : static_cast<double>(t.date().julian()) +
                                               static_cast<double>(t.msOfDay()) / kMsPerDay);
        break;
      }
      case ValueType::Logical:
        letter = 'L';
        h[16] = 1;
        value.push_back(v.value.asLogical() ? '\1' : '\0');
        break;
      default:
        return invalid(label, name, "nie ma wartości, którą plik zmiennych mieści");
    }
    const bool longName = name.size() > kClassicName;
    h[11] = longName ? static_cast<unsigned char>(letter - 'A' + 'a') : letter;
    bytes.append(reinterpret_cast<const char*>(h), kHeader);
    if (longName) {
      bytes.push_back(static_cast<char>(name.size() & 0xFF));
      bytes.push_back(static_cast<char>(name.size() >> 8));
      bytes += name;
    }
    bytes += value;
  }
  bytes.push_back(static_cast<char>(kEnd));
  *out = std::move(bytes);
  return MemStatus::success();
}

MemStatus readMemFile(const std::filesystem::path& path, std::vector<MemVar>* out,
                      std::vector<MemSkipped>* skipped) {
  const std::string label = path.string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT)
      return MemStatus::failure(MemError::Missing, pl("Plik zmiennych ") + inQuotes(label) + pl(" nie istnieje."));
    return MemStatus::failure(MemError::Io, pl("Nie można otworzyć pliku zmiennych ") + inQuotes(label) + ": " +
                                                pl(systemErrorText(e)) + ".");
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return MemStatus::failure(MemError::Io, pl("Nie można odczytać pliku zmiennych ") + inQuotes(label) + ": " +
                                                  pl(systemErrorText(e)) + ".");
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return decodeMem(bytes, label, out, skipped);
}

MemStatus writeMemFile(const std::filesystem::path& path, const std::vector<MemVar>& vars) {
  const std::string label = path.string();
  std::string bytes;
  MemStatus enc = encodeMem(vars, label, &bytes);
  if (!enc.ok()) return enc;

  auto ioFail = [&](const char* step, int e) {
    return MemStatus::failure(MemError::Io, pl("Nie można zapisać pliku zmiennych ") + inQuotes(label) + " (" +
                                                pl(step) + "): " + pl(systemErrorText(e)) +
                                                pl(". Dotychczasowy plik pozostał bez zmian."));
  };

  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = (dir / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                  std::to_string(counter.fetch_add(1))))
              .string();
    // 0666 lets the umask decide, as for any new file of the shared folder.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return ioFail("utworzenie pliku tymczasowego", errno);
  }
  if (fd < 0) return ioFail("utworzenie pliku tymczasowego", EEXIST);

  auto abandon = [&](const char* step) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return ioFail(step, e);
  };

  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (::fchmod(fd, st.st_mode & 07777) != 0) return abandon("zachowanie uprawnień");
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("zapis");
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon("zapis na dysk");
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return ioFail("zamknięcie", e);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return ioFail("zastąpienie dotychczasowego pliku", e);
  }
  // The rename itself reaches the disk with the folder; a failure here leaves
  // a complete file either way, so it is not reported.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return MemStatus::success();
}

}  // namespace till
