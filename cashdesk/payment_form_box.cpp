/*
 * Builds the payment half of the cash page and keeps its fields, rate and option in step until a
 * payment is handed over. Its state is load_ (the row last shown), option_, the currency and rate
 * members and the texts of the fields, which entry() gathers for registerPayment. The box does not
 * load rows itself: it emits loadWanted, the page answers through showLoad, and the option's
 * set-up follows, because it works from load_.due. build() has to run before the other steps,
 * which use its widgets. The not_ref_ flag lets one load pass unshown after a payer pick.
 */
#include "cashdesk/payment_form_box.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "cashdesk/advance_rows.h"
#include "cashdesk/kasa_window.h"
#include "framework/errors/error_handler.h"
#include "framework/family/dialogs.h"
#include "framework/settings/globals.h"
#include "framework/settings/install_settings.h"
#include "framework/textlib/polish_text.h"
#include "framework/users/secret_prompt.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/finder_window.h"
#include "siblings/rates.h"
#include "siblings/row_fields.h"

namespace till::cashdesk {

namespace f = siblings::fields;

namespace {

// The three openers live in function-local statics, so they exist at first use whatever the
// start-up order. Returning a reference lets the setters below replace them. Until then they are
// empty, and calling an empty std::function throws, so the callers test them first.
StatementPicker& statementPicker() {
  static StatementPicker picker;
  return picker;
}
WithdrawalOpener& withdrawalOpener() {
  static WithdrawalOpener opener;
  return opener;
}
FormHelpOpener& helpOpener() {
  static FormHelpOpener opener;
  return opener;
}

// Text comes in two encodings: literals here are UTF-8 (q for widgets, pl for the Ui service),
// while globals and loads carry CP1250 and go through w. Mixing them up garbles the Polish
// letters.
QString q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }
QString w(const std::string& cp1250) { return cp1250::toQString(cp1250); }
std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

bool hasRight(char right) { return globals::text("has_status").find(right) != std::string::npos; }

bool isAdvance(std::string_view kind) { return kind == "ZA+" || kind == "ZA-"; }

void setBold(QLabel* label, bool bold) {
  QFont font = label->font();
  font.setBold(bold);
  label->setFont(font);
}

QLineEdit* field(QWidget* parent, const char* name, bool readOnly = false) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setReadOnly(readOnly);
  return e;
}

QLabel* label(QWidget* parent, const char* name, std::string_view utf8) {
  auto* l = new QLabel(q(utf8), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

std::string amountText(const Decimal& d) { return d.rescale(2).toFixed(2); }

}  // namespace

void setStatementPicker(StatementPicker picker) { statementPicker() = std::move(picker); }
void setWithdrawalOpener(WithdrawalOpener opener) { withdrawalOpener() = std::move(opener); }
void setFormHelpOpener(FormHelpOpener opener) { helpOpener() = std::move(opener); }

PaymentFormBox::PaymentFormBox(KasaWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName(QStringLiteral("PaymentFormBox"));
  // The order matters: zeruj fills load_ and the fields that build created, applyRights may set up
  // a transfer from load_.due, and currencyChanged comes last, so the desk rate ends as the one
  // for the day before the operating date.
  build();
  zeruj();
  applyRights();
  currencyChanged();
}

void PaymentFormBox::build() {
  auto* grid = new QGridLayout(this);
  int row = 0;

  // The loaded document.
  pole_rekord_ = field(this, "pole_rekord", true);
  pole_rekord_->hide();
  pole_dok_ = field(this, "pole_dok", true);
  // Read-only and out of the Tab order; its right click corrects a refund's
  // invoice number.
  pole_dok_->setFocusPolicy(Qt::ClickFocus);
  pole_dok_->setContextMenuPolicy(Qt::NoContextMenu);
  pole_dok_->installEventFilter(this);
  pole_data_ = field(this, "pole_data", true);
  pole_data_->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(pole_dok_, row, 0, 1, 3);
  grid->addWidget(pole_data_, row++, 3);

  grid->addWidget(label(this, "lab_wart1", "Wartość:"), row, 0);
  pole_wart1_ = field(this, "pole_wart1", true);
  pole_wart1_->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(pole_wart1_, row, 1);
  lab_baz_ = label(this, "lab_baz", "zł");
  grid->addWidget(lab_baz_, row++, 2);
  grid->addWidget(label(this, "lab_wart2", "Do zapłaty:"), row, 0);
  pole_wart2_ = field(this, "pole_wart2", true);
  pole_wart2_->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(pole_wart2_, row, 1);
  lab_w1_ = label(this, "lab_w1", "PLN");
  grid->addWidget(lab_w1_, row++, 2);

  bt_zal_ = new QPushButton(this);
  bt_zal_->setObjectName(QStringLiteral("bt_zal"));
  connect(bt_zal_, &QPushButton::clicked, this, [this] { withdrawAdvance(); });
  grid->addWidget(bt_zal_, row++, 0, 1, 4);

  // The advance invoice.
  lab_opis_ = label(this, "lab_opis", "Treść faktury zaliczkowej");
  grid->addWidget(lab_opis_, row++, 0, 1, 4);
  pole_opis_1_ = field(this, "pole_opis_1");
  pole_opis_2_ = field(this, "pole_opis_2");
  grid->addWidget(pole_opis_1_, row++, 0, 1, 4);
  grid->addWidget(pole_opis_2_, row++, 0, 1, 4);
  lab_s_ = label(this, "lab_s", "Powód korekty (storna)");
  pole_pds_ = field(this, "pole_pds");
  pole_pds_->setMaxLength(50);
  grid->addWidget(lab_s_, row, 0);
  grid->addWidget(pole_pds_, row++, 1, 1, 3);
  ch_fak_ = new QCheckBox(q("fakt.zaliczkowa"), this);
  ch_fak_->setObjectName(QStringLiteral("ch_fak"));
  // The filter holds back the user's clicks and keys only; setChecked from a load or a change of
  // kind still works.
  ch_fak_->installEventFilter(this);
  grid->addWidget(ch_fak_, row, 0);
  grid->addWidget(label(this, "lab_dtf", "Data faktury:"), row, 1);
  pole_dtf_ = field(this, "pole_dtf", true);
  pole_dtf_->setInputMask(QStringLiteral("0000.00.00"));
  grid->addWidget(pole_dtf_, row++, 2);
  grid->addWidget(label(this, "lab_dtw", "Data wpłaty"), row, 1);
  pole_dtw_ = field(this, "pole_dtw", true);
  pole_dtw_->setInputMask(QStringLiteral("0000.00.00"));
  grid->addWidget(pole_dtw_, row++, 2);

  // The payment form.
  opc_form_ = new QGroupBox(q("Forma płatności"), this);
  opc_form_->setObjectName(QStringLiteral("opc_form"));
  auto* optionBox = new QVBoxLayout(opc_form_);
  options_ = new QButtonGroup(this);
  // Index 0 is a filler, so captions, button ids and optionButtons_ share the option numbers 1 to
  // 4; optionButtons_[0] stays null.
  const char* captions[] = {"", "gotówka", "karta płatn.", "przelew", "kompensata"};
  for (int n = 1; n <= 4; ++n) {
    auto* b = new QRadioButton(q(captions[n]), opc_form_);
    b->setObjectName(QStringLiteral("opc_form%1").arg(n));
    options_->addButton(b, n);
    optionBox->addWidget(b);
    optionButtons_[n] = b;
  }
  // Only a click of the user runs the whole set-up.
  connect(options_, &QButtonGroup::idClicked, this, [this](int id) { chooseOption(id); });
  grid->addWidget(opc_form_, row, 0, 4, 1);

  lab_got_ = label(this, "lab_got", "Gotówka:");
  lab_kart_ = label(this, "lab_kart", "Karta:");
  pole_wplata_ = field(this, "pole_wplata");
  pole_karta_ = field(this, "pole_karta");
  // Seven digits and two decimals; a comma is the decimal point.
  auto* amount = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,7}([.,]\\d{0,2})?")), this);
  // The pattern also accepts an empty text or a lone minus sign, so a field can be left without a
  // number; typed() turns what it cannot read into 0.00.
  for (QLineEdit* e : {pole_wplata_, pole_karta_}) {
    e->setValidator(amount);
    connect(e, &QLineEdit::textEdited, this, [this] { showDifference(); });
    // setText does not emit textEdited, so tidying the text leaves the difference labels alone.
    // The amount stays the same, since the validator allows at most two decimals.
    connect(e, &QLineEdit::editingFinished, this, [this, e] { e->setText(q(amountText(typed(e)))); });
  }
  lab_w2_ = label(this, "lab_w2", "PLN");
  lab_w3_ = label(this, "lab_w3", "PLN");
  lab_kw_ = label(this, "lab_kw", "KP");
  grid->addWidget(lab_got_, row, 1);
  grid->addWidget(pole_wplata_, row, 2);
  grid->addWidget(lab_w2_, row, 3);
  grid->addWidget(lab_kw_, row++, 4);
  grid->addWidget(lab_kart_, row, 1);
  grid->addWidget(pole_karta_, row, 2);
  grid->addWidget(lab_w3_, row++, 3);
  lab_dif0_ = label(this, "lab_dif0", "Brakuje:");
  lab_dif_ = label(this, "lab_dif", "");
  grid->addWidget(lab_dif0_, row, 1);
  grid->addWidget(lab_dif_, row++, 2);
  grid->addWidget(label(this, "lab_termin", "data wpłaty"), row, 1);
  pole_termin_ = field(this, "pole_termin", true);
  pole_termin_->setInputMask(QStringLiteral("0000.00.00"));
  connect(pole_termin_, &QLineEdit::textEdited, this, [this] {
    // The typed text stays as it is (the cursor with it); only the rate follows.
    const Date d = dateOf(pole_termin_);
    // The mask lets digits be missing, so a half-typed date may not parse; the previous rate then
    // stays.
    if (!d.isEmpty()) setPoleKurs(siblings::ask_krs(pole_wal_, d.addDays(-1)));
  });
  grid->addWidget(pole_termin_, row++, 2);
  lab_plw_ = label(this, "lab_plw", "Wyciąg bankowy");
  pole_plw_ = field(this, "pole_plw", true);
  bt_plw_ = new QPushButton(QStringLiteral("?"), this);
  bt_plw_->setObjectName(QStringLiteral("bt_plw"));
  connect(bt_plw_, &QPushButton::clicked, this, [this] { pickStatement(); });
  grid->addWidget(lab_plw_, row, 0);
  grid->addWidget(pole_plw_, row, 1, 1, 2);
  grid->addWidget(bt_plw_, row++, 3);

  // Currency, VAT and payer.
  lab_wal_ = label(this, "lab_wal", "PLN");
  grid->addWidget(lab_wal_, row, 0);
  ch_zero_ = new QCheckBox(QStringLiteral("VAT 0%"), this);
  ch_zero_->setObjectName(QStringLiteral("ch_zero"));
  ch_zero_->setChecked(true);
  // The box only mirrors a zero VAT rate: setPoleVat shows or hides it, and without mouse and
  // focus the user cannot untick it.
  ch_zero_->setAttribute(Qt::WA_TransparentForMouseEvents);
  ch_zero_->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(ch_zero_, row, 1);
  ch_pkt_ = new QCheckBox(q("karta punktowa"), this);
  ch_pkt_->setObjectName(QStringLiteral("ch_pkt"));
  ch_pkt_->hide();
  bt_plt_ = new QPushButton(q("Płatnik"), this);
  bt_plt_->setObjectName(QStringLiteral("bt_plt"));
  connect(bt_plt_, &QPushButton::clicked, this, [this] { pickPayer(); });
  pole_plt_field_ = field(this, "pole_plt", true);
  pole_plt_field_->setFocusPolicy(Qt::NoFocus);
  pole_plt_opis_ = field(this, "pole_plt_opis", true);
  grid->addWidget(bt_plt_, row, 2);
  grid->addWidget(pole_plt_field_, row, 3);
  grid->addWidget(pole_plt_opis_, row++, 4);

  command104_ = new QPushButton(QStringLiteral("?"), this);
  command104_->setObjectName(QStringLiteral("Command104"));
  connect(command104_, &QPushButton::clicked, this, [] {
    if (helpOpener()) helpOpener()("ZORU");
  });
  comm_rej_ = new QPushButton(QStringLiteral("Rejestracja"), this);
  comm_rej_->setObjectName(QStringLiteral("comm_rej"));
  connect(comm_rej_, &QPushButton::clicked, this, [this] { register_(); });
  grid->addWidget(command104_, row, 0);
  grid->addWidget(comm_rej_, row++, 1, 1, 4);

  const Date today = Clock::today();
  showDate(pole_termin_, today);
  showDate(pole_dtf_, today);
  showDate(pole_dtw_, today);
  setPoleVat(Decimal());
  for (QLabel* l : {lab_plw_}) l->hide();
  pole_plw_->hide();
  bt_plw_->hide();
}

// Guards two widgets. While ch_fak_ is locked, presses, releases and keys are swallowed, but
// painting and other events pass. On pole_dok_ a right press opens the number correction and the
// loss of focus ends it; the focus event still travels on, because the line edit needs it too.
bool PaymentFormBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ch_fak_ && !advanceInvoiceEditable_) {
    switch (event->type()) {
      case QEvent::MouseButtonDblClick:
        // Right D unlocks the box for the user's own clicks.
        if (hasRight('D')) advanceInvoiceEditable_ = true;
        // The double click itself is swallowed, so it unlocks the box without ticking it. The flag
        // is not taken back, so later clicks work for as long as this object lives.
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return true;
      default:
        break;
    }
  }
  if (watched == pole_dok_) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
        !correcting_) {
      startNumberCorrection();
      return true;
    }
    if (correcting_ && event->type() == QEvent::FocusOut) finishNumberCorrection();
  }
  return QWidget::eventFilter(watched, event);
}

void PaymentFormBox::setDocumentKind(const std::string& system, const std::string& kind) {
  system_ = system;
  kind_ = kind;
  // kind_ must be set before this call, because zeruj ends up in showAdvanceLines, which decides
  // by kind_ what is visible.
  zeruj();
  // A load or the previous kind may have renamed the fourth option, so the usual caption comes
  // back first.
  optionButtons_[kCompensation]->setText(q("kompensata"));
  // Incoming money (FAK, ZA+) gets KP, outgoing money (ZAK, ZA-) gets KW, and another kind gets an
  // empty label.
  lab_kw_->setText(kind == "FAK" || kind == "ZA+" ? QStringLiteral("KP")
                   : kind == "ZAK" || kind == "ZA-" ? QStringLiteral("KW")
                                                    : QString());
  // An advance starts with the box ticked, but for VHX only when std_zVHX is "T".
  if (isAdvance(kind)) setAdvanceInvoiceBox(system != "VHX" || globals::text("std_zVHX") == "T");
  if (system == "VHX" && kind == "ZA-") {
    // This pair opens the fourth option under another name, even where applyRights left it
    // disabled.
    optionButtons_[kCompensation]->setText(q("cesja bezgotówk."));
    optionButtons_[kCompensation]->setEnabled(true);
  }
  if (option_ == kTransfer || option_ == kCompensation)
    lab_got_->setText(kind == "ZAK" || kind == "ZA-" ? q("Wypłata") : q("Wpłata"));
  const Date today = Clock::today();
  showDate(pole_dtf_, today);
  // For a transfer the invoice's payment date follows the day in pole_termin_; the other options
  // take today.
  showDate(pole_dtw_, option_ == kTransfer ? dateOf(pole_termin_) : today);
}

void PaymentFormBox::showLoad(const PanelLoad& load) {
  lab_baz_->setText(q("zł"));
  // The flag skips one load. load_ and the document's fields then keep the earlier row, and with
  // it a payer just picked, which the code below would replace.
  if (not_ref_) {
    not_ref_ = false;
    return;
  }
  load_ = load;
  bt_zal_->setEnabled(false);
  bt_zal_->hide();
  bt_zal_->setText(q("wycofaj zaliczkę..."));
  // Has to come before the advance block below: that block reads the tick to decide whether to
  // show the reason, and unticking clears the reason field.
  setAdvanceInvoiceBox(load.advanceInvoice);
  setRecord(load.record);
  pole_wart1_->setText(q(amountText(load.value)));
  setDue(load.due);
  pole_dok_->setText(w(load.document));
  // A shown load makes the row's counterparty the payer again; pickPayer can replace it
  // afterwards.
  pole_plt_ = load.record ? load.counterparty : 0;
  pole_plt_field_->setText(QString::number(pole_plt_));
  if (load.withdrawalShown) {
    bt_zal_->setText(w(load.withdrawalCaption));
    bt_zal_->setEnabled(true);
    bt_zal_->show();
  }
  showDate(pole_data_, load.documentDate);
  // Filled for advances only; other kinds leave the advance currency, the advance rate and the VAT
  // untouched.
  if (isAdvance(kind_) && load.record) {
    pole_fwal_ = load.invoiceCurrency;
    pole_fkrs_ = load.invoiceRate;
    if (system_ == "WHX") lab_baz_->setText(w(load.valueCurrency));
    setPoleVat(load.vat);
    pole_opis_1_->setText(w(load.note1));
    pole_opis_2_->setText(w(load.note2));
    if (ch_fak_->isChecked()) pole_pds_->setText(w(load.reason));
    if (!load.advanceInvoiceCaption.empty()) ch_fak_->setText(w(load.advanceInvoiceCaption));
    if (!load.fourthOption.empty()) optionButtons_[kCompensation]->setText(w(load.fourthOption));
  }
  showDifference();
}

void PaymentFormBox::zeruj() {
  PanelLoad empty;
  empty.value = empty.due = Decimal().rescale(2);
  // This is "zł" in CP1250, the encoding that load texts carry.
  empty.valueCurrency = "z\xB3";
  empty.documentDate = Clock::today();
  // With the flag set, showLoad would use it up and clear nothing. It is set aside for the
  // clearing and put back, so it still applies to the page's next load.
  const bool pending = not_ref_;
  not_ref_ = false;
  showLoad(empty);
  not_ref_ = pending;
  pole_opis_1_->clear();
  pole_opis_2_->clear();
  pole_pds_->clear();
}

void PaymentFormBox::setRecord(int64_t record) {
  pole_rekord_->setText(QString::number(record));
  // Record 0 means that no row is loaded, so there is nothing to register.
  comm_rej_->setEnabled(record != 0);
}

// Puts the whole due into cash and zero on the card: with 150.00 due the fields read 150.00 and
// 0.00. A card choice falls back to cash to match, which is why chooseOption restores its option
// after the reload.
void PaymentFormBox::setDue(const Decimal& due) {
  load_.due = due;
  pole_wart2_->setText(q(amountText(due)));
  if (option_ == kCard) setOption(kCash);
  pole_wplata_->setText(q(amountText(due)));
  pole_karta_->setText(q(amountText(Decimal())));
}

void PaymentFormBox::setAdvanceInvoiceBox(bool ticked) {
  ch_fak_->setChecked(ticked);
  if (ticked) {
    lab_s_->setText(q("Powód korekty (storna)"));
  } else {
    lab_s_->setText(q("Zwrot kwoty cesji bezgotówkowej - faktura korygująca była już kiedyś wystawiona"));
    // entry() reads this field even while it is hidden, so an old reason must not stay behind.
    pole_pds_->clear();
  }
  showAdvanceLines();
}

void PaymentFormBox::showAdvanceLines() {
  // The list covers the text lines but for advances, and the reason line
  // but for refunds.
  const bool texts = isAdvance(kind_), reason = kind_ == "ZA-";
  lab_opis_->setVisible(texts);
  pole_opis_1_->setVisible(texts);
  pole_opis_2_->setVisible(texts);
  lab_s_->setVisible(reason);
  pole_pds_->setVisible(reason && ch_fak_->isChecked());
}

void PaymentFormBox::applyRights() {
  const PaymentOptions o = paymentOptionsFor(globals::text("has_status"));
  for (int n = 1; n <= 4; ++n) optionButtons_[n]->setEnabled(o.enabled[static_cast<size_t>(n)]);
  // setChecked does not emit idClicked, so preselecting an option here asks the page for no
  // reload.
  setOption(o.chosen);
}

void PaymentFormBox::activatePage() {
  const bool editable = globals::text("std_edz") == "T" && hasRight('D');
  pole_dtf_->setReadOnly(!editable);
  pole_dtw_->setReadOnly(!editable);
}

void PaymentFormBox::currencyChanged() { setPoleWal(window_.pole_wal()); }

// An empty currency shows as PLN on the labels, but pole_wal_ keeps it empty for ask_krs and the
// entry. The rate is that of the day before the operating date: on 2 May the one for 1 May.
void PaymentFormBox::setPoleWal(const std::string& currency) {
  pole_wal_ = currency;
  const QString code = currency.empty() ? QStringLiteral("PLN") : w(currency);
  for (QLabel* l : {lab_wal_, lab_w1_, lab_w2_, lab_w3_}) l->setText(code);
  setPoleKurs(siblings::ask_krs(currency, window_.operatingDate().addDays(-1)));
}

void PaymentFormBox::setPoleKurs(const Decimal& rate) {
  pole_kurs_ = rate;
  // The label belongs to the window, not to this box, and is looked up by name; if it is not
  // found, the rate is still stored.
  if (auto* l = window_.findChild<QLabel*>(QStringLiteral("lab_kurs")))
    l->setText(w(rateLabelText(pole_wal_.empty() ? "PLN" : pole_wal_, rate)));
}

void PaymentFormBox::setPoleVat(const Decimal& rate) {
  pole_vat_ = rate;
  ch_zero_->setVisible(rate.isZero());
}

void PaymentFormBox::setPaymentDate(const Date& day) {
  showDate(pole_termin_, day);
  // No day (no statement chosen yet) asks for no rate.
  if (!day.isEmpty()) setPoleKurs(siblings::ask_krs(pole_wal_, day.addDays(-1)));
}

void PaymentFormBox::setOption(int option) {
  option_ = option;
  if (option >= 1 && option <= 4) {
    optionButtons_[option]->setChecked(true);
  } else {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while all four are cleared.
    options_->setExclusive(false);
    for (int n = 1; n <= 4; ++n) optionButtons_[n]->setChecked(false);
    options_->setExclusive(true);
  }
  if (option == kTransfer) applySetUp(kTransfer, false);
}

// Resets the statement and the date, reloads, then lays out the option. applySetUp must follow the
// reload: it works from the load_.due that showLoad has just stored, and setDue would overwrite
// the amounts if it ran later.
void PaymentFormBox::chooseOption(int option) {
  option_ = option;
  lab_plw_->hide();
  bt_plw_->hide();
  pole_plw_->hide();
  pole_plw_->setReadOnly(true);
  pole_plw_->clear();
  setPaymentDate(Clock::today());
  pole_termin_->setReadOnly(true);
  lab_kw_->show();
  // Asks for the rate again, now for the day before the operating date, replacing the one
  // setPaymentDate took from today's date.
  setPoleWal(pole_wal_);
  emit loadWanted();
  // The load may have turned a card payment into cash.
  option_ = option;
  optionButtons_[option]->setChecked(true);
  applySetUp(option, true);
}

// formSetUpFor decides everything from the option, the kind, the due and the last statement pick
// (glob_b_dt, glob_b_opis); this method carries the result into the widgets. showDifference has to
// close it, because setText on the amount fields does not trigger it.
void PaymentFormBox::applySetUp(int option, bool withText) {
  const FormSetUp s = formSetUpFor(option, system_, kind_, load_.due, Clock::today(),
                                   globals::date("glob_b_dt"), globals::text("glob_b_opis"));
  pole_wplata_->setText(q(amountText(s.cash)));
  pole_karta_->setText(q(amountText(s.card)));
  pole_karta_->setReadOnly(!s.cardEditable);
  lab_got_->setText(w(s.cashCaption));
  lab_kart_->setText(w(s.cardCaption));
  setBold(lab_got_, s.cashBold);
  setBold(lab_kart_, s.cardBold);
  // An unchanged date stays out of setPaymentDate, which would replace the rate taken from the
  // operating date with one taken from the payment date.
  if (!(s.paymentDate == dateOf(pole_termin_))) setPaymentDate(s.paymentDate);
  pole_termin_->setReadOnly(!s.paymentDateEditable);
  lab_kw_->setVisible(s.voucherKindShown);
  lab_plw_->setVisible(s.statementShown);
  bt_plw_->setVisible(s.statementShown);
  pole_plw_->setVisible(s.statementTextShown);
  pole_plw_->setReadOnly(!s.statementTextEditable);
  if (withText) pole_plw_->setText(w(s.statementText));
  if (withText && s.focusOnStatementText) pole_plw_->setFocus();
  if (s.endsCollective) window_.stopCollectiveDisplay();
  showDifference();
}

// Reads the field texts afresh, so it can run at each keystroke; both labels disappear only when
// the difference is exactly zero.
void PaymentFormBox::showDifference() {
  const Decimal diff = paymentDifference(load_.due, typed(pole_wplata_), typed(pole_karta_));
  lab_dif_->setText(q(differenceText(diff)));
  lab_dif_->setVisible(!diff.isZero());
  lab_dif0_->setVisible(!diff.isZero());
}

void PaymentFormBox::hideShortfall() {
  lab_dif0_->hide();
  lab_dif_->hide();
}

// Text that cannot be read counts as 0.00, both for the difference and in entry().
Decimal PaymentFormBox::typed(QLineEdit* field) const {
  const auto v = readTypedAmount(cp1250::fromQString(field->text()));
  return v ? *v : Decimal().rescale(2);
}

// Text that does not parse gives an empty Date, which the rate look-ups test for and entry()
// passes on.
Date PaymentFormBox::dateOf(QLineEdit* field) const {
  const auto d = Date::parse(field->text().toStdString());
  return d ? *d : Date();
}

void PaymentFormBox::showDate(QLineEdit* field, const Date& day) { field->setText(QString::fromStdString(day.toText())); }

// Currency and rate go along as they stand, so they must be set before loadWanted is emitted, as
// chooseOption does.
PanelRequest PaymentFormBox::panelRequest() const {
  PanelRequest r;
  r.system = system_;
  r.kind = kind_;
  r.deskCurrency = pole_wal_;
  r.deskRate = pole_kurs_;
  r.paymentDate = dateOf(pole_termin_);
  return r;
}

PaymentEntry PaymentFormBox::entry() const {
  PaymentEntry e;
  e.system = system_;
  e.kind = kind_;
  // Only WKX invoices are judged by their row. The answer comes from the row FAKT_WKX stands on
  // now, so the table must still be on the row shown; a table that is not open or is past its end
  // gives false.
  if (system_ == "WKX" && kind_ == "FAK") {
    const tables::Table* t = tables::workAreas().byAlias("FAKT_WKX");
    e.payableRow = t && !t->eof() && isPayableWkxKind(f::trimmedRight(*t, "rodzaj"));
  }
  e.desk = window_.deskShown();
  e.option = option_;
  e.cash = typed(pole_wplata_);
  e.card = typed(pole_karta_);
  e.deskCurrency = pole_wal_;
  e.deskRate = pole_kurs_;
  e.advanceCurrency = pole_fwal_;
  e.advanceRate = pole_fkrs_;
  e.vat = pole_vat_;
  e.operatingDate = window_.operatingDate();
  e.invoiceDate = dateOf(pole_dtf_);
  e.invoicePaymentDate = dateOf(pole_dtw_);
  e.paymentDate = dateOf(pole_termin_);
  e.branch = window_.pole_test();
  e.record = pole_rekord_->text().toLongLong();
  // Without a loaded row the counterparty is 0. The payer is a separate value, because pickPayer
  // may have chosen another customer.
  e.counterparty = load_.record ? load_.counterparty : 0;
  e.payer = pole_plt_;
  e.document = cp1250::fromQString(pole_dok_->text());
  e.counterpartyText = counterpartyText_;
  e.note1 = cp1250::fromQString(pole_opis_1_->text());
  e.note2 = cp1250::fromQString(pole_opis_2_->text());
  e.reason = cp1250::fromQString(pole_pds_->text());
  e.statementText = cp1250::fromQString(pole_plw_->text());
  e.advanceInvoice = ch_fak_->isChecked();
  return e;
}

void PaymentFormBox::register_() {
  const RegistrationResult r = registerPayment(entry(), paymentHandOff(), window_.kw_ro);
  // A registration that wrote nothing can still name the field to go to, so the focus is set
  // before the early return.
  if (r.focus == "bt_plw") bt_plw_->setFocus();
  if (r.focus == "pole_wplata") pole_wplata_->setFocus();
  if (!r.written) return;
  // The day sheet is rebuilt before the signal, so it already holds the payment when the page
  // refreshes.
  window_.rebuildDaySheet();
  emit paymentWritten();
}

void PaymentFormBox::pickStatement() {
  Decimal kwota_zb;
  // A running collective display ends here even if no new collective amount comes back.
  window_.stopCollectiveDisplay();
  if (!statementPicker()) {
    framework::blokada();
    return;
  }
  statementPicker()(window_.pole_test(), kwota_zb);
  // Zero means no collective settlement. Otherwise the new amount starts with kw_ro at zero, the
  // value register_ passes to registerPayment.
  if (!kwota_zb.isZero()) {
    window_.kw_zb = kwota_zb;
    window_.kw_ro = Decimal();
    window_.startCollectiveDisplay();
  }
  // The text is written here because setOption below lays out the transfer without it. That call
  // comes last and takes the payment date from the same glob_b_dt.
  pole_plw_->setText(w(globals::text("glob_b_opis")));
  const Date day = globals::date("glob_b_dt");
  setPaymentDate(day);
  showDate(pole_dtw_, day);
  setOption(kTransfer);
}

void PaymentFormBox::pickPayer() {
  if (!tables::workAreas().byAlias("ODB")) return;
  // Raised before the pick opens, so that the next load is skipped; shown, it would put the row's
  // counterparty back as payer.
  not_ref_ = true;
  // Zeroed first, so a pick left without a choice reads as no payer and not as the customer of an
  // earlier pick.
  globals::setInt("glob_odb", 0);
  siblings::get_kli(1, "O", system_);
  pole_plt_ = globals::integer("glob_odb");
  std::string names;
  if (pole_plt_ != 0) {
    for (int n = 1; n <= 4; ++n) {
      const std::string part = textpl::trim(globals::text("glob_nazwa_" + std::to_string(n)));
      // Empty parts are skipped to avoid double blanks: "A", "", "B" gives "A B". With payer 0 the
      // names stay empty, which clears the description.
      if (part.empty()) continue;
      if (!names.empty()) names += ' ';
      names += part;
    }
  }
  pole_plt_field_->setText(QString::number(pole_plt_));
  pole_plt_opis_->setText(w(names));
}

void PaymentFormBox::withdrawAdvance() {
  // The withdrawal books cash: the page's own test first.
  if (!pageTestOrTell()) return;
  if (!withdrawalOpener()) {
    framework::blokada();
    return;
  }
  // The advance is the row FAKT_VHX stands on at this moment; a table that is not open or is past
  // its end stops the withdrawal without a message.
  const tables::Table* t = tables::workAreas().byAlias("FAKT_VHX");
  if (!t || t->eof()) return;
  withdrawalOpener()(window_.deskShown(), f::integer(*t, "num_ewid"), f::date(*t, "data"),
                     f::dateTime(*t, "time_rej"));
  // The opener reports no result, so the panel is loaded again whatever happened in it.
  emit loadWanted();
}

void PaymentFormBox::startNumberCorrection() {
  // Only a loaded WHX refund can be corrected, and only with right A; otherwise the right click
  // has no effect.
  if (system_ != "WHX" || kind_ != "ZA-" || !hasRight('A') || load_.record == 0) return;
  if (!ui::current().question(pl("Czy na pewno chcesz zmienić numer f-ry pierwotnej?!"),
                              pl("ROBISZ COŚ GŁUPIEGO!!!"), ui::Icon::Warning))
    return;
  // Closed ends the correction, Chosen goes on without a prompt, and Ask goes on only when the
  // typed phrase is accepted.
  switch (framework::openSecret(SecretKind::CorrectionPhrase)) {
    case framework::SecretGate::Closed: return;
    case framework::SecretGate::Chosen: break;
    case framework::SecretGate::Ask:
      if (!framework::tak_nie(pl("Zmiana numeru faktury pierwotnej"), [](std::string_view typed) {
            return installSettings().acceptsCorrectionPhrase(typed);
          }))
        return;
      break;
  }
  tables::Table* rows = tables::workAreas().byAlias("WPL_WHX");
  if (!rows) return;
  // Reading the number moves the shared table, so its position is kept first. If the advance's row
  // cannot be reached, number stays empty and the field opens blank.
  const uint32_t keep = rows->recno();
  std::string number;
  if (rows->goTo(static_cast<uint32_t>(load_.record)).isOk() && !rows->eof())
    number = std::to_string(f::integer(*rows, "f_zal_nr"));
  // A list past its end has no row to go back to; the table then stays on the advance.
  (void)rows->goTo(keep);
  correcting_ = true;
  pole_dok_->setReadOnly(false);
  pole_dok_->setText(w(number));
  // The correction ends when the field loses focus, so it must hold the focus now or
  // finishNumberCorrection would not be reached.
  pole_dok_->setFocus();
}

void PaymentFormBox::finishNumberCorrection() {
  // Cleared first, so that a further loss of focus during the steps below does not run the
  // correction a second time.
  correcting_ = false;
  pole_dok_->setReadOnly(true);
  correctAdvanceInvoiceNumber(static_cast<uint32_t>(load_.record), cp1250::fromQString(pole_dok_->text()));
  // The list is redrawn first; the load that follows fills the document field again from the row.
  emit rowsChanged();
  emit loadWanted();
}

}  // namespace till::cashdesk
