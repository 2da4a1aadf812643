#pragma once
// Polish letters between the character sets the family's files and printers
// use, and the small text filters built on them.
//
// Every text here is bytes: the program's inner code page is Windows-1250,
// and the other sets (IBM 852, Mazovia, the ASCII fold) appear only at the
// edges (raw printer lines, old installation data, search keys). The routines
// are pure: they never fail, never throw and never change their input.

#include <string>
#include <string_view>

namespace till::textpl {

// The code tables of the 18 Polish letters, in the fixed order
// ę Ę ó Ó ą Ą ś Ś ł Ł ż Ż ź Ź ć Ć ń Ń: each entry is the letter's code in
// that set as three decimal digits followed by "|".
inline constexpr std::string_view kWin = "234|202|243|211|185|165|156|140|179|163|191|175|159|143|230|198|241|209|";
inline constexpr std::string_view kLat = "169|168|162|224|165|164|152|151|136|157|190|189|171|141|134|143|228|227|";
inline constexpr std::string_view kMaz = "145|144|162|163|134|143|158|152|146|156|167|161|166|160|141|149|164|165|";
inline constexpr std::string_view kNpl = "101|069|111|079|097|065|115|083|108|076|122|090|122|090|099|067|110|078|";

// `text` with each Polish letter of the source set replaced by the same
// letter of the target set. Source 'W' is Windows-1250, 'M' Mazovia, any
// other letter IBM 852; target 'W', 'M', 'L' as named, any other letter the
// ASCII fold (ą -> a, Ł -> L, ...). Other bytes stay; a replaced byte is not
// looked at again, so the result has the length of `text`. An empty text or
// one of blanks only gives "".
std::string cnv_pl(std::string_view text, char source, char target);

// The tax-number search key: only the ASCII letters and digits of `nip`, in
// their order (a country prefix stays; blanks, dashes, points and Polish
// letters go), padded with blanks or cut to 14 characters.
std::string cnv_nip(std::string_view nip);

// `text` (Windows-1250) in capitals: the ASCII letters and the nine Polish
// small letters ą ć ę ł ń ó ś ź ż become their capitals; every other byte
// stays.
std::string up_pl(std::string_view text);

// `text` without leading and trailing blanks (spaces only, as the family's
// trimming does).
std::string trim(std::string_view text);

}  // namespace till::textpl
