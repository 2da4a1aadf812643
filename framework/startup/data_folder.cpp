/*
 * Asks the user for the data folder and records the answer in two places: the global `sys_dir` and
 * a pointer file on disk. The question goes to a replaceable prompt or, when none is set, to the
 * modal dialog. The pointer file is saved from the globals store and not from the dialog, so
 * `sys_dir` has to be set before the file is written. It goes into the folder the dialog was
 * opened with, not into the one chosen.
 */
#include "framework/startup/data_folder.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/errors/error_handler.h"
#include "framework/settings/globals.h"
#include "framework/settings/families.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

// An empty function in this slot means that the real dialog is shown.
SysDirPrompt& promptSlot() {
  static SysDirPrompt p;
  return p;
}

std::optional<QString> dialogPrompt(const QString& proposal) {
  SysDirDialog dlg(proposal);
  // Closing the window counts as a rejection, so it gives no answer, just as the cancel button
  // does.
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.fieldText();
}

}  // namespace

SysDirStart sysDirStart(const QString& startFolder) {
  SysDirStart s;
  s.openedWith = startFolder;
  // Only one separator is removed, and either kind counts. With `sys_dir` empty, "/kasa/" gives
  // the folder "/kasa" and the proposal "/kasa/dane"; an empty start folder gives "/dane".
  if (s.openedWith.endsWith(QLatin1Char('\\')) || s.openedWith.endsWith(QDir::separator()))
    s.openedWith.chop(1);
  const QString current = globals::qtext("sys_dir");
  // The separator the folder itself uses: '/' for this platform's folders,
  // a backslash for a Windows form.
  s.proposal = current.isEmpty() ? (s.openedWith.isEmpty() ? QDir::separator() + QStringLiteral("dane")
                                                           : PathMap::join(s.openedWith, QStringLiteral("dane")))
                                 : current;
  return s;
}

MemStatus writePointerFile(const QString& folder) {
  const QString dir = folder.isEmpty() ? QDir::currentPath() : folder;
  const QString program = PathMap::join(dir, QString::fromLatin1(kPointerFile));
  // Resolved for writing, so a path that cannot be mapped fails here, before the store is asked to
  // save anything.
  ResolvedPath target = PathMap::current().resolve(program, PathIntent::Write);
  if (!target.ok()) return MemStatus::failure(MemError::Io, cp1250::fromQString(target.error));
  const settings::FamilyDef* fam = settings::family("TILL_APP");
  // The settings family decides which variables are saved; the literal serves only when that
  // family is not defined.
  const std::string pattern = fam ? fam->pattern : std::string("sys_dir*");
  return globals::store().save(pattern, target.native.toStdString());
}

void writePointerFileOrReport(const QString& folder, const char* procedure) {
  if (MemStatus st = writePointerFile(folder); !st.ok()) {
    ErrorCall e;
    e.number = 1105;  // a file that cannot be written
    e.message = st.message();
    e.procedure = procedure;
    // Text for the error report only; it is not executed.
    e.line = "SAVE TO TILL_APP.MEM ALL LIKE sys_dir*";
    P_ErrHandle(e);
  }
}

MemStatus acceptSysDir(const QString& openedWith, const QString& field) {
  // Must come before the write, which saves the value in the store and does not see `field`. A
  // failure is returned to the caller instead of going to the error handler.
  globals::setText("sys_dir", cp1250::fromQString(field));
  return writePointerFile(openedWith);
}

SysDirPrompt setSysDirPrompt(SysDirPrompt prompt) {
  // The old prompt is handed back so that a caller can put it in again afterwards.
  SysDirPrompt old = std::move(promptSlot());
  promptSlot() = std::move(prompt);
  return old;
}

std::optional<QString> askSysDir(const QString& startFolder) {
  const SysDirStart s = sysDirStart(startFolder);
  // A replacement prompt gets the same proposal that the dialog would show.
  return promptSlot() ? promptSlot()(s.proposal) : dialogPrompt(s.proposal);
}

void get_sys_dir(const QString& startFolder) {
  // Needed here only for openedWith, the place of the pointer file; askSysDir works out the
  // proposal itself.
  const SysDirStart s = sysDirStart(startFolder);
  std::optional<QString> answer = askSysDir(startFolder);
  // Only a missing answer stops here. An emptied field that the user accepts is still an answer
  // and makes `sys_dir` empty.
  if (!answer) return;
  globals::setText("sys_dir", cp1250::fromQString(*answer));
  writePointerFileOrReport(s.openedWith, "GET_SYS_DIR");
}

SysDirDialog::SysDirDialog(const QString& proposal, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Parametry początkowe"));
  setModal(true);
  auto* lay = new QVBoxLayout(this);
  auto* head = new QLabel(QStringLiteral("Określ folder roboczy systemu Pelnor-ZORU"), this);
  QFont f = head->font();
  f.setBold(true);
  head->setFont(f);
  lay->addWidget(head);
  lay->addWidget(new QLabel(QStringLiteral("Określ położenie foldera roboczego programu TILL_APP"), this));

  auto* row = new QHBoxLayout;
  field_ = new QLineEdit(proposal, this);
  field_->setObjectName(kFieldName);
  field_->setMinimumWidth(360);
  auto* browse = new QPushButton(QStringLiteral("Przeglądaj..."), this);
  browse->setObjectName(kBrowseName);
  // In a dialog, a focused auto-default button takes over Enter. Switching that off here and on
  // the cancel button keeps Enter on "Gotowe" while either has the focus.
  browse->setAutoDefault(false);
  row->addWidget(field_, 1);
  row->addWidget(browse);
  lay->addLayout(row);

  auto* note = new QLabel(
      QStringLiteral("Podane informacje możesz później zmienić w opcji \"narzędzia pomocnicze\", "
                     "\"informacje o programie\""),
      this);
  note->setWordWrap(true);
  lay->addWidget(note);

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("Gotowe"), this);
  ok->setObjectName(kAcceptName);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Rezygnacja"), this);
  cancel->setObjectName(kCancelName);
  cancel->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);

  // accept and reject end exec(), and dialogPrompt tells the two apart by its result.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, &SysDirDialog::browse);
}

// The text is returned as typed, neither trimmed nor checked for being an existing folder.
QString SysDirDialog::fieldText() const { return field_->text(); }

void SysDirDialog::browse() {
  // The picker gets the field's present text as its first argument, even if the user has edited it
  // since the dialog opened.
  std::optional<std::filesystem::path> chosen =
      ui::current().pickFolder(field_->text().toStdString(), cp1250::fromUtf8("Wybierz folder"));
  // The picker's answer replaces the field, a cancelled picker included.
  field_->setText(chosen ? QString::fromStdString(chosen->string()) : QString());
}

}  // namespace till::framework
