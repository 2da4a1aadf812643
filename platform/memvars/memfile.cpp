// Byte layout of a memory-variable file, as this code reads and writes it.
//
// The file is a run of variable records and ends with one 0x1A byte. Each
// record starts with a 32-byte header:
//
//   0..10  name, upper-case, NUL-padded (at most 10 characters and a NUL;
//          an 11-character name without the NUL is read too)
//   11     type: 'C' text, 'N' number, 'D' date, 'L' logical; the same
//          letter with the high bit set (0xC3, 0xCE, 0xC4, 0xCC) means the
//          same and is what this code writes
//   12..15 reserved, 0
//   16     length: N the field width, D 8, L 1, C the low byte of the text
//          length counting its terminating NUL
//   17     N the decimals, C the high byte of that text length (so texts up
//          to 65534 bytes fit), else 0
//   18..31 reserved, 0
//
// and the value follows: C the text bytes and a NUL, N an 8-byte IEEE double
// (little-endian), D the Julian day number as such a double (0 = empty
// date), L one byte (non-zero = true).
//
// Names longer than 10 characters have no room in the classic header, and
// cutting them would merge names such as STP_KNT_PRACZ and STP_KNT_PRACW into
// one. No public description we found settles how the platform stores them,
// so this code uses, and reads, this form: the 11 name bytes of the header
// are all NUL (a classic record never has an empty name), and right after the
// header come a 2-byte little-endian name length and the name bytes, then the
// value as above. Names of up to 10 characters are always written in the
// classic form, so files without long names stay readable by every program
// of the family.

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

namespace till {

namespace {

constexpr size_t kHeader = 32;
constexpr size_t kClassicName = 10;
constexpr unsigned char kEnd = 0x1A;
constexpr unsigned char kHighBit = 0x80;
// Julian day of 9999-12-31: no later date is a real one.
constexpr double kMaxJulian = 5373484.0;

bool isNameByte(unsigned char c, bool first) {
  if (c >= 0x80 || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return !first && c >= '0' && c <= '9';
}

std::string quotedName(std::string_view label) { return "\"" + std::string(label) + "\""; }

MemStatus damaged(std::string_view label, size_t offset, const std::string& what) {
  return MemStatus::failure(MemError::Damaged, "Memory-variable file " + quotedName(label) +
                                                   " is damaged at byte " + std::to_string(offset) +
                                                   ": " + what + ".");
}

MemStatus invalid(std::string_view label, const std::string& name, const std::string& what) {
  return MemStatus::failure(MemError::Invalid, "Cannot write memory-variable file " + quotedName(label) +
                                                   ": variable \"" + name + "\" " + what + ".");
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

// The decimal a stored double stands for. Its shortest exact text is kept
// (so 12.34 reads back as 12.34, not as the binary neighbour), shown with at
// least the declared decimals; digits beyond them are kept rather than
// rounded away, because the double itself, not its display decimals, is the
// value the writing program held.
std::optional<Decimal> numberFromDouble(double v, int decimals) {
  if (!std::isfinite(v)) return std::nullopt;
  std::optional<Decimal> full = Decimal::fromDouble(v, 15);
  if (!full) return std::nullopt;
  Decimal best = *full;
  for (int s = full->scale() - 1; s >= decimals; --s) {
    Decimal shorter = full->rescale(s);
    if (!(shorter == *full)) break;
    best = shorter;
  }
  if (best.scale() < decimals) best = best.rescale(decimals);
  return best;
}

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

MemStatus decodeMem(std::string_view bytes, std::string_view label, std::vector<MemVar>* out) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  std::vector<MemVar> vars;
  size_t pos = 0;
  for (;;) {
    if (pos >= size) return damaged(label, pos, "the file ends without its end mark (truncated)");
    if (data[pos] == kEnd) break;
    if (size - pos < kHeader) return damaged(label, pos, "the file ends inside a variable header (truncated)");
    const unsigned char* h = data + pos;
    const size_t recordAt = pos;
    pos += kHeader;

    std::string name;
    if (h[0] == 0) {
      if (size - pos < 2) return damaged(label, pos, "the file ends inside a long variable name (truncated)");
      const size_t len = data[pos] | (static_cast<size_t>(data[pos + 1]) << 8);
      pos += 2;
      if (len > size - pos) return damaged(label, pos, "a variable name runs beyond the end of the file");
      name.assign(reinterpret_cast<const char*>(data + pos), len);
      pos += len;
    } else {
      size_t len = 0;
      while (len < kClassicName + 1 && h[len] != 0) ++len;
      name.assign(reinterpret_cast<const char*>(h), len);
    }
    if (!memNameIsValid(name)) return damaged(label, recordAt, "a variable name is not a valid name");
    name = memUpper(name);

    const unsigned char type = h[11];
    const unsigned char letter = type & static_cast<unsigned char>(~kHighBit);
    MemVar v;
    v.name = name;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", type);
    switch (letter) {
      case 'C': {
        const size_t len = h[16] | (static_cast<size_t>(h[17]) << 8);
        if (len > size - pos) return damaged(label, pos, "the text of " + name + " runs beyond the end of the file");
        size_t textLen = len;
        if (textLen > 0 && data[pos + textLen - 1] == 0) --textLen;
        v.value = Value::text(std::string(reinterpret_cast<const char*>(data + pos), textLen));
        pos += len;
        break;
      }
      case 'N': {
        if (size - pos < 8) return damaged(label, pos, "the number of " + name + " runs beyond the end of the file");
        if (h[17] > 18) return damaged(label, recordAt, name + " has more than 18 decimals");
        std::optional<Decimal> d = numberFromDouble(readDouble(data + pos), h[17]);
        if (!d) return damaged(label, pos, "the number of " + name + " is not a finite number");
        v.value = Value::number(*d);
        v.width = h[16];
        v.decimals = h[17];
        pos += 8;
        break;
      }
      case 'D': {
        if (size - pos < 8) return damaged(label, pos, "the date of " + name + " runs beyond the end of the file");
        const double jd = readDouble(data + pos);
        if (!std::isfinite(jd) || jd < 0 || jd > kMaxJulian || jd != std::floor(jd))
          return damaged(label, pos, "the date of " + name + " is not a day number");
        v.value = Value::date(Date::fromJulian(static_cast<int64_t>(jd)));
        pos += 8;
        break;
      }
      case 'L': {
        if (size - pos < 1) return damaged(label, pos, "the logical value of " + name + " runs beyond the end of the file");
        v.value = Value::logical(data[pos] != 0);
        pos += 1;
        break;
      }
      default:
        return damaged(label, recordAt, "variable " + name + " has the unknown record type " + hex);
    }
    vars.push_back(std::move(v));
  }
  *out = std::move(vars);
  return MemStatus::success();
}

MemStatus encodeMem(const std::vector<MemVar>& vars, std::string_view label, std::string* out) {
  std::string bytes;
  for (const MemVar& v : vars) {
    if (!memNameIsValid(v.name)) return invalid(label, v.name, "has a name that is not valid");
    const std::string name = memUpper(v.name);
    unsigned char h[kHeader] = {};
    if (name.size() <= kClassicName) std::memcpy(h, name.data(), name.size());
    std::string value;
    unsigned char letter = 0;
    switch (v.value.type()) {
      case ValueType::Text: {
        const std::string& t = v.value.asText();
        if (t.size() > kMemMaxTextLength) return invalid(label, name, "holds a text longer than the file can hold");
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
          return invalid(label, name, "has a width or decimals that do not fit the file");
        const double d = v.value.asNumber().toDouble();
        if (!std::isfinite(d)) return invalid(label, name, "holds a number out of range");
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
      case ValueType::Logical:
        letter = 'L';
        h[16] = 1;
        value.push_back(v.value.asLogical() ? '\1' : '\0');
        break;
      default:
        return invalid(label, name, "has a type that a memory-variable file cannot hold");
    }
    h[11] = letter | kHighBit;
    bytes.append(reinterpret_cast<const char*>(h), kHeader);
    if (name.size() > kClassicName) {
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

MemStatus readMemFile(const std::filesystem::path& path, std::vector<MemVar>* out) {
  const std::string label = path.string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT)
      return MemStatus::failure(MemError::Missing, "Memory-variable file " + quotedName(label) + " does not exist.");
    return MemStatus::failure(MemError::Io, "Cannot open memory-variable file " + quotedName(label) + ": " +
                                                std::strerror(e) + ".");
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
      return MemStatus::failure(MemError::Io, "Cannot read memory-variable file " + quotedName(label) + ": " +
                                                  std::strerror(e) + ".");
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return decodeMem(bytes, label, out);
}

MemStatus writeMemFile(const std::filesystem::path& path, const std::vector<MemVar>& vars) {
  const std::string label = path.string();
  std::string bytes;
  MemStatus enc = encodeMem(vars, label, &bytes);
  if (!enc.ok()) return enc;

  auto ioFail = [&](const char* step, int e) {
    return MemStatus::failure(MemError::Io, "Cannot write memory-variable file " + quotedName(label) + " (" + step +
                                                "): " + std::strerror(e) + ". The old file is unchanged.");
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
    if (fd < 0 && errno != EEXIST) return ioFail("create a temporary file", errno);
  }
  if (fd < 0) return ioFail("create a temporary file", EEXIST);

  auto abandon = [&](const char* step) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return ioFail(step, e);
  };

  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (::fchmod(fd, st.st_mode & 07777) != 0) return abandon("keep the permissions");
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("write");
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon("flush to disk");
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return ioFail("close", e);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return ioFail("replace the old file", e);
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
