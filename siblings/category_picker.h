#pragma once
// The category picker `get_kat`: the ledger's categories of one type that
// apply to one ledger account, chosen into glob_kat.
//
// It needs KATS open on tag 1 (type + account) as the ledger opener leaves
// it. The account pattern is found as get_kat_pattern finds it (the account
// itself, else the most specific "?" pattern that KATS holds for the type);
// the rows of KATS of that type and exactly that pattern are copied, in tag
// order, into the cursor KATS_TMP (a free work area, closed again with the
// window), and only they are listed. No pattern lists nothing.
//
// The list opens on the first category that begins with glob_kat's code
// (trimmed; a code only contained further on does not count), else on its
// first row. Enter in the list, a double click or "OK" put the current
// row's category into glob_kat as stored (blanks when the list is empty)
// and close; "Rezygnacja" and Esc empty glob_kat and close. Without KATS
// open the list is empty and a choice leaves glob_kat. KATS's order, the
// selected work area and every other area are left as found; KATS's row
// moves. GUI thread only; nothing throws.

#include <QDialog>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QTableWidget;

namespace till::siblings {

// The cursor of the categories listed for a type and an account (see
// above): its work area, 0 when KATS is not open or the cursor could not
// be made (the handler saw why). A KATS_TMP open before is closed first.
int selectCategories(std::string_view type, std::string_view account);

class CategoryPicker final : public QDialog {
  Q_OBJECT
 public:
  CategoryPicker(std::string_view type, std::string_view account, QWidget* parent = nullptr);
  ~CategoryPicker() override;

  // Enter in the list, a double click and "OK".
  void choose();
  // "Rezygnacja" and Esc.
  void reject() override;

  QTableWidget* list() const { return list_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void follow(int row);

  QTableWidget* list_;
  int area_ = 0;  // KATS_TMP's
  std::vector<uint32_t> rows_;
};

// Opens the picker modally for the type ("1" or "2") and the account.
void get_kat(std::string_view type, std::string_view account);

}  // namespace till::siblings
