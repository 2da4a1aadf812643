/*
 * Builds the day sheet's widgets and ties them to one central rebuild. A change of desk or day is
 * stored in desk_ or day_ and then rebuild copies the matching journal rows from OPK into the
 * cursor KS, sums them and binds the grid to KS. Clicks move KS through the model, so the
 * duplicate printout finds the clicked row as the current one. The opening-balance reset takes its
 * values from fields prefilled out of STK, and rebuilds the sheet once the balances are written.
 */
#include "cashops/day_sheet.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

#include "cashdesk/journal.h"
#include "cashdesk/kasa_window.h"
#include "cashdesk/printouts.h"
#include "cashdesk/roll_forward.h"
#include "framework/errors/error_handler.h"
#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/openers.h"

namespace till::cashops {

using namespace till::tables;
using namespace std::chrono_literals;
namespace oper = cashdesk::oper;

namespace {

// Days back a correction may reach; days back a reset may start below.
constexpr int kCorrectableDays = 7;
constexpr int64_t kResetDays = 5000;
constexpr int kLastOwnCurrencyDesk = 16;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }
// Messages and globals use CP1250 text, while the literals here are UTF-8; q does the same job for
// texts given to Qt.
std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }

// Each right is one letter, which counts wherever it stands in has_status; the case matters.
bool hasRight(char right) { return globals::text("has_status").find(right) != std::string::npos; }

void tell(const char* text, const char* title, ui::Timeout timeout) {
  ui::current().message(pl(text), pl(title), ui::Icon::Information, ui::Buttons::Ok, timeout);
}

// Writing actions need the day's roll-forward to have run today.
bool workingDay() {
  // The dates must be equal, so a program left open past midnight is refused unless akt_day has
  // been set again.
  if (globals::date("akt_day") == Clock::today()) return true;
  tell("Musisz zamknąć na chwilę program i ponownie go uruchomić - problem z datą...", "Niewłaściwy dzień bieżący...",
       4000ms);
  return false;
}

bool cashierRight() {
  if (hasRight('K')) return true;
  tell("Wymagane uprawnienia 'K'-kasjer...", "Nic z tego...", 4000ms);
  return false;
}

// An unknown field or a value that is not text gives an empty string, so callers can trim and
// compare without checks of their own.
std::string textOf(const RowView& row, std::string_view name) {
  const int i = row.table().fieldIndex(name);
  const Value v = i < 0 ? Value() : row.field(i);
  return v.type() == ValueType::Text ? v.asText() : std::string();
}
// A missing field or an unreadable number counts as zero, so such a row adds nothing to the
// totals.
Decimal numberOf(const RowView& row, std::string_view name) {
  const int i = row.table().fieldIndex(name);
  return i < 0 ? Decimal() : row.number(i).value_or(Decimal());
}
QString shown(const std::string& cp1250Text) { return cp1250::toQString(textpl::trim(cp1250Text)); }
QString padded(const std::string& s, int width) { return QString::fromStdString(s).rightJustified(width); }

// Every side other than kIn, an empty one included, is treated as a payment by the columns, the
// colours and the totals.
bool isIn(const RowView& row) { return textpl::trim(textOf(row, oper::kStrona)) == cashdesk::side::kIn; }
bool flagged(const RowView& row, std::string_view flag) { return textpl::trim(textOf(row, flag)) == cashdesk::kFlagSet; }

std::vector<cashdesk::GridColumn> columns() {
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  return {
      {q("Data"),
       [](const RowView& r) {
         const Value v = r.field(r.table().fieldIndex(oper::kData));
         return QString::fromStdString(v.type() == ValueType::Date ? v.asDate().toText() : "");
       }},
      {q("Numer"),
       [](const RowView& r) {
         // The card flag is tested first, so a row with both flags shows "karta". Otherwise the
         // number is padded to eight characters: 57 becomes six spaces and "57".
         if (flagged(r, oper::kKarta)) return q("karta");
         if (flagged(r, oper::kRozZal)) return q("rozl.zal.");
         return padded(std::to_string(numberOf(r, oper::kNumer).toInt64()), 8);
       },
       right},
      {q("Wpłata"),
       [](const RowView& r) { return isIn(r) ? padded(numberOf(r, oper::kKwota).toFixed(2), 10) : QString(); }, right},
      {q("Wypłata"),
       [](const RowView& r) { return isIn(r) ? QString() : padded(numberOf(r, oper::kKwota).toFixed(2), 10); }, right},
      {q("Kontrahent"),
       [](const RowView& r) {
         return shown(textOf(r, oper::kTypKtr)) + "-" +
                QString::number(numberOf(r, oper::kKontrahent).toInt64()) + "  " + shown(textOf(r, oper::kNazwaKtr));
       }},
      {q("Opis"), [](const RowView& r) { return shown(textOf(r, oper::kOpis)); }},
      {q("Konto"), [](const RowView& r) { return shown(textOf(r, oper::kKonto)); }},
      {q("Użytkow."), [](const RowView& r) { return shown(textOf(r, oper::kUser)); }},
      {q("Data, godz."),
       [](const RowView& r) {
         const Value v = r.field(r.table().fieldIndex(oper::kTimeRej));
         return QString::fromStdString(v.type() == ValueType::DateTime ? v.asDateTime().toText() : "");
       }},
  };
}

QColor rowColour(const RowView& r) { return isIn(r) ? QColor(255, 255, 0) : QColor(255, 165, 0); }

// A typed day counts once it is a whole date.
std::optional<Date> wholeDate(const QString& text) {
  // The field's mask keeps the dots while digits are still missing, so "2024.05.1" has nine
  // characters and is turned away here. Without this test a half-typed date could reach the parser
  // and start a rebuild.
  if (text.trimmed().size() != 10) return std::nullopt;
  std::optional<Date> d = Date::parse(text.toStdString());
  if (!d || d->isEmpty()) return std::nullopt;
  return d;
}

QLineEdit* amountField(const char* name) {
  auto* f = new QLineEdit;
  f->setObjectName(QString::fromUtf8(name));
  f->setReadOnly(true);
  f->setAlignment(Qt::AlignRight);
  return f;
}

QString amountText(const Decimal& d) { return QString::fromStdString(d.toFixed(2)); }

}  // namespace

// Creates the widgets, lays them out and connects the signals, but loads no data. desk_ stays 0
// until setDesk is called, and rebuild binds no rows while it is 0.
DaySheetPage::DaySheetPage(cashdesk::KasaWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
  auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(q(caption));
    b->setObjectName(QString::fromUtf8(name));
    return b;
  };
  pole_kasa_ = new QLineEdit;
  pole_kasa_->setObjectName("pole_kasa");
  pole_kasa_->setReadOnly(true);
  pole_kasa_->setMaximumWidth(40);
  btk1_ = button("btk1", "<");
  btk2_ = button("btk2", ">");
  pole_data_ = new QLineEdit;
  pole_data_->setObjectName("pole_data");
  pole_data_->setInputMask("9999.99.99");
  pole_data_->setReadOnly(true);
  command3_ = button("Command3", "<");
  command4_ = button("Command4", ">");
  bt_dzis_ = button("bt_dzis", "Dzień");
  pole_stan_pocz_ = amountField("pole_stan_pocz");
  pole_kasa_WN_ = amountField("pole_kasa_WN");
  pole_kasa_MA_ = amountField("pole_kasa_MA");
  pole_stan_kon_ = amountField("pole_stan_kon");
  pole_karty_ = amountField("pole_karty");
  lab_wal_ = new QLabel("PLN");
  lab_wal_->setObjectName("lab_wal");
  bt_kpw_ = button("bt_kpw", "Operacje kasowe (KP / KW)");
  bt_ivx_ = button("bt_ivx", "Wypłata gotówk.za f-rę kosztową");
  comm_druk_ = button("comm_druk", "Drukuj raport kasowy");
  bt_pok_ = button("bt_pok", "Pokaż");
  bt_pok_->setEnabled(false);

  model_ = new cashdesk::WorkAreaModel(this);
  grid_ = new QTableView;
  grid_->setObjectName("Grid1");
  grid_->setModel(model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setStyleSheet("QTableView { gridline-color: #d3d3d3; }");
  grid_->verticalHeader()->hide();
  // The table view receives its mouse events through the viewport, so a filter on the view itself
  // would miss the right clicks.
  grid_->viewport()->installEventFilter(this);

  comm_ust_ = button("comm_ust", "Ustaw stan początkowy kasy");
  comm_zap_ = button("comm_zap", "Zapisz stan początkowy");
  pole_stp_data_ = new QLineEdit;
  pole_stp_data_->setObjectName("pole_stp_data");
  pole_stp_data_->setInputMask("9999.99.99");
  pole_stp_kasa_ = new QLineEdit;
  pole_stp_kasa_->setObjectName("pole_stp_kasa");
  pole_stp_kasa_->setReadOnly(true);
  pole_stp_ = new QLineEdit;
  pole_stp_->setObjectName("pole_stp");
  pole_stp_->setAlignment(Qt::AlignRight);
  // Accepts up to seven digits, then optionally a point or comma with at most two decimals:
  // "1234567,89" passes, a minus sign does not. The empty text passes too.
  pole_stp_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(R"(^\d{0,7}([.,]\d{0,2})?$)"), pole_stp_));
  // textEdited fires for the user's typing but not for setText, so replacing the comma does not
  // call this slot again.
  connect(pole_stp_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t.contains(',')) pole_stp_->setText(QString(t).replace(',', '.'));
  });

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(q("Kasa numer:")));
  top->addWidget(btk1_);
  top->addWidget(pole_kasa_);
  top->addWidget(btk2_);
  top->addSpacing(12);
  top->addWidget(command3_);
  top->addWidget(pole_data_);
  top->addWidget(command4_);
  top->addWidget(bt_dzis_);
  top->addStretch();
  auto* sums = new QGridLayout;
  // The order here is the order of the columns; the currency label goes into the column after the
  // last amount.
  const std::pair<const char*, QLineEdit*> amounts[] = {{"Stan pocz.", pole_stan_pocz_}, {"Przychody", pole_kasa_WN_},
                                                        {"Rozchody:", pole_kasa_MA_},    {"STAN AKT.", pole_stan_kon_},
                                                        {"KARTY:", pole_karty_}};
  int col = 0;
  for (const auto& [caption, field] : amounts) {
    sums->addWidget(new QLabel(q(caption)), 0, col);
    sums->addWidget(field, 1, col++);
  }
  sums->addWidget(lab_wal_, 1, col);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {bt_kpw_, bt_ivx_, comm_druk_, bt_pok_}) buttons->addWidget(b);
  buttons->addStretch();
  // The reset's fields share one parent widget, so showResetFields can show or hide them together
  // with a single call.
  resetFields_ = new QWidget;
  auto* reset = new QHBoxLayout(resetFields_);
  reset->setContentsMargins(0, 0, 0, 0);
  reset->addWidget(new QLabel(q("Dnia (rano):")));
  reset->addWidget(pole_stp_data_);
  reset->addWidget(new QLabel(q("Kasa numer:")));
  reset->addWidget(pole_stp_kasa_);
  reset->addWidget(new QLabel(q("Stan pocz.")));
  reset->addWidget(pole_stp_);
  reset->addWidget(comm_zap_);
  buttons->addWidget(comm_ust_);
  buttons->addWidget(resetFields_);
  resetFields_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(sums);
  layout->addWidget(grid_, 1);
  layout->addLayout(buttons);

  connect(btk1_, &QPushButton::clicked, this, [this] { stepDesk(-1); });
  connect(btk2_, &QPushButton::clicked, this, [this] { stepDesk(1); });
  connect(command3_, &QPushButton::clicked, this, [this] { setDay(day_.addDays(-1)); });
  // Stepping forward stops at today. A later day, which can be typed into the date field, also
  // comes back to today on this button.
  connect(command4_, &QPushButton::clicked, this, [this] {
    const Date next = day_.addDays(1);
    setDay(Clock::today() < next ? Clock::today() : next);
  });
  connect(bt_dzis_, &QPushButton::clicked, this, [this] { todayButton(); });
  // With textChanged instead of textEdited, the text that setDay writes would come back through
  // typedDay and rebuild the sheet a second time.
  connect(pole_data_, &QLineEdit::textEdited, this, [this](const QString& t) { typedDay(t); });
  connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { gridClicked(i); });
  connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { gridDoubleClicked(i); });
  connect(bt_kpw_, &QPushButton::clicked, this, [this] { voucherForm(); });
  connect(bt_ivx_, &QPushButton::clicked, this, [this] { costInvoicePayout(); });
  connect(comm_druk_, &QPushButton::clicked, this, [this] { printReport(); });
  connect(comm_ust_, &QPushButton::clicked, this, [this] { startReset(); });
  connect(comm_zap_, &QPushButton::clicked, this, [this] { runReset(); });
}

void DaySheetPage::setDesk(int desk) {
  if (desk < cashdesk::kFirstDesk || desk > cashdesk::kLastDesk) desk = cashdesk::kFirstDesk;
  desk_ = desk;
  const QString two = QString::number(desk).rightJustified(2, '0');
  pole_kasa_->setText(two);
  pole_stp_kasa_->setText(two);
  rebuild();
  // Desks above kLastOwnCurrencyDesk skip this block, so the currency label and the window's other
  // pages keep what the last lower desk gave them.
  if (desk <= kLastOwnCurrencyDesk) {
    // The setting's name takes the desk number without a leading zero: desk 7 reads kas_7,
    // although the field shows 07.
    const std::string currency = textpl::trim(globals::text("kas_" + std::to_string(desk)));
    window_.showDesk(desk, currency);
    lab_wal_->setText(cp1250::toQString(currency));
  }
}

void DaySheetPage::stepDesk(int by) {
  if (!hasRight('D')) {
    tell("Zmiana numeru przypisanej kasy wyłącznie dla 'D'-dyspozytora...", "Nic z tego...", 4000ms);
    return;
  }
  // The desks form a ring: one step up from 24 gives 1, one step down from 1 gives 24.
  int next = desk_ + by;
  if (next < cashdesk::kFirstDesk) next = cashdesk::kLastDesk;
  if (next > cashdesk::kLastDesk) next = cashdesk::kFirstDesk;
  setDesk(next);
}

void DaySheetPage::setDay(const Date& day) {
  day_ = day;
  pole_data_->setText(QString::fromStdString(day.toText()));
  rebuild();
  const bool today = day == Clock::today();
  pole_data_->setReadOnly(today);
  bt_dzis_->setText(today ? q("Dzień") : q("Dziś"));
}

// Unlike setDay, this leaves the field's text and its read-only state alone, so the user can go on
// typing even when the typed day is today. An incomplete date changes nothing, and the sheet stays
// on the previous day.
void DaySheetPage::typedDay(const QString& text) {
  const std::optional<Date> d = wholeDate(text);
  if (!d) return;
  day_ = *d;
  rebuild();
  bt_dzis_->setText(day_ == Clock::today() ? q("Dzień") : q("Dziś"));
}

// On another day the button returns to today. When today is already shown it only unlocks the date
// field for typing and changes its own caption; the sheet is not rebuilt, because the day has not
// changed.
void DaySheetPage::todayButton() {
  if (!(day_ == Clock::today())) {
    setDay(Clock::today());
    return;
  }
  pole_data_->setReadOnly(false);
  bt_dzis_->setText(q("Dziś"));
}

// Works in a fixed order: empty the grid, recreate KS, copy the day's journal rows, fetch the
// morning balance, sum, then bind the grid again. Without a desk, a day or either table, the grid
// is left with no rows or columns.
void DaySheetPage::rebuild() {
  WorkAreas& areas = workAreas();
  Table* opk = areas.byAlias("OPK");
  Table* ks = areas.byAlias("KS");
  if (day_.isEmpty() || desk_ == 0 || !opk || !ks) {
    model_->bind(nullptr, {});
    return;
  }
  // KS made afresh in its area, with its own layout.
  const int area = areas.areaOf("KS"), selected = areas.selected();
  // The layout is copied while KS is still open, since the new cursor is made from it after the
  // old one is closed.
  const std::vector<FieldSpec> layout = ks->structure();
  // The model holds a pointer to the cursor and reads it whenever the grid paints, so it must let
  // go before closeArea.
  model_->bind(nullptr, {});
  areas.closeArea(area);
  const bool made = areas.select(area) && areas.createCursor("KS", layout).isOk();
  areas.select(selected);
  // The earlier pointer belonged to the closed cursor, so KS is looked up again by its alias.
  ks = areas.byAlias("KS");
  if (!made || !ks) return;

  // The key is the desk in two characters, padded with a space, followed by the date: desk 7 on
  // 2024.05.01 gives " 72024.05.01". A desk below 10 without the space would not line up with the
  // two-digit ones.
  const std::string key = (desk_ < 10 ? " " : "") + std::to_string(desk_) + day_.toText();
  bool ok = opk->setOrder(cashdesk::kDeskDateTag).isOk() && opk->seekKey(key, true).isOk();
  const int kasa = opk->fieldIndex(oper::kKasa), data = opk->fieldIndex(oper::kData);
  while (ok && !opk->eof()) {
    const RowView r = opk->row();
    const Value d = r.field(data);
    // The row's own desk and date decide, so the loop ends at the first row beyond the day, and at
    // once if the seek stopped on a row of another desk or day.
    if (r.number(kasa).value_or(Decimal()) != Decimal::fromInt(desk_) || d.type() != ValueType::Date ||
        !(d.asDate() == day_))
      break;
    // Deleted rows are passed over without ending the loop. The journal's record number is written
    // after gather, which would otherwise overwrite it with the copied field.
    if (!r.deleted())
      ok = ks->appendBlank().isOk() && ks->gather(opk->scatter()).isOk() &&
           ks->replace(oper::kRekord, Value::number(Decimal::fromInt(opk->recno()))).isOk();
    // The test keeps a successful skip from hiding a failed copy in ok.
    if (ok) ok = opk->skip(1).isOk();
  }

  // dayBalance works on OPK as well and leaves it in an order of its own, so it is called after
  // the copy loop, which depends on OPK's order and position.
  stanPocz = cashdesk::dayBalance(desk_, day_, Clock::today()).amount;
  przychody = rozchody = karty = Decimal();
  static_cast<void>(ks->scan({}, [&](const RowView& r) {
    const Decimal kwota = numberOf(r, oper::kKwota);
    // Card rows are taken out first and never reach the cash totals. They are netted into one
    // figure: 100.00 in and 30.00 out give 70.00. A row that is neither a card row nor
    // cash-effective is listed but not summed.
    if (flagged(r, oper::kKarta))
      karty += isIn(r) ? kwota : -kwota;
    else if (cashdesk::isCashEffective(r))
      (isIn(r) ? przychody : rozchody) += kwota;
    return true;
  }));
  // A morning of 200.00 with 150.00 received and 40.00 paid out gives 310.00; card amounts have no
  // part in it.
  stanAkt = stanPocz + przychody - rozchody;
  pole_stan_pocz_->setText(amountText(stanPocz));
  pole_kasa_WN_->setText(amountText(przychody));
  pole_kasa_MA_->setText(amountText(rozchody));
  pole_stan_kon_->setText(amountText(stanAkt));
  pole_karty_->setText(amountText(karty));

  // bind lists the record numbers once, so it must come after the last row has been added to KS.
  model_->bind(ks, columns(), rowColour);
  // Puts the cursor on its first row, to agree with the grid row selected next.
  static_cast<void>(ks->goTop());
  if (model_->rowCount() > 0) grid_->selectRow(0);
}

// The right press is consumed even when it hits no row, so the table view neither changes its
// selection nor reports a click for it. Other events go on as usual. The event's position is in
// viewport coordinates, which is what indexAt expects.
bool DaySheetPage::eventFilter(QObject* watched, QEvent* e) {
  if (watched == grid_->viewport() && e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    const QModelIndex i = grid_->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    if (i.isValid()) gridRightClicked(i.row());
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

// Besides moving KS to the clicked row, a click abandons a reset in progress: its fields are
// hidden and nothing is written.
void DaySheetPage::gridClicked(const QModelIndex& index) {
  model_->moveTo(index.row());
  showResetFields(false);
}

// KS is moved to the clicked row before anything else, since the question's text and the printout
// both rely on its current row. A row that can no longer be reached ends the action silently.
void DaySheetPage::gridDoubleClicked(const QModelIndex& index) {
  if (!model_->moveTo(index.row())) return;
  Table* ks = model_->table();
  const bool in = textpl::trim(ks->value(oper::kStrona).type() == ValueType::Text ? ks->value(oper::kStrona).asText()
                                                                                     : "") == cashdesk::side::kIn;
  const Value n = ks->value(oper::kNumer);
  const std::string number =
      padded(std::to_string(n.type() == ValueType::Number ? n.asNumber().toInt64() : 0), 10).toStdString();
  if (!ui::current().question(pl("Wydrukować duplikat dokumentu kasowego?"),
                              "Dokument " + std::string(in ? "KP" : "KW") + " " + number))
    return;
  WorkAreas& areas = workAreas();
  const int selected = areas.selected();
  // KS is the selected area while drk_kpw runs; the area selected before is put back afterwards.
  areas.selectAlias("KS");
  static_cast<void>(cashdesk::drk_kpw());
  areas.select(selected);
}

// Needs both rights, A and D; without either of them the click is ignored with no message.
void DaySheetPage::gridRightClicked(int row) {
  if (!hasRight('A') || !hasRight('D')) return;
  if (!model_->moveTo(row)) return;
  const Value d = model_->table()->value(oper::kData);
  const Date day = d.type() == ValueType::Date ? d.asDate() : Date();
  // The limit day itself still passes: on 2024.05.10 an operation of 2024.05.03 is accepted and
  // one of 2024.05.02 refused.
  if (day < Clock::today().addDays(-kCorrectableDays)) {
    tell("Nie można korygować tak odległych czasowo operacji...", "Nic z tego...", std::nullopt);
    return;
  }
  // The correction dialog is not in this program yet.
  framework::blokada();
}

void DaySheetPage::voucherForm() {
  if (!workingDay() || !cashierRight()) return;
  framework::blokada();  // the voucher form is not in this program yet
}

// The checks go from cheap to costly: date and right, then the presence of IVX.DBC, and only then
// the opening of the modules. Each failure has its own message, and the contractors' files are not
// tried unless IVX has opened.
void DaySheetPage::costInvoicePayout() {
  if (!workingDay() || !cashierRight()) return;
  const std::string folder = textpl::trim(globals::text("spth_ivx"));
  // The file name is appended directly, so the setting must end with a separator. The empty
  // setting is refused separately below, as it would leave a bare file name to resolve.
  const ResolvedPath dbc = PathMap::current().resolve(cp1250::toQString(folder) + "IVX.DBC");
  if (folder.empty() || !dbc.ok() || !QFileInfo(dbc.native).isFile()) {
    tell("Niezdefiniowane położenie modułu ewidencji kosztów - WIN_IVX...", "Nic z tego...", 5000ms);
    return;
  }
  if (!siblings::open_ivx()) {
    tell("Brak dostępu do modułu IVX...", "Nic z tego...", 5000ms);
    return;
  }
  if (siblings::open_ktrs2().empty()) {
    tell("Brak dostępu do modułu kartotek kontrahentów...", "Nic z tego...", 5000ms);
    return;
  }
  framework::blokada();  // the cost-invoice payout is not in this program yet
}

void DaySheetPage::printReport() {
  static_cast<void>(cashdesk::drk_rap_kas(desk_, day_, day_, 1));
}

// Prefills the reset from the desk's first stored balance and writes nothing. A desk with no
// balance row is offered the day shown and 0.00.
void DaySheetPage::startReset() {
  if (!hasRight('A')) {
    tell("Opcja dostępna jedynie dla A-administora...", "Nic z tego...", 4000ms);
    return;
  }
  Date first = day_;
  Decimal amount;
  // The seek uses only the two-character desk number, without a date, to reach the start of the
  // desk's rows. It can stop on another desk's row, so the desk found is compared before its
  // values are used.
  if (Table* stk = workAreas().byAlias("STK");
      stk && stk->setOrder(cashdesk::kDeskDateTag).isOk() &&
      stk->seekKey((desk_ < 10 ? " " : "") + std::to_string(desk_), true).isOk() && !stk->eof() &&
      stk->value(cashdesk::balance::kKasa).type() == ValueType::Number &&
      stk->value(cashdesk::balance::kKasa).asNumber() == Decimal::fromInt(desk_)) {
    const Value d = stk->value(cashdesk::balance::kData), k = stk->value(cashdesk::balance::kKwota);
    // Date and amount are taken independently: a row with an empty date leaves the shown day in
    // place but still supplies its amount.
    if (d.type() == ValueType::Date && !d.asDate().isEmpty()) first = d.asDate();
    if (k.type() == ValueType::Number) amount = k.asNumber();
  }
  pole_stp_data_->setText(QString::fromStdString(first.toText()));
  pole_stp_->setText(amountText(amount));
  pole_stp_kasa_->setText(QString::number(desk_).rightJustified(2, '0'));
  showResetFields(true);
}

// Checks the typed values, writes the balances through resetBalances, then rebuilds the sheet so
// that its totals start from the new morning balance.
void DaySheetPage::runReset() {
  if (!workingDay()) return;
  const Date today = Clock::today();
  const std::optional<Date> from = wholeDate(pole_stp_data_->text());
  const std::optional<Decimal> amount = Decimal::parse(pole_stp_->text().replace(',', '.').toStdString());
  // The start may be today or up to 4999 days back; a later day, or one 5000 days back, is
  // refused. The text is checked again here because the field's validator lets an empty amount
  // through.
  if (!from || today < *from || today.julian() - from->julian() >= kResetDays || desk_ > cashdesk::kLastDesk ||
      !amount) {
    tell("Wpisz coś rozsądnego...", "Nic z tego...", std::nullopt);
    return;
  }
  ui::current().showWait(pl("Weryfikacja stanu początkowego kasy , czekaj..."));
  const bool done = cashdesk::resetBalances(desk_, *from, amount->round(2), today);
  // The wait notice is cleared before the result is examined, so a failed reset does not leave it
  // on the screen.
  ui::current().clearWait();
  // After a failure the fields stay open with the typed values, ready for another attempt.
  if (!done) return;
  showResetFields(false);
  rebuild();
}

// The button that starts the reset and the fields for it replace each other, so a second start
// cannot overwrite values being typed.
void DaySheetPage::showResetFields(bool shown) {
  resetFields_->setVisible(shown);
  comm_ust_->setVisible(!shown);
}

}  // namespace till::cashops
