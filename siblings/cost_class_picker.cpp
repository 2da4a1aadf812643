/*
 * Shows the cost classes of the open TPK table and stores the chosen one's code in the globals
 * glob_kod and glob_konto. The table's record pointer is shared state: rows_ maps each list row to
 * a record number, and follow() moves the pointer whenever the current row changes. refill() must
 * therefore set rows_ before it fills the list. choose() reads the code from the record the
 * pointer stands on.
 */
#include "siblings/cost_class_picker.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/settings/globals.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/window_rules.h"
#include "siblings/contract.h"
#include "siblings/picker_list.h"
#include "siblings/row_fields.h"

namespace till::siblings {

namespace {

// Looked up afresh on each use and null when TPK is not open, so every caller tests it.
tables::Table* tpk() { return tables::workAreas().byAlias("TPK"); }

constexpr std::string_view kNoAccount = "000-0000-000000";

}  // namespace

CostClassPicker::CostClassPicker(QWidget* parent) : QDialog(parent) {
  formPicker(this, true);
  setWindowTitle(QString::fromUtf8("Znajdź "));
  classes_ = makePickerList(this, {QStringLiteral("Kod"), QString::fromUtf8("Treść")});
  classes_->setObjectName(QStringLiteral("lista_kls"));
  classes_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  classes_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  accounts_ = makePickerList(this, {QStringLiteral("Konto"), QStringLiteral("Opis")});
  accounts_->setObjectName(QStringLiteral("lista_knt"));
  accounts_->setEnabled(false);
  done_ = new QPushButton(QStringLiteral("Gotowe"), this);
  plus_ = new QPushButton(QStringLiteral("+"), this);
  minus_ = new QPushButton(QStringLiteral("-"), this);
  plus_->setEnabled(false);
  minus_->setEnabled(false);

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QString::fromUtf8("Klasyfikacja kosztów"), this));
  left->addWidget(classes_);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QString::fromUtf8("Konto szczegółowe z LDX"), this));
  right->addWidget(accounts_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(plus_);
  buttons->addWidget(minus_);
  buttons->addStretch();
  buttons->addWidget(done_);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right, 1);
  resize(760, 420);

  connect(done_, &QPushButton::clicked, this, &CostClassPicker::choose);
  connect(classes_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    follow(row);
    choose();
  });
  connect(classes_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { follow(row); });

  // The order is set before the first refill(), which gathers the rows.
  if (tables::Table* t = tpk()) (void)t->setOrder(tag::kTpkCode);
  refill(true);
  classes_->setFocus();
}

void CostClassPicker::refill(bool fromTop) {
  rows_.clear();
  tables::Table* t = tpk();
  if (!t) {
    fillPickerList(classes_, {}, -1);
    return;
  }
  // Remembered before the reading below moves the pointer. 0 stands for end of file and matches no
  // row, since record numbers start at 1.
  const uint32_t was = t->eof() ? 0 : t->recno();
  rows_ = visibleRows(*t);
  std::vector<std::vector<std::string>> texts;
  texts.reserve(rows_.size());
  for (uint32_t r : rows_) {
    (void)t->goTo(r);
    texts.push_back({fields::text(*t, "kod"), fields::text(*t, "nazwa")});
  }
  // Without a match the first row becomes current, or -1 for an empty list. With rows_ {4, 9, 2}
  // and was 9, the search below gives row 1.
  int current = rows_.empty() ? -1 : 0;
  if (!fromTop) {
    auto at = std::find(rows_.begin(), rows_.end(), was);
    if (at != rows_.end()) current = static_cast<int>(at - rows_.begin());
  }
  fillPickerList(classes_, texts, current);
  // The reading loop left the pointer on the last row read, so it is brought back to the current
  // one here.
  follow(current);
}

void CostClassPicker::follow(int row) {
  if (tables::Table* t = tpk()) standOn(*t, rows_, row);
}

// With no table open the globals keep their values, yet the window is still accepted. At end of
// file an empty code is stored.
void CostClassPicker::choose() {
  if (tables::Table* t = tpk()) {
    follow(currentRow(classes_));
    globals::setText("glob_kod", fields::trimRight(t->eof() ? std::string() : fields::text(*t, "kod")));
    globals::setText("glob_konto", kNoAccount);
  }
  accept();
}

bool CostClassPicker::event(QEvent* e) {
  // When the window loses activation, a filter set on TPK is dropped and the list refilled,
  // keeping the record that was current. Without a filter nothing is reread.
  if (e->type() == QEvent::WindowDeactivate) {
    if (tables::Table* t = tpk(); t && t->hasFilter()) {
      t->clearFilter();
      refill(false);
    }
  }
  return QDialog::event(e);
}

void CostClassPicker::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ui::centreOnScreen(this);
}

// The arguments are ignored and the dialog's result is dropped. A caller learns the choice only
// from the globals, which closing without a choice leaves as they were.
void get_kls(int, std::string_view, std::string_view) {
  CostClassPicker picker;
  picker.exec();
}

}  // namespace till::siblings
