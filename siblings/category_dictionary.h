#pragma once
// The category dictionary `get_ktrg`: the family's categories of one kind
// (firms, people, vehicles) in the table KTRG, listed, added, corrected and
// chosen into glob_kat.
//
// KTRG (rodzaj C1, kod N6, opis; tag 1 the kind followed by the code of six)
// is used as its caller opened it; nothing here opens or closes it. While
// the dictionary is open KTRG is filtered to the kind and walked in tag 1;
// closing removes the filter and gives back the caller's order and
// selected work area. KTRG not open: the list is empty and nothing can be
// written. glob_kat is "0" from the opening until a choice puts the chosen
// code's digits there.
//
// A save is flushed at once; a write the table refuses has gone to the
// error handler and leaves the row as it was. The question about an
// existing code goes through the Ui service. Texts are Windows-1250 bytes.
// GUI thread only; nothing throws.

#include <QDialog>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till::siblings {

class CategoryDictionary {
 public:
  struct Entry {
    uint32_t recno = 0;
    int64_t kod = 0;
    std::string opis;
  };
  enum class Saved { Written, Nothing, KeptOpen };

  // "F" firms, "C" people; any other kind is taken for the vehicles.
  explicit CategoryDictionary(std::string_view kind);
  ~CategoryDictionary();  // close()
  static std::string caption(std::string_view kind);

  // glob_kat "0"; KTRG filtered to the kind, in tag 1, on its first row.
  void open();
  // The filter removed, the caller's order and area back. Safe twice.
  void close();

  // The kind's categories in code order, read afresh.
  std::vector<Entry> entries() const;
  // Shows the category of row `recno` (0: none, the empty position) and
  // ends any entry being made.
  void show(uint32_t recno);
  const Entry& shown() const { return shown_; }

  void startNew();         // "Nowa": code and description empty, editable
  void startCorrection();  // "Popraw": code and description editable
  // "Zapisz" with the code and description typed. A new code the kind holds
  // asks "Podany kod kategorii już istnieje, zastąpić?": No keeps the entry
  // open (KeptOpen, nothing written), Yes writes the description over that
  // category. A new code the kind lacks appends kind, code, description; a
  // new code 0 is kept open unwritten. A correction writes the description
  // into the kind's category of that code, Nothing when there is none.
  Saved save(std::string_view code, std::string_view opis);
  // "OK": glob_kat receives the shown code's digits. False (glob_kat
  // untouched) while "OK" is disabled.
  bool choose();

  bool editing() const { return mode_ != Mode::View; }
  bool canNew() const;
  bool canCorrect() const;
  bool canSave() const { return editing(); }
  bool canChoose() const;
  // The widths the table's fields hold (the code's digits, the description).
  int codeWidth() const;
  int opisWidth() const;

 private:
  enum class Mode { View, New, Correction };
  uint32_t find(int64_t kod) const;
  bool writeOpis(uint32_t recno, std::string_view opis) const;

  std::string kind_;
  Mode mode_ = Mode::View;
  Entry shown_;
  bool open_ = false;
  int callerArea_ = 0, callerOrder_ = 0;
  bool callerDescending_ = false;
};

// The window over CategoryDictionary: modal, centred, without a close box.
class CategoryDictionaryWindow final : public QDialog {
  Q_OBJECT
 public:
  explicit CategoryDictionaryWindow(std::string_view kind, QWidget* parent = nullptr);
  ~CategoryDictionaryWindow() override;

  // "OK", a double click, Enter in the list; "Rezygnacja" and Esc reject.
  void choose();
  void startNew();         // "Nowa"
  void startCorrection();  // "Popraw"
  void save();             // "Zapisz"

  const CategoryDictionary& dictionary() const { return dict_; }
  QTableWidget* list() const { return list_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void refreshList();
  void refreshFields();
  void follow(int row);

  CategoryDictionary dict_;
  std::vector<CategoryDictionary::Entry> entries_;
  QTableWidget* list_;
  QLineEdit *kod_, *opis_;
  QPushButton *ok_, *cancel_, *new_, *correct_, *save_;
};

// Opens the dictionary of `kind` modally.
void get_ktrg(std::string_view kind);

}  // namespace till::siblings
