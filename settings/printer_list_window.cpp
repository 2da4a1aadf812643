#include "settings/printer_list_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/base/cp1250.h"
#include "platform/ui/window_rules.h"
#include "platform/ui/ui.h"

namespace till::printerlist {

namespace {

QString q(const std::string& cp1250) { return cp1250::toQString(cp1250); }

}  // namespace

PrinterListWindow::PrinterListWindow(std::filesystem::path file, QWidget* parent)
    : QWidget(parent, Qt::Window), file_(std::move(file)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("ustaw_druk"));
  setWindowTitle(QStringLiteral("Ustawienia drukarek"));
  form_.load(file_);

  auto* top = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(QStringLiteral("Drukuj bezpośrednio na:")));
  head->addStretch();
  auto* saveTop = new QPushButton(QStringLiteral("Zapisz"));
  head->addWidget(saveTop);
  top->addLayout(head);

  // Groups side by side in two columns, so all 25 rows fit a screen.
  auto* columns = new QGridLayout;
  top->addLayout(columns);
  QGroupBox* group = nullptr;
  QGridLayout* grid = nullptr;
  int groupCount = 0;
  const auto& all = form_.entries();
  rows_.resize(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const PrinterSlot& s = all[i];
    if (i == 0 || all[i - 1].system != s.system) {
      group = new QGroupBox(q(s.heading));
      grid = new QGridLayout(group);
      columns->addWidget(group, groupCount / 2, groupCount % 2);
      ++groupCount;
    }
    const int r = s.number - 1;
    grid->addWidget(new QLabel(q(s.caption)), r, 0);
    Row& row = rows_[i];
    row.check = new QCheckBox(QStringLiteral("wybór przed wydrukiem"));
    row.check->setObjectName(QString::fromStdString(s.controlName('c')));
    row.name = new QLineEdit;
    row.name->setObjectName(QString::fromStdString(s.controlName('t')));
    row.name->setReadOnly(true);
    row.name->setMaxLength(200);
    // Room for a printer's name as Windows gives it; a longer one shows
    // whole in the field's tip.
    ui::fitField(row.name, ui::widestText(24));
    row.chooser = new QPushButton(QStringLiteral("?"));
    row.chooser->setObjectName(QString::fromStdString(s.controlName('b')));
    grid->addWidget(row.check, r, 1);
    grid->addWidget(row.name, r, 2);
    grid->addWidget(row.chooser, r, 3);
    const int index = static_cast<int>(i);
    connect(row.check, &QCheckBox::toggled, this, [this, index](bool on) {
      form_.setTicked(index, on);
      showSlot(index);
    });
    connect(row.chooser, &QPushButton::clicked, this, [this, index] { choosePrinter(index); });
    showSlot(index);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* saveBottom = new QPushButton(QStringLiteral("Zapisz"));
  auto* cancelButton = new QPushButton(QStringLiteral("Rezygnacja"));
  buttons->addWidget(saveBottom);
  buttons->addWidget(cancelButton);
  top->addLayout(buttons);
  connect(saveTop, &QPushButton::clicked, this, [this] { save(); });
  connect(saveBottom, &QPushButton::clicked, this, [this] { save(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

void PrinterListWindow::showSlot(int i) {
  const PrinterSlot& s = form_.entries()[static_cast<size_t>(i)];
  Row& row = rows_[static_cast<size_t>(i)];
  {
    const QSignalBlocker block(row.check);
    row.check->setChecked(s.ticked);
  }
  row.name->setText(q(s.printer));
  row.name->setToolTip(row.name->text());
  row.name->setCursorPosition(0);
  row.chooser->setEnabled(form_.chooserEnabled(i));
}

void PrinterListWindow::setTicked(int i, bool ticked) {
  if (i < 0 || i >= static_cast<int>(rows_.size())) return;
  rows_[static_cast<size_t>(i)].check->setChecked(ticked);  // the toggle updates the form
}

void PrinterListWindow::choosePrinter(int i) {
  if (form_.choosePrinter(i)) showSlot(i);
}

bool PrinterListWindow::save() {
  std::string error;
  if (!form_.save(file_, &error)) {
    ui::current().message(error, "Ustawienia drukarek", ui::Icon::Warning);
    return false;
  }
  close();
  return true;
}

void PrinterListWindow::cancel() { close(); }

void PrinterListWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

QPointer<PrinterListWindow> ustaw_druk() {
  const std::optional<std::filesystem::path> file = preparePrinterFolder();
  if (!file) return nullptr;
  auto* w = new PrinterListWindow(*file);
  w->adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = w->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    w->move(r.topLeft());
  }
  w->show();
  return w;
}

}  // namespace till::printerlist
