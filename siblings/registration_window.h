#pragma once
// The finder's edit state and flag boxes: the buttons "załóż nowego",
// "popraw", "zapisz" and "pobierz" in the finder's button row, the
// tax-number lookup as the user types it and its checks when the user
// leaves the field, and, while the central customer register is listed,
// the five flag boxes with their label, each change written into the card
// at once (siblings/registration.h does the work).
//
// Only the user's own typing and clicks look a tax number up or write a
// flag: the window filling its fields or boxes does neither. Every detail
// load of the finder ends the edit state without saving and shows the
// card's flags again. Closing the finder in edit state saves nothing; the
// flag boxes stay disabled while a card is being typed.

#include <QObject>

#include <array>

#include "siblings/registration.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace till::siblings {

class FinderWindow;

class CardEditor : public QObject {
  Q_OBJECT
 public:
  // Puts the buttons and (for a listed ODB) the flag boxes into `finder`,
  // which owns the editor.
  explicit CardEditor(FinderWindow& finder);

  // Named operations, as the buttons and fields trigger them.
  void newCard();      // "załóż nowego"
  void correct();      // "popraw"
  void save();         // "zapisz"
  void take();         // "pobierz"
  void nipEdited();    // the user changed the NIP text
  void nipLeft();      // the user left the editable NIP field
  void flagClicked(QCheckBox* box);

  bool editing() const { return editing_; }

  static constexpr const char* kNewName = "bt_new";
  static constexpr const char* kCorrectName = "bt_kor";
  static constexpr const char* kSaveName = "bt_save";
  static constexpr const char* kTakeName = "bt_take";
  static constexpr const char* kVipName = "ch_vip";
  static constexpr const char* kMarkerName = "ch_lewus";
  static constexpr const char* kWarningName = "ch_bl1";
  static constexpr const char* kFullBlockName = "ch_bl2";
  static constexpr const char* kCashOnlyName = "ch_gt";
  static constexpr const char* kFlagLabelName = "lab_vip";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void browse();  // after every detail load
  void enterEdit(bool nipEditable);
  void showFlags();
  void limitFields();
  void setInfo(const std::string& cp1250, bool found);

  FinderWindow& finder_;
  QLineEdit* code_;
  QLineEdit* shortName_;
  std::array<QLineEdit*, 4> lines_{};
  QLineEdit* nip_;
  QLineEdit* pesel_;
  QLineEdit* kraj_;
  QLineEdit* kbis_;
  QPlainTextEdit* info_;
  std::array<QRadioButton*, 3> status_{};
  QPushButton* documents_;
  QPushButton* contacts_;
  QPushButton* new_;
  QPushButton* correct_;
  QPushButton* save_;
  QPushButton* take_;
  QCheckBox* vip_ = nullptr;
  QCheckBox* marker_ = nullptr;
  QCheckBox* warning_ = nullptr;
  QCheckBox* fullBlock_ = nullptr;
  QCheckBox* cashOnly_ = nullptr;
  QLabel* flagLabel_ = nullptr;
  NipLookup found_;
  bool editing_ = false;
};

}  // namespace till::siblings
