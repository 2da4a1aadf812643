// The user administration window.

#include "framework/users/user_admin_window.h"

#include "framework/users/secret_prompt.h"

#include <QColor>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/base/cp1250.h"
#include "platform/ui/window_rules.h"

namespace till::framework {

namespace {

// The logic's Windows-1250 bytes become Qt text through q() and return through b(), while u() is
// for the UTF-8 literals of this source. Mixing them up would garble Polish letters.
QString q(std::string_view cp1250) { return cp1250::toQString(cp1250); }
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
std::string b(const QString& s) { return cp1250::fromQString(s); }

// One function object serves all windows and is created on first use. It stays empty until
// setHelpOpener() fills it, which is what help() tests.
std::function<void(const std::string&)>& helpOpener() {
  static std::function<void(const std::string&)> open;
  return open;
}

// The limit counts characters, and a character takes one byte in Windows-1250, so it compares
// directly with a field width.
QLineEdit* lineField(QWidget* parent, int maxLength) {
  auto* f = new QLineEdit(parent);
  f->setMaxLength(maxLength);
  return f;
}

// Letters upper-cased as typed (all of them, or the first one only).
void upperAsTyped(QLineEdit* f, bool firstOnly) {
  // textEdited comes from the user's typing and not from setText(), so the correction below does
  // not call this handler again, nor does refreshDetails(). With `firstOnly`, "kowalska" becomes
  // "Kowalska"; without it, "ab1" becomes "AB1".
  QObject::connect(f, &QLineEdit::textEdited, f, [f, firstOnly](const QString& t) {
    const QString up = firstOnly && !t.isEmpty() ? t.left(1).toUpper() + t.mid(1) : t.toUpper();
    if (up == t) return;
    // setText() moves the cursor to the end. Without restoring it, a letter typed in the middle of
    // a word would send the next one to the end.
    const int at = f->cursorPosition();
    f->setText(up);
    f->setCursorPosition(at);
  });
}

}  // namespace

void UserAdminWindow::setHelpOpener(std::function<void(const std::string& topic)> open) {
  helpOpener() = std::move(open);
}

UserAdminWindow::UserAdminWindow(std::string_view suffix, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      admin_(suffix) {
  setObjectName("get_users");
  setWindowTitle(q(UserAdmin::caption(suffix)));
  setModal(true);

  prompt_ = new QLabel(u("Podaj hasło ogólne i wciśnij Enter"), this);
  gate_ = lineField(this, kMaxSecretLength);
  gate_->setObjectName("gate");
  gate_->setEchoMode(QLineEdit::Password);
  gate_->setStyleSheet("lineedit-password-character: 35");  // '#'
  // The identifier reaches the check in upper case, however it was typed.
  upperAsTyped(gate_, false);
  // The signal below covers Enter alone. Tab and the loss of focus are caught in eventFilter().
  gate_->installEventFilter(this);
  connect(gate_, &QLineEdit::returnPressed, this, &UserAdminWindow::passGate);

  content_ = new QWidget(this);
  grid_ = new QTableWidget(0, 5, content_);
  grid_->setHorizontalHeaderLabels({u("Login"), u("Imię"), u("Nazwisko"), u("Uprawnienia"), u("Folder bazowy")});
  const int widths[] = {40, 80, 120, 120, 120};
  // At least the widths asked for, and as wide as the longest value of
  // each column needs in the grid's font.
  const QString longest[] = {ui::widestText(4), ui::widestText(12),
                             ui::widestText(25) + QStringLiteral("  -  blokada"), ui::widestText(12),
                             ui::widestText(200)};
  for (int c = 0; c < 5; ++c) {
    grid_->setColumnWidth(c, widths[c]);
    ui::fitColumn(grid_, c, longest[c]);
  }
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->verticalHeader()->hide();
  // Selecting a row from code also raises this signal. Without the `syncing_` test it would call
  // show(), which abandons the input in progress.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!syncing_) showUser(row);
  });
  // A click on the row that is already current changes no cell, so this second connection is what
  // reloads that user.
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { showUser(row); });

  name_ = new QLabel(content_);
  lastLogIn_ = new QLabel(content_);
  passwordState_ = new QLabel(content_);
  kod_ = lineField(content_, 4);
  upperAsTyped(kod_, false);
  // Connected after the upper-casing, and slots run in the order of connection, so the lookup
  // reads the corrected login.
  connect(kod_, &QLineEdit::textEdited, this, [this] { lookUpLogin(); });
  imie_ = lineField(content_, 25);
  upperAsTyped(imie_, true);
  nazwisko_ = lineField(content_, 25);
  upperAsTyped(nazwisko_, true);
  nrPrac_ = lineField(content_, 6);
  // The range is the one save() accepts. An emptied field is read by typed() as 0.
  nrPrac_->setValidator(new QIntValidator(0, 999999, nrPrac_));
  accMod_ = lineField(content_, 12);
  upperAsTyped(accMod_, false);
  kasa_ = lineField(content_, 2);
  kasa_->setValidator(new QIntValidator(0, 99, kasa_));
  // This editor has no length limit of its own; save() cuts the text to its field.
  info_ = new QPlainTextEdit(content_);
  folder_ = lineField(content_, 200);
  folderPrt_ = lineField(content_, 200);
  fakDop_ = lineField(content_, 3);
  upperAsTyped(fakDop_, false);
  magazyn_ = lineField(content_, 200);

  auto* form = new QFormLayout;
  form->addRow(u("Identyfikator / login"), kod_);
  form->addRow(u("Imię"), imie_);
  form->addRow(u("Nazwisko"), nazwisko_);
  form->addRow(u("Nr.w kart.pracowników"), nrPrac_);
  form->addRow(u("Status dostępu (uprawnienia)"), accMod_);
  form->addRow(u("Numer kasy (jeśli korzysta)"), kasa_);
  form->addRow(u("Informacje dodatkowe (fiszka pracownika)"), info_);
  form->addRow(u("Folder bazowy"), folder_);
  form->addRow(u("Definicja drukarek"), folderPrt_);
  form->addRow(u("Wyróżnik do faktur"), fakDop_);
  form->addRow(u("N-ry magazynów (np. 01,02,MP) - WHX, VHX"), magazyn_);
  auto* legend = new QLabel(u("A-administrator\nD-dyspozytor (kierownik)\nS-sprzedaż (doradca)\nZ-zakupy (magazynier)\n"
                              "K-kasa\nB-bank\nM-mistrz\nR-recepcja\nU-uczeń\nG-gwarancje\nKL-zarządz.klientami\n"
                              "np.: A,D,K"),
                            content_);

  add_ = new QPushButton(u("Dopisz nowego"), content_);
  edit_ = new QPushButton(u("Edytuj"), content_);
  save_ = new QPushButton(u("Zapisz do bazy"), content_);
  clearPassword_ = new QPushButton(u("Usuń hasło"), content_);
  block_ = new QPushButton(u("BLOKADA"), content_);
  print_ = new QPushButton(u("Wydrukuj"), content_);
  help_ = new QPushButton(u("?"), content_);
  close_ = new QPushButton(u("Zakończ"), content_);
  connect(add_, &QPushButton::clicked, this, &UserAdminWindow::addUser);
  connect(edit_, &QPushButton::clicked, this, &UserAdminWindow::editUser);
  connect(save_, &QPushButton::clicked, this, &UserAdminWindow::saveUser);
  connect(clearPassword_, &QPushButton::clicked, this, &UserAdminWindow::clearPassword);
  connect(block_, &QPushButton::clicked, this, &UserAdminWindow::blockUser);
  connect(print_, &QPushButton::clicked, this, &UserAdminWindow::printList);
  connect(help_, &QPushButton::clicked, this, &UserAdminWindow::help);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);

  auto* side = new QVBoxLayout;
  side->addWidget(name_);
  side->addWidget(lastLogIn_);
  side->addWidget(passwordState_);
  side->addLayout(form);
  auto* middle = new QHBoxLayout;
  middle->addWidget(grid_, 1);
  middle->addLayout(side, 1);
  middle->addWidget(legend);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* p : {add_, edit_, save_, clearPassword_, block_, print_, help_}) buttons->addWidget(p);
  buttons->addStretch();
  buttons->addWidget(close_);
  // The grid, fields and buttons all hang on `content_`, so hiding or showing that one widget
  // covers everything behind the gate.
  auto* inner = new QVBoxLayout(content_);
  inner->addLayout(middle);
  inner->addLayout(buttons);

  auto* gateRow = new QHBoxLayout;
  gateRow->addWidget(prompt_);
  gateRow->addWidget(gate_);
  gateRow->addStretch();
  auto* all = new QVBoxLayout(this);
  all->addLayout(gateRow);
  all->addWidget(content_, 1);
  // Until the gate is passed the window is a low strip with the gate alone; passGate() gives it
  // its full height.
  content_->hide();
  resize(900, 50);

  // Called last because refreshDetails() writes to every control built above. A failure is not
  // acted on here: closeRequested() remembers it for showEvent().
  admin_.open();
  refreshDetails();
}

void UserAdminWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The closing starts only once the dialog is on the screen, since a rejection during
  // construction would come before exec() runs.
  if (admin_.closeRequested()) closeSoon();
}

bool UserAdminWindow::eventFilter(QObject* watched, QEvent* event) {
  // A read-only gate has already given its answer, so its later events take the ordinary path.
  if (watched == gate_ && !gate_->isReadOnly()) {
    if (event->type() == QEvent::KeyPress) {
      // Alone in the window the gate has nowhere to send Tab: Tab leaves it
      // as Enter does.
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        passGate();
        // The key is consumed, so Qt does not move the focus as well.
        return true;
      }
    }
    if (event->type() == QEvent::FocusOut) {
      // A box or another window taking the focus for a while is no answer.
      const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
      if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) passGate();
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The timer belongs to this window, so if the window is destroyed within the 600 ms, nothing is
// called.
void UserAdminWindow::closeSoon() { QTimer::singleShot(600, this, &QDialog::reject); }

void UserAdminWindow::passGate() {
  // The read-only state marks the gate as used. It is set before the check because hiding the gate
  // below takes its focus away, which leads back here through eventFilter().
  if (gate_->isReadOnly()) return;
  gate_->setReadOnly(true);
  if (!admin_.gate(b(gate_->text()), chosen_)) {
    closeSoon();
    return;
  }
  prompt_->hide();
  gate_->hide();
  content_->show();
  // As high as asked, but never beyond the screen.
  const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 900, 600);
  // resize() sets the size without the frame, so title bar and borders are subtracted from the
  // free area. With 600 pixels free and a frame 30 high the height is 570; with 1040 free it is
  // the full 600.
  const QSize frameExtra = frameGeometry().size() - size();
  resize(std::min(width(), area.width() - frameExtra.width()), std::min(600, area.height() - frameExtra.height()));
  ui::centreOnScreen(this);
  // The gate has just shown the first user, so filling the grid now also selects that user's row.
  refreshGrid();
  refreshDetails();
  grid_->setFocus();
}

void UserAdminWindow::admitChosen() {
  // Set before passGate(), which hands it to the logic; the empty gate field is then not checked.
  chosen_ = true;
  passGate();
}

void UserAdminWindow::showUser(int row) {
  // Qt reports row -1 when no cell is current, for instance after the grid was emptied.
  if (row < 0 || row >= grid_->rowCount()) return;
  // The record number travels in the first cell, since a row's place in the sorted grid says
  // nothing about its place in the table.
  admin_.show(grid_->item(row, 0)->data(Qt::UserRole).toUInt());
  refreshDetails();
}

void UserAdminWindow::lookUpLogin() {
  admin_.lookup(b(kod_->text()));
  refreshDetails();
  // The grid follows the record the lookup moved to.
  syncing_ = true;
  // When no row carries the current record, the selection stays where it was.
  for (int r = 0; r < grid_->rowCount(); ++r)
    if (grid_->item(r, 0)->data(Qt::UserRole).toUInt() == admin_.current()) grid_->setCurrentCell(r, 0);
  syncing_ = false;
}

void UserAdminWindow::addUser() {
  admin_.add();
  refreshDetails();
  // The focus moves after the refresh, when the login field has stopped being read-only.
  kod_->setFocus();
}

void UserAdminWindow::editUser() {
  admin_.edit();
  refreshDetails();
  imie_->setFocus();
}

void UserAdminWindow::saveUser() {
  // The fields are gathered before the logic runs, and the result can be ignored because the
  // refresh shows whatever state save() left: the written user, or the typed data after a refused
  // login.
  admin_.save(typed());
  refreshGrid();
  refreshDetails();
  grid_->setFocus();
}

void UserAdminWindow::clearPassword() {
  admin_.clearPassword();
  refreshDetails();
}

void UserAdminWindow::blockUser() {
  admin_.block();
  // The grid is read again so that the row turns grey and gets its suffix. Its reselection is
  // covered by `syncing_`, so an input in progress is not abandoned.
  refreshGrid();
  refreshDetails();
}

void UserAdminWindow::printList() { (void)admin_.print(print::Target::prompt()); }

void UserAdminWindow::help() {
  if (helpOpener()) helpOpener()("HASLA");
}

UserAdmin::Details UserAdminWindow::typed() const {
  UserAdmin::Details d;
  d.kod = b(kod_->text());
  d.imie = b(imie_->text());
  d.nazwisko = b(nazwisko_->text());
  // An empty number field converts to 0, which save() accepts.
  d.nrPrac = nrPrac_->text().toLongLong();
  d.accMod = b(accMod_->text());
  d.kasa = kasa_->text().toLongLong();
  d.info = b(info_->toPlainText());
  d.folder = b(folder_->text());
  d.folderPrt = b(folderPrt_->text());
  d.fakDop = b(fakDop_->text());
  d.magazyn = b(magazyn_->text());
  return d;
}

void UserAdminWindow::refreshGrid() {
  // Set before the row count changes, because removing rows can move the current cell and would
  // otherwise load another user.
  syncing_ = true;
  const std::vector<UserAdmin::GridRow> rows = admin_.grid();
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const UserAdmin::GridRow& g = rows[r];
    const std::string cells[] = {g.login, g.imie, g.nazwisko, g.rights, g.folder};
    const QColor back = g.blocked ? QColor(200, 200, 200) : QColor(240, 240, 240);
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(q(cells[c]));
      item->setBackground(back);
      if (c == 0) item->setData(Qt::UserRole, g.recno);
      // The grid takes ownership of the item and deletes the one it replaces.
      grid_->setItem(r, c, item);
    }
    // Done once the row has its cells. The comparison still finds the shown user because the
    // logic's grid() puts the table back on its record.
    if (g.recno == admin_.current()) grid_->setCurrentCell(r, 0);
  }
  syncing_ = false;
}

void UserAdminWindow::refreshDetails() {
  const UserAdmin::Details& d = admin_.details();
  // The login being typed keeps its cursor.
  if (kod_->text() != q(d.kod)) kod_->setText(q(d.kod));
  imie_->setText(q(d.imie));
  nazwisko_->setText(q(d.nazwisko));
  nrPrac_->setText(QString::number(d.nrPrac));
  accMod_->setText(q(d.accMod));
  kasa_->setText(QString::number(d.kasa));
  info_->setPlainText(q(d.info));
  folder_->setText(q(d.folder));
  folderPrt_->setText(q(d.folderPrt));
  fakDop_->setText(q(d.fakDop));
  magazyn_->setText(q(d.magazyn));
  using F = UserAdmin::Field;
  const std::pair<QLineEdit*, F> fields[] = {{kod_, F::Kod},         {imie_, F::Imie},       {nazwisko_, F::Nazwisko},
                                           {nrPrac_, F::NrPrac},   {accMod_, F::AccMod},   {kasa_, F::Kasa},
                                           {folder_, F::Folder},   {folderPrt_, F::FolderPrt}, {fakDop_, F::FakDop},
                                           {magazyn_, F::Magazyn}};
  // Fields are made read-only instead of disabled, so their text can still be selected and copied.
  for (const auto& [w, f] : fields) w->setReadOnly(!admin_.editable(f));
  info_->setReadOnly(!admin_.editable(F::Info));
  name_->setText(q(admin_.nameLabel()));
  lastLogIn_->setText(q(admin_.lastLogIn()));
  passwordState_->setText(q(admin_.passwordState()));
  add_->setEnabled(admin_.canAdd());
  edit_->setEnabled(admin_.canEdit());
  save_->setEnabled(admin_.canSave());
  clearPassword_->setEnabled(admin_.canClearPassword());
  block_->setEnabled(admin_.canBlock());
}

void SYS_KODY(std::string_view suffix) {
  if (!UserAdmin::databaseBuilt()) return;
  // Asked before the window is built, so a closed gate leaves KODY unopened by it.
  const SecretGate gate = openSecret(SecretKind::AdminId);
  if (gate == SecretGate::Closed) return;
  UserAdminWindow window(suffix);
  // Must come before exec(), which blocks until the window closes. The dialog then appears with
  // the user list already in place.
  if (gate == SecretGate::Chosen) window.admitChosen();
  window.exec();
}

}  // namespace till::framework
