// The help window: its topics, the text for an unknown code, and one help
// window open at a time.

#include "common/help_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <set>

#include "platform/base/cp1250.h"
#include "tests/support/sandbox.h"

using namespace till;
using namespace till::help;

namespace {

// Exercises the help texts at two levels. The plain tests call helpTopics and helpFor directly and
// compare byte strings, while the HelpWindows fixture opens real windows through pnx_help and
// reads them back as QStrings. The fixture makes sure of the application object before a widget is
// created and deletes a window left open, so that one test cannot leak its window into the next.
// Tests that expect a window to be destroyed deliver the deferred deletes themselves before they
// look at their QPointer.
void ensureApp() { testsupport::ensureApp("test_common"); }

// Expected texts with Polish letters go through this, since helpFor returns CP1250 bytes and these
// literals are UTF-8; plain ASCII texts compare equal without it.
std::string cp(const char* utf8) { return cp1250::fromUtf8(utf8); }

class HelpWindows : public ::testing::Test {
 protected:
  void SetUp() override { ensureApp(); }
  void TearDown() override {
    // Deleting directly, not closing, means the window is gone at once; the pointer is empty when
    // the test has already closed it.
    if (QPointer<HelpWindow> w = openHelpWindow()) delete w.data();
    QApplication::processEvents();
  }
};

}  // namespace

TEST(HelpTopics, EighteenTopicsEachOpeningWithAnEmptyLineAndAHeading) {
  const auto& topics = helpTopics();
  ASSERT_EQ(topics.size(), 18u);
  std::set<std::string> codes;
  for (const HelpTopic& t : topics) {
    SCOPED_TRACE(t.code);
    codes.insert(t.code);
    EXPECT_FALSE(t.title.empty());
    // Stops the test on a short text, because the lines below read its first three bytes.
    ASSERT_GT(t.text.size(), 4u);
    EXPECT_EQ(t.text.substr(0, 2), "\r\n");
    EXPECT_NE(t.text[2], ' ');
  }
  // Together with the size check above, this proves that no code occurs twice.
  EXPECT_EQ(codes.size(), 18u);
  EXPECT_EQ(helpFor("ABC").title, cp("Analizator stanów optymalnych"));
  EXPECT_EQ(helpFor("ABCXYZ").title, helpFor("ABC").title);
  // These two codes share a title, so only the text can tell which topic was found.
  EXPECT_NE(helpFor("ABCXYZ").text, helpFor("ABC").text);
}

TEST(HelpTopics, TheRightsTopicListsEveryLetterAndNamesNoIdentifier) {
  const HelpContent h = helpFor("HASLA");
  EXPECT_EQ(h.title, cp("Definiowanie indentyfikatorów i uprawnień"));
  for (const char* line : {"A - administrator", "D - kierownik (dyspozytor)", "K - kasjer", "KL - obsługa klientów (PNX)",
                           "G - gwarancje (WKX)", "U - uczeń"})
    EXPECT_NE(h.text.find(cp(line)), std::string::npos) << line;
  EXPECT_EQ(h.text.find("Jt7d"), std::string::npos);
}

TEST(HelpTopics, TheCashDeskTopicHasASectionPerWorkingPage) {
  const HelpContent z = helpFor("ZORU");
  EXPECT_EQ(z.title, cp("Obsługa modułu kasowego"));
  for (const char* heading : {"STRONA WPŁAT I WYPŁAT", "STRONA INNYCH OPERACJI KASOWYCH", "STRONA ROZLICZEŃ"})
    EXPECT_NE(z.text.find(cp(heading)), std::string::npos) << heading;
}

TEST(HelpTopics, CodesAreComparedExactly) {
  // "ZORU " and "zoru" differ from a real code by a blank and by case, and "HAS" is the start of
  // HASLA, so trimming, case folding or prefix matching in the lookup would fail here.
  for (const char* code : {"kasa", "ZORU ", "zoru", "HAS", ""}) {
    SCOPED_TRACE(code);
    const HelpContent c = helpFor(code);
    EXPECT_EQ(c.title, "");
    EXPECT_EQ(c.text, "Brak informacji na podany temat...");
  }
}

TEST_F(HelpWindows, ShowsTheTopicUnderItsTitle) {
  QPointer<HelpWindow> w = pnx_help("HASLA");
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Informacje pomocnicze"));
  EXPECT_EQ(w->title(), QStringLiteral("Definiowanie indentyfikatorów i uprawnień"));
  EXPECT_TRUE(w->text().contains(QStringLiteral("K - kasjer")));
  EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);

  QPointer<HelpWindow> u = pnx_help("NIEZNANY");
  EXPECT_TRUE(u->title().isEmpty());
  EXPECT_EQ(u->text(), QStringLiteral("Brak informacji na podany temat..."));
}

TEST_F(HelpWindows, ASecondOpeningReplacesTheFirstWindow) {
  QPointer<HelpWindow> first = pnx_help("ZORU");
  // Marks the first window's text, so that a reused text box could be told from a freshly filled
  // one at the end.
  first->findChild<QPlainTextEdit*>(QStringLiteral("pole_info"))->setPlainText(QStringLiteral("moje notatki"));
  QPointer<HelpWindow> second = pnx_help("HASLA");
  QApplication::processEvents();
  // Deferred deletes are not carried out by processEvents outside a running event loop; they have
  // to be sent by type.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(openHelpWindow(), second);
  int helpWindows = 0;
  // topLevelWidgets also lists hidden windows, so an old window that was merely hidden would be
  // counted.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<HelpWindow*>(w)) ++helpWindows;
  EXPECT_EQ(helpWindows, 1);

  QPointer<HelpWindow> again = pnx_help("ZORU");  // what was typed is gone
  EXPECT_FALSE(again->text().contains(QStringLiteral("moje notatki")));
}

TEST_F(HelpWindows, EscInTheTextBoxClosesTheWindow) {
  QPointer<HelpWindow> w = pnx_help("ZORU");
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the text box and not to the window, so the test fails if the box keeps Esc to
  // itself.
  QApplication::sendEvent(w->findChild<QPlainTextEdit*>(QStringLiteral("pole_info")), &esc);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(w);
  EXPECT_FALSE(openHelpWindow());
}
