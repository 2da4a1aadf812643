/*
 * Runs the payment page: choosing a system opens its tables, choosing a kind builds the document
 * list, and moving to a row loads that document into the client block and the payment form. The
 * usual path is pole_system, pole_rodzaj, redraw and then pole_pok, in that order, since each step
 * reads what the one before it set. The open table's current row is the real selection, and the
 * grid is brought into line with it. Two flags keep this from looping: syncing_ silences grid
 * signals raised by the page itself, and not_ref skips one load after a picker.
 */
#include "cashdesk/payment_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "cashdesk/counterparty_filter.h"
#include "cashdesk/document_search.h"
#include "cashdesk/kasa_window.h"
#include "cashdesk/live_table_model.h"
#include "cashdesk/payment_form_box.h"
#include "cashdesk/payment_history.h"
#include "cashdesk/payment_lists.h"
#include "cashdesk/payment_registration.h"
#include "cashdesk/advance_rows.h"
#include "framework/errors/error_handler.h"
#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/finder_window.h"
#include "siblings/openers.h"
#include "siblings/row_fields.h"
#include "siblings/vehicle_picker.h"

namespace till::cashdesk {

// Green is state as well as decoration: search reads the button's colour to tell a repeated search
// from a new one.
const QColor kChosenGreen(0x00, 0xC0, 0x00), kNeutralGrey(0xD4, 0xD0, 0xC8);

// One shared set of hooks for windows opened from here. Callers test a hook before using it and
// call framework::blokada() when it is not set.
PaymentPageOpeners& paymentPageOpeners() {
  static PaymentPageOpeners o;
  return o;
}

namespace {

namespace f = siblings::fields;

// Three conversions to keep apart: q for UTF-8 literals shown by Qt, qt for CP1250 text from
// tables and globals, pl for literals passed to the message box as CP1250.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }
QString qt(const std::string& cp1250Text) { return cp1250::toQString(cp1250Text); }
std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }
std::string trimmed(const char* name) { return textpl::trim(globals::text(name)); }

struct KindDef {
  const char* button;
  const char* caption;
  const char* kind;
};
// The position matters: kindButtons_ uses the same index, pole_system enables buttons by it, and
// systemClicked takes entry 0 to be "FAK".
constexpr KindDef kKinds[4] = {{"bt_sp", "sprzedaż", "FAK"},
                               {"bt_za", "zakupy", "ZAK"},
                               {"bt_pz", "przyjęcie zaliczki", "ZA+"},
                               {"bt_zz", "zwrot zaliczki", "ZA-"}};

// The button's caption holds the chosen operation; dispositionClicked and dispositionRightClicked
// compare it with these texts, so it must be set from these constants.
const char* kCreateDisposition = "Utwórz dyspozycję";
const char* kDeleteDisposition = "Usuń dyspozycję";

bool isZlotyCurrency(const std::string& c) {
  const std::string t = textpl::trim(c);
  return t.empty() || t == "PLN" || t == "ZLP";
}

}  // namespace

PaymentPage::PaymentPage(KasaWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName(QStringLiteral("payment_page"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* kinds = new QHBoxLayout;
  for (size_t i = 0; i < 4; ++i) {
    auto* b = new QPushButton(q(kKinds[i].caption), this);
    b->setObjectName(QString::fromLatin1(kKinds[i].button));
    // Disabled until pole_system knows which kinds the chosen system offers.
    b->setEnabled(false);
    b->setAutoFillBackground(true);
    connect(b, &QPushButton::clicked, this, [this, i] { kindClicked(static_cast<int>(i)); });
    kindButtons_[i] = b;
    kinds->addWidget(b);
  }
  kinds->addStretch();
  lab_fisk_ = new QLabel(this);
  lab_fisk_->setObjectName(QStringLiteral("lab_fisk"));
  // Keeps Qt from reading markup into a name that comes from the settings.
  lab_fisk_->setTextFormat(Qt::PlainText);
  lab_fisk_->hide();
  kinds->addWidget(lab_fisk_);
  layout->addLayout(kinds);

  // Searches and the counterparty filter.
  auto* find = new QHBoxLayout;
  auto field = [this, find](const char* name, const char* caption, int width) {
    if (caption) find->addWidget(new QLabel(q(caption), this));
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(width);
    find->addWidget(e);
    // textEdited fires for typing and not for setText, so the page can fill a field without
    // clearing the search. A typed change does clear it, and the next press starts a new search.
    connect(e, &QLineEdit::textEdited, this, [this] { zeruj(); });
    return e;
  };
  // `which` is the index in searchButtons_ and also what search turns into the field to look by: 0
  // date, 1 number, 2 amount.
  auto button = [this, find](const char* name, int which) {
    auto* b = new QPushButton(QStringLiteral(">"), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoFillBackground(true);
    connect(b, &QPushButton::clicked, this, [this, which] { search(which); });
    find->addWidget(b);
    return b;
  };
  s_data_ = field("s_data", "Data", 90);
  s_data_->setText(QString::fromStdString(Clock::today().toText()));
  searchButtons_[0] = button("bt_data", 0);
  s_nr_ = field("s_nr", "Numer faktury / Rok", 70);
  s_nr_->setText(QStringLiteral("0"));
  find->addWidget(new QLabel(QStringLiteral("/"), this));
  s_rr_ = field("s_rr", nullptr, 30);
  s_rr_->setInputMask(QStringLiteral("99"));
  // Two-digit year to suit the mask: 2024 gives 24.
  s_rr_->setText(QString::number(Clock::today().year() - 2000));
  searchButtons_[1] = button("bt_nr", 1);
  s_kw_ = field("s_kw", "Kwota", 90);
  s_kw_->setText(QStringLiteral("0.00"));
  find->addWidget(new QLabel(q("zł"), this));
  searchButtons_[2] = button("bt_kw", 2);
  find->addSpacing(16);
  k_typ_ = new QLabel(this);
  k_typ_->setObjectName(QStringLiteral("k_typ"));
  find->addWidget(k_typ_);
  k_kod_ = new QLineEdit(this);
  k_kod_->setObjectName(QStringLiteral("k_kod"));
  k_kod_->setReadOnly(true);
  k_kod_->setMaximumWidth(70);
  find->addWidget(k_kod_);
  k_opis_ = new QLineEdit(this);
  k_opis_->setObjectName(QStringLiteral("k_opis"));
  k_opis_->setReadOnly(true);
  find->addWidget(k_opis_, 1);
  bt_ktr_ = new QPushButton(QStringLiteral("?"), this);
  bt_ktr_->setObjectName(QStringLiteral("bt_ktr"));
  connect(bt_ktr_, &QPushButton::clicked, this, [this] { pickCounterparty(); });
  find->addWidget(bt_ktr_);
  bt_flt_ = new QPushButton(q("Filtr kontrahenta/?"), this);
  bt_flt_->setObjectName(QStringLiteral("bt_flt"));
  bt_flt_->setEnabled(false);
  bt_flt_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(bt_flt_, &QPushButton::clicked, this, [this] { pole_flt(1); });
  // A left click asks for the filter with 1 and a right click with 2; the right click is honoured
  // only while the button is enabled.
  connect(bt_flt_, &QPushButton::customContextMenuRequested, this, [this] {
    if (bt_flt_->isEnabled()) pole_flt(2);
  });
  find->addWidget(bt_flt_);
  layout->addLayout(find);

  // The document list.
  model_ = new LiveTableModel(this);
  grid1_ = new QTableView(this);
  grid1_->setObjectName(QStringLiteral("Grid1"));
  grid1_->setModel(model_);
  grid1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid1_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid1_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid1_->verticalHeader()->hide();
  grid1_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid1_->setContextMenuPolicy(Qt::CustomContextMenu);
  grid1_->setWordWrap(false);
  {
    // Gives the area below the last row the same grey as a settled document.
    QPalette p = grid1_->palette();
    p.setColor(QPalette::Base, kListGrey);
    grid1_->setPalette(p);
  }
  // Needed beside currentRowChanged below, which stays silent when the row clicked is already the
  // current one; the click then loads the document again.
  connect(grid1_, &QTableView::clicked, this, [this](const QModelIndex& i) {
    if (!syncing_) listClicked(i.row());
  });
  // Must come after setModel, which gives the view a new selection model; a connection made
  // earlier would hang on the old one. This one also covers moves by keyboard.
  connect(grid1_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) {
            if (!syncing_ && now.isValid()) listClicked(now.row());
          });
  connect(grid1_, &QTableView::doubleClicked, this, [this] { listDoubleClicked(); });
  connect(grid1_, &QTableView::customContextMenuRequested, this, [this] { listRightClicked(); });
  // Reaching the top fetches earlier rows, then scrolls to the row that was first before, so the
  // view does not jump: with 50 rows grown to 80, that is row 30.
  connect(grid1_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (v != grid1_->verticalScrollBar()->minimum() || syncing_) return;
    const int before = model_->rowCount();
    if (model_->fetchBefore()) grid1_->scrollTo(model_->index(model_->rowCount() - before, 0), QAbstractItemView::PositionAtTop);
  });
  layout->addWidget(grid1_, 3);

  // The client block, the advance frame and the disposition button.
  auto* middle = new QHBoxLayout;
  auto* client = new QVBoxLayout;
  auto* codeRow = new QHBoxLayout;
  lab_t_ktr_ = new QLabel(this);
  lab_t_ktr_->setObjectName(QStringLiteral("lab_t_ktr"));
  lab_ktr_ = new QLabel(this);
  lab_ktr_->setObjectName(QStringLiteral("lab_ktr"));
  lab_ktr_->setTextFormat(Qt::PlainText);
  codeRow->addWidget(lab_t_ktr_);
  codeRow->addWidget(lab_ktr_);
  codeRow->addStretch();
  client->addLayout(codeRow);
  pole_klient_ = new QLabel(this);
  pole_klient_->setObjectName(QStringLiteral("pole_klient"));
  pole_klient_->setTextFormat(Qt::PlainText);
  pole_klient_->setAutoFillBackground(true);
  pole_klient_->setMinimumHeight(60);
  pole_klient_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  client->addWidget(pole_klient_);
  middle->addLayout(client, 2);

  auto* frame = new QWidget(this);
  frame->setObjectName(QStringLiteral("sh_zal"));
  auto* frameLayout = new QGridLayout(frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  inf_dod_ = new QPlainTextEdit(frame);
  inf_dod_->setObjectName(QStringLiteral("inf_dod"));
  inf_dod_->setReadOnly(true);
  inf_dod_->hide();
  // The remarks and the counterparty grid share this one cell, so whichever is raised last is the
  // one seen.
  frameLayout->addWidget(inf_dod_, 0, 0);
  grid2_ = new QTableWidget(0, 4, frame);
  grid2_->setObjectName(QStringLiteral("Grid2"));
  grid2_->setHorizontalHeaderLabels({q("Data"), q("Numer"), q("Kwota"), q("Do zapłaty")});
  grid2_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid2_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid2_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid2_->verticalHeader()->hide();
  grid2_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid2_->hide();
  connect(grid2_, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (!syncing_) counterpartyRowChosen(row);
  });
  // Passes on a change of row only: moving between cells of one row and losing the current cell
  // (row -1) do not load anything.
  connect(grid2_, &QTableWidget::currentCellChanged, this, [this](int row, int, int old, int) {
    if (!syncing_ && row != old && row >= 0) counterpartyRowChosen(row);
  });
  frameLayout->addWidget(grid2_, 0, 0);
  middle->addWidget(frame, 3);

  auto* side = new QVBoxLayout;
  bt_dysp_ = new QPushButton(q(kCreateDisposition), this);
  bt_dysp_->setObjectName(QStringLiteral("bt_dysp"));
  bt_dysp_->setToolTip(q("prawy klawisz - zmiana typu operacji"));
  bt_dysp_->setContextMenuPolicy(Qt::CustomContextMenu);
  bt_dysp_->hide();
  connect(bt_dysp_, &QPushButton::clicked, this, [this] { dispositionClicked(); });
  connect(bt_dysp_, &QPushButton::customContextMenuRequested, this, [this] { dispositionRightClicked(); });
  side->addWidget(bt_dysp_);
  side->addStretch();
  middle->addLayout(side);
  layout->addLayout(middle, 1);

  form_ = new PaymentFormBox(window_, this);
  form_->setObjectName(QStringLiteral("payment_form_box"));
  layout->addWidget(form_, 2);
  // Advance lists show ZAL, a copy, so after a payment they are built anew from the sibling's
  // table. Document lists read the table itself, and a redraw with a fresh load is enough.
  connect(form_, &PaymentFormBox::paymentWritten, this, [this] {
    if (kind_ == "ZA+" || kind_ == "ZA-") {
      pole_rodzaj(kind_);
    } else {
      redraw();
      pole_pok();
    }
  });

  connect(form_, &PaymentFormBox::loadWanted, this, [this] { pole_pok(); });
  connect(form_, &PaymentFormBox::rowsChanged, this, [this] { redraw(); });

  pole_info_ = new QPlainTextEdit(this);
  pole_info_->setObjectName(QStringLiteral("pole_info"));
  pole_info_->setReadOnly(true);
  // As a popup it is a window of its own, so it is placed in screen coordinates and hidden through
  // the event filter below.
  pole_info_->setWindowFlags(Qt::Popup);
  pole_info_->installEventFilter(this);
  pole_info_->hide();

  // Creation: the counterparty filter's fields, the picker disabled.
  k_typ_->setText(qt(globals::text("glob_kart")));
  // Also sets the window's ktr_flt to 0 and disables the filter button, so the page starts with no
  // counterparty chosen.
  setFilterCode(0, "");
  bt_ktr_->setEnabled(false);
  zeruj();

  // The payment page is taken to be tab 0; leaving it sets glob_kart back to "C".
  if (QTabWidget* pages = window_.pages()) {
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
      if (index == 0)
        activatePage();
      else
        deactivatePage();
    });
  }
  window_.installEventFilter(this);
}

// --- the window's own controls -------------------------------------------

bool PaymentPage::event(QEvent* e) {
  // The system buttons belong to the page's parent and not to the page, so they can be looked for
  // only once it has been placed there.
  if (e->type() == QEvent::ParentChange) attachToWindow();
  return QWidget::event(e);
}

// Takes over the four system buttons and the system field that stand beside the page in its
// parent. Works once; while a button is missing it gives up and a later change of parent tries
// again.
void PaymentPage::attachToWindow() {
  if (attached_ || !parentWidget()) return;
  QWidget* holder = parentWidget();
  for (size_t i = 0; i < 4; ++i) {
    auto* b = holder->findChild<QPushButton*>(QString::fromLatin1(kBranchSystems[i].button), Qt::FindDirectChildrenOnly);
    // Returns before attached_ is set and before anything is connected, so a later try cannot
    // connect a button twice.
    if (!b) return;
    systemButtons_[i] = b;
  }
  attached_ = true;
  for (size_t i = 0; i < 4; ++i) {
    systemButtons_[i]->setAutoFillBackground(true);
    connect(systemButtons_[i], &QPushButton::clicked, this, [this, i] { systemClicked(static_cast<int>(i)); });
  }
  windowSystemField_ = holder->findChild<QLineEdit*>(QStringLiteral("pole_system"), Qt::FindDirectChildrenOnly);
  if (windowSystemField_) {
    // The branch operation clears the choice through this field.
    connect(windowSystemField_, &QLineEdit::textChanged, this, [this](const QString& text) {
      // Reacts to a clearing that came from outside. The flag leaves out the page's own writes,
      // and an empty system_ means there is nothing left to clear.
      if (!settingSystemField_ && text.isEmpty() && !system_.empty()) pole_system("");
    });
  }
}

// Escape in the history popup is the one event kept from its target; the others seen here are
// acted on and passed along.
bool PaymentPage::eventFilter(QObject* watched, QEvent* e) {
  if (watched == &window_ && e->type() == QEvent::WindowActivate) {
    if (window_.pages() && window_.pages()->currentIndex() == 0) activatePage();
  } else if (watched == pole_info_) {
    if (e->type() == QEvent::FocusOut) {
      pole_info_->hide();
    } else if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      pole_info_->hide();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// Accepts null, as the system buttons may not have been found yet.
void PaymentPage::highlight(QPushButton* b, bool chosen) {
  if (!b) return;
  QPalette p = b->palette();
  p.setColor(QPalette::Button, chosen ? kChosenGreen : kNeutralGrey);
  b->setPalette(p);
}

// --- system and kind -------------------------------------------------------

void PaymentPage::systemClicked(int i) {
  for (QPushButton* b : systemButtons_) highlight(b, false);
  for (QPushButton* b : kindButtons_) {
    b->setEnabled(false);
    highlight(b, false);
  }
  highlight(systemButtons_[static_cast<size_t>(i)], true);
  highlight(kindButtons_[0], true);
  // The system comes first because it opens the tables that the list is then built from. If
  // opening fails, system_ is empty and pole_rodzaj empties the list.
  pole_system(kBranchSystems[i].code);
  pole_rodzaj("FAK");
}

// Enables the kinds a system offers, opens its tables and records it as the current system. An
// empty or unknown code clears the highlights and the list instead.
void PaymentPage::pole_system(const std::string& system) {
  // Forgets the loaded document, so that a right click or a disposition cannot act on a record
  // number from the previous system's table.
  load_.record = 0;
  globals::setText("glob_kart", "C");
  for (QPushButton* b : kindButtons_) b->setEnabled(false);
  // A non-blank has_magazyn leaves only the sales list open in WHX.
  const bool warehouseOnly = !trimmed("has_magazyn").empty();
  bool opened = true;
  if (system == "WHX") {
    kindButtons_[0]->setEnabled(true);
    for (size_t i = 1; i < 4; ++i) kindButtons_[i]->setEnabled(!warehouseOnly);
    opened = siblings::open_whx();
  } else if (system == "WKX") {
    kindButtons_[0]->setEnabled(true);
    opened = siblings::open_wkx();
  } else if (system == "VHX") {
    for (QPushButton* b : kindButtons_) b->setEnabled(true);
    opened = siblings::open_vhx();
    // Set to "L" after the general "C" above; activatePage makes the same choice when the page
    // comes back to the front.
    globals::setText("glob_kart", "L");
  } else if (system == "IVX") {
    kindButtons_[0]->setEnabled(true);
    kindButtons_[1]->setEnabled(true);
    opened = siblings::open_ivx();
  } else {
    for (QPushButton* b : systemButtons_) highlight(b, false);
    for (QPushButton* b : kindButtons_) highlight(b, false);
    emptyList();
  }
  // A failed opening leaves the page with no system, and the later steps treat that as nothing
  // chosen.
  system_ = opened ? system : std::string();
  if (windowSystemField_) {
    // Without the flag, writing the field would reach the textChanged handler as if the window had
    // changed it.
    settingSystemField_ = true;
    windowSystemField_->setText(QString::fromStdString(system_));
    settingSystemField_ = false;
  }
  static_cast<void>(siblings::open_ktrs2());
  bt_ktr_->setEnabled(true);
}

void PaymentPage::kindClicked(int i) {
  for (QPushButton* b : kindButtons_) highlight(b, false);
  highlight(kindButtons_[static_cast<size_t>(i)], true);
  // The question is asked only for ZA+ and only when all three settings are filled in.
  if (std::string_view(kKinds[i].kind) == "ZA+" && !trimmed("stp_qlr_ac").empty() && !trimmed("stp_qlr_dc").empty() &&
      !trimmed("stp_qlr_pth").empty()) {
    const ui::Button a = ui::current().message(pl("Czy chcesz sprawdzić zaliczki w QLR?"),
                                               pl("Pewnie warto to zrobić..."), ui::Icon::Question,
                                               ui::Buttons::YesNo);
    if (a == ui::Button::Yes) {
      if (paymentPageOpeners().zal_qlr)
        paymentPageOpeners().zal_qlr();
      else
        framework::blokada();
    }
  }
  // Runs after the question whatever the answer was, so refusing the check still builds the list.
  pole_rodzaj(kKinds[i].kind);
}

void PaymentPage::emptyList() {
  model_->unbind();
  grid1_->viewport()->update();
}

// Switches the page to a kind: resets what depends on it, tells the form, builds the list and
// loads its current row. It is also called with the same kind to rebuild an advance list after a
// change.
void PaymentPage::pole_rodzaj(const std::string& kind) {
  // Recorded before the early return, so kind_ follows the call even when no system is chosen.
  kind_ = kind;
  if (system_.empty() || kind.empty()) {
    emptyList();
    return;
  }
  lab_fisk_->hide();
  grid2_->hide();
  inf_dod_->hide();
  bt_dysp_->hide();
  // Goes back to "create" on each change of kind, so a caption toggled earlier does not carry
  // over; WHX then starts with "delete".
  bt_dysp_->setText(q(kCreateDisposition));
  if (kind == "FAK") {
    inf_dod_->show();
    inf_dod_->raise();
  } else if (kind == "ZA+") {
    bt_dysp_->show();
    if (system_ == "WHX") bt_dysp_->setText(q(kDeleteDisposition));
  }
  // Must precede the load below, because request() starts from what the form returns.
  form_->setDocumentKind(system_, kind_);
  const ListDefinition* def = listDefinition(system_, kind_);
  // A combination without a definition, such as WKX with ZAK, ends in an empty grid, as does a
  // table that is not open.
  if (def && buildList(*def, *model_)) {
    redraw();
    pole_pok();
  } else {
    emptyList();
  }
  if (kind == "ZA+") showFiscalLine();
  // Last, since it enables the search by number according to the new kind_.
  zeruj();
}

void PaymentPage::showFiscalLine() {
  const std::string opc = trimmed("fisk_opc");
  std::string line = "Drukarka fiskalna: ";
  if (opc == "T") {
    line += trimmed("fisk_d_name");
  } else if (opc == "HD") {
    // Port 0 means the printer is reached over the network, so its address and port are shown;
    // another value is shown as the COM number.
    const int64_t com = globals::number("fisk_com").toInt64();
    if (com == 0) {
      line += trimmed("fisk_tpd") == "N" ? "Novitus HD" : "POSNET HD";
      line += " " + globals::text("fisk_ip") + " (" + textpl::trim(globals::number("fisk_port").toString()) + ")";
    } else {
      line += "POSNET COM-" + std::to_string(com);
    }
  } else {
    line += "nieaktywna";
  }
  lab_fisk_->setText(qt(line));
  lab_fisk_->show();
}

// --- the list and the panel ---------------------------------------------------

void PaymentPage::redraw() {
  // setCurrentIndex below raises currentRowChanged; without the flag that would end in listClicked
  // and a load from inside the redraw.
  syncing_ = true;
  model_->reanchor();
  const int at = model_->anchorRow();
  // A negative anchor means that the current row is not in the list, so the selection is cleared
  // and the view goes to the end.
  if (at >= 0) {
    grid1_->setCurrentIndex(model_->index(at, 0));
    grid1_->scrollTo(model_->index(at, 0));
  } else {
    grid1_->clearSelection();
    if (model_->rowCount() > 0) grid1_->scrollToBottom();
  }
  syncing_ = false;
  grid1_->viewport()->update();
  form_->hideShortfall();
}

PanelRequest PaymentPage::request() const {
  PanelRequest r = form_->panelRequest();
  r.system = system_;
  r.kind = kind_;
  // For złoty, or a blank currency, a missing rate becomes 1. A foreign currency keeps its zero,
  // so an unset rate stays visible to the load.
  if (r.deskRate.isZero() && isZlotyCurrency(r.deskCurrency)) r.deskRate = Decimal::fromInt(1);
  return r;
}

// Loads the current document and shares it out to the client block, the remarks and the form. With
// no system, or no list for the kind, an empty load goes the same way and clears them.
void PaymentPage::pole_pok() {
  // The pickers of the page and of the box each skip the next load once.
  if (not_ref == 1 || form_->notRef()) {
    not_ref = 0;
    form_->setNotRef(false);
    return;
  }
  if (system_.empty() || !listDefinition(system_, kind_))
    load_ = PanelLoad{};
  else
    load_ = loadPanel(request());
  // Comes before the form calls because it sets client_, whose kl_op is handed on below.
  showClient(load_.counterparty);
  inf_dod_->setPlainText(qt(load_.remarks));
  form_->setCounterpartyText(client_.kl_op);
  form_->showLoad(load_);
}

void PaymentPage::showClient(int64_t code) {
  // The filter follows the document shown, so pole_flt works for its party without the picker. The
  // description is left blank here and filled in at the end when a document is loaded.
  setFilterCode(code, "");
  // Record 0 means no document: the block is emptied and only the code is shown.
  if (load_.record == 0) {
    client_ = ClientBlock{};
    pole_klient_->clear();
    lab_t_ktr_->clear();
    lab_ktr_->setText(QString::number(code));
    QPalette p = pole_klient_->palette();
    p.setColor(QPalette::Window, kNeutralGrey);
    pole_klient_->setPalette(p);
    return;
  }
  client_ = clientBlockOf(system_, kind_, code);
  std::string text = client_.klient;
  bool second = false;
  if (load_.secondParty != 0) {
    // Yellow marks a client block that really holds two parties; if the second one's lines cannot
    // be had, the text and the grey stay as for one.
    if (std::optional<std::string> lines = secondPartyLines(load_.secondParty)) {
      text += "\r\n" + *lines;
      second = true;
    }
  }
  lab_t_ktr_->setText(qt(client_.registerLetter));
  lab_ktr_->setText(qt(client_.code));
  pole_klient_->setText(qt(text));
  QPalette p = pole_klient_->palette();
  p.setColor(QPalette::Window, second ? kListYellow : kNeutralGrey);
  pole_klient_->setPalette(p);
  k_opis_->setText(qt(client_.klient));
}

void PaymentPage::listClicked(int row) {
  // The model moves the table to the row first, as the load reads the table's current row. If the
  // move fails, the panel keeps what it had.
  if (model_->moveTo(row)) pole_pok();
}

void PaymentPage::listDoubleClicked() {
  // The history is read at each double click, so the popup shows the present payments; an empty
  // text leaves it closed.
  ref_wpl();
  if (pole_info_->toPlainText().isEmpty()) {
    pole_info_->hide();
    return;
  }
  const QRect area = grid1_->geometry();
  // Half the grid's size with 200 added to the width: a grid of 1000 by 400 gives a popup of 700
  // by 200 at the grid's top left corner.
  pole_info_->setGeometry(QRect(mapToGlobal(area.topLeft()), area.size() / 2 + QSize(200, 0)));
  pole_info_->show();
  pole_info_->setFocus();
}

void PaymentPage::listRightClicked() {
  // load_.record is passed to the hook, so a document has to be loaded; the action exists for WHX
  // sales and purchases.
  if (system_ != "WHX" || (kind_ != "FAK" && kind_ != "ZAK") || load_.record == 0) return;
  if (paymentPageOpeners().komp_rej)
    paymentPageOpeners().komp_rej(kind_, load_.record);
  else
    framework::blokada();
}

// --- the window's methods --------------------------------------------------

void PaymentPage::zeruj() {
  for (QPushButton* b : searchButtons_) highlight(b, false);
  searchButtons_[1]->setEnabled(kind_ == "FAK");
}

void PaymentPage::ref_wpl() { pole_info_->setPlainText(qt(paymentHistoryOf(system_, kind_))); }

void PaymentPage::paymentRights() { form_->applyRights(); }

void PaymentPage::currencyChanged() { form_->currencyChanged(); }

void PaymentPage::activatePage() {
  // A picker that closes makes the window active again, which leads here. The flags are only read,
  // and stay set for pole_pok to use up.
  if (not_ref == 1 || form_->notRef()) return;
  if (trimmed("spth_odz") == "T") window_.setBranch(window_.pole_test());
  globals::setText("glob_kart", system_ == "VHX" ? "L" : "C");
  form_->activatePage();
  redraw();
  pole_pok();
}

void PaymentPage::deactivatePage() { globals::setText("glob_kart", "C"); }

// --- searches and the counterparty filter -------------------------------------

void PaymentPage::search(int which) {
  QPushButton* b = searchButtons_[static_cast<size_t>(which)];
  // A green button means that the last search by this field found something and nothing has been
  // typed since, so this press looks for the next match.
  const bool next = b->palette().color(QPalette::Button) == kChosenGreen;
  DocumentSearch s;
  s.system = system_;
  s.kind = kind_;
  s.by = which == 0 ? SearchBy::Date : which == 1 ? SearchBy::Number : SearchBy::Amount;
  // A date that cannot be read leaves s.day at its default; number and year become 0 when their
  // text is not a number.
  if (std::optional<Date> d = Date::parse(s_data_->text().toStdString())) s.day = *d;
  s.number = s_nr_->text().trimmed().toLongLong();
  s.year = s_rr_->text().trimmed().toLongLong();
  if (std::optional<Decimal> a = readTypedAmount(s_kw_->text().toStdString())) s.amount = *a;
  if (searchAlias(s).empty()) return;
  // A hit turns this button green and the others grey. A miss turns them all grey, so another
  // press starts over.
  if (searchDocuments(s, next)) {
    for (QPushButton* other : searchButtons_) highlight(other, other == b);
  } else {
    for (QPushButton* other : searchButtons_) highlight(other, false);
  }
  redraw();
}

void PaymentPage::setFilterCode(int64_t code, const std::string& description) {
  k_kod_->setText(QString::number(code));
  k_opis_->setText(qt(description));
  bt_flt_->setEnabled(code != 0);
  // The window keeps the code that pole_flt later filters by, so each change of the displayed code
  // has to go through here.
  window_.ktr_flt = code;
}

void PaymentPage::pickCounterparty() {
  if (!tables::workAreas().byAlias("ODB")) return;
  // Set before the picker opens, because closing it activates the window and would otherwise
  // reload the document over the chosen party.
  not_ref = 1;
  // Zeroed first so that a picker closed without a choice can be told from one that set a code;
  // the filter is then cleared.
  globals::setNumber("glob_odb", Decimal());
  siblings::get_kli(1, kind_ == "ZAK" ? "D" : "O", system_);
  const int64_t chosen = globals::number("glob_odb").toInt64();
  if (chosen == 0) {
    setFilterCode(0, "");
    return;
  }
  std::string description;
  for (const char* n : {"glob_nazwa_1", "glob_nazwa_2", "glob_nazwa_3", "glob_nazwa_4"}) {
    const std::string part = trimmed(n);
    // No blank goes in front of the first non-empty part, but later empty parts still add theirs:
    // "A", "" and "B" give "A  B".
    description += (description.empty() ? "" : " ") + part;
  }
  setFilterCode(chosen, description);
}

void PaymentPage::pole_flt(int which) {
  if (which != 1 && which != 2) return;
  // Removing rows changes the current cell; the flag keeps that from being taken for a choice
  // while flRecords_ is being emptied.
  syncing_ = true;
  grid2_->setRowCount(0);
  flRecords_.clear();
  syncing_ = false;
  s_kw_->setText(QStringLiteral("0.00"));
  const FilterResult r = filterByCounterparty(system_, kind_, window_.ktr_flt, which);
  if (r.outcome == FilterOutcome::Listed) {
    syncing_ = true;
    grid2_->setRowCount(static_cast<int>(r.rows.size()));
    for (size_t i = 0; i < r.rows.size(); ++i) {
      const FilterRow& row = r.rows[i];
      // Grey for a document with nothing left to pay, orange for the rest, as in the main list.
      const QColor colour = row.pozostaje.isZero() ? kListGrey : kListOrange;
      const QString cells[4] = {QString::fromStdString(row.data.toText()), qt(textpl::trim(row.numer)),
                                QString::fromStdString(row.kwota.toFixed(2)),
                                QString::fromStdString(row.pozostaje.toFixed(2))};
      for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        item->setBackground(colour);
        if (c >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid2_->setItem(static_cast<int>(i), c, item);
      }
      // Kept in step with the grid: entry i is the record behind row i, which
      // counterpartyRowChosen relies on.
      flRecords_.push_back(row.rekord);
    }
    grid2_->show();
    grid2_->raise();
    syncing_ = false;
    // Puts the total left to pay into the amount search field; the search buttons are reset by the
    // zeruj call below.
    s_kw_->setText(QString::fromStdString(r.leftToPay.toFixed(2)));
  }
  redraw();
  zeruj();
}

void PaymentPage::counterpartyRowChosen(int row) {
  // Record 0 marks a row with no document to go to. The bounds test comes first, so the index is
  // valid when the record is read.
  if (row < 0 || row >= static_cast<int>(flRecords_.size()) || flRecords_[static_cast<size_t>(row)] == 0) return;
  const std::string alias = counterpartyListTable(system_, kind_);
  tables::Table* t = alias.empty() ? nullptr : tables::workAreas().byAlias(alias);
  // Moves the table itself, after which the main list and the panel follow it as they do for a
  // click there.
  if (!t || !t->goTo(static_cast<uint32_t>(flRecords_[static_cast<size_t>(row)])).isOk()) return;
  redraw();
  pole_pok();
}

// --- dispositions -------------------------------------------------------------

void PaymentPage::dispositionRightClicked() {
  // Only VHX offers both operations on the one button; elsewhere the caption stays as pole_rodzaj
  // set it.
  if (system_ != "VHX") return;
  bt_dysp_->setText(bt_dysp_->text() == q(kCreateDisposition) ? q(kDeleteDisposition) : q(kCreateDisposition));
}

void PaymentPage::dispositionClicked() {
  const bool create = bt_dysp_->text() == q(kCreateDisposition);
  if (system_ == "VHX" && create) {
    // Zeroed before the picker, so 0 afterwards means that no vehicle was chosen and nothing is
    // created.
    globals::setNumber("glob_sam", Decimal());
    siblings::get_sam("W");
    const int64_t vehicle = globals::number("glob_sam").toInt64();
    if (vehicle == 0) return;
    // A status beginning with "S" on PJ's current row stops the operation with a message. If PJ is
    // not open, the test is passed over.
    if (tables::Table* pj = tables::workAreas().byAlias("PJ"); pj && f::text(*pj, "status").rfind("S", 0) == 0) {
      ui::current().message(pl("Ten samochód został już kiedyś sprzedany..."), pl("Nic z tego"), ui::Icon::Warning,
                            ui::Buttons::Ok);
      return;
    }
    if (paymentPageOpeners().zal_vhx)
      paymentPageOpeners().zal_vhx(vehicle);
    else
      framework::blokada();
    // A filter left on the payment table would keep rows out of the copy into ZAL, so it is
    // cleared before the list is rebuilt.
    if (tables::Table* wpl = tables::workAreas().byAlias("WPL_VHX")) wpl->clearFilter();
    pole_rodzaj("ZA+");
    return;
  }
  if ((system_ == "VHX" || system_ == "WHX") && !create && load_.record != 0) {
    // Declined leaves the list as it was. Every other outcome rebuilds it, since ZAL is a copy and
    // would go on showing the old state.
    if (deleteDisposition(system_, static_cast<uint32_t>(load_.record)) != RowChange::Declined) pole_rodzaj("ZA+");
  }
}

}  // namespace till::cashdesk
