// The FTP routines against the stand-in server of tests/support/ftp_server.py,
// started on 127.0.0.1 for each test: with TLS under a test CA the
// installation names, in plain, and mute. Every test skips when the server's
// Python packages are missing.

#include "common/ftp_client.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"
#include "siblings/shared_routines.h"
#include "tests/support/sandbox.h"

using namespace till;
using namespace till::library;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kUser = "kasa";
// Distinctive, so that any output holding it is found.
constexpr const char* kPassword = "Qx7-tajne-haslo-93";

// A file that does not exist reads as an empty string. Server relies on this: without a port file
// the port becomes 0.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode keeps line ends as given, and any earlier content is dropped.
void writeAll(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Tries the imports in a real interpreter. The answer is kept for the life of the process, so
// Python is started for this once, not for every test.
bool serverPackagesPresent() {
  static const bool present = [] {
    QProcess p;
    p.start(kPython, {"-c", "import pyftpdlib, OpenSSL"});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }();
  return present;
}

std::string script() { return std::string(TILL_SOURCE_DIR) + "/tests/support/ftp_server.py"; }

// One stand-in server process for the life of the object.
class Server {
 public:
  // Plain gets no extra argument. TlsOldListing is the TLS server with its machine-readable
  // listing turned off.
  enum class Kind { Tls, Plain, Mute, TlsOldListing };
  // The folder given here holds everything the server leaves: root with the served files, the port
  // file and the log. The certificate and key are used by the two TLS kinds alone.
  Server(const fs::path& dir, Kind kind, const fs::path& cert = {}, const fs::path& key = {}) : dir_(dir) {
    fs::create_directories(dir / "root");
    QStringList args{QString::fromStdString(script()), "--root", QString::fromStdString((dir / "root").string()),
                     "--port-file", QString::fromStdString((dir / "port").string()), "--log",
                     QString::fromStdString((dir / "log").string()), "--user", kUser};
    if (kind == Kind::TlsOldListing) args << "--no-mlsd";
    if (kind == Kind::Tls || kind == Kind::TlsOldListing) args << "--tls" << QString::fromStdString(cert.string()) << QString::fromStdString(key.string());
    if (kind == Kind::Mute) args << "--mute";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password reaches the server through its environment and does not appear among the
    // process arguments.
    env.insert("TILL_FTP_TEST_PASSWORD", kPassword);
    process_.setProcessEnvironment(env);
    // Sends the server's error output on to the test's own, where a failed start can be read.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(kPython, args);
    // Ready once it has written its port; a server that never does fails the test.
    for (int i = 0; i < 600 && !fs::exists(dir / "port"); ++i) {
      // The wait lasts up to 600 rounds of 100 ms, about a minute. A process that has already
      // exited ends it early; port_ then comes out as 0 and ok() is false.
      if (process_.state() == QProcess::NotRunning) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    port_ = std::atoi(readAll(dir / "port").c_str());
  }
  // The process is killed and waited for, so that it is gone before the QProcess member is
  // destroyed.
  ~Server() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  bool ok() const { return port_ > 0; }
  // Address and port in one string, the form the FTP routines take as their server name.
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  fs::path root() const { return dir_ / "root"; }
  // Read afresh on each call, so a test can compare the log before and after a step.
  std::string log() const { return readAll(dir_ / "log"); }

 private:
  fs::path dir_;
  QProcess process_;
  int port_ = 0;
};

// Each test has its own sandbox, install file, drive C and scripted user interface; the
// certificates are shared by the whole suite.
class Ftp : public ::testing::Test {
 protected:
  // Makes the certificate, its key and the CA once for all tests. Without the Python packages
  // certDir_ stays null, and SetUp() skips each test before cert() would use it.
  static void SetUpTestSuite() {
    if (!serverPackagesPresent()) return;
    certDir_ = new testsupport::Sandbox("ftpcert");
    QProcess p;
    const fs::path d = certDir_->root();
    p.start(kPython, {QString::fromStdString(script()), "--make-cert", QString::fromStdString((d / "cert.pem").string()),
                      QString::fromStdString((d / "key.pem").string()), QString::fromStdString((d / "ca.pem").string())});
    p.waitForFinished(120000);
  }
  static void TearDownTestSuite() {
    delete certDir_;
    certDir_ = nullptr;
  }

  void SetUp() override {
    // Has to come first: writeInstall() below reaches certDir_ through cert().
    if (!serverPackagesPresent()) GTEST_SKIP() << "python3-pyftpdlib or python3-openssl is not installed";
    ASSERT_TRUE(box_.ok());
    box_.freshGlobals();
    box_.useInstallFile(box_.root() / "install.ini");
    writeInstall("");
    // A path such as c:\out.bin in a test is therefore the file c/out.bin in the sandbox.
    ASSERT_TRUE(box_.mapDrive('C', box_.root() / "c"));
  }
  // A listing is added to a csResult cursor that is already open, so one left behind would mix its
  // rows into the next test's.
  void TearDown() override { tables::workAreas().closeAll(); }

  fs::path cert(const char* name) const { return certDir_->root() / name; }

  // Replaces the whole install file. The extra text goes last and so still belongs to the [ftp]
  // section. With withCa false no CA is named, and the test certificate has nothing to vouch for
  // it.
  void writeInstall(const std::string& extra, bool withCa = true) {
    std::string text = "[ftp]\nconnect_timeout = 5\ntransfer_timeout = 30\n";
    if (withCa) text += "ca_file = " + cert("ca.pem").string() + "\n";
    writeAll(box_.root() / "install.ini", text + extra);
  }

  // The caller owns the server, which stops when the pointer goes out of scope. A failed start is
  // recorded, but the test goes on.
  std::unique_ptr<Server> start(Server::Kind kind, const char* name = "srv") {
    auto s = std::make_unique<Server>(box_.root() / name, kind, cert("cert.pem"), cert("key.pem"));
    EXPECT_TRUE(s->ok());
    return s;
  }

  // Every message, wait text and title the user was shown.
  std::string shown() const {
    std::string all;
    for (const auto& c : ui_.calls()) all += c.text + "\n" + c.title + "\n";
    return all;
  }
  // Wait texts are left out here, so comparing the whole vector checks that these messages and no
  // others were shown, in this order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& c : ui_.calls())
      if (c.kind == ui::ScriptedUi::Kind::Message) out.push_back(c.text);
    return out;
  }

  static testsupport::Sandbox* certDir_;
  testsupport::Sandbox box_{"ftp"};
  ui::ScriptedUi ui_{testsupport::failTest};
  // Declared after ui_, which it refers to: members are built in order of declaration and
  // destroyed in reverse, so the interface outlives its installation.
  ui::ScopedInstall installUi_{ui_};
};

testsupport::Sandbox* Ftp::certDir_ = nullptr;

// Expected texts are written in UTF-8 in this source but compared as cp1250 bytes.
std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }

// Forty rounds of all 256 values plus four line-end bytes, 10244 bytes in all. Zero bytes and bare
// or paired CR and LF would show up any transfer that treats the content as text.
std::string everyByte() {
  std::string bytes;
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  bytes += "\r\n\n\r";
  return bytes;
}

TEST_F(Ftp, BinaryFileRoundTripsOverTlsAndReplacesTheLocalFile) {
  auto s = start(Server::Kind::Tls);
  const std::string bytes = everyByte();
  writeAll(box_.root() / "c" / "out.bin", bytes);
  EXPECT_TRUE(FtpPut(s->host(), kUser, kPassword, "c:\\out.bin", "/sent.bin", kFtpBinary));
  EXPECT_EQ(readAll(s->root() / "sent.bin"), bytes);
  // Both globals hold connection handles during a call; zero means the routine closed what it
  // opened.
  EXPECT_EQ(globals::integer("hopen"), 0);
  EXPECT_EQ(globals::integer("hftpsession"), 0);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(), "c:\\out.bin" + pl(" transfer zakończony."));

  // The local file already exists with other content, so the download has to replace it, not add
  // to it.
  writeAll(box_.root() / "c" / "back.bin", "an older file, longer than nothing");
  // The blanks around both names are not part of them: the text expected below shows the names
  // trimmed.
  EXPECT_TRUE(FtpGet(s->host(), kUser, kPassword, " /sent.bin ", " c:\\back.bin ", kFtpBinary));
  EXPECT_EQ(readAll(box_.root() / "c" / "back.bin"), bytes);
  EXPECT_EQ(globals::integer("hopen"), 0);
  EXPECT_EQ(globals::integer("hftpsession"), 0);
  EXPECT_NE(shown().find(pl("Transfer pliku: /sent.bin do: c:\\back.bin...")), std::string::npos);
  EXPECT_NE(shown().find("Gotowe..."), std::string::npos);

  // A missing remote file: false, the local file as it was, no scratch left.
  EXPECT_FALSE(FtpGet(s->host(), kUser, kPassword, "/missing.bin", "c:\\back.bin", kFtpBinary));
  EXPECT_EQ(readAll(box_.root() / "c" / "back.bin"), bytes);
  EXPECT_NE(shown().find(pl("Nie można pobrać wskazanego pliku...")), std::string::npos);
  // Just out.bin and back.bin may be there; a third file would be a leftover of the failed
  // download.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(box_.root() / "c")) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);

  // Every command after AUTH came over TLS; the password went nowhere.
  const std::string log = s->log();
  std::istringstream lines(log);
  int commands = 0;
  for (std::string line; std::getline(lines, line); ++commands) {
    // AUTH is the request to switch to TLS, so it has to travel in the clear.
    if (line.rfind("PLAIN AUTH ", 0) == 0) continue;
    EXPECT_EQ(line.rfind("TLS ", 0), 0u) << line;
  }
  // Keeps the loop above from passing on an empty or nearly empty log.
  EXPECT_GT(commands, 10);
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(shown().find(kPassword), std::string::npos);
}

TEST_F(Ftp, DeletionAndFolderCreationAnswerWhatTheServerDid) {
  auto s = start(Server::Kind::Tls);
  writeAll(s->root() / "old.txt", "x");
  // A failed deletion answers false and shows the user nothing.
  EXPECT_FALSE(FptDelete(s->host(), kUser, kPassword, "/nothing.txt"));
  EXPECT_TRUE(ui_.calls().empty());

  // Through the finder's deletion, as the program's entry point wires it.
  siblings::setFtpDeleteHandler(FptDelete);
  // del_ftp() is given just a file name; the server, the account and the folder come from these
  // globals.
  globals::setText("con_name", s->host());
  globals::setText("con_uid", kUser);
  globals::setText("con_pwd", kPassword);
  globals::setText("con_fol", "/");
  siblings::del_ftp("old.txt");
  // The handler is not part of the fixture and would stay set for later tests.
  siblings::setFtpDeleteHandler({});
  EXPECT_FALSE(fs::exists(s->root() / "old.txt"));
  EXPECT_TRUE(ui_.calls().empty());

  EXPECT_TRUE(FtpCreateDir(s->host(), kUser, kPassword, "/nowy"));
  EXPECT_TRUE(fs::is_directory(s->root() / "nowy"));
  // The folder exists by now, so the same request fails, again without a message.
  EXPECT_FALSE(FtpCreateDir(s->host(), kUser, kPassword, "/nowy"));
  EXPECT_TRUE(ui_.calls().empty());
  EXPECT_EQ(globals::integer("hopen"), 0);
}

TEST_F(Ftp, ARefusedLogInShowsTheCallersMessage) {
  auto s = start(Server::Kind::Tls);
  writeAll(s->root() / "a.txt", "a");
  const std::string bad = "zle-haslo-44";
  // One routine with a wrong password, and the single message it should show. An empty message
  // means that it fails silently.
  struct Case {
    const char* routine;
    std::function<bool()> call;
    std::string message;  // "" : none
  };
  // The wording differs between routines: FtpGet speaks of a missing connection, the others of
  // missing access. FtpPut names a local file that does not exist and is still expected to report
  // the login.
  const std::vector<Case> cases = {
      {"FtpGet", [&] { return FtpGet(s->host(), kUser, bad, "/a.txt", "c:\\a.txt", kFtpBinary); },
       pl("Brak połączenia z serwerem: ") + s->host()},
      {"connect2ftp", [&] { return connect2ftp(s->host(), kUser, bad); }, pl("Brak dostępu do serwera: ") + s->host()},
      {"FtpPut", [&] { return FtpPut(s->host(), kUser, bad, "c:\\a.txt", "/b.txt", kFtpBinary); },
       pl("Brak dostępu do serwera: ") + s->host()},
      {"FtpCreateDir", [&] { return FtpCreateDir(s->host(), kUser, bad, "/x"); }, pl("Brak dostępu do serwera FTP...")},
      {"FptDelete", [&] { return FptDelete(s->host(), kUser, bad, "/a.txt"); }, ""},
      {"TftpDir", [&] { return TftpDir::make(s->host(), kUser, bad) != nullptr; }, ""},
  };
  for (const Case& c : cases) {
    // Calls are counted from here on, since the list keeps those of the earlier cases.
    const size_t before = ui_.calls().size();
    EXPECT_FALSE(c.call()) << c.routine;
    std::vector<std::string> got;
    for (size_t i = before; i < ui_.calls().size(); ++i) got.push_back(ui_.calls()[i].text);
    if (c.message.empty()) {
      EXPECT_TRUE(got.empty()) << c.routine;
    } else {
      ASSERT_EQ(got.size(), 1u) << c.routine;
      EXPECT_EQ(got[0], c.message) << c.routine;
      EXPECT_EQ(ui_.calls().back().title, "Nic z tego...") << c.routine;
    }
    EXPECT_EQ(globals::integer("hopen"), 0) << c.routine;
    EXPECT_EQ(globals::integer("hftpsession"), 0) << c.routine;
  }
  // The refused deletion left the server's file alone, and the refused download made no local one.
  EXPECT_TRUE(fs::exists(s->root() / "a.txt"));
  EXPECT_FALSE(fs::exists(box_.root() / "c" / "a.txt"));

  // The right password: the handles stay for the caller until it closes them.
  ASSERT_TRUE(connect2ftp(s->host(), kUser, kPassword));
  // Unlike the transfer routines, connect2ftp() leaves both handles open after success.
  EXPECT_NE(globals::integer("hopen"), 0);
  EXPECT_NE(globals::integer("hftpsession"), 0);
  closeFtpHandles();
  EXPECT_EQ(globals::integer("hopen"), 0);
  EXPECT_EQ(globals::integer("hftpsession"), 0);
  EXPECT_EQ(s->log().find(bad), std::string::npos);
}

// One record of csResult. The files and folders numbers are totals of a listing, repeated on its
// rows, not properties of the single entry.
struct Row {
  std::string name;
  int attr, files, folders;
  int64_t size;
  bool isfile, processed, accesserr;
};

// Gives the records in table order, or none when no listing has been made. It leaves the table at
// its end.
std::vector<Row> listing() {
  std::vector<Row> rows;
  tables::Table* t = tables::workAreas().byAlias("csResult");
  if (!t) return rows;
  for ((void)t->goTop(); !t->eof(); (void)t->skip()) {
    auto num = [&](const char* f) { return t->value(std::string_view(f)).asNumber().toInt64(); };
    auto yes = [&](const char* f) { return t->value(std::string_view(f)).asLogical(); };
    std::string name = t->value(std::string_view("FPATH")).asText();
    // Cuts the blanks that pad the field. For an all-blank name the search gives npos, and npos +
    // 1 is 0, so the whole string is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    rows.push_back({name, static_cast<int>(num("FILEATTR")), static_cast<int>(num("FILECOUNT")),
                    static_cast<int>(num("DIRCOUNT")), num("FILESIZE"), yes("ISFILE"), yes("PROCESSED"),
                    yes("ACCESSERR")});
  }
  return rows;
}

// A server without the machine-readable listing gives the same rows from
// its plain one.
TEST_F(Ftp, AnOlderServersPlainListingGivesTheSameRows) {
  auto s = start(Server::Kind::TlsOldListing);
  // Both names contain a blank, so code that split a plain listing line at every blank would cut
  // them short.
  fs::create_directories(s->root() / "lista" / "sub folder");
  writeAll(s->root() / "lista" / "a b.txt", "12345");
  auto dir = TftpDir::make(s->host(), kUser, kPassword, "lista/");
  ASSERT_NE(dir, nullptr);
  dir->ScanFiles();
  std::vector<Row> rows = listing();
  ASSERT_EQ(rows.size(), 2u);
  // Sorted because the order in which the server lists entries is not what this test checks.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
  EXPECT_EQ(rows[0].name, "a b.txt");
  EXPECT_EQ(rows[0].size, 5);
  EXPECT_TRUE(rows[0].isfile);
  EXPECT_EQ(rows[1].name, "sub folder");
  EXPECT_FALSE(rows[1].isfile);
  for (const Row& r : rows) {
    EXPECT_EQ(r.files, 1) << r.name;
    EXPECT_EQ(r.folders, 1) << r.name;
  }
  // Shows that the rows did come from the plain listing command.
  EXPECT_NE(s->log().find("TLS LIST"), std::string::npos);
}

TEST_F(Ftp, AListingAddsARowPerEntryAndKeepsEarlierListings) {
  auto s = start(Server::Kind::Tls);
  fs::create_directories(s->root() / "lista" / "sub");
  writeAll(s->root() / "lista" / "a.txt", "12345");
  writeAll(s->root() / "lista" / "b.bin", "123");
  auto dir = TftpDir::make(s->host(), kUser, kPassword, "lista/");
  ASSERT_NE(dir, nullptr);
  EXPECT_NE(dir->hinternet, 0);
  EXPECT_NE(dir->hconnect, 0);
  dir->ScanFiles();
  // After the scan csResult is the selected table.
  EXPECT_EQ(tables::workAreas().selected(), tables::workAreas().areaOf("csResult"));
  std::vector<Row> rows = listing();
  ASSERT_EQ(rows.size(), 3u);
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
  EXPECT_EQ(rows[0].name, "a.txt");
  EXPECT_EQ(rows[0].size, 5);
  EXPECT_TRUE(rows[0].isfile);
  EXPECT_EQ(rows[1].name, "b.bin");
  EXPECT_EQ(rows[1].size, 3);
  EXPECT_EQ(rows[2].name, "sub");
  // Bit 16 is the Windows directory attribute.
  EXPECT_EQ(rows[2].attr & 16, 16);
  EXPECT_FALSE(rows[2].isfile);
  // Two files and one folder were found, and each row carries both totals. All are already marked
  // processed, the folder too, so NextNode() will not pick them later.
  for (const Row& r : rows) {
    EXPECT_EQ(r.files, 2) << r.name;
    EXPECT_EQ(r.folders, 1) << r.name;
    EXPECT_TRUE(r.processed) << r.name;
    EXPECT_FALSE(r.accesserr) << r.name;
  }

  // A second listing, by a mask, into the open cursor: both kept, the counts
  // of the second on every row.
  dir->plk_typ = "*.TXT";
  dir->EnumFiles();
  rows = listing();
  // Three rows from before plus a.txt, which the upper-case mask matches. The totals of the older
  // rows change to 1 and 0 as well.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].name, "a.txt");
  for (const Row& r : rows) {
    EXPECT_EQ(r.files, 1) << r.name;
    EXPECT_EQ(r.folders, 0) << r.name;
  }

  // A folder row the server refuses to enter is marked, one it enters is
  // listed from there on.
  tables::Table* t = tables::workAreas().byAlias("csResult");
  // Just FPATH is filled in, so the row is not marked processed and NextNode() will take it.
  ASSERT_TRUE(t->appendRow({{t->fieldIndex("FPATH"), Value::text("brak")}}).isOk());
  t->unlock();
  ASSERT_TRUE(t->appendRow({{t->fieldIndex("FPATH"), Value::text("lista")}}).isOk());
  t->unlock();
  // The answer is 0 for a folder that could not be entered, 1 for one that was, and -1 when no
  // unprocessed row is left.
  EXPECT_EQ(dir->NextNode(), 0);
  rows = listing();
  EXPECT_TRUE(rows[4].processed);
  EXPECT_TRUE(rows[4].accesserr);
  EXPECT_EQ(dir->NextNode(), 1);
  // An empty folder name lists the place NextNode() has just entered.
  dir->my_fol = "";
  dir->plk_typ = "*.*";
  dir->EnumFiles();
  rows = listing();
  // Four listed rows, the two added by hand and the three entries of lista.
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[8].files, 2);
  EXPECT_EQ(rows[8].folders, 1);
  EXPECT_EQ(dir->NextNode(), -1);
  EXPECT_TRUE(ui_.calls().empty());
}

TEST_F(Ftp, DownloadsKeepsServerNamesInsideTheFolder) {
  auto s = start(Server::Kind::Tls);
  writeAll(s->root() / "r.txt", "remote");
  // The backslash is an ordinary character in the server's file name, but in a Windows path the
  // same name steps out of the target folder.
  writeAll(s->root() / "..\\escape.txt", "hostile");
  fs::create_directories(box_.root() / "c" / "in");
  downloads("r.txt", "c:\\in\\");
  EXPECT_FALSE(globals::logical("llsuccess"));  // no listing object lives

  // downloads() takes no connection argument; it works through this object for as long as it
  // lives.
  auto dir = TftpDir::make(s->host(), kUser, kPassword);
  ASSERT_NE(dir, nullptr);
  downloads("r.txt", "c:\\in\\");
  EXPECT_TRUE(globals::logical("llsuccess"));
  EXPECT_EQ(readAll(box_.root() / "c" / "in" / "r.txt"), "remote");
  for (const char* hostile : {"..\\escape.txt", "../escape.txt", "..", "/etc/escape.txt", "c:escape.txt"}) {
    // Set to true first, so that the false below must come from this call and not from the one
    // before.
    globals::setLogical("llsuccess", true);
    downloads(hostile, "c:\\in\\");
    EXPECT_FALSE(globals::logical("llsuccess")) << hostile;
  }
  // c:\in\..\escape.txt would land in c, and one step further up is the sandbox root; both places
  // are checked.
  EXPECT_FALSE(fs::exists(box_.root() / "c" / "escape.txt"));
  EXPECT_FALSE(fs::exists(box_.root() / "escape.txt"));
  downloads("missing.txt", "c:\\in\\");
  EXPECT_FALSE(globals::logical("llsuccess"));
  // A failed download must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(box_.root() / "c" / "in" / "missing.txt"));
  dir.reset();
  downloads("r.txt", "c:\\in\\");
  EXPECT_FALSE(globals::logical("llsuccess"));
}

TEST_F(Ftp, APlainServerIsReachedOnlyWhenTheInstallationListsIt) {
  auto s = start(Server::Kind::Plain);
  writeAll(s->root() / "a.txt", "plain");
  // The server offers no TLS and is not listed, so the call has to stop before logging in.
  EXPECT_FALSE(FtpGet(s->host(), kUser, kPassword, "/a.txt", "c:\\a.txt", kFtpBinary));
  EXPECT_EQ(messages(), std::vector<std::string>{pl("Brak połączenia z serwerem: ") + s->host()});
  // Refused before the user name went out.
  EXPECT_EQ(s->log().find("USER"), std::string::npos);

  // The list is separated by commas, and an entry may carry a port. The changed file takes effect
  // with the next call, without a restart.
  writeInstall("plain_hosts = example.org, 127.0.0.1:" + std::to_string(s->port()) + "\n");
  EXPECT_TRUE(FtpGet(s->host(), kUser, kPassword, "/a.txt", "c:\\a.txt", kFtpBinary));
  EXPECT_EQ(readAll(box_.root() / "c" / "a.txt"), "plain");
  EXPECT_NE(s->log().find("PLAIN USER kasa"), std::string::npos);
}

TEST_F(Ftp, AServerWhoseCertificateIsNotTrustedIsRefused) {
  auto s = start(Server::Kind::Tls);
  writeAll(s->root() / "a.txt", "a");
  writeInstall("", false);  // the system's store knows nothing of the test CA
  EXPECT_FALSE(FtpGet(s->host(), kUser, kPassword, "/a.txt", "c:\\a.txt", kFtpBinary));
  EXPECT_EQ(messages(), std::vector<std::string>{pl("Brak połączenia z serwerem: ") + s->host()});
  // The certificate is checked before the login, so not even the user name is sent.
  EXPECT_EQ(s->log().find("USER"), std::string::npos);
  // Nor does a plain listing of another host open it.
  writeInstall("plain_hosts = 127.0.0.2\n", false);
  // The entry names another address, so it does not exempt this server from the certificate check.
  EXPECT_EQ(TftpDir::make(s->host(), kUser, kPassword), nullptr);
}

TEST_F(Ftp, AServerThatNeverAnswersEndsWithinTheTimeLimit) {
  auto s = start(Server::Kind::Mute);
  // A shorter connection limit, so the test does not wait long for a server that stays silent.
  writeInstall("connect_timeout = 2\n");
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(FtpGet(s->host(), kUser, kPassword, "/a.txt", "c:\\a.txt", kFtpBinary));
  // Bounded by the setting; the margin is for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
  EXPECT_EQ(messages(), std::vector<std::string>{pl("Brak połączenia z serwerem: ") + s->host()});
  EXPECT_EQ(globals::integer("hopen"), 0);
  EXPECT_EQ(globals::integer("hftpsession"), 0);
}

// A line break ends an FTP command, so the rest of such a name would reach the server as a command
// of its own, here deleting a.txt.
TEST_F(Ftp, ANameWithALineBreakSendsNothing) {
  auto s = start(Server::Kind::Tls);
  writeAll(s->root() / "a.txt", "a");
  const std::string before = s->log();
  const std::string refused = pl("Niedozwolone znaki w nazwie pliku...");
  EXPECT_FALSE(FtpGet(s->host(), kUser, kPassword, "a.txt\r\nDELE a.txt", "c:\\a.txt", kFtpBinary));
  EXPECT_FALSE(FptDelete(s->host(), kUser, kPassword, std::string("x\nDELE a.txt")));
  // The length is given because a plain literal would end at the zero byte: x, the zero byte and
  // the ten characters of "DELE a.txt" make 12.
  EXPECT_FALSE(FtpCreateDir(s->host(), kUser, kPassword, std::string("x\0DELE a.txt", 12)));
  // The local file exists, so the refusal can only be about the remote name.
  writeAll(box_.root() / "c" / "l.txt", "l");
  EXPECT_FALSE(FtpPut(s->host(), kUser, kPassword, "c:\\l.txt", "b.txt\rDELE a.txt", kFtpBinary));
  EXPECT_EQ(messages(), std::vector<std::string>(4, refused));
  // An unchanged log means there was no login either: the name is checked before anything goes to
  // the server.
  EXPECT_EQ(s->log(), before);
  EXPECT_TRUE(fs::exists(s->root() / "a.txt"));
}

TEST(FtpBytes, Buf2dwordReadsTheLeastSignificantByteFirst) {
  struct Case {
    std::string bytes;
    uint32_t value;
  };
  // Bytes 01 02 03 04 give 1 + 2*256 + 3*65536 + 4*16777216 = 0x04030201. Input shorter than four
  // bytes counts the missing ones as zero, so a single 05 is 5 and an empty string is 0.
  for (const Case& c : std::vector<Case>{{std::string("\x10\0\0\0", 4), 16u},
                                         {"\x01\x02\x03\x04", 0x04030201u},
                                         {"\xff\xff\xff\xff", 0xffffffffu},
                                         {"\x05", 5u},
                                         {"", 0u}})
    EXPECT_EQ(buf2dword(c.bytes), c.value);
}

}  // namespace
