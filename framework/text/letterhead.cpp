/*
 * Composes a printed heading as a list of raw lines and looks names up among numbered globals.
 * Texts and printer control codes both come from the globals store. The heading is built
 * completely first, then handed line by line to `ldr`, and the shared line counter moves only
 * after the last line went through. Both look-ups run the same scan with a different prefix and
 * upper bound.
 */
#include "framework/text/letterhead.h"

#include <vector>

#include "framework/settings/globals.h"
#include "framework/text/raw_line.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"

namespace till::framework {

namespace {

std::string g(const char* name) { return globals::text(name); }

// Both sides are cut to three bytes before comparing, so "ABCD" finds a value starting "ABC",
// while "AB" matches only a value that is exactly "AB". An empty code finds nothing, because blank
// values are skipped. The value comes back whole and untrimmed.
std::string firstNamed(std::string_view prefix, int last, std::string_view code) {
  const std::string_view key = code.substr(0, 3);
  for (int i = 1; i <= last; ++i) {
    const std::string value = globals::text(std::string(prefix) + std::to_string(i));
    if (!textpl::trim(value).empty() && std::string_view(value).substr(0, 3) == key) return value;
  }
  return std::string();
}

}  // namespace

print::RawStatus firm_nagl(print::RawOutput& out) {
  const std::string a1 = textpl::trim(g("line_adr1")), a2 = textpl::trim(g("line_adr2")),
                    a3 = textpl::trim(g("line_adr3"));
  const bool office = textpl::trim(g("line_biuro")) == "1" && !(a1.empty() && a2.empty() && a3.empty());
  const std::string reset = g("nlq0") + g("n0") + g("p10");
  std::vector<std::string> lines =
      office ? std::vector<std::string>{g("nlq1") + g("p5") + textpl::trim(g("adf_1")) + g("p10"),
                                                  textpl::trim(g("adf_2")), textpl::trim(g("adf_3")),
                                                  g("p15") + cp1250::fromUtf8("Sporządzono w biurze rachunkowym:") +
                                                      g("p12"),
                                                  g("n1") + a1 + " " + a2 + " " + a3 + g("n0"), reset}
             : std::vector<std::string>{g("nlq1") + g("p5") + a1 + g("p10"), a2, a3, reset};
  for (const std::string& line : lines) {
    const print::RawStatus st = ldr(line, out);
    if (!st.ok()) return st;
  }
  // Reached only when every line was accepted; after an early return the lines before the refused
  // one have already been written to `out`.
  globals::setNumber("ll", globals::number("ll") + Decimal::fromInt(office ? 6 : 3), 10, 0);
  return print::RawStatus{};
}

std::string cnv_kls(std::string_view code) { return firstNamed("kls_", 50, code); }

std::string cnv_nzw(std::string_view code) { return firstNamed("nzw_", 11, code); }

}  // namespace till::framework
