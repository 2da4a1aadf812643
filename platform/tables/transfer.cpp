#include "platform/tables/transfer.h"

#include <cstring>

#include "platform/tables/index_maint.h"

namespace till::tables {

namespace {

FileSystem& fsOf(const CopySpec& s) { return s.fs ? *s.fs : posixFileSystem(); }

// The source fields a copy takes, by index; 12 for a name the source lacks.
Status pickFields(Table& src, const CopySpec& spec, std::vector<int>* out) {
  out->clear();
  if (spec.fields.empty()) {
    for (int i = 0; i < src.fieldCount(); ++i) out->push_back(i);
    return Status::ok();
  }
  for (const std::string& n : spec.fields) {
    int i = src.fieldIndex(n);
    if (i < 0) {
      raise(Err::FieldNotFound, "copy", src.path());
      return Status::fail(Err::FieldNotFound);
    }
    out->push_back(i);
  }
  return Status::ok();
}

std::vector<FieldSpec> specsOf(Table& src, const std::vector<int>& idx) {
  std::vector<FieldSpec> all = src.structure(), out;
  for (int i : idx) out.push_back(all[size_t(i)]);
  return out;
}

// How one target field is filled from a source row.
struct Feed {
  int dst;
  int src;
  bool raw;
};

std::vector<Feed> mapByName(Table& src, Table& dst, const std::vector<std::string>& only) {
  std::vector<Feed> feeds;
  for (int d = 0; d < dst.fieldCount(); ++d) {
    const FieldDesc& df = dst.field(d);
    if (!only.empty()) {
      bool wanted = false;
      for (const std::string& n : only)
        if (dst.fieldIndex(n) == d) wanted = true;
      if (!wanted) continue;
    }
    int s = src.fieldIndex(df.name);
    if (s < 0) continue;
    const FieldDesc& sf = src.field(s);
    bool sameText = src.codePage() == dst.codePage() || df.binary() || (df.type != 'C');
    bool raw = sf.type == df.type && sf.width == df.width && sf.decimals == df.decimals &&
               sf.flags == df.flags && !df.nullable() && !df.isMemo() && df.type != 'V' && df.type != 'Q' &&
               sameText;
    feeds.push_back({d, s, raw});
  }
  return feeds;
}

// Converts a source value to what the target field takes: texts are cut to
// the target width (the dialect cuts on append), numbers go as they are.
Value fitValue(const Value& v, const FieldDesc& df) {
  if (v.type() == ValueType::Text && (df.type == 'C' || df.type == 'V' || df.type == 'Q')) {
    if (v.asText().size() > size_t(df.width)) return Value::text(v.asText().substr(0, size_t(df.width)));
    return v;
  }
  ValueType want = df.valueType();
  if (v.isNull() || v.type() == want || df.isMemo()) return v;
  if (want == ValueType::Date && v.type() == ValueType::DateTime) return v;
  if (want == ValueType::DateTime && v.type() == ValueType::Date) return v;
  if (want == ValueType::Text && v.type() == ValueType::Number) return Value::text(v.asNumber().toString());
  if (want == ValueType::Number && v.type() == ValueType::Text) {
    auto d = Decimal::parse(v.asText());
    return Value::number(d ? *d : Decimal());
  }
  return Value();  // no conversion: the field stays blank
}

Status copyRow(const RowView& r, Table& dst, const std::vector<Feed>& feeds) {
  if (Status s = dst.appendBlank(); !s) return s;
  std::vector<std::pair<int, Value>> values;
  std::vector<const Feed*> blocks;
  for (const Feed& f : feeds) {
    if (f.raw) continue;
    // A G memo goes over as stored, with its block type.
    if (dst.field(f.dst).type == 'G' && r.table().field(f.src).type == 'G') {
      blocks.push_back(&f);
      continue;
    }
    Value v = fitValue(r.field(f.src), dst.field(f.dst));
    if (v.isNull() && !dst.field(f.dst).nullable()) continue;
    values.emplace_back(f.dst, std::move(v));
  }
  if (!values.empty())
    if (Status s = dst.replaceRow(values); !s) return s;
  for (const Feed& f : feeds)
    if (f.raw)
      if (Status s = dst.replaceRaw(f.dst, r.rawField(f.src)); !s) return s;
  for (const Feed* f : blocks) {
    if (memoBlock(r.table().field(f->src), r.record()) == 0) continue;
    std::string bytes;
    uint32_t type = kMemoTypePicture;
    if (!r.table().readMemoBlock(f->src, r.record(), &bytes, &type)) return Status::fail(Err::Damaged);
    if (Status s = dst.replaceMemo(f->dst, bytes, type); !s) return s;
  }
  if (dst.access() == Access::Shared) dst.unlockRecord(dst.recno());
  return Status::ok();
}

Status copyRows(Table& src, Table& dst, const Condition& cond, const std::vector<std::string>& only) {
  std::vector<Feed> feeds = mapByName(src, dst, only);
  Status failed;
  Status s = src.scan(cond, [&](const RowView& r) {
    failed = copyRow(r, dst, feeds);
    return failed.isOk();
  });
  if (!failed) return failed;
  if (!s) return s;
  return Status::ok();
}

// --- text forms of a value ------------------------------------------------

int textWidth(const FieldDesc& f) {
  switch (f.type) {
    case 'T': return 14;
    case 'I': return 11;
    case 'Y': case 'B': return 20;
    case 'D': return 8;
    case 'L': return 1;
    default: return f.width;
  }
}

bool inText(const FieldDesc& f) { return !f.isMemo() && f.type != 'Q' && f.type != 'P' && f.type != '0'; }

std::string padLeft(std::string s, int w) {
  if (int(s.size()) < w) s.insert(0, size_t(w - int(s.size())), ' ');
  return s;
}

std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\0')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\0')) --b;
  return std::string(s.substr(a, b - a));
}

// The field in its fixed-width text form.
std::string fixedText(const RowView& r, int i) {
  const FieldDesc& f = r.table().field(i);
  Value v = r.field(i);
  int w = textWidth(f);
  switch (f.type) {
    case 'C': case 'V': {
      std::string s = v.isNull() ? std::string() : v.asText();
      s.resize(size_t(w), ' ');
      return s;
    }
    case 'N': case 'F': {
      auto raw = r.rawField(i);
      return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
    }
    case 'D': return v.isNull() ? std::string(8, ' ') : v.asDate().toDtos();
    case 'T': return v.isNull() || v.asDateTime().isEmpty() ? std::string(14, ' ') : v.asDateTime().toTtoc1();
    case 'L': return v.type() == ValueType::Logical && v.asLogical() ? "T" : "F";
    case 'I': return padLeft(v.isNull() ? "" : v.asNumber().toString(), w);
    case 'Y': return padLeft(v.isNull() ? "" : v.asNumber().toFixed(4), w);
    case 'B': return padLeft(v.isNull() ? "" : v.asNumber().toFixed(f.decimals), w);
    default: return std::string(size_t(w), ' ');
  }
}

Value parseText(const FieldDesc& f, std::string_view text) {
  switch (f.type) {
    case 'C': case 'V': {
      std::string s(text);
      if (s.size() > size_t(f.width)) s.resize(size_t(f.width));
      return Value::text(s);
    }
    case 'N': case 'F': case 'I': case 'Y': case 'B': {
      std::string t = trim(text);
      if (t.empty()) return Value::number(Decimal());
      auto d = Decimal::parse(t);
      return Value::number(d ? *d : Decimal());
    }
    case 'D': {
      std::string t = trim(text);
      if (auto d = Date::fromDtos(t.size() == 8 ? t : std::string(8, ' '))) return Value::date(*d);
      if (auto d = Date::parse(t)) return Value::date(*d);
      return Value::date(Date());
    }
    case 'T': {
      std::string t = trim(text);
      if (t.size() == 14) {
        auto d = Date::fromDtos(t.substr(0, 8));
        if (d && !d->isEmpty()) {
          int h = std::atoi(t.substr(8, 2).c_str()), mi = std::atoi(t.substr(10, 2).c_str()),
              se = std::atoi(t.substr(12, 2).c_str());
          if (auto dt = DateTime::fromParts(*d, h, mi, se)) return Value::dateTime(*dt);
        }
      }
      if (auto dt = DateTime::parse(t)) return Value::dateTime(*dt);
      return Value::dateTime(DateTime());
    }
    case 'L': {
      std::string t = trim(text);
      char c = t.empty() ? 'F' : t[0];
      return Value::logical(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    default: return Value();
  }
}

Status writeTextFile(const std::string& path, const std::string& data, FileSystem& fs, const std::string& where) {
  if (writesStopped()) return Status::fail(Err::AccessDenied);
  std::unique_ptr<File> f;
  if (fs.open(path, OpenMode::CreateTruncate, &f) != IoStatus::Ok) {
    raise(Err::CannotCreate, where, path);
    return Status::fail(Err::CannotCreate);
  }
  if (f->writeAt(0, data.data(), data.size()) != IoStatus::Ok) {
    f.reset();
    fs.remove(path);
    raise(Err::AccessDenied, where, path);
    return Status::fail(Err::AccessDenied);
  }
  return Status::ok();
}

Status readTextFile(const std::string& path, FileSystem& fs, std::string* out, const std::string& where) {
  std::unique_ptr<File> f;
  if (fs.open(path, OpenMode::ReadOnly, &f) != IoStatus::Ok) {
    raise(Err::FileNotFound, where, path);
    return Status::fail(Err::FileNotFound);
  }
  uint64_t size = 0;
  f->size(&size);
  out->resize(size);
  size_t got = 0;
  if (f->readAt(0, out->data(), size, &got) != IoStatus::Ok) {
    raise(Err::AccessDenied, where, path);
    return Status::fail(Err::AccessDenied);
  }
  out->resize(got);
  return Status::ok();
}

std::vector<std::string_view> lines(const std::string& data) {
  std::vector<std::string_view> out;
  std::string_view all(data);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t nl = all.find('\n', pos);
    std::string_view line = all.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? all.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "\x1A" || (line.empty() && pos >= all.size())) continue;
    out.push_back(line);
  }
  return out;
}

// Splits a tab-separated line; a value may be enclosed in double quotes, a
// doubled quote inside standing for one.
std::vector<std::string> splitTab(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  for (;;) {
    std::string v;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            v.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        v.push_back(line[i++]);
      }
      while (i < line.size() && line[i] != '\t') ++i;  // stray text after the quote
    } else {
      size_t t = line.find('\t', i);
      v = std::string(line.substr(i, t == std::string_view::npos ? std::string_view::npos : t - i));
      i = t == std::string_view::npos ? line.size() : t;
    }
    out.push_back(std::move(v));
    if (i >= line.size()) break;
    ++i;  // the tab
  }
  return out;
}

std::vector<int> targetFields(Table& dst, const CopySpec& spec) {
  std::vector<int> out;
  if (spec.fields.empty()) {
    for (int i = 0; i < dst.fieldCount(); ++i)
      if (inText(dst.field(i))) out.push_back(i);
    return out;
  }
  for (const std::string& n : spec.fields) {
    int i = dst.fieldIndex(n);
    if (i >= 0 && inText(dst.field(i))) out.push_back(i);
  }
  return out;
}

Status appendParsed(Table& dst, const std::vector<int>& fields, const std::vector<std::string>& texts) {
  if (Status s = dst.appendBlank(); !s) return s;
  std::vector<std::pair<int, Value>> values;
  for (size_t k = 0; k < fields.size() && k < texts.size(); ++k)
    values.emplace_back(fields[k], parseText(dst.field(fields[k]), texts[k]));
  if (!values.empty())
    if (Status s = dst.replaceRow(values); !s) return s;
  if (dst.access() == Access::Shared) dst.unlockRecord(dst.recno());
  return Status::ok();
}

}  // namespace

Status copyStructure(Table& src, const std::string& path, const CopySpec& spec) {
  std::vector<int> idx;
  if (Status s = pickFields(src, spec, &idx); !s) return s;
  CreateOptions o;
  o.fs = spec.fs;
  o.codePageMark = src.header().codePageMark ? src.header().codePageMark : kMark1250;
  return Table::create(path, specsOf(src, idx), o, nullptr);
}

std::vector<FieldSpec> structureListFields() {
  return {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 3, 0}};
}

Status writeStructureList(Table& t, const std::vector<FieldSpec>& fields) {
  int n = t.fieldIndex("FIELD_NAME"), ty = t.fieldIndex("FIELD_TYPE"), l = t.fieldIndex("FIELD_LEN"),
      d = t.fieldIndex("FIELD_DEC");
  if (n < 0 || ty < 0 || l < 0 || d < 0) {
    raise(Err::FieldNotFound, "structure list", t.path());
    return Status::fail(Err::FieldNotFound);
  }
  for (const FieldSpec& f : fields) {
    if (Status s = t.appendBlank(); !s) return s;
    int width = f.width;
    switch (f.type) {
      case 'D': case 'T': case 'Y': case 'B': width = 8; break;
      case 'L': width = 1; break;
      case 'M': case 'G': case 'I': case 'W': width = 4; break;
      default: break;
    }
    if (Status s = t.replaceRow({{n, Value::text(f.name)},
                                 {ty, Value::text(std::string(1, f.type))},
                                 {l, Value::number(Decimal::fromInt(width))},
                                 {d, Value::number(Decimal::fromInt(f.decimals))}});
        !s)
      return s;
  }
  return Status::ok();
}

Status readStructureList(Table& t, std::vector<FieldSpec>* out) {
  int n = t.fieldIndex("FIELD_NAME"), ty = t.fieldIndex("FIELD_TYPE"), l = t.fieldIndex("FIELD_LEN"),
      d = t.fieldIndex("FIELD_DEC");
  if (n < 0 || ty < 0 || l < 0 || d < 0) {
    raise(Err::FieldNotFound, "structure list", t.path());
    return Status::fail(Err::FieldNotFound);
  }
  std::vector<FieldSpec> list;
  Status s = t.scan({}, [&](const RowView& r) {
    FieldSpec f;
    f.name = trim(r.field(n).asText());
    std::string type = r.field(ty).asText();
    f.type = type.empty() ? 'C' : type[0];
    f.width = int(r.number(l)->toInt64());
    f.decimals = int(r.number(d)->toInt64());
    list.push_back(std::move(f));
    return true;
  });
  if (!s) return s;
  *out = std::move(list);
  return Status::ok();
}

Status createFromStructureList(Table& list, const std::string& path, const CreateOptions& opt) {
  std::vector<FieldSpec> fields;
  if (Status s = readStructureList(list, &fields); !s) return s;
  return Table::create(path, fields, opt, nullptr);
}

namespace {

// The copy's condition: the C++ one, or the text compiled against src.
Status conditionOf(const Table& src, const CopySpec& spec, Condition* out) {
  if (spec.cond || spec.forText.empty()) {
    *out = spec.cond;
    return Status::ok();
  }
  return compileCondition(src, spec.forText, out, spec.parent);
}

}  // namespace

Status copyToTable(Table& src, const std::string& path, const CopySpec& spec, uint8_t codePageMark) {
  std::vector<int> idx;
  if (Status s = pickFields(src, spec, &idx); !s) return s;
  Condition cond;
  if (Status s = conditionOf(src, spec, &cond); !s) return s;
  CreateOptions o;
  o.fs = spec.fs;
  o.codePageMark = codePageMark;
  std::unique_ptr<Table> dst;
  if (Status s = Table::create(path, specsOf(src, idx), o, &dst); !s) return s;
  Status s = copyRows(src, *dst, cond, {});
  if (s) s = dst->close();
  if (!s) {
    // A half-made copy is not left behind as if it were whole.
    std::string dp = dst->path();
    bool memo = dst->header().hasMemo();
    dst.reset();
    fsOf(spec).remove(dp);
    if (memo) {
      size_t dot = dp.find_last_of('.');
      bool lowerExt = dot != std::string::npos && dot + 1 < dp.size() && dp[dot + 1] >= 'a';
      fsOf(spec).remove(dp.substr(0, dot) + (lowerExt ? ".fpt" : ".FPT"));
    }
  }
  return s;
}

Status copyToSdf(Table& src, const std::string& path, const CopySpec& spec) {
  std::vector<int> idx;
  if (Status s = pickFields(src, spec, &idx); !s) return s;
  Condition cond;
  if (Status s = conditionOf(src, spec, &cond); !s) return s;
  std::string out;
  Status s = src.scan(cond, [&](const RowView& r) {
    for (int i : idx)
      if (inText(src.field(i))) out += fixedText(r, i);
    out += "\r\n";
    return true;
  });
  if (!s) return s;
  return writeTextFile(path, out, fsOf(spec), "copy to");
}

Status copyToTab(Table& src, const std::string& path, const CopySpec& spec, bool quoteText) {
  std::vector<int> idx;
  if (Status s = pickFields(src, spec, &idx); !s) return s;
  Condition cond;
  if (Status s = conditionOf(src, spec, &cond); !s) return s;
  std::string out;
  Status s = src.scan(cond, [&](const RowView& r) {
    bool first = true;
    for (int i : idx) {
      const FieldDesc& f = src.field(i);
      if (!inText(f)) continue;
      if (!first) out += '\t';
      first = false;
      if (f.type == 'C' || f.type == 'V') {
        Value v = r.field(i);
        std::string t = v.isNull() ? std::string() : v.asText();
        while (!t.empty() && t.back() == ' ') t.pop_back();
        if (quoteText) {
          std::string q = "\"";
          for (char c : t) {
            if (c == '"') q += '"';
            q += c;
          }
          out += q + "\"";
        } else {
          out += t;
        }
      } else {
        out += trim(fixedText(r, i));
      }
    }
    out += "\r\n";
    return true;
  });
  if (!s) return s;
  return writeTextFile(path, out, fsOf(spec), "copy to");
}

Status appendFromTable(Table& dst, Table& src, const CopySpec& spec) {
  Condition cond;
  if (Status s = conditionOf(src, spec, &cond); !s) return s;
  return copyRows(src, dst, cond, spec.fields);
}

Status appendFromTable(Table& dst, const std::string& path, const CopySpec& spec) {
  std::unique_ptr<Table> src;
  OpenOptions o;
  o.access = Access::ReadOnly;
  o.fs = spec.fs;
  if (Status s = Table::open(path, o, &src); !s) return s;
  Condition cond;
  if (Status s = conditionOf(*src, spec, &cond); !s) return s;
  return copyRows(*src, dst, cond, spec.fields);
}

Status appendFromSdf(Table& dst, const std::string& path, const CopySpec& spec) {
  std::string data;
  if (Status s = readTextFile(path, fsOf(spec), &data, "append from"); !s) return s;
  std::vector<int> fields = targetFields(dst, spec);
  for (std::string_view line : lines(data)) {
    std::vector<std::string> texts;
    size_t pos = 0;
    for (int i : fields) {
      size_t w = size_t(textWidth(dst.field(i)));
      texts.emplace_back(pos < line.size() ? line.substr(pos, w) : std::string_view());
      pos += w;
    }
    if (Status s = appendParsed(dst, fields, texts); !s) return s;
  }
  return Status::ok();
}

Status appendFromTab(Table& dst, const std::string& path, const CopySpec& spec) {
  std::string data;
  if (Status s = readTextFile(path, fsOf(spec), &data, "append from"); !s) return s;
  std::vector<int> fields = targetFields(dst, spec);
  for (std::string_view line : lines(data))
    if (Status s = appendParsed(dst, fields, splitTab(line)); !s) return s;
  return Status::ok();
}

Status selectIntoCursor(Table& src, const CopySpec& spec, std::unique_ptr<Table>* out) {
  std::vector<int> idx;
  if (Status s = pickFields(src, spec, &idx); !s) return s;
  Condition cond;
  if (Status s = conditionOf(src, spec, &cond); !s) return s;
  std::unique_ptr<Table> c;
  if (Status s = Table::createCursor(specsOf(src, idx), &c); !s) return s;
  if (Status s = copyRows(src, *c, cond, {}); !s) return s;
  (void)c->goTop();
  *out = std::move(c);
  return Status::ok();
}

}  // namespace till::tables
