// fiscal_printer: a stand-in HD fiscal printer for tests.
//
//   fiscal_printer (--tcp READY | --pty READY) --journal FILE
//                  [--error N:CODE] [--silent N] [--slow N:MS] [--log FILE]
//
// Listens on a TCP port of 127.0.0.1 (its number written to READY) or on a
// pseudo-terminal (the terminal's device written to READY), reads HD frames
// and answers each with a frame of the same command: an error field "?"
// with a code for a frame whose CRC is wrong, for an end whose total is not
// the sum of the lines and, told so, at the N-th frame (counted from 1 over
// the whole run); no answer at all at the --silent frame; the --slow frame
// answered after MS milliseconds. "trend" is answered with the document
// number in field "bn", and the receipt then goes to the journal as one
// JSON line (lines, remarks, payment, total, document number). With --log
// every frame's command is written to FILE, one a line, as it arrives.
// Runs until it is killed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/textlib/hd_frame.h"

using namespace till::textpl;

namespace {

struct Options {
  std::string journal, log;
  long errorAt = 0, silentAt = 0, slowAt = 0, slowMs = 0;
  std::string errorCode;
};

std::string json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

bool writeReady(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << text << "\n";
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

class Printer {
 public:
  explicit Printer(const Options& o) : o_(o) {}

  // Feeds received bytes; returns the bytes to answer.
  std::string feed(const std::string& bytes) {
    pending_ += bytes;
    std::string answer;
    std::size_t used = 0;
    while (auto m = readHdFrame(pending_, &used)) {
      pending_.erase(0, used);
      answer += handle(*m);
    }
    return answer;
  }

 private:
  std::string handle(const HdMessage& m) {
    const long n = ++count_;
    if (!o_.log.empty()) {
      std::ofstream out(o_.log, std::ios::app);
      out << m.command << "\n";
    }
    if (n == o_.silentAt) return {};
    if (n == o_.slowAt) std::this_thread::sleep_for(std::chrono::milliseconds(o_.slowMs));
    if (!m.crcOk) return hdFrame(m.command, {{"?", "crc"}});
    if (n == o_.errorAt) return hdFrame(m.command, {{"?", o_.errorCode}});
    if (m.command == "trcancel") {
      open_ = false;
    } else if (m.command == "trinit") {
      open_ = true;
      lines_.clear();
      remarks_.clear();
      payment_.clear();
      sum_ = 0;
    } else if (m.command == "trline") {
      if (!open_) return hdFrame(m.command, {{"?", "stan"}});
      const long long price = std::atoll(m.field("pr").value_or("0").c_str());
      const long long qty = std::atoll(m.field("il").value_or("1").c_str());
      sum_ += price * qty;
      lines_.push_back("{\"na\":" + json(m.field("na").value_or("")) + ",\"vt\":" + json(m.field("vt").value_or("")) +
                       ",\"pr\":" + std::to_string(price) + ",\"il\":" + std::to_string(qty) + "}");
    } else if (m.command == "trftrln") {
      remarks_.push_back(json(m.field("na").value_or("")));
    } else if (m.command == "trpayment") {
      payment_ = "{\"ty\":" + json(m.field("ty").value_or("")) + ",\"wa\":" + m.field("wa").value_or("0") + "}";
    } else if (m.command == "trend") {
      if (!open_) return hdFrame(m.command, {{"?", "stan"}});
      if (std::atoll(m.field("to").value_or("-1").c_str()) != sum_) return hdFrame(m.command, {{"?", "suma"}});
      open_ = false;
      const std::string doc = std::to_string(++document_);
      journal("{\"lines\":[" + joined(lines_) + "],\"remarks\":[" + joined(remarks_) + "],\"payment\":" +
              (payment_.empty() ? "null" : payment_) + ",\"total\":" + std::to_string(sum_) + ",\"bn\":" + doc + "}");
      return hdFrame(m.command, {{"bn", doc}});
    }
    return hdFrame(m.command);
  }

  static std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
    return out;
  }

  void journal(const std::string& line) {
    std::ofstream out(o_.journal, std::ios::app);
    out << line << "\n";
  }

  Options o_;
  std::string pending_;
  long count_ = 0;
  bool open_ = false;
  std::vector<std::string> lines_, remarks_;
  std::string payment_;
  long long sum_ = 0;
  long document_ = 0;
};

void serve(int fd, Printer& printer) {
  char buf[1024];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    const std::string answer = printer.feed(std::string(buf, static_cast<std::size_t>(n)));
    std::size_t sent = 0;
    while (sent < answer.size()) {
      const ssize_t w = write(fd, answer.data() + sent, answer.size() - sent);
      if (w <= 0) return;
      sent += static_cast<std::size_t>(w);
    }
  }
}

int runTcp(const std::string& ready, Printer& printer) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 3;
  if (!writeReady(ready, std::to_string(ntohs(a.sin_port)))) return 3;
  for (;;) {
    const int c = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    serve(c, printer);
    close(c);
  }
}

int runPty(const std::string& ready, Printer& printer) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 3;
  const char* name = ptsname(master);
  if (!name) return 3;
  const std::string device = name;
  // Our own hold on the terminal keeps it open between the clients' runs.
  const int hold = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t{};
  if (hold < 0 || tcgetattr(hold, &t) != 0) return 3;
  cfmakeraw(&t);
  tcsetattr(hold, TCSANOW, &t);
  if (!writeReady(ready, device)) return 3;
  for (;;) serve(master, printer);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string tcp, pty;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--tcp") tcp = v;
    else if (k == "--pty") pty = v;
    else if (k == "--journal") o.journal = v;
    else if (k == "--log") o.log = v;
    else if (k == "--silent") o.silentAt = std::atol(v.c_str());
    else if (k == "--error" || k == "--slow") {
      const std::size_t colon = v.find(':');
      const long at = std::atol(v.substr(0, colon).c_str());
      const std::string rest = colon == std::string::npos ? "" : v.substr(colon + 1);
      if (k == "--error") {
        o.errorAt = at;
        o.errorCode = rest;
      } else {
        o.slowAt = at;
        o.slowMs = std::atol(rest.c_str());
      }
    } else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 64;
    }
  }
  if (o.journal.empty() || tcp.empty() == pty.empty()) {
    std::fprintf(stderr, "usage: fiscal_printer (--tcp READY | --pty READY) --journal FILE [...]\n");
    return 64;
  }
  Printer printer(o);
  return tcp.empty() ? runPty(pty, printer) : runTcp(tcp, printer);
}
