#pragma once
// The one way a window talks to the user outside its own controls: message
// boxes (optionally closing themselves), Yes/No questions, the non-modal
// wait text, the typed-phrase prompt, the folder and file pickers and the
// printer prompt.
//
// Windows reach it through till::ui::current(), which the program sets at
// start (QtUi) and tests replace (ScriptedUi). Every routine is called from
// the GUI thread only. Texts are Windows-1250 bytes, as everywhere in the
// program; a CR (char 13) in a text is a line break. Paths are native file
// system paths. Nothing here throws: a refusal, a cancel or a closed window
// is an ordinary answer (false, std::nullopt, the box's default button).

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPrinter;

namespace till::ui {

enum class Icon { None, Information, Warning, Critical, Question };

// The button sets of a message box; the first button listed is the default
// unless the call names another.
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

enum class Button { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// How long a box stays before it closes itself with its default answer;
// std::nullopt: until the user answers.
using Timeout = std::optional<std::chrono::milliseconds>;

// The buttons of a set in the order they are shown.
std::vector<Button> buttonsOf(Buttons set);

// The button a box of `set` answers when it times out or Enter is pressed:
// `wanted` when it belongs to the set, otherwise the set's first button.
Button defaultOf(Buttons set, std::optional<Button> wanted);

// The answer of Esc or of closing the box: Cancel, else No, else Ok for the
// Ok box; std::nullopt for Abort/Retry/Ignore, which needs a button.
std::optional<Button> escapeOf(Buttons set);

// One type filter of the file-open picker: "Pliki graficzne" with
// {"JPG", "BMP"}. Extensions are given without the dot; matching ignores case.
struct FileFilter {
  std::string description{};
  std::vector<std::string> extensions{};
  bool operator==(const FileFilter&) const = default;
};

// Parses the compact filter text the windows state: groups separated by
// ';', each "description:EXT,EXT" or a bare "EXT,EXT" (its description is
// then the extension list itself). Blanks around names are dropped, empty
// groups and empty extensions are skipped; "" gives no filter (all files).
std::vector<FileFilter> parseFileFilters(std::string_view text);

struct FileRequest {
  std::string title{};
  std::filesystem::path startFolder{};  // empty: the current folder
  std::vector<FileFilter> filters{};    // empty: every file
  std::string fileNameCaption{};        // empty: the toolkit's own caption
  std::string acceptCaption{};          // empty: the toolkit's own caption
};

struct PhraseRequest {
  std::string title{};
  std::string text{};
  bool masked = true;  // echo every typed character as '*'
  std::string acceptCaption = "Gotowe";
  std::string cancelCaption = "Rezygnacja";
  // When set, the accept button closes the prompt only when this returns
  // true for the typed text; otherwise the prompt stays open with the text
  // typed so far. Unset: any text (even none) is accepted.
  std::function<bool(const std::string&)> accepts{};
  // At most this many characters can be typed (0: no limit).
  int maxLength = 0;
  // Tab ends the input as the accept button does.
  bool tabAccepts = false;
};

class Ui {
 public:
  virtual ~Ui() = default;

  // A modal box. Returns the button the user pressed; when the time-out
  // passes first it returns the default (see defaultOf). Esc or closing the
  // box answers escapeOf(buttons); a set without one cannot be closed but
  // by a button. An empty title shows the program's name.
  Button message(const std::string& text, const std::string& title, Icon icon = Icon::Information,
                 Buttons buttons = Buttons::Ok, Timeout timeout = std::nullopt,
                 std::optional<Button> defaultButton = std::nullopt) {
    return showMessage(text, title, icon, buttons, timeout, defaultButton);
  }

  // A modal Yes/No box (Yes is the default). True only when the user
  // answered Yes; No, Esc and closing the box give false.
  bool question(const std::string& text, const std::string& title, Icon icon = Icon::Question) {
    return askQuestion(text, title, icon);
  }

  // Shows the non-modal wait text, replacing one already shown; it stays,
  // painted, while the caller works, until clearWait. Takes no input.
  virtual void showWait(const std::string& text) = 0;
  // Removes the wait text; no effect when none is shown.
  virtual void clearWait() = 0;

  // The typed-phrase prompt: the typed text on accept, std::nullopt on
  // cancel or close.
  virtual std::optional<std::string> askPhrase(const PhraseRequest& request) = 0;

  // The folder picker, opened at `start` (or the current folder when it is
  // empty or missing). The chosen folder, or std::nullopt on cancel.
  virtual std::optional<std::filesystem::path> pickFolder(const std::filesystem::path& start,
                                                          const std::string& caption) = 0;

  // The file-open picker: an existing file, or std::nullopt on cancel.
  virtual std::optional<std::filesystem::path> pickFile(const FileRequest& request) = 0;

  // The printer prompt over the installed printers, the system's default
  // one preselected. The chosen printer's name, or std::nullopt on cancel
  // (also when no printer is installed).
  virtual std::optional<std::string> choosePrinter(const std::string& title) = 0;

  // The print dialog over `printer`, which the caller has set up (paper,
  // copies, the document's name, the printer to start from). On OK the
  // printer holds what the user chose in it (copies, pages, the printer's
  // own properties) and the answer is the chosen printer's name
  // (Windows-1250), or "" when the dialog sent the printout to a file; on
  // cancel std::nullopt. `pageCount` bounds the page range (0: not known).
  // This default asks the printer prompt and gives its printer.
  virtual std::optional<std::string> printDialog(QPrinter& printer, const std::string& title, int pageCount);

 protected:
  // What message and question do; they exist so that the default arguments
  // live in one place, whatever type the caller holds.
  virtual Button showMessage(const std::string& text, const std::string& title, Icon icon, Buttons buttons,
                             Timeout timeout, std::optional<Button> defaultButton) = 0;
  virtual bool askQuestion(const std::string& text, const std::string& title, Icon icon) = 0;
};

// The installed Ui. Never fails: before any install it is a fallback that
// writes messages to standard error and refuses every prompt (false,
// std::nullopt, escapeOf the box, else its first button), so that nothing
// goes on that the user never confirmed.
Ui& current();

// Installs `ui` (not owned; it must outlive its installation) and returns
// the one it replaces. nullptr brings back the fallback.
Ui* install(Ui* ui);

// Installs a Ui for the life of a scope (a test, the program's main) and
// puts the previous one back at its end.
class ScopedInstall {
 public:
  explicit ScopedInstall(Ui& ui) : previous_(install(&ui)) {}
  ~ScopedInstall() { install(previous_); }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;

 private:
  Ui* previous_;
};

}  // namespace till::ui
