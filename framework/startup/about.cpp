/*
 * Gathers the program's identity, its maker's details and the installation's state, and shows them
 * in a frameless window that closes itself. The maker's details come from the installation
 * settings file and the rest from the globals, which must be loaded first because the constructor
 * copies their texts once. The window ends in one of two ways: the back button or the timer just
 * closes it, while choosing another data folder also ends the program through the hook given by
 * the caller.
 */
#include "framework/startup/about.h"

#include "platform/base/install_file.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

#include "framework/errors/error_handler.h"
#include "framework/settings/globals.h"
#include "framework/settings/install_settings.h"
#include "framework/startup/data_folder.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"

namespace till::framework {

namespace {

// Plain text format keeps markup in a setting from being interpreted: what the file holds is what
// the user sees. The label is returned so that callers can name it or set wrapping.
QLabel* addLabel(QVBoxLayout* lay, const QString& text, QWidget* parent, bool bold = false) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  if (bold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  lay->addWidget(l);
  return l;
}

QString trimmedLine(const char* name) { return cp1250::toQString(textpl::trim(globals::text(name))); }

}  // namespace

AboutData readAboutData(const QString& file) {
  AboutData d;
  readInstallSection(file, QStringLiteral("about"), [&](const QString& line, const QString&) {
    // Only the first '=' splits the line, so "Web_Page = a=b" gives the key "web_page" and the
    // value "a=b". Lines without '=' are skipped, and a repeated key overwrites the earlier value.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return;
    const QString key = line.left(eq).trimmed().toLower();
    const QString value = line.mid(eq + 1).trimmed();
    if (key == QLatin1String("author_name")) d.authorName = value;
    else if (key == QLatin1String("author_mail")) d.authorMail = value;
    else if (key == QLatin1String("author_phone")) d.authorPhone = value;
    else if (key == QLatin1String("web_page")) d.webPage = value;
  });
  return d;
}

AboutData aboutData() {
  const InstallFiles files = installFiles();
  AboutData d = readAboutData(files.settingsFile());
  // Both paths go into one arg() call, which fills the places in a single pass, so a '%' inside a
  // path is not taken for another place.
  if (files.systemState == SystemFile::Absent)
    d.installNote = QStringLiteral("Ustawienia instalacji: %1 (plik tego konta). Na stanowisku używanym przez kilka "
                                   "kont potrzebny jest plik ogólny %2, który może zmienić tylko administrator "
                                   "systemu (patrz README).")
                        .arg(files.account, files.system);
  else
    d.installNote = files.systemProblem;
  return d;
}

// The address is copied into url_ because the click handler needs it long after `about` is gone.
InfoPrg::InfoPrg(const std::string& description, const AboutData& about, std::function<void()> endProgram)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), end_(std::move(endProgram)), url_(about.webPage) {
  setObjectName(QStringLiteral("info_prg"));
  // close() also deletes the window, so it must be created with new, and a pointer to it is good
  // only until it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* lay = new QVBoxLayout(this);
  addLabel(lay, cp1250::toQString(description), this, true);
  addLabel(lay, globals::qtext("ap_name") + QLatin1Char(' ') + globals::qtext("ap_ver") + QStringLiteral("  ") +
                    globals::qtext("ap_ver_data"),
           this, true);
  addLabel(lay, QStringLiteral("AUTOR"), this, true);
  // Without the installation's author lines the block says where they are set.
  const bool noAuthor = about.authorName.isEmpty() && about.authorMail.isEmpty() && about.authorPhone.isEmpty();
  // Missing values keep their line: with only the mail set, the label shows an empty line, the
  // mail and another empty line.
  addLabel(lay,
           noAuthor ? QStringLiteral("Dane autora podaje sekcja [about] pliku instalacyjnego:\n") + installationFile()
                    : about.authorName + QLatin1Char('\n') + about.authorMail + QLatin1Char('\n') + about.authorPhone,
           this)
      ->setObjectName(QStringLiteral("lab_autor"));
  addLabel(lay, QStringLiteral("Położenie foldera danych"), this, true);
  // Lower case is for display only; `sys_dir` itself keeps its spelling.
  addLabel(lay, globals::qtext("sys_dir").toLower(), this)->setObjectName(kFolderName);
  addLabel(lay, QStringLiteral("Dane adresowe użytkownika"), this, true);
  addLabel(lay, trimmedLine("line_adr1") + QLatin1Char('\n') + trimmedLine("line_adr2") + QLatin1Char('\n') +
                    trimmedLine("line_adr3"),
           this)
      ->setObjectName(kOwnerName);

  if (!about.installNote.isEmpty()) {
    QLabel* note = addLabel(lay, about.installNote, this);
    note->setObjectName(QStringLiteral("lab_instalacja"));
    note->setWordWrap(true);
  }

  auto* linkRow = new QHBoxLayout;
  link_ = new QPushButton(QStringLiteral("Strona internetowa KELSAM"), this);
  link_->setObjectName(kLinkName);
  link_->setFlat(true);
  link_->setEnabled(!url_.isEmpty());
  // It looks like what it is: a link (blue, underlined, a pointing hand).
  if (!url_.isEmpty()) {
    link_->setCursor(Qt::PointingHandCursor);
    link_->setToolTip(url_);
    link_->setStyleSheet(QStringLiteral("QPushButton { color: #0645ad; text-decoration: underline; border: none; }"));
  }
  linkRow->addWidget(link_);
  linkRow->addWidget(new QLabel(QStringLiteral("sprawdź czy nie jest dostępna świeższa wersja programu"), this));
  lay->addLayout(linkRow);

  auto* buttons = new QHBoxLayout;
  auto* back = new QPushButton(QStringLiteral("Wystarczy, wróć do programu"), this);
  back->setObjectName(kBackName);
  back->setDefault(true);
  auto* change = new QPushButton(QStringLiteral("zmień"), this);
  change->setObjectName(kChangeName);
  buttons->addWidget(back);
  buttons->addStretch(1);
  buttons->addWidget(change);
  lay->addLayout(buttons);

  // fromUserInput also accepts an address typed without its scheme.
  connect(link_, &QPushButton::clicked, this, [this]() {
    if (!url_.isEmpty()) QDesktopServices::openUrl(QUrl::fromUserInput(url_));
  });
  connect(back, &QPushButton::clicked, this, &QWidget::close);
  connect(change, &QPushButton::clicked, this, &InfoPrg::change);
  // The 10 seconds run from construction, not from the moment the window is shown.
  autoClose_.setSingleShot(true);
  autoClose_.setInterval(10000);
  connect(&autoClose_, &QTimer::timeout, this, &QWidget::close);
  autoClose_.start();
}

// Without the stop, the timer could fire inside the dialog's own event loop and delete this window
// while the function still runs. The program ends even when the dialog is cancelled.
void InfoPrg::change() {
  // The dialog may stay open longer than the window's own 10 seconds.
  autoClose_.stop();
  // With no start folder, an accepted answer sets `sys_dir` and writes the pointer file into the
  // process's current folder. The next call writes it into `cur_dir`, with the old value if the
  // user cancelled.
  get_sys_dir(QString());
  writePointerFileOrReport(globals::qtext("cur_dir"), "INFO_PRG.ZMIEN");
  // The deletion that close() brings is deferred to the event loop, so end_ can still be read
  // afterwards.
  close();
  if (end_) end_();
}

InfoPrg* info_prg(const std::string& description, std::function<void()> endProgram) {
  auto* w = new InfoPrg(description, aboutData(), std::move(endProgram));
  // The size must be final before centring. On a free area of 1920 x 1040 at the origin, a 400 x
  // 300 window goes to 959 - 199 = 760 across and 519 - 149 = 370 down.
  w->adjustSize();
  if (QScreen* scr = QGuiApplication::primaryScreen()) w->move(scr->availableGeometry().center() - w->rect().center());
  w->show();
  return w;
}

InfoPrg* sys_info(std::function<void()> endProgram) {
  // The literal is UTF-8, while info_prg expects Windows-1250 and converts it back for the label.
  return info_prg(cp1250::fromUtf8("MODUŁ OBSŁUGI STANOWISKA KASOWEGO"), std::move(endProgram));
}

}  // namespace till::framework
