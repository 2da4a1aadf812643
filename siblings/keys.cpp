/*
 * Joins key texts from parts of fixed width, with any free-length text placed last, so that each
 * part begins at a known position. Numbers are padded by str or strzero, dates by their own
 * toText, and the tag helpers combine these forms in the order their tag needs. No table is
 * touched and no state is kept here.
 */
#include "siblings/keys.h"

#include "framework/errors/table_access.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/decimal.h"

namespace till::siblings::keys {

namespace {

// str(n, width): right-aligned with blanks, asterisks when it does not fit.
std::string str(int64_t n, int width) {
  // toField gives no value when the number does not fit, so the width holds even then: 1234567 in
  // six places becomes six asterisks.
  std::optional<std::string> s = Decimal::fromInt(n).toField(width, 0);
  return s ? *s : std::string(size_t(width), '*');
}

std::string trimRight(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

}  // namespace

std::string code6(int64_t code) { return str(code, 6); }
std::string warehouse2(int64_t warehouse) { return str(warehouse, 2); }
std::string warehouse3(int64_t warehouse) { return framework::strzero(Decimal::fromInt(warehouse), 3); }
std::string date(const Date& d) { return d.toText(); }
// An empty time still fills its 19 places, which keeps a faktVhx key at 6 + 10 + 19 = 35
// characters.
std::string dateTime(const DateTime& t) { return t.isEmpty() ? std::string(19, ' ') : t.toText(); }
std::string nip(std::string_view typed) { return textpl::cnv_nip(typed); }
// The month is padded with a blank, not a zero: 2023, 3, 'A' and 17 give "2023 3A      17", 15
// characters.
std::string dayMonth(int year, int month, char type, int64_t code) {
  return str(year, 4) + str(month, 2) + std::string(1, type) + str(code, 8);
}
std::string typedText(std::string_view typed) { return trimRight(textpl::up_pl(typed)); }

std::string wplWhx(int64_t warehouse, int64_t numEwid, const Date& dataDok) {
  return warehouse2(warehouse) + code6(numEwid) + date(dataDok);
}
std::string wplWkx(int64_t numEwid, const Date& dataDok, std::string_view godzDok) {
  return code6(numEwid) + date(dataDok) + std::string(godzDok);
}
std::string wplVhx(int64_t numEwid, const Date& dataDok, std::string_view godzDok) {
  return wplWkx(numEwid, dataDok, godzDok);
}
std::string wplIvx(int64_t numEwid, const Date& dataDok, std::string_view godzDok) {
  return warehouse3(0) + code6(numEwid) + date(dataDok) + std::string(godzDok);
}
// Cut or padded to exactly three characters, so "OK" becomes "OK ".
std::string advanceStatus(std::string_view status) {
  std::string s(status.substr(0, 3));
  s.resize(3, ' ');
  return s;
}
std::string faktVhx(int64_t numEwid, const Date& data, const DateTime& timeRej) {
  return code6(numEwid) + date(data) + dateTime(timeRej);
}
std::string zakIvxDocument(int64_t kontrahent, std::string_view dokument) {
  return code6(kontrahent) + textpl::up_pl(textpl::trim(dokument));
}
std::string contact(std::string_view kind, int64_t code) { return std::string(kind.substr(0, 1)) + code6(code); }
std::string category(std::string_view type, std::string_view account) {
  return std::string(type.substr(0, 1)) + std::string(account);
}
std::string categoryCode(std::string_view kind, int64_t code) {
  return std::string(kind.substr(0, 1)) + code6(code);
}

}  // namespace till::siblings::keys
