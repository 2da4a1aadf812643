// The installation settings file: owner lines, secrets kept as hashes only
// (plain ones replaced in the file, everything else kept), the defaults of a
// missing file, and the key of the protected credentials.

#include "framework/settings/install_settings.h"

#include <QProcessEnvironment>
#include <sys/stat.h>

#include "platform/base/secret.h"
#include "tests/framework_settings/framework_fixture.h"

using namespace till;
using namespace fwtest;

namespace {

class Install : public Run {
 protected:
  InstallSettings load(QStringList* problems = nullptr) {
    return InstallSettings::load(QString::fromStdString(install_.string()), problems);
  }
};

}  // namespace

TEST_F(Install, PlainSecretsAreReplacedByTheirHashesAndTheRestOfTheFileIsKept) {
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
    lines.push_back(after.substr(pos, nl + 1 - pos));
    pos = nl + 1;
  }
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0] + lines[1] + lines[2] + lines[3], before.substr(0, before.find("line_haslo")));
  EXPECT_EQ(lines[4].rfind("line_haslo = $argon2id$", 0), 0u);
  EXPECT_EQ(lines[5], "; a comment between\r\n");
  EXPECT_EQ(lines[6].rfind("correction_phrase = $argon2id$", 0), 0u);
  EXPECT_EQ(lines[7], "correction_phrase_length = 15\r\n");
  EXPECT_EQ(lines[8].rfind("cancel_code = $argon2id$", 0), 0u);
  EXPECT_EQ(lines[9] + lines[10], "[owner]\r\nline_adr1 = Firma\r\n");
  struct stat st{};
  ASSERT_EQ(::stat(install_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // The hashes answer for the values, compared as each is compared.
  EXPECT_TRUE(s.verifyAdminId(" AB12 "));
  EXPECT_FALSE(s.verifyAdminId("Jt7d"));
  EXPECT_TRUE(s.acceptsCorrectionPhrase("DESZCZOWY DZIEN i reszta"));
  EXPECT_FALSE(s.acceptsCorrectionPhrase("Deszczowy dzie"));
  EXPECT_TRUE(s.acceptsCancelCode("otworz  brame"));
  EXPECT_FALSE(s.acceptsCancelCode("OTWORZ BRAME"));

  // A second start finds hashes only and leaves the file alone.
  const InstallSettings again = load();
  EXPECT_EQ(readAll(install_), after);
  EXPECT_TRUE(again.verifyAdminId("ab12"));
  EXPECT_TRUE(again.acceptsCorrectionPhrase("deszczowy dzien"));
  EXPECT_TRUE(again.acceptsCancelCode("OTWORZ  BRAME"));
}

TEST_F(Install, MissingFileGivesEmptyOwnerAndTheBuiltInSecrets) {
  const InstallSettings s = load();
  EXPECT_FALSE(fs::exists(install_));
  EXPECT_EQ(s.owner().line_adr1, "");
  EXPECT_EQ(s.owner().line_biuro, "");
  EXPECT_EQ(s.leadHost(), "leads.example.com");
  EXPECT_TRUE(s.verifyAdminId("jt7d"));
  EXPECT_FALSE(s.verifyAdminId("Jt7"));
  EXPECT_TRUE(s.acceptsCorrectionPhrase(cp("MOKRY PARASOLEK")));
  EXPECT_TRUE(s.acceptsCorrectionPhrase(cp("mokry parasolekXYZ")));
  EXPECT_FALSE(s.acceptsCorrectionPhrase(cp("Mokry  parasolek")));
  EXPECT_TRUE(s.acceptsCancelCode(cp("  brama do las ")));
  EXPECT_FALSE(s.acceptsCancelCode(cp("BRAMA DO LASU")));
  EXPECT_FALSE(s.credentialKey());
}

TEST_F(Install, OwnerLinesArriveInTheProgramsCodePage) {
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
  std::optional<SecretKey> key = s.ensureCredentialKey(&error);
  ASSERT_TRUE(key) << error.toStdString();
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

TEST_F(Install, DefaultFileIsTheOneThePathMappingReads) {
  QProcessEnvironment env;
  env.insert("HOME", "/home/kasa");
  EXPECT_EQ(InstallSettings::defaultFile(env), QStringLiteral("/home/kasa/.config/till/install.ini"));
  env.insert("XDG_CONFIG_HOME", "/etc/xdg");
  EXPECT_EQ(InstallSettings::defaultFile(env), QStringLiteral("/etc/xdg/till/install.ini"));
  env.insert("TILL_INSTALL_FILE", "/opt/till/install.ini");
  EXPECT_EQ(InstallSettings::defaultFile(env), QStringLiteral("/opt/till/install.ini"));
}
