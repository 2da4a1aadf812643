#pragma once
// The help window shared by the family's programs: one fixed Polish text,
// chosen by a topic code, under a title line. At most one help window is
// open in the program: opening another closes the one open, whichever
// button asked for it.
//
// The topic table is fixed data (18 topics); a code is compared exactly
// (letters, case and length). An unknown code is no error: the window opens
// with an empty title and "Brak informacji na podany temat...". Texts are
// Windows-1250 bytes. GUI thread only; nothing throws.

#include <QPointer>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QPlainTextEdit;

namespace till::help {

struct HelpTopic {
  std::string code;   // "ZORU", "HASLA", ...
  std::string title;  // Windows-1250, shown in the title label
  std::string text;   // Windows-1250, lines separated by CR LF
};

// The 18 topics in the order codes are compared.
const std::vector<HelpTopic>& helpTopics();

// What a window opened with `code` shows: the topic's title and text, or an
// empty title and "Brak informacji na podany temat..." for an unknown code.
struct HelpContent {
  std::string title;
  std::string text;
};
HelpContent helpFor(std::string_view code);

// The window `pnx_help`: caption "Informacje pomocnicze", no close box, the
// title label `lab_opis`, the text box `pole_info` (the user may scroll and
// type; nothing typed is kept) and the button "Koniec". Esc and "Koniec"
// close it; it deletes itself when closed.
class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(std::string_view code, QWidget* parent = nullptr);
  QString title() const;
  QString text() const;
  // "Koniec" and Esc.
  void finish();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* title_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
};

// `pnx_help`: closes the help window that is open (when there is one),
// opens a new one for `code` centred on the screen, modeless, and keeps it
// as the program's help window. Returns the new window.
QPointer<HelpWindow> pnx_help(std::string_view code);

// The help window open now (`help_obj`), or nullptr.
QPointer<HelpWindow> openHelpWindow();

}  // namespace till::help
