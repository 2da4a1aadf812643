#include "common/port_test.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cctype>

#include "platform/base/port_map.h"

namespace till::library {

namespace {

// "COM" in any letter case and a number, blanks around it allowed.
bool isWindowsPortName(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.size() < 4) return false;
  for (size_t i = 0; i < 3; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != "com"[i]) return false;
  for (size_t i = 3; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

std::string failure(int code) {
  return "Error " + std::to_string(code) + ". " + GetErrorMessage(code);
}

}  // namespace

std::string TestPort(std::string_view port) {
  std::string device(port);
  if (isWindowsPortName(port)) {
    const std::optional<std::string> mapped = serialDevice(port);
    if (!mapped) return failure(ENOENT);
    device = *mapped;
  }
  // Non-blocking, so that a modem line without carrier does not hold the open.
  const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failure(errno);
  int code = 0;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) code = errno;
  ::close(fd);
  return code == 0 ? "Ok" : failure(code);
}

void decl() {}

std::string GetErrorMessage(int code) {
  char buffer[512];
  // The GNU strerror_r answers "Unknown error N" for a number it has no text for.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string out = text ? text : "";
  if (out.empty() || out.rfind("Unknown error", 0) == 0) return "[]";
  for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 2);
  if (out.size() > 500) out.resize(500);
  return out;
}

}  // namespace till::library
