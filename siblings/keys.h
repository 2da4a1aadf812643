#pragma once
// The key texts of the sibling tags the program seeks and walks, one helper
// per key form and one per sought tag. Every seek of a sibling tag builds
// its key here, so that a key form is written once and matches the tag.
//
// The forms: a code of six (counterparty, vehicle, registry number) is the
// number right-aligned in six characters with leading blanks; a warehouse
// number takes two characters, or three zero-padded at the head of the
// invoicing system's payment tag; a date is year, month and day joined by
// dots ("2023.03.14"); a date and time adds a blank and hh:mm:ss; a tax
// number is reduced to letters and digits (cnv_nip). A time of day is taken
// as stored. Texts are Windows-1250 bytes. Nothing fails or throws; a number
// too wide for its places gives asterisks, as the platform's str() does.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/date.h"

namespace till::siblings::keys {

// ---- forms ---------------------------------------------------------------
std::string code6(int64_t code);
std::string warehouse2(int64_t warehouse);
std::string warehouse3(int64_t warehouse);  // zero-padded: "000"
std::string date(const Date& d);             // blank date: "    .  .  "
std::string dateTime(const DateTime& t);     // "2023.03.14 10:05:00"
std::string nip(std::string_view typed);
// DAY tag 1: the year in 4, the month in 2, the type letter (a blank for
// none) and the owner's code in 8 places, right-aligned.
std::string dayMonth(int year, int month, char type, int64_t code);
// A typed name or search text for a prefix seek: upper case (Polish letters
// included), trailing blanks removed.
std::string typedText(std::string_view typed);

// ---- tags ----------------------------------------------------------------
// FAKT_WHX 5, DOST_WHX 2, FAKT_WKX 2, FAKT_IVX 2, ZAK_IVX 2: the counterparty.
inline std::string counterparty(int64_t code) { return code6(code); }
// WPL_WHX 1: warehouse + registry number + document date.
std::string wplWhx(int64_t warehouse, int64_t numEwid, const Date& dataDok);
// WPL_WKX 3 and WPL_VHX 4: registry number + document date + document time
// (the time as stored; a shorter time seeks as a prefix).
std::string wplWkx(int64_t numEwid, const Date& dataDok, std::string_view godzDok);
std::string wplVhx(int64_t numEwid, const Date& dataDok, std::string_view godzDok);
// WPL_IVX 1: warehouse 0 in three places + registry number + date + time.
std::string wplIvx(int64_t numEwid, const Date& dataDok, std::string_view godzDok);
// WPL_WHX 3 and WPL_VHX 2: the advance status ("BLK", "NEW", ...).
std::string advanceStatus(std::string_view status);
// FAKT_VHX 2: registry number + document date + registration date-time.
std::string faktVhx(int64_t numEwid, const Date& data, const DateTime& timeRej);
// ZAK_IVX 8: supplier + the document number trimmed and upper-cased.
std::string zakIvxDocument(int64_t kontrahent, std::string_view dokument);
// ODB, DST, PRAC, ODBS, DSTS 1: the code; PJ 1: the vehicle.
inline std::string register1(int64_t code) { return code6(code); }
// ODB, DST, PRAC 6; ODBS, DSTS 3; ODC 1: the normalised tax number.
inline std::string registerNip(std::string_view typed) { return nip(typed); }
// KNTK 1: kind letter + counterparty code.
std::string contact(std::string_view kind, int64_t code);
// KATS 1: category type + account (or pattern).
std::string category(std::string_view type, std::string_view account);
// KTRG 1: the kind letter + the code of six.
std::string categoryCode(std::string_view kind, int64_t code);

}  // namespace till::siblings::keys
