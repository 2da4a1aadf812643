/*
 * Lets the user pick one vehicle, with PJ's current row as the state that filter, search, list and
 * detail line share. rows_ maps each list row to a PJ record number, so a move in the list becomes
 * a jump in PJ, and the detail line is read from the row reached. A search goes the other way: it
 * moves PJ first, then rebuilds the list around the row found. The choice leaves only through the
 * global glob_sam.
 */
#include "siblings/vehicle_picker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/window_rules.h"
#include "siblings/contract.h"
#include "siblings/payment_queries.h"
#include "siblings/picker_list.h"
#include "siblings/row_fields.h"

namespace till::siblings {

namespace {

using tables::workAreas;

constexpr int kSearchLength = 38;
constexpr int kCommissionDigits = 10;
constexpr std::string_view kPricePicture = "9999,999.99";
// Counted from 0; it must follow the order of columnsOf and of the headings in the constructor.
constexpr int kPriceColumn = 7;

tables::Table* pj() { return workAreas().byAlias("PJ"); }

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Empty parts are skipped together with their blank: "A", "", "B" gives "A B".
std::string joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    const std::string t = textpl::trim(p);
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

std::vector<std::string> columnsOf(const tables::Table& t) {
  std::string st2 = fields::text(t, "stat_handl");
  // stat_handl "R" with stat_um "T" and kategoria "A" gives "RU *A".
  if (fields::trimRight(fields::text(t, "stat_um")) == "T") st2 += "U";
  if (const std::string k = fields::trimRight(fields::text(t, "kategoria")); !k.empty()) st2 += " *" + k;
  return {std::to_string(fields::integer(t, "pozycja")),
          cnv_stat(fields::text(t, "status")),
          st2,
          std::to_string(fields::integer(t, "magazyn")),
          fields::text(t, "marka"),
          fields::text(t, "model"),
          framework::strzero(Decimal::fromInt(fields::integer(t, "nr_komis")), kCommissionDigits),
          textpl::trim(framework::transzero(fields::number(t, "cena"), kPricePicture)),
          fields::text(t, "waluta")};
}

}  // namespace

bool setVehicleFilter(std::string_view kind) {
  tables::Table* t = pj();
  if (!t) return false;
  const int status = t->fieldIndex("status");
  // The filter stays on PJ after this call, so the lambdas hold the column index and the reader by
  // value; a reference to a local would dangle.
  auto statusOf = [status](const tables::RowView& r) {
    const Value v = r.field(status);
    std::string s = v.type() == ValueType::Text ? v.asText() : std::string();
    return s;
  };
  if (kind == "W") {
    t->setFilter([statusOf](const tables::RowView& r) {
      const std::string s = statusOf(r);
      // Only this kind capitalises the letter: "m" passes "W" but not "S". An empty status counts
      // as a blank and fails.
      const char first = s.empty() ? ' ' : upperAscii(s[0]);
      return first == 'M' || first == 'Z' || first == 'N' || first == 'D';
    });
  } else if (kind == "Z") {
    t->setFilter([statusOf](const tables::RowView& r) {
      const std::string s = statusOf(r);
      return (!s.empty() && s[0] == 'Z') || fields::trimRight(s) == "DPZ";
    });
  } else if (kind == "S") {
    t->setFilter([statusOf](const tables::RowView& r) {
      const std::string s = statusOf(r);
      return (!s.empty() && s[0] == 'M') || fields::trimRight(s) == "DPZ";
    });
  } else if (kind.empty()) {
    t->clearFilter();
  }
  return true;
}

int seekVehicle(std::string_view typed) {
  tables::Table* t = pj();
  if (!t) return 0;
  const std::string key = textpl::trim(typed);
  // The first tag holding the key wins, so the order of kPjSearch decides between vehicles; a tag
  // that cannot be set is passed over.
  for (const int tag : tag::kPjSearch) {
    if (!t->setOrder(tag).isOk()) continue;
    if (t->seekKey(key).isOk() && t->found()) return tag;
  }
  return 0;
}

VehiclePicker::VehiclePicker(std::string_view kind, QWidget* parent) : QDialog(parent) {
  formPicker(this, true);
  setWindowTitle(QString::fromUtf8("Znajdź samochód"));
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("pole_szukaj"));
  search_->setMaxLength(kSearchLength);
  auto* clear = new QPushButton(QString::fromUtf8("Wyczyść"), this);
  list_ = makePickerList(this, {QStringLiteral("N.e."), QStringLiteral("St.-1"), QStringLiteral("St.-2"),
                                QStringLiteral("Magaz."), QStringLiteral("Marka"), QStringLiteral("Model"),
                                QStringLiteral("Nr.komisyjny"), QStringLiteral("Cena sprz."),
                                QStringLiteral("Waluta")});
  list_->setObjectName(QStringLiteral("lista_sam"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* end = new QPushButton(QStringLiteral("Koniec"), this);

  auto* detail = new QGridLayout;
  const char* captions[] = {"", "Nadwozie", "Silnik", "Nr.kom.", "Nr.rej.", "Oznacz."};
  for (int i = 0; i < 6; ++i) {
    auto* field = new QLineEdit(this);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    details_.push_back(field);
    // Caption and field take columns 2i and 2i + 1, so six pairs fill 0 to 11 and the number label
    // goes into 12. The first field has no caption.
    if (*captions[i]) detail->addWidget(new QLabel(QString::fromUtf8(captions[i]), this), 0, 2 * i);
    detail->addWidget(field, 0, 2 * i + 1);
  }
  number_ = new QLabel(QStringLiteral("0"), this);
  number_->setTextFormat(Qt::PlainText);
  number_->setObjectName(QStringLiteral("nr_sam"));
  detail->addWidget(number_, 0, 12);

  auto* top = new QHBoxLayout;
  top->addWidget(search_, 1);
  top->addWidget(clear);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(end);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(list_, 1);
  layout->addLayout(detail);
  layout->addLayout(buttons);
  resize(980, 520);

  connect(clear, &QPushButton::clicked, this, &VehiclePicker::clearSearch);
  connect(ok, &QPushButton::clicked, this, &VehiclePicker::choose);
  connect(end, &QPushButton::clicked, this, &VehiclePicker::reject);
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    follow(row);
    choose();
  });
  connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    follow(row);
    pole_ref();
  });
  // A click on the cell already current raises no currentCellChanged, so the detail line is
  // redrawn from here, for instance after a search left the plain number.
  connect(list_, &QTableWidget::cellClicked, this, [this](int, int) { pole_ref(); });
  connect(search_, &QLineEdit::textChanged, this, &VehiclePicker::searchTyped);

  if (tables::Table* t = pj()) {
    workAreas().select(workAreas().areaOf("PJ"));
    // The filter is set before goTop, so that the top is the first vehicle it lets through.
    setVehicleFilter(kind);
    (void)t->goTop();
  }
  refill();
  pole_ref();
  search_->setFocus();
}

void VehiclePicker::refill() {
  rows_.clear();
  std::vector<std::vector<std::string>> texts;
  int current = -1;
  if (tables::Table* t = pj()) {
    // Kept because the loop below moves PJ from row to row; 0 stands for end of file and is never
    // looked up as a record.
    const uint32_t at = t->eof() ? 0 : t->recno();
    rows_ = visibleRows(*t);
    texts.reserve(rows_.size());
    for (const uint32_t r : rows_) {
      (void)t->goTo(r);
      texts.push_back(columnsOf(*t));
    }
    // With rows_ {5, 2, 9} and at 2, current becomes 1; a record not in rows_ leaves it -1.
    if (auto it = std::find(rows_.begin(), rows_.end(), at); at && it != rows_.end())
      current = static_cast<int>(it - rows_.begin());
  }
  fillPickerList(list_, texts, current);
  for (int r = 0; r < list_->rowCount(); ++r)
    if (QTableWidgetItem* price = list_->item(r, kPriceColumn)) price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  follow(current);
}

void VehiclePicker::follow(int row) {
  if (tables::Table* t = pj()) standOn(*t, rows_, row);
}

void VehiclePicker::searchTyped(const QString& text) {
  const QString upper = text.toUpper();
  if (upper != text) {
    const int at = search_->cursorPosition();
    // setText would emit textChanged and run this method again. It also moves the cursor to the
    // end, hence the saved position.
    const QSignalBlocker quiet(search_);
    search_->setText(upper);
    search_->setCursorPosition(at);
  }
  const std::string typed = textpl::trim(cp1250::fromQString(upper));
  if (typed.empty() || !pj()) return;
  workAreas().select(workAreas().areaOf("PJ"));
  if (seekVehicle(typed)) {
    refill();
  } else {
    // The old rows stay listed, only unselected. Without the blocker, currentCellChanged would
    // call follow and pole_ref here. As rows_ holds record numbers, the rows still lead to their
    // vehicles under PJ's new order.
    const QSignalBlocker quiet(list_);
    list_->setCurrentCell(-1, -1);
    list_->clearSelection();
  }
  // Comes after refill, because a list signal raised there would draw the number through strzero.
  showDetails(true);
  search_->setFocus();
}

void VehiclePicker::clearSearch() {
  // With the signal blocked, searchTyped does not run; PJ, the list and the detail line stay as
  // the last search left them.
  const QSignalBlocker quiet(search_);
  search_->clear();
  search_->setFocus();
}

void VehiclePicker::pole_ref() { showDetails(false); }

void VehiclePicker::showDetails(bool plainCommission) {
  tables::Table* t = pj();
  const bool none = !t || t->eof();
  auto text = [&](std::string_view field) { return none ? std::string() : fields::trimRight(fields::text(*t, field)); };
  std::string commission;
  if (!none) {
    const int64_t n = fields::integer(*t, "nr_komis");
    // Number 1234 reads "1234" after a search, but goes through strzero at ten digits after a move
    // or click in the list.
    commission = plainCommission ? std::to_string(n) : framework::strzero(Decimal::fromInt(n), kCommissionDigits);
  }
  const std::string values[] = {joined({text("marka"), text("model"), text("wersja")}),
                                text("nr_podw"),
                                text("nr_siln"),
                                commission,
                                text("nr_rej_pl"),
                                text("job_num")};
  // values needs an entry for each field the constructor put into details_, in the same order.
  for (size_t i = 0; i < details_.size(); ++i) {
    details_[i]->setText(cp1250::toQString(values[i]));
    details_[i]->setCursorPosition(0);
  }
  number_->setText(QString::number(none ? 0 : fields::integer(*t, "pozycja")));
}

void VehiclePicker::choose() {
  if (tables::Table* t = pj()) {
    // PJ is first set by the list's current row, so the number stored belongs to the row shown as
    // current.
    follow(currentRow(list_));
    globals::setInt("glob_sam", t->eof() ? 0 : fields::integer(*t, "pozycja"));
  }
  accept();
}

void VehiclePicker::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ui::centreOnScreen(this);
}

void get_sam(std::string_view kind) {
  VehiclePicker picker(kind);
  // The result of exec is dropped: the caller learns the choice from glob_sam alone, and a cancel
  // leaves the earlier number there.
  picker.exec();
}

}  // namespace till::siblings
