// The biorhythm chart and the agreement of two people's cycles, their
// windows, and the sample letter and page of the test routines.

#include "framework/family/games.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <cmath>
#include <numbers>

#include "tests/framework_text/words_fixture.h"

using namespace till;
using namespace wordstest;

TEST(Biorhythm, OffsetsStartOnTheAxisRiseAfterAndRepeatWithThePeriod) {
  const Date birth = day(1990, 5, 1);
  for (char c : {'F', 'P', 'I'}) EXPECT_DOUBLE_EQ(games::uklad(birth, birth, c), 0);
  EXPECT_LT(games::uklad(birth, birth.addDays(1), 'F'), 0);  // above the axis
  EXPECT_NEAR(games::uklad(birth, birth.addDays(7), 'P'), -150, 1e-9);
  EXPECT_NEAR(games::uklad(birth, birth.addDays(23), 'F'), 0, 1e-9);
  EXPECT_NEAR(games::uklad(birth, birth.addDays(33 * 100), 'I'), 0, 1e-9);
  // Days before the birth come from the same formula, below the axis.
  EXPECT_NEAR(games::uklad(birth, birth.addDays(-1), 'F'), 150 * std::sin(2 * std::numbers::pi / 23), 1e-9);
  EXPECT_EQ(games::uklad(birth, birth.addDays(5), 'X'), 0);
}

TEST(Biorhythm, ChartHasTheAxisAndFiftyDaysWithTheChosenDayMarked) {
  const Date d = day(2023, 3, 14);
  const std::vector<games::Shape> shapes = games::bioChart(d, d, 10, 20, 1000);
  ASSERT_EQ(shapes.size(), 1u + 50 * 4);
  EXPECT_EQ(shapes[0].kind, games::Shape::Kind::Axis);
  EXPECT_EQ(shapes[0].rect, QRectF(10, 180, 1000, 2));
  // Point 20 is the chosen day: three dots on the axis and the tall tick.
  const size_t at = 1 + 19 * 4;
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(shapes[at + k].kind, games::Shape::Kind::Dot);
    EXPECT_DOUBLE_EQ(shapes[at + k].rect.top(), 180);
    EXPECT_DOUBLE_EQ(shapes[at + k].rect.left(), 10 + 20 * 20);
    EXPECT_EQ(shapes[at + k].color, games::cycles()[k].color);
  }
  EXPECT_EQ(shapes[at + 3].rect, QRectF(410, 150, 3, 60));
  EXPECT_EQ(shapes[1 + 3].rect, QRectF(30, 175, 1, 10));
  EXPECT_LT(shapes[at + 4].rect.top(), 180);  // the day after rises
}

TEST(Biorhythm, AgreementOfTwoBirthDates) {
  const Date today = day(2023, 3, 14);
  const auto same = games::agreements(day(1980, 1, 2), day(1980, 1, 2), today);
  EXPECT_EQ(same[0].caption, "Cykl fizyczny - 100 %");
  EXPECT_EQ(same[1].caption, "Cykl psychiczny - 100 %");
  EXPECT_EQ(same[2].caption, "Cykl intelektualny - 100 %");
  for (const auto& a : same) EXPECT_EQ(a.barWidth, 936);

  // Whole psychical periods back, and 14 days more: opposite phases.
  const Date base = today.addDays(-28 * 100);
  EXPECT_EQ(games::agreements(base, base.addDays(-14), today)[1].caption, "Cykl psychiczny -   0 %");
  const auto half = games::agreements(base, base.addDays(-7), today);
  EXPECT_EQ(half[1].caption, "Cykl psychiczny -  50 %");
  EXPECT_EQ(half[1].barWidth, 468);

  // Phases on either side of the half period are folded: 2 and 26 days
  // into the 28-day cycle are 4 days apart, not 24.
  const auto folded = games::agreements(today.addDays(-2), today.addDays(-26), today);
  EXPECT_EQ(folded[0].caption, "Cykl fizyczny -  91 %");
  EXPECT_EQ(folded[1].caption, "Cykl psychiczny -  71 %");
  EXPECT_EQ(folded[2].caption, "Cykl intelektualny -  45 %");
}

class GameWindows : public Run {
 protected:
  void SetUp() override {
    Run::SetUp();
    ensureApp();
  }
};

TEST_F(GameWindows, BiorhythmsStartTodayAndKeepTheChartForRefusedDates) {
  games::BioWindow w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Biorytmy"));
  EXPECT_EQ(w.birth(), day(2023, 3, 14));
  EXPECT_EQ(w.day(), day(2023, 3, 14));
  ASSERT_EQ(w.shapes().size(), 201u);
  const double axis = w.shapes()[0].rect.top();
  EXPECT_DOUBLE_EQ(w.shapes()[1 + 19 * 4].rect.top(), axis);

  w.setDates(day(2000, 6, 1), day(2023, 3, 14));
  const std::vector<games::Shape> drawn = w.shapes();
  EXPECT_NE(drawn[1 + 19 * 4].rect.top(), axis);
  w.setDates(day(2023, 3, 20), day(2023, 3, 14));  // born after today
  EXPECT_EQ(w.shapes().size(), drawn.size());
  EXPECT_EQ(w.shapes()[1 + 19 * 4].rect, drawn[1 + 19 * 4].rect);
  EXPECT_NE(w.findChild<QPushButton*>(), nullptr);
}

TEST_F(GameWindows, AgreementOfEqualDatesShowsAHundredPercent) {
  games::AgreementWindow w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Powinowactwa"));
  const QString start = w.caption(1);  // 10 and 20 days back: 10 days apart
  EXPECT_EQ(start, QStringLiteral("Cykl psychiczny -  29 %"));
  w.setDates(day(1985, 7, 7), day(1985, 7, 7));
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(w.caption(k).endsWith(QStringLiteral(" - 100 %")));
    EXPECT_EQ(w.barWidth(k), 936);
  }
  w.setDates(day(1985, 7, 7), day(2024, 1, 1));  // after today: nothing recomputed
  EXPECT_EQ(w.caption(1), QStringLiteral("Cykl psychiczny - 100 %"));
}

TEST_F(GameWindows, SampleLetterAndSamplePages) {
  const fs::path letter = data_ / "letter.txt";
  ASSERT_TRUE(games::writeSampleLetter(letter));
  const std::string text = readAll(letter);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "wtorek, MARZEC 14, 2023");

  const fs::path pdf = data_ / "test2.pdf";
  const print::PrintResult r = games::test2(print::Target::pdf(pdf));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.pages, 2);
  EXPECT_EQ(readAll(pdf).substr(0, 5), "%PDF-");
}
