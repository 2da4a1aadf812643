#pragma once
// A run for the payment page's logic: the sibling run with the program's
// own database made in the data folder, and the warehouse database that
// holds the central counterparty register the other siblings open with.

#include "framework/database/schema.h"
#include "tests/siblings/siblings_fixture.h"

namespace sibtest {

class PaymentPageRun : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    ASSERT_TRUE(createOwnDatabase(data_));
  }
  SiblingDb buildWhxWithRegister() {
    Options reg;
    reg.withRegister = true;
    return build(Db::Whx, reg);
  }
};

}  // namespace sibtest
