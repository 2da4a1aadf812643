// The installation settings file: owner lines, secrets kept as hashes only
// (plain ones replaced in the file, everything else kept), the defaults of a
// missing file, and the key of the protected credentials.

#include "framework/settings/install_settings.h"

#include <QProcessEnvironment>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/install_file.h"
#include "platform/base/secret.h"
#include "tests/framework_settings/framework_fixture.h"

using namespace till;
using namespace fwtest;

namespace {

class Install : public Run {
 protected:
  // Stands for one program start. Loading may also rewrite the file, so tests read it again
  // afterwards; problems found are collected only if a list is passed.
  InstallSettings load(QStringList* problems = nullptr) {
    return InstallSettings::load(QString::fromStdString(install_.string()), problems);
  }
};

}  // namespace

TEST_F(Install, PlainSecretsAreReplacedByTheirHashesAndTheRestOfTheFileIsKept) {
  // CRLF endings, a comment between two secrets and odd spacing are there on purpose, to show that
  // rewriting leaves the other lines untouched.
  const std::string before =
      "# installation of the test desk\r\n"
      "[paths]\r\n"
      "D: = /srv/d\r\n"
      "[secrets]\r\n"
      "line_haslo = ab12\r\n"
      "; a comment between\r\n"
      "correction_phrase = Deszczowy dzien\r\n"
      "cancel_code =  OTWORZ  BRAME \r\n"
      "[owner]\r\n"
      "line_adr1 = Firma\r\n";
  writeAll(install_, before);
  QStringList problems;
  const InstallSettings s = load(&problems);
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();

  const std::string after = readAll(install_);
  for (const char* plain : {"ab12", "Deszczowy", "OTWORZ"})
    EXPECT_EQ(after.find(plain), std::string::npos) << plain;
  // Line by line: the secrets' lines carry hashes, the phrase gains its
  // length, every other line is byte for byte what it was.
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < after.size();) {
    size_t nl = after.find('\n', pos);
    // The line end stays part of each line, so the comparisons below cover CRLF too.
    lines.push_back(after.substr(pos, nl + 1 - pos));
    pos = nl + 1;
  }
  // Ten lines went in; the length line of the phrase makes eleven.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0] + lines[1] + lines[2] + lines[3], before.substr(0, before.find("line_haslo")));
  EXPECT_EQ(lines[4].rfind("line_haslo = $argon2id$", 0), 0u);
  EXPECT_EQ(lines[5], "; a comment between\r\n");
  EXPECT_EQ(lines[6].rfind("correction_phrase = $argon2id$", 0), 0u);
  // "Deszczowy dzien" has 15 characters. The length is kept in the open because a hash alone does
  // not tell how much of a longer input to compare.
  EXPECT_EQ(lines[7], "correction_phrase_length = 15\r\n");
  EXPECT_EQ(lines[8].rfind("cancel_code = $argon2id$", 0), 0u);
  EXPECT_EQ(lines[9] + lines[10], "[owner]\r\nline_adr1 = Firma\r\n");
  struct stat st{};
  ASSERT_EQ(::stat(install_.c_str(), &st), 0);
  // After the rewrite neither the group nor others may have any right on the file.
  EXPECT_EQ(st.st_mode & 077, 0u);

  // The hashes answer for the values, compared as each is compared.
  EXPECT_TRUE(s.verifyAdminId(" AB12 "));
  EXPECT_FALSE(s.verifyAdminId("Jt7d"));
  // The phrase is matched as a prefix without regard to case: the first 15 characters count and
  // the rest is ignored. The 14 characters of the next line are too few.
  EXPECT_TRUE(s.acceptsCorrectionPhrase("DESZCZOWY DZIEN i reszta"));
  EXPECT_FALSE(s.acceptsCorrectionPhrase("Deszczowy dzie"));
  // The spaces around the code in the file do not count, nor does letter case, but the two spaces
  // inside it do, so a single one is refused.
  EXPECT_TRUE(s.acceptsCancelCode("otworz  brame"));
  EXPECT_FALSE(s.acceptsCancelCode("OTWORZ BRAME"));

  // A second start finds hashes only and leaves the file alone.
  const InstallSettings again = load();
  // A hash made anew would carry another salt, so an identical file shows that the stored ones
  // were kept.
  EXPECT_EQ(readAll(install_), after);
  EXPECT_TRUE(again.verifyAdminId("ab12"));
  EXPECT_TRUE(again.acceptsCorrectionPhrase("deszczowy dzien"));
  EXPECT_TRUE(again.acceptsCancelCode("OTWORZ  BRAME"));
}

TEST_F(Install, MissingFileGivesEmptyOwnerAndNoSecretThatOpensAnything) {
  // Loading works without a file and does not create one.
  const InstallSettings s = load();
  EXPECT_FALSE(fs::exists(install_));
  EXPECT_EQ(s.owner().line_adr1, "");
  EXPECT_EQ(s.owner().line_biuro, "");
  EXPECT_EQ(s.leadHost(), "leads.example.com");
  for (SecretKind k : {SecretKind::AdminId, SecretKind::CorrectionPhrase, SecretKind::CancelCode})
    EXPECT_EQ(s.state(k), SecretState::NotChosen);
  // The values the program was shipped with open nothing.
  EXPECT_FALSE(s.verifyAdminId("jt7d"));
  EXPECT_FALSE(s.acceptsCorrectionPhrase(cp("MOKRY PARASOLEK")));
  EXPECT_FALSE(s.acceptsCancelCode(cp("  brama do las ")));
  // Loading never makes a key by itself here; that takes ensureCredentialKey().
  EXPECT_FALSE(s.credentialKey());
}

TEST_F(Install, ANewSecretIsLongEnoughNotTheShippedOneAndStoredAsItsHashOnly) {
  writeAll(install_, "[owner]\nline_adr1 = Firma\n");
  InstallSettings s = load();
  QString error;
  // The first value is too short. The others are the shipped ones with letter case or outer spaces
  // changed, which must not get them through.
  for (const char* refused : {"krotki", "  jt7d   ", "Mokry parasolek", "brama do las"}) {
    // The first letter picks the kind: M the phrase, b the cancel code, anything else the
    // administrator's id.
    EXPECT_FALSE(s.storeSecret(refused[0] == 'M' ? SecretKind::CorrectionPhrase
                               : refused[0] == 'b' ? SecretKind::CancelCode
                                                   : SecretKind::AdminId,
                               cp(refused), &error))
        << refused;
    EXPECT_FALSE(error.isEmpty());
  }
  // Refused attempts must not touch the file, not even to add an empty section.
  EXPECT_EQ(readAll(install_), "[owner]\nline_adr1 = Firma\n");
  // A stored secret counts at once in the same object, without another load.
  ASSERT_TRUE(s.storeSecret(SecretKind::AdminId, "Nowy-Admin", &error)) << error.toStdString();
  ASSERT_TRUE(s.storeSecret(SecretKind::CorrectionPhrase, cp("Zielony parasol"), &error)) << error.toStdString();
  EXPECT_EQ(s.state(SecretKind::AdminId), SecretState::Chosen);
  EXPECT_TRUE(s.verifyAdminId(" nowy-admin "));
  // A chosen secret is not chosen again.
  EXPECT_FALSE(s.storeSecret(SecretKind::AdminId, "Inny-Admin-2", &error));
  const std::string file = readAll(install_);
  EXPECT_EQ(file.find("Nowy"), std::string::npos);
  EXPECT_EQ(file.find("Zielony"), std::string::npos);
  // Finding the text at position 0 means the file starts with it: the old content stays in front,
  // and the missing [secrets] section is added behind it.
  EXPECT_EQ(file.rfind("[owner]\nline_adr1 = Firma\n[secrets]\nline_haslo = $argon2id$", 0), 0u) << file;
  // "Zielony parasol" has 15 characters, and the length is written along with the hash.
  EXPECT_NE(file.find("\ncorrection_phrase_length = 15\n"), std::string::npos) << file;
  struct stat st{};
  ASSERT_EQ(::stat(install_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  const InstallSettings again = load();
  EXPECT_TRUE(again.verifyAdminId("NOWY-ADMIN"));
  EXPECT_TRUE(again.acceptsCorrectionPhrase(cp("zielony parasol i dalej")));
  EXPECT_EQ(again.state(SecretKind::CancelCode), SecretState::NotChosen);
}

TEST_F(Install, DamagedOrShippedValuesInTheFileOpenNothing) {
  // Three different faults: a value that begins like a hash but cannot be read as one, a proper
  // phrase hash without its length line, and a shipped code in plain text.
  writeAll(install_,
           "[secrets]\nline_haslo = $argon2id$v=19$zniszczony\ncorrection_phrase = " + hashSecret("ZIELONY PARASOL") +
               "\ncancel_code = Brama do las\n");
  QStringList problems;
  const InstallSettings s = load(&problems);
  EXPECT_EQ(s.state(SecretKind::AdminId), SecretState::Malformed);
  // A phrase hash without its length cannot be matched as a prefix.
  EXPECT_EQ(s.state(SecretKind::CorrectionPhrase), SecretState::Malformed);
  // A shipped value counts as none chosen, not as damaged, and its plain text is taken out of the
  // file.
  EXPECT_EQ(s.state(SecretKind::CancelCode), SecretState::NotChosen);
  // One message for each of the three entries.
  EXPECT_EQ(problems.size(), 3) << problems.join('\n').toStdString();
  EXPECT_EQ(readAll(install_).find("Brama"), std::string::npos);
}

TEST_F(Install, OwnerLinesArriveInTheProgramsCodePage) {
  // The file is UTF-8 and the values are expected in the program's code page. LINE_BIURO in
  // capitals shows that letter case in a key name does not matter.
  writeAll(install_,
           "[owner]\nline_adr1 = Auto-Łódź Sp. z o.o.\nline_adr2 = ul. Źródlana 5\nLINE_BIURO = 1\n"
           "adf_1 = Klient\ntkb_cent_dop = ABC\n[services]\nlead_host = leads.example.org\n");
  const InstallSettings s = load();
  EXPECT_EQ(s.owner().line_adr1, cp("Auto-Łódź Sp. z o.o."));
  EXPECT_EQ(s.owner().line_adr2, cp("ul. Źródlana 5"));
  EXPECT_EQ(s.owner().line_biuro, "1");
  EXPECT_EQ(s.owner().adf_1, "Klient");
  EXPECT_EQ(s.owner().tkb_cent_dop, "ABC");
  EXPECT_EQ(s.leadHost(), "leads.example.org");
}

TEST_F(Install, CredentialKeyIsMadeOnceAndSealsAndOpens) {
  writeAll(install_, "[owner]\nline_adr1 = Firma\n");
  InstallSettings s = load();
  QString error;
  // Makes the key and writes it to the file on the first call; later calls hand back the one
  // already there.
  std::optional<SecretKey> key = s.ensureCredentialKey(&error);
  ASSERT_TRUE(key) << error.toStdString();
  // Sealed with the first key and opened below with keys from later loads, which works only if it
  // is the same key each time.
  const std::string sealed = sealSecret("AC-123", *key);

  // The next start reads the same key from the file.
  const InstallSettings next = load();
  ASSERT_TRUE(next.credentialKey());
  EXPECT_EQ(openSecret(sealed, *next.credentialKey()), std::optional<std::string>("AC-123"));
  EXPECT_NE(readAll(install_).find("[owner]\nline_adr1 = Firma\n[secrets]\ncredential_key = "), std::string::npos);
  InstallSettings again = load();
  ASSERT_TRUE(again.ensureCredentialKey());
  EXPECT_EQ(openSecret(sealed, *again.ensureCredentialKey()), std::optional<std::string>("AC-123"));
}

TEST_F(Install, TheFilesAreLookedForInTheirFixedPlacesWhateverTheEnvironmentSays) {
  // Lifts the redirection set by the fixture, so that the real places are worked out.
  redirectInstallFiles(std::nullopt);
  // Starts empty, so the variables of the machine running the test have no part in it. The two
  // TILL_ variables must be ignored; XDG_CONFIG_HOME, once set, goes before HOME for the account's
  // file, while the system-wide path stays fixed.
  QProcessEnvironment env;
  env.insert("HOME", "/home/kasa");
  env.insert("TILL_INSTALL_FILE", "/opt/till/install.ini");
  env.insert("TILL_SYSTEM_INSTALL_FILE", "/opt/till/system.ini");
  EXPECT_EQ(installFileLocations(env).account, QStringLiteral("/home/kasa/.config/till/install.ini"));
  EXPECT_EQ(installFileLocations(env).system, QStringLiteral("/etc/till/install.ini"));
  env.insert("XDG_CONFIG_HOME", "/srv/xdg");
  EXPECT_EQ(installFileLocations(env).account, QStringLiteral("/srv/xdg/till/install.ini"));
}

// The system-wide place, by what it holds. Files of another owner need root.
class SystemPlace : public Install {
 protected:
  // Needs the base set-up first, since install_ gets its value there. Both places then lie in the
  // test's own folder, and the system-wide file does not exist until a test writes it.
  void SetUp() override {
    Install::SetUp();
    etc_ = install_.parent_path() / "etc";
    fs::create_directories(etc_);
    system_ = etc_ / "install.ini";
    redirectInstallFiles(InstallFileLocations{q(system_), q(install_)});
  }
  void TearDown() override {
    // Done before the base tears down the folder the redirection points into.
    redirectInstallFiles(std::nullopt);
    Install::TearDown();
  }
  static QString q(const fs::path& p) { return QString::fromStdString(p.string()); }
  // The file and its folder given to another account, with these modes.
  void giveAway(mode_t file, mode_t folder) {
    ASSERT_EQ(::chmod(system_.c_str(), file), 0);
    ASSERT_EQ(::chmod(etc_.c_str(), folder), 0);
    // Giving a file away needs root, so tests check the user id before they call this.
    ASSERT_EQ(::chown(system_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(etc_.c_str(), 65534, 65534), 0);
  }
  fs::path etc_, system_;
};

TEST_F(SystemPlace, AFileTheAccountCouldChangeIsNeverTheSystemWideOne) {
  // With no system-wide file the account's own file is the settings file.
  EXPECT_EQ(installFiles().systemState, SystemFile::Absent);
  EXPECT_EQ(installFiles().settingsFile(), q(install_));
  writeAll(system_, "[owner]\nline_adr1 = Obca\n");
  // Owned by this account (root included), whatever its mode: it could
  // give itself the right to write.
  for (mode_t m : {0644, 0444, 0400}) {
    ASSERT_EQ(::chmod(system_.c_str(), m), 0);
    EXPECT_EQ(installFiles().systemState, SystemFile::Changeable) << m;
    // An empty name: a file that could be changed is not used, and the account's file does not
    // step in for it either.
    EXPECT_EQ(installFiles().settingsFile(), QString()) << m;
  }
  // Placed here so that the checks above still run for an ordinary account.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another owner";
  // File and folder are judged together, because write access to the folder is enough to swap the
  // file, whatever the file's own mode.
  struct Case {
    mode_t file, folder;
    SystemFile state;
  } cases[] = {
      {0644, 0755, SystemFile::Trusted},
      {0444, 0555, SystemFile::Trusted},
      {0666, 0755, SystemFile::Changeable},  // anyone may write it
      {0644, 0777, SystemFile::Changeable},  // anyone may replace it
  };
  for (const Case& c : cases) {
    // Sets both modes and owners anew on each pass, so no case depends on the one before.
    giveAway(c.file, c.folder);
    EXPECT_EQ(installFiles().systemState, c.state) << c.file << " " << c.folder;
  }
}

TEST_F(SystemPlace, TheSystemWideFileHoldsTheSecretsAndTheAccountsOwnAddsPathsAndQueuesOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another owner";
  // The hash is put in ready-made, since the program does not write to the system-wide file.
  writeAll(system_, "[owner]\nline_adr1 = Ogolna\n[secrets]\nline_haslo = " + hashSecret("SYSTEMOWY-1") + "\n");
  giveAway(0644, 0755);
  // Owner line and secret compete with the system-wide ones and must lose; only the [paths] entry
  // is of use.
  writeAll(install_, "[owner]\nline_adr1 = Kontowa\n[secrets]\nline_haslo = KONTOWY-12\n[paths]\nD: = /srv/d\n");
  QStringList problems;
  InstallSettings s = InstallSettings::loadInstallation(installFiles(), &problems);
  EXPECT_TRUE(s.systemWide());
  EXPECT_EQ(s.owner().line_adr1, "Ogolna");
  EXPECT_TRUE(s.verifyAdminId("systemowy-1"));
  EXPECT_FALSE(s.verifyAdminId("KONTOWY-12"));
  // The ignored secret is reported once, naming its section; the differing owner line is passed
  // over without a message.
  ASSERT_EQ(problems.size(), 1);
  EXPECT_NE(problems[0].indexOf("[secrets]"), -1) << problems[0].toStdString();
  // The account's file is not touched, and its paths count.
  EXPECT_NE(readAll(install_).find("KONTOWY-12"), std::string::npos);
  // The system-wide file comes first in the list, then the account's.
  EXPECT_EQ(installFiles().mappingFiles(), (QStringList{q(system_), q(install_)}));
  // A secret the system-wide file lacks is not written by the program.
  QString error;
  EXPECT_EQ(s.state(SecretKind::CancelCode), SecretState::NotChosen);
  EXPECT_FALSE(s.storeSecret(SecretKind::CancelCode, "NOWY-KOD-1", &error));
  EXPECT_NE(error.indexOf(QStringLiteral("właściciel")), -1);
  // A new key would have to be written as well, so it is refused for the same reason as the
  // secret.
  EXPECT_FALSE(s.ensureCredentialKey(&error));
}

TEST_F(SystemPlace, AnUntrustedSystemFileShutsEverySecret) {
  writeAll(system_, "[secrets]\nline_haslo = " + hashSecret("SYSTEMOWY-1") + "\n");
  // A sound hash in the account's file. It must not be accepted as a substitute while the
  // system-wide file is in doubt.
  writeAll(install_, "[secrets]\nline_haslo = " + hashSecret("KONTOWY-12") + "\n");
  QStringList problems;
  // The test's own account, root included, owns the system-wide file, so it counts as changeable
  // and this test needs no root.
  InstallSettings s = InstallSettings::loadInstallation(installFiles(), &problems);
  for (SecretKind k : {SecretKind::AdminId, SecretKind::CorrectionPhrase, SecretKind::CancelCode})
    EXPECT_EQ(s.state(k), SecretState::Shut);
  EXPECT_FALSE(s.verifyAdminId("SYSTEMOWY-1"));
  EXPECT_FALSE(s.verifyAdminId("KONTOWY-12"));
  ASSERT_EQ(problems.size(), 1);
  // The reason shown for the shut secrets is the same text as the single reported problem, and it
  // names the file concerned.
  EXPECT_EQ(s.shutReason(), problems[0]);
  EXPECT_NE(problems[0].indexOf(q(system_)), -1);
  QString error;
  // Shut also means that no new secret can be chosen, unlike the state NotChosen.
  EXPECT_FALSE(s.storeSecret(SecretKind::AdminId, "NOWY-ADMIN-1", &error));
}
