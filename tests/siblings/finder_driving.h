#pragma once
// Driving the counterparty finder's list as a user does.

#include <gtest/gtest.h>

#include <QModelIndex>
#include <QTableView>
#include <QtTest/QTest>

#include "siblings/finder_window.h"

namespace sibtest {

// Clicks the list's row of card `code`, scrolled into view first; a list
// without that card fails the test.
inline void clickRowOf(till::siblings::FinderWindow& w, int code) {
  QTableView* grid = w.grid();
  for (int r = 0; r < w.listModel()->rowCount(); ++r) {
    const QModelIndex at = w.listModel()->index(r, 0);
    if (at.data().toInt() != code) continue;
    grid->scrollTo(at);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
    return;
  }
  ADD_FAILURE() << "no row of code " << code;
}

}  // namespace sibtest
