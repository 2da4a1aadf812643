#pragma once
// The vehicle picker `get_sam` "Znajdź samochód": the vehicles of the
// vehicle-sales system (PJ, area 406, as its opener left it) filtered by a
// kind, found by one of their identifying numbers, chosen into glob_sam.
//
// Kinds: "W" statuses whose first letter, in capitals, is M, Z, N or D; "Z"
// a first letter "Z" as stored or the status "DPZ"; "S" a first letter "M"
// as stored or "DPZ"; "" every vehicle (PJ's filter removed); any other
// kind keeps the filter PJ has. The filter stays on PJ after the window.
//
// The list shows PJ's visible rows in its present order (the opening sets
// none); moving in the list moves PJ's row and refreshes the detail line.
// Each change of the search text (up to 38 characters, capitals as typed)
// seeks the trimmed text as a key prefix in PJ's tags 7, 9, 6, 10, 11, 8
// and 4 in turn, PJ switched to each; the first tag holding it stays, the
// list shown in its order on the vehicle found. When none holds it PJ is
// left on tag 4 with no current vehicle (a blank detail line, the number
// label "0"). An empty text seeks nothing. The search text is only
// compared.
//
// "OK" and a double click put the current vehicle's number into glob_sam
// (0 with none current) and close, PJ on that row; "Koniec" and Esc close
// leaving glob_sam. PJ is the selected work area afterwards. Without PJ
// open the list is empty and a choice leaves glob_sam. GUI thread only;
// nothing throws.

#include <QDialog>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace till::siblings {

// Sets PJ's filter for the kind (see above); false when PJ is not open.
bool setVehicleFilter(std::string_view kind);

// The search: the tag of PJ that holds `typed` (trimmed) as a key prefix,
// PJ left on it at the vehicle found; 0 when none does (PJ then on tag 4 at
// the end of the file) or PJ is not open.
int seekVehicle(std::string_view typed);

class VehiclePicker final : public QDialog {
  Q_OBJECT
 public:
  explicit VehiclePicker(std::string_view kind, QWidget* parent = nullptr);

  // "OK" and a double click.
  void choose();
  // "Wyczyść".
  void clearSearch();
  // `pole_ref`: the detail line from PJ's current row.
  void pole_ref();

  QLineEdit* searchField() const { return search_; }
  QTableWidget* list() const { return list_; }
  // The detail line's fields in their order: description, chassis, engine,
  // commission number, registration, marking.
  const std::vector<QLineEdit*>& details() const { return details_; }
  QLabel* numberLabel() const { return number_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void refill();
  void follow(int row);
  void searchTyped(const QString& text);
  void showDetails(bool plainCommission);

  QLineEdit* search_;
  QTableWidget* list_;
  std::vector<QLineEdit*> details_;
  QLabel* number_;
  std::vector<uint32_t> rows_;
};

// Opens the picker modally with the filter kind.
void get_sam(std::string_view kind);

}  // namespace till::siblings
