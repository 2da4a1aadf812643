// Raw jobs reach a file queue byte for byte, whole, one job after another, and a
// queue that does not exist is a failure the caller sees.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/cp1250.h"
#include "platform/base/install_file.h"
#include "platform/print/raw_queue.h"
#include "platform/ui/scripted_ui.h"

namespace fs = std::filesystem;
using till::print::QueueMap;
using till::print::QueueTarget;
using till::print::RawOutput;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Every byte value, the ones a text path would mangle among them (NUL, the
// end-of-file mark 0x1A, CR and LF, bytes above 127).
std::string everyByte() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  s += "\r\n\x1BP0#r9E\x1B\\\r\n";
  return s;
}

// A print system with the queues a test names, recording each job.
class FakeSpooler final : public till::print::RawSpooler {
 public:
  struct Job {
    std::string queue, bytes;
  };
  std::vector<std::string> queues;
  std::optional<std::string> defaultName;
  std::vector<Job> jobs;

  till::print::RawStatus submit(const std::string& queue, std::string_view bytes, const std::string&) override {
    if (!exists(queue)) return till::print::RawStatus::failure("no queue " + queue);
    jobs.push_back({queue, std::string(bytes)});
    return {};
  }
  bool exists(const std::string& queue) override {
    return std::find(queues.begin(), queues.end(), queue) != queues.end();
  }
  std::optional<std::string> defaultQueue() override { return defaultName; }
};

class RawQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); root_ = dir_.path().toStdString(); }
  QTemporaryDir dir_;
  fs::path root_;
};

TEST_F(RawQueueTest, FileQueueHoldsExactlyTheBytesSentAndAppendsEachJob) {
  const fs::path out = root_ / "fisk.bin";
  QueueMap map;
  ASSERT_TRUE(map.add("\\\\komp1\\fiskalna", "file:" + out.string()));

  const std::string first = everyByte();
  auto r = till::print::sendRaw("\\\\KOMP1\\Fiskalna", first, "test", map);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(readAll(out), first);

  const std::string second("\x12\x1BP3$d", 6);
  r = till::print::sendRaw("  \\\\komp1\\fiskalna ", second, "test", map);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(readAll(out), first + second);
}

TEST_F(RawQueueTest, CurrentPrinterCollectsFramesIntoOneJobUntilReleased) {
  const fs::path out = root_ / "kasa.bin";
  QueueMap map;
  ASSERT_TRUE(map.add("Kasa fiskalna", "file:" + out.string()));
  RawOutput output(nullptr, &map);

  ASSERT_TRUE(output.select("KASA FISKALNA").ok());
  EXPECT_EQ(output.selected(), "KASA FISKALNA");
  ASSERT_TRUE(output.write(std::string("\x12\x1BP0$e", 6)).ok());
  ASSERT_TRUE(output.write("\r\n").ok());
  ASSERT_TRUE(output.write(std::string("\x12\x1BP3$d", 6) + "\r\n").ok());
  EXPECT_FALSE(fs::exists(out)) << "frames must leave together, not one by one";

  ASSERT_TRUE(output.release().ok());
  EXPECT_EQ(readAll(out), std::string("\x12\x1BP0$e\r\n\x12\x1BP3$d\r\n", 16));
  EXPECT_EQ(output.selected(), "");
  EXPECT_EQ(output.pending(), 0u);
}

TEST_F(RawQueueTest, QueueThatDoesNotExistReportsFailure) {
  // The system's print system: with no such queue (or no scheduler at all)
  // the answer must be a failure naming the queue.
  QueueMap map;
  const auto r = till::print::sendRaw("TillNoSuchQueue42", "X\r\n", "test", map);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.message.find("TillNoSuchQueue42"), std::string::npos) << r.message;

  RawOutput output(nullptr, &map);
  const auto s = output.select("TillNoSuchQueue42");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(output.selected(), "") << "a failed selection leaves the default printer current";

  // A network name nobody mapped cannot be guessed into a local queue.
  const auto n = till::print::sendRaw("\\\\komp9\\nieznana", "X", "test", map);
  EXPECT_FALSE(n.ok());
  EXPECT_NE(n.message.find("[queues]"), std::string::npos) << n.message;
}

TEST_F(RawQueueTest, SelectingAnotherQueueOrTheDefaultPrinterSendsTheOpenJobFirst) {
  FakeSpooler spooler;
  spooler.queues = {"fiskalna", "lp0"};
  QueueMap map;
  ASSERT_TRUE(map.add("\\\\komp1\\fiskalna", "fiskalna"));
  RawOutput output(&spooler, &map);

  // No default printer: a line for it has nowhere to go.
  EXPECT_FALSE(output.write("X").ok());
  EXPECT_EQ(output.pending(), 0u);

  ASSERT_TRUE(output.select("\\\\komp1\\fiskalna").ok());
  ASSERT_TRUE(output.write("A").ok());
  ASSERT_TRUE(output.write("B").ok());
  ASSERT_TRUE(output.select("lp0").ok());
  ASSERT_EQ(spooler.jobs.size(), 1u);
  EXPECT_EQ(spooler.jobs[0].queue, "fiskalna");
  EXPECT_EQ(spooler.jobs[0].bytes, "AB");
  ASSERT_TRUE(output.write("C").ok());
  ASSERT_TRUE(output.release().ok());

  // Released: lines go to the default printer, one job per endJob.
  spooler.defaultName = "lp0";
  ASSERT_TRUE(output.write("D").ok());
  ASSERT_TRUE(output.endJob().ok());
  ASSERT_TRUE(output.endJob().ok()) << "nothing open: nothing sent";
  ASSERT_EQ(spooler.jobs.size(), 3u);
  EXPECT_EQ(spooler.jobs[1].queue, "lp0");
  EXPECT_EQ(spooler.jobs[1].bytes, "C");
  EXPECT_EQ(spooler.jobs[2].queue, "lp0");
  EXPECT_EQ(spooler.jobs[2].bytes, "D");
}

TEST_F(RawQueueTest, FileQueueInAMissingFolderFailsAndCreatesNothing) {
  const fs::path out = root_ / "brak" / "fisk.bin";
  QueueMap map;
  ASSERT_TRUE(map.add("Fiskalna", "file:" + out.string()));
  EXPECT_FALSE(till::print::sendRaw("Fiskalna", "X", "test", map).ok());
  EXPECT_FALSE(fs::exists(root_ / "brak"));
}

TEST_F(RawQueueTest, MappingIsReadFromTheQueuesSectionOfTheInstallationFile) {
  const fs::path ini = root_ / "install.ini";
  const fs::path out = root_ / "fiskalna.bin";
  writeText(ini,
            "[paths]\n"
            "C: = " + root_.string() + "\n"
            "[queues]\n"
            "# comment\n"
            "\\\\komp1\\fiskalna = file:" + out.string() + "\n"
            "Drukarka Łódź = lp_lodz\n"
            "bez znaku równości\n"
            "Względna = file:fisk.bin\n"
            "[other]\n"
            "Fiskalna = file:/nie/tutaj\n");
  QProcessEnvironment env;
  till::redirectInstallFiles(
      till::InstallFileLocations{QString::fromStdString((ini.parent_path() / "no-system.ini").string()), QString::fromStdString(ini.string())});
  QStringList problems;
  const QueueMap map = QueueMap::fromInstallation(env, &problems);
  till::redirectInstallFiles(std::nullopt);
  EXPECT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();

  auto t = map.resolve("\\\\KOMP1\\FISKALNA");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, QueueTarget::Kind::File);
  EXPECT_EQ(t->local, out.string());

  // Names held by the program are Windows-1250 bytes; case is ignored for
  // the Polish letters too.
  t = map.resolve(till::cp1250::fromUtf8("DRUKARKA ŁÓDŹ"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, QueueTarget::Kind::Spooler);
  EXPECT_EQ(t->local, "lp_lodz");

  // Not listed: a plain name is the local queue of that name; other
  // sections do not count.
  t = map.resolve("Fiskalna");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, QueueTarget::Kind::Spooler);
  EXPECT_EQ(t->local, "Fiskalna");
  EXPECT_FALSE(map.resolve("   "));

  ASSERT_TRUE(till::print::sendRaw("\\\\komp1\\fiskalna", "ABC", "test", map).ok());
  EXPECT_EQ(readAll(out), "ABC");
}

// Steps run by the event loop: a job its step left open leaves when the
// step has ended, not while a box the step opened runs its own loop, and a
// job that cannot leave is shown to the user.
TEST_F(RawQueueTest, AJobLeftOpenLeavesWhenItsStepEndsAndItsFailureIsShown) {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "test_print";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);  // lives to the end of the process
  }
  till::ui::ScriptedUi ui([](const std::string& what) { ADD_FAILURE() << what; });
  till::ui::ScopedInstall installed(ui);
  const fs::path out = root_ / "kasa.bin";
  QueueMap map;
  ASSERT_TRUE(map.add("Kasa", "file:" + out.string()));
  ASSERT_TRUE(map.add("Zepsuta", "file:" + (root_ / "brak" / "kasa.bin").string()));
  RawOutput output(nullptr, &map);

  std::vector<std::string> afterBox;  // the file while a box of the step was open
  std::string afterStep;
  QEventLoop main;
  QTimer::singleShot(0, &main, [&]() {
    ASSERT_TRUE(output.select("Kasa").ok());
    ASSERT_TRUE(output.write("A").ok());
    for (int box = 0; box < 2; ++box) {  // a box's own loop, which runs other events
      QEventLoop nested;
      QTimer::singleShot(0, &nested, [&]() { QTimer::singleShot(0, &nested, &QEventLoop::quit); });
      nested.exec();
      afterBox.push_back(fs::exists(out) ? readAll(out) : "(none)");
      ASSERT_TRUE(output.write("B").ok());
    }
    QTimer::singleShot(0, &main, [&]() {
      afterStep = readAll(out);
      // The next step opens a job that cannot leave; it ends like the first.
      ASSERT_TRUE(output.select("Zepsuta").ok());
      ASSERT_TRUE(output.write("C").ok());
      QTimer::singleShot(0, &main, &QEventLoop::quit);
    });
  });
  main.exec();
  EXPECT_EQ(afterBox, (std::vector<std::string>{"(none)", "(none)"}));
  EXPECT_EQ(afterStep, "ABB") << "one job, sent when the step ended";
  EXPECT_EQ(output.pending(), 0u);
  ASSERT_EQ(ui.calls().size(), 1u);
  EXPECT_EQ(ui.calls()[0].title, till::cp1250::fromUtf8("Wydruk nie został wysłany"));
  EXPECT_NE(ui.calls()[0].text.find("brak"), std::string::npos) << ui.calls()[0].text;
  EXPECT_EQ(readAll(out), "ABB");
}

}  // namespace
