// Serial ports by their Windows names: the installation's [ports] section,
// overridden by the environment.

#include "platform/base/port_map.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>

#include "platform/base/install_file.h"

using namespace till;

TEST(PortMap, InstallationSectionAndEnvironment) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString account = dir.filePath("install.ini");
  {
    std::ofstream out(account.toStdString());
    out << "[paths]\nCOM3 = /dev/wrong\n[ports]\n# COM1 = /dev/ttyS9\ncom3 = /dev/ttyUSB0\nCOM4 =\n";
  }
  redirectInstallFiles(InstallFileLocations{dir.filePath("none/install.ini"), account});
  unsetenv("TILL_PORT_COM3");
  EXPECT_EQ(serialDevice(" Com3 "), "/dev/ttyUSB0");
  EXPECT_FALSE(serialDevice("COM1"));  // a comment maps nothing
  EXPECT_FALSE(serialDevice("COM4"));  // nor an empty value
  EXPECT_FALSE(serialDevice(""));
  setenv("TILL_PORT_COM3", "/dev/pts/7", 1);
  EXPECT_EQ(serialDevice("COM3"), "/dev/pts/7");
  unsetenv("TILL_PORT_COM3");
  redirectInstallFiles(std::nullopt);
}
