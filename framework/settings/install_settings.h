#pragma once
// The installation settings: what belongs to one installation rather than to
// a data folder. They live in the installation settings file that the path
// mapping reads too (TILL_INSTALL_FILE, else $XDG_CONFIG_HOME/till/install.ini,
// else ~/.config/till/install.ini), a UTF-8 text file of "[section]" headers
// and "key = value" lines ('#' or ';' starts a comment line):
//
//   [owner]     line_adr1, line_adr2, line_adr3   the owner's name and address
//               line_biuro                        "1": an accounting office
//               adf_1, adf_2, adf_3               the client firm's lines
//               tkb_cent_adr, tkb_cent_dop        central address, series suffix
//   [services]  lead_host                         server of the lead service
//   [secrets]   line_haslo                        general administrator identifier
//               correction_phrase                 phrase guarding corrections
//               correction_phrase_length          its length (written beside its hash)
//               cancel_code                       code allowing a cancellation
//               credential_key                    key of the protected credentials
//
// Secrets are kept as salted hashes only. A secret an administrator writes in
// plain is replaced by its hash when the file is next read (the file is
// rewritten with every other byte kept). A missing file, section or key gives
// empty owner lines and the built-in defaults of the secrets, which are held
// as hashes from their first use. No routine shows, logs or returns a secret;
// the checks answer only yes or no. Nothing throws.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/secret.h"

namespace till {

// The owner's data, Windows-1250 bytes as the file gives them (untrimmed).
struct OwnerData {
  std::string line_adr1, line_adr2, line_adr3;
  std::string line_biuro;
  std::string adf_1, adf_2, adf_3;
  std::string tkb_cent_adr, tkb_cent_dop;
};

class InstallSettings {
 public:
  // No file: empty owner lines, the default secrets, the example lead host.
  InstallSettings();

  // The file the installation uses, by the rule above.
  static QString defaultFile(const QProcessEnvironment& env);

  // Reads `file` (a missing file is not a problem). Plain secrets found in it
  // are hashed, and the file is rewritten with the hashes in their place;
  // when that rewrite fails the hashes are still used for the run and
  // `problems` (when given) receives a message. Unreadable values (a key that
  // is not a key) are reported the same way and left out.
  static InstallSettings load(const QString& file, QStringList* problems = nullptr);

  const OwnerData& owner() const { return owner_; }
  // Host of the lead service (UTF-8 as written), "leads.example.com" by default.
  const std::string& leadHost() const { return leadHost_; }

  // The checks of typed texts (Windows-1250). The administrator identifier
  // matches when the typed text, trimmed, equals it regardless of letter
  // case. The correction phrase matches when the typed text begins with it,
  // regardless of letter case. The cancel code matches when the typed text,
  // trimmed, equals it regardless of letter case.
  bool verifyAdminId(std::string_view typed) const;
  bool acceptsCorrectionPhrase(std::string_view typed) const;
  bool acceptsCancelCode(std::string_view typed) const;

  // The key of the protected credentials, when the file holds a valid one.
  std::optional<SecretKey> credentialKey() const;
  // As credentialKey(), but when the file holds none a new random key is
  // made and written into the file (created when missing, readable by its
  // owner only). nullopt and `*error` set when the key cannot be written;
  // nothing is changed then.
  std::optional<SecretKey> ensureCredentialKey(QString* error = nullptr);

 private:
  struct Secret {
    std::string fallback;      // built-in default, normalised
    mutable std::string hash;  // empty until the default is first used
    int length = 0;            // correction phrase: characters compared
  };
  static bool check(const Secret& s, std::string_view normalisedTyped);

  QString file_;
  OwnerData owner_;
  std::string leadHost_ = "leads.example.com";
  Secret adminId_, correction_, cancel_;
  std::string keyText_;
};

// The installation settings of the run (defaults until set).
InstallSettings& installSettings();
void setInstallSettings(const InstallSettings& s);

}  // namespace till
