// Raw jobs through the platform's spooler client, talking to a small print
// server of the test's own on the loopback (the client is pointed at it by
// CUPS_SERVER): every "successful-ok" status the server answers the
// document with is a success, an error status is a failure naming the
// queue, and the bytes reach the server unchanged.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/print/raw_queue.h"

namespace {

using till::print::QueueMap;

// Appends the low 16 bits of `v` with the high byte first, the order IPP uses: 0x040A becomes the
// bytes 04 0A. Bits above the sixteenth are dropped.
void put16(std::string& s, unsigned v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
// Lays out one IPP attribute as tag, name length, name, value length, value. With "job-id" and
// int32(7) that is 21, 00 06, the six letters, 00 04, 00 00 00 07.
void attr(std::string& s, uint8_t tag, const std::string& name, const std::string& value) {
  s += static_cast<char>(tag);
  put16(s, static_cast<unsigned>(name.size()));
  s += name;
  put16(s, static_cast<unsigned>(value.size()));
  s += value;
}
std::string int32(uint32_t v) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  return s;
}

// One print queue "kasa" over IPP on HTTP/1.1, one client at a time. A
// document is answered with the status set last.
class PrintServer {
 public:
  // Port 0 lets the kernel pick a free port, which getsockname then reads back. When a step fails,
  // port_ stays 0 and no thread starts, which is what the test checks for.
  PrintServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    // Started last, because the thread reads listener_ and port_ without a lock.
    thread_ = std::thread([this] { serve(); });
  }
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;
  // The thread uses this object's members, so it is joined before the listener is closed and the
  // members go away.
  ~PrintServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  int port() const { return port_; }
  // Set it before the job is sent; the server thread reads it when the document arrives.
  void answerDocumentsWith(unsigned status) { documentStatus_ = status; }
  // The documents received since the last call.
  std::vector<std::string> takeDocuments() {
    std::lock_guard<std::mutex> l(m_);
    return std::exchange(documents_, {});
  }

 private:
  // `in` lives as long as the connection: bytes read beyond one request stay there for the next.
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 50 ms limit brings the loop back to stop_; a bare accept would block until a client
      // came.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) continue;
      std::string in;
      while (!stop_ && request(c, in)) {
      }
      ::close(c);
    }
  }
  // Reads until `in` holds `n` bytes; false when the peer closed.
  bool fill(int c, std::string& in, size_t n) {
    // May leave more than `n` bytes in `in`, so callers cut off just what they need. A stop
    // request seen while waiting also gives false.
    while (in.size() < n) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) {
        if (stop_) return false;
        continue;
      }
      char buf[8192];
      const ssize_t k = ::read(c, buf, sizeof buf);
      if (k <= 0) return false;
      in.append(buf, static_cast<size_t>(k));
    }
    return true;
  }
  bool line(int c, std::string& in, std::string* out) {
    size_t at;
    // Asking for one byte more than is held means "wait for any new data". The CRLF is removed
    // from `in` but not handed out.
    while ((at = in.find("\r\n")) == std::string::npos)
      if (!fill(c, in, in.size() + 1)) return false;
    *out = in.substr(0, at);
    in.erase(0, at + 2);
    return true;
  }
  static void send(int c, const std::string& s) {
    size_t done = 0;
    // A write may take only part of the data, so the rest is offered again.
    while (done < s.size()) {
      const ssize_t k = ::write(c, s.data() + done, s.size() - done);
      if (k <= 0) return;
      done += static_cast<size_t>(k);
    }
  }
  // One HTTP request with its IPP operation; false when the connection ends.
  bool request(int c, std::string& in) {
    std::string l, headers;
    if (!line(c, in, &l)) return false;
    const bool post = l.rfind("POST ", 0) == 0;
    bool chunked = false, expect = false;
    size_t length = 0;
    for (;;) {
      if (!line(c, in, &l)) return false;
      if (l.empty()) break;
      // Header names are matched without regard to case. The number is read after the 15
      // characters of "content-length:", and strtoul skips the blank there.
      std::string lower = l;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (lower.rfind("content-length:", 0) == 0) length = std::strtoul(l.c_str() + 15, nullptr, 10);
      if (lower.rfind("transfer-encoding:", 0) == 0 && lower.find("chunked") != std::string::npos) chunked = true;
      if (lower.rfind("expect:", 0) == 0 && lower.find("100-continue") != std::string::npos) expect = true;
    }
    // A client that sent Expect may hold its body back until this answer, so it must go out before
    // the body is read.
    if (expect) send(c, "HTTP/1.1 100 Continue\r\n\r\n");
    std::string body;
    if (chunked) {
      for (;;) {
        if (!line(c, in, &l)) return false;
        const size_t n = std::strtoul(l.c_str(), nullptr, 16);
        if (n == 0) {
          while (line(c, in, &l) && !l.empty()) {
          }
          break;
        }
        // The size line is hexadecimal, and the two extra bytes are the CRLF closing the chunk:
        // "1A" means 26 bytes of data and 28 to wait for.
        if (!fill(c, in, n + 2)) return false;
        body += in.substr(0, n);
        in.erase(0, n + 2);
      }
    } else {
      if (!fill(c, in, length)) return false;
      body = in.substr(0, length);
      in.erase(0, length);
    }
    // An IPP request starts with 8 bytes: version (2), operation (2) and request id (4). The body
    // is already consumed here, so the connection can carry another request.
    if (!post || body.size() < 8) {
      send(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
      return true;
    }
    const unsigned op = (static_cast<unsigned char>(body[2]) << 8) | static_cast<unsigned char>(body[3]);
    // Goes back unchanged in the reply, so that the client can match the two.
    const std::string requestId = body.substr(4, 4);
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/printers/kasa";
    const bool ours = body.find("/printers/kasa") != std::string::npos;
    unsigned status = 0;
    std::string groups;
    if (op == 0x000B && ours) {  // Get-Printer-Attributes
      groups += '\x04';
      attr(groups, 0x45, "printer-uri-supported", uri);
      attr(groups, 0x42, "printer-name", "kasa");
      attr(groups, 0x23, "printer-state", int32(3));
      attr(groups, 0x22, "printer-is-accepting-jobs", std::string(1, '\x01'));
      attr(groups, 0x23, "printer-type", int32(0x0004));
    } else if ((op == 0x0005 || op == 0x0006) && ours) {  // Create-Job, Send-Document
      if (op == 0x0006) {
        // Only Send-Document gets the chosen status; Create-Job succeeds, or the client would
        // never send the data. The document is kept even under an error status, and before the
        // reply leaves, so it is there once the client has its answer.
        status = documentStatus_;
        std::lock_guard<std::mutex> g(m_);
        documents_.push_back(documentOf(body));
      }
      groups += '\x02';
      attr(groups, 0x21, "job-id", int32(7));
      attr(groups, 0x45, "job-uri", "ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/7");
      attr(groups, 0x23, "job-state", int32(3));
    } else {
      status = ours ? 0x0501 : 0x0406;  // not supported; no such printer
    }
    std::string ipp;
    ipp += '\x02';
    // Added as a single char: a "\x00" literal would append nothing.
    ipp += '\x00';
    put16(ipp, status);
    ipp += requestId;
    ipp += '\x01';
    attr(ipp, 0x47, "attributes-charset", "utf-8");
    attr(ipp, 0x48, "attributes-natural-language", "en");
    ipp += groups;
    ipp += '\x03';
    send(c, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(ipp.size()) +
                "\r\n\r\n" + ipp);
    return true;
  }
  // The data after the request's attributes.
  static std::string documentOf(const std::string& body) {
    size_t i = 8;
    // Walks the attributes by their lengths, since a byte 03 may also occur inside a length or
    // value. Tags below 0x10 open a group and stand alone. A job-id attribute with a four-byte
    // value takes 3 + 6 + 2 + 4 = 15 bytes. Truncated attributes give an empty document.
    while (i < body.size() && body[i] != '\x03') {
      if (static_cast<unsigned char>(body[i]) < 0x10) {
        ++i;
        continue;
      }
      if (i + 3 > body.size()) return {};
      const size_t name = (static_cast<unsigned char>(body[i + 1]) << 8) | static_cast<unsigned char>(body[i + 2]);
      i += 3 + name;
      if (i + 2 > body.size()) return {};
      const size_t value = (static_cast<unsigned char>(body[i]) << 8) | static_cast<unsigned char>(body[i + 1]);
      i += 2 + value;
    }
    return i < body.size() ? body.substr(i + 1) : std::string();
  }

  std::atomic<unsigned> documentStatus_{0};
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards documents_, filled by the server thread and emptied by the test.
  std::mutex m_;
  std::vector<std::string> documents_;
};

TEST(PrivateSpooler, EverySuccessfulStatusIsASuccessAndAnErrorStatusAFailure) {
  struct Case {
    const char* name;
    unsigned status;
    bool ok;
  };
  const Case cases[] = {{"successful-ok", 0x0000, true},
                        {"successful-ok-ignored-or-substituted-attributes", 0x0001, true},
                        {"successful-ok-conflicting-attributes", 0x0002, true},
                        {"client-error-document-format-not-supported", 0x040A, false},
                        {"server-error-internal-error", 0x0500, false}};
  // The explicit length keeps the inner NUL from ending the string; the fourteenth byte is the
  // literal's own terminator.
  const std::string bytes = std::string("\x1BP0#r9E\x1B\\\r\n\0\xFF", 14);
  QueueMap map;
  ASSERT_TRUE(map.add("Kasa fiskalna", "kasa"));
  PrintServer server;
  ASSERT_NE(server.port(), 0);
  // Read by the client once, before its first connection.
  ::setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.answerDocumentsWith(c.status);
    const auto r = till::print::sendRaw("Kasa fiskalna", bytes, "test", map);
    EXPECT_EQ(r.ok(), c.ok) << r.message;
    // Lower-case "kasa" is the local queue; the mapped name "Kasa fiskalna" would not match.
    if (!c.ok) EXPECT_NE(r.message.find("kasa"), std::string::npos) << r.message;
    const std::vector<std::string> docs = server.takeDocuments();
    // Exactly one, in the error cases too: a document sent twice would fail here.
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0], bytes);
  }
}

}  // namespace
