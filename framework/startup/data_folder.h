#pragma once
// The data-folder dialog "Parametry początkowe": where the program's data
// folder is. It proposes the folder now in `sys_dir`, or else the folder it
// was opened with followed by the subfolder "dane"; "Gotowe" (the default
// button, Enter) takes the field's text as it stands into `sys_dir` and
// writes the pointer file TILL_APP.MEM; "Rezygnacja" and closing the window
// change nothing. "Przeglądaj..." asks the Ui service's folder picker.
//
// The pointer file is a settings file holding the one value `sys_dir`
// (Windows-1250, the folder as the user typed it or the picker gave it, in
// the platform's own form). Nothing here throws.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "platform/memvars/memfile.h"

class QLineEdit;

namespace till::framework {

inline constexpr const char* kPointerFile = "TILL_APP.MEM";

// The folder the dialog remembers (one trailing separator stripped) and the
// text its field starts with.
struct SysDirStart {
  QString openedWith;
  QString proposal;
};
SysDirStart sysDirStart(const QString& startFolder);

// "Gotowe": sets `sys_dir` to `field` unchanged and writes the pointer file
// into `openedWith` (into the current folder when that is empty). A failed
// write answers the failure naming the file; `sys_dir` is set all the same,
// as the dialog has closed.
MemStatus acceptSysDir(const QString& openedWith, const QString& field);

// Writes the pointer file with the `sys_dir` of the store into `folder`
// (the current folder when empty), replacing it whole. On failure the old
// file stays and the failure names the file.
MemStatus writePointerFile(const QString& folder);

// As writePointerFile, a failure going to the error handler (1105) in the
// name of `procedure`.
void writePointerFileOrReport(const QString& folder, const char* procedure);

// Who answers the dialog: given the proposal, the field's text on
// "Gotowe", std::nullopt on "Rezygnacja" or a close. The program shows the
// SysDirDialog; test builds may answer from a script.
using SysDirPrompt = std::function<std::optional<QString>(const QString& proposal)>;
// Replaces the prompt (an empty one brings back the dialog) and returns the
// one it replaces.
SysDirPrompt setSysDirPrompt(SysDirPrompt prompt);

// Opens the dialog with `startFolder` (modal) and answers the field's text
// on "Gotowe", std::nullopt on "Rezygnacja" or a close; it changes nothing
// itself (start-up writes the pointer file once the folder is reached).
std::optional<QString> askSysDir(const QString& startFolder);

// Opens the dialog with `startFolder` (modal). Its results are `sys_dir` and
// the pointer file. A pointer file that cannot be written goes to the error
// handler.
void get_sys_dir(const QString& startFolder);

// The window itself.
class SysDirDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SysDirDialog(const QString& proposal, QWidget* parent = nullptr);
  QString fieldText() const;

  static constexpr const char* kFieldName = "pole_folder";
  static constexpr const char* kBrowseName = "bt_przegladaj";
  static constexpr const char* kAcceptName = "bt_gotowe";
  static constexpr const char* kCancelName = "bt_rezygnacja";

 private:
  void browse();
  QLineEdit* field_;
};

}  // namespace till::framework
