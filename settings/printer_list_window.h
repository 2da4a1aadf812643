#pragma once
// The window "Ustawienia drukarek" and the procedure `ustaw_druk` that
// opens it (the menu item "Ustaw drukarki"). The window shows a
// PrinterListForm: per slot a check box "wybór przed wydrukiem", the
// printer's name read-only and a "?" that opens the printer prompt; two
// "Zapisz" save the list and close, "Rezygnacja" and Esc close without
// saving. Its named operations are public so that tests drive it as a user
// would. GUI thread only; nothing throws.

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <vector>

#include "settings/printer_list.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace till::printerlist {

class PrinterListWindow : public QWidget {
  Q_OBJECT
 public:
  // Loads the list `file` (native path; a missing file: every slot ticked
  // and empty). Modeless, deleted when closed.
  explicit PrinterListWindow(std::filesystem::path file, QWidget* parent = nullptr);

  const PrinterListForm& form() const { return form_; }

  // The user's steps on slot `i` (index into form().entries()).
  void setTicked(int i, bool ticked);
  void choosePrinter(int i);
  // "Zapisz" (`pole_save`): writes the list and closes. A failed write shows
  // its message and leaves the window open and the file as it was.
  bool save();
  // "Rezygnacja" and Esc.
  void cancel();

  QCheckBox* checkBox(int i) const { return rows_[static_cast<size_t>(i)].check; }
  QLineEdit* nameField(int i) const { return rows_[static_cast<size_t>(i)].name; }
  QPushButton* chooserButton(int i) const { return rows_[static_cast<size_t>(i)].chooser; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Row {
    QCheckBox* check = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* chooser = nullptr;
  };
  void showSlot(int i);

  std::filesystem::path file_;
  PrinterListForm form_;
  std::vector<Row> rows_;
};

// `ustaw_druk`: makes c:\pelnor when it is missing (a folder that cannot be
// had shows its message, and nothing opens), then opens the window centred
// on the screen. The window opened, or nullptr.
QPointer<PrinterListWindow> ustaw_druk();

}  // namespace till::printerlist
