/*
 * Turns the finder's detail fields into a form for a card, using the window's own widgets, found
 * by object name, plus buttons and flag boxes added here. newCard() and correct() go through
 * enterEdit() into the edit state, save() gathers the fields for saveCard(), and browse() ends the
 * state after a detail load. While a tax number is typed, nipEdited() keeps the latest lookup in
 * found_, from which take() fills the form. Flag boxes work outside the edit state and write at
 * once. The handlers hang on signals that setText() and setChecked() do not send, so filling the
 * form in code triggers no lookup or write.
 */
#include "siblings/registration_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>

#include <algorithm>

#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/finder_window.h"
#include "siblings/table_fields.h"

namespace till::siblings {

namespace {

QString q(const std::string& cp1250) { return cp1250::toQString(cp1250); }
std::string bytes(const QLineEdit* f) { return cp1250::fromQString(f->text()); }

template <class W>
W* named(const FinderWindow& w, const QString& name) {
  // findChild() gives null when the window has no child of that type and name, so both the name
  // and the widget class must match the finder's.
  return w.findChild<W*>(name);
}

// Falls back when the table is not open or lacks the field, so the form still gets a limit.
int widthOf(const tables::Table* t, std::string_view field, int fallBack) {
  if (t == nullptr) return fallBack;
  const int i = t->fieldIndex(field);
  return i < 0 ? fallBack : t->field(i).width;
}

}  // namespace

// The finder's widgets must be looked up before anything else here, because the button row, the
// connections and the limits all use the pointers.
CardEditor::CardEditor(FinderWindow& finder) : QObject(&finder), finder_(finder) {
  const auto line = [&](const char* name) { return named<QLineEdit>(finder, QString::fromLatin1(name)); };
  code_ = line(FinderWindow::kCodeName);
  shortName_ = line(FinderWindow::kShortName);
  for (int i = 0; i < 4; ++i) lines_[size_t(i)] = named<QLineEdit>(finder, FinderWindow::lineName(i + 1));
  nip_ = line(FinderWindow::kNipName);
  pesel_ = line(FinderWindow::kPeselName);
  kraj_ = line(FinderWindow::kKrajName);
  kbis_ = line(FinderWindow::kKbisName);
  info_ = named<QPlainTextEdit>(finder, QString::fromLatin1(FinderWindow::kInfoName));
  const char* const statusNames[] = {"opc_kraj", "opc_unia", "opc_zagranica"};
  for (int i = 0; i < 3; ++i) status_[size_t(i)] = named<QRadioButton>(finder, QString::fromLatin1(statusNames[i]));
  documents_ = named<QPushButton>(finder, QString::fromLatin1(FinderWindow::kDocumentsName));
  contacts_ = named<QPushButton>(finder, QString::fromLatin1(FinderWindow::kContactsName));

  const auto button = [&](const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption), &finder);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog an auto-default button is pressed by Enter, which would start an action while
    // the user is only typing.
    b->setAutoDefault(false);
    return b;
  };
  new_ = button("załóż nowego", kNewName);
  correct_ = button("popraw", kCorrectName);
  save_ = button("zapisz", kSaveName);
  take_ = button("pobierz", kTakeName);
  save_->setEnabled(false);
  take_->hide();
  // Taking the names over is an action on the NIP being typed, not a leaving of it.
  take_->setFocusPolicy(Qt::NoFocus);
  QHBoxLayout* row = finder.buttonRow();
  // The four buttons follow the contacts button in order: with contacts at position 3 they land at
  // 4, 5, 6 and 7.
  int at = row->indexOf(contacts_) + 1;
  for (QPushButton* b : {new_, correct_, save_, take_}) row->insertWidget(at++, b);

  connect(new_, &QPushButton::clicked, this, &CardEditor::newCard);
  connect(correct_, &QPushButton::clicked, this, &CardEditor::correct);
  connect(save_, &QPushButton::clicked, this, &CardEditor::save);
  connect(take_, &QPushButton::clicked, this, &CardEditor::take);
  // textEdited comes only from the user's typing. take(), newCard() and the finder fill the field
  // with setText() or clear(), which do not send it.
  connect(nip_, &QLineEdit::textEdited, this, &CardEditor::nipEdited);
  for (QLineEdit* f : {shortName_, lines_[0], lines_[1], lines_[2], lines_[3], nip_, pesel_, kraj_, kbis_})
    f->installEventFilter(this);
  connect(status_[0], &QRadioButton::clicked, this, [this] { kraj_->setText(QStringLiteral("PL")); });
  // setText() moves the cursor to the end, so its place is put back, or typing in the middle of
  // the text would jump. It sends no textEdited, so the handler does not call itself.
  connect(kraj_, &QLineEdit::textEdited, this, [this](const QString& s) {
    const int cursor = kraj_->cursorPosition();
    kraj_->setText(s.toUpper());
    kraj_->setCursorPosition(cursor);
  });
  pesel_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), pesel_));
  kraj_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]*")), kraj_));
  limitFields();

  // For any other list the flag pointers stay null, which is why the shared loops below test them
  // before use.
  if (finder.logic().listed() == Listed::Odb) {
    QWidget* area = finder.flagArea();
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto box = [&](const char* caption, const char* name) {
      auto* b = new QCheckBox(QString::fromUtf8(caption), area);
      b->setObjectName(QString::fromLatin1(name));
      layout->addWidget(b);
      // clicked, not toggled: showFlags() sets the boxes with setChecked(), and that must not
      // write the flags back.
      connect(b, &QCheckBox::clicked, this, [this, b] { flagClicked(b); });
      return b;
    };
    vip_ = box("VIP", kVipName);
    marker_ = box("@", kMarkerName);
    warning_ = box("blokada ostrzeżenie", kWarningName);
    fullBlock_ = box("pełna blokada", kFullBlockName);
    cashOnly_ = box("płatność tylko gotówką", kCashOnlyName);
    flagLabel_ = new QLabel(area);
    flagLabel_->setObjectName(kFlagLabelName);
    flagLabel_->setTextFormat(Qt::PlainText);
    layout->addWidget(flagLabel_);
    layout->addStretch();
    area->show();
  }
  connect(&finder, &FinderWindow::detailLoaded, this, &CardEditor::browse);
}

// Typed texts never pass what the register written holds.
void CardEditor::limitFields() {
  // The limits are taken once, from the register of the kind the finder has at construction.
  // Widths are counted in characters, which equal bytes in Windows-1250.
  const std::string_view alias = registerOfKind(finder_.logic().kind());
  const tables::Table* t = tables::workAreas().byAlias(alias);
  shortName_->setMaxLength(widthOf(t, "NAZWA", 15));
  if (alias == "PRAC") {
    lines_[0]->setMaxLength(widthOf(t, "NAZWISKO", 30));
    lines_[1]->setMaxLength(widthOf(t, "IMIE", 15));
    // This line carries postal code and town together, with one character between them: with the
    // fallback widths 6 + 1 + 40 = 47.
    lines_[2]->setMaxLength(widthOf(t, "KOD_POCZT", 6) + 1 + std::min(40, widthOf(t, "MIASTO", 40)));
    lines_[3]->setMaxLength(widthOf(t, "ADRES", 50));
  } else {
    for (int i = 0; i < 4; ++i) lines_[size_t(i)]->setMaxLength(widthOf(t, "NAZWA_" + std::to_string(i + 1), 50));
  }
  nip_->setMaxLength(widthOf(t, "NIP", 14));
  // The smaller value wins: a wider REGON still stops at 16, a narrower one at its own width.
  pesel_->setMaxLength(std::min(16, widthOf(t, "REGON", 16)));
  kraj_->setMaxLength(std::min(2, widthOf(t, "KRAJ", 2)));
  kbis_->setMaxLength(std::min(15, widthOf(t, "KOD_BIS", 15)));
}

// Forgets the last lookup along with the edit state, so that a result found for one card cannot be
// taken over into another.
void CardEditor::browse() {
  editing_ = false;
  found_ = {};
  save_->setEnabled(false);
  new_->setEnabled(true);
  correct_->setEnabled(true);
  take_->hide();
  for (QRadioButton* b : status_) b->setEnabled(false);
  showFlags();
}

void CardEditor::showFlags() {
  if (vip_ == nullptr) return;
  // Only the block and cash-only boxes need the letter D in has_status; VIP and "@" are open to
  // everyone.
  const bool rights = globals::text("has_status").find('D') != std::string::npos;
  for (QCheckBox* b : {vip_, marker_}) b->setEnabled(true);
  for (QCheckBox* b : {warning_, fullBlock_, cashOnly_}) b->setEnabled(rights);
  for (QCheckBox* b : {vip_, marker_, warning_, fullBlock_, cashOnly_}) b->setChecked(false);
  flagLabel_->clear();
  // Code 0 means that no card is shown, so the boxes stay clear instead of showing whatever row
  // ODB happens to stand on.
  const Flags f = finder_.shown().code != 0 ? flagsOfCurrentCard() : Flags{};
  cashOnly_->setChecked(f.cashOnly);
  if (f.vip == 1) {
    vip_->setChecked(true);
    flagLabel_->setText(QStringLiteral("VIP"));
  } else if (f.vip == -1) {
    marker_->setChecked(true);
    flagLabel_->setText(QStringLiteral("!"));
  }
  // The block is handled after VIP so that its text wins the single label: vip 1 with block "2"
  // ticks both boxes but reads "blokada".
  if (f.block == "1") {
    warning_->setChecked(true);
    flagLabel_->setText(QStringLiteral("uwaga!"));
  } else if (!f.block.empty() && f.block > "1") {
    fullBlock_->setChecked(true);
    flagLabel_->setText(QStringLiteral("blokada"));
  }
}

// The tax number has its own switch because correct() may have to keep it locked while the other
// fields open.
void CardEditor::enterEdit(bool nipEditable) {
  editing_ = true;
  for (QLineEdit* f : {shortName_, lines_[0], lines_[1], lines_[2], lines_[3], pesel_, kraj_, kbis_})
    f->setReadOnly(false);
  nip_->setReadOnly(!nipEditable);
  for (QRadioButton* b : status_) b->setEnabled(true);
  // A flag click would go to the card shown before, not to the one being typed.
  for (QCheckBox* b : {vip_, marker_, warning_, fullBlock_, cashOnly_})
    if (b != nullptr) b->setEnabled(false);
  save_->setEnabled(true);
  // Leaving new and correct enabled would let a second click restart the form over what has been
  // typed.
  for (QPushButton* b : {new_, correct_, documents_, contacts_}) b->setEnabled(false);
  take_->hide();
  shortName_->setFocus();
}

void CardEditor::newCard() {
  for (QLineEdit* f : {shortName_, lines_[0], lines_[1], lines_[2], lines_[3], nip_, pesel_, kraj_, kbis_}) f->clear();
  kraj_->setText(QStringLiteral("PL"));
  // save() reads the code back from this field, and 0 is what makes saveCard() treat the card as
  // new.
  code_->setText(QStringLiteral("0"));
  // Only the screen: the card itself keeps its flags.
  for (QCheckBox* b : {vip_, marker_, warning_, fullBlock_})
    if (b != nullptr) b->setChecked(false);
  enterEdit(true);
}

void CardEditor::correct() {
  const Listed listed = finder_.logic().listed();
  if (listed == Listed::Odbs || listed == Listed::Dsts) {
    // The shown code is the vehicle-sales register's own, not the central one the save writes.
    ui::current().message(cp1250::fromUtf8("Tę kartę można poprawić tylko w kartotece centralnej..."),
                          cp1250::fromUtf8("Nic z tego..."), ui::Icon::Warning);
    return;
  }
  // A tax number already on the card cannot be changed here; only an empty or blank one may be
  // filled in.
  enterEdit(nip_->text().trimmed().isEmpty());
}

// The lookup ends every line with CR, while the box breaks lines at LF. The last break is dropped
// to avoid an empty line at the end: "A\rB\r" is shown as two lines, A and B.
void CardEditor::setInfo(const std::string& cp1250, bool found) {
  QString s = q(cp1250);
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (s.endsWith(QLatin1Char('\n'))) s.chop(1);
  info_->setPlainText(s);
  QPalette p = info_->palette();
  p.setColor(QPalette::Base, found ? QColor(255, 255, 0) : QColor(240, 240, 240));
  info_->setPalette(p);
}

void CardEditor::nipEdited() {
  found_ = lookupNip(bytes(nip_));
  setInfo(found_.found ? found_.info : std::string(), found_.found);
  // enterEdit() makes the name lines writable, so a read-only first line means browsing, and then
  // there is nothing to fill.
  take_->setVisible(found_.found && !lines_[0]->isReadOnly());
}

void CardEditor::nipLeft() {
  if (nip_->isReadOnly()) return;
  // An empty number is accepted. The length counts separators too: "123-45-67" has 9 characters
  // and is refused, "123-456-78" has 10 and goes on to the register check. A short number stays in
  // the field for correcting, while one that another card owns is cleared.
  const std::string typed = rows::trimmed(bytes(nip_));
  if (typed.empty()) return;
  if (typed.size() < 10) {
    ui::current().message(cp1250::fromUtf8("Jakiś marny ten NIP, popraw..."), cp1250::fromUtf8("Minimum 10 znaków"),
                          ui::Icon::Warning);
    shortName_->setFocus();
    return;
  }
  if (const int64_t owner = nipOwner(finder_.logic().kind(), typed); owner != 0) {
    ui::current().message(cp1250::fromUtf8("Wpisz inny NIP albo w ogóle się wycofaj..."),
                          cp1250::fromUtf8("Taki NIP ma już kontrahent: ") + std::to_string(owner), ui::Icon::Warning);
    nip_->clear();
    shortName_->setFocus();
  }
}

void CardEditor::take() {
  take_->hide();
  if (!found_.found) return;
  // Checks the number from the found entry, not the typed one: the lookup matches a prefix, so the
  // typed text may be shorter than the number about to be filled in.
  if (nipOwner(finder_.logic().kind(), found_.nip) != 0) {
    ui::current().message(cp1250::fromUtf8("Masz już kontrahenta o takim NIP-ie w kartotece..."),
                          cp1250::fromUtf8("Przycisk odmawia współpracy"), ui::Icon::Warning, ui::Buttons::Ok,
                          std::chrono::seconds(4));
    finder_.refreshList();
    finder_.pole_ref();
    return;
  }
  // setText() cuts at the field's maxLength, so the limits hold for taken texts as well. As it
  // starts no lookup, found_ stays unchanged while it is being copied.
  shortName_->setText(q(found_.shortName));
  nip_->setText(q(found_.nip));
  for (size_t i = 0; i < 4; ++i) lines_[i]->setText(q(found_.lines[i]));
}

void CardEditor::save() {
  if (!editing_) return;
  CardInput in;
  in.code = code_->text().toLongLong();
  in.shortName = bytes(shortName_);
  for (size_t i = 0; i < 4; ++i) in.lines[i] = bytes(lines_[i]);
  in.nip = bytes(nip_);
  in.regon = bytes(pesel_);
  in.kraj = bytes(kraj_);
  in.kodBis = bytes(kbis_);
  // With neither of the last two buttons checked the status is 'K', also when no button is checked
  // at all.
  in.status = status_[1]->isChecked() ? 'U' : status_[2]->isChecked() ? 'Z' : 'K';
  const int64_t code = saveCard(finder_.logic().kind(), in);
  // Nothing was written, so the edit state and the typed texts stay for another try.
  if (code == 0) {
    shortName_->setFocus();
    return;
  }
  code_->setText(QString::number(code));
  finder_.refreshList();
  finder_.pole_ref();
  if (QLineEdit* seek = named<QLineEdit>(finder_, QString::fromLatin1(FinderWindow::kSeekName))) seek->setFocus();
}

// Unticks the partner box first, then reads the state from all the boxes, so each pair gives one
// value. Ticking VIP while "@" is on clears "@" and gives vip 1; unticking VIP then leaves both
// off and gives 0.
void CardEditor::flagClicked(QCheckBox* box) {
  const bool ticked = box->isChecked();
  const std::pair<QCheckBox*, QCheckBox*> pairs[] = {{vip_, marker_}, {warning_, fullBlock_}};
  for (const auto& [a, b] : pairs) {
    if (ticked && box == a) b->setChecked(false);
    if (ticked && box == b) a->setChecked(false);
  }
  if (box == vip_ || box == marker_)
    flagLabel_->setText(!ticked ? QString() : box == vip_ ? QStringLiteral("VIP") : QStringLiteral("!"));
  Flags now;
  now.vip = vip_->isChecked() ? 1 : marker_->isChecked() ? -1 : 0;
  now.block = warning_->isChecked() ? "1" : fullBlock_->isChecked() ? "2" : "";
  now.cashOnly = cashOnly_->isChecked();
  // `now` holds all three flags, but only the group of the clicked box is named for writing.
  const FlagField field = box == vip_ || box == marker_ ? FlagField::Vip
                          : box == cashOnly_            ? FlagField::CashOnly
                                                        : FlagField::Block;
  // The card shown must still be the list's current row.
  const tables::Table* t = finder_.logic().table();
  // writeFlag() works on the current row of ODB, so a list that has moved off the shown card, or
  // has no card, must not reach it.
  if (t != nullptr && !t->eof() && rows::integer(*t, "KOD") == finder_.shown().code && finder_.shown().code != 0)
    (void)writeFlag(field, now);
  finder_.pole_ref();
}

bool CardEditor::eventFilter(QObject* watched, QEvent* event) {
  // Enter while a card is typed goes on to the next field; it must not
  // choose the list's row and close the finder with the card unsaved.
  if (editing_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The Tab sent here passes through this filter as well, but its key is not Enter, so it goes
      // on to the field and moves the focus. Returning true keeps the Enter itself from going
      // further.
      QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
      QCoreApplication::sendEvent(watched, &tab);
      return true;
    }
  }
  if (watched == nip_ && event->type() == QEvent::FocusOut) {
    // Without this test the message boxes and a switch to another program would start the
    // tax-number checks in the middle of typing.
    const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
    // A box popping up or the window losing the focus is no leaving of the field.
    if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) nipLeft();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace till::siblings
