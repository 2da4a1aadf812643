#include "platform/tables/dbf_format.h"

#include <cmath>
#include <cstring>

namespace till::tables {

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32); }
void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void put64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i)); }

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Width of the types whose width is fixed; 0 for the others.
int fixedWidth(char type) {
  switch (type) {
    case 'D': case 'T': case 'Y': case 'B': return 8;
    case 'L': return 1;
    case 'I': case 'M': case 'G': case 'W': case 'P': return 4;
    default: return 0;
  }
}

bool knownType(char t) {
  switch (t) {
    case 'C': case 'N': case 'F': case 'D': case 'T': case 'L': case 'M': case 'I': case 'Y':
    case 'B': case 'G': case 'V': case 'Q': case 'W': case 'P': case '0': return true;
    default: return false;
  }
}

bool widthFits(char t, int w) {
  switch (t) {
    case 'D': case 'T': case 'Y': return w == 8;
    case 'B': return w == 8;
    case 'L': return w == 1;
    case 'I': case 'W': return w == 4;
    case 'M': case 'G': case 'P': return w == 4 || w == 10;  // 10: text pointers of older files
    default: return w >= 1 && w <= 255;
  }
}

bool hasBacklink(uint8_t fileType) { return fileType == 0x30 || fileType == 0x31 || fileType == 0x32; }

bool bit(const DbfHeader& h, std::span<const uint8_t> rec, int b) {
  if (b < 0 || h.nullFlagsField < 0) return false;
  const FieldDesc& nf = h.fields[h.nullFlagsField];
  if (b / 8 >= nf.width || nf.offset + nf.width > rec.size()) return false;
  return rec[nf.offset + b / 8] & (1 << (b % 8));
}

void setBit(const DbfHeader& h, std::span<uint8_t> rec, int b, bool on) {
  if (b < 0 || h.nullFlagsField < 0) return;
  const FieldDesc& nf = h.fields[h.nullFlagsField];
  if (b / 8 >= nf.width || nf.offset + nf.width > rec.size()) return;
  uint8_t& byte = rec[nf.offset + b / 8];
  if (on) byte |= uint8_t(1 << (b % 8));
  else byte &= uint8_t(~(1 << (b % 8)));
}

// Assigns the _NullFlags bits: a V/Q field's length bit first, then its null
// bit when nullable. Returns the number of bits.
int assignBits(std::vector<FieldDesc>& fields) {
  int b = 0;
  for (FieldDesc& f : fields) {
    if (f.type == '0') continue;
    if (f.type == 'V' || f.type == 'Q') f.varLenBit = b++;
    if (f.nullable()) f.nullBit = b++;
  }
  return b;
}

}  // namespace

ValueType FieldDesc::valueType() const {
  switch (type) {
    case 'N': case 'F': case 'I': case 'Y': case 'B': return ValueType::Number;
    case 'D': return ValueType::Date;
    case 'T': return ValueType::DateTime;
    case 'L': return ValueType::Logical;
    case '0': return ValueType::Null;
    default: return ValueType::Text;
  }
}

int headerYearToFull(int stored) { return stored + 1900; }

FormatError peekHeaderLength(std::span<const uint8_t> bytes, uint16_t* headerLength) {
  if (bytes.size() < 32) return FormatError::TooShort;
  *headerLength = le16(&bytes[8]);
  return FormatError::None;
}

FormatError decodeHeader(std::span<const uint8_t> bytes, DbfHeader* out) {
  if (bytes.size() < 32) return FormatError::TooShort;
  DbfHeader h;
  h.fileType = bytes[0];
  h.updYear = headerYearToFull(bytes[1]);
  h.updMonth = bytes[2];
  h.updDay = bytes[3];
  h.recordCount = le32(&bytes[4]);
  h.headerLength = le16(&bytes[8]);
  h.recordLength = le16(&bytes[10]);
  h.tableFlags = bytes[28];
  h.codePageMark = bytes[29];
  if (h.headerLength < 33 || h.headerLength > bytes.size()) return FormatError::BadHeaderLength;
  std::span<const uint8_t> hb = bytes.first(h.headerLength);
  size_t pos = 32;
  uint32_t offset = 1;
  for (;;) {
    if (pos >= hb.size()) return FormatError::BadDescriptor;  // no terminator
    if (hb[pos] == 0x0D) break;
    if (pos + 32 > hb.size()) return FormatError::BadDescriptor;
    const uint8_t* d = &hb[pos];
    FieldDesc f;
    size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    f.name.assign(reinterpret_cast<const char*>(d), n);
    f.type = upper(char(d[11]));
    f.width = d[16];
    f.decimals = d[17];
    f.flags = d[18];
    f.autoNext = le32(d + 19);
    f.autoStep = d[23];
    if (f.name.empty() || !knownType(f.type) || !widthFits(f.type, f.width)) return FormatError::BadDescriptor;
    // The stored displacement is not trusted: older writers leave it 0.
    f.offset = offset;
    offset += uint32_t(f.width);
    if (f.type == '0') h.nullFlagsField = int(h.fields.size());
    h.fields.push_back(std::move(f));
    pos += 32;
  }
  if (h.fields.empty()) return FormatError::BadDescriptor;
  if (offset != h.recordLength) return FormatError::RecordLength;
  size_t after = pos + 1;
  if (hasBacklink(h.fileType) && after + kBacklinkSize <= hb.size()) {
    h.hasBacklinkArea = true;
    size_t n = 0;
    while (n < kBacklinkSize && hb[after + n] != 0) ++n;
    h.backlink.assign(reinterpret_cast<const char*>(&hb[after]), n);
  }
  int bits = assignBits(h.fields);
  if (bits > 0) {
    if (h.nullFlagsField < 0 || h.fields[h.nullFlagsField].width * 8 < bits) return FormatError::BadDescriptor;
  }
  *out = std::move(h);
  return FormatError::None;
}

FormatError effectiveCount(const DbfHeader& h, uint64_t fileSize, bool lenient, uint32_t* count) {
  uint64_t present = 0;
  if (fileSize > h.headerLength && h.recordLength > 0) present = (fileSize - h.headerLength) / h.recordLength;
  if (present > 0xFFFFFFFFull) present = 0xFFFFFFFFull;
  if (h.recordCount > present) {
    if (!lenient) return FormatError::CountBeyondFile;
    *count = uint32_t(present);
    return FormatError::None;
  }
  *count = uint32_t(present);  // equal, or more: an append in progress elsewhere
  return FormatError::None;
}

FormatError makeHeader(const std::vector<FieldSpec>& fields, uint8_t codePageMark, uint8_t extraFlags,
                       DbfHeader* out) {
  if (fields.empty() || fields.size() > 255) return FormatError::BadFieldSpec;
  DbfHeader h;
  h.fileType = 0x30;
  h.codePageMark = codePageMark;
  uint32_t offset = 1;
  bool memo = false;
  for (const FieldSpec& s : fields) {
    FieldDesc f;
    if (s.name.empty() || s.name.size() > 10) return FormatError::BadFieldSpec;
    for (char c : s.name) {
      bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      if (!ok) return FormatError::BadFieldSpec;
      f.name.push_back(upper(c));
    }
    for (const FieldDesc& o : h.fields)
      if (o.name == f.name) return FormatError::BadFieldSpec;
    f.type = upper(s.type);
    if (!knownType(f.type) || f.type == '0' || f.type == 'P') return FormatError::BadFieldSpec;
    int fw = fixedWidth(f.type);
    f.width = fw ? fw : s.width;
    f.decimals = 0;
    switch (f.type) {
      case 'C': case 'V': case 'Q':
        if (f.width < 1 || f.width > 254) return FormatError::BadFieldSpec;
        break;
      case 'N': case 'F':
        if (f.width < 1 || f.width > 20 || s.decimals < 0) return FormatError::BadFieldSpec;
        if (s.decimals > 0 && s.decimals > f.width - 2) return FormatError::BadFieldSpec;
        f.decimals = s.decimals;
        break;
      case 'B':
        if (s.decimals < 0 || s.decimals > 18) return FormatError::BadFieldSpec;
        f.decimals = s.decimals;
        break;
      default: break;
    }
    f.flags = s.flags & (kFieldNullable | kFieldBinary);
    if ((f.flags & kFieldBinary) && !(f.type == 'C' || f.type == 'M' || f.type == 'V'))
      f.flags &= uint8_t(~kFieldBinary);
    if (f.type == 'M' || f.type == 'G' || f.type == 'W') memo = true;
    if (f.type == 'V' || f.type == 'Q' || f.type == 'W') h.fileType = 0x32;
    f.offset = offset;
    offset += uint32_t(f.width);
    h.fields.push_back(std::move(f));
  }
  int bits = assignBits(h.fields);
  if (bits > 0) {
    FieldDesc nf;
    nf.name = "_NullFlags";
    nf.type = '0';
    nf.width = (bits + 7) / 8;
    nf.flags = kFieldSystem | kFieldBinary;
    nf.offset = offset;
    offset += uint32_t(nf.width);
    h.nullFlagsField = int(h.fields.size());
    h.fields.push_back(std::move(nf));
  }
  if (offset > 65535) return FormatError::BadFieldSpec;
  h.recordLength = uint16_t(offset);
  h.headerLength = uint16_t(32 + 32 * h.fields.size() + 1 + kBacklinkSize);
  h.hasBacklinkArea = true;
  h.tableFlags = uint8_t((memo ? kFlagMemo : 0) | extraFlags);
  *out = std::move(h);
  return FormatError::None;
}

void encodeFixedHeader(const DbfHeader& h, uint8_t out[32]) {
  std::memset(out, 0, 32);
  out[0] = h.fileType;
  int y = h.updYear - 1900;
  out[1] = uint8_t(y < 0 ? 0 : y > 255 ? 255 : y);
  out[2] = uint8_t(h.updMonth);
  out[3] = uint8_t(h.updDay);
  put32(out + 4, h.recordCount);
  put16(out + 8, h.headerLength);
  put16(out + 10, h.recordLength);
  out[28] = h.tableFlags;
  out[29] = h.codePageMark;
}

std::vector<uint8_t> encodeHeader(const DbfHeader& h) {
  std::vector<uint8_t> b(h.headerLength, 0);
  if (b.size() < 32) b.resize(32);
  encodeFixedHeader(h, b.data());
  size_t pos = 32;
  for (const FieldDesc& f : h.fields) {
    if (pos + 32 > b.size()) break;
    uint8_t* d = &b[pos];
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
    d[11] = uint8_t(f.type);
    put32(d + 12, f.offset);
    d[16] = uint8_t(f.width);
    d[17] = uint8_t(f.decimals);
    d[18] = f.flags;
    put32(d + 19, f.autoNext);
    d[23] = f.autoStep;
    pos += 32;
  }
  if (pos < b.size()) b[pos] = 0x0D;
  size_t after = pos + 1;
  if (h.hasBacklinkArea && after + kBacklinkSize <= b.size())
    std::memcpy(&b[after], h.backlink.data(), std::min(h.backlink.size(), kBacklinkSize));
  return b;
}

void blankRecord(const DbfHeader& h, std::span<uint8_t> rec) {
  if (rec.size() < h.recordLength) return;
  rec[0] = ' ';
  for (const FieldDesc& f : h.fields) {
    uint8_t* p = &rec[f.offset];
    switch (f.type) {
      case 'I': case 'Y': case 'B': case 'T': case 'G': case 'W': case 'Q': case '0':
        std::memset(p, 0, size_t(f.width));
        break;
      case 'M': case 'P':
        std::memset(p, f.width == 10 ? ' ' : 0, size_t(f.width));
        break;
      default:
        std::memset(p, ' ', size_t(f.width));
    }
  }
  // An empty V/Q value: the length byte says 0.
  for (const FieldDesc& f : h.fields)
    if (f.varLenBit >= 0) {
      rec[f.offset + f.width - 1] = 0;
      setBit(h, rec, f.varLenBit, true);
    }
}

bool isNullValue(const DbfHeader& h, int field, std::span<const uint8_t> rec) {
  const FieldDesc& f = h.fields[field];
  return f.nullBit >= 0 && bit(h, rec, f.nullBit);
}

uint32_t memoBlock(const FieldDesc& f, std::span<const uint8_t> rec) {
  if (f.offset + f.width > rec.size()) return 0;
  const uint8_t* p = &rec[f.offset];
  if (f.width == 4) return le32(p);
  uint64_t v = 0;
  for (int i = 0; i < f.width; ++i) {
    if (p[i] >= '0' && p[i] <= '9') v = v * 10 + (p[i] - '0');
    else if (p[i] != ' ' && p[i] != 0) return 0;
    if (v > 0xFFFFFFFFull) return 0;
  }
  return uint32_t(v);
}

void setMemoBlock(const FieldDesc& f, uint32_t block, std::span<uint8_t> rec) {
  uint8_t* p = &rec[f.offset];
  if (f.width == 4) {
    put32(p, block);
    return;
  }
  std::memset(p, ' ', size_t(f.width));
  if (block == 0) return;
  std::string s = std::to_string(block);
  if (s.size() <= size_t(f.width)) std::memcpy(p + f.width - s.size(), s.data(), s.size());
}

Value decodeField(const DbfHeader& h, int field, std::span<const uint8_t> rec, CodePage cp) {
  if (field < 0 || size_t(field) >= h.fields.size()) return Value();
  const FieldDesc& f = h.fields[field];
  if (f.offset + f.width > rec.size()) return Value();
  if (f.nullBit >= 0 && bit(h, rec, f.nullBit)) return Value();
  const char* p = reinterpret_cast<const char*>(&rec[f.offset]);
  size_t w = size_t(f.width);
  switch (f.type) {
    case 'C': {
      std::string s(p, w);
      if (!f.binary()) toWin1250(cp, s.data(), s.size());
      return Value::text(std::move(s));
    }
    case 'V': case 'Q': {
      size_t n = w;
      if (f.varLenBit >= 0 && bit(h, rec, f.varLenBit)) n = std::min<size_t>(uint8_t(p[w - 1]), w - 1);
      std::string s(p, n);
      if (f.type == 'V' && !f.binary()) toWin1250(cp, s.data(), s.size());
      return Value::text(std::move(s));
    }
    case 'N': case 'F': {
      auto d = Decimal::fromField(std::string_view(p, w), f.decimals);
      return Value::number(d ? *d : Decimal::fromParts(0, f.decimals));
    }
    case 'D': {
      auto d = Date::fromDtos(std::string_view(p, w));
      return Value::date(d ? *d : Date());
    }
    case 'T': {
      uint32_t jdn = le32(&rec[f.offset]);
      uint32_t ms = le32(&rec[f.offset + 4]);
      if (jdn == 0) return Value::dateTime(DateTime());
      if (ms >= 86400000u) ms = 0;
      return Value::dateTime(DateTime::fromJulianMs(int64_t(jdn), int64_t(ms)));
    }
    case 'L': {
      char c = p[0];
      return Value::logical(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    case 'I':
      return Value::number(Decimal::fromInt(int32_t(le32(&rec[f.offset]))));
    case 'Y':
      return Value::number(Decimal::fromParts(__int128(int64_t(le64(&rec[f.offset]))), 4));
    case 'B': {
      uint64_t bitsv = le64(&rec[f.offset]);
      double d;
      std::memcpy(&d, &bitsv, 8);
      auto v = Decimal::fromDouble(d);
      return v ? Value::number(*v) : Value();
    }
    default:
      return Value();
  }
}

int findField(const DbfHeader& h, std::string_view name) {
  for (size_t i = 0; i < h.fields.size(); ++i)
    if (equalNoCase(h.fields[i].name, name)) return int(i);
  return -1;
}

EncodeResult encodeField(const DbfHeader& h, int field, const Value& v, CodePage cp, std::span<uint8_t> rec) {
  if (field < 0 || size_t(field) >= h.fields.size()) return EncodeResult::TypeMismatch;
  const FieldDesc& f = h.fields[field];
  if (f.offset + f.width > rec.size()) return EncodeResult::TypeMismatch;
  uint8_t* p = &rec[f.offset];
  size_t w = size_t(f.width);
  if (v.isNull()) {
    if (f.nullBit < 0) return EncodeResult::NullNotAllowed;
    setBit(h, rec, f.nullBit, true);
    return EncodeResult::Ok;
  }
  // Every branch first builds the bytes, then writes: a refusal leaves rec alone.
  uint8_t buf[256];
  switch (f.type) {
    case 'C': case 'V': case 'Q': {
      if (v.type() != ValueType::Text) return EncodeResult::TypeMismatch;
      const std::string& s = v.asText();
      size_t n = s.size();
      if (n > w) {
        for (size_t i = w; i < n; ++i)
          if (s[i] != ' ') return EncodeResult::TooWide;
        n = w;
      }
      bool var = f.type != 'C';
      std::memset(buf, f.type == 'Q' ? 0 : ' ', w);
      std::memcpy(buf, s.data(), n);
      if (f.type != 'Q' && !f.binary()) fromWin1250(cp, reinterpret_cast<char*>(buf), n);
      bool shortValue = var && n < w;
      if (shortValue) buf[w - 1] = uint8_t(n);
      std::memcpy(p, buf, w);
      if (var) setBit(h, rec, f.varLenBit, shortValue);
      break;
    }
    case 'N': case 'F': {
      if (v.type() != ValueType::Number) return EncodeResult::TypeMismatch;
      auto s = v.asNumber().toField(int(w), f.decimals);
      if (!s || s->size() != w) return EncodeResult::TooWide;
      std::memcpy(p, s->data(), w);
      break;
    }
    case 'D': {
      Date d;
      if (v.type() == ValueType::Date) d = v.asDate();
      else if (v.type() == ValueType::DateTime) d = v.asDateTime().date();
      else return EncodeResult::TypeMismatch;
      std::string s = d.toDtos();
      if (s.size() != 8) return EncodeResult::TooWide;
      std::memcpy(p, s.data(), 8);
      break;
    }
    case 'T': {
      DateTime t;
      if (v.type() == ValueType::DateTime) t = v.asDateTime();
      else if (v.type() == ValueType::Date) t = v.asDate().isEmpty() ? DateTime() : *DateTime::fromParts(v.asDate(), 0, 0, 0);
      else return EncodeResult::TypeMismatch;
      if (t.isEmpty()) {
        std::memset(buf, 0, 8);
      } else {
        put32(buf, uint32_t(t.date().julian()));
        put32(buf + 4, uint32_t(t.msOfDay()));
      }
      std::memcpy(p, buf, 8);
      break;
    }
    case 'L': {
      if (v.type() != ValueType::Logical) return EncodeResult::TypeMismatch;
      p[0] = v.asLogical() ? 'T' : 'F';
      break;
    }
    case 'I': {
      if (v.type() != ValueType::Number) return EncodeResult::TypeMismatch;
      Decimal r = v.asNumber().round(0);
      __int128 m = r.mantissa();
      if (m > INT32_MAX || m < INT32_MIN) return EncodeResult::TooWide;
      put32(p, uint32_t(int32_t(m)));
      break;
    }
    case 'Y': {
      if (v.type() != ValueType::Number) return EncodeResult::TypeMismatch;
      Decimal r = v.asNumber().round(4);
      __int128 m = r.rescale(4).mantissa();
      if (r.rescale(4).scale() != 4 || m > INT64_MAX || m < INT64_MIN) return EncodeResult::TooWide;
      put64(p, uint64_t(int64_t(m)));
      break;
    }
    case 'B': {
      if (v.type() != ValueType::Number) return EncodeResult::TypeMismatch;
      double d = v.asNumber().toDouble();
      uint64_t bitsv;
      std::memcpy(&bitsv, &d, 8);
      put64(p, bitsv);
      break;
    }
    default:
      return EncodeResult::TypeMismatch;
  }
  if (f.nullBit >= 0) setBit(h, rec, f.nullBit, false);
  return EncodeResult::Ok;
}

}  // namespace till::tables
