// The program's expression scope for printouts.

#include "framework/errors/program_scope.h"

#include "framework/settings/globals.h"

namespace till::framework {

namespace {

// The program's variables as the report layouts read them.
class GlobalMemvars final : public ExprMemvars {
 public:
  bool get(std::string_view upperName, Value* out) const override {
    const MemVar* v = globals::store().find(upperName);
    if (!v) return false;
    *out = v->value;
    return true;
  }
};

}  // namespace

ExprScope& programScope() {
  static GlobalMemvars memvars;
  // Never destroyed: windows may still compile against it while the
  // program ends.
  static ExprScope* scope = [] {
    auto* s = new ExprScope();
    s->setMemvars(&memvars);
    return s;
  }();
  return *scope;
}

}  // namespace till::framework
