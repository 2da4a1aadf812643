#include "platform/ui/qt_ui.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "platform/base/cp1250.h"

namespace till::ui {
namespace {

QWidget* parentWindow() { return QApplication::activeWindow(); }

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

void centre(QWidget* w) {
  QRect area;
  if (QWidget* p = parentWindow()) {
    area = p->frameGeometry();
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    area = s->availableGeometry();
  }
  if (area.isValid()) w->move(area.center() - w->rect().center());
}

}  // namespace

QString boxText(std::string_view cp1250) {
  QString s = cp1250::toQString(cp1250);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar(u'\r'), QChar(u'\n'));
  return s;
}

QtUi::QtUi(PrinterSource printers) : printers_(std::move(printers)) {
  if (!printers_)
    printers_ = [] { return PrinterList{QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName()}; };
}

QtUi::~QtUi() { delete wait_.data(); }

Button QtUi::showMessage(const std::string& text, const std::string& title, Icon icon, Buttons buttons,
                     Timeout timeout, std::optional<Button> defaultButton) {
  QMessageBox box(parentWindow());
  box.setTextFormat(Qt::PlainText);
  box.setIcon(qIcon(icon));
  box.setWindowTitle(windowTitle(title));
  box.setText(boxText(text));

  const Button def = defaultOf(buttons, defaultButton);
  const std::optional<Button> esc = escapeOf(buttons);
  std::map<QAbstractButton*, Button> which;
  QAbstractButton* defaultQ = nullptr;
  for (Button b : buttonsOf(buttons)) {
    const auto [standard, caption] = qButton(b);
    QPushButton* q = box.addButton(standard);
    q->setText(caption);
    which[q] = b;
    if (b == def) defaultQ = q;
    if (esc && b == *esc) box.setEscapeButton(q);
  }
  box.setDefaultButton(static_cast<QPushButton*>(defaultQ));
  // A box without an escape answer must not be closed by its title bar.
  if (!esc) box.setWindowFlag(Qt::WindowCloseButtonHint, false);

  QTimer timer;
  if (timeout) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &box, [defaultQ] { defaultQ->click(); });
    timer.start(*timeout);
  }
  box.exec();
  const auto it = which.find(box.clickedButton());
  if (it != which.end()) return it->second;
  return esc.value_or(def);
}

bool QtUi::askQuestion(const std::string& text, const std::string& title, Icon icon) {
  return message(text, title, icon, Buttons::YesNo, std::nullopt, Button::Yes) == Button::Yes;
}

void QtUi::showWait(const std::string& text) {
  if (!wait_) {
    wait_ = new QLabel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    wait_->setObjectName(QString::fromLatin1(kWaitName));
    wait_->setTextFormat(Qt::PlainText);
    wait_->setAlignment(Qt::AlignCenter);
    wait_->setFrameStyle(QFrame::Box | QFrame::Plain);
    wait_->setMargin(16);
    wait_->setAttribute(Qt::WA_ShowWithoutActivating);
    wait_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  wait_->setText(boxText(text));
  wait_->adjustSize();
  centre(wait_);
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

std::optional<std::string> QtUi::askPhrase(const PhraseRequest& request) {
  QDialog dlg(parentWindow(), Qt::Dialog | Qt::WindowStaysOnTopHint);
  dlg.setWindowTitle(windowTitle(request.title));
  auto* layout = new QVBoxLayout(&dlg);
  auto* label = new QLabel(boxText(request.text), &dlg);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* edit = new QLineEdit(&dlg);
  edit->setObjectName(QString::fromLatin1(kPhraseEditName));
  if (request.masked) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
  }
  layout->addWidget(edit);
  auto* box = new QDialogButtonBox(&dlg);
  QPushButton* accept = box->addButton(boxText(request.acceptCaption), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = box->addButton(boxText(request.cancelCaption), QDialogButtonBox::RejectRole);
  accept->setDefault(true);
  layout->addWidget(box);

  QObject::connect(accept, &QPushButton::clicked, &dlg, [&] {
    // A refused text leaves the prompt open with what was typed.
    if (!request.accepts || request.accepts(cp1250::fromQString(edit->text()))) dlg.accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
  edit->setFocus();
  centre(&dlg);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return cp1250::fromQString(edit->text());
}

std::optional<std::filesystem::path> QtUi::pickFolder(const std::filesystem::path& start,
                                                      const std::string& caption) {
  const QString chosen =
      QFileDialog::getExistingDirectory(parentWindow(), boxText(caption), startFolder(start),
                                        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  if (chosen.isEmpty()) return std::nullopt;
  return fromQPath(chosen);
}

std::optional<std::filesystem::path> QtUi::pickFile(const FileRequest& request) {
  QFileDialog dlg(parentWindow(), boxText(request.title), startFolder(request.startFolder));
  // Qt's own dialog everywhere, so that the captions the windows set show.
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  QStringList filters;
  for (const FileFilter& f : request.filters) {
    QStringList patterns;
    for (const std::string& e : f.extensions) patterns << QStringLiteral("*.") + boxText(e).toLower();
    filters << boxText(f.description) + QStringLiteral(" (") + patterns.join(u' ') + QStringLiteral(")");
  }
  if (!filters.isEmpty()) dlg.setNameFilters(filters);
  if (!request.fileNameCaption.empty()) dlg.setLabelText(QFileDialog::FileName, boxText(request.fileNameCaption));
  if (!request.acceptCaption.empty()) dlg.setLabelText(QFileDialog::Accept, boxText(request.acceptCaption));
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dlg.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return fromQPath(files.front());
}

std::optional<std::string> QtUi::choosePrinter(const std::string& title) {
  QDialog dlg(parentWindow());
  dlg.setWindowTitle(title.empty() ? QString::fromUtf8("Wybór drukarki") : boxText(title));
  auto* layout = new QVBoxLayout(&dlg);
  auto* list = new QListWidget(&dlg);
  list->setObjectName(QString::fromLatin1(kPrinterListName));
  const PrinterList printers = printers_();
  for (const QString& name : printers.names) {
    auto* item = new QListWidgetItem(name, list);
    if (name == printers.preferred) list->setCurrentItem(item);
  }
  if (!list->currentItem() && list->count() > 0) list->setCurrentRow(0);
  layout->addWidget(list);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
  box->button(QDialogButtonBox::Ok)->setEnabled(list->currentItem() != nullptr);
  layout->addWidget(box);
  QObject::connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  centre(&dlg);
  if (dlg.exec() != QDialog::Accepted || !list->currentItem()) return std::nullopt;
  return cp1250::fromQString(list->currentItem()->text());
}

}  // namespace till::ui
