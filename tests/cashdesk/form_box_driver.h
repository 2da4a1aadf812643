#pragma once
// Driving the payment form box as a person does: the cash window shown on
// its payment page with the box as the page's widget, a list row loaded as
// the page loads it, and the box's controls found, typed into and clicked.
// A fixture mixes it in beside its data fixture and installs the page
// factory itself.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "cashdesk/kasa_window.h"
#include "cashdesk/payment_form_box.h"
#include "cashdesk/payment_panel.h"
#include "platform/tables/workareas.h"

namespace formbox {

class FormBoxDriver {
 public:
  // The cash window shown on its payment page with the form box, at desk
  // `desk` (none for 0) in `currency`.
  till::cashdesk::PaymentFormBox& open(int desk = 1, const char* currency = "PLN") {
    window_ = std::make_unique<till::cashdesk::KasaWindow>();
    window_->show();
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    window_->pages()->setCurrentIndex(0);
    auto* box = qobject_cast<till::cashdesk::PaymentFormBox*>(window_->pageContent(1));
    EXPECT_NE(box, nullptr);
    // The page's part: load the list's current row when the box asks.
    QObject::connect(box, &till::cashdesk::PaymentFormBox::loadWanted, box,
                     [box] { box->showLoad(till::cashdesk::loadPanel(box->panelRequest())); });
    if (desk) window_->showDesk(desk, currency);
    return *box;
  }
  // The page chose `system` and `kind` and loaded row `recno` of `alias`.
  void load(till::cashdesk::PaymentFormBox& box, const char* system, const char* kind, const char* alias, uint32_t recno) {
    box.setDocumentKind(system, kind);
    till::tables::Table* t = till::tables::workAreas().byAlias(alias);
    ASSERT_NE(t, nullptr) << alias;
    ASSERT_TRUE(t->goTo(recno).isOk());
    box.showLoad(till::cashdesk::loadPanel(box.panelRequest()));
  }
  template <class W = QLineEdit>
  W* child(const char* name) const {
    W* w = window_->pageContent(1)->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The field's text replaced by `keys` (UTF-8), then Enter.
  void type(const char* name, const char* keys) {
    QLineEdit* e = child(name);
    e->setFocus();
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, QString::fromUtf8(keys));
    QTest::keyClick(e, Qt::Key_Return);
  }
  // A radio button or check box is hit on its indicator.
  template <class W>
  void clickIndicator(const char* name) {
    W* b = child<W>(name);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
  }
  void choose(int option) { clickIndicator<QRadioButton>(("opc_form" + std::to_string(option)).c_str()); }

  std::unique_ptr<till::cashdesk::KasaWindow> window_;
};

}  // namespace formbox
