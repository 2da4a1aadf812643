#pragma once
// The family's CRM task closing `crm_old`: shows one task of the host's
// open CRM, takes the closing note, the way of contact and the customer's
// satisfaction, and closes the task ("OLD") with the closing stamps.
//
// A task is closed once: "Zapisz" takes the task's row lock through the
// lock helper, reads its status again under the lock and writes only while
// it is "NEW" or "AKT"; otherwise (or when the lock is refused, which the
// helper tells) nothing is written and the window stays open. With record
// number 0 or CRM not open the window shows empty texts and "Zapisz" does
// nothing. Texts are Windows-1250 bytes; GUI thread only; nothing throws.

#include <QPointer>
#include <QWidget>
#include <cstdint>

class QButtonGroup;
class QPlainTextEdit;
class QPushButton;

namespace till::calendar {

class TaskClosingWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TaskClosingWindow(uint32_t recno, QWidget* parent = nullptr);

  uint32_t recno() const { return recno_; }
  QString customer() const;
  QString taskText() const;
  QPlainTextEdit* note() const { return note_; }
  QButtonGroup* ways() const { return ways_; }
  QButtonGroup* levels() const { return levels_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }

  // "Zapisz": true when the task was closed (the window then closes).
  bool closeTask();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  uint32_t recno_;
  QPlainTextEdit* customer_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QPlainTextEdit* note_ = nullptr;
  QButtonGroup* ways_ = nullptr;
  QButtonGroup* levels_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// Opens the modeless window for task `recno` (0: none); it deletes itself
// when closed.
QPointer<TaskClosingWindow> crm_old(uint32_t recno);

}  // namespace till::calendar
