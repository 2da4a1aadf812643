#include "platform/ui/qt_ui.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "platform/base/cp1250.h"
#include "platform/ui/window_rules.h"

namespace till::ui {
namespace {

QString toQPath(const std::filesystem::path& p) {
#ifdef _WIN32
  return QString::fromStdWString(p.native());
#else
  return QFile::decodeName(QByteArray::fromStdString(p.native()));
#endif
}

std::filesystem::path fromQPath(const QString& s) {
#ifdef _WIN32
  return std::filesystem::path(s.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(s).toStdString());
#endif
}

QString startFolder(const std::filesystem::path& p) {
  if (!p.empty()) {
    const QString q = toQPath(p);
    if (QDir(q).exists()) return q;
  }
  return QDir::currentPath();
}

QMessageBox::Icon qIcon(Icon icon) {
  switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// Polish captions of their own, so the boxes speak the program's language
// whether or not Qt's translations are installed.
std::pair<QMessageBox::StandardButton, QString> qButton(Button b) {
  switch (b) {
    case Button::Ok: return {QMessageBox::Ok, QStringLiteral("OK")};
    case Button::Cancel: return {QMessageBox::Cancel, QStringLiteral("Anuluj")};
    case Button::Yes: return {QMessageBox::Yes, QStringLiteral("Tak")};
    case Button::No: return {QMessageBox::No, QStringLiteral("Nie")};
    case Button::Retry: return {QMessageBox::Retry, QString::fromUtf8("Ponów próbę")};
    case Button::Abort: return {QMessageBox::Abort, QStringLiteral("Przerwij")};
    case Button::Ignore: return {QMessageBox::Ignore, QStringLiteral("Ignoruj")};
  }
  return {QMessageBox::Ok, QStringLiteral("OK")};
}

QString windowTitle(const std::string& title) {
  return title.empty() ? QGuiApplication::applicationDisplayName() : boxText(title);
}

}  // namespace

namespace {

// The windows a box may stand on: shown, ours, and not one that only shows
// something and goes away by itself (the splash, the wait text).
bool canCarry(QWidget* w) {
  if (!w || !w->isWindow() || !w->isVisible() || w->isMinimized()) return false;
  if (w->property(QtUi::kPassiveWindow).toBool()) return false;
  switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop: return false;
    default: return true;
  }
}

bool staysOnTop(const QWidget* w) { return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// The topmost visible window of the program: the modal one on top, else the
// active one, else one that stays on top, else any shown one. Never an
// empty answer just because the focus is between two boxes.
QWidget* topWindow() {
  if (QWidget* m = QApplication::activeModalWidget(); canCarry(m)) return m;
  QWidget* active = QApplication::activeWindow();
  if (canCarry(active) && staysOnTop(active)) return active;
  QWidget* onTop = nullptr;
  QWidget* any = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!canCarry(w)) continue;
    if (staysOnTop(w)) onTop = w;
    any = w;
  }
  if (onTop) return onTop;
  if (canCarry(active)) return active;
  return any;
}

QScreen* screenOf(const QWidget* w) {
  if (w && w->screen()) return w->screen();
  return QGuiApplication::primaryScreen();
}

// A box of the service: above every window of ours (it stays on top itself
// and stands on the topmost one), and it takes the focus once shown.
void present(QWidget* box) {
  box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  QTimer::singleShot(0, box, [box] {
    box->raise();
    box->activateWindow();
  });
}

// Centres `w` over `over` (or the screen), wholly on the screen.
void place(QWidget* w, QWidget* over) {
  QScreen* s = screenOf(over);
  if (!s) return;
  const QRect area = s->availableGeometry();
  QRect r(QPoint(0, 0), w->frameGeometry().size());
  r.moveCenter(over ? over->frameGeometry().center() : area.center());
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  w->move(r.topLeft());
}

// The message box: as wide as its title (and its longest line) need, up
// to the width Qt lets a box have, where the text wraps; placed over the
// window it stands on, on the screen.
class Box final : public QMessageBox {
 public:
  explicit Box(QWidget* over) : QMessageBox(over), over_(over) {}

  void holdTitleAndText() {
    QScreen* s = screenOf(over_);
    const int screenWidth = s ? s->availableGeometry().width() : 1024;
    // Wider than this Qt wraps a box's text anywhere; up to it, at words.
    const int limit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    int want = titleRoom(windowTitle(), over_);
    if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      const QFontMetrics fm(label->font());
      int longest = 0;
      for (const QString& line : text().split(QLatin1Char('\n'))) longest = std::max(longest, fm.horizontalAdvance(line));
      const int icon = iconPixmap().isNull() ? 0 : iconPixmap().deviceIndependentSize().width() + 24;
      want = std::max(want, longest + icon + 48);
    }
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(std::min(want, limit), 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(),
                  0, 1, grid->columnCount());
  }

 protected:
  void showEvent(QShowEvent* e) override {
    QMessageBox::showEvent(e);  // sizes the box
    place(this, over_);
  }

 private:
  QPointer<QWidget> over_;
};

}  // namespace

QString boxText(std::string_view cp1250) {
  QString s = cp1250::toQString(cp1250);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar(u'\r'), QChar(u'\n'));
  return s;
}

QtUi::QtUi(PrinterSource printers) : printers_(std::move(printers)) {
  installWindowRules();
  if (!printers_)
    printers_ = [] { return PrinterList{QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName()}; };
}

QtUi::~QtUi() { delete wait_.data(); }

Button QtUi::showMessage(const std::string& text, const std::string& title, Icon icon, Buttons buttons,
                         Timeout timeout, std::optional<Button> defaultButton) {
  // On the heap: the window it stands on may close (and take the box with
  // it) while the box is open.
  QPointer<Box> box = new Box(topWindow());
  box->setTextFormat(Qt::PlainText);
  box->setIcon(qIcon(icon));
  box->setWindowTitle(windowTitle(title));
  box->setText(boxText(text));

  const Button def = defaultOf(buttons, defaultButton);
  const std::optional<Button> esc = escapeOf(buttons);
  std::map<QAbstractButton*, Button> which;
  QPushButton* defaultQ = nullptr;
  for (Button b : buttonsOf(buttons)) {
    const auto [standard, caption] = qButton(b);
    QPushButton* q = box->addButton(standard);
    q->setText(caption);
    which[q] = b;
    if (b == def) defaultQ = q;
    if (esc && b == *esc) box->setEscapeButton(q);
  }
  box->setDefaultButton(defaultQ);
  // A box without an escape answer must not be closed by its title bar.
  if (!esc) box->setWindowFlag(Qt::WindowCloseButtonHint, false);
  box->holdTitleAndText();
  present(box);

  if (timeout) QTimer::singleShot(*timeout, box, [defaultQ] { defaultQ->click(); });
  box->exec();
  if (!box) return esc.value_or(def);
  const auto it = which.find(box->clickedButton());
  const Button answer = it != which.end() ? it->second : esc.value_or(def);
  delete box.data();
  return answer;
}

bool QtUi::askQuestion(const std::string& text, const std::string& title, Icon icon) {
  return message(text, title, icon, Buttons::YesNo, std::nullopt, Button::Yes) == Button::Yes;
}

namespace {

// Where a wait text goes: centred on the screen, but never over a menu bar
// of a shown window (the user must still reach the menus under it).
void placeWait(QWidget* wait) {
  QScreen* s = screenOf(topWindow());
  if (!s) return;
  const QRect area = s->availableGeometry();
  QRect r(QPoint(0, 0), wait->size());
  r.moveCenter(area.center());
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == wait || !top->isVisible()) continue;
    for (QMenuBar* bar : top->findChildren<QMenuBar*>()) {
      if (!bar->isVisible()) continue;
      const QRect barRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
      if (!r.intersects(barRect.adjusted(-8, -8, 8, 8))) continue;
      const QRect f = top->frameGeometry();
      r.moveTop(f.bottom() + 12);
      if (r.bottom() > area.bottom()) r.moveBottom(f.top() - 12);
    }
  }
  wait->move(r.topLeft());
}

}  // namespace

void QtUi::showWait(const std::string& text) {
  if (!wait_) {
    // It neither takes the focus nor clicks: a click goes to what lies under
    // it, and the window that had the focus keeps it.
    wait_ = new QLabel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                    Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    wait_->setObjectName(QString::fromLatin1(kWaitName));
    wait_->setProperty(kPassiveWindow, true);
    wait_->setTextFormat(Qt::PlainText);
    wait_->setAlignment(Qt::AlignCenter);
    wait_->setFrameStyle(QFrame::Box | QFrame::Plain);
    wait_->setMargin(16);
    wait_->setFocusPolicy(Qt::NoFocus);
    wait_->setAttribute(Qt::WA_ShowWithoutActivating);
    wait_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  wait_->setText(boxText(text));
  wait_->adjustSize();
  placeWait(wait_);
  wait_->show();
  wait_->raise();
  // The caller's work blocks the event loop next: paint now, but let no
  // user input through (a click must not start a second action).
  wait_->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtUi::clearWait() {
  if (!wait_) return;
  wait_->hide();
  delete wait_.data();
}

namespace {

// Tab in the prompt's field ends the input as Enter does.
class TabAccepts final : public QObject {
 public:
  TabAccepts(QLineEdit* edit, QPushButton* accept) : QObject(edit), accept_(accept) { edit->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
    accept_->click();
    return true;
  }

 private:
  QPushButton* accept_;
};

}  // namespace

std::optional<std::string> QtUi::askPhrase(const PhraseRequest& request) {
  QWidget* over = topWindow();
  QPointer<QDialog> dlg = new QDialog(over, Qt::Dialog);
  dlg->setWindowTitle(windowTitle(request.title));
  dlg->setMinimumWidth(titleRoom(dlg->windowTitle(), over));
  auto* layout = new QVBoxLayout(dlg);
  auto* label = new QLabel(boxText(request.text), dlg);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* edit = new QLineEdit(dlg);
  edit->setObjectName(QString::fromLatin1(kPhraseEditName));
  if (request.maxLength > 0) edit->setMaxLength(request.maxLength);
  if (request.masked) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
  }
  layout->addWidget(edit);
  auto* box = new QDialogButtonBox(dlg);
  QPushButton* accept = box->addButton(boxText(request.acceptCaption), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = box->addButton(boxText(request.cancelCaption), QDialogButtonBox::RejectRole);
  accept->setDefault(true);
  cancel->setAutoDefault(false);
  layout->addWidget(box);
  if (request.tabAccepts) new TabAccepts(edit, accept);

  QDialog* d = dlg;
  QObject::connect(accept, &QPushButton::clicked, d, [&request, d, edit] {
    // A refused text leaves the prompt open with what was typed.
    if (!request.accepts || request.accepts(cp1250::fromQString(edit->text()))) d->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  edit->setFocus();
  dlg->adjustSize();
  place(dlg, over);
  present(dlg);
  const bool accepted = dlg->exec() == QDialog::Accepted;
  if (!dlg) return std::nullopt;
  std::optional<std::string> typed;
  if (accepted) typed = cp1250::fromQString(edit->text());
  delete dlg.data();
  return typed;
}

namespace {

// Qt's own file dialog (so that the captions the windows set show), on the
// heap for the same reason as the boxes. The chosen paths, none on cancel.
QStringList runFileDialog(QFileDialog* raw) {
  QPointer<QFileDialog> dlg = raw;
  dlg->setOption(QFileDialog::DontUseNativeDialog);
  dlg->setMinimumWidth(std::min(titleRoom(dlg->windowTitle(), dlg->parentWidget()), 2000));
  present(dlg);
  const bool accepted = dlg->exec() == QDialog::Accepted;
  if (!dlg) return {};
  const QStringList files = accepted ? dlg->selectedFiles() : QStringList();
  delete dlg.data();
  return files;
}

}  // namespace

std::optional<std::filesystem::path> QtUi::pickFolder(const std::filesystem::path& start,
                                                      const std::string& caption) {
  auto* dlg = new QFileDialog(topWindow(), boxText(caption), startFolder(start));
  dlg->setFileMode(QFileDialog::Directory);
  dlg->setOption(QFileDialog::ShowDirsOnly);
  const QStringList chosen = runFileDialog(dlg);
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return fromQPath(chosen.front());
}

std::optional<std::filesystem::path> QtUi::pickFile(const FileRequest& request) {
  auto* dlg = new QFileDialog(topWindow(), boxText(request.title), startFolder(request.startFolder));
  dlg->setFileMode(QFileDialog::ExistingFile);
  dlg->setAcceptMode(QFileDialog::AcceptOpen);
  QStringList filters;
  for (const FileFilter& f : request.filters) {
    QStringList patterns;
    for (const std::string& e : f.extensions) patterns << QStringLiteral("*.") + boxText(e).toLower();
    filters << boxText(f.description) + QStringLiteral(" (") + patterns.join(u' ') + QStringLiteral(")");
  }
  if (!filters.isEmpty()) dlg->setNameFilters(filters);
  if (!request.fileNameCaption.empty()) dlg->setLabelText(QFileDialog::FileName, boxText(request.fileNameCaption));
  if (!request.acceptCaption.empty()) dlg->setLabelText(QFileDialog::Accept, boxText(request.acceptCaption));
  const QStringList files = runFileDialog(dlg);
  if (files.isEmpty()) return std::nullopt;
  return fromQPath(files.front());
}

std::optional<std::string> QtUi::choosePrinter(const std::string& title) {
  QWidget* over = topWindow();
  QPointer<QDialog> dlg = new QDialog(over);
  dlg->setWindowTitle(title.empty() ? QString::fromUtf8("Wybór drukarki") : boxText(title));
  dlg->setMinimumWidth(titleRoom(dlg->windowTitle(), over));
  auto* layout = new QVBoxLayout(dlg);
  const PrinterList printers = printers_();
  if (printers.names.isEmpty()) {
    auto* none = new QLabel(QString::fromUtf8(kNoPrinterText), dlg);
    none->setObjectName(QString::fromLatin1(kNoPrinterName));
    layout->addWidget(none);
  }
  auto* list = new QListWidget(dlg);
  list->setObjectName(QString::fromLatin1(kPrinterListName));
  for (const QString& name : printers.names) {
    auto* item = new QListWidgetItem(name, list);
    if (name == printers.preferred) list->setCurrentItem(item);
  }
  if (!list->currentItem() && list->count() > 0) list->setCurrentRow(0);
  layout->addWidget(list);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
  box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
  box->button(QDialogButtonBox::Ok)->setEnabled(list->currentItem() != nullptr);
  layout->addWidget(box);
  QDialog* d = dlg;
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, d, &QDialog::accept);
  dlg->adjustSize();
  place(dlg, over);
  present(dlg);
  const bool accepted = dlg->exec() == QDialog::Accepted;
  if (!dlg) return std::nullopt;
  std::optional<std::string> chosen;
  if (accepted && list->currentItem()) chosen = cp1250::fromQString(list->currentItem()->text());
  delete dlg.data();
  return chosen;
}

std::optional<std::string> QtUi::printDialog(QPrinter& printer, const std::string& title, int pageCount) {
  // On the heap like the other prompts: the window it stands on may close
  // itself while the dialog is open and take the dialog with it.
  // With no printer on this machine the printout can only go to a PDF
  // file: the dialog says so and starts there.
  const bool noPrinter = printers_().names.isEmpty();
  if (noPrinter) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    if (printer.outputFileName().isEmpty()) {
      QString name = printer.docName().trimmed();
      name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
      if (name.isEmpty()) name = QStringLiteral("wydruk");
      printer.setOutputFileName(QDir::home().filePath(name + QStringLiteral(".pdf")));
    }
  }
  QPointer<QPrintDialog> dlg = new QPrintDialog(&printer, topWindow());
  dlg->setWindowTitle(title.empty() ? QString::fromUtf8("Drukowanie") : boxText(title));
  if (noPrinter) {
    auto* none = new QLabel(QString::fromUtf8(kNoPrinterText) + QString::fromUtf8(" Wydruk zostanie zapisany do pliku PDF."), dlg);
    none->setObjectName(QString::fromLatin1(kNoPrinterName));
    none->setWordWrap(true);
    if (auto* box = qobject_cast<QBoxLayout*>(dlg->layout())) box->insertWidget(0, none);
    else none->hide();
  }
  dlg->setOption(QAbstractPrintDialog::PrintToFile, true);
  dlg->setOption(QAbstractPrintDialog::PrintPageRange, true);
  dlg->setOption(QAbstractPrintDialog::PrintCollateCopies, true);
  if (pageCount > 0) dlg->setMinMax(1, pageCount);
  const bool accepted = dlg->exec() == QDialog::Accepted;
  if (!dlg) return std::nullopt;
  delete dlg.data();
  if (!accepted) return std::nullopt;
  if (printer.outputFormat() == QPrinter::PdfFormat) return std::string();
  return cp1250::fromQString(printer.printerName());
}

}  // namespace till::ui
