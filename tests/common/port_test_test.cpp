// The serial-port test against a pseudo-terminal: free, held under another
// program's exclusive lock, missing, and reached by its Windows name.

#include "common/port_test.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/base/install_file.h"

using namespace till;
using namespace till::library;

namespace {

class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    device_ = ptsname(master_);
    // The slave end stays open, as a printer's line would.
    hold_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(hold_, 0);
    unsetenv("TILL_PORT_COM3");
  }
  void TearDown() override {
    redirectInstallFiles(std::nullopt);
    if (hold_ >= 0) ::close(hold_);
    if (master_ >= 0) ::close(master_);
  }
  int master_ = -1;
  int hold_ = -1;
  std::string device_;
};

std::string expectedError(int code) {
  return "Error " + std::to_string(code) + ". " + std::strerror(code);
}

TEST_F(PortTest, APortAnswersOkOrTheSystemsErrorNumberAndText) {
  decl();
  EXPECT_EQ(TestPort(device_), "Ok");
  // Testing the port took nothing from the holder: it still can be locked.
  ASSERT_EQ(::flock(hold_, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(TestPort(device_), expectedError(EWOULDBLOCK));
  ASSERT_EQ(::flock(hold_, LOCK_UN), 0);
  EXPECT_EQ(TestPort(device_), "Ok");

  EXPECT_EQ(TestPort("/dev/no-such-port"), expectedError(ENOENT));
  EXPECT_EQ(TestPort("/dev/no-such-port").rfind("Error 2. ", 0), 0u);
  // An existing file is not created or touched, a missing one not made.
  QTemporaryDir dir;
  const std::string missing = dir.filePath("ttyX").toStdString();
  EXPECT_EQ(TestPort(missing), expectedError(ENOENT));
  EXPECT_NE(::access(missing.c_str(), F_OK), 0);
}

TEST_F(PortTest, AWindowsNameIsTheDeviceTheInstallationMapsItTo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    std::ofstream out(dir.filePath("install.ini").toStdString());
    out << "[ports]\nCOM3 = " << device_ << "\n";
  }
  redirectInstallFiles(InstallFileLocations{dir.filePath("none.ini"), dir.filePath("install.ini")});
  EXPECT_EQ(TestPort("COM3"), "Ok");
  EXPECT_EQ(TestPort("com3"), "Ok");
  // An unmapped name fails as a port that does not exist.
  EXPECT_EQ(TestPort("COM4"), expectedError(ENOENT));
}

TEST(PortErrorTexts, TheSystemsTextOrBracketsForAnUnknownNumber) {
  EXPECT_EQ(GetErrorMessage(ENOENT), std::strerror(ENOENT));
  EXPECT_EQ(GetErrorMessage(EACCES), std::strerror(EACCES));
  EXPECT_EQ(GetErrorMessage(987654), "[]");
  EXPECT_EQ(GetErrorMessage(-1), "[]");
}

}  // namespace
