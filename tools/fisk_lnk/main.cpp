// fisk_lnk: the fiscal link program.
//
//   fisk_lnk MAKE ADDRESS PORT FILE
//   fisk_lnk MAKE COM N FILE
//
// Reads the exchange file FILE (a receipt's records, or "3LINIE" for a paper
// feed of three lines), speaks HD frames to the printer at ADDRESS:PORT or
// at the serial device that the installation maps COM port N to, and
// rewrites FILE with its reply:
//   "GOTOWE " and the document number: the printer confirmed the end;
//   "BLAD " and a code: nothing was printed (the printer refused, or could
//       not be reached, before the end; an open transaction is cancelled);
//   "NIEPEWNE ": the end was sent but not answered.
// Each reply is awaited 20 s at most. Only make "P" is spoken. Exit code 0
// whenever FILE holds the reply, 2 when FILE cannot be read or written.

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "framework/textlib/hd_frame.h"
#include "platform/base/port_map.h"

using namespace till::textpl;

namespace {

int replyWaitMs() {
  // Tests shorten the wait; a user never sets this.
  if (const char* v = std::getenv("TILL_FISK_LNK_WAIT_MS")) return std::atoi(v);
  return 20000;
}

bool writeReply(const std::string& file, const std::string& reply) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << reply;
  out.close();
  return static_cast<bool>(out);
}

int connectTcp(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

int openSerial(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    cfsetispeed(&t, B38400);  // the printers' usual speed; a terminal stand-in ignores it
    cfsetospeed(&t, B38400);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

class Link {
 public:
  explicit Link(int fd) : fd_(fd) {}
  ~Link() { close(fd_); }
  // Sends one frame and waits for the printer's answer frame.
  std::optional<HdMessage> ask(const std::string& command, const HdFields& fields = {}) {
    const std::string frame = hdFrame(command, fields);
    std::size_t sent = 0;
    while (sent < frame.size()) {
      const ssize_t n = write(fd_, frame.data() + sent, frame.size() - sent);
      if (n <= 0) return std::nullopt;
      sent += static_cast<std::size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(replyWaitMs());
    for (;;) {
      std::size_t used = 0;
      if (auto m = readHdFrame(pending_, &used)) {
        pending_.erase(0, used);
        return m;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buf[512];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::string pending_;
};

struct Record {
  std::string tag, value;
};

// "@BEG@TAGvalue...@END" records; a line's value holds "@BRT" and "@VAT".
std::vector<Record> records(const std::string& request) {
  std::vector<Record> out;
  std::size_t at = 0;
  while ((at = request.find("@BEG@", at)) != std::string::npos) {
    const std::size_t end = request.find("@END", at);
    if (end == std::string::npos || end < at + 8) break;
    out.push_back({request.substr(at + 5, 3), request.substr(at + 8, end - at - 8)});
    at = end + 4;
  }
  return out;
}

std::string between(const std::string& s, const std::string& from, const std::string& to) {
  const std::size_t a = s.find(from);
  if (a == std::string::npos) return {};
  const std::size_t b = to.empty() ? s.size() : s.find(to, a + from.size());
  return s.substr(a + from.size(), (b == std::string::npos ? s.size() : b) - a - from.size());
}

std::string errorCode(const std::optional<HdMessage>& m) {
  if (!m) return "brak odpowiedzi";
  if (!m->crcOk) return "suma kontrolna";
  return m->error().value_or("");
}

bool refused(const std::optional<HdMessage>& m) { return !m || !m->crcOk || m->error(); }

std::string speak(Link& link, const std::string& request) {
  if (request.starts_with("3LINIE")) {
    const auto r = link.ask("papfeed", {{"ln", "3"}});
    if (!r) return "NIEPEWNE ";
    return refused(r) ? "BLAD " + errorCode(r) : "GOTOWE ";
  }
  const auto recs = records(request);
  auto step = [&](const std::string& command, const HdFields& fields) -> std::optional<std::string> {
    const auto r = link.ask(command, fields);
    if (!refused(r)) return std::nullopt;
    link.ask("trcancel");
    return "BLAD " + errorCode(r);
  };
  link.ask("trcancel");
  if (auto e = step("trinit", {{"bm", "0"}})) return *e;
  long long total = 0;
  std::string payment = "6";
  std::vector<std::string> remarks;
  for (const auto& r : recs) {
    if (r.tag == "OPS") {
      const std::string name = r.value.substr(0, r.value.find("@BRT"));
      const std::string price = between(r.value, "@BRT", "@VAT");
      const std::string vat = between(r.value, "@VAT", "");
      total += std::atoll(price.c_str());
      if (auto e = step("trline", {{"na", name}, {"vt", vat}, {"pr", price}, {"il", "1"}})) return *e;
    } else if (r.tag == "FRM") {
      payment = r.value;
    } else if (r.tag == "UW1" || r.tag == "UW2") {
      remarks.push_back(r.value);
    }
  }
  for (const auto& text : remarks)
    if (auto e = step("trftrln", {{"na", text}})) return *e;
  const std::string sum = std::to_string(total);
  if (auto e = step("trpayment", {{"ty", payment}, {"wa", sum}})) return *e;
  const auto end = link.ask("trend", {{"to", sum}, {"fp", sum}});
  if (!end) return "NIEPEWNE ";
  if (refused(end)) return "BLAD " + errorCode(end);
  return "GOTOWE " + end->field("bn").value_or("");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fisk_lnk MAKE ADDRESS PORT FILE | fisk_lnk MAKE COM N FILE\n");
    return 64;
  }
  const std::string make = argv[1], where = argv[2], port = argv[3], file = argv[4];
  std::ifstream in(file, std::ios::binary);
  if (!in) return 2;
  const std::string request((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  if (make != "P") return writeReply(file, "BLAD nieobslugiwana drukarka " + make) ? 0 : 2;
  int fd = -1;
  if (where == "COM") {
    const auto device = till::serialDevice("COM" + port);
    if (!device) return writeReply(file, "BLAD nieprzypisany port COM" + port) ? 0 : 2;
    fd = openSerial(*device);
  } else {
    fd = connectTcp(where, port);
  }
  if (fd < 0) return writeReply(file, "BLAD brak polaczenia z drukarka") ? 0 : 2;
  Link link(fd);
  return writeReply(file, speak(link, request)) ? 0 : 2;
}
