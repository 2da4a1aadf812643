/*
 * Converts one line to the printer's code page, adds its line ending and writes both to the raw
 * output in a single call, first repairing the code page setting when it holds no known value.
 */
#include "framework/text/raw_line.h"

#include <string>

#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"

namespace till::framework {

print::RawStatus ldr(std::string_view line, print::RawOutput& out) {
  const std::string current = globals::text("pd_tppl");
  // An empty or longer text becomes '?', which fails the test below and so falls back to 'N' like
  // an unknown letter.
  char set = current.size() == 1 ? current[0] : '?';
  if (set != 'W' && set != 'L' && set != 'M' && set != 'N') {
    set = 'N';
    globals::setText("pd_tppl", "N");
  }
  // One write, so the converted line and its ending join the job together.
  std::string bytes = textpl::cnv_pl(line, 'W', set);
  bytes.append("\r\n");
  return out.write(bytes);
}

print::RawStatus ldr(const Value& line, print::RawOutput& out) {
  return ldr(line.type() == ValueType::Text ? std::string_view(line.asText()) : std::string_view(), out);
}

}  // namespace till::framework
