// The scripted Ui: what tests of windows lean on. It must record faithfully,
// answer in script order, and make every unscripted prompt a failure.

#include "platform/ui/scripted_ui.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using till::ui::Button;
using till::ui::Buttons;
using till::ui::Icon;
using till::ui::ScriptedUi;

// Collects failures instead of failing, for the tests of failing.
struct Failures {
  std::vector<std::string> seen;
  ScriptedUi::FailureHandler handler() {
    return [this](const std::string& what) { seen.push_back(what); };
  }
};

TEST(ScriptedUi, TimedMessagesAreRecordedAndCloseWithTheirDefault) {
  ScriptedUi ui([](const std::string& what) { ADD_FAILURE() << what; });
  EXPECT_EQ(ui.message("Zapisano.\rDzi\xEAkuj\xEA.", "Gotowe", Icon::Information, Buttons::Ok, 4s), Button::Ok);
  // Several buttons but a time-out: the user may let it close by itself.
  EXPECT_EQ(ui.message("Drukowa\xE6?", "", Icon::Question, Buttons::YesNoCancel, 3s, Button::No), Button::No);

  ASSERT_EQ(ui.calls().size(), 2u);
  const auto& first = ui.calls()[0];
  EXPECT_EQ(first.kind, ScriptedUi::Kind::Message);
  EXPECT_EQ(first.text, "Zapisano.\rDzi\xEAkuj\xEA.");
  EXPECT_EQ(first.title, "Gotowe");
  EXPECT_EQ(first.icon, Icon::Information);
  EXPECT_EQ(first.buttons, Buttons::Ok);
  EXPECT_EQ(first.timeout, std::chrono::milliseconds(4000));
  const auto& second = ui.calls()[1];
  EXPECT_EQ(second.buttons, Buttons::YesNoCancel);
  EXPECT_EQ(second.defaultButton, Button::No);
  EXPECT_EQ(second.timeout, std::chrono::milliseconds(3000));
}

TEST(ScriptedUi, QuestionsAndChoicesAreAnsweredInScriptOrder) {
  ScriptedUi ui([](const std::string& what) { ADD_FAILURE() << what; });
  ui.answerQuestion(true).answerMessage(Button::Retry).answerQuestion(false);

  EXPECT_TRUE(ui.question("Usun\xB9\xE6 z listy?", "Jeste\x9C pewien?", Icon::Question));
  // A one-button box takes no scripted answer, even one of its kind.
  EXPECT_EQ(ui.message("Nic z tego...", "", Icon::Warning, Buttons::Ok), Button::Ok);
  // A timed choice takes the scripted answer: the user was quicker.
  EXPECT_EQ(ui.message("Drukarka nie odpowiada.", "", Icon::Warning, Buttons::RetryCancel, 5s), Button::Retry);
  EXPECT_FALSE(ui.question("Na pewno?", "", Icon::Question));
  EXPECT_EQ(ui.pendingAnswers(), 0u);

  ASSERT_EQ(ui.calls().size(), 4u);
  EXPECT_EQ(ui.calls()[0].kind, ScriptedUi::Kind::Question);
  EXPECT_EQ(ui.calls()[0].title, "Jeste\x9C pewien?");
  EXPECT_EQ(ui.calls()[3].text, "Na pewno?");
}

TEST(ScriptedUi, EveryUnscriptedPromptFailsAndRefuses) {
  struct Case {
    const char* name;
    std::function<bool(ScriptedUi&)> refused;  // true when the answer is a refusal
  };
  const Case cases[] = {
      {"question", [](ScriptedUi& ui) { return !ui.question("Kasowa\xE6?", "Uwaga", Icon::Question); }},
      {"choice without time-out",
       [](ScriptedUi& ui) { return ui.message("Zapisa\xE6?", "", Icon::Question, Buttons::YesNoCancel) == Button::Cancel; }},
      {"phrase", [](ScriptedUi& ui) { return !ui.askPhrase({.title = "Korekta", .text = "has\xB3o"}); }},
      {"folder", [](ScriptedUi& ui) { return !ui.pickFolder("/tmp", "Folder danych"); }},
      {"file", [](ScriptedUi& ui) { return !ui.pickFile({.title = "Plik"}); }},
      {"printer", [](ScriptedUi& ui) { return !ui.choosePrinter("Wydruk"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Failures failures;
    {
      ScriptedUi ui(failures.handler());
      EXPECT_TRUE(c.refused(ui));
    }
    ASSERT_EQ(failures.seen.size(), 1u);
    EXPECT_NE(failures.seen[0].find("unexpected"), std::string::npos) << failures.seen[0];
  }
  // The failure names the prompt so that the test log shows what came.
  Failures failures;
  {
    ScriptedUi ui(failures.handler());
    ui.question("Kasowa\xE6 dokument?", "Uwaga", Icon::Question);
  }
  ASSERT_EQ(failures.seen.size(), 1u);
  EXPECT_NE(failures.seen[0].find("Kasować dokument?"), std::string::npos) << failures.seen[0];
}

TEST(ScriptedUi, AnswerOfAnotherKindOrNeverAskedForFails) {
  Failures failures;
  {
    ScriptedUi ui(failures.handler());
    ui.answerFolder(std::filesystem::path("/tmp"));
    EXPECT_FALSE(ui.question("Kontynuowa\xE6?", "", Icon::Question));  // the folder answer is not a Yes
    EXPECT_EQ(ui.pendingAnswers(), 1u);
  }
  ASSERT_EQ(failures.seen.size(), 2u);
  EXPECT_NE(failures.seen[0].find("folder picker"), std::string::npos) << failures.seen[0];
  EXPECT_NE(failures.seen[1].find("never asked for"), std::string::npos) << failures.seen[1];

  failures.seen.clear();
  {
    ScriptedUi ui(failures.handler());
    ui.answerMessage(Button::Retry);
    EXPECT_EQ(ui.message("Zapisa\xE6?", "", Icon::Question, Buttons::YesNo), Button::No);
  }
  ASSERT_EQ(failures.seen.size(), 1u);
  EXPECT_NE(failures.seen[0].find("not on the"), std::string::npos) << failures.seen[0];
}

TEST(ScriptedUi, RefusedPhraseKeepsThePromptOpenForTheNextAnswer) {
  ScriptedUi ui([](const std::string& what) { ADD_FAILURE() << what; });
  till::ui::PhraseRequest request{.title = "Korekta", .text = "Wpisz has\xB3o"};
  request.accepts = [](const std::string& typed) { return typed.rfind("TAK", 0) == 0; };

  ui.answerPhrase("TA").answerPhrase("TAK!").answerPhrase("zle").answerPhrase(std::nullopt);
  EXPECT_EQ(ui.askPhrase(request), std::optional<std::string>("TAK!"));
  EXPECT_EQ(ui.askPhrase(request), std::nullopt);
  EXPECT_EQ(ui.pendingAnswers(), 0u);
  ASSERT_EQ(ui.calls().size(), 2u);
  EXPECT_EQ(ui.calls()[0].kind, ScriptedUi::Kind::Phrase);
  EXPECT_EQ(ui.calls()[0].text, "Wpisz has\xB3o");
}

TEST(ScriptedUi, PickersAnswerFromScriptAndRecordTheirRequest) {
  ScriptedUi ui([](const std::string& what) { ADD_FAILURE() << what; });
  ui.answerFolder(std::filesystem::path("/dane/kasa"))
      .answerFile(std::nullopt)
      .answerPrinter(std::string("HP1"));
  EXPECT_EQ(ui.pickFolder("/dane", "Folder danych"), std::optional<std::filesystem::path>("/dane/kasa"));
  const auto filters = till::ui::parseFileFilters("Pliki graficzne:JPG,BMP");
  EXPECT_EQ(ui.pickFile({.title = "Zmiana pliku ze zdj\xEA" "ciem", .startFolder = "/dane", .filters = filters}),
            std::nullopt);
  EXPECT_EQ(ui.choosePrinter("Wydruk"), std::optional<std::string>("HP1"));

  ASSERT_EQ(ui.calls().size(), 3u);
  EXPECT_EQ(ui.calls()[0].text, "/dane");
  EXPECT_EQ(ui.calls()[0].title, "Folder danych");
  EXPECT_EQ(ui.calls()[1].filters, filters);
}

TEST(ScriptedUi, WaitTextIsReplacedAndCleared) {
  ScriptedUi ui([](const std::string& what) { ADD_FAILURE() << what; });
  EXPECT_FALSE(ui.waitText());
  ui.showWait("Inicjowanie, czekaj...");
  ui.showWait("Analiza, czekaj...");
  EXPECT_EQ(ui.waitText(), std::optional<std::string>("Analiza, czekaj..."));
  ui.clearWait();
  EXPECT_FALSE(ui.waitText());
  ASSERT_EQ(ui.calls().size(), 3u);
  EXPECT_EQ(ui.calls()[2].kind, ScriptedUi::Kind::WaitCleared);
}

}  // namespace
