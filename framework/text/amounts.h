#pragma once
// Dates, times and amounts as printed documents and report layouts write
// them: the minimum operation date check, the Polish month and weekday
// names, the date formatters of file names and printouts, and the amount in
// words.
//
// Texts are Windows-1250 bytes. Money is exact decimal throughout; the
// amount in words covers every value a Decimal can hold (amounts of a
// trillion and more get their own group words, not a truncated number).
// Every routine here is pure unless its comment says otherwise, never
// throws and changes none of its arguments.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till {
class ExprScope;
}

namespace till::amounts {

// --- minimum operation date ---------------------------------------------

// The minimum operation date read from `rtc_min_dat` (text yyyymmdd);
// nullopt when the setting holds no readable date.
std::optional<Date> minimumOperationDate();

// False when `day` lies before the minimum operation date (the minimum day
// itself passes; an empty date is before every day), and for every day
// while the setting cannot be read as a date. With `showMessage` a refusal
// shows "Minimalna data operacji to: " and the minimum as yyyy.mm.dd (or,
// with no readable minimum, a message naming the setting and its value),
// titled "Problem!", closing itself after 3 s, through the installed Ui.
// Nothing else changes.
bool is_dat_ok(const Date& day, bool showMessage);

// --- calendar -----------------------------------------------------------

// Days of month `month` of `year`; 0 for a month outside 1..12 or a year
// outside 1..9999.
int dni_mies(int year, int month);
// "STYCZEŃ" .. "GRUDZIEŃ"; "" outside 1..12.
std::string mies(int month);
// The weekday ("niedziela" .. "sobota", German "Sonntag" .. "Samstag"),
// padded with blanks to 12 characters; 12 blanks for an empty date.
std::string dzien(const Date& day);
std::string dzien_de(const Date& day);

// --- date formatters ----------------------------------------------------
// An empty date gives the pattern with blanks in place of its digits,
// except where a routine says otherwise.

std::string sdat(const Date& d);      // yy.mm.dd
std::string datpl(const Date& d);     // dd.mm.yyyy
std::string datplk(const Date& d);    // dd-mm-yyyy
std::string dat8pl(const Date& d);    // ddmmyyyy; 8 blanks when empty or before 1410.07.15
std::string dat8(const Date& d);      // yyyymmdd; 8 blanks when empty or before 1410.07.15
std::string dat6(const Date& d);      // yymmdd (dt6 is the same)
std::string usdat(const Date& d);     // mm.dd.yyyy
std::string usdat2(const Date& d);    // dd/mm/yyyy
std::string dat_kres(const Date& d);  // yyyy-mm-dd
std::string dto_(const Date& d);      // yyyy-mm-dd; "0000-00-00" when empty

// yyyymmddhhmiss to a date-time; empty for text that is no such moment.
DateTime ctot1(std::string_view text);
// month/day/year (four-digit year; the first comma is dropped first) to a
// date; empty for text that is no such date.
Date datuspl(std::string_view text);

// --- amounts and times --------------------------------------------------

// The amount written in `width` characters with `decimals` decimals
// (rounded half away from zero), trimmed, the point replaced by a comma;
// asterisks when it does not fit, as number-to-text conversion writes them.
std::string kw_krop(const Decimal& amount, int width, int decimals);
// The amount rounded to the larger of `minDecimals` and the decimals it
// shows when written with four (trailing zeros not counted).
Decimal round_spec(const Decimal& amount, int minDecimals);
// The number at the start of `text` after its first comma became a point
// and blanks around were dropped; 0 when it starts with none.
Decimal vals(std::string_view text);
// "godzin: H minut: M", the whole hours and minutes from `later` back to
// `earlier`; a negative difference as its absolute value behind
// "po terminie - ".
std::string dif_time(const DateTime& later, const DateTime& earlier);
// The time hh:mi `start` plus `minutes`: a start holding a blank counts as
// 06:00, a start hour above 21 as 6, start minutes above 59 as 0; an end
// hour above 22 gives "06:00".
std::string new_godz(std::string_view start, int64_t minutes);

// --- amounts in words -----------------------------------------------------

// The words of one group of three digits (0..999) and its plural kind:
// 1 for exactly one, 2 for a last digit 2..4 outside the teens, 3 otherwise.
// nullopt outside 0..999.
struct GroupWords {
  std::string words;  // joined without blanks: "dwieścietrzydzieścicztery"
  int kind = 3;
};
std::optional<GroupWords> slowo(int group);

// The amount in words, rounded half away from zero to grosze.
// Polish form: "złotych" for a złoty code (one contained in
// "PLN|ZLP|ZL | ZL"), otherwise the code as passed; "_minus" for a negative
// amount; " zero" for zero; then each non-zero group of three digits from
// the highest as " " + its words + " " and, above the units, its group word
// in the group's plural kind; non-zero grosze as "/" ("/groszy" for the
// złoty) + " " + their words + " ".
// Digit form (`digitByDigit`): each digit of the whole part as its German
// digit word (`dr_zam_0` .. `dr_zam_9`) + " * ", a minus copied as "-",
// then " * ", the two decimals, " /100 " and the code as passed.
std::string amountInWords(const Decimal& amount, std::string_view currency, bool digitByDigit);

// True when the marker file LANG.GER lies in the current (data) folder:
// the program's German variant. Reads the disk.
bool germanVariant();

// The amount in words for printed documents: the digit form when `flag` is
// "T" or the German variant is on, else the Polish form.
std::string slownie(const Decimal& amount, std::string_view currency = "ZL ", std::string_view flag = "");

// Registers the routines above for report layouts under their own names
// (slownie, slowo, is_dat_ok, dni_mies, mies, dzien, dzien_de, sdat, datpl,
// datplk, dat8pl, dat8, dat6, dt6, usdat, usdat2, dat_kres, dto_, ctot1,
// datuspl, kw_krop, round_spec, vals, dif_time, new_godz). A call with
// arguments of the wrong type fails as an expression error. False when any
// name could not be registered (one already taken in `scope`); the others
// are registered all the same.
bool registerExprFunctions(ExprScope& scope);

}  // namespace till::amounts
