// What the Ui service shares across implementations: the installed
// Ui and its fallback, default and escape answers, the file type filters.

#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include "platform/ui/scripted_ui.h"

namespace {

using till::ui::Button;
using till::ui::Buttons;
using till::ui::FileFilter;
using till::ui::Icon;

TEST(UiService, WithoutAnInstalledUiEveryPromptIsRefused) {
  auto& ui = till::ui::current();
  EXPECT_FALSE(ui.question("Kasowa\xE6?", "", Icon::Question));
  EXPECT_EQ(ui.message("Zapisa\xE6?", "", Icon::Question, Buttons::YesNoCancel), Button::Cancel);
  EXPECT_EQ(ui.message("Zapisa\xE6?", "", Icon::Question, Buttons::YesNo, std::nullopt, Button::Yes), Button::No);
  EXPECT_EQ(ui.message("Awaria", "", Icon::Critical, Buttons::AbortRetryIgnore), Button::Abort);
  EXPECT_FALSE(ui.askPhrase({}));
  EXPECT_FALSE(ui.choosePrinter(""));
}

TEST(UiService, ScopedInstallReplacesTheUiAndPutsThePreviousBack) {
  till::ui::ScriptedUi outer([](const std::string& what) { ADD_FAILURE() << what; });
  till::ui::ScriptedUi inner([](const std::string& what) { ADD_FAILURE() << what; });
  auto& fallback = till::ui::current();
  {
    till::ui::ScopedInstall a(outer);
    EXPECT_EQ(&till::ui::current(), &outer);
    {
      till::ui::ScopedInstall b(inner);
      till::ui::current().showWait("czekaj...");
    }
    EXPECT_EQ(&till::ui::current(), &outer);
  }
  EXPECT_EQ(&till::ui::current(), &fallback);
  EXPECT_EQ(inner.calls().size(), 1u);
  EXPECT_TRUE(outer.calls().empty());
}

TEST(UiService, DefaultIsTheNamedButtonOfTheSetElseTheFirst) {
  EXPECT_EQ(till::ui::defaultOf(Buttons::YesNoCancel, Button::No), Button::No);
  EXPECT_EQ(till::ui::defaultOf(Buttons::YesNo, std::nullopt), Button::Yes);
  EXPECT_EQ(till::ui::defaultOf(Buttons::OkCancel, Button::Yes), Button::Ok);  // not on the box
  EXPECT_EQ(till::ui::escapeOf(Buttons::YesNo), Button::No);
  EXPECT_EQ(till::ui::escapeOf(Buttons::Ok), Button::Ok);
  EXPECT_EQ(till::ui::escapeOf(Buttons::AbortRetryIgnore), std::nullopt);
}

TEST(UiService, FileFilterTextParsesIntoDescribedGroups) {
  struct Case {
    const char* text;
    std::vector<FileFilter> expected;
  };
  const Case cases[] = {
      {"Teksty i arkusze:DOC,XLS,TXT,PDF;Pliki graficzne:JPG,BMP,TIF",
       {{"Teksty i arkusze", {"DOC", "XLS", "TXT", "PDF"}}, {"Pliki graficzne", {"JPG", "BMP", "TIF"}}}},
      {"JPG", {{"JPG", {"JPG"}}}},
      {" Dane : dbf , .cdx ;; Puste: ", {{"Dane", {"dbf", "cdx"}}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(till::ui::parseFileFilters(c.text), c.expected);
  }
}

}  // namespace
