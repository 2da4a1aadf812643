/*
 * Changes process-wide settings from environment variables: the clock, the installation file paths
 * and the stop periods. installHooks() hands the clock and timer texts to two parsers, which touch
 * no setting themselves and answer nullopt for a text they can't read. Such a value is reported
 * and the setting is left as it was. The call has to come before the code that uses these
 * settings.
 */
#include "app/testable/hooks.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/install_file.h"

namespace till::testable {

std::optional<TestClock> parseTestClock(std::string_view text) {
  TestClock c;
  constexpr std::string_view kRun = "+run";
  // The suffix is cut off before the moment is parsed: "2023.03.14 10:00:00+run" sets running and
  // leaves "2023.03.14 10:00:00".
  if (text.size() >= kRun.size() && text.substr(text.size() - kRun.size()) == kRun) {
    c.running = true;
    text.remove_suffix(kRun.size());
  }
  std::optional<DateTime> t = DateTime::parse(text);
  if (!t || t->isEmpty()) return std::nullopt;
  c.at = *t;
  return c;
}

std::optional<framework::StopPeriods> parseStopTimer(std::string_view text) {
  long parts[3] = {0, 0, 0};
  int n = 0;
  while (n < 3) {
    const size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[n]);
    // The number must fill its part: "500ms,2000" is refused, and so is "500,", whose second part
    // is empty.
    if (ec != std::errc() || end != part.data() + part.size() || part.empty()) return std::nullopt;
    ++n;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    if (n == 3) return std::nullopt;  // a fourth value
  }
  // The third value may be missing: "500,2000" ends with n = 2 and a clock step of 0.
  if (n < 2 || parts[0] <= 0 || parts[1] <= 0 || parts[2] < 0) return std::nullopt;
  framework::StopPeriods p;
  p.idle = std::chrono::milliseconds(parts[0]);
  p.counting = std::chrono::milliseconds(parts[1]);
  p.clockStepSeconds = parts[2];
  return p;
}

namespace {
void ignored(const char* name, const QString& value) {
  std::fprintf(stderr, "%s: nieczytelna wartość \"%s\" pominięta\n", name, value.toLocal8Bit().constData());
}
}  // namespace

void installHooks(const QProcessEnvironment& env) {
  if (env.contains(QStringLiteral("TILL_TEST_CLOCK"))) {
    const QString v = env.value(QStringLiteral("TILL_TEST_CLOCK"));
    if (std::optional<TestClock> c = parseTestClock(v.toStdString())) {
      if (c->running) Clock::setRunning(c->at);
      else Clock::set(c->at);
    } else {
      ignored("TILL_TEST_CLOCK", v);
    }
  }
  const QString account = env.value(QStringLiteral("TILL_INSTALL_FILE"));
  const QString system = env.value(QStringLiteral("TILL_SYSTEM_INSTALL_FILE"));
  if (!account.isEmpty() || !system.isEmpty()) {
    // Starting from the usual locations lets one variable redirect its own file and leave the
    // other alone.
    InstallFileLocations where = installFileLocations(env);
    if (!account.isEmpty()) where.account = account;
    if (!system.isEmpty()) where.system = system;
    redirectInstallFiles(where);
  }
  if (env.contains(QStringLiteral("TILL_TEST_STOP_TIMER"))) {
    const QString v = env.value(QStringLiteral("TILL_TEST_STOP_TIMER"));
    if (std::optional<framework::StopPeriods> p = parseStopTimer(v.toStdString())) framework::setStopPeriods(*p);
    else ignored("TILL_TEST_STOP_TIMER", v);
  }
}

}  // namespace till::testable
