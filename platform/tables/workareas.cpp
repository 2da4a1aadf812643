#include "platform/tables/workareas.h"

namespace till::tables {

namespace {

std::string upper(std::string_view s) {
  std::string o(s);
  for (char& c : o)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return o;
}

}  // namespace

WorkAreas::WorkAreas() : areas_(kMaxAreas + 1) {}

WorkAreas::~WorkAreas() { closeAll(); }

std::string WorkAreas::defaultAlias(std::string_view path) {
  size_t s = path.find_last_of("/\\:");
  std::string_view name = s == std::string_view::npos ? path : path.substr(s + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return upper(name);
}

bool WorkAreas::select(int n) {
  if (n < 1 || n > kMaxAreas) return false;
  selected_ = n;
  return true;
}

int WorkAreas::areaOf(std::string_view alias) const {
  std::string a = upper(alias);
  if (a.empty()) return 0;
  for (int i = 1; i <= kMaxAreas; ++i)
    if (areas_[i].table && areas_[i].alias == a) return i;
  return 0;
}

bool WorkAreas::selectAlias(std::string_view alias) {
  int n = areaOf(alias);
  if (!n) return false;
  selected_ = n;
  return true;
}

int WorkAreas::lowestFree() const {
  for (int i = 1; i <= kMaxAreas; ++i)
    if (!areas_[i].table) return i;
  return 0;
}

Status WorkAreas::use(const std::string& path, Access access, std::string_view alias, FileSystem* fs) {
  close();
  std::string a = alias.empty() ? defaultAlias(path) : upper(alias);
  if (areaOf(a)) {
    raise(Err::AliasInUse, "use", path);
    return Status::fail(Err::AliasInUse);
  }
  FileSystem* f = fs ? fs : &defaultFileSystem();
  std::string resolved = f->resolve(path);
  for (int i = 1; i <= kMaxAreas; ++i)
    if (areas_[i].table && !areas_[i].table->isCursor() && areas_[i].table->path() == resolved) {
      raise(Err::FileInUse, "use", path);
      return Status::fail(Err::FileInUse);
    }
  std::unique_ptr<Table> t;
  OpenOptions o;
  o.access = access;
  o.fs = f;
  if (Status s = Table::open(path, o, &t); !s) return s;
  areas_[selected_].table = std::move(t);
  areas_[selected_].alias = a;
  return Status::ok();
}

Status WorkAreas::put(std::unique_ptr<Table> t, std::string_view alias) {
  close();
  std::string a = upper(alias);
  if (areaOf(a)) {
    std::string p = t ? t->path() : std::string();
    t.reset();
    raise(Err::AliasInUse, "use", p);
    return Status::fail(Err::AliasInUse);
  }
  areas_[selected_].table = std::move(t);
  areas_[selected_].alias = a;
  return Status::ok();
}

Status WorkAreas::createCursor(std::string_view alias, const std::vector<FieldSpec>& fields) {
  close();
  if (areaOf(alias)) {
    raise(Err::AliasInUse, "create cursor", std::string(alias));
    return Status::fail(Err::AliasInUse);
  }
  std::unique_ptr<Table> t;
  if (Status s = Table::createCursor(fields, &t); !s) return s;
  return put(std::move(t), alias);
}

void WorkAreas::close() { closeArea(selected_); }

void WorkAreas::closeArea(int n) {
  if (n < 1 || n > kMaxAreas) return;
  Area& a = areas_[n];
  if (handlerDepth() == 0) closedInHandler_.clear();
  // Closed for every holder of the alias, as the dialect closes a work area.
  if (a.table) (void)a.table->close();
  if (a.table && handlerDepth() > 0) closedInHandler_.push_back(std::move(a.table));
  a.table.reset();
  a.alias.clear();
}

void WorkAreas::closeAll() {
  for (int i = 1; i <= kMaxAreas; ++i) closeArea(i);
}

Table* WorkAreas::table(int n) const {
  if (n < 1 || n > kMaxAreas) return nullptr;
  return areas_[n].table.get();
}

Table* WorkAreas::byAlias(std::string_view alias) const { return table(areaOf(alias)); }

std::string WorkAreas::alias(int n) const {
  if (n < 1 || n > kMaxAreas) return {};
  return areas_[n].alias;
}

std::shared_ptr<Table> WorkAreas::shared(int n) const {
  if (n < 1 || n > kMaxAreas) return nullptr;
  return areas_[n].table;
}

WorkAreas& workAreas() {
  static WorkAreas w;
  return w;
}

}  // namespace till::tables
