#pragma once
// The window of the attendance register: a thin Qt face over
// AttendanceRegister (framework/family/attendance.h). Its named operations are
// public so that code and tests can trigger them as the buttons do; what
// it shows is re-read from the logic after each of them. It has no control
// box, sits centred on the desktop and closes itself when the logic says
// so. Needs a QApplication; GUI thread only; nothing throws.

#include <QDialog>
#include <QTimer>

#include "framework/family/attendance.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till::framework {

class AttendanceWindow : public QDialog {
  Q_OBJECT
 public:
  // `logIn` runs the log-in dialog; empty: the program's log-in, get_user.
  explicit AttendanceWindow(AttendanceRegister::LogIn logIn = {}, QWidget* parent = nullptr);

  // Opens the register; false (nothing shown but the logic's message) when
  // its table cannot be opened, in which case the window must not be shown.
  bool start();

  void entry();
  void exit();
  void closeRegister();
  // What the auto-close timer does when it fires.
  void autoClose();
  // The read-only list of the last ten records (a right click on "Zamknij
  // rejestr").
  void showLastRecords();

  const AttendanceRegister& logic() const { return reg_; }
  QTableWidget* listWidget() const { return list_; }

  static constexpr const char* kEntryName = "bt_wejscie";
  static constexpr const char* kExitName = "bt_wyjscie";
  static constexpr const char* kCloseName = "bt_zamknij";
  static constexpr const char* kInfoName = "pole_info";
  static constexpr const char* kListName = "tb_time";

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void sync();
  void syncTimer(QTimer& t, const AttendanceRegister::Timer& state, int& seen);

  AttendanceRegister reg_;
  QLabel* clock_;
  QLabel* day_;
  QTableWidget* list_;
  QLineEdit* info_;
  QPushButton* entry_;
  QPushButton* exit_;
  QPushButton* close_;
  QTimer clockTimer_, listTimer_, autoCloseTimer_, infoTimer_;
  int clockSeen_ = 0, listSeen_ = 0, autoCloseSeen_ = 0, infoSeen_ = 0;
};

// Opens the register "Rejestr czasu pracy" as a window of its own, centred,
// closing and deleting itself; nothing when its table cannot be opened
// (the message has been shown).
void rej_czas();

}  // namespace till::framework
