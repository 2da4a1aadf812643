#pragma once
// Driving the pickers as a user does: the window shown and active, keys and
// mouse clicks sent to its controls, the modal form run with a scripted user.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "platform/base/cp1250.h"
#include "platform/ui/window_rules.h"
#include "tests/siblings/siblings_fixture.h"

namespace sibtest {

class PickerRun : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    testsupport::ensureApp("test_siblings");
    ui::installWindowRules();
  }

  static void showActive(QWidget* w) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  }
  static QPushButton* button(QWidget* w, const char* utf8) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8(utf8)) return b;
    ADD_FAILURE() << "no button " << utf8;
    return nullptr;
  }
  static void click(QWidget* w, const char* utf8) {
    if (QPushButton* b = button(w, utf8)) QTest::mouseClick(b, Qt::LeftButton);
  }
  static QPoint cellAt(QTableWidget* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
  }
  static void clickRow(QTableWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellAt(list, row));
  }
  static void doubleClickRow(QTableWidget* list, int row) {
    // A double click comes after the press and release of its first click.
    clickRow(list, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cellAt(list, row));
  }
  static QString cell(QTableWidget* list, int row, int column) {
    QTableWidgetItem* i = list->item(row, column);
    return i ? i->text() : QString();
  }
  static std::vector<QString> column(QTableWidget* list, int c) {
    std::vector<QString> out;
    for (int r = 0; r < list->rowCount(); ++r) out.push_back(cell(list, r, c));
    return out;
  }
  // Types `utf8` key by key; a letter outside ASCII comes as the text of a
  // key the keyboard does not name, as an input method delivers it.
  static void typeText(QWidget* w, const char* utf8) {
    for (const QChar ch : QString::fromUtf8(utf8)) {
      if (ch.unicode() < 0x80) QTest::keyClick(w, ch.toLatin1());
      else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }
  static QString q(const char* utf8) { return QString::fromUtf8(utf8); }

  // Runs `open` (which shows a modal picker and returns when it closes)
  // while `user` works on the picker once it is active.
  static void whileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& user) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) {
        ADD_FAILURE() << "no modal picker";
        return;
      }
      EXPECT_TRUE(QTest::qWaitForWindowActive(w));
      ran = true;
      user(w);
      if (w->isVisible()) {
        ADD_FAILURE() << "the picker stayed open";
        w->close();
        if (auto* d = qobject_cast<QDialog*>(w)) d->done(QDialog::Rejected);
      }
    });
    open();
    EXPECT_TRUE(ran);
  }
};

}  // namespace sibtest
