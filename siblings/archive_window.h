#pragma once
// The document archive of one counterparty `doks_kln`: the files kept for it
// (scanned contracts, letters, spreadsheets, photographs), each with a short
// description, either copied into the archive folder every workstation
// shares or linked where it lies.
//
// The archive folder is `dokument` in the base folder the caller names (a
// path as the settings hold it, through the path mapping), or in the data
// folder when the base is empty; it is created when missing. A folder that
// cannot be had, a kind that is not one letter or a code below 1 makes the
// window unusable: it closes as soon as it is shown and reads and writes
// nothing. The list lives in <K>_<code6>.LST (siblings/document_list.h) and
// is held while the window is open in the working list DKS_TMP (tag dks1,
// in entry-number order), which the window closes when it goes.
//
// Saving and removing change the list file at once, under the lock file
// <K>_<code6>.LCK beside it (a byte-range lock tried as the table engine
// tries its locks, with the same message when another workstation keeps
// it): the list is read again, this window's one entry added or dropped,
// every other line written back byte for byte, to a temporary name renamed
// over the list. A copy is written to a temporary name and moved to its own
// name only when nothing has that name (a file or a link), so nothing is
// ever overwritten or written through a link. Closing writes nothing.
//
// Opening hands a file to the desktop's opener (QDesktopServices, no command
// line), only for the admitted kinds, judged by the last three characters of
// the file's name; a kept tail (ocx, lsx, peg, iff) is opened through a
// temporary copy with the whole extension, in a folder of this run under the
// system's temporary folder that goes when the program ends. Texts from the
// list, the settings and the caller are Windows-1250 bytes and shown as
// plain text. GUI thread only; nothing throws.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "siblings/document_list.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till::tables {
class Table;
}

namespace till::siblings {

class PictureViewer;

class ArchiveWindow final : public QDialog {
  Q_OBJECT
 public:
  // `base` and `name` as Windows-1250 bytes; `kind` "O" for a customer
  // (any other kind gets the supplier's wording).
  ArchiveWindow(std::string_view base, std::string_view kind, int64_t code, std::string_view name,
                QWidget* parent = nullptr);
  ~ArchiveWindow() override;

  bool usable() const { return usable_; }
  // The archive folder (native); empty when unusable.
  const std::filesystem::path& folder() const { return folder_; }

  // "Nowy": a new entry, the copy option ticked, the focus on "szukaj".
  void startNew();
  // "szukaj": the file picker; its answer (empty when cancelled) is the path.
  void browse();
  // "Zapisz": checks, copies or links, adds the entry under the lock.
  void save();
  // "Skasuj plik": the author or an administrator, after the question.
  void removeEntry();
  // "Otwórz ten plik": the shown file to the desktop's opener.
  void openFile();

  QTableWidget* list() const { return list_; }
  QLabel* preview() const { return preview_; }
  // The viewer the last preview click opened, while it is open.
  PictureViewer* viewer() const;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void readAgain();
  void showEntry();
  // Viewing, or a new entry between "Nowy" and its save.
  void setEditing(bool editing);
  void previewClicked();
  const documents::Entry* currentEntry() const;
  QString resolvedPath(const documents::Entry& e) const;

  std::string kind_;
  int64_t code_ = 0;
  std::filesystem::path folder_;
  bool usable_ = false;
  bool newEntry_ = false;
  int cursorArea_ = 0;
  tables::Table* cursor_ = nullptr;
  std::vector<documents::Line> lines_;
  std::vector<size_t> rowLines_;  // list row -> index into lines_
  QString openPath_, previewPath_;
  QPointer<PictureViewer> viewer_;

  QTableWidget* list_ = nullptr;
  QLineEdit* opis_ = nullptr;
  QLineEdit* path_ = nullptr;
  QLabel* author_ = nullptr;
  QLabel* deleter_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* preview_ = nullptr;
  QLabel* formats_ = nullptr;
  QCheckBox* link_ = nullptr;
  QCheckBox* copy_ = nullptr;
  QPushButton* new_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* open_ = nullptr;
};

// Opens the archive window modally for the counterparty and returns when it
// closes.
void doks_kln(std::string_view base, std::string_view kind, int64_t code, std::string_view name);

}  // namespace till::siblings
