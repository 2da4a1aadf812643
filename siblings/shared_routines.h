#pragma once
// Routines the family's programs share over the sibling tables: the
// arrears line of the central multi-branch register, the month record of
// the family's day-type calendar, and a few small helpers that this
// program carries for the family's forms without calling them itself.
//
// Texts are Windows-1250 bytes. Nothing here throws or shows anything;
// every routine that reads a table selects the caller's work area again
// before it returns.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace till::siblings {

// The arrears line of the customer with tax number `nip` from ODC (tag 1,
// the tax number reduced to letters and digits): "Centr.baz.dan.> ", the
// trimmed nazwa_1, three blanks, then "[n] amount zł, " for every branch
// 0..4 whose zalega_n is not zero, " - brak zaległości płatniczych" when
// the five add up to zero, and CR LF CR LF. "" when ODC is not open, the
// number holds no letter or digit, or no row carries it. ODC's order and row may move.
std::string fun_zaleg(std::string_view nip);

// Makes sure DAY holds the month record of `type` (one letter) and owner
// `code` for `year`/`month`. The firm's record (type "F", owner 0) is made
// with the default month: the fixed holidays and Sundays "S" 00:00-00:00,
// Saturdays "W" 10:00-14:00, other days "R" 08:00-16:00; any other record
// is a copy of the firm's under its own type and owner. True when the
// record exists or was made, and when DAY is not open (then nothing is
// touched); false when a row cannot be appended or written. DAY is left on
// the record found or appended, in order 1, except after a firm record was
// appended, when it is left without an order.
bool dod_kal_m(int year, int month, std::string_view type, int64_t code);

// Erases the files (not the folders) directly inside `folder` (a program
// path, through the path mapping) whose names match `pattern`: "?" one
// character, "*" any run, letter case ignored. A pattern naming a folder
// of its own ("/" or "\") erases nothing; an unmapped or missing folder
// does nothing.
void del_files(std::string_view folder, std::string_view pattern);

// The control sum of a text file (a program path): its lines, cut into
// pieces of at most 250 characters, are kept when their first six
// characters hold a number other than 0 (with `all` "T": when they are not
// all blank). The kept line with "C_SUM=" at characters 8-13 is the control
// line, giving the expected count in characters 1-6 and the expected sum
// in 14-25; every other kept line adds 1 to the count and the codes of its
// characters, trailing blanks cut, to the sum. True when both agree with
// the control line; false without a control line or a readable file.
bool check_c_sum(std::string_view path, std::string_view all = "N");

// The stock of item `key` per branch from ODZ (tag 1): for branches 0..4
// each positive odz_n_ks as " quantity(n)" with one decimal, the own branch
// (characters 26-27 of std_param) left out when `ownBranch` is "NIE".
// "" when ODZ is not open or the key is not there.
std::string info_odz(std::string_view key, std::string_view ownBranch = "NIE");

// The vehicle code of a text line: after the first "#", the 17 characters
// up to a "#" 18 places on, else the 10 up to a "#" 11 places on, else "".
std::string ko_vhx(std::string_view line);

// Deletes a remote file on an FTP server: host, user and password come
// from con_name, con_uid and con_pwd, the remote path is con_fol followed
// by `name`. It goes through the FTP-delete slot; with no slot filled it
// does nothing. The password goes to the slot only.
void del_ftp(std::string_view name);

// The FTP-delete slot: host, user, password, remote path; true when the
// file was deleted. The entry point fills it; an empty function empties it.
using FtpDelete = std::function<bool(const std::string& host, const std::string& user,
                                     const std::string& password, const std::string& remotePath)>;
void setFtpDeleteHandler(FtpDelete handler);

}  // namespace till::siblings
