// The path mapping against real folders in a temporary directory.

#include "platform/base/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/base/cp1250.h"
#include "platform/base/install_file.h"

namespace till {
namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    root_ = QDir(tmp_.path()).canonicalPath();
    savedCwd_ = QDir::currentPath();
    env_.insert(QStringLiteral("HOME"), root_ + QStringLiteral("/home"));
    c_ = root_ + QStringLiteral("/c");
    ASSERT_TRUE(QDir().mkpath(c_));
    map_ = PathMap::fromFile(QString(), env_);
    ASSERT_TRUE(map_.mapDrive(u'C', c_));
  }
  void TearDown() override { QDir::setCurrent(savedCwd_); }

  // Creates the file (and its folders) below root_.
  QString touch(const QString& rel) {
    const QString path = root_ + u'/' + rel;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return path;
  }

  QTemporaryDir tmp_;
  QString root_, c_, savedCwd_;
  QProcessEnvironment env_;
  PathMap map_;
};

TEST_F(PathsTest, DrivePathFindsFileStoredInAnotherCase) {
  const QString file = touch(QStringLiteral("c/pelnor/logs/20231014.HAS"));
  for (const char* spelling : {"C:\\PELNOR\\Logs\\20231014.has", "c:\\pelnor\\logs\\20231014.HAS",
                               "C:/Pelnor/LOGS/20231014.has", "c:\\pelnor//logs\\.\\20231014.has",
                               "C:\\pelnor\\x\\..\\logs\\20231014.Has"}) {
    ResolvedPath r = map_.resolve(QString::fromUtf8(spelling));
    ASSERT_TRUE(r.ok()) << spelling << ": " << r.error.toStdString();
    EXPECT_EQ(r.native, file) << spelling;
  }
}

TEST_F(PathsTest, TableBytesInWindows1250MatchPolishNamesOnDiskWithoutCase) {
  // On disk: UTF-8 "księgi/Łódź.dbf"; in the table: "C:\KSIĘGI\łÓDŹ.DBF" as
  // Windows-1250 bytes (Ę = 0xCA, ł = 0xB3, Ó = 0xD3, Ź = 0x8F).
  const QString file = touch(QStringLiteral("c/księgi/Łódź.dbf"));
  const std::string bytes = "C:\\KSI\xCAGI\\\xB3\xD3" "D\x8F.DBF";
  ASSERT_EQ(cp1250::toQString(bytes), QStringLiteral("C:\\KSIĘGI\\łÓDŹ.DBF"));
  ResolvedPath r = map_.resolveCp1250(bytes);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.native, file);
  EXPECT_EQ(map_.storedFormCp1250(file), std::optional<std::string>("C:\\ksi\xEAgi\\\xA3\xF3" "d\x9F.dbf"));
}

TEST_F(PathsTest, MissingComponentsKeepTheProgramsSpelling) {
  touch(QStringLiteral("c/pelnor/logs/old.txt"));
  struct Case {
    const char* path;
    const char* expected;  // below c_
  } cases[] = {
      {"C:\\PELNOR\\LOGS\\Nowy.Txt", "/pelnor/logs/Nowy.Txt"},
      {"C:\\Pelnor\\NewDir\\A.b", "/pelnor/NewDir/A.b"},
      {"C:\\NIC\\Tu\\Nie.Ma", "/NIC/Tu/Nie.Ma"},
  };
  for (const Case& c : cases) {
    ResolvedPath r = map_.resolve(QString::fromUtf8(c.path), PathIntent::Write);
    ASSERT_TRUE(r.ok()) << c.path << ": " << r.error.toStdString();
    EXPECT_EQ(r.native, c_ + QString::fromUtf8(c.expected)) << c.path;
  }
}

TEST_F(PathsTest, NamesDifferingOnlyInCaseAreAmbiguousUnlessOneMatchesExactly) {
  const QString upper = touch(QStringLiteral("c/dane/ZORU.DBC"));
  const QString lower = touch(QStringLiteral("c/dane/zoru.dbc"));
  touch(QStringLiteral("c/Arch/a.txt"));
  touch(QStringLiteral("c/ARCH/a.txt"));

  EXPECT_EQ(map_.resolve(QStringLiteral("C:\\dane\\ZORU.DBC")).native, upper);
  EXPECT_EQ(map_.resolve(QStringLiteral("C:\\DANE\\zoru.dbc")).native, lower);

  ResolvedPath r = map_.resolve(QStringLiteral("C:\\dane\\Zoru.Dbc"));
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.native.isEmpty());
  EXPECT_TRUE(r.error.contains(QStringLiteral("ZORU.DBC")) && r.error.contains(QStringLiteral("zoru.dbc")))
      << r.error.toStdString();

  // In a folder component too, and also for a file yet to be written there.
  r = map_.resolve(QStringLiteral("C:\\arch\\nowy.txt"), PathIntent::Write);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.error.contains(QStringLiteral("Arch")) && r.error.contains(QStringLiteral("ARCH")));
}

TEST_F(PathsTest, UnmappedDrivesAndSharesAreRefusedUntilMapped) {
  for (const char* path : {"D:\\dane\\x.dbf", "z:/x", "\\\\serwer\\dane\\x.dbf", "//serwer/dane",
                           "\\\\serwer"}) {
    ResolvedPath r = map_.resolve(QString::fromUtf8(path));
    EXPECT_FALSE(r.ok()) << path;
    EXPECT_TRUE(r.native.isEmpty()) << path;
    EXPECT_FALSE(r.error.isEmpty()) << path;
  }
  EXPECT_TRUE(map_.resolve(QStringLiteral("D:\\x")).error.contains(QStringLiteral("D:")));
  EXPECT_TRUE(map_.resolve(QStringLiteral("\\\\serwer\\dane\\x")).error.contains(QStringLiteral("\\\\serwer\\dane")));

  const QString share = root_ + QStringLiteral("/share");
  const QString file = touch(QStringLiteral("share/Roczne/2023.DBF"));
  ASSERT_TRUE(map_.mapShare(QStringLiteral("\\\\Serwer\\Dane"), share));
  ResolvedPath r = map_.resolve(QStringLiteral("//SERWER/dane/roczne/2023.dbf"));
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.native, file);
  EXPECT_EQ(map_.windowsForm(file), QStringLiteral("\\\\Serwer\\Dane\\Roczne\\2023.DBF"));
}

TEST_F(PathsTest, ConfiguredFolderThatIsMissingIsRefusedNotCreated) {
  const QString gone = root_ + QStringLiteral("/unmounted");
  ASSERT_TRUE(map_.mapDrive(u'f', gone));
  ResolvedPath r = map_.resolve(QStringLiteral("F:\\dane\\x.dbf"), PathIntent::Write);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.error.contains(gone)) << r.error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST_F(PathsTest, DefaultDriveCLivesUnderHomeAndIsCreatedOnlyForWriting) {
  const PathMap fresh = PathMap::fromFile(QString(), env_);
  const QString folder = root_ + QStringLiteral("/home/.local/share/till/c");
  ResolvedPath r = fresh.resolve(QStringLiteral("c:\\pelnor\\logs"));
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.native, folder + QStringLiteral("/pelnor/logs"));
  EXPECT_FALSE(QFileInfo::exists(folder));

  r = fresh.resolve(QStringLiteral("c:\\pelnor\\logs"), PathIntent::Write);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_EQ(fresh.storedForm(folder + QStringLiteral("/pelnor/logs")), QStringLiteral("C:\\pelnor\\logs"));
}

TEST_F(PathsTest, NativeStartFolderOutsideEveryMappingIsAcceptedAndStoredAsItIs) {
  const QString start = root_ + QStringLiteral("/native/Start Folder");
  ASSERT_TRUE(QDir().mkpath(start));
  ResolvedPath r = map_.resolve(start);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.native, start);
  EXPECT_EQ(map_.windowsForm(start), std::nullopt);
  EXPECT_EQ(map_.storedForm(start), start);
  EXPECT_EQ(map_.storedForm(start + u'/'), start + u'/');

  // A folder under the drive is stored in its Windows form, spelled as on disk.
  const QString logs = root_ + QStringLiteral("/c/Pelnor/Logs");
  ASSERT_TRUE(QDir().mkpath(logs));
  EXPECT_EQ(map_.storedForm(logs), QStringLiteral("C:\\Pelnor\\Logs"));
  EXPECT_EQ(map_.storedForm(c_), QStringLiteral("C:\\"));
  EXPECT_EQ(map_.resolve(*map_.windowsForm(logs)).native, logs);
}

TEST_F(PathsTest, RelativePathsStartAtTheCurrentFolderAndStopAtTheDriveRoot) {
  const QString logo = touch(QStringLiteral("c/WIN_VHX/Dane/LOGO.MEM"));
  const QString cwd = root_ + QStringLiteral("/c/win_kas/dane");
  ASSERT_TRUE(QDir().mkpath(cwd));
  ASSERT_TRUE(QDir::setCurrent(cwd));

  struct Case {
    const char* path;
    QString expected;
  } cases[] = {
      {"..\\..\\win_vhx\\dane\\logo.mem", logo},
      {"../../../../../WIN_VHX/DANE/logo.mem", logo},  // ".." stops at C:'s root
      {"\\win_vhx\\dane\\logo.mem", logo},             // root of the current drive
      {"TILL_APP.MEM", cwd + QStringLiteral("/TILL_APP.MEM")},
      {".", cwd},
  };
  for (const Case& c : cases) {
    ResolvedPath r = map_.resolve(QString::fromUtf8(c.path));
    ASSERT_TRUE(r.ok()) << c.path << ": " << r.error.toStdString();
    EXPECT_EQ(r.native, c.expected) << c.path;
  }
  EXPECT_EQ(map_.windowsForm(QStringLiteral(".")), QStringLiteral("C:\\win_kas\\dane"));

  // Outside every mapping a relative path is plain native.
  const QString elsewhere = root_ + QStringLiteral("/native/work");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_TRUE(QDir::setCurrent(elsewhere));
  EXPECT_EQ(map_.resolve(QStringLiteral("..\\x.txt")).native, root_ + QStringLiteral("/native/x.txt"));
}

TEST_F(PathsTest, DriveMappedThroughASymbolicLinkStillOwnsTheCurrentFolder) {
  // The system gives the current folder with the link resolved.
  const QString real = root_ + QStringLiteral("/volume");
  const QString link = root_ + QStringLiteral("/link-to-volume");
  ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/kasa/dane")));
  ASSERT_TRUE(QFile::link(real, link));
  ASSERT_TRUE(map_.mapDrive(u'K', link));
  ASSERT_TRUE(QDir::setCurrent(link + QStringLiteral("/kasa/dane")));

  EXPECT_EQ(map_.storedForm(QDir::currentPath()), QStringLiteral("K:\\kasa\\dane"));
  EXPECT_EQ(map_.storedForm(link + QStringLiteral("/kasa")), QStringLiteral("K:\\kasa"));
  EXPECT_EQ(map_.resolve(QStringLiteral("..\\..\\..\\kasa")).native, link + QStringLiteral("/kasa"));
}

TEST_F(PathsTest, InstallationFileAndEnvironmentConfigureDrivesAndShares) {
  for (const char* d : {"d1", "d2", "share", "other"}) QDir().mkpath(root_ + u'/' + QString::fromUtf8(d));
  const QString ini = root_ + QStringLiteral("/install.ini");
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("[owner]\nE: = %1/other\n"
                         "[paths]\n# comment\nD: = %1/d1\nG: = %1/share\n"
                         "\\\\srv\\Dane = %1/share\nQ: = relative/folder\nno equals sign\n")
              .arg(root_)
              .toUtf8());
  f.close();

  QProcessEnvironment env = env_;
  redirectInstallFiles(InstallFileLocations{root_ + QStringLiteral("/no-system.ini"), ini});
  env.insert(QStringLiteral("TILL_DRIVE_G"), root_ + QStringLiteral("/d2"));  // overrides the file
  env.insert(QStringLiteral("TILL_SHARE_ARCHIWUM"), QStringLiteral("\\\\nas\\arch=%1/other").arg(root_));
  QStringList problems;
  const PathMap map = PathMap::fromInstallation(env, &problems);
  redirectInstallFiles(std::nullopt);

  EXPECT_EQ(map.resolve(QStringLiteral("d:\\a")).native, root_ + QStringLiteral("/d1/a"));
  EXPECT_EQ(map.resolve(QStringLiteral("G:\\a")).native, root_ + QStringLiteral("/d2/a"));
  EXPECT_EQ(map.resolve(QStringLiteral("\\\\SRV\\dane\\a")).native, root_ + QStringLiteral("/share/a"));
  EXPECT_EQ(map.resolve(QStringLiteral("\\\\nas\\arch\\a")).native, root_ + QStringLiteral("/other/a"));
  EXPECT_FALSE(map.resolve(QStringLiteral("E:\\a")).ok());  // another section's line
  EXPECT_FALSE(map.resolve(QStringLiteral("Q:\\a")).ok());  // refused line
  EXPECT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();
}

TEST(PathJoin, JoinsWithTheSeparatorTheFolderUses) {
  struct Case {
    const char* folder;
    const char* name;
    const char* expected;
  } cases[] = {
      {"c:\\pelnor\\exe", "fisk_lnk.exe", "c:\\pelnor\\exe\\fisk_lnk.exe"},
      {"c:\\pelnor\\exe\\", "fisk_lnk.exe", "c:\\pelnor\\exe\\fisk_lnk.exe"},
      {"C:", "x.mem", "C:\\x.mem"},
      {"\\\\srv\\dane", "x", "\\\\srv\\dane\\x"},
      {"/srv/kasa", "ZORU.DBC", "/srv/kasa/ZORU.DBC"},
      {"/srv/kasa/", "ZORU.DBC", "/srv/kasa/ZORU.DBC"},
      {"dane", "a.dbf", "dane/a.dbf"},
      {"", "a.dbf", "a.dbf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathMap::join(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
              QString::fromUtf8(c.expected))
        << c.folder << " + " << c.name;
}

}  // namespace
}  // namespace till
