// The log-in dialog's window.

#include "framework/users/login_window.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/cp1250.h"

namespace till::framework {

namespace {

// Session texts are Windows-1250 and go through q; literals in this source are UTF-8 and go
// through u. Mixing them up would garble Polish letters.
QString q(std::string_view cp1250) { return cp1250::toQString(cp1250); }
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// The parent owns the field and deletes it. The login uses this too, so its characters are hidden
// like a password's.
QLineEdit* maskedField(QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setEchoMode(QLineEdit::Password);
  return f;
}

}  // namespace

// Builds the controls, attaches the event filter and lets sync show the session's first state.
// CustomizeWindowHint with only the title hint leaves out the default title bar buttons, so the
// user leaves through the dialog's buttons or Esc. The session is held by reference and asked
// again after each action.
LoginWindow::LoginWindow(LoginSession& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      session_(session) {
  setObjectName("get_user");
  setWindowTitle(q(LoginSession::caption()));
  setModal(true);

  login_ = maskedField(this);
  login_->setObjectName("login");
  login_->setMaxLength(4);
  login_->setText(q(session_.initialLogin()));
  // Letters are upper-cased as they are typed.
  connect(login_, &QLineEdit::textEdited, this, [this](const QString& t) {
    // setText moves the cursor to the end, which would disturb typing in the middle, so the
    // position is put back. textEdited is not emitted for setText, so this handler does not call
    // itself.
    const int at = login_->cursorPosition();
    login_->setText(t.toUpper());
    login_->setCursorPosition(at);
  });
  password_ = maskedField(this);
  password_->setObjectName("password");
  repeat_ = maskedField(this);
  repeat_->setObjectName("repeat");
  repeatLabel_ = new QLabel(u("Powtórz hasło"), this);
  name_ = new QLabel(this);
  name_->setObjectName("name");
  ok_ = new QPushButton(u("Zatwierdź..."), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(u("Rezygnacja"), this);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel(u("Login"), this), 0, 0);
  form->addWidget(login_, 0, 1);
  form->addWidget(new QLabel(u("Hasło"), this), 1, 0);
  form->addWidget(password_, 1, 1);
  form->addWidget(repeatLabel_, 2, 0);
  form->addWidget(repeat_, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addWidget(name_);
  all->addLayout(buttons);

  // The filter sees the fields' keys and focus changes before the fields do, which is how
  // eventFilter can take over Enter and Backspace.
  for (QLineEdit* f : {login_, password_, repeat_}) f->installEventFilter(this);
  connect(ok_, &QPushButton::clicked, this, &LoginWindow::confirm);
  connect(cancel_, &QPushButton::clicked, this, &LoginWindow::cancel);
  // Hides the repeat field and its label unless the session already asks for them.
  sync();
  login_->setFocus();
}

// Returning true swallows an event; everything else goes on to the field. Esc is not handled here:
// it reaches the dialog's reject, which calls cancel.
bool LoginWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (field && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only an empty field gives Backspace this meaning; otherwise it deletes as usual. The move is
    // forward, and from the login it causes the FocusOut handled below.
    if (key->key() == Qt::Key_Backspace && field->text().isEmpty()) {
      focusNextChild();  // as Tab does
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter leaves the login as Tab does; in the password fields it
      // confirms.
      if (field == login_) focusNextChild();
      else confirm();
      // If Enter went on, the dialog would press its default button: a second confirmation from a
      // password field, or one from the login before any password was typed.
      return true;
    }
  }
  // The event is only observed, not consumed, so the field still does its own focus handling. A
  // finished session must not be asked to identify again.
  if (field == login_ && event->type() == QEvent::FocusOut && !session_.finished()) {
    // Only the user's own move identifies: not a box or another window
    // taking the focus for a while.
    const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
    if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) identify();
  }
  return QDialog::eventFilter(watched, event);
}

void LoginWindow::identify() {
  session_.leaveLogin(cp1250::fromQString(login_->text()));
  // sync may close the dialog, so finished() is tested again before the focus is moved.
  sync();
  // A known login sends the cursor to the password; otherwise it goes
  // where the user sent it.
  if (!session_.finished() && session_.focus() == LoginSession::Focus::Password) password_->setFocus();
}

// Hands all three texts to the session, whichever fields are visible, then brings the window in
// line with its answer: contents first, visibility next, focus last.
void LoginWindow::confirm() {
  session_.confirm(cp1250::fromQString(login_->text()), cp1250::fromQString(password_->text()),
                   cp1250::fromQString(repeat_->text()));
  if (session_.fieldsCleared()) {
    login_->clear();
    password_->clear();
    repeat_->clear();
  } else if (session_.repeatShown() && session_.focus() == LoginSession::Focus::Repeat) {
    // Only the repetition is emptied, so the password already typed stays for comparison.
    repeat_->clear();
  }
  // Runs before the focus is set, so that the repeat field is already visible when it receives it.
  sync();
  if (session_.finished()) return;
  switch (session_.focus()) {
    case LoginSession::Focus::Login: login_->setFocus(); break;
    case LoginSession::Focus::Password: password_->setFocus(); break;
    case LoginSession::Focus::Repeat: repeat_->setFocus(); break;
  }
}

// Shared by the button and Esc. The session is ended first, because sync closes the window only
// once the session has finished.
void LoginWindow::cancel() {
  session_.cancel();
  sync();
}

// Called after every session action, and the one place that closes the dialog, so the dialog's
// result follows the session's outcome.
void LoginWindow::sync() {
  name_->setText(q(session_.nameLabel()));
  repeatLabel_->setVisible(session_.repeatShown());
  repeat_->setVisible(session_.repeatShown());
  if (session_.finished()) {
    // Closing takes the focus from a field; with the filters gone, that no longer reaches
    // eventFilter.
    for (QLineEdit* f : {login_, password_, repeat_}) f->removeEventFilter(this);
    // done is used and not reject, which is overridden to call cancel and would lead back here.
    done(session_.succeeded() ? QDialog::Accepted : QDialog::Rejected);
  }
}

void get_user(std::string_view caption) {
  (void)caption;  // the callers pass the program's name or nothing; the title is fixed
  // Declared before the window, so it is destroyed after it, as the window's reference requires.
  LoginSession session;
  if (!session.open()) return;
  LoginWindow window(session);
  window.exec();
  // Covers a dialog that ended without going through sync: the session is then closed as cancelled
  // and not left undecided.
  if (!session.finished()) session.cancel();
}

}  // namespace till::framework
