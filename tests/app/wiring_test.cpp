// What the program's wiring puts into the lower folders' slots.

#include <gtest/gtest.h>

#include "app/wiring.h"
#include "framework/errors/program_scope.h"
#include "platform/tables/expr.h"

namespace till::app {
namespace {

// Grid columns and report layouts compile against the program's scope:
// after the wiring they may name the counterparty short name.
TEST(Wiring, TheCounterpartyShortNameIsAnExpressionFunction) {
  Expression before;
  EXPECT_FALSE(Expression::compile("fun_klio('O', 9999)", framework::programScope(), &before).ok());
  wireSiblings();
  Expression e;
  ASSERT_TRUE(Expression::compile("fun_klio('O', 9999, 0, 0)", framework::programScope(), &e).ok());
  Value v;
  ASSERT_TRUE(e.evaluate(nullptr, &v).ok());
  EXPECT_EQ(v.asText(), "");
}

}  // namespace
}  // namespace till::app
