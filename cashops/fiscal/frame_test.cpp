/*
 * Sends a fixed set of frames over a serial port and gathers the answers into one text for the
 * screen. frameTest asks frameTestReport for the text and shows it, or a warning when there is
 * none. The port is opened non-blocking and put into raw mode by setSerial before the first byte
 * goes out; sendAll then writes a frame and a polling loop collects its answer. Frames go strictly
 * one after another, each waiting for its answer or for the poll limit.
 */
#include "cashops/fiscal/frame_test.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "framework/textlib/hd_frame.h"
#include "platform/base/cp1250.h"
#include "platform/base/port_map.h"
#include "platform/ui/ui.h"

namespace till::fiscal {

namespace {

constexpr int kBaud = 28800;
constexpr int kMostPolls = 10000;

// 28800 is no standard speed, so it is set as an arbitrary one.
bool setSerial(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_lflag = 0;
  // The old speed bits must be cleared first, so that BOTHER makes the kernel take the numeric
  // speeds set below.
  t.c_cflag &= ~(CBAUD | CSIZE | PARENB | CSTOPB);
  t.c_cflag |= BOTHER | CS8 | CREAD | CLOCAL;
  t.c_ispeed = kBaud;
  t.c_ospeed = kBaud;
  // With both values 0 a read returns at once with whatever has arrived; the waiting is left to
  // poll.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return ioctl(fd, TCSETS2, &t) == 0;
}

bool sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A write may take just part of the bytes, so the next one continues at `sent`.
    const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> frameTestReport(std::string_view port) {
  const auto device = serialDevice(port);
  if (!device) return std::nullopt;
  const int fd = ::open(device->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (!setSerial(fd)) {
    ::close(fd);
    return std::nullopt;
  }
  using textpl::hdFrame;
  const std::string frames[] = {
      hdFrame("trcancel"),
      hdFrame("trinit", {{"bm", "0"}}),
      hdFrame("trline", {{"na", "Mleko ziolowe"}, {"vt", "0"}, {"pr", "100"}, {"il", "1"}}),
      hdFrame("trpayment", {{"ty", "0"}, {"wa", "100"}}),
      hdFrame("trend", {{"to", "100"}, {"fp", "100"}}),
      hdFrame("trcancel"),
  };
  std::string report;
  int number = 0;
  for (const auto& frame : frames) {
    ++number;
    sendAll(fd, frame);
    std::string reply;
    int polls = 0;
    // The count is tested before it is raised, so a silent frame ends with 10001 polls, about ten
    // seconds at 1 ms each.
    while (reply.find(textpl::kEtx) == std::string::npos && polls <= kMostPolls) {
      ++polls;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 1) > 0 && (p.revents & POLLIN)) {
        char buf[3];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) reply.append(buf, static_cast<std::size_t>(n));
      }
    }
    const std::string tail = reply + "   il.loop: " + std::to_string(polls);
    if (const std::size_t q = reply.find('?'); q != std::string::npos) {
      // Assigning instead of appending drops the earlier frames' entries; the code is the "?" and
      // up to four characters after it.
      report = "ERROR " + reply.substr(q, 5) + "\r" + tail;
      break;
    }
    report += "Lp: " + std::to_string(number) + "    " + tail + "\r";
  }
  ::close(fd);
  return report;
}

void frameTest() {
  const auto report = frameTestReport("COM8");
  if (!report) {
    ui::current().message(cp1250::fromUtf8("Nie mogę otworzyć portu COM8..."), "Nic z tego...", ui::Icon::Warning);
    return;
  }
  ui::current().message(*report, "", ui::Icon::Information);
}

}  // namespace till::fiscal
