// The typed-phrase confirmation, the administrator identification and the
// rest of the small-dialog group, answered through the Ui service (a
// script, and once the real prompt on an off-screen display).

#include "framework/family/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "framework/settings/globals.h"
#include "framework/settings/install_settings.h"
#include "platform/tables/table.h"
#include "platform/ui/qt_ui.h"
#include "platform/ui/scripted_ui.h"
#include "tests/framework_settings/framework_fixture.h"

using namespace till;
using namespace till::framework;
using namespace fwtest;

namespace {

class Dialogs : public Run {
 protected:
  void SetUp() override {
    Run::SetUp();
    ui_.setFailureHandler(till::testsupport::failTest);
  }
  std::vector<ui::ScriptedUi::Call> prompts() const {
    std::vector<ui::ScriptedUi::Call> out;
    for (const auto& c : ui_.calls())
      if (c.kind == ui::ScriptedUi::Kind::Phrase) out.push_back(c);
    return out;
  }
  ui::ScriptedUi ui_;
  ui::ScopedInstall installed_{ui_};
};

struct PhraseCase {
  const char* what;
  const char* phrase;  // UTF-8
  const char* typed;   // UTF-8
  bool confirmed;
};

class Phrase : public ::testing::TestWithParam<PhraseCase> {};

}  // namespace

TEST_P(Phrase, IsConfirmedByItsFirstCharactersInAnyCase) {
  const PhraseCase& c = GetParam();
  EXPECT_EQ(phraseConfirmed(cp(c.typed), cp(c.phrase)), c.confirmed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Phrase,
    ::testing::Values(PhraseCase{"FurtherCharacters", "USUN", "usun123", true},
                      PhraseCase{"LastCharacterMissing", "USUN", "USU", false},
                      PhraseCase{"OtherCase", "Mokry parasolek", "MOKRY PARASOLEK", true},
                      PhraseCase{"PolishLetters", "ZAŻÓŁĆ", "zażółć", true},
                      PhraseCase{"BlankInsteadOfLetter", "USUN", "USU ", false},
                      PhraseCase{"EmptyPhraseEmptyText", "", "", true},
                      PhraseCase{"EmptyPhraseAnyText", "", "cokolwiek", true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Dialogs, AShortPhraseKeepsThePromptOpenUntilTheWholePhraseIsTyped) {
  ui_.answerPhrase("USU").answerPhrase("usun123");
  EXPECT_TRUE(tak_nie("Kasowanie dokumentu", std::string("USUN")));
  EXPECT_TRUE(globals::logical("glob_tak"));
  EXPECT_EQ(ui_.pendingAnswers(), 0u);
  ASSERT_EQ(prompts().size(), 1u);  // one prompt, typed into twice
  EXPECT_EQ(prompts()[0].title, "Kasowanie dokumentu");
  EXPECT_EQ(prompts()[0].text, cp("Jeśli chcesz to zrobić to musisz wpisać poniżej (bez błędów) specjalne hasło..."));
}

TEST_F(Dialogs, ACancelAfterAConfirmationLeavesTheAnswerFalse) {
  ui_.answerPhrase("USUN").answerPhrase("USU").answerPhrase(std::nullopt);
  EXPECT_TRUE(tak_nie("Pierwsza", std::string("USUN")));
  EXPECT_FALSE(tak_nie("Druga", std::string("USUN")));
  EXPECT_FALSE(globals::logical("glob_tak"));
}

TEST_F(Dialogs, TheCorrectionPhraseIsCheckedAgainstItsHash) {
  writeAll(install_, "[secrets]\ncorrection_phrase = Zielony parasol\n");
  setInstallSettings(InstallSettings::load(QString::fromStdString(install_.string())));
  // The shipped phrase and a short text leave the prompt open.
  ui_.answerPhrase("MOKRY PARASOLEK").answerPhrase("zielony").answerPhrase("ZIELONY PARASOL i dalej");
  EXPECT_TRUE(tak_nie("Zmiana numeru faktury",
                      [](std::string_view t) { return installSettings().acceptsCorrectionPhrase(t); }));
}

TEST_F(Dialogs, TheAdministratorIsIdentifiedByTheInstallationsIdentifier) {
  writeAll(install_, "[secrets]\nline_haslo = Ab12cd34\n");
  setInstallSettings(InstallSettings::load(QString::fromStdString(install_.string())));
  struct Case {
    std::optional<std::string> typed;
    const char* isOk;
  };
  const Case cases[] = {{"ab12cd34", "X"}, {" AB12CD34 ", "X"}, {"ab12cd34zz", ""}, {"ab12cd3", ""},
                        {"Jt7d", ""},     {"", ""},           {std::nullopt, ""}};
  for (const Case& c : cases) ui_.answerPhrase(c.typed);
  for (const Case& c : cases) EXPECT_EQ(has_og(), c.isOk) << c.typed.value_or("<Esc>");
  ASSERT_FALSE(prompts().empty());
  EXPECT_EQ(prompts()[0].title, "Logowanie");
  EXPECT_EQ(prompts()[0].text, "Identyfikator administratora");
}

TEST_F(Dialogs, AFreshInstallationChoosesItsIdentifierAtTheFirstIdentification) {
  setInstallSettings(InstallSettings::load(QString::fromStdString(install_.string())));
  // Too short, the shipped one, a repetition that differs, then a good one.
  ui_.answerPhrase("krotki")
      .answerPhrase("Jt7d")
      .answerPhrase("NOWY-ADMIN")
      .answerPhrase("NOWY-ADMIM")
      .answerPhrase("NOWY-ADMIN")
      .answerPhrase("NOWY-ADMIN");
  EXPECT_EQ(has_og(), "X");
  EXPECT_EQ(installSettings().state(SecretKind::AdminId), SecretState::Chosen);
  const std::string ini = readAll(install_);
  EXPECT_NE(ini.find("line_haslo = $argon2id$"), std::string::npos);
  EXPECT_EQ(ini.find("NOWY"), std::string::npos);
  // From then on it is asked for; a cancelled choice opened nothing.
  ui_.answerPhrase("nowy-admin").answerPhrase("Jt7d");
  EXPECT_EQ(has_og(), "X");
  EXPECT_EQ(has_og(), "");
}

TEST_F(Dialogs, ACancelledChoiceOpensNothingAndStoresNothing) {
  setInstallSettings(InstallSettings::load(QString::fromStdString(install_.string())));
  ui_.answerPhrase("NOWY-ADMIN").answerPhrase(std::nullopt);
  EXPECT_EQ(has_og(), "");
  EXPECT_FALSE(fs::exists(install_));
  EXPECT_EQ(installSettings().state(SecretKind::AdminId), SecretState::NotChosen);
}

TEST_F(Dialogs, HeaderLineJoinsTheTrimmedAddressLines) {
  EXPECT_EQ(firm_header(), std::string(8, ' '));
  globals::setText("line_adr1", "  Firma ");
  globals::setText("line_adr2", "ul. Polna 1 ");
  globals::setText("line_adr3", " Opole");
  EXPECT_EQ(firm_header(), "   Firma   ul. Polna 1  Opole");
}

TEST_F(Dialogs, SupplierCardReadsWhatTheRegisterHasAndLeavesTheRestEmpty) {
  std::unique_ptr<tables::Table> t;
  ASSERT_TRUE(tables::Table::createCursor({{"KOD", 'N', 6, 0}, {"NAZWA", 'C', 15, 0}, {"STAT_ACC", 'C', 1, 0}}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("KOD", Value::number(Decimal::fromInt(42))));
  ASSERT_TRUE(t->replace("NAZWA", Value::text("Hurt")));
  SupplierCard c = show_short_dst(*t);
  EXPECT_EQ(c.nazwa, "Hurt");
  EXPECT_EQ(c.kod, "  42");
  EXPECT_EQ(c.miasto, "");
  EXPECT_EQ(c.deleteCaption, cp("Usuń"));
  ASSERT_TRUE(t->replace("STAT_ACC", Value::text("A")));
  EXPECT_EQ(show_short_dst(*t).deleteCaption, cp("Przywróć"));
}

// The real prompt: a refused text leaves the window open with that text in
// its field; the whole phrase typed after it closes it.
TEST_F(Dialogs, TheRealPromptStaysOpenWithTheTextTypedSoFar) {
  till::testsupport::ensureApp("test_framework_database");
  ui::QtUi qt;
  ui::ScopedInstall real(qt);

  std::string seenAfterRefusal;
  bool stillOpen = false;
  int step = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    auto* edit = dlg->findChild<QLineEdit*>(QString::fromLatin1(ui::QtUi::kPhraseEditName));
    QPushButton* accept = nullptr;
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Gotowe")) accept = b;
    if (!edit || !accept) return;
    if (step == 0) {
      edit->setText(QStringLiteral("USU"));
      accept->click();
      step = 1;
    } else if (step == 1) {
      stillOpen = dlg->isVisible();
      seenAfterRefusal = edit->text().toStdString();
      edit->setText(edit->text() + QStringLiteral("N"));
      accept->click();
      step = 2;
    }
  });
  timer.start(20);
  EXPECT_TRUE(tak_nie("Kasowanie dokumentu", std::string("USUN")));
  timer.stop();
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(seenAfterRefusal, "USU");
  EXPECT_EQ(step, 2);
}
