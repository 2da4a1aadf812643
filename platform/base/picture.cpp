#include "platform/base/picture.h"

#include <algorithm>

namespace till {

std::string numberInPicture(const Decimal& number, std::string_view pic) {
  const size_t point = pic.find('.');
  const size_t intEnd = point == std::string_view::npos ? pic.size() : point;
  int places = 0, decimals = 0;
  for (size_t i = 0; i < pic.size(); ++i)
    if (pic[i] == '9' || pic[i] == '#') (i < intEnd ? places : decimals)++;
  const Decimal r = number.round(std::min(decimals, 18));
  const std::string text = r.abs().toFixed(std::min(decimals, 18));
  const size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  const std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
  const bool negative = r.sign() < 0;
  if (whole == "0" && places == 0) whole.clear();
  if (static_cast<int>(whole.size()) + (negative ? 1 : 0) > places) return std::string(pic.size(), '*');

  std::string out(pic);
  int next = static_cast<int>(whole.size()) - 1;  // next digit to place, from the right
  bool signDone = !negative;
  for (size_t k = intEnd; k-- > 0;) {
    const bool digit = pic[k] == '9' || pic[k] == '#';
    if (digit && next >= 0) {
      out[k] = whole[static_cast<size_t>(next--)];
    } else if ((digit || pic[k] == ',') && next < 0) {
      out[k] = signDone ? ' ' : '-';
      signDone = true;
    }
  }
  size_t f = 0;
  if (point != std::string_view::npos)
    for (size_t k = point + 1; k < pic.size(); ++k)
      if (pic[k] == '9' || pic[k] == '#') out[k] = f < frac.size() ? frac[f++] : '0';
  return out;
}

}  // namespace till
