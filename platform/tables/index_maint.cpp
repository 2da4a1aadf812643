/*
 * Keeps a table's structural index in step with its rows: it compiles the key and FOR expression
 * of each tag, computes keys from rows and hands them to the cdx codec. Opening a table loads the
 * tags and samples stored keys, and the health settled there decides whether later writes are
 * accepted. A row write takes two steps: the key changes are collected in pending_ before the row
 * is written, then applied afterwards or dropped if the write is given up. Rebuilds compute the
 * keys afresh and sort them first, either in place or into a new file renamed over the old one.
 * Tag changes need exclusive access or a cursor.
 */
#include "platform/tables/index_maint.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/tables/engine_pages.h"
#include "platform/tables/key_functions.h"
#include "platform/tables/lock_offsets.h"

namespace till::tables {

namespace {

// Moves only a to z, by 32: 'd' (100) becomes 'D' (68). Other bytes pass unchanged, so the result
// does not depend on the locale.
std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

Err errOfCdx(cdx::Status s) {
  switch (s) {
    // NotFound and DuplicateKey are outcomes, not failures: a row write that removes an absent key
    // or adds one already present still goes through.
    case cdx::Status::Ok:
    case cdx::Status::NotFound:
    case cdx::Status::DuplicateKey: return Err::None;
    case cdx::Status::LockFailed: return Err::InUseElsewhere;
    case cdx::Status::ReadOnly: return Err::ReadOnly;
    case cdx::Status::NoSuchTag: return Err::TagNotFound;
    case cdx::Status::IoError: return Err::AccessDenied;
    // Any other status is read as an index that no longer fits its table.
    default: return Err::IndexMismatch;
  }
}

// Raises and returns the same error, so a caller can report and leave in one statement.
Status fail(Err e, const char* where, const std::string& path) {
  raise(e, where, path);
  return Status::fail(e);
}

// Reports e with a message of our own (the table and tag named).
void report(Err e, const char* where, const std::string& path, const std::string& detail) {
  ErrorInfo info;
  info.number = errorNumber(e);
  info.code = e;
  info.message = errorMessage(e, path) + " " + detail;
  info.where = where;
  info.path = path;
  (void)reportError(info);
}

Err errOfExpr(ExprError e) {
  switch (e) {
    case ExprError::Syntax: return Err::Syntax;
    case ExprError::UnknownName: return Err::FieldNotFound;
    // A type error lands here too, which is how compileCondition reports an expression that is not
    // logical.
    default: return Err::DataTypeMismatch;
  }
}

// Empty both when the type is not known and when the type has no key form; callers treat either as
// a key that cannot be built.
std::optional<cdx::KeyType> keyTypeOf(std::optional<ValueType> t) {
  if (!t) return std::nullopt;
  switch (*t) {
    case ValueType::Text: return cdx::KeyType::Character;
    case ValueType::Number: return cdx::KeyType::Numeric;
    case ValueType::Date: return cdx::KeyType::Date;
    case ValueType::DateTime: return cdx::KeyType::DateTime;
    case ValueType::Logical: return cdx::KeyType::Logical;
    default: return std::nullopt;
  }
}

// The field a key expression names alone (blanks around allowed), -1 when
// it is anything else.
int bareField(const Table& t, const std::string& keyText) {
  std::string name = keyText;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  // One character other than a letter, digit or underscore makes the text an expression: " NAME "
  // is a bare field, UPPER(NAME) gives -1 at its parenthesis. The cast matters because isalnum is
  // undefined for negative char values.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return -1;
  return name.empty() ? -1 : t.fieldIndex(name);
}

// An integer field alone is keyed by its four bytes, as the format's other
// writers key it; a tag of eight bytes over one (written by an earlier
// version of this program) stays a number key.
std::optional<cdx::KeyType> keyTypeOf(const Table& t, const std::string& keyText, std::optional<ValueType> vt,
                                      int storedLength = 4) {
  // Starts from the type of the result alone and narrows it only for a bare integer field. The
  // default of four bytes serves new tags; loadTags passes the stored length, so a tag of eight
  // bytes stays Numeric.
  std::optional<cdx::KeyType> kt = keyTypeOf(vt);
  int f = bareField(t, keyText);
  if (kt == cdx::KeyType::Numeric && f >= 0 && t.field(f).type == 'I' && storedLength == 4)
    kt = cdx::KeyType::Integer;
  return kt;
}

// A plain text search, so it errs towards true: a field called DELETED_ON matches as well. That
// costs one needless evaluation on a delete or recall, whereas a miss would leave a stale entry in
// the tag.
bool mentionsDeleted(const std::string& s) { return upperAscii(s).find("DELETED") != std::string::npos; }

// The keys in stored order (ascending keys, a descending tag's too; equal
// keys by record number). The codec sorts whatever it is given, but sorting
// here first on an inline 16-byte prefix avoids its scattered reads of the
// key buffer, which dominate a bulk build; keys no longer than the prefix
// are then written back from it, so the sorted list is built without them.
cdx::KeyList presorted(const cdx::KeyList& keys) {
  // What the sort moves around: the key prefix as two integers, plus at, the position in the
  // original list, through which the rest of a longer key is reached.
  struct Entry {
    uint64_t hi, lo;  // the first 16 key bytes, big-endian, zeros past the key
    uint32_t recno;
    uint32_t at;
  };
  const size_t kl = size_t(keys.keyLength());
  std::vector<Entry> e(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string_view k = keys.key(i);
    uint64_t w[2] = {0, 0};
    // Packs the bytes most significant first, so comparing two integers orders keys as an unsigned
    // byte comparison would. The three-byte key "ABC" gives hi 0x4142430000000000 and lo 0.
    for (size_t b = 0; b < 16; ++b) w[b / 8] = (w[b / 8] << 8) | (b < kl ? uint8_t(k[b]) : 0);
    e[i] = {w[0], w[1], keys.recno(i), uint32_t(i)};
  }
  std::sort(e.begin(), e.end(), [&](const Entry& a, const Entry& b) {
    if (a.hi != b.hi) return a.hi < b.hi;
    if (a.lo != b.lo) return a.lo < b.lo;
    // The prefixes tie, so the bytes from 16 on decide. Shorter keys are already fully compared
    // and must not get here, as kl - 16 would wrap around.
    if (kl > 16) {
      int c = std::memcmp(keys.key(a.at).data() + 16, keys.key(b.at).data() + 16, kl - 16);
      if (c != 0) return c < 0;
    }
    // std::sort is not stable, so equal keys need the record number to come out in a fixed order.
    return a.recno < b.recno;
  });
  cdx::KeyList out(keys.keyLength());
  out.reserve(keys.size());
  if (kl <= 16) {
    char k[16];
    for (const Entry& x : e) {
      // Undoes the packing with shifts of 56, 48 and so on down to 0. All 16 bytes are unpacked,
      // but the view handed to add covers only the first kl, leaving the zero padding out.
      for (size_t b = 0; b < 8; ++b) {
        k[b] = char(x.hi >> (56 - 8 * b));
        k[8 + b] = char(x.lo >> (56 - 8 * b));
      }
      out.add(std::string_view(k, kl), x.recno);
    }
  } else {
    for (const Entry& x : e) out.add(keys.key(x.at), x.recno);
  }
  return out;
}

}  // namespace

// ------------------------------------------------------------ expressions --

std::vector<ExprField> exprFields(const Table& t) {
  // The description of the fields that expressions are compiled against. A memo is given width 0,
  // its text having no fixed length that a key could rely on.
  std::vector<ExprField> out;
  for (int i = 0; i < t.fieldCount(); ++i) {
    const FieldDesc& f = t.field(i);
    out.push_back({f.name, f.valueType(), f.isMemo() ? 0 : int(f.width), int(f.decimals)});
  }
  return out;
}

Status compileCondition(const Table& t, std::string_view text, Condition* out, const ExprScope* parent,
                        ExprStatus* detail) {
  // Held by a shared pointer because the condition handed back captures it: the scope then lives
  // as long as any copy of that condition, well past this call.
  auto scope = std::make_shared<ExprScope>(parent);
  scope->setFields(exprFields(t));
  Expression e;
  ExprStatus st = Expression::compile(text, *scope, &e);
  // Refuses an expression known to give something other than a logical value. One whose type is
  // not known yet passes and is settled row by row in the test below.
  if (st.ok() && e.resultType() && *e.resultType() != ValueType::Logical)
    st = ExprStatus::failure(ExprError::Type, "'" + std::string(text) + "' is not a condition", 1);
  // Filled on success as well as on failure, so a caller can read it either way; *out is left
  // untouched when compiling fails.
  if (detail) *detail = st;
  if (!st.ok()) {
    report(errOfExpr(st.error()), "condition", t.path(), st.message());
    return Status::fail(errOfExpr(st.error()));
  }
  *out = [scope, e](const RowView& r) {
    // A row on which the expression cannot be evaluated counts as not matching; the caller gets no
    // error for it.
    RowExpr row(r);
    bool holds = false;
    return e.test(&row, &holds).ok() && holds;
  };
  return Status::ok();
}

// ------------------------------------------------------------------ tags --

struct StructuralIndex::Tag {
  // Declared before key and cond, so it is built before them and destroyed after them. Tags are
  // held through unique_ptr, which keeps this address fixed while the vector of tags grows.
  ExprScope scope{&keyFunctions()};
  Expression key, cond;
  bool hasFor = false;
  // Set from the texts of the key and the FOR condition. When false, prepareWrite skips the tag
  // for a delete or recall, since only the deletion flag changes then.
  bool readsDeleted = false;
  cdx::KeyType type = cdx::KeyType::Character;
  // Length of each key in bytes; buffers in check and the key lists of the rebuilds are sized from
  // it.
  int length = 0;
  // A key that is one field: its stored bytes (a character field, already
  // in the table's code page) or its number, without the evaluator.
  int rawField = -1, numField = -1;
  // Character keys are the table's own bytes, as its siblings store them,
  // so an 852 or Mazovia table's tag sorts in that code page's order.
  CodePage cp = CodePage::Win1250;

  // Must run after type and length are set, as the choices below compare against them. The code
  // page is taken before the early return because the evaluator's path in eval needs it too.
  void findFastPath(const Table& t, const std::string& keyText) {
    cp = t.codePage();
    int i = bareField(t, keyText);
    if (i < 0) return;
    const FieldDesc& f = t.field(i);
    // The shortcuts in eval do not look at a null flag, so a nullable field is left to the
    // evaluator.
    if (f.nullable()) return;
    // The field's bytes can stand as the key only if their number equals the key length: a field
    // of width 10 qualifies for a key of 10, not for one of 8.
    if (f.type == 'C' && !f.binary() && type == cdx::KeyType::Character && int(f.width) == length)
      rawField = i;
    if ((f.type == 'N' || f.type == 'F') && type == cdx::KeyType::Numeric) numField = i;
    if (f.type == 'I' && type == cdx::KeyType::Integer) numField = i;
  }

  // False means the key could not be computed. True with *covered false means the FOR condition
  // leaves the row out, and *out is then not touched. On failure *covered is not written, so
  // callers set it to false beforehand.
  bool eval(const RowView& r, std::string* out, bool* covered) const {
    RowExpr row(r);
    if (hasFor) {
      bool holds = false;
      // A condition that cannot be evaluated is a failure, not an exclusion: treating the row as
      // left out would silently drop it from the tag.
      if (!cond.test(&row, &holds).ok()) return false;
      if (!holds) {
        *covered = false;
        return true;
      }
    }
    if (rawField >= 0) {
      // Copied as stored, with no conversion, since these bytes are already in the table's code
      // page.
      std::span<const uint8_t> b = r.rawField(rawField);
      out->assign(reinterpret_cast<const char*>(b.data()), b.size());
      *covered = true;
      return true;
    }
    if (numField >= 0) {
      // The number goes through the same encodeKey as an evaluated key, so both paths give the
      // same form. A field that yields no number, or one that does not encode, fails the row.
      std::optional<Decimal> d = r.number(numField);
      auto k = d ? cdx::encodeKey(Value::number(*d), type, length) : std::nullopt;
      if (!k) return false;
      *out = std::move(*k);
      *covered = true;
      return true;
    }
    Value v;
    if (!key.evaluate(&row, &v).ok()) return false;
    auto k = cdx::encodeKey(v, type, length);
    if (!k) return false;
    // Converted in place after encoding, so the key keeps its length and sorts by the bytes of the
    // table's own code page.
    if (type == cdx::KeyType::Character) fromWin1250(cp, k->data(), k->size());
    *out = std::move(*k);
    *covered = true;
    return true;
  }
};

// What belongs to the index file besides the codec's object. The page file is handed over to the
// index when that is opened, so page must be set to null whenever index_ is reset, or it would
// dangle.
struct StructuralIndex::Files {
  std::string path;
  EnginePageFile* page = nullptr;  // owned by the index
  std::unique_ptr<EngineLock> lock;
};

// Constructor and destructor are defined here, where Tag and Files are complete types, which the
// unique_ptr members need in order to destroy them.
StructuralIndex::StructuralIndex() = default;
StructuralIndex::~StructuralIndex() = default;

std::string structuralIndexPath(const std::string& tablePath, FileSystem* fs) {
  if (!fs) fs = &defaultFileSystem();
  size_t slash = tablePath.find_last_of('/');
  size_t dot = tablePath.find_last_of('.');
  // A dot counts only after the last slash: "data.v1/items" has no extension and keeps its whole
  // name as the stem.
  bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string stem = hasExt ? tablePath.substr(0, dot) : tablePath;
  // The case of the new extension follows the first letter of the old one: "shop.dbf" leads to
  // "shop.cdx", "SHOP.DBF" to "SHOP.CDX". A path without an extension gets the capitals.
  bool lower = hasExt && dot + 1 < tablePath.size() && tablePath[dot + 1] >= 'a' && tablePath[dot + 1] <= 'z';
  return fs->resolve(stem + (lower ? ".cdx" : ".CDX"));
}

// Null when the table has no maintainer or one of another kind, so each caller has to test the
// result.
StructuralIndex* structuralIndexOf(const Table& t) { return dynamic_cast<StructuralIndex*>(t.indexMaintainer()); }

// Tag numbers start at 1 while the vector starts at 0; anything outside the range gives null. The
// pointer holds only until loadTags fills the vector again.
const TagState* StructuralIndex::tag(int n) const {
  return n >= 1 && n <= int(tags_.size()) ? &tags_[size_t(n - 1)] : nullptr;
}

// A number out of range answers false, the same as a key that cannot be computed.
bool StructuralIndex::keyOf(int n, const RowView& row, std::string* key, bool* covered) const {
  if (n < 1 || n > int(tagImpl_.size())) return false;
  return tagImpl_[size_t(n - 1)]->eval(row, key, covered);
}

// Compiles every tag of the index; *reproduced false (with *problem) when
// one of them cannot be computed here.
Status StructuralIndex::loadTags(Table& t, std::string* problem, bool* reproduced) {
  // tags_ and tagImpl_ run in parallel, tag n sitting at n - 1 in both. A tag that cannot be
  // computed is still added to each, otherwise the numbers of those after it would shift.
  tags_.clear();
  tagImpl_.clear();
  *reproduced = true;
  compiled_ = false;
  std::vector<ExprField> fields = exprFields(t);
  for (int n = 1; n <= index_->tagCount(); ++n) {
    const cdx::TagInfo* ti = index_->tag(n);
    auto tg = std::make_unique<Tag>();
    tg->scope.setFields(fields);
    TagState st;
    st.number = n;
    st.name = ti->name;
    st.key = ti->keyExpr;
    st.forExpr = ti->forExpr;
    st.descending = ti->descending;
    st.unique = ti->unique;
    st.keyLength = ti->keyLength;
    std::string why;
    // Keys under another collation are not the bytes computed here, and
    // none of the rows need be read to know it.
    if (!ti->collation.empty() && upperAscii(ti->collation) != "MACHINE")
      why = "its collation " + ti->collation + " is not the machine one";
    ExprStatus es = Expression::compile(ti->keyExpr, tg->scope, &tg->key);
    if (!es.ok() && why.empty()) why = "its key cannot be computed here: " + es.message();
    // Once a reason is found the later steps are skipped, so the message names the first cause
    // rather than a consequence of it.
    if (why.empty() && !ti->forExpr.empty()) {
      tg->hasFor = true;
      es = Expression::compile(ti->forExpr, tg->scope, &tg->cond);
      if (!es.ok()) why = "its FOR condition cannot be computed here: " + es.message();
    }
    std::optional<cdx::KeyType> kt =
        why.empty() ? keyTypeOf(t, ti->keyExpr, tg->key.resultType(), ti->keyLength) : std::nullopt;
    if (why.empty() && !kt) why = "the type of its key is not known here";
    if (why.empty()) {
      tg->type = *kt;
      tg->length = ti->keyLength;
      st.type = *kt;
      // The type is inferred from the expression, so it is tested against the stored length before
      // the codec is told of it. Types other than character have one fixed length. A character key
      // is compared only if its width is known from the expression; otherwise the stored length
      // stands.
      if (*kt != cdx::KeyType::Character && ti->keyLength != cdx::fixedKeyLength(*kt))
        why = "its key length does not match the key's type";
      else if (*kt == cdx::KeyType::Character && tg->key.fixedWidth() && *tg->key.fixedWidth() != ti->keyLength)
        why = "its key length differs from the width of its key";
      else if (index_->setKeyType(n, *kt) != cdx::Status::Ok)
        why = "its key type cannot be set";
    }
    if (why.empty()) tg->findFastPath(t, ti->keyExpr);
    tg->readsDeleted = mentionsDeleted(ti->keyExpr) || mentionsDeleted(ti->forExpr);
    // Only the first failing tag is described, though the loop goes on to load the rest.
    if (!why.empty() && *reproduced) {
      *reproduced = false;
      *problem = "Tag " + ti->name + " (" + ti->keyExpr + ") of " + t.path() + ": " + why + ".";
    }
    tags_.push_back(st);
    tagImpl_.push_back(std::move(tg));
  }
  // verifyStructuralIndex reads this to know whether the keys can be computed at all.
  compiled_ = *reproduced;
  return Status::ok();
}

// Stored keys that differ from the computed ones: the table reads only.
Status StructuralIndex::notReproduced(const Table& t, const TagState& ts, const std::string& why) {
  // The verdict travels in health_ and problem_, not in the status: ok here means that the check
  // itself ran to its end.
  health_ = IndexHealth::NotReproduced;
  problem_ = "Tag " + ts.name + " (" + ts.key + ") of " + t.path() + ": " + why + ".";
  return Status::ok();
}

// Every entry against the key computed from its row (see the header). The
// rows are those counted at the start: a row appended meanwhile has no
// place in the buffers sized for them and is left out.
Status StructuralIndex::check(Table& t) {
  uint32_t count = t.recCount();
  for (int n = 1; n <= tagCount(); ++n) {
    const Tag& tg = *tagImpl_[size_t(n - 1)];
    const TagState& ts = tags_[size_t(n - 1)];
    cdx::VerifyReport rep;
    // The structure is verified first, because the comparison below walks the same tag with a
    // cursor.
    cdx::Status vs = index_->verify(n, count, -1, &rep);
    if (vs != cdx::Status::Ok) {
      health_ = IndexHealth::Damaged;
      problem_ = "Tag " + ts.name + " of " + files_->path + ": " + (rep.problem.empty() ? cdx::statusName(vs) : rep.problem) + ".";
      return Status::ok();
    }
    size_t len = size_t(tg.length);
    // One slot for each record, so a key is found without a search: with a length of 10, the key
    // of record 3 fills bytes 20 to 29.
    std::string keys(size_t(count) * len, '\0');
    // Indexed by record number, leaving place 0 unused. A value of 0 stands for a row its FOR
    // condition excludes.
    std::vector<uint8_t> state(size_t(count) + 1, 0);  // 1 covered, 2 seen, 3 not computed
    uint64_t covered = 0;
    Status ss = t.scanRaw([&](const RowView& r) {
      std::string k;
      bool cov = false;
      uint32_t rn = uint32_t(r.recno());
      if (rn < 1 || rn > count) return false;
      if (!tg.eval(r, &k, &cov)) {
        state[rn] = 3;
      } else if (cov) {
        std::memcpy(&keys[size_t(rn - 1) * len], k.data(), len);
        state[rn] = 1;
        ++covered;
      }
      return true;
    });
    if (!ss) return ss;
    // A unique tag lists each key once, so the number of entries to expect is that of distinct
    // keys: rows with A, A and B make covered 2, not 3.
    if (ts.unique) {
      std::vector<std::string_view> ks;
      for (uint32_t r = 1; r <= count; ++r)
        if (state[r] == 1) ks.push_back(std::string_view(keys).substr(size_t(r - 1) * len, len));
      std::sort(ks.begin(), ks.end());
      covered = uint64_t(std::unique(ks.begin(), ks.end()) - ks.begin());
    }
    cdx::Cursor c(*index_, n);
    uint64_t entries = 0;
    std::string mismatch;
    cdx::Status cs = c.first();
    for (; cs == cdx::Status::Ok && !c.eof(); cs = c.next()) {
      ++entries;
      uint32_t r = c.recno();
      if (r < 1 || r > count || state[r] == 2 || state[r] == 0) {
        if (r >= 1 && r <= count && state[r] == 0 && mismatch.empty()) {
          mismatch = "record " + std::to_string(r) + " is listed although its FOR condition excludes it";
          continue;
        }
        health_ = IndexHealth::Damaged;
        problem_ = "Tag " + ts.name + " of " + files_->path + ": record " + std::to_string(r) +
                   (r < 1 || r > count ? " is past the end of the table." : " is listed twice.");
        return Status::ok();
      }
      // Marked as seen and passed over instead of ending the walk, so that damage further on can
      // still be found; damage outranks a key that merely differs.
      if (state[r] == 3) {
        if (mismatch.empty()) mismatch = "the key of record " + std::to_string(r) + " cannot be computed";
        state[r] = 2;
        continue;
      }
      // Only the first difference is kept for the message, and the walk goes on for the same
      // reason as above.
      if (c.key() != std::string_view(keys).substr(size_t(r - 1) * len, len) && mismatch.empty())
        mismatch = "the stored key of record " + std::to_string(r) +
                   " differs from the key computed from the row (a collation other than the machine one?)";
      state[r] = 2;
    }
    if (cs != cdx::Status::Ok) {
      health_ = IndexHealth::Damaged;
      problem_ = "Tag " + ts.name + " of " + files_->path + ": " + cdx::statusName(cs) + ".";
      return Status::ok();
    }
    // Walking the entries cannot show a row that is absent from the tag; the totals can. With 100
    // rows covered and 99 entries, one is lacking. This stands before the test of mismatch, so
    // damage is the verdict when both apply.
    if (entries != covered) {
      health_ = IndexHealth::Damaged;
      problem_ = "Tag " + ts.name + " of " + files_->path + " holds " + std::to_string(entries) + " keys for " +
                 std::to_string(covered) + " rows.";
      return Status::ok();
    }
    if (!mismatch.empty()) return notReproduced(t, ts, mismatch);
  }
  return Status::ok();
}


// The bounded check of an opening: each tag's first and last keys and keys
// spread over its leaves against the keys computed from their rows, one
// tag at a time under the index file's lock. A row another open holds
// locked may be half way through a write and is passed over.
Status StructuralIndex::sampleCheck(Table& t) {
  // A constant, so the sample asked of each tag does not grow with the table.
  constexpr int kSampleLeaves = 48;
  for (int n = 1; n <= tagCount(); ++n) {
    const Tag& tg = *tagImpl_[size_t(n - 1)];
    const TagState& ts = tags_[size_t(n - 1)];
    std::string damage, mismatch;
    std::vector<uint8_t> row;
    uint32_t count = t.recCount();
    cdx::Status cs = index_->sample(n, kSampleLeaves, [&](std::string_view key, uint32_t rn, bool chosen) {
      // Under the index lock every row the index lists is in the table, so
      // the count read again is the bound.
      if (rn > count) count = t.recCount();
      // Tested for each entry the codec passes in, chosen or not. Returning false ends the
      // sampling.
      if (rn < 1 || rn > count) {
        damage = "record " + std::to_string(rn) + " is past the end of the table.";
        return false;
      }
      // Only chosen entries are worth reading a row for; the others stop at the test of their
      // record number.
      if (!chosen) return true;
      Table::Peek p = t.peekRow(rn, &row);
      if (p == Table::Peek::Busy) return true;
      if (p != Table::Peek::Ok) {
        damage = "record " + std::to_string(rn) + " is past the end of the table.";
        return false;
      }
      // From here the row is evaluated exactly as a write would evaluate it, so agreement shows
      // that writes would produce the stored keys.
      RowView rv(&t, row, rn);
      std::string k;
      bool cov = false;
      if (!tg.eval(rv, &k, &cov))
        mismatch = "the key of record " + std::to_string(rn) + " cannot be computed";
      else if (!cov)
        mismatch = "record " + std::to_string(rn) + " is listed although its FOR condition excludes it";
      else if (k != key)
        mismatch = "the stored key of record " + std::to_string(rn) +
                   " differs from the key computed from the row (a collation other than the machine one?)";
      return mismatch.empty();
    });
    // Another workstation holding the index longer than the lock wait
    // leaves this tag unsampled rather than taken for damaged.
    if (cs == cdx::Status::LockFailed) continue;
    // A text set by the callback names the record and says more than the status does, so it is not
    // replaced.
    if (cs != cdx::Status::Ok && damage.empty()) damage = std::string(cdx::statusName(cs)) + ".";
    if (!damage.empty()) {
      health_ = IndexHealth::Damaged;
      problem_ = "Tag " + ts.name + " of " + files_->path + ": " + damage;
      return Status::ok();
    }
    if (!mismatch.empty()) return notReproduced(t, ts, mismatch);
  }
  return Status::ok();
}

// Returns ok on each path: the table opens whatever state its index is in, and the outcome is left
// in health_ and problem_ for the writes to consult.
Status StructuralIndex::attach(Table& t) {
  std::shared_ptr<StructuralIndex> si(new StructuralIndex());
  si->files_ = std::make_unique<Files>();
  FileSystem& fs = t.fileSystem();
  si->files_->path = structuralIndexPath(t.path(), &fs);
  // Installed before the file is even looked for. With a missing index the maintainer is then
  // still in place, and prepareWrite refuses changes the index would not receive.
  t.setIndexMaintainer(si);
  if (!fs.exists(si->files_->path)) {
    si->health_ = IndexHealth::Missing;
    si->problem_ = si->files_->path;
    raise(Err::StructuralIndexMissing, "open", si->files_->path);
    return Status::ok();
  }
  bool readOnly = t.access() == Access::ReadOnly;
  std::unique_ptr<File> f;
  IoStatus io = fs.open(si->files_->path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite, &f);
  // A file that cannot be opened for writing is tried again for reading, since its tags can still
  // be read. The test of readOnly further down then keeps the table from being written.
  if (io != IoStatus::Ok && !readOnly) {
    readOnly = true;
    io = fs.open(si->files_->path, OpenMode::ReadOnly, &f);
  }
  if (io != IoStatus::Ok) {
    si->health_ = IndexHealth::Missing;
    si->problem_ = si->files_->path;
    raise(Err::AccessDenied, "open", si->files_->path);
    return Status::ok();
  }
  auto page = std::make_unique<EnginePageFile>(std::move(f));
  // Taken before the page file is moved into the index, which owns it from then on.
  si->files_->page = page.get();
  // Only a shared table gets a lock. refreshIfChanged and noteCounters also take its presence as
  // the sign that others may write to the file.
  if (t.access() == Access::Shared) si->files_->lock = std::make_unique<EngineLock>(&page->file());
  cdx::Status cs = cdx::Index::open(std::move(page), readOnly, &si->index_);
  if (cs != cdx::Status::Ok) {
    // The page file was moved into the failed open, so the pointer can no longer be relied on.
    si->files_->page = nullptr;
    si->health_ = IndexHealth::Damaged;
    si->problem_ = si->files_->path + ": " + cdx::statusName(cs) + ".";
    report(Err::IndexMismatch, "open", si->files_->path, si->problem_);
    return Status::ok();
  }
  bool reproduced = true;
  std::string why;
  (void)si->loadTags(t, &why, &reproduced);
  // Provisional: the checks that follow can only lower it. The lock is set before sampleCheck,
  // which reads each tag under it.
  si->health_ = IndexHealth::Writable;
  if (si->files_->lock) si->index_->setWriteLock(si->files_->lock.get());
  if (!reproduced) {
    si->health_ = IndexHealth::NotReproduced;
    si->problem_ = why;
  } else if (Status s = si->sampleCheck(t); !s) {
    si->health_ = IndexHealth::Damaged;
  }
  // The tags were found good but cannot be updated, so a table open for writing must refuse
  // writes. A table opened for reading only keeps its state, as it has none to make.
  if (readOnly && si->health_ == IndexHealth::Writable && t.access() != Access::ReadOnly) {
    si->health_ = IndexHealth::NotReproduced;
    si->problem_ = si->files_->path + " can only be read.";
  }
  if (si->health_ == IndexHealth::NotReproduced)
    report(Err::ReadOnly, "open", t.path(), "The table opens for reading only. " + si->problem_);
  else if (si->health_ == IndexHealth::Damaged)
    report(Err::IndexMismatch, "open", si->files_->path, si->problem_);
  return Status::ok();
}

Status verifyStructuralIndex(Table& t, std::string* problem) {
  problem->clear();
  StructuralIndex* si = structuralIndexOf(t);
  if (!si) return Status::ok();
  // Nothing can be compared in these states, so the reason already on record is the answer.
  if (si->health_ == IndexHealth::Missing || si->health_ == IndexHealth::Damaged || !si->index_ ||
      !si->compiled_) {
    *problem = si->problem_;
    return Status::ok();
  }
  // check reports through health_ and problem_, so both are put aside and restored at the end:
  // verifying must not alter whether the table accepts writes.
  IndexHealth health = si->health_;
  std::string kept = si->problem_;
  si->health_ = IndexHealth::Writable;
  si->problem_.clear();
  Status s = si->check(t);
  *problem = si->problem_;
  if (!s && problem->empty()) *problem = "the table cannot be read";
  // A full check that finds nothing does not lift the earlier verdict, for instance an index file
  // that can only be read; its reason is given instead.
  if (problem->empty() && health == IndexHealth::NotReproduced) *problem = kept;
  si->health_ = health;
  si->problem_ = kept;
  return Status::ok();
}

// ---------------------------------------------------------------- writes --

Status StructuralIndex::prepareWrite(Table& t, RowWrite kind, uint32_t recno, std::span<const uint8_t> before,
                                     std::span<const uint8_t> after) {
  // First step of a row write, run before the row is stored. It only collects changes, so a key
  // that cannot be computed refuses the write while table and index still agree.
  pending_.clear();
  if (health_ != IndexHealth::Writable) return Status::fail(Err::ReadOnly);
  RowView rb(&t, before, recno), ra(&t, after, recno);
  bool flagOnly = kind == RowWrite::Delete || kind == RowWrite::Recall;
  for (int n = 1; n <= tagCount(); ++n) {
    const Tag& tg = *tagImpl_[size_t(n - 1)];
    // Deleting or recalling a row changes its flag alone, and a tag that does not read the flag
    // keeps its entry.
    if (flagOnly && !tg.readsDeleted) continue;
    std::string oldK, newK;
    bool oldC = false, newC = false;
    // An append has no earlier row, so before is empty and the old key is not computed; oldC then
    // stays false and nothing is removed.
    if ((!before.empty() && !tg.eval(rb, &oldK, &oldC)) || !tg.eval(ra, &newK, &newC)) {
      // Changes collected for earlier tags go as well, or a later rowWritten would apply half of a
      // refused write.
      pending_.clear();
      return Status::fail(Err::DataTypeMismatch);
    }
    // Most edits leave a given key as it was: changing a price adds no work for a tag on the name.
    if (oldC && newC && oldK == newK) continue;
    // An appended row stands behind the existing records, so it cannot displace the lower one
    // listed for its key. It takes the plain path below, where a duplicate key is not counted as
    // an error.
    if (tags_[size_t(n - 1)].unique && kind != RowWrite::Append) {
      if (!uniqueChanges(t, n, recno, oldC ? &oldK : nullptr, newC ? &newK : nullptr)) {
        pending_.clear();
        return Status::fail(Err::DataTypeMismatch);
      }
      continue;
    }
    if (oldC) pending_.push_back({cdx::Change::Remove, n, std::move(oldK), recno});
    if (newC) pending_.push_back({cdx::Change::Insert, n, std::move(newK), recno});
  }
  return Status::ok();
}

uint32_t StructuralIndex::holderOf(int n, const std::string& key) {
  // Another workstation may have changed the tag since it was last read, and a stale cache could
  // name the wrong record.
  refreshIfChanged(n);
  cdx::Cursor c(*index_, n);
  bool found = false;
  // Gives 0 when no entry has exactly this key; record numbers start at 1, so 0 cannot be mistaken
  // for one.
  if (c.seek(key, false, &found) != cdx::Status::Ok || !found || c.eof() || c.key() != key) return 0;
  return c.recno();
}

// A unique tag lists the lowest record of each key. A row leaving a key it
// stood for hands it to the next row with that key; a row taking a key from
// a higher record takes its place. False when a row's key cannot be computed.
bool StructuralIndex::uniqueChanges(Table& t, int n, uint32_t recno, const std::string* oldK,
                                    const std::string* newK) {
  const Tag& tg = *tagImpl_[size_t(n - 1)];
  // If another record is listed for the old key, this row has no entry of its own to remove.
  if (oldK && holderOf(n, *oldK) == recno) {
    pending_.push_back({cdx::Change::Remove, n, *oldK, recno});
    uint32_t next = 0;
    bool bad = false;
    // Looks for the heir through the whole table, since the tag does not list the other rows with
    // the key. With key A in rows 3, 7 and 9, changing row 3 removes A for 3 and inserts A for 7.
    Status s = t.scanRaw([&](const RowView& r) {
      // The row is not written yet and still shows its old key in the table, so it would otherwise
      // be chosen as its own heir.
      if (uint32_t(r.recno()) == recno) return true;
      std::string k;
      bool cov = false;
      if (!tg.eval(r, &k, &cov)) {
        bad = true;
        return false;
      }
      if (cov && k == *oldK) {
        next = uint32_t(r.recno());
        return false;
      }
      return true;
    });
    if (!s || bad) return false;
    if (next) pending_.push_back({cdx::Change::Insert, n, *oldK, next});
  }
  if (newK) {
    uint32_t holder = holderOf(n, *newK);
    // A lower record keeps its place. For record 8, a holder of 5 means no change, while a holder
    // of 12 is removed and 8 inserted.
    if (holder && holder < recno) return true;
    if (holder) pending_.push_back({cdx::Change::Remove, n, *newK, holder});
    pending_.push_back({cdx::Change::Insert, n, *newK, recno});
  }
  return true;
}

Status StructuralIndex::rowWritten(Table&, RowWrite, uint32_t, std::span<const uint8_t>, std::span<const uint8_t>) {
  if (pending_.empty()) return Status::ok();
  std::vector<cdx::Change> ch;
  // Empties pending_ before anything is written, so the same changes cannot be applied a second
  // time, even after a failure.
  ch.swap(pending_);
  cdx::Status s = index_->apply(ch);
  Err e = errOfCdx(s);
  if (e != Err::None) {
    if (s == cdx::Status::IoError) {
      // Part of the step may be on the disk: the index needs a rebuild.
      health_ = IndexHealth::Damaged;
      problem_ = files_->path + ": a write failed.";
    }
    return Status::fail(e);
  }
  // Only after a successful apply, so that the remembered counters match what was really written.
  noteCounters(ch);
  return Status::ok();
}

// The row was not stored, so its key changes must not be carried into the index.
void StructuralIndex::writeAbandoned(Table&) { pending_.clear(); }

bool StructuralIndex::readCounter(uint32_t headerOffset, uint32_t* out) {
  if (!files_ || !files_->page) return false;
  // Four bytes, most significant first, read from the file itself and not the index's cache: 00 00
  // 01 02 gives 258. A short read counts as a failure.
  uint8_t b[4];
  size_t got = 0;
  if (files_->page->file().readAt(uint64_t(headerOffset) + 8, b, 4, &got) != IoStatus::Ok || got < 4) return false;
  *out = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return true;
}

void StructuralIndex::refreshIfChanged(int n) {
  // Without a lock the table is not shared, so the cache is left alone.
  if (!index_ || !files_->lock) return;
  const cdx::TagInfo* ti = index_->tag(n);
  if (!ti) return;
  uint64_t size = 0;
  // If even the size cannot be read, nothing remembered can be relied on: the cache is dropped,
  // and the empty list makes the next call refresh again.
  if (files_->page->file().size(&size) != IoStatus::Ok) {
    (void)index_->refresh();
    seen_.clear();
    return;
  }
  // A grown file is a change too, whatever the counters say.
  if (size != seenSize_) {
    seenSize_ = size;
    // With no remembered counters, each one read below counts as new, which sets moved and forces
    // the refresh.
    seen_.clear();
  }
  // The file's own counter (the directory header's) and the tag's.
  bool moved = false;
  // Offset 0 is the file's own header. Both counters are read even if the first has moved, so that
  // both are remembered and the next call does not refresh without need.
  for (uint32_t off : {uint32_t(0), ti->headerOffset}) {
    uint32_t counter = 0;
    if (!readCounter(off, &counter)) {
      // An unreadable counter is treated as changed: a needless refresh costs time, a missed one
      // gives wrong keys.
      moved = true;
      continue;
    }
    auto it = std::find_if(seen_.begin(), seen_.end(), [&](const auto& e) { return e.first == off; });
    if (it == seen_.end()) {
      seen_.emplace_back(off, counter);
      moved = true;
    } else if (it->second != counter) {
      it->second = counter;
      moved = true;
    }
  }
  if (moved) (void)index_->refresh();
}

// Our own writes moved the counters: no reason to drop the cache for them.
void StructuralIndex::noteCounters(const std::vector<cdx::Change>& changes) {
  if (!files_->lock) return;
  // What the index wrote, not what the file says now: a change another
  // workstation made since must still be seen.
  (void)changes;
  // Only offsets already remembered are updated. A tag not looked at so far still gets its refresh
  // on first use.
  for (auto& [off, c] : seen_) c = index_->knownCounter(off);
  seenSize_ = index_->knownSize();
}

// One scan of the table for one tag. It stops at the first row without a key, whose number goes
// into the message; rows outside the FOR condition are passed over.
Status StructuralIndex::buildKeys(Table& t, int n, cdx::KeyList* out) {
  const Tag& tg = *tagImpl_[size_t(n - 1)];
  out->reserve(t.recCount());
  bool bad = false;
  uint32_t badRec = 0;
  Status s = t.scanRaw([&](const RowView& r) {
    std::string k;
    bool cov = false;
    if (!tg.eval(r, &k, &cov)) {
      bad = true;
      badRec = uint32_t(r.recno());
      return false;
    }
    if (cov) out->add(k, uint32_t(r.recno()));
    return true;
  });
  if (!s) return s;
  if (bad) {
    report(Err::DataTypeMismatch, "index", t.path(),
           "The key of tag " + tags_[size_t(n - 1)].name + " cannot be computed for record " + std::to_string(badRec) + ".");
    return Status::fail(Err::DataTypeMismatch);
  }
  return Status::ok();
}

Status StructuralIndex::rebuilt(Table& t) {
  if (!index_) return Status::ok();
  // Tags are replaced one after another in the open index. A failure midway leaves earlier tags
  // new and later ones old, hence Damaged on both error paths.
  for (int n = 1; n <= tagCount(); ++n) {
    cdx::KeyList keys(tagImpl_[size_t(n - 1)]->length);
    if (Status s = buildKeys(t, n, &keys); !s) {
      health_ = IndexHealth::Damaged;
      return s;
    }
    if (cdx::Status cs = index_->rebuildTag(n, presorted(keys));
        cs != cdx::Status::Ok) {
      health_ = IndexHealth::Damaged;
      problem_ = files_->path + ": " + cdx::statusName(cs) + ".";
      return fail(errOfCdx(cs), "index", files_->path);
    }
  }
  // A cursor's index lives in memory, with no file to bring up to date.
  if (!t.isCursor()) (void)index_->sync();
  return Status::ok();
}

Status StructuralIndex::sync() {
  // A cursor's index has no page file, so there is nothing to write out and the answer is ok.
  if (!index_ || !files_->page) return Status::ok();
  if (index_->sync() != cdx::Status::Ok) return Status::fail(Err::WriteFailed);
  return Status::ok();
}

const std::string& StructuralIndex::indexPath() const { return files_->path; }

// Starts a rebuild into a new file: one empty list for each tag, in tag order. addRow must then be
// given each row, and writeRebuild uses the lists up.
void StructuralIndex::beginRebuild() {
  rebuildKeys_.clear();
  for (const auto& tg : tagImpl_) rebuildKeys_.emplace_back(tg->length);
}

// Feeds one row to the lists of all tags, so a single scan serves the whole index. After false the
// lists are incomplete and must not be written; beginRebuild clears them for another try.
bool StructuralIndex::addRow(const Table& t, const RowView& row) {
  for (size_t n = 0; n < tagImpl_.size(); ++n) {
    std::string k;
    bool cov = false;
    if (!tagImpl_[n]->eval(row, &k, &cov)) {
      report(Err::DataTypeMismatch, "index", t.path(),
             "The key of tag " + tags_[n].name + " cannot be computed for record " + std::to_string(row.recno()) + ".");
      return false;
    }
    if (cov) rebuildKeys_[n].add(k, uint32_t(row.recno()));
  }
  return true;
}

Status StructuralIndex::writeRebuild(FileSystem& fs, const std::string& path) {
  std::vector<cdx::KeyList> keys;
  keys.swap(rebuildKeys_);
  // Guards the access to keys[n] below: the lists have to come from a beginRebuild made for this
  // same set of tags.
  if (keys.size() != tags_.size()) return Status::fail(Err::IndexMismatch);
  std::unique_ptr<File> f;
  if (fs.open(path, OpenMode::CreateTruncate, &f) != IoStatus::Ok) return Status::fail(Err::CannotCreate);
  std::unique_ptr<cdx::Index> ix;
  cdx::Status cs = cdx::Index::create(std::make_unique<EnginePageFile>(std::move(f)), &ix);
  // Goes through the tags in order, so each should keep its number in the new file, and stops at
  // the first failure.
  for (size_t n = 0; cs == cdx::Status::Ok && n < tags_.size(); ++n) {
    const TagState& ts = tags_[n];
    cdx::TagDefinition def;
    def.name = ts.name;
    def.keyExpr = ts.key;
    def.forExpr = ts.forExpr;
    def.type = ts.type;
    def.keyLength = ts.keyLength;
    def.descending = ts.descending;
    def.unique = ts.unique;
    int number = 0;
    cs = ix->createTag(def, presorted(keys[n]), &number);
  }
  if (cs == cdx::Status::Ok) cs = ix->sync();
  // Has to come before the removal below, so that the file is not still open when it is deleted.
  ix.reset();  // closes the new file
  if (cs != cdx::Status::Ok) {
    fs.remove(path);
    return Status::fail(cs == cdx::Status::IoError ? Err::WriteFailed : errOfCdx(cs));
  }
  return Status::ok();
}

Status StructuralIndex::adoptRebuilt(Table& t) {
  FileSystem& fs = t.fileSystem();
  pending_.clear();
  seen_.clear();
  seenSize_ = 0;
  // The index goes first: it was given a pointer to the lock and owns the page file that the lock
  // was built on.
  index_.reset();
  files_->page = nullptr;
  files_->lock.reset();
  // Holds until the new file is open and its tags loaded, so a return on error leaves the table
  // refusing writes.
  health_ = IndexHealth::Damaged;
  problem_ = files_->path;
  std::unique_ptr<File> f;
  if (fs.open(files_->path, OpenMode::ReadWrite, &f) != IoStatus::Ok) return Status::fail(Err::IndexMismatch);
  auto page = std::make_unique<EnginePageFile>(std::move(f));
  EnginePageFile* raw = page.get();
  if (cdx::Index::open(std::move(page), false, &index_) != cdx::Status::Ok) {
    index_.reset();
    return Status::fail(Err::IndexMismatch);
  }
  // Set only after a successful open, when the index owns the page file and keeps it alive.
  files_->page = raw;
  if (t.access() == Access::Shared) {
    files_->lock = std::make_unique<EngineLock>(&raw->file());
    index_->setWriteLock(files_->lock.get());
  }
  bool reproduced = true;
  std::string why;
  (void)loadTags(t, &why, &reproduced);
  health_ = reproduced ? IndexHealth::Writable : IndexHealth::NotReproduced;
  problem_ = reproduced ? std::string() : why;
  return Status::ok();
}

// ------------------------------------------------------- tag operations --

namespace {

// The condition for changing tags: no other open may be using an index whose tags are replaced or
// renumbered.
bool exclusiveOrCursor(const Table& t) { return t.isCursor() || t.access() == Access::Exclusive; }

}  // namespace

Status createTag(Table& t, const NewTag& want, int* number) {
  if (writesStopped()) return Status::fail(Err::AccessDenied);
  if (!exclusiveOrCursor(t)) return fail(Err::ExclusiveNeeded, "index on", t.path());
  // A table that already has a maintainer passes even when it is not writable. The health of its
  // index decides below, where Missing goes on to create the file.
  if (!t.writable() && !structuralIndexOf(t)) return fail(Err::ReadOnly, "index on", t.path());
  // The texts first: nothing is created for a tag that cannot be built.
  ExprScope scope(&keyFunctions());
  scope.setFields(exprFields(t));
  Expression key, cond;
  ExprStatus es = Expression::compile(want.key, scope, &key);
  if (es.ok() && !want.forExpr.empty()) es = Expression::compile(want.forExpr, scope, &cond);
  if (!es.ok()) {
    report(errOfExpr(es.error()), "index on", t.path(), es.message());
    return Status::fail(errOfExpr(es.error()));
  }
  std::optional<cdx::KeyType> kt = keyTypeOf(t, want.key, key.resultType());
  // An expression without a fixed width counts as length 0 and is refused below, as is one longer
  // than 240 bytes.
  int length = kt && *kt != cdx::KeyType::Character ? cdx::fixedKeyLength(*kt) : key.fixedWidth().value_or(0);
  if (!kt || length < 1 || length > 240 ||
      (!want.forExpr.empty() && cond.resultType() && *cond.resultType() != ValueType::Logical)) {
    report(Err::DataTypeMismatch, "index on", t.path(), "'" + want.key + "' gives no key of fixed length.");
    return Status::fail(Err::DataTypeMismatch);
  }

  // Owns a new maintainer until the end of the call. A return on error destroys it and leaves the
  // table without one, as it was.
  std::shared_ptr<StructuralIndex> keep;
  StructuralIndex* si = structuralIndexOf(t);
  if (!si) {
    keep.reset(new StructuralIndex());
    si = keep.get();
    si->files_ = std::make_unique<StructuralIndex::Files>();
    si->health_ = IndexHealth::Missing;
  }
  // An index we cannot keep whole is not added to.
  if (si->health_ == IndexHealth::NotReproduced) return fail(Err::ReadOnly, "index on", t.path());
  if (si->health_ == IndexHealth::Damaged) return fail(Err::IndexMismatch, "index on", si->files_->path);
  // True when this call creates the index. undoFresh does nothing otherwise, so a failure cannot
  // delete a file that was there before.
  bool fresh = !si->index_;
  if (fresh) {
    if (t.isCursor()) {
      // The index itself is kept in memory; the path serves only for messages.
      si->files_->path = t.path();
      if (cdx::Index::create(std::make_unique<cdx::MemoryFile>(), &si->index_) != cdx::Status::Ok)
        return fail(Err::CannotCreate, "index on", t.path());
    } else {
      FileSystem& fs = t.fileSystem();
      si->files_->path = structuralIndexPath(t.path(), &fs);
      std::unique_ptr<File> f;
      if (fs.open(si->files_->path, OpenMode::CreateTruncate, &f) != IoStatus::Ok)
        return fail(Err::CannotCreate, "index on", si->files_->path);
      auto page = std::make_unique<EnginePageFile>(std::move(f));
      si->files_->page = page.get();
      if (cdx::Index::create(std::move(page), &si->index_) != cdx::Status::Ok) {
        si->index_.reset();
        si->files_->page = nullptr;
        fs.remove(si->files_->path);
        return fail(Err::CannotCreate, "index on", si->files_->path);
      }
    }
  }
  auto undoFresh = [&] {
    if (!fresh) return;
    si->index_.reset();
    si->files_->page = nullptr;
    if (!t.isCursor()) t.fileSystem().remove(si->files_->path);
  };

  // The keys, through a tag object of the new definition.
  auto tg = std::make_unique<StructuralIndex::Tag>();
  tg->scope.setFields(exprFields(t));
  (void)Expression::compile(want.key, tg->scope, &tg->key);
  tg->hasFor = !want.forExpr.empty();
  if (tg->hasFor) (void)Expression::compile(want.forExpr, tg->scope, &tg->cond);
  tg->type = *kt;
  tg->length = length;
  // Needs the type and length set just above.
  tg->findFastPath(t, want.key);
  cdx::KeyList keys(length);
  {
    bool bad = false;
    uint32_t badRec = 0;
    Status s = t.scanRaw([&](const RowView& r) {
      std::string k;
      bool cov = false;
      if (!tg->eval(r, &k, &cov)) {
        bad = true;
        badRec = uint32_t(r.recno());
        return false;
      }
      if (cov) keys.add(k, uint32_t(r.recno()));
      return true;
    });
    if (!s || bad) {
      undoFresh();
      if (bad)
        report(Err::DataTypeMismatch, "index on", t.path(),
               "'" + want.key + "' gives no key for record " + std::to_string(badRec) + ".");
      return s ? Status::fail(Err::DataTypeMismatch) : s;
    }
  }

  cdx::TagDefinition def;
  def.name = want.name;
  def.keyExpr = want.key;
  def.forExpr = want.forExpr;
  def.type = *kt;
  def.keyLength = length;
  def.descending = want.descending;
  def.unique = want.unique;
  keys = presorted(keys);
  int n = si->index_->findTag(want.name);
  cdx::Status cs = cdx::Status::Ok;
  if (n > 0) {
    const cdx::TagInfo* old = si->index_->tag(n);
    // An identical definition is rebuilt under its present number. Any difference drops the old
    // tag and creates a new one, and n then takes the number given to it.
    bool same = old->keyExpr == want.key && old->forExpr == want.forExpr && old->descending == want.descending &&
                old->unique == want.unique && old->keyLength == length;
    if (same) {
      cs = si->index_->setKeyType(n, *kt);
      if (cs == cdx::Status::Ok) cs = si->index_->rebuildTag(n, keys);
    } else {
      cs = si->index_->dropTag(n);
      if (cs == cdx::Status::Ok) cs = si->index_->createTag(def, keys, &n);
    }
  } else {
    cs = si->index_->createTag(def, keys, &n);
  }
  if (cs == cdx::Status::Ok && !t.isCursor()) cs = si->index_->sync();
  if (cs != cdx::Status::Ok) {
    // Removes the file only if this call made it; an index that existed earlier stays.
    undoFresh();
    // These two statuses are faults in the request, not in the index, so they are not reported as
    // a mismatch.
    Err e = cs == cdx::Status::BadArgument || cs == cdx::Status::TagExists ? Err::DataTypeMismatch : errOfCdx(cs);
    report(e, "index on", si->files_->path, std::string("Tag ") + want.name + ": " + cdx::statusName(cs) + ".");
    return Status::fail(e);
  }
  // The flag in the table's header is set only after the index has been synced, so it does not
  // announce an unfinished file. If it cannot be set, the new tag or the new file is taken away
  // again.
  if (!t.isCursor() && !t.header().hasStructuralIndex()) {
    if (Status s = t.setTableFlags(uint8_t(t.header().tableFlags | kFlagStructuralIndex)); !s) {
      if (fresh) undoFresh();
      else (void)si->index_->dropTag(n);
      return s;
    }
  }
  bool reproduced = true;
  std::string why;
  (void)si->loadTags(t, &why, &reproduced);
  if (fresh || si->health_ == IndexHealth::Missing) si->health_ = IndexHealth::Writable;
  if (!reproduced) {
    si->health_ = IndexHealth::NotReproduced;
    si->problem_ = why;
  }
  // Only now does the table get its new maintainer, with all tags loaded and its health settled.
  if (keep) t.setIndexMaintainer(keep);
  if (number) *number = n;
  return Status::ok();
}

// Removes one tag, and with the last one the index file too. An index that cannot be reproduced or
// is damaged is refused, as in createTag.
Status dropTag(Table& t, int number) {
  if (writesStopped()) return Status::fail(Err::AccessDenied);
  if (!exclusiveOrCursor(t)) return fail(Err::ExclusiveNeeded, "delete tag", t.path());
  StructuralIndex* si = structuralIndexOf(t);
  if (!si || !si->index_ || !si->tag(number)) return fail(Err::TagNotFound, "delete tag", t.path());
  if (si->health_ == IndexHealth::NotReproduced) return fail(Err::ReadOnly, "delete tag", t.path());
  if (si->health_ == IndexHealth::Damaged) return fail(Err::IndexMismatch, "delete tag", si->files_->path);
  // The order in use may be the tag about to go, and the reload below numbers the tags anew, so
  // the table returns to order 0 first.
  if (t.order() != 0) (void)t.setOrder(0);
  cdx::Status cs = si->index_->dropTag(number);
  if (cs == cdx::Status::Ok && !t.isCursor()) cs = si->index_->sync();
  if (cs != cdx::Status::Ok) return fail(errOfCdx(cs), "delete tag", si->files_->path);
  bool reproduced = true;
  std::string why;
  (void)si->loadTags(t, &why, &reproduced);
  if (si->tagCount() == 0 && !t.isCursor()) {
    // The flag is cleared before the file is deleted: a stop in between leaves a file nobody asks
    // for, not a table that asks for a missing one.
    if (Status s = t.setTableFlags(uint8_t(t.header().tableFlags & ~kFlagStructuralIndex)); !s) return s;
    // A copy, because releasing the maintainer on the next line can destroy the object that holds
    // the path.
    std::string path = si->files_->path;
    t.setIndexMaintainer(nullptr);  // closes the index file
    t.fileSystem().remove(path);
  }
  return Status::ok();
}

Status reindex(Table& t) {
  if (writesStopped()) return Status::fail(Err::AccessDenied);
  if (!exclusiveOrCursor(t)) return fail(Err::ExclusiveNeeded, "reindex", t.path());
  StructuralIndex* si = structuralIndexOf(t);
  if (!si) return Status::ok();
  // Without an open index the tag definitions are not known, so there is nothing to rebuild from.
  // A damaged index that did open goes on, as rebuilding is its remedy.
  if (!si->index_) return fail(Err::IndexMismatch, "reindex", si->files_->path);
  if (si->health_ == IndexHealth::NotReproduced) return fail(Err::ReadOnly, "reindex", t.path());
  IndexHealth was = si->health_;
  if (t.isCursor()) {
    si->health_ = IndexHealth::Writable;
    if (Status s = si->rebuilt(t); !s) {
      if (si->health_ == IndexHealth::Writable) si->health_ = was;
      return s;
    }
    si->problem_.clear();
    return Status::ok();
  }
  // A whole new file beside the old one, renamed over it only once complete
  // and synced: a failure or a stop leaves the old index as it was.
  FileSystem& fs = t.fileSystem();
  const std::string& path = si->files_->path;
  size_t dot = path.find_last_of('.');
  // The same name with another extension: "shop.cdx" is built as "shop.$PX". Being in the same
  // directory lets a plain rename put it in place.
  std::string beside = (dot == std::string::npos ? path : path.substr(0, dot)) + ".$PX";
  si->beginRebuild();
  bool bad = false;
  // A row without a key ends the scan before any file has been created.
  Status sc = t.scanRaw([&](const RowView& r) {
    if (si->addRow(t, r)) return true;
    bad = true;
    return false;
  });
  if (!sc) return sc;
  if (bad) return Status::fail(Err::DataTypeMismatch);
  if (Status s = si->writeRebuild(fs, beside); !s) return fail(s.code(), "reindex", path);
  if (fs.rename(beside, path) != IoStatus::Ok) {
    fs.remove(beside);
    return fail(Err::WriteFailed, "reindex", path);
  }
  // Makes the rename itself last, since the directory entry is separate from the file's contents.
  fs.syncDir(path);
  // The open index still refers to the replaced file, so the new one has to be opened and its tags
  // loaded again.
  if (Status s = si->adoptRebuilt(t); !s) return fail(s.code(), "reindex", path);
  return Status::ok();
}

// Copies of the tag states, which stay good after a later reload of the tags. Empty when the table
// has no structural index.
std::vector<TagState> tagList(const Table& t) {
  std::vector<TagState> out;
  if (StructuralIndex* si = structuralIndexOf(t))
    for (int n = 1; n <= si->tagCount(); ++n) out.push_back(*si->tag(n));
  return out;
}

}  // namespace till::tables
