#pragma once
// The ledger account lookup `get_konto` "Wyszukiwanie konta": the accounts
// of one level of the ledger's chart (KONTA, area 9, with ADR_KNT, area 8,
// as the ledger opener leaves them) under the parts already chosen, each
// with the name, address and tax number the ledger keeps for it, narrowed
// by a filter text; the chosen part goes back into k_syn, k_an1 or k_an2.
//
// An account is 15 characters "SSS-AAAA-BBBBBB"; a part of zeros is no
// part at that level. Levels (the part handed back in brackets):
//   "S" every synthetic account but "000" (positions 1-3, k_syn);
//   "1" the first-level accounts under k_syn (positions 5-8, k_an1);
//   "2" the second-level accounts under k_syn and k_an1 (10-15, k_an2);
//   "3" every account under the whole account k_syn-k_an1-k_an2 (nothing).
// The list opens on the last account found that begins with the account
// the caller's part names (for "S" the part itself, else the prefix, "-"
// and the part; an empty part names none), else on its first row.
//
// A filter (trimmed, upper case) passes an account when, with Polish
// letters folded to plain ones and upper case: it is contained in the
// description; or in the name text followed by the tax number's search
// key; or its own tax-number key equals the account's (a filter whose key
// is blank never does). Filter texts are only compared.
//
// Both ledger tables are switched to tag 1 and stay so; KONTA is put back
// on its row. Without them the list is empty. Nothing throws.

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace till::siblings {

// One row of the result (PL_TMP).
struct LedgerAccountRow {
  std::string konto, opis, nazwa, nip;
};

// The lookup's state and its search, apart from the window. The result is
// the cursor PL_TMP in a free work area, made at construction and closed
// with the object.
class AccountLookup {
 public:
  AccountLookup(std::string_view level, std::string_view part);
  ~AccountLookup();
  AccountLookup(const AccountLookup&) = delete;
  AccountLookup& operator=(const AccountLookup&) = delete;

  // `ref_knd`: PL_TMP emptied and filled anew for the filter; `progress`
  // hears the numbers looked at and found after each account of the level.
  // Shows the wait text "Wyszukiwanie kont wskazanego typu, czekaj..." while
  // it works. Returns the number found.
  int search(std::string_view filter, const std::function<void(int looked, int found)>& progress = {});

  int found() const { return found_; }
  // The row of the result the list opens on, -1 for an empty result.
  int openingRow() const { return opening_; }
  const std::vector<LedgerAccountRow>& rows() const { return rows_; }

  // Stores the level's part of result row `row` into its variable; false
  // (nothing stored) when there is no such row.
  bool choose(int row);
  // The account chosen, "000-0000-000000" until a choice.
  const std::string& chosen() const { return chosen_; }

 private:
  std::string level_, prefix_, opening_account_, chosen_ = "000-0000-000000";
  int area_ = 0;
  int found_ = 0;
  int opening_ = -1;
  std::vector<LedgerAccountRow> rows_;
};

class AccountPicker final : public QDialog {
  Q_OBJECT
 public:
  AccountPicker(std::string_view level, std::string_view part, QWidget* parent = nullptr);

  // "szukaj": the search with the filter field's trimmed text.
  void runSearch();
  // Enter in the list and a double click: no choice on an empty list.
  void choose(int row);

  const AccountLookup& lookup() const { return lookup_; }
  QLineEdit* filterField() const { return filter_; }
  QTableWidget* list() const { return list_; }
  QLabel* countLabel() const { return count_; }

 protected:
  bool event(QEvent* e) override;

 private:
  void search(std::string_view filter);

  AccountLookup lookup_;
  QLineEdit* filter_;
  QLabel* count_;
  QTableWidget* list_;
};

// Opens the lookup modally for the level and the caller's part, its left
// edge at p_l + 20 and its top at p_t.
void get_konto(std::string_view level, std::string_view part);

}  // namespace till::siblings
