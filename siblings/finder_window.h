#pragma once
// The counterparty finder's window (GET_KL_OBJ): a thin Qt face over
// CounterpartyFinder (siblings/finder.h). Its named operations are public
// so that code, tests and the windows that build on it (registration,
// flags) trigger them as its controls do; each shows again what the logic
// then holds. Every text read from a table or a setting is shown as plain
// text. Needs a QApplication; GUI thread only; nothing throws.
//
// Closing it by Esc, "Rezygnacja" or the frame rejects it and writes no
// mailbox; Enter or a double click in the list and "OK" choose the current
// row (code 0 when there is none) and accept it.

#include <QAbstractTableModel>
#include <QDialog>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "siblings/finder.h"

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace till::siblings {

// The list of the finder: the rows of the listed table in its order, each
// with its four cells and, for employees, its colour. refresh() walks the
// table and puts its record pointer back; the walk of an order is kept and
// used again for that order while the table holds as many rows, unless the
// caller asks for the rows to be read again.
class RegisterListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit RegisterListModel(const CounterpartyFinder& finder, QObject* parent = nullptr);

  void refresh(bool reread = true);
  // The list row of record `recno`, -1 when it is not listed.
  int rowOf(uint32_t recno) const;
  uint32_t recnoAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Line {
    uint32_t recno = 0;
    std::array<QString, 4> cells;
    std::optional<Rgb> colour;
  };
  struct Walk {
    uint32_t recCount = 0;
    std::vector<Line> lines;
    std::unordered_map<uint32_t, int> rowOf;
  };
  const CounterpartyFinder& finder_;
  std::shared_ptr<const Walk> shown_;
  std::map<std::pair<int, bool>, std::shared_ptr<const Walk>> walks_;  // by order and direction
};

class FinderWindow : public QDialog {
  Q_OBJECT
 public:
  // The finder over kind and source (see CounterpartyFinder), its list
  // filled, the detail panel loaded, the focus in the search box.
  FinderWindow(std::string_view kind, std::string_view source = "", QWidget* parent = nullptr);

  // Named operations.
  void pole_ref();     // the detail panel from the current row (browse state)
  void pok_roz();      // the unpaid-documents panel
  void pole_p_knt();   // the contacts box
  void pole_black();   // code, short name, NIP and "Regon/Pesel" back to black
  void sys_rozl();     // shows or hides the unpaid-documents panel by the source
  void seekTyped();    // the incremental search over the search box's text
  void search();       // "szukaj"
  void orderBy(int tag);
  void choose();       // the current row into the mailboxes; the window accepted
  void documents();    // "dokumenty klienta"
  void contactPersons();  // "kontakty klienta"
  // Fills the list anew, read again from the table (`reread`) or from the
  // last walk of the table's order, and puts its current row on the table's.
  void refreshList(bool reread = true);

  CounterpartyFinder& logic() { return finder_; }
  const FinderCard& shown() const { return card_; }
  QTableView* grid() const { return grid_; }
  RegisterListModel* listModel() const { return model_; }
  // The room for the registration buttons (beside "dokumenty klienta") and
  // for the flag boxes (empty and hidden until something is put there).
  QHBoxLayout* buttonRow() const { return buttonRow_; }
  QWidget* flagArea() const { return flagArea_; }

  static constexpr const char* kSeekName = "pole_seek";
  static constexpr const char* kSeekButtonName = "bt_seek";
  static constexpr const char* kGridName = "Grid1";
  static constexpr const char* kOkName = "bt_ok";
  static constexpr const char* kCancelName = "Command6";
  static constexpr const char* kDocumentsName = "bt_dok";
  static constexpr const char* kContactsName = "bt_ktk";
  static constexpr const char* kKindName = "pole_kto";
  static constexpr const char* kSourceName = "sys_rozl";
  static constexpr const char* kUnpaidName = "pole_saldo";
  static constexpr const char* kOverdueName = "pole_nzap";
  static constexpr const char* kUnpaidPanelName = "panel_roz";
  static constexpr const char* kCodeName = "pole_kod";
  static constexpr const char* kShortName = "pole_nazwa";
  static constexpr const char* kNipName = "pole_nip";
  static constexpr const char* kPeselName = "pole_pesel";
  static constexpr const char* kKrajName = "pole_kraj";
  static constexpr const char* kKbisName = "pole_kbis";
  static constexpr const char* kInfoName = "pole_info";
  static constexpr const char* kContactsBoxName = "pole_knt";
  static constexpr const char* kPictureName = "img_prc";
  static constexpr const char* kStatusName = "opc_stat";
  static constexpr const char* kNameLabelName = "lab_nazwa";
  // pole_nazwa_1 .. pole_nazwa_4
  static QString lineName(int line);

 signals:
  // After every detail load, so that what is built on the window shows the
  // card's own state again.
  void detailLoaded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* field(const char* name, QWidget* parent);
  void showPicture();

  CounterpartyFinder finder_;
  FinderCard card_;
  RegisterListModel* model_;
  QLineEdit* seek_;
  QTableView* grid_;
  QLineEdit* kind_;
  QLineEdit* source_;
  QLineEdit* unpaidBox_;
  QLineEdit* overdueBox_;
  QWidget* unpaidPanel_;
  QLineEdit* code_;
  QLineEdit* shortName_;
  std::array<QLineEdit*, 4> lines_{};
  QLineEdit* nip_;
  QLineEdit* pesel_;
  QLineEdit* kraj_;
  QLineEdit* kbis_;
  QPlainTextEdit* info_;
  QPlainTextEdit* contacts_;
  QLabel* picture_;
  QLabel* nameLabel_;
  QWidget* status_;
  std::array<QRadioButton*, 3> statusButtons_{};
  QPushButton* documents_;
  QPushButton* contactsButton_;
  QHBoxLayout* buttonRow_;
  QWidget* flagArea_;
  // Set while the window itself moves the list's current row, so that it
  // is not taken for the user's move.
  bool syncing_ = false;
};

// Opens the finder modally (window type 1, the only one) with the kind and
// the source system, and returns when it closes; the caller reads the
// mailboxes (glob_odb other than 0: a choice).
void get_kli(int windowType, std::string_view kind, std::string_view source = "");

}  // namespace till::siblings
