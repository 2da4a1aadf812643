#include "platform/tables/key_functions.h"

namespace till::tables {

namespace {

ExprScope& theSet() {
  // Never destroyed: compiled tags of tables still open at exit hold it as
  // their parent scope.
  static ExprScope* set = new ExprScope();
  return *set;
}

}  // namespace

const ExprScope& keyFunctions() { return theSet(); }

bool registerKeyFunction(ExprFunction f) { return theSet().addFunction(std::move(f)); }

bool unregisterKeyFunction(std::string_view name) { return theSet().removeFunction(name); }

}  // namespace till::tables
