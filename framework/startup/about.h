#pragma once
// The about window: the program's name, version and date, the maker's block
// ("AUTOR") and web page, the data folder and the installation owner's lines.
// It needs neither a logged user nor the cash module. It is the one place to
// choose another data folder after the first start ("zmień"), which ends the
// program. It closes itself 10 seconds after it opens. Nothing throws.
//
// The maker's block and web page are installation settings, read from the
// section "[about]" of the installation settings file (keys author_name,
// author_mail, author_phone, web_page; UTF-8). Missing keys give empty lines;
// without a web page the link is inactive.

#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

class QPushButton;

namespace till::framework {

struct AboutData {
  QString authorName, authorMail, authorPhone;
  QString webPage;
  // Where the installation settings come from, when a shared workstation
  // needs to hear it: no system-wide file (the account's own file serves),
  // or one that cannot be trusted. Empty with a trusted system-wide file.
  QString installNote;
};

// The "[about]" section of the installation settings file `file`; a missing
// file or section gives empty values.
AboutData readAboutData(const QString& file);
// The same from the installation settings file the run uses.
AboutData aboutData();

class InfoPrg : public QWidget {
  Q_OBJECT
 public:
  // `description`: Windows-1250. `endProgram` ends the program at once
  // (without saving the geometry); "zmień" calls it after it has written the
  // pointer file.
  InfoPrg(const std::string& description, const AboutData& about, std::function<void()> endProgram);

  // "zmień": the data-folder dialog with no start folder, then the pointer
  // file rewritten in the start folder whatever the dialog's answer, then
  // the window closed and the program ended.
  void change();

  QPushButton* linkButton() const { return link_; }

  static constexpr const char* kLinkName = "bt_www";
  static constexpr const char* kChangeName = "bt_zmien";
  static constexpr const char* kBackName = "bt_wroc";
  static constexpr const char* kFolderName = "lab_folder";
  static constexpr const char* kOwnerName = "lab_adres";

 private:
  std::function<void()> end_;
  QPushButton* link_;
  QString url_;
  QTimer autoClose_;
};

// Opens the about window with `description` (modeless, centred, deletes
// itself on close) and answers it.
InfoPrg* info_prg(const std::string& description, std::function<void()> endProgram);

// "Informacje o programie": the about window with "MODUŁ OBSŁUGI STANOWISKA
// KASOWEGO".
InfoPrg* sys_info(std::function<void()> endProgram);

}  // namespace till::framework
