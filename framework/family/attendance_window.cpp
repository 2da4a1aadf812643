/*
 * Shows the attendance register on screen and drives it with real Qt timers. Each button press or
 * timer tick goes to reg_ first, and sync() then copies the register's state back into the widgets
 * and timers. Closing takes the same path: the register is marked closed, and sync() closes the
 * window when it sees that. start() must succeed before the window is shown, as rej_czas() does.
 */
#include "framework/family/attendance_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "framework/settings/globals.h"
#include "framework/users/login_window.h"
#include "platform/base/cp1250.h"
#include "platform/ui/window_rules.h"

namespace till::framework {

namespace {
QString q(const std::string& cp1250) { return cp1250::toQString(cp1250); }

// A colour number of the settings (red + green * 256 + blue * 65536).
QColor colourOf(int64_t n) { return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF); }
}  // namespace

// An empty `logIn` is replaced by get_user(), so the register has a log-in to run. The window
// flags ask for a title bar without the usual system buttons.
AttendanceWindow::AttendanceWindow(AttendanceRegister::LogIn logIn, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      reg_(logIn ? std::move(logIn) : AttendanceRegister::LogIn([] { get_user(); })) {
  setWindowTitle(q(AttendanceRegister::caption()));
  clock_ = new QLabel(this);
  day_ = new QLabel(this);
  list_ = new QTableWidget(0, 3, this);
  list_->setObjectName(kListName);
  list_->setHorizontalHeaderLabels({QStringLiteral("Pracownik"), QString::fromUtf8("Wejście"), QString::fromUtf8("Wyjście")});
  list_->setColumnWidth(0, 350);
  list_->setColumnWidth(1, 100);
  list_->setColumnWidth(2, 100);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  QFont f = list_->font();
  f.setPointSize(16);
  list_->setFont(f);
  // The widths asked for, widened to what the longest values need in the
  // list's font: a first name and surname, and the times.
  ui::fitColumn(list_, 0, ui::widestText(12 + 1 + 25));
  ui::fitColumn(list_, 1, QStringLiteral("00:00:00"));
  ui::fitColumn(list_, 2, QStringLiteral("00:00:00"));
  QPalette pal = list_->palette();
  pal.setColor(QPalette::Base, colourOf(globals::integer("std_bcol")));
  list_->setPalette(pal);
  info_ = new QLineEdit(this);
  info_->setObjectName(kInfoName);
  info_->setReadOnly(true);
  entry_ = new QPushButton(QString::fromUtf8("WEJŚCIE"), this);
  entry_->setObjectName(kEntryName);
  exit_ = new QPushButton(QString::fromUtf8("WYJŚCIE"), this);
  exit_->setObjectName(kExitName);
  close_ = new QPushButton(QStringLiteral("Zamknij rejestr"), this);
  close_->setObjectName(kCloseName);
  // Needed for the right click: only with this policy does the button emit
  // customContextMenuRequested, which opens the last records.
  close_->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(entry_);
  buttons->addWidget(exit_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(clock_);
  layout->addWidget(day_);
  layout->addWidget(list_);
  layout->addWidget(info_);
  layout->addLayout(buttons);
  resize(600, 500);

  connect(entry_, &QPushButton::clicked, this, &AttendanceWindow::entry);
  connect(exit_, &QPushButton::clicked, this, &AttendanceWindow::exit);
  connect(close_, &QPushButton::clicked, this, &AttendanceWindow::closeRegister);
  connect(close_, &QWidget::customContextMenuRequested, this, &AttendanceWindow::showLastRecords);
  connect(&clockTimer_, &QTimer::timeout, this, [this] { reg_.tickClock(); sync(); });
  connect(&listTimer_, &QTimer::timeout, this, [this] { reg_.tickList(); sync(); });
  connect(&infoTimer_, &QTimer::timeout, this, [this] { reg_.tickInfo(); sync(); });
  connect(&autoCloseTimer_, &QTimer::timeout, this, &AttendanceWindow::autoClose);
}

// On failure nothing is synchronised, so no timer runs and the caller only has to drop the window.
bool AttendanceWindow::start() {
  bool ok = reg_.open();
  if (ok) {
    // Centres the window: at 600 by 500 its middle is (299, 249), so on a free area of 1920 by
    // 1080 with middle (959, 539) it moves to (660, 290).
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    sync();
  }
  return ok;
}

void AttendanceWindow::entry() {
  reg_.entry();
  sync();
}

void AttendanceWindow::exit() {
  reg_.exit();
  sync();
}

// Does not close the window directly; sync() stops the timers and then closes it because the
// register is closed.
void AttendanceWindow::closeRegister() {
  reg_.close();
  sync();
}

void AttendanceWindow::autoClose() {
  reg_.tickAutoClose();
  sync();
}

// The box lives on the stack and exec() waits until it is dismissed. Its table and layout belong
// to it, and the cells belong to the table, so nothing is deleted by hand.
void AttendanceWindow::showLastRecords() {
  QDialog box(this);
  box.setWindowTitle(q(AttendanceRegister::caption()));
  auto* table = new QTableWidget(0, 3, &box);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setHorizontalHeaderLabels({QStringLiteral("Login"), QStringLiteral("Czas"), QStringLiteral("Kierunek")});
  for (const AttendanceRecord& r : reg_.lastRecords()) {
    int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(q(r.user)));
    table->setItem(row, 1, new QTableWidgetItem(q(r.time.toText())));
    table->setItem(row, 2, new QTableWidgetItem(q(r.dir)));
  }
  auto* layout = new QVBoxLayout(&box);
  layout->addWidget(table);
  box.resize(420, 360);
  box.exec();
}

// Coming back to the window refreshes the day label and the list at once, so a window left open
// past midnight shows the new day. The event is still passed on to QDialog, which needs it for its
// own handling.
bool AttendanceWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    reg_.activate();
    reg_.tickList();
    sync();
  }
  return QDialog::event(e);
}

// Also reached when the window is closed without the button, so the register is closed here too; a
// second close() does nothing. The timers are stopped directly because no sync() follows.
void AttendanceWindow::closeEvent(QCloseEvent* e) {
  reg_.close();
  for (QTimer* t : {&clockTimer_, &listTimer_, &autoCloseTimer_, &infoTimer_}) t->stop();
  QDialog::closeEvent(e);
}

// Starts a timer only when there is a reason: a new restart count, a changed interval or a timer
// not running. Otherwise it is left alone, or the frequent clock ticks, which all end in sync(),
// would keep pushing the auto-close back. After open() the auto-close count is 1 and `seen`
// becomes 1; an entry raises it to 2 and the timer starts from zero. An exit raises it by two,
// which still gives one start.
void AttendanceWindow::syncTimer(QTimer& t, const AttendanceRegister::Timer& state, int& seen) {
  if (state.intervalMs <= 0) {
    t.stop();
  } else if (state.restarts != seen || !t.isActive() || t.interval() != state.intervalMs) {
    t.start(state.intervalMs);
  }
  // Stored after a stop as well, so `seen` matches the register's count after each pass.
  seen = state.restarts;
}

void AttendanceWindow::sync() {
  const AttendanceRegister::Timers& tm = reg_.timers();
  syncTimer(clockTimer_, tm.clock, clockSeen_);
  syncTimer(listTimer_, tm.list, listSeen_);
  syncTimer(autoCloseTimer_, tm.autoClose, autoCloseSeen_);
  syncTimer(infoTimer_, tm.info, infoSeen_);

  clock_->setText(q(reg_.clockText()));
  day_->setText(q(reg_.dayLabel()));
  info_->setText(q(reg_.info()));
  const std::vector<AttendanceLine>& lines = reg_.list();
  // Rows beyond the new count are removed with their cells; in the rows that stay, setItem()
  // deletes the cell it replaces, so repeated calls do not pile up items.
  list_->setRowCount(static_cast<int>(lines.size()));
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const AttendanceLine& l = lines[static_cast<size_t>(i)];
    list_->setItem(i, 0, new QTableWidgetItem(q(l.name)));
    list_->setItem(i, 1, new QTableWidgetItem(q(l.entry)));
    list_->setItem(i, 2, new QTableWidgetItem(q(l.exit)));
  }
  entry_->setEnabled(reg_.buttonsEnabled());
  exit_->setEnabled(reg_.buttonsEnabled());
  if (reg_.focus() == AttendanceRegister::Focus::Close) close_->setFocus();
  // close(), not done(): a window opened by rej_czas() deletes itself on close.
  if (reg_.closed() && isVisible()) close();
}

// Returns at once, leaving the window open on its own. Qt deletes it when it closes; a window
// whose start() failed was never shown or closed, so it is deleted here.
void rej_czas() {
  auto* w = new AttendanceWindow();
  w->setAttribute(Qt::WA_DeleteOnClose);
  if (!w->start()) {
    delete w;
    return;
  }
  w->show();
}

}  // namespace till::framework
