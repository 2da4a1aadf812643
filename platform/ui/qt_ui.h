#pragma once
// The Ui the program installs at start: Qt dialogs.
//
// Message boxes are modal, always show their texts as plain text (a text
// holding markup shows the markup), and a box with a time-out closes itself
// with its default answer. Every box, prompt and picker opens above every
// window of the program: it stands on the topmost shown one (never on a
// window that only shows something, such as the splash), stays on top
// itself, takes the focus, lies wholly on the screen and is at least as
// wide as its title needs. The wait text takes neither the focus nor
// clicks and never covers a window's menu bar. Constructing a QtUi
// installs the window rules (window_rules.h) and Qt's Polish texts. Texts arrive as Windows-1250 bytes and are
// converted here; CR, CR LF and LF all break lines. Typed answers go back as
// Windows-1250 ('?' for a character the code page lacks). Needs a
// QApplication; every routine runs on the GUI thread and leaves no window
// behind except the wait text, which clearWait (or the QtUi's end) removes.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>

#include "platform/ui/ui.h"

class QLabel;

namespace till::ui {

// A Windows-1250 text as a box shows it: Unicode, every line break a "\n".
QString boxText(std::string_view cp1250);

class QtUi final : public Ui {
 public:
  // Where the printer prompt's list comes from: the printers' names and
  // the one to preselect.
  struct PrinterList {
    QStringList names;
    QString preferred;
  };
  using PrinterSource = std::function<PrinterList()>;

  // `printers` empty: the printers installed on this machine (QPrinterInfo).
  explicit QtUi(PrinterSource printers = {});
  ~QtUi() override;
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;

  void showWait(const std::string& text) override;
  void clearWait() override;
  std::optional<std::string> askPhrase(const PhraseRequest& request) override;
  std::optional<std::filesystem::path> pickFolder(const std::filesystem::path& start,
                                                  const std::string& caption) override;
  std::optional<std::filesystem::path> pickFile(const FileRequest& request) override;
  std::optional<std::string> choosePrinter(const std::string& title) override;
  // Qt's print dialog, on the topmost window of the program. With no
  // printer installed it says so and starts on a PDF file named after the
  // document in the home folder (unless the printer names a file already).
  std::optional<std::string> printDialog(QPrinter& printer, const std::string& title, int pageCount) override;

  // Object names tests and style sheets find the windows by.
  static constexpr const char* kWaitName = "tillWaitText";
  static constexpr const char* kPhraseEditName = "tillPhraseEdit";
  static constexpr const char* kPrinterListName = "tillPrinterList";
  // The line both printer prompts show when no printer is installed (UTF-8);
  // the print dialog then starts on a PDF file in the home folder.
  static constexpr const char* kNoPrinterName = "tillNoPrinter";
  static constexpr const char* kNoPrinterText = "Na tym komputerze nie zainstalowano żadnej drukarki.";
  // A window with this property set true only shows something and may go
  // away by itself (the splash): no box stands on it.
  static constexpr const char* kPassiveWindow = "tillPassiveWindow";

 protected:
  Button showMessage(const std::string& text, const std::string& title, Icon icon, Buttons buttons, Timeout timeout,
                     std::optional<Button> defaultButton) override;
  bool askQuestion(const std::string& text, const std::string& title, Icon icon) override;

 private:
  PrinterSource printers_;
  QPointer<QLabel> wait_;
};

}  // namespace till::ui
