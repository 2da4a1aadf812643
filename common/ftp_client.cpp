/*
 * Transfers, deletes and lists files on an FTP server through libcurl, each call blocking until it
 * is done. A Connection wraps one curl easy handle; the Handles registry owns the connections and
 * gives out plain numbers. FtpGet, FptDelete and FtpCreateDir hold theirs in a Session that ends
 * with the routine, while connect2ftp leaves them open in the globals `hopen` and `hftpsession`
 * until closeFtpHandles. A TftpDir logs in once, gathers listings in the csResult cursor and sets
 * gListingConnection, without which downloads fetches nothing.
 */
#include "common/ftp_client.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <chrono>
#include <initializer_list>
#include <map>
#include <vector>

#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "platform/base/install_file.h"
#include "platform/base/paths.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::library {

namespace {

constexpr std::string_view kTitle = "Nic z tego...";
constexpr std::string_view kResultAlias = "csResult";
// The values Windows uses for a directory and for a normal file; EnumFiles stores them in
// FILEATTR.
constexpr int kFolderAttribute = 16;
constexpr int kFileAttribute = 128;
constexpr int kDefaultPort = 21;

std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Changes A to Z alone, whatever the locale, so bytes above 127 stay as they are.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// What the installation says about FTP, read at every call so that a
// changed file counts at once.
struct FtpConfig {
  long connectSeconds = 15;
  long transferSeconds = 60;
  std::string caFile;
  std::vector<std::string> plainHosts;  // lower case, "host" or "host:port"
};

FtpConfig readConfig() {
  FtpConfig c;
  (void)readInstallSection(installationFile(), QStringLiteral("ftp"), [&](const QString& line, const QString&) {
    // Only the first "=" splits the line, so a value may contain more of them; a line without one
    // is skipped.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return;
    const QString key = line.left(eq).trimmed().toLower();
    const QString value = line.mid(eq + 1).trimmed();
    bool ok = false;
    if (key == u"connect_timeout") {
      const long n = value.toLong(&ok);
      // Zero, a negative number or unreadable text keeps the default. To curl a total time of 0
      // means no limit, so the setting cannot switch the limit off.
      if (ok && n > 0) c.connectSeconds = n;
    } else if (key == u"transfer_timeout") {
      const long n = value.toLong(&ok);
      if (ok && n > 0) c.transferSeconds = n;
    } else if (key == u"ca_file") {
      c.caFile = value.toStdString();
    } else if (key == u"plain_hosts") {
      for (const QString& h : value.split(u',', Qt::SkipEmptyParts))
        if (!h.trimmed().isEmpty()) c.plainHosts.push_back(lowerAscii(h.trimmed().toStdString()));
    }
  });
  return c;
}

struct Endpoint {
  std::string host;
  int port = kDefaultPort;
};

// "host", "host:port" or "[v6]:port"; nullopt for a text no address can be
// made of (blanks, a bad port, characters that would change the address).
std::optional<Endpoint> parseHost(std::string_view text) {
  Endpoint e;
  std::string h = trimmed(text);
  std::string port;
  if (!h.empty() && h.front() == '[') {
    const size_t close = h.find(']');
    if (close == std::string::npos) return std::nullopt;
    if (close + 1 < h.size()) {
      if (h[close + 1] != ':') return std::nullopt;
      port = h.substr(close + 2);
    }
    // The brackets stay on the host because a URL needs them around an IPv6 address: "[::1]:2121"
    // gives the host "[::1]" and port 2121.
    h = h.substr(0, close + 1);
  } else if (const size_t colon = h.rfind(':'); colon != std::string::npos && h.find(':') == colon) {
    // Reached with exactly one colon in the text. An address with several colons and no brackets
    // is not split but kept whole as the host.
    port = h.substr(colon + 1);
    h = h.substr(0, colon);
  }
  if (h.empty()) return std::nullopt;
  // prepare puts the host into the URL unescaped, so "/", "@" or "#" would move the place where
  // the host ends.
  for (unsigned char c : h)
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']'))
      return std::nullopt;
  // Nothing after the colon, as in "host:", keeps port 21.
  if (!port.empty()) {
    // Five digits at most keep `n` far from overflow before the range test.
    if (port.size() > 5) return std::nullopt;
    int n = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) return std::nullopt;
    e.port = n;
  }
  e.host = h;
  return e;
}

// An entry without a port allows the host on every port, one with a port on that port alone. Any
// host not listed has to offer TLS, as prepare sets it.
bool plainAllowed(const FtpConfig& c, const Endpoint& e) {
  const std::string host = lowerAscii(e.host);
  const std::string withPort = host + ":" + std::to_string(e.port);
  for (const std::string& p : c.plainHosts)
    if (p == host || p == withPort) return true;
  return false;
}

// CR, LF and NUL would end the command they are sent in and start another.
bool safeName(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

void refuseName() {
  ui::current().message(pl("Niedozwolone znaki w nazwie pliku..."), std::string(kTitle), ui::Icon::Warning,
                        ui::Buttons::Ok, std::chrono::milliseconds(4000));
}

// `text` has to be Windows-1250 already; callers convert it with pl.
void notice(std::string_view text) {
  ui::current().message(std::string(text), std::string(kTitle), ui::Icon::Warning, ui::Buttons::Ok,
                        std::chrono::milliseconds(4000));
}

// A wait text that stays for `ms` while the work goes on; a later wait
// text of these routines keeps its own time.
void timedWait(const std::string& text, int ms) {
  // Counts the calls. A timer clears the text only while its own number is still the newest: when
  // a 1000 ms text is replaced after 500 ms, its timer finds a higher number and leaves the newer
  // text standing.
  static unsigned generation = 0;
  const unsigned mine = ++generation;
  ui::current().showWait(text);
  if (QCoreApplication::instance())
    QTimer::singleShot(ms, QCoreApplication::instance(), [mine] {
      if (mine == generation) ui::current().clearWait();
    });
}

// One URL path segment, every byte but the unreserved ones escaped.
std::string escaped(CURL* curl, std::string_view segment) {
  char* e = curl_easy_escape(curl, segment.data(), static_cast<int>(segment.size()));
  std::string out = e ? e : "";
  // The escaped string belongs to curl and goes back through its own free function; a failed
  // escape gives an empty text.
  curl_free(e);
  return out;
}

// What follows the host in a URL for the server to see `path`
// as it is written: each segment escaped, a leading "/" kept as an
// absolute path (the client sends whole paths and never changes folder).
std::string urlPath(CURL* curl, std::string_view path) {
  // "/pub/a b.txt" becomes "/%2Fpub/a%20b.txt", and the relative "a.txt" becomes "/a.txt". A path
  // ending in "/" keeps that slash, which makes curl list a folder instead of fetching a file.
  std::string out = "/";
  size_t start = 0;
  if (!path.empty() && path.front() == '/') {
    out += "%2F";
    start = 1;
  }
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    out += escaped(curl, path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

// One logged-in connection. The easy handle keeps the control connection
// open between its transfers, so the server's current folder lasts.
class Connection {
  // The server's root as an absolute path: on a reused connection the
  // library goes back to the log-in folder before a relative path, which
  // would undo the folder a command made current.
  static constexpr const char* kRootPath = "/%2F";

 public:
  // Takes over `curl`, which must not be null; the destructor frees it and so ends the control
  // connection.
  Connection(CURL* curl, Endpoint endpoint, std::string user, std::string password, bool plain, FtpConfig config)
      : curl_(curl),
        endpoint_(std::move(endpoint)),
        user_(std::move(user)),
        password_(std::move(password)),
        plain_(plain),
        config_(std::move(config)) {}
  ~Connection() {
    std::fill(password_.begin(), password_.end(), '\0');
    curl_easy_cleanup(curl_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects and logs in, within the connection time limit.
  bool logIn() {
    prepare(kRootPath, true);
    // Without a body no data connection is opened, so the request does little more than log in.
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    // Limits the whole log-in, not just the connect. The next prepare resets it, so a long
    // transfer is not cut off by a total time.
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, config_.connectSeconds);
    return curl_easy_perform(curl_) == CURLE_OK;
  }

  // One command on the control connection; true when the server agreed.
  bool command(const std::string& line, std::string* reply = nullptr) {
    prepare(kRootPath, false);
    curl_slist* list = curl_slist_append(nullptr, line.c_str());
    // curl sends quoted commands before the transfer. As no body is asked for, the command is the
    // real work here, and a refusal by the server (a reply of 400 or more) comes back as an error
    // from curl_easy_perform.
    curl_easy_setopt(curl_, CURLOPT_QUOTE, list);
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    // The header callback keeps appending to replies_ over all requests, so it is emptied to keep
    // earlier answers out of `reply`.
    replies_.clear();
    const CURLcode rc = curl_easy_perform(curl_);
    // curl holds just the pointer to the list, so the option is taken off the handle before the
    // list is freed.
    curl_easy_setopt(curl_, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(list);
    if (reply) *reply = replies_;
    return rc == CURLE_OK;
  }

  // Fetches `remote` through `sink`; true when the whole file arrived.
  bool fetch(std::string_view remote, int type, QIODevice& sink) {
    prepare(urlPath(curl_, remote), false);
    // Any type other than kFtpText is sent as binary; text mode lets line ends be converted on the
    // way.
    curl_easy_setopt(curl_, CURLOPT_TRANSFERTEXT, type == kFtpText ? 1L : 0L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Connection::toDevice);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &sink);
    return curl_easy_perform(curl_) == CURLE_OK;
  }

  // Sends `source` to `remote`; true when the server took it whole.
  bool send(std::string_view remote, int type, QIODevice& source) {
    prepare(urlPath(curl_, remote), false);
    // Turns the request into an upload; curl then pulls the bytes through fromDevice until that
    // returns 0.
    curl_easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl_, CURLOPT_TRANSFERTEXT, type == kFtpText ? 1L : 0L);
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &Connection::fromDevice);
    curl_easy_setopt(curl_, CURLOPT_READDATA, &source);
    // With the size announced, curl reports an upload that ends short as an error instead of a
    // success.
    curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size()));
    return curl_easy_perform(curl_) == CURLE_OK;
  }

  // The listing of the absolute folder `folder` (ending in "/"), in the
  // machine-readable form when the server has it (`machine` true), else
  // the server's plain listing.
  bool list(const std::string& folder, std::string* out, bool* machine) {
    for (bool mlsd : {true, false}) {
      prepare(urlPath(curl_, folder), false);
      // Replaces the LIST command curl would send for a path ending in "/"; the second round
      // leaves LIST in place.
      if (mlsd) curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, "MLSD");
      // New for each try, so bytes of a failed first answer cannot mix with the second.
      std::string text;
      curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Connection::toString);
      curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &text);
      const CURLcode rc = curl_easy_perform(curl_);
      // Taken off again at once, on success and failure alike.
      curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, nullptr);
      if (rc == CURLE_OK) {
        *out = std::move(text);
        *machine = mlsd;
        return true;
      }
      // Only a server that does not know the command gets the second try.
      long code = 0;
      curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
      // Other failures, such as 550 for a folder the server will not show, end the listing without
      // a second request.
      if (!mlsd || (code != 500 && code != 501 && code != 502 && code != 504)) return false;
    }
    return false;
  }

 private:
  // Every option from the start, then the ones all transfers share.
  void prepare(const std::string& path, bool connecting) {
    // The reset clears the options but keeps the live connection and its caches. That is why the
    // server's session lasts while every request starts from the same settings, and why callers
    // set their own options after prepare, never before.
    curl_easy_reset(curl_);
    std::string host = endpoint_.host;
    const std::string url = "ftp://" + host + ":" + std::to_string(endpoint_.port) + (path.empty() ? "/" : path);
    // curl copies string options, so the local `url` may go away when prepare returns.
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl_, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(curl_, CURLOPT_VERBOSE, 0L);
    // Keeps curl from using signals for its timeouts, which would reach the whole process.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    // The asterisk turns proxies off for every host, including those named in environment
    // variables.
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    // CURLUSESSL_ALL demands TLS for both control and data connections and fails the request when
    // the server has none; there is no silent fall back to plain FTP. A host on the plain list
    // does not try TLS at all.
    curl_easy_setopt(curl_, CURLOPT_USE_SSL, plain_ ? static_cast<long>(CURLUSESSL_NONE) : static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!config_.caFile.empty()) {
      const ResolvedPath ca = PathMap::current().resolve(QString::fromStdString(config_.caFile));
      // A name the path map cannot resolve goes to curl as it was written.
      const std::string native = ca.ok() ? ca.native.toStdString() : config_.caFile;
      curl_easy_setopt(curl_, CURLOPT_CAINFO, native.c_str());
    }
    // The whole path goes out in a single command with no CWD before it. The folder walk depends
    // on this: a folder entered by NextNode stays current until the next CWD, and PWD reports it.
    curl_easy_setopt(curl_, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // Uses the control connection's address in place of the one in the PASV answer, which may be
    // unreachable from here when the server sits behind address translation.
    curl_easy_setopt(curl_, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, config_.connectSeconds);
    curl_easy_setopt(curl_, CURLOPT_SERVER_RESPONSE_TIMEOUT, connecting ? config_.connectSeconds : config_.transferSeconds);
    // Together with the next option this aborts a transfer that stays below one byte a second for
    // transferSeconds; a slow one that keeps moving goes on.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, config_.transferSeconds);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Connection::toReplies);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &replies_);
  }

  static size_t toDevice(char* data, size_t size, size_t n, void* device) {
    const qint64 want = static_cast<qint64>(size * n);
    // Returning less than was offered tells curl to stop with a write error, so a full disk ends
    // the fetch as failed.
    return static_cast<QIODevice*>(device)->write(data, want) == want ? size * n : 0;
  }
  static size_t fromDevice(char* data, size_t size, size_t n, void* device) {
    const qint64 got = static_cast<QIODevice*>(device)->read(data, static_cast<qint64>(size * n));
    // 0 means the end of the file to curl. A read error needs the abort code, or a cut-off upload
    // would look finished.
    return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
  }
  static size_t toString(char* data, size_t size, size_t n, void* text) {
    static_cast<std::string*>(text)->append(data, size * n);
    return size * n;
  }
  static size_t toReplies(char* data, size_t size, size_t n, void* text) {
    static_cast<std::string*>(text)->append(data, size * n);
    return size * n;
  }

  CURL* curl_;
  Endpoint endpoint_;
  std::string user_, password_;
  bool plain_;
  FtpConfig config_;
  std::string replies_;
};

// The handles the callers see: numbers, 0 for none. An internet handle
// holds nothing here; a connection handle owns its connection.
struct Handles {
  // One counter serves both maps and never goes back, so a number names one handle only. This lets
  // closeHandle erase an id from both maps without knowing its kind, and an old number cannot
  // reach a newer connection.
  int64_t next = 0;
  std::map<int64_t, std::unique_ptr<Connection>> connections;
  std::map<int64_t, bool> internets;
};
Handles& handles() {
  static Handles h;
  return h;
}

int64_t openInternet() {
  // Runs once in the process, at the first call. The result is kept, so after a failure every
  // later call gives 0 too.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return 0;
  const int64_t id = ++handles().next;
  handles().internets[id] = true;
  return id;
}

// The map keeps ownership: the pointer is good until closeHandle is called with this id.
Connection* connectionOf(int64_t id) {
  auto it = handles().connections.find(id);
  return it == handles().connections.end() ? nullptr : it->second.get();
}

// Logs in to `host`; the connection's handle, or 0 when the host text is
// unusable, the server cannot be reached, offers no TLS it must offer, or
// refuses the log-in.
int64_t connectTo(int64_t internet, std::string_view host, std::string_view user, std::string_view password) {
  // A connection can be made only under an internet handle that is still open, so 0 is refused
  // here.
  if (!handles().internets.count(internet)) return 0;
  const std::optional<Endpoint> e = parseHost(host);
  if (!e) return 0;
  CURL* curl = curl_easy_init();
  if (!curl) return 0;
  const FtpConfig config = readConfig();
  auto c = std::make_unique<Connection>(curl, *e, std::string(user), std::string(password), plainAllowed(config, *e),
                                        config);
  // Returning here destroys `c`, and its destructor frees the curl handle.
  if (!c->logIn()) return 0;
  const int64_t id = ++handles().next;
  handles().connections[id] = std::move(c);
  return id;
}

// Erasing an unknown number does nothing, so 0 or a handle closed before may be passed.
void closeHandle(int64_t id) {
  handles().connections.erase(id);
  handles().internets.erase(id);
}

// The handle pair of one routine, in `hopen` and `hftpsession` while it
// runs and closed, both 0, at its end.
class Session {
 public:
  Session() : internet_(openInternet()) { globals::setInt("hopen", internet_); }
  ~Session() { close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool opened() const { return internet_ != 0; }
  bool connect(std::string_view host, std::string_view user, std::string_view password) {
    connection_ = connectTo(internet_, host, user, password);
    globals::setInt("hftpsession", connection_);
    return connection_ != 0;
  }
  // May be called only after connect has returned true; there is no connection to refer to
  // otherwise.
  Connection& connection() { return *connectionOf(connection_); }
  // Can run twice: FtpGet and openSession close early, and the destructor then finds zeros and
  // merely writes them again.
  void close() {
    closeHandle(connection_);
    closeHandle(internet_);
    connection_ = internet_ = 0;
    globals::setInt("hftpsession", 0);
    globals::setInt("hopen", 0);
  }

 private:
  int64_t internet_ = 0;
  int64_t connection_ = 0;
};

// The connection of the latest listing object, for downloads.
Connection* gListingConnection = nullptr;

// Matches without regard to ASCII case, remembering one point of return: `star` is the latest "*"
// in the mask and `mark` the place in the name up to which it has eaten. On a mismatch the star
// takes one character more and matching resumes behind it. For "a1b.txt" against "*.txt" it eats
// "a", "1" and "b" in turn, then the rest matches.
bool wildcardMatch(std::string_view name, std::string_view mask) {
  size_t n = 0, m = 0, star = std::string_view::npos, mark = 0;
  auto same = [](char a, char b) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return low(a) == low(b);
  };
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && same(mask[m], name[n])))) {
      ++n, ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      mark = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // The name is used up here, so it matches if nothing but stars was left in the mask.
  return m == mask.size();
}

// "*.*" is every name on the system the masks come from, dotless ones too.
bool maskMatches(std::string_view name, std::string_view mask) {
  if (mask.empty() || mask == "*.*") return true;
  return wildcardMatch(name, mask);
}

struct Entry {
  std::string name;
  bool folder = false;
  int64_t size = 0;
};

// The lines of a server's text, without their CR LF or LF.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line end still counts.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// "fact=value;fact=value; name" lines; the folder itself and its parent
// (cdir, pdir) are not entries of it.
std::vector<Entry> parseMachineListing(const std::string& text) {
  std::vector<Entry> out;
  for (const std::string& line : linesOf(text)) {
    // The first blank ends the facts, so the name may hold blanks itself: "type=file;size=1234; a
    // b.txt" gives size 1234 and the name "a b.txt".
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || blank + 1 >= line.size()) continue;
    Entry e;
    e.name = line.substr(blank + 1);
    std::string type;
    const std::string facts = line.substr(0, blank);
    size_t f = 0;
    while (f < facts.size()) {
      size_t semi = facts.find(';', f);
      if (semi == std::string::npos) semi = facts.size();
      const std::string fact = facts.substr(f, semi - f);
      f = semi + 1;
      const size_t eq = fact.find('=');
      if (eq == std::string::npos) continue;
      // Fact names and the type are compared in lower case, since servers may write them either
      // way.
      const std::string key = lowerAscii(fact.substr(0, eq));
      const std::string value = fact.substr(eq + 1);
      if (key == "type") type = lowerAscii(value);
      if (key == "size") e.size = std::strtoll(value.c_str(), nullptr, 10);
    }
    if (type == "cdir" || type == "pdir") continue;
    // Any other type, or none at all, makes the entry a file.
    e.folder = type == "dir";
    out.push_back(std::move(e));
  }
  return out;
}

// The plain listing in its two common forms: "drwxr-xr-x 2 u g 4096 Dec 28
// 01:51 name" and "12-28-26  01:51AM  <DIR>  name" / "... 1234 name".
std::vector<Entry> parsePlainListing(const std::string& text) {
  std::vector<Entry> out;
  for (const std::string& line : linesOf(text)) {
    // Splits off `count` blank-separated words; the rest is the name.
    auto words = [&line](int count, std::vector<std::string>* w) {
      size_t at = 0;
      for (int i = 0; i < count; ++i) {
        while (at < line.size() && line[at] == ' ') ++at;
        const size_t stop = line.find(' ', at);
        // A line with too few words leaves `w` shorter than `count`, and the size tests below skip
        // it. The "total 12" line at the head of a Unix listing falls out this way.
        if (stop == std::string::npos) return std::string();
        w->push_back(line.substr(at, stop - at));
        at = stop;
      }
      while (at < line.size() && line[at] == ' ') ++at;
      return line.substr(at);
    };
    Entry e;
    std::vector<std::string> w;
    // A leading digit marks the date-first form. In the other form a line starts with a type
    // letter or "-".
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
      e.name = words(3, &w);
      if (w.size() < 3) continue;
      e.folder = w[2] == "<DIR>";
      if (!e.folder) e.size = std::strtoll(w[2].c_str(), nullptr, 10);
    } else {
      e.name = words(8, &w);
      if (w.size() < 8 || w[0].empty()) continue;
      // A link is listed as "name -> target"; only the name is kept. As its first letter is not
      // "d", it counts as a file and is not entered.
      if (w[0][0] == 'l') {
        if (const size_t arrow = e.name.find(" -> "); arrow != std::string::npos) e.name.resize(arrow);
      }
      e.folder = w[0][0] == 'd';
      // The fifth word is the size, 4096 in the example above.
      e.size = std::strtoll(w[4].c_str(), nullptr, 10);
    }
    if (e.name.empty() || e.name == "." || e.name == "..") continue;
    out.push_back(std::move(e));
  }
  return out;
}

// The cursor of the listings, opened when missing; nullptr when it cannot be.
tables::Table* resultCursor() {
  tables::WorkAreas& areas = tables::workAreas();
  // A cursor already open is reused with its rows, so the listings of several folders add up in
  // one table. ScanFiles builds on that.
  if (tables::Table* t = areas.byAlias(kResultAlias)) return t;
  const int area = areas.lowestFree();
  if (!area || !areas.select(area)) return nullptr;
  const std::vector<tables::FieldSpec> layout = {
      {"FPATH", 'C', 250, 0},    {"FILEATTR", 'I', 4, 0},  {"FILECOUNT", 'I', 4, 0},
      {"DIRCOUNT", 'I', 4, 0},   {"FILESIZE", 'N', 12, 0}, {"ISFILE", 'L', 1, 0},
      {"PROCESSED", 'L', 1, 0},  {"ACCESSERR", 'L', 1, 0}};
  if (!areas.createCursor(kResultAlias, layout).isOk()) return nullptr;
  return areas.byAlias(kResultAlias);
}

// The reply text of a "257" line: the quoted folder, "" doubled inside.
std::optional<std::string> quotedFolder(const std::string& replies) {
  std::optional<std::string> found;
  for (const std::string& line : linesOf(replies)) {
    // A line such as 257 "/a""b" gives the folder /a"b. A quote that is never closed gives
    // nothing, and of several such lines the last one counts.
    if (line.rfind("257", 0) != 0) continue;
    const size_t open = line.find('"');
    if (open == std::string::npos) continue;
    std::string folder;
    size_t i = open + 1;
    bool closed = false;
    while (i < line.size()) {
      if (line[i] == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          folder += '"';
          i += 2;
          continue;
        }
        closed = true;
        break;
      }
      folder += line[i++];
    }
    if (closed) found = folder;
  }
  return found;
}

// True, after the message, when any of `texts` could add a command.
bool refusedNames(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts)
    if (!safeName(t)) {
      refuseName();
      return true;
    }
  return false;
}

// Opens `s` to the server and logs in. False after `noLibrary` when no
// internet handle opens, and after `noServer` (none when empty) when the
// server cannot be reached or refuses the log-in; `s` is closed then.
bool openSession(Session& s, std::string_view host, std::string_view user, std::string_view password,
                 const std::string& noLibrary, const std::string& noServer) {
  if (!s.opened()) {
    notice(noLibrary);
    return false;
  }
  if (!s.connect(host, user, password)) {
    // Closed before the message, so the globals already read 0 while it is on the screen.
    s.close();
    if (!noServer.empty()) notice(noServer);
    return false;
  }
  return true;
}

// The server's current folder, as PWD answers it.
std::optional<std::string> currentFolderOf(Connection& c) {
  std::string replies;
  if (!c.command("PWD", &replies)) return std::nullopt;
  return quotedFolder(replies);
}

}  // namespace

// Fetches into a temporary file that takes the target's name only at commit. The result is told by
// a short wait text that clears itself, not by a message to confirm.
bool FtpGet(std::string_view host, std::string_view user, std::string_view password, std::string_view remote,
            std::string_view local, int type) {
  // Blanks and tabs around every argument are dropped, the password's included.
  const std::string h = trimmed(host), u = trimmed(user), p = trimmed(password), r = trimmed(remote),
                    l = trimmed(local);
  if (refusedNames({r, h, u, p})) return false;
  Session s;
  if (!openSession(s, h, u, p, pl("Brak dostępu do biblioteki WinInet.Dll..."), pl("Brak połączenia z serwerem: ") + h))
    return false;
  ui::current().showWait(pl("Transfer pliku: ") + r + " do: " + l + "...");
  bool ok = false;
  const ResolvedPath target = PathMap::current().resolveCp1250(l, PathIntent::Write);
  if (target.ok()) {
    // QSaveFile leaves an existing local file untouched until commit, so a broken transfer does
    // not damage the old copy.
    QSaveFile file(target.native);
    if (file.open(QIODevice::WriteOnly)) {
      // commit runs only after a complete fetch, and its own failure makes the result false as
      // well.
      ok = s.connection().fetch(r, type, file) && file.commit();
      if (!ok) file.cancelWriting();
    }
  }
  s.close();
  if (ok)
    timedWait("Gotowe...", 1000);
  else
    timedWait(pl("Nie można pobrać wskazanego pliku..."), 2000);
  return ok;
}

bool connect2ftp(std::string_view host, std::string_view user, std::string_view password) {
  // Closes the pair of an earlier call first; storing new numbers over the old ones would leave
  // that connection open with no way to reach it. A refused or failed attempt therefore ends with
  // both globals at 0.
  closeFtpHandles();
  const std::string h = trimmed(host);
  if (refusedNames({h, user, password})) return false;
  const int64_t internet = openInternet();
  if (!internet) {
    notice(pl("Brak dostępu do biblioteki WinInet.Dll"));
    return false;
  }
  const int64_t connection = connectTo(internet, h, user, password);
  if (!connection) {
    closeHandle(internet);
    notice(pl("Brak dostępu do serwera: ") + h);
    return false;
  }
  // Published only once both handles exist, so the globals never hold half a pair.
  globals::setInt("hopen", internet);
  globals::setInt("hftpsession", connection);
  return true;
}

void closeFtpHandles() {
  // The connection goes before the internet handle it was opened under. With both globals at 0
  // this does nothing.
  closeHandle(globals::integer("hftpsession"));
  closeHandle(globals::integer("hopen"));
  globals::setInt("hftpsession", 0);
  globals::setInt("hopen", 0);
}

bool FtpPut(std::string_view host, std::string_view user, std::string_view password, std::string_view local,
            std::string_view remote, int type) {
  const std::string l = trimmed(local), r = trimmed(remote);
  if (refusedNames({r})) return false;
  // connect2ftp tells its own failures and closes what it opened, so nothing is left to clean up
  // on this return.
  if (!connect2ftp(trimmed(host), trimmed(user), trimmed(password))) return false;
  ui::current().showWait(pl("transfer danych, czekaj...."));
  bool ok = false;
  const ResolvedPath source = PathMap::current().resolveCp1250(l, PathIntent::Read);
  // The connection is found through the global connect2ftp has just set. No Session guards it, so
  // every path from here has to reach closeFtpHandles at the end.
  if (Connection* c = connectionOf(globals::integer("hftpsession")); c && source.ok()) {
    QFile file(source.native);
    if (file.open(QIODevice::ReadOnly)) ok = c->send(r, type, file);
  }
  ui::current().clearWait();
  // Only success gets a message; a failed upload is told by the return value alone.
  if (ok)
    ui::current().message(l + pl(" transfer zakończony."), "", ui::Icon::Information, ui::Buttons::Ok,
                          std::chrono::milliseconds(2000));
  closeFtpHandles();
  return ok;
}

bool FptDelete(std::string_view host, std::string_view user, std::string_view password, std::string_view remote) {
  if (refusedNames({remote, host, user, password})) return false;
  Session s;
  // The empty last text means a server that cannot be reached gives false without a message.
  if (!openSession(s, host, user, password, pl("Brak dostępu do biblioteki WinInet.Dll"), "")) return false;
  // The name goes out as written, blanks included. The Session closes the connection after the
  // reply has been read.
  return s.connection().command("DELE " + std::string(remote));
}

bool FtpCreateDir(std::string_view host, std::string_view user, std::string_view password, std::string_view remote) {
  if (refusedNames({remote, host, user, password})) return false;
  Session s;
  if (!openSession(s, host, user, password, pl("Brak dostępu do biblioteki WinInet.DLL..."),
                   pl("Brak dostępu do serwera FTP...")))
    return false;
  // Any refusal by the server, as for a folder it will not create, comes back as false without a
  // message.
  return s.connection().command("MKD " + std::string(remote));
}

void downloads(std::string_view name, std::string_view folder, int type) {
  // The result travels through `llsuccess`. It is false from the start, so every early return
  // below counts as a failure.
  globals::setLogical("llsuccess", false);
  const std::string n(name);
  // The name comes from the server's listing: it must stay inside `folder`.
  if (n.empty() || n == "." || n == ".." || n.find_first_of(std::string_view("/\\:\r\n\0", 7)) != std::string::npos)
    return;
  // Needs a TftpDir that is logged in and not yet destroyed; its connection is borrowed, not
  // owned.
  if (!gListingConnection) return;
  std::string path(folder);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  const ResolvedPath target = PathMap::current().resolveCp1250(path + n, PathIntent::Write);
  if (!target.ok()) return;
  QSaveFile file(target.native);
  if (!file.open(QIODevice::WriteOnly)) return;
  // By its whole path: the current folder is the server's, not the log-in one.
  std::optional<std::string> remote = currentFolderOf(*gListingConnection);
  bool ok = false;
  if (remote) {
    // With "/pub" as the current folder and "a.txt" as the name this asks for "/pub/a.txt". The
    // server's root already ends in "/" and gets no second one.
    if (remote->empty() || remote->back() != '/') *remote += '/';
    ok = gListingConnection->fetch(*remote + n, type, file) && file.commit();
  }
  if (!ok) file.cancelWriting();
  globals::setLogical("llsuccess", ok);
}

void DECL() {}
void DECL2() {}

uint32_t buf2dword(std::string_view bytes) {
  uint32_t v = 0;
  // The first byte is the lowest: 1, 2, 0, 0 gives 1 + 2 * 256 = 513. Missing bytes count as 0,
  // and the cast to unsigned char keeps a byte above 127 from spreading its sign into the higher
  // bits.
  for (size_t i = 0; i < 4 && i < bytes.size(); ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return v;
}

std::unique_ptr<TftpDir> TftpDir::make(std::string_view host, std::string_view user, std::string_view password,
                                       std::string_view folder, std::string_view mask) {
  std::unique_ptr<TftpDir> d(new TftpDir());
  // A failed Init destroys the object again, so a caller gets one that is logged in or nullptr.
  if (!d->Init(host, user, password, folder, mask)) return nullptr;
  return d;
}

bool TftpDir::Init(std::string_view host, std::string_view user, std::string_view password, std::string_view folder,
                   std::string_view mask) {
  my_fol = std::string(folder);
  plk_typ = mask.empty() ? std::string("*.*") : std::string(mask);
  if (!safeName(host) || !safeName(user) || !safeName(password)) return false;
  hinternet = openInternet();
  if (!hinternet) return false;
  hconnect = connectTo(hinternet, host, user, password);
  if (!hconnect) {
    closeHandle(hinternet);
    hinternet = 0;
    return false;
  }
  // The latest object wins: with two listings alive, downloads uses the connection of the one made
  // last.
  gListingConnection = connectionOf(hconnect);
  return true;
}

TftpDir::~TftpDir() { Destroy(); }

void TftpDir::Destroy() {
  // Has to come before closeHandle, which frees the Connection and would leave the pointer
  // dangling. A newer listing's pointer is left alone. The destructor calls this again after an
  // explicit Destroy, and the zeros then make it do nothing.
  if (Connection* c = connectionOf(hconnect); c && c == gListingConnection) gListingConnection = nullptr;
  closeHandle(hconnect);
  closeHandle(hinternet);
  hconnect = hinternet = 0;
}

std::string TftpDir::GetCurrentDir() {
  Connection* c = connectionOf(hconnect);
  const std::optional<std::string> folder = c ? currentFolderOf(*c) : std::nullopt;
  // 250 is the width of FPATH in the result cursor. The marker "#error#" stands for a missing or
  // longer folder, and EnumFiles tests for it.
  if (!folder || folder->size() > 250) return "#error#";
  return *folder;
}

void TftpDir::EnumFiles() {
  std::string current = GetCurrentDir();
  // Joined with a separator, so that a sub-folder's own entries are listed.
  if (current != "#error#" && (current.empty() || current.back() != '/')) current += '/';
  const std::string pattern = current + trimmed(my_fol) + trimmed(plk_typ);
  tables::Table* t = resultCursor();
  if (!t) return;
  int files = 0, folders = 0;
  Connection* c = connectionOf(hconnect);
  if (c && pattern.rfind("#error#", 0) != 0) {
    // The pattern holds text from the server as well as from the caller, so it is checked here,
    // after joining.
    if (!safeName(pattern)) {
      refuseName();
    } else {
      const size_t slash = pattern.rfind('/');
      const std::string where = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
      const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
      std::string text;
      bool machine = false;
      if (c->list(where, &text, &machine)) {
        for (const Entry& e : machine ? parseMachineListing(text) : parsePlainListing(text)) {
          // The mask applies to folders too: under "*.txt" a folder "docs" is neither recorded nor
          // entered later.
          if (!maskMatches(e.name, mask)) continue;
          (e.folder ? folders : files) += 1;
          // Files are added as done, folders as still to be visited; this is the mark NextNode
          // searches for.
          const bool processed = !e.folder || e.name == "." || e.name == "..";
          (void)t->appendRow({{t->fieldIndex("FPATH"), Value::text(e.name.substr(0, 250))},
                              {t->fieldIndex("FILEATTR"),
                               Value::number(Decimal::fromInt(e.folder ? kFolderAttribute : kFileAttribute))},
                              {t->fieldIndex("FILECOUNT"), Value::number(Decimal::fromInt(0))},
                              {t->fieldIndex("DIRCOUNT"), Value::number(Decimal::fromInt(0))},
                              {t->fieldIndex("FILESIZE"), Value::number(Decimal::fromInt(e.size))},
                              {t->fieldIndex("ISFILE"), Value::logical(!e.folder)},
                              {t->fieldIndex("PROCESSED"), Value::logical(processed)},
                              {t->fieldIndex("ACCESSERR"), Value::logical(false)}});
          t->unlock();
        }
      }
    }
  }
  (void)t->replaceAll({{"DIRCOUNT", {}, Value::number(Decimal::fromInt(folders))},
                       {"FILECOUNT", {}, Value::number(Decimal::fromInt(files))},
                       {"PROCESSED", {}, Value::logical(true)}});
  (void)tables::workAreas().selectAlias(kResultAlias);
}

// Gives -1 when no unprocessed row is left or the cursor is missing, 0 when the folder found could
// not be entered, and 1 when the server now stands in it and EnumFiles can list it.
int TftpDir::NextNode() {
  tables::Table* t = tables::workAreas().byAlias(kResultAlias);
  if (!t) return -1;
  if (!t->locate([](const tables::RowView& r) {
        const Value v = r.field(r.table().fieldIndex("PROCESSED"));
        // A value that is not logical counts as unprocessed.
        return !(v.type() == ValueType::Logical && v.asLogical());
      }).isOk() ||
      t->eof())
    return -1;
  const std::string name = trimmed(t->value(std::string_view("FPATH")).asText());
  Connection* c = connectionOf(hconnect);
  // The stored name has no path, so the server takes it relative to the folder it is in at this
  // moment. On failure the row is marked processed as well as ACCESSERR, or the next call would
  // find it again.
  if (!c || !safeName(name) || !c->command("CWD " + name)) {
    (void)t->replaceRow({{t->fieldIndex("PROCESSED"), Value::logical(true)},
                         {t->fieldIndex("ACCESSERR"), Value::logical(true)}});
    t->unlock();
    return 0;
  }
  return 1;
}

void TftpDir::ScanFiles() {
  EnumFiles();
  // The count bounds the walk, so folders that lead back into each other cannot keep it going for
  // ever. A result of 0 simply moves on to the next row.
  for (int guard = 0; guard < 100000; ++guard) {
    const int r = NextNode();
    if (r < 0) break;
    if (r == 1) EnumFiles();
  }
}

}  // namespace till::library
