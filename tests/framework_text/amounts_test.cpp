// Amounts in words, the minimum operation date, the date formatters and the
// functions that report layouts call.

#include "framework/text/amounts.h"

#include <gtest/gtest.h>

#include "platform/tables/expr.h"
#include "tests/framework_text/words_fixture.h"

using namespace till;
using namespace wordstest;

namespace {

// Spaces in the expected texts count. The Polish form ends with a space when the lowest three
// digits were spoken ("jeden tysiąc jeden ") and without one when the text stops at a group name
// ("jeden tysiąc") or at "zero".
struct WordsCase {
  const char* amount;
  const char* polish;  // UTF-8 here; the routine answers Windows-1250
  // One numeral per digit, inner zeros included, so 101 gives "eins * null * eins"; the grosze
  // follow as two digits over 100, then the currency text.
  const char* german;
};

// Each amount in the złoty, in the Polish form and in the digit form of the
// German variant.
const WordsCase kWords[] = {
    {"0", "złotych zero",
     "null *  * 00 /100 ZL "},
    {"1", "złotych jeden ",
     "eins *  * 00 /100 ZL "},
    {"2", "złotych dwa ",
     "zwei *  * 00 /100 ZL "},
    {"5", "złotych pięć ",
     "fünf *  * 00 /100 ZL "},
    {"11", "złotych jedenaście ",
     "eins * eins *  * 00 /100 ZL "},
    {"12", "złotych dwanaście ",
     "eins * zwei *  * 00 /100 ZL "},
    {"21", "złotych dwadzieściajeden ",
     "zwei * eins *  * 00 /100 ZL "},
    {"100", "złotych sto ",
     "eins * null * null *  * 00 /100 ZL "},
    {"101", "złotych stojeden ",
     "eins * null * eins *  * 00 /100 ZL "},
    {"1000", "złotych jeden tysiąc",
     "eins * null * null * null *  * 00 /100 ZL "},
    {"1001", "złotych jeden tysiąc jeden ",
     "eins * null * null * eins *  * 00 /100 ZL "},
    {"2000", "złotych dwa tysiące",
     "zwei * null * null * null *  * 00 /100 ZL "},
    {"5000", "złotych pięć tysięcy",
     "fünf * null * null * null *  * 00 /100 ZL "},
    {"1000000", "złotych jeden milion",
     "eins * null * null * null * null * null * null *  * 00 /100 ZL "},
    {"1234567.89", "złotych jeden milion dwieścietrzydzieścicztery tysiące pięćsetsześćdziesiątsiedem /groszy osiemdziesiątdziewięć ",
     "eins * zwei * drei * vier * fünf * sechs * sieben *  * 89 /100 ZL "},
    {"1000000000", "złotych jeden miliard",
     "eins * null * null * null * null * null * null * null * null * null *  * 00 /100 ZL "},
    {"1000000000000", "złotych jeden bilion",
     "eins * null * null * null * null * null * null * null * null * null * null * null * null *  * 00 /100 ZL "},
    {"12345678901234.56", "złotych dwanaście bilionów trzystaczterdzieścipięć miliardów sześćsetsiedemdziesiątosiem milionów dziewięćsetjeden tysięcy dwieścietrzydzieścicztery /groszy pięćdziesiątsześć ",
     "eins * zwei * drei * vier * fünf * sechs * sieben * acht * neun * null * eins * zwei * drei * vier *  * 56 /100 ZL "},
    {"2000000000000000", "złotych dwa biliardy",
     "zwei * null * null * null * null * null * null * null * null * null * null * null * null * null * null * null *  * 00 /100 ZL "},
    {"5000000000000000000", "złotych pięć trylionów",
     "fünf * null * null * null * null * null * null * null * null * null * null * null * null * null * null * null * null * null * null *  * 00 /100 ZL "},
};

}  // namespace

class AmountWords : public Run {};

TEST_F(AmountWords, PolishAndGermanWordsOfEachAmount) {
  for (const WordsCase& c : kWords) {
    SCOPED_TRACE(c.amount);
    // With no currency argument the answer is in złoty. cp() turns the expected UTF-8 into the
    // code page of the answer, so a raw literal with Polish letters would not match.
    EXPECT_EQ(amounts::slownie(dec(c.amount)), cp(c.polish));
    // The third argument "T" selects the digit form, and the currency is copied as passed, so the
    // space in "ZL " ends the expected text.
    EXPECT_EQ(amounts::slownie(dec(c.amount), "ZL ", "T"), cp(c.german));
  }
}

TEST_F(AmountWords, TheWidestAmountKeepsEveryGroup) {
  // 38 nines split into a leading group of 99 and twelve full groups of 999, which takes the
  // wording up to the sekstyliony.
  const std::string words = amounts::slownie(dec("99999999999999999999999999999999999999"));
  const std::string nine = cp("dziewięćsetdziewięćdziesiątdziewięć");
  // The first "999" wording starts the second group, so the text before it is the currency and the
  // leading group.
  EXPECT_EQ(words.substr(0, words.find(nine)), cp("złotych dziewięćdziesiątdziewięć sekstylionów "));
  for (const char* group : {"kwintyliardów", "kwintylionów", "kwadryliardów", "kwadrylionów", "tryliardów",
                            "trylionów", "biliardów", "bilionów", "miliardów", "milionów", "tysięcy"})
    EXPECT_NE(words.find(" " + nine + " " + cp(group)), std::string::npos) << group;
  // The units group has no group name: the text ends with its words between two spaces, hence the
  // 2 added to the length.
  EXPECT_EQ(words.substr(words.size() - nine.size() - 2), " " + nine + " ");
}

TEST_F(AmountWords, TheMarkerFileSwitchesToTheDigitForm) {
  // This call has to come before the marker is written. The same arguments give Polish words now
  // and digits afterwards, which also shows that the first answer does not fix the language for
  // later calls.
  EXPECT_EQ(amounts::slownie(dec("1234.50"), "EUR"), cp("EUR jeden tysiąc dwieścietrzydzieścicztery / pięćdziesiąt "));
  writeAll(data_ / "LANG.GER", "");
  EXPECT_EQ(amounts::slownie(dec("1234.50"), "EUR"), "eins * zwei * drei * vier *  * 50 /100 EUR");
}

TEST_F(AmountWords, CurrencyCodesSignAndGrosze) {
  struct Case {
    const char* amount;
    // PLN, ZL, ZLP and "ZL " are all worded as "złotych" with "/groszy"; EUR and USD stay as codes
    // with a bare "/". A minus is attached to the currency as "_minus", and a zero whole part is
    // left out when there are grosze.
    const char* currency;
    const char* words;
  } cases[] = {
      {"1234.50", "PLN", "złotych jeden tysiąc dwieścietrzydzieścicztery /groszy pięćdziesiąt "},
      {"1002000", "ZL", "złotych jeden milion dwa tysiące"},
      {"21000", "EUR", "EUR dwadzieściajeden tysięcy"},
      {"0.05", "ZLP", "złotych/groszy pięć "},
      {"-12", "ZL ", "złotych_minus dwanaście "},
      {"-1.10", "EUR", "EUR_minus jeden / dziesięć "},
      // Rounded half away from zero to grosze before the words are made.
      {"0.005", "PLN", "złotych/groszy jeden "},
      {"22", "USD", "USD dwadzieściadwa "},
      {"312", "USD", "USD trzystadwanaście "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(amounts::slownie(dec(c.amount), c.currency), cp(c.words));
  }
  // In the digit form the sign is a plain "-" before the first numeral, not "_minus" after the
  // currency.
  EXPECT_EQ(amounts::slownie(dec("-12"), "ZL ", "T"), "-eins * zwei *  * 00 /100 ZL ");
}

TEST(AmountWordsGroups, PluralKindOfAGroup) {
  struct Case {
    int group;
    // Picks the form of the group name: 1 for exactly one (tysiąc), 2 for endings such as 2 and 4
    // outside the teens (tysiące), 3 for the rest (tysięcy). So 22 and 134 give 2, while 12, 112,
    // 21 and 101 give 3.
    int kind;
  } cases[] = {{1, 1}, {2, 2}, {4, 2}, {5, 3}, {11, 3}, {12, 3}, {14, 3}, {21, 3}, {22, 2}, {101, 3}, {112, 3},
               {134, 2}, {0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(amounts::slowo(c.group)->kind, c.kind);
  }
  EXPECT_EQ(amounts::slowo(999)->words, cp("dziewięćsetdziewięćdziesiątdziewięć"));
  EXPECT_EQ(amounts::slowo(10)->words, cp("dziesięć"));
  // Zero is a valid group with empty words; the "zero" of a whole amount of 0 does not come from
  // here. Numbers outside 0 to 999 give no result at all, so test the result before dereferencing
  // it.
  EXPECT_EQ(amounts::slowo(0)->words, "");
  EXPECT_FALSE(amounts::slowo(1000));
  EXPECT_FALSE(amounts::slowo(-1));
}

class MinimumDate : public Run {};

TEST_F(MinimumDate, TheMinimumDayPassesTheDayBeforeIsRefusedWithItsMessage) {
  globals::setText("rtc_min_dat", "20010101");
  EXPECT_TRUE(amounts::is_dat_ok(day(2001, 1, 1), true));
  EXPECT_TRUE(ui_->calls().empty());
  // The second argument decides only whether the user sees a message; the refusal is the same
  // either way. The silent call comes first so that the single recorded call below must belong to
  // the loud one.
  EXPECT_FALSE(amounts::is_dat_ok(day(2000, 12, 31), false));
  EXPECT_TRUE(ui_->calls().empty());
  EXPECT_FALSE(amounts::is_dat_ok(day(2000, 12, 31), true));
  ASSERT_EQ(ui_->calls().size(), 1u);
  EXPECT_EQ(ui_->calls()[0].text, "Minimalna data operacji to: 2001.01.01");
  EXPECT_EQ(ui_->calls()[0].title, "Problem!");
  EXPECT_EQ(ui_->calls()[0].timeout, std::chrono::milliseconds(3000));
}

TEST_F(MinimumDate, AnUnreadableSettingRefusesEveryDateAndNamesTheSetting) {
  // Three of these are eight characters long, so length alone proves nothing: one has separators,
  // one a letter, and one is all digits but names month 13.
  for (const char* value : {"", "2001-1-1", "2001013x", "20011301"}) {
    SCOPED_TRACE(value);
    globals::setText("rtc_min_dat", value);
    EXPECT_FALSE(amounts::is_dat_ok(day(2023, 3, 14), false));
  }
  // The loop left another value in the setting, and the message must quote the raw text found
  // there. The loop asked silently, so exactly one call is expected.
  globals::setText("rtc_min_dat", "2001-1-1");
  EXPECT_FALSE(amounts::is_dat_ok(day(2023, 3, 14), true));
  ASSERT_EQ(ui_->calls().size(), 1u);
  EXPECT_EQ(ui_->calls()[0].text,
            cp("Nie mogę odczytać minimalnej daty operacji: ustawienie rtc_min_dat (RTC.MEM) ma wartość '2001-1-1'"));
  EXPECT_EQ(ui_->calls()[0].title, "Problem!");
}

TEST_F(MinimumDate, FollowsTheSettingAndRefusesAnEmptyDate) {
  globals::setText("rtc_min_dat", "20230301");
  EXPECT_FALSE(amounts::is_dat_ok(day(2023, 2, 28), false));
  EXPECT_TRUE(amounts::is_dat_ok(day(2023, 3, 1), false));
  // An empty date is refused even though the setting is readable.
  EXPECT_FALSE(amounts::is_dat_ok(Date(), false));
}

TEST(Calendar, MonthLengthsNamesAndWeekdays) {
  EXPECT_EQ(amounts::dni_mies(2024, 2), 29);
  EXPECT_EQ(amounts::dni_mies(2023, 2), 28);
  EXPECT_EQ(amounts::dni_mies(2023, 12), 31);
  EXPECT_EQ(amounts::dni_mies(2023, 4), 30);
  EXPECT_EQ(amounts::mies(10), cp("PAŹDZIERNIK"));
  EXPECT_EQ(amounts::mies(13), "");
  // Twelve characters are twelve bytes in Windows-1250 but thirteen in UTF-8. Shorter names are
  // padded with spaces to the same width, as "niedziela" is with three.
  EXPECT_EQ(amounts::dzien(day(2023, 3, 13)), cp("poniedziałek"));  // fills the 12 characters
  EXPECT_EQ(amounts::dzien(day(2023, 3, 12)), "niedziela   ");
  EXPECT_EQ(amounts::dzien_de(day(2023, 3, 16)), "Donerstag   ");
}

TEST(DateFormats, EachFormatterAndTheEmptyDate) {
  const Date d = day(2023, 3, 14);
  EXPECT_EQ(amounts::sdat(d), "23.03.14");
  EXPECT_EQ(amounts::datpl(d), "14.03.2023");
  EXPECT_EQ(amounts::datplk(d), "14-03-2023");
  EXPECT_EQ(amounts::dat8pl(d), "14032023");
  EXPECT_EQ(amounts::dat8(d), "20230314");
  EXPECT_EQ(amounts::dat6(d), "230314");
  EXPECT_EQ(amounts::usdat(d), "03.14.2023");
  // Day first, unlike usdat above, which puts the month first.
  EXPECT_EQ(amounts::usdat2(d), "14/03/2023");
  EXPECT_EQ(amounts::dat_kres(d), "2023-03-14");
  EXPECT_EQ(amounts::dto_(d), "2023-03-14");
  // An empty date becomes eight spaces, so a fixed-width column keeps its place; dto_ writes zeros
  // instead.
  EXPECT_EQ(amounts::dat8(Date()), "        ");
  EXPECT_EQ(amounts::dat8(day(1410, 7, 14)), "        ");
  EXPECT_EQ(amounts::dat8pl(Date()), "        ");
  EXPECT_EQ(amounts::dto_(Date()), "0000-00-00");
  EXPECT_EQ(amounts::ctot1("20230314130509").toText(), "2023.03.14 13:05:09");
  EXPECT_TRUE(amounts::ctot1("20231314130509").isEmpty());
  // Reads month before day and tolerates the stray comma. With the day first, 14 would be the
  // month, and the result is empty rather than swapped.
  EXPECT_EQ(amounts::datuspl("03/14,/2023"), d);
  EXPECT_TRUE(amounts::datuspl("14/03/2023").isEmpty());
}

TEST(AmountFormats, CommaTextsRoundingReadingAndTimes) {
  EXPECT_EQ(amounts::kw_krop(dec("1234.5"), 10, 2), "1234,50");
  // A number too wide for the field fills it with asterisks instead of being cut.
  EXPECT_EQ(amounts::kw_krop(dec("123456"), 4, 0), "****");
  EXPECT_EQ(amounts::round_spec(dec("2.5"), 2).toString(), "2.50");
  // The 2 is a minimum of decimal places: 2.5 is padded to 2.50, yet 1.23456 keeps four places.
  EXPECT_EQ(amounts::round_spec(dec("1.23456"), 2).toString(), "1.2346");
  EXPECT_EQ(amounts::vals(" 12,75 zl").toString(), "12.75");
  EXPECT_TRUE(amounts::vals("abc").isZero());
  const DateTime a = *DateTime::fromParts(day(2023, 3, 14), 12, 30, 0);
  const DateTime b = *DateTime::fromParts(day(2023, 3, 14), 10, 5, 59);
  // The difference is 2:24:01 and the seconds are dropped. With the arguments swapped the same
  // span is reported as overdue.
  EXPECT_EQ(amounts::dif_time(a, b), "godzin: 2 minut: 24");
  EXPECT_EQ(amounts::dif_time(b, a), "po terminie - godzin: 2 minut: 24");
  EXPECT_EQ(amounts::new_godz("08:30", 45), "09:15");
  EXPECT_EQ(amounts::new_godz("08:30", 30), "09:00");
  // A blank time counts from 06:00, so 90 minutes give 07:30.
  EXPECT_EQ(amounts::new_godz("  :  ", 90), "07:30");
  EXPECT_EQ(amounts::new_godz("22:10", 0), "06:10");
  // 20:00 plus 180 minutes is 23:00, which moves to 06:00; likewise 22:10 becomes 06:10, keeping
  // its minutes.
  EXPECT_EQ(amounts::new_godz("20:00", 180), "06:00");
}

class LayoutFunctions : public Run {
 protected:
  // Compiles against scope_, so the helpers must be registered there before the first call. A
  // failed step is reported with its message but does not stop the test.
  Value eval(const char* text) {
    Expression e;
    ExprStatus st = Expression::compile(text, scope_, &e);
    EXPECT_TRUE(st.ok()) << st.message();
    Value v;
    st = e.evaluate(nullptr, &v);
    EXPECT_TRUE(st.ok()) << st.message();
    return v;
  }
  ExprScope scope_;
};

TEST_F(LayoutFunctions, LayoutsCallTheAmountAndDateHelpersByName) {
  ASSERT_TRUE(amounts::registerExprFunctions(scope_));
  globals::setText("rtc_min_dat", "20010101");
  EXPECT_EQ(eval("slownie(1234.50)"), Value::text(cp("złotych jeden tysiąc dwieścietrzydzieścicztery /groszy pięćdziesiąt ")));
  EXPECT_EQ(eval("slownie(21000, 'EUR')"), Value::text(cp("EUR dwadzieściajeden tysięcy")));
  EXPECT_EQ(eval("slownie(2, 'EUR', 'T')"), Value::text("zwei *  * 00 /100 EUR"));
  EXPECT_EQ(eval("slowo(234)"), Value::text(cp("dwieścietrzydzieścicztery")));
  EXPECT_EQ(eval("dto_(ctod('2023.03.14'))"), Value::text("2023-03-14"));
  EXPECT_EQ(eval("dni_mies(2024, 2)"), Value::number(Decimal::fromInt(29)));
  EXPECT_EQ(eval("is_dat_ok(ctod('2000.12.31'))"), Value::logical(false));

  Expression e;
  // The text argument compiles; the wrong type is reported only on evaluation, so callers must
  // check both statuses.
  ASSERT_TRUE(Expression::compile("slownie('12')", scope_, &e).ok());
  Value v;
  EXPECT_FALSE(e.evaluate(nullptr, &v).ok());
  EXPECT_FALSE(amounts::registerExprFunctions(scope_));  // the names are taken now
}
