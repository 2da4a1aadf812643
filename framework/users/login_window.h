#pragma once
// The log-in dialog `get_user`: a thin window over LoginSession
// (framework/users/users.h), which holds every rule. The window only shows what
// the session says and hands each user action to it; messages go through
// the Ui service. Needs a QApplication; GUI thread only. Nothing throws.

#include <QDialog>
#include <string_view>

#include "framework/users/users.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace till::framework {

// The dialog of `get_user` (its object name).
class LoginWindow final : public QDialog {
  Q_OBJECT
 public:
  // `session` must have been opened successfully and outlive the window.
  explicit LoginWindow(LoginSession& session, QWidget* parent = nullptr);

  // The named operations, as the controls trigger them.
  // The focus left the login field.
  void identify();
  // "Zatwierdź...".
  void confirm();
  // "Rezygnacja", Esc.
  void cancel();

  QLineEdit* loginField() const { return login_; }
  QLineEdit* passwordField() const { return password_; }
  QLineEdit* repeatField() const { return repeat_; }
  QLabel* nameLabel() const { return name_; }

  void reject() override { cancel(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the session's state; closes the window once it has finished.
  // The focus is left alone: only identify and confirm move it.
  void sync();

  LoginSession& session_;
  QLineEdit* login_;
  QLineEdit* password_;
  QLabel* repeatLabel_;
  QLineEdit* repeat_;
  QLabel* name_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// Runs the log-in dialog modally. `caption` is accepted and not used. The
// outcome is read from the logged-user variables; when KODY cannot be
// opened the dialog does not appear and nobody is logged in.
void get_user(std::string_view caption = {});

}  // namespace till::framework
