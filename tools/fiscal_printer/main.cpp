// fiscal_printer: a stand-in HD fiscal printer for tests.
//
//   fiscal_printer (--tcp READY | --pty READY | --follow QUEUE) --journal FILE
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
// With --follow it is an old-protocol printer instead: it reads the queue
// file QUEUE as a device reads its input, from its start and as it grows,
// splits the frames (DC2, ESC "P", body, check, ESC "\\", CR LF), checks
// each check and the receipt's order (open, header, lines from 01, a close
// whose sum is the lines', end) and journals one JSON line per receipt,
// report, single command or faulty frame.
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


// Amount text "123.00" or "-1.50" in grosze.
long long grosze(const std::string& text) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos || text.size() != point + 3) return 0;
  const bool negative = !text.empty() && text[0] == '-';
  const long long whole = std::atoll(text.substr(negative ? 1 : 0, point - (negative ? 1 : 0)).c_str());
  const long long cents = std::atoll(text.substr(point + 1).c_str());
  return (negative ? -1 : 1) * (whole * 100 + cents);
}

std::string checkOf(const std::string& body) {
  unsigned char x = 0xFF;
  for (unsigned char c : body) x ^= c;
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", x);
  return buf;
}

class OldPrinter {
 public:
  explicit OldPrinter(std::string journal) : journal_(std::move(journal)) {}

  void feed(const std::string& bytes) {
    pending_ += bytes;
    for (;;) {
      const std::size_t end = pending_.find("\x1B\\\r\n");
      if (end == std::string::npos) return;
      const std::string frame = pending_.substr(0, end + 4);
      pending_.erase(0, end + 4);
      handle(frame);
    }
  }

 private:
  void handle(const std::string& frame) {
    std::size_t at = 0;
    const bool dc2 = !frame.empty() && frame[0] == '\x12';
    if (dc2) ++at;
    if (frame.compare(at, 2, "\x1BP") != 0 || frame.size() < at + 2 + 2 + 4) return fault(frame, "start");
    const std::string inner = frame.substr(at + 2, frame.size() - at - 2 - 4);
    const std::string body = inner.substr(0, inner.size() - 2);
    if (inner.substr(inner.size() - 2) != checkOf(body)) return fault(frame, "check");
    if (body == "0$e" && dc2) {
      if (open_) return fault(frame, "open twice");
      open_ = true;
      header_ = false;
      lines_.clear();
      sum_ = 0;
      closed_ = false;
      return;
    }
    if (open_) return receipt(frame, body, dc2);
    if (body == "0#r" || body.ends_with("#o")) return write("{\"kind\":\"report\",\"body\":" + json(body) + "}");
    write("{\"kind\":\"command\",\"body\":" + json(body) + "}");
  }

  void receipt(const std::string& frame, const std::string& body, bool dc2) {
    if (body.starts_with("0;3$h")) {
      if (header_ || !lines_.empty()) return fault(frame, "header");
      header_ = true;
      const std::size_t a = body.find('\r');
      const std::size_t b = a == std::string::npos ? a : body.find('\r', a + 1);
      description_ = (a == std::string::npos || b == std::string::npos) ? "" : body.substr(a + 1, b - a - 1);
      while (!description_.empty() && description_.back() == ' ') description_.pop_back();
      return;
    }
    if (body.size() > 4 && body.compare(2, 2, "$l") == 0) {
      char expected[4];
      std::snprintf(expected, sizeof expected, "%02d", static_cast<int>(lines_.size() + 1));
      if (!header_ || closed_ || body.compare(0, 2, expected) != 0) return fault(frame, "line order");
      const std::size_t cr = body.find('\r');
      const std::size_t cr2 = cr == std::string::npos ? cr : body.find('\r', cr + 1);
      if (cr2 == std::string::npos) return fault(frame, "line fields");
      const std::string tail = body.substr(cr2 + 1);  // L/G/G/
      const std::size_t s1 = tail.find('/'), s2 = tail.find('/', s1 + 1);
      const std::string gross = tail.substr(s1 + 1, s2 - s1 - 1);
      sum_ += grosze(gross);
      lines_.push_back("{\"text\":" + json(body.substr(4, 40)) + ",\"letter\":" + json(tail.substr(0, s1)) +
                       ",\"gross\":" + json(gross) + "}");
      return;
    }
    if (body.starts_with("1;0;3$e") || (body == "0$e" && !dc2)) {
      if (!header_ || closed_) return fault(frame, "close");
      long long total = 0;
      if (body != "0$e") {
        const std::size_t a = body.rfind("\r0/");
        if (a == std::string::npos) return fault(frame, "close fields");
        total = grosze(body.substr(a + 3, body.size() - a - 4));
      }
      if (total != (sum_ > 0 ? sum_ : 0)) return fault(frame, "close sum");
      closed_ = true;
      total_ = total;
      return;
    }
    if (body == "3$d" && dc2) {
      if (!closed_) return fault(frame, "end before close");
      open_ = false;
      char total[32];
      std::snprintf(total, sizeof total, "%lld.%02lld", total_ / 100, total_ % 100);
      std::string lines;
      for (const auto& l : lines_) lines += (lines.empty() ? "" : ",") + l;
      return write("{\"kind\":\"receipt\",\"description\":" + json(description_) + ",\"lines\":[" + lines +
                   "],\"total\":" + json(total) + "}");
    }
    fault(frame, "unexpected in a receipt");
  }

  void fault(const std::string& frame, const std::string& why) {
    open_ = false;
    write("{\"kind\":\"fault\",\"why\":" + json(why) + ",\"frame\":" + json(frame) + "}");
  }

  void write(const std::string& line) {
    std::ofstream out(journal_, std::ios::app);
    out << line << "\n";
  }

  std::string journal_, pending_, description_;
  bool open_ = false, header_ = false, closed_ = false;
  std::vector<std::string> lines_;
  long long sum_ = 0, total_ = 0;
};

int runFollow(const std::string& queue, const std::string& journal) {
  OldPrinter printer(journal);
  std::size_t offset = 0;
  for (;;) {
    std::ifstream in(queue, std::ios::binary);
    if (in) {
      in.seekg(0, std::ios::end);
      const std::size_t size = static_cast<std::size_t>(in.tellg());
      if (size > offset) {
        std::string bytes(size - offset, '\0');
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        offset += bytes.size();
        printer.feed(bytes);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string tcp, pty, follow;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--tcp") tcp = v;
    else if (k == "--pty") pty = v;
    else if (k == "--follow") follow = v;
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
  if (!follow.empty() && !o.journal.empty()) return runFollow(follow, o.journal);
  if (o.journal.empty() || tcp.empty() == pty.empty()) {
    std::fprintf(stderr, "usage: fiscal_printer (--tcp READY | --pty READY) --journal FILE [...]\n");
    return 64;
  }
  Printer printer(o);
  return tcp.empty() ? runPty(pty, printer) : runTcp(tcp, printer);
}
