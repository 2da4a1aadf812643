#pragma once
// A Ui for tests: it shows nothing, records every call in order and answers
// the prompts from a script the test writes beforehand.
//
// The script is one queue; each prompt takes the answer at its front, which
// must be of its own kind. A prompt that finds no answer of its kind (an
// unexpected question, a picker nobody scripted) is a test failure: the
// failure handler is called with a readable description and the prompt
// answers as a refusal (false, std::nullopt, the box's escape answer).
// Answers still queued when the ScriptedUi is destroyed are failures too,
// since the prompt the test expected never came. The library does not
// depend on a test framework: tests set the handler, typically to one that
// calls ADD_FAILURE; without one a failure prints and aborts.
//
// Messages need no script: a box with one button answers it (and never
// takes a scripted answer), and a timed box with several answers its
// default unless a message answer is at the front of the script. Only a box
// that offers a choice and waits for it needs a scripted answer.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/ui.h"

namespace till::ui {

class ScriptedUi final : public Ui {
 public:
  enum class Kind { Message, Question, WaitShown, WaitCleared, Phrase, Folder, File, Printer, PrintDialog };

  // One recorded call. text/title are as passed (Windows-1250); for the
  // pickers text is the start folder and title the caption.
  struct Call {
    Kind kind = Kind::Message;
    std::string text;
    std::string title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Timeout timeout;
    Button defaultButton = Button::Ok;
    std::vector<FileFilter> filters;
  };

  using FailureHandler = std::function<void(const std::string& what)>;

  explicit ScriptedUi(FailureHandler onFailure = {});
  ~ScriptedUi() override;
  ScriptedUi(const ScriptedUi&) = delete;
  ScriptedUi& operator=(const ScriptedUi&) = delete;

  void setFailureHandler(FailureHandler onFailure);

  // The script, in the order the prompts are expected. Each returns *this.
  ScriptedUi& answerQuestion(bool yes);
  ScriptedUi& answerMessage(Button button);
  // One typed text (std::nullopt: cancel). A text the prompt's acceptance
  // test refuses leaves the prompt open, and it takes the next answer, as a
  // user typing again would.
  ScriptedUi& answerPhrase(std::optional<std::string> typed);
  ScriptedUi& answerFolder(std::optional<std::filesystem::path> folder);
  ScriptedUi& answerFile(std::optional<std::filesystem::path> file);
  ScriptedUi& answerPrinter(std::optional<std::string> printer);
  // What the user does in the print dialog (std::nullopt: cancel). A print
  // dialog met with a printer answer at the front takes that answer as its
  // printer, as the printer prompt would.
  struct PrintChoice {
    std::string printer;  // Windows-1250
    int copies = 1;
    int fromPage = 0, toPage = 0;  // 0: every page
  };
  ScriptedUi& answerPrintDialog(std::optional<PrintChoice> choice);

  const std::vector<Call>& calls() const { return calls_; }
  // The wait text shown now, if any.
  const std::optional<std::string>& waitText() const { return wait_; }
  std::size_t pendingAnswers() const { return script_.size(); }

  void showWait(const std::string& text) override;
  void clearWait() override;
  std::optional<std::string> askPhrase(const PhraseRequest& request) override;
  std::optional<std::filesystem::path> pickFolder(const std::filesystem::path& start,
                                                  const std::string& caption) override;
  std::optional<std::filesystem::path> pickFile(const FileRequest& request) override;
  std::optional<std::string> choosePrinter(const std::string& title) override;
  std::optional<std::string> printDialog(QPrinter& printer, const std::string& title, int pageCount) override;

 protected:
  Button showMessage(const std::string& text, const std::string& title, Icon icon, Buttons buttons, Timeout timeout,
                     std::optional<Button> defaultButton) override;
  bool askQuestion(const std::string& text, const std::string& title, Icon icon) override;

 private:
  struct Answer {
    Kind kind;
    std::variant<bool, Button, std::optional<std::string>, std::optional<std::filesystem::path>,
                 std::optional<PrintChoice>>
        value;
  };

  // The front answer when it is of `kind` (removed from the script), else
  // std::nullopt after reporting the failure (when `required`).
  std::optional<Answer> take(Kind kind, const Call& call, bool required);
  void fail(const std::string& what);

  FailureHandler onFailure_;
  std::deque<Answer> script_;
  std::vector<Call> calls_;
  std::optional<std::string> wait_;
};

}  // namespace till::ui
