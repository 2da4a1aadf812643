#pragma once
// The cost-class picker `get_kls` "Znajdź ": the cost classifications of the
// invoicing system (TPK, area 506, as its opener left it) for a cost
// document paid out at the desk.
//
// The list shows TPK in tag 1 order (by code) from its first row under
// whatever filter the caller set; moving in the list moves TPK's row. A
// double click on a class or "Gotowe" hands back glob_kod (the class code,
// trailing blanks dropped: "" when the list is empty) and glob_konto
// "000-0000-000000" (no detailed account) and closes; Esc closes leaving
// both. Whenever the window loses activation it removes TPK's filter and
// lists every class. The second list, the invoicing program's own accounts,
// stays empty here, and "+" and "-" stay disabled. Without TPK open the
// list is empty and a choice hands back nothing. GUI thread only; nothing
// throws.

#include <QDialog>
#include <cstdint>
#include <string_view>
#include <vector>

class QPushButton;
class QTableWidget;

namespace till::siblings {

class CostClassPicker final : public QDialog {
  Q_OBJECT
 public:
  explicit CostClassPicker(QWidget* parent = nullptr);

  // "Gotowe" and a double click on a class.
  void choose();

  QTableWidget* classList() const { return classes_; }
  QTableWidget* accountList() const { return accounts_; }

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // Lists TPK's visible rows, keeping TPK's row current where it is listed.
  void refill(bool fromTop);
  void follow(int row);

  QTableWidget* classes_;
  QTableWidget* accounts_;
  QPushButton *done_, *plus_, *minus_;
  std::vector<uint32_t> rows_;
};

// Opens the picker modally. The arguments (the start level, a class code
// and an account) serve the invoicing program's own mode and have no effect
// here.
void get_kls(int level, std::string_view code, std::string_view account);

}  // namespace till::siblings
