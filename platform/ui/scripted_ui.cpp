/*
 * Each prompt follows the same path: it builds a Call, appends it to calls_, then asks take() for
 * the front of script_. Recording comes first, so a prompt that fails is still in the log. The
 * answer methods fill script_ from the back, and take() empties it from the front. fail() may
 * return, so the prompts need a result for the case where take() gives nothing.
 */
#include "platform/ui/scripted_ui.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QPrinter>

#include "platform/base/cp1250.h"

namespace till::ui {
namespace {

const char* kindName(ScriptedUi::Kind k) {
  switch (k) {
    case ScriptedUi::Kind::Message: return "message";
    case ScriptedUi::Kind::Question: return "question";
    case ScriptedUi::Kind::WaitShown: return "wait text";
    case ScriptedUi::Kind::WaitCleared: return "wait cleared";
    case ScriptedUi::Kind::Phrase: return "phrase prompt";
    case ScriptedUi::Kind::Folder: return "folder picker";
    case ScriptedUi::Kind::File: return "file picker";
    case ScriptedUi::Kind::Printer: return "printer prompt";
    case ScriptedUi::Kind::PrintDialog: return "print dialog";
  }
  // Reached only by a value outside the enumerators; with no default label, a compiler can warn
  // when a new Kind lacks a case.
  return "?";
}

// The call as a failure message can show it (UTF-8).
std::string describe(const ScriptedUi::Call& c) {
  std::string s = kindName(c.kind);
  s += " \"" + cp1250::toUtf8(c.text) + "\"";
  if (!c.title.empty()) s += " titled \"" + cp1250::toUtf8(c.title) + "\"";
  return s;
}

}  // namespace

ScriptedUi::ScriptedUi(FailureHandler onFailure) : onFailure_(std::move(onFailure)) {}

// The handler runs inside a destructor, which is noexcept, so a handler that throws here ends the
// program. Whatever the handler refers to must outlive this object.
ScriptedUi::~ScriptedUi() {
  if (!script_.empty())
    fail(std::to_string(script_.size()) + " scripted answer(s) never asked for, the first for a " +
         kindName(script_.front().kind));
}

void ScriptedUi::setFailureHandler(FailureHandler onFailure) { onFailure_ = std::move(onFailure); }

// With a handler set, control comes back to the caller, which must then return its refusal answer;
// without one, this never returns.
void ScriptedUi::fail(const std::string& what) {
  if (onFailure_) {
    onFailure_(what);
    return;
  }
  std::fprintf(stderr, "ScriptedUi: %s\n", what.c_str());
  std::abort();
}

ScriptedUi& ScriptedUi::answerQuestion(bool yes) {
  // The kind and the type of the value must agree: the prompts read the value with std::get for
  // their own kind, and a mismatch would throw std::bad_variant_access.
  script_.push_back({Kind::Question, yes});
  return *this;
}
ScriptedUi& ScriptedUi::answerMessage(Button button) {
  // The button is not checked here, since the box it will meet is not yet known; showMessage does
  // that.
  script_.push_back({Kind::Message, button});
  return *this;
}
ScriptedUi& ScriptedUi::answerPhrase(std::optional<std::string> typed) {
  script_.push_back({Kind::Phrase, std::move(typed)});
  return *this;
}
ScriptedUi& ScriptedUi::answerFolder(std::optional<std::filesystem::path> folder) {
  script_.push_back({Kind::Folder, std::move(folder)});
  return *this;
}
ScriptedUi& ScriptedUi::answerFile(std::optional<std::filesystem::path> file) {
  script_.push_back({Kind::File, std::move(file)});
  return *this;
}
ScriptedUi& ScriptedUi::answerPrintDialog(std::optional<PrintChoice> choice) {
  script_.push_back({Kind::PrintDialog, std::move(choice)});
  return *this;
}

std::optional<std::string> ScriptedUi::printDialog(QPrinter& printer, const std::string& title, int pageCount) {
  // Without a print dialog answer at the front, even with an empty script, the call is handed on
  // and recorded once, as Kind::Printer. A missing answer is therefore reported as an unexpected
  // printer prompt.
  if (script_.empty() || script_.front().kind != Kind::PrintDialog) return choosePrinter(title);
  // The page count is kept as the call's text: a 12-page document records "12".
  Call call{Kind::PrintDialog, std::to_string(pageCount), title, Icon::None, Buttons::OkCancel, std::nullopt,
            Button::Ok, {}};
  calls_.push_back(call);
  auto a = take(Kind::PrintDialog, call, true);
  if (!a) return std::nullopt;
  const auto& choice = std::get<std::optional<PrintChoice>>(a->value);
  if (!choice) return std::nullopt;
  printer.setCopyCount(choice->copies);
  // A fromPage of 0 leaves the printer's range settings as they were; 2 with toPage 5 selects
  // pages 2 to 5.
  if (choice->fromPage > 0) {
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(choice->fromPage, choice->toPage);
  }
  return choice->printer;
}

ScriptedUi& ScriptedUi::answerPrinter(std::optional<std::string> printer) {
  script_.push_back({Kind::Printer, std::move(printer)});
  return *this;
}

// Only the front is looked at, and a mismatch leaves it in place. With a File answer in front, a
// question fails, yet a later pickFile still gets its answer.
std::optional<ScriptedUi::Answer> ScriptedUi::take(Kind kind, const Call& call, bool required) {
  if (!script_.empty() && script_.front().kind == kind) {
    // Moved out before pop_front, which destroys the element.
    Answer a = std::move(script_.front());
    script_.pop_front();
    return a;
  }
  if (required) {
    std::string what = "unexpected " + describe(call);
    what += script_.empty() ? std::string(" (no answer scripted)")
                            : std::string(" (the script expects a ") + kindName(script_.front().kind) + ")";
    fail(what);
  }
  return std::nullopt;
}

Button ScriptedUi::showMessage(const std::string& text, const std::string& title, Icon icon, Buttons buttons,
                           Timeout timeout, std::optional<Button> defaultButton) {
  // The record holds the default after defaultOf has resolved it, not the one asked for: Retry
  // wanted on a YesNo box is recorded as Yes.
  Call call{Kind::Message, text, title, icon, buttons, timeout, defaultOf(buttons, defaultButton), {}};
  calls_.push_back(call);
  // A one-button box has nothing to choose and takes no answer; a timed
  // box with several takes one when scripted (the user was quicker).
  const bool several = buttonsOf(buttons).size() > 1;
  const bool choice = several && !timeout;
  // For a timed box take() is called with required false, so a front answer of another kind stays
  // queued and no failure is reported.
  if (auto a = several ? take(Kind::Message, call, choice) : std::nullopt) {
    const Button b = std::get<Button>(a->value);
    const auto all = buttonsOf(buttons);
    if (std::find(all.begin(), all.end(), b) != all.end()) return b;
    // The unsuitable answer has already left the script; the box then ends below as if none had
    // been scripted.
    fail("scripted button is not on the " + describe(call));
  }
  // An AbortRetryIgnore box has no escape button, so its default stands in, which is Abort unless
  // the caller wanted another of the three.
  if (choice) return escapeOf(buttons).value_or(call.defaultButton);
  return call.defaultButton;
}

bool ScriptedUi::askQuestion(const std::string& text, const std::string& title, Icon icon) {
  Call call{Kind::Question, text, title, icon, Buttons::YesNo, std::nullopt, Button::Yes, {}};
  calls_.push_back(call);
  if (auto a = take(Kind::Question, call, true)) return std::get<bool>(a->value);
  return false;
}

void ScriptedUi::showWait(const std::string& text) {
  calls_.push_back({Kind::WaitShown, text, {}, Icon::None, Buttons::Ok, std::nullopt, Button::Ok, {}});
  wait_ = text;
}

void ScriptedUi::clearWait() {
  // Recorded even when no wait text is shown, so a test sees every clearing.
  calls_.push_back({Kind::WaitCleared, {}, {}, Icon::None, Buttons::Ok, std::nullopt, Button::Ok, {}});
  wait_.reset();
}

std::optional<std::string> ScriptedUi::askPhrase(const PhraseRequest& request) {
  Call call{Kind::Phrase, request.text, request.title, Icon::None, Buttons::OkCancel, std::nullopt, Button::Ok, {}};
  calls_.push_back(call);
  // The prompt stays open through refused texts, as the real one does.
  while (auto a = take(Kind::Phrase, call, true)) {
    // Each round uses up one answer, while the prompt is recorded once. If "ab" is refused and
    // "abcd" accepted, that makes two answers and one Call. When refusals use up the script, the
    // next take() reports the failure and ends the loop.
    auto typed = std::get<std::optional<std::string>>(a->value);
    if (!typed) return std::nullopt;
    // Without an acceptance test the first typed text is taken, even an empty one.
    if (!request.accepts || request.accepts(*typed)) return typed;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> ScriptedUi::pickFolder(const std::filesystem::path& start,
                                                            const std::string& caption) {
  Call call{Kind::Folder, start.string(), caption, Icon::None, Buttons::OkCancel, std::nullopt, Button::Ok, {}};
  calls_.push_back(call);
  // Two optionals are nested: the outer one, from take(), says whether an answer was scripted, the
  // inner one whether the user picked or cancelled. Only the inner one is returned.
  if (auto a = take(Kind::Folder, call, true)) return std::get<std::optional<std::filesystem::path>>(a->value);
  return std::nullopt;
}

std::optional<std::filesystem::path> ScriptedUi::pickFile(const FileRequest& request) {
  // The filters go into the record too, so a test can check what the picker offered.
  Call call{Kind::File,   request.startFolder.string(), request.title, Icon::None, Buttons::OkCancel,
            std::nullopt, Button::Ok,                   request.filters};
  calls_.push_back(call);
  if (auto a = take(Kind::File, call, true)) return std::get<std::optional<std::filesystem::path>>(a->value);
  return std::nullopt;
}

std::optional<std::string> ScriptedUi::choosePrinter(const std::string& title) {
  Call call{Kind::Printer, {}, title, Icon::None, Buttons::OkCancel, std::nullopt, Button::Ok, {}};
  calls_.push_back(call);
  if (auto a = take(Kind::Printer, call, true)) return std::get<std::optional<std::string>>(a->value);
  return std::nullopt;
}

}  // namespace till::ui
