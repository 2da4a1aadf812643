/*
 * Derives the default and escape answers of a box from its button list, parses file filter texts,
 * and keeps the pointer to the Ui in use. current() gives the installed Ui, or a fallback that
 * refuses prompts and prints messages to stderr.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/cp1250.h"

namespace till::ui {

// The order matters: defaultOf takes the first button when the caller's wish is absent or not in
// the set.
std::vector<Button> buttonsOf(Buttons set) {
  switch (set) {
    case Buttons::Ok: return {Button::Ok};
    case Buttons::OkCancel: return {Button::Ok, Button::Cancel};
    case Buttons::YesNo: return {Button::Yes, Button::No};
    case Buttons::YesNoCancel: return {Button::Yes, Button::No, Button::Cancel};
    case Buttons::RetryCancel: return {Button::Retry, Button::Cancel};
    case Buttons::AbortRetryIgnore: return {Button::Abort, Button::Retry, Button::Ignore};
  }
  return {Button::Ok};
}

Button defaultOf(Buttons set, std::optional<Button> wanted) {
  const auto all = buttonsOf(set);
  if (wanted && std::find(all.begin(), all.end(), *wanted) != all.end()) return *wanted;
  return all.front();
}

// Cancel is tried before No, so YesNoCancel gives Cancel and YesNo gives No. AbortRetryIgnore has
// neither and gives std::nullopt, for which the caller needs its own choice.
std::optional<Button> escapeOf(Buttons set) {
  const auto all = buttonsOf(set);
  for (Button b : {Button::Cancel, Button::No})
    if (std::find(all.begin(), all.end(), b) != all.end()) return b;
  if (set == Buttons::Ok) return Button::Ok;
  return std::nullopt;
}

namespace {

// The result is a view into the same characters, so it lives only as long as they do.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Empty pieces are kept: "a,,b" gives three parts and an empty text gives one, so callers must
// skip the blanks themselves.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

}  // namespace

// "Images: .png, jpg; txt" gives two filters: "Images" with png and jpg, and "txt" with txt,
// described by its own extension.
std::vector<FileFilter> parseFileFilters(std::string_view text) {
  std::vector<FileFilter> filters;
  for (std::string_view group : split(text, ';')) {
    std::string_view description;
    std::string_view list = group;
    // Only the first colon separates the description; without one the whole group is the extension
    // list.
    if (const auto colon = group.find(':'); colon != std::string_view::npos) {
      description = trimmed(group.substr(0, colon));
      list = group.substr(colon + 1);
    }
    FileFilter f;
    for (std::string_view ext : split(list, ',')) {
      ext = trimmed(ext);
      // One leading dot is dropped, so ".png" and "png" are equal; a lone "." becomes empty and is
      // skipped.
      if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
      if (!ext.empty()) f.extensions.emplace_back(ext);
    }
    // A group without extensions, such as the one after a trailing ';', yields no filter.
    if (f.extensions.empty()) continue;
    if (description.empty()) {
      for (const auto& e : f.extensions) f.description += (f.description.empty() ? "" : ",") + e;
    } else {
      f.description = std::string(description);
    }
    filters.push_back(std::move(f));
  }
  return filters;
}

// A Ui without a print dialog of its own falls back to its printer prompt; the QPrinter stays
// untouched and the page count is unused.
std::optional<std::string> Ui::printDialog(QPrinter&, const std::string& title, int) {
  return choosePrinter(title);
}

namespace {

// Used before the program installs its Ui (or in a tool without one):
// nothing is confirmed, nothing is chosen.
class FallbackUi final : public Ui {
 public:
  void showWait(const std::string&) override {}
  void clearWait() override {}
  std::optional<std::string> askPhrase(const PhraseRequest&) override { return std::nullopt; }
  std::optional<std::filesystem::path> pickFolder(const std::filesystem::path&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> pickFile(const FileRequest&) override { return std::nullopt; }
  std::optional<std::string> choosePrinter(const std::string&) override { return std::nullopt; }

 protected:
  Button showMessage(const std::string& text, const std::string& title, Icon, Buttons buttons, Timeout,
                 std::optional<Button>) override {
    std::fprintf(stderr, "%s: %s\n", cp1250::toUtf8(title).c_str(), cp1250::toUtf8(text).c_str());
    // For AbortRetryIgnore, which has no escape answer, this gives Abort.
    return escapeOf(buttons).value_or(buttonsOf(buttons).front());
  }
  bool askQuestion(const std::string& text, const std::string& title, Icon) override {
    std::fprintf(stderr, "%s: %s (no)\n", cp1250::toUtf8(title).c_str(), cp1250::toUtf8(text).c_str());
    return false;
  }
};

// Built on first use, so it is ready even if called while other static objects are being
// initialised.
FallbackUi& fallback() {
  static FallbackUi f;
  return f;
}

// Not owned: install() never deletes a Ui, so whoever installed one must take it out before
// destroying it.
Ui* g_installed = nullptr;

}  // namespace

Ui& current() { return g_installed ? *g_installed : fallback(); }

// Returns the previous Ui so the caller can put it back later; installing nullptr brings the
// fallback into use again.
Ui* install(Ui* ui) {
  Ui* previous = g_installed;
  g_installed = ui;
  return previous;
}

}  // namespace till::ui
