#pragma once
// The installation settings: what belongs to one installation rather than to
// a data folder. They live in the installation file (platform/base/
// install_file.h: the system-wide /etc/till/install.ini when there is one,
// else the account's own ~/.config/till/install.ini), a UTF-8 text file of
// "[section]" headers and "key = value" lines ('#' or ';' starts a comment
// line):
//
//   [owner]     line_adr1, line_adr2, line_adr3   the owner's name and address
//               line_biuro                        "1": an accounting office
//               adf_1, adf_2, adf_3               the client firm's lines
//               tkb_cent_adr, tkb_cent_dop        central address, series suffix
//   [services]  lead_host                         server of the lead service
//   [secrets]   line_haslo                        general administrator identifier
//               correction_phrase                 phrase guarding corrections
//               correction_phrase_length          its length (the phrase is
//                                                 matched as a prefix of the
//                                                 typed text, so the check must
//                                                 know how much of it to hash)
//               cancel_code                       code allowing a cancellation
//               credential_key                    key of the protected credentials
//
// Secrets are kept as salted hashes only. A value the program was shipped
// with opens nothing: while a secret has none (or its shipped value), it is
// "not chosen" and its first use asks for a new one (secret_prompt.h), which
// storeSecret writes into the account's own installation file; a system-wide
// file is changed by its owner only, never by the program. A secret an
// administrator writes in plain is replaced by its hash when the account's
// own file is next read (the file is rewritten with every other byte kept);
// in the system-wide file it is hashed for the run and named in a notice.
// No routine shows, logs or returns a secret; the checks answer only yes or
// no. Nothing throws.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/install_file.h"
#include "platform/base/secret.h"

namespace till {

// The owner's data, Windows-1250 bytes as the file gives them (untrimmed).
struct OwnerData {
  std::string line_adr1, line_adr2, line_adr3;
  std::string line_biuro;
  std::string adf_1, adf_2, adf_3;
  std::string tkb_cent_adr, tkb_cent_dop;
};

enum class SecretKind { AdminId, CorrectionPhrase, CancelCode };

enum class SecretState {
  Chosen,     // a hash of this installation's own value
  NotChosen,  // none yet (or the shipped value): the first use chooses one
  Malformed,  // the file holds a damaged value: nothing opens until mended
  Shut,       // the installation file cannot be trusted or read: nothing opens
};

// The shortest new secret the program takes, and the longest typed one.
inline constexpr int kMinSecretLength = 8;
inline constexpr int kMaxSecretLength = 40;

class InstallSettings {
 public:
  // No file: empty owner lines, no secret chosen, the example lead host.
  InstallSettings();

  // The installation file in force for `env` (see install_file.h).
  static QString defaultFile(const QProcessEnvironment& env);

  // Reads `file` as the installation file of an installation used by one
  // account (a missing file is not a problem; storeSecret creates it).
  // Plain secrets found in it are hashed, and the file is rewritten with the
  // hashes in their place; when that rewrite fails the hashes are still used
  // for the run and `problems` (when given) receives a message. Unreadable
  // values (a key that is not a key, a damaged hash) are reported the same
  // way and open nothing.
  static InstallSettings load(const QString& file, QStringList* problems = nullptr);

  // Reads the installation by the rule of install_file.h: the system-wide
  // file's settings and secrets when it is trusted (sections other than
  // [paths] and [queues] of the account's own file, [secrets] above all, are
  // then ignored with a notice); the account's own file when there is no
  // system-wide one; when the system-wide place holds a file that cannot be
  // trusted or read, no settings, and every secret Shut with that reason.
  static InstallSettings loadInstallation(const InstallFiles& files, QStringList* problems = nullptr);

  const OwnerData& owner() const { return owner_; }
  // Host of the lead service (UTF-8 as written), "leads.example.com" by default.
  const std::string& leadHost() const { return leadHost_; }

  // The file the settings came from ("" when none could be trusted), and
  // whether it is the system-wide one.
  const QString& file() const { return file_; }
  bool systemWide() const { return systemWide_; }
  // Why every secret is Shut (Polish), empty when they are not.
  const QString& shutReason() const { return shutReason_; }

  SecretState state(SecretKind kind) const;
  // The checks of typed texts (Windows-1250); false unless the secret is
  // Chosen, and false for the shipped value whatever the file holds. The
  // administrator identifier matches when the typed text, trimmed, equals it
  // regardless of letter case. The correction phrase matches when the typed
  // text begins with it, regardless of letter case. The cancel code matches
  // when the typed text, trimmed, equals it regardless of letter case.
  bool verify(SecretKind kind, std::string_view typed) const;
  bool verifyAdminId(std::string_view typed) const { return verify(SecretKind::AdminId, typed); }
  bool acceptsCorrectionPhrase(std::string_view typed) const { return verify(SecretKind::CorrectionPhrase, typed); }
  bool acceptsCancelCode(std::string_view typed) const { return verify(SecretKind::CancelCode, typed); }

  // Whether `typed` (Windows-1250) may become the new value of the secret:
  // "" when it may, else why not (Polish): shorter than kMinSecretLength
  // once normalised, or the shipped value.
  QString refusalOf(SecretKind kind, std::string_view typed) const;
  // Stores the hash of a new value for a secret that is NotChosen, in the
  // account's own installation file (created when missing, readable by its
  // owner only; every other line kept). False with `*error` (Polish) and
  // nothing changed when the value is refused, the secret is not NotChosen,
  // the installation file is the system-wide one, or the file cannot be
  // written.
  bool storeSecret(SecretKind kind, std::string_view typed, QString* error = nullptr);

  // The key of the protected credentials, when the file holds a valid one.
  std::optional<SecretKey> credentialKey() const;
  // As credentialKey(), but when the account's own installation file holds
  // none a new random key is made and written into it (created when missing,
  // readable by its owner only). nullopt and `*error` set when the key
  // cannot be written, or when the installation file is the system-wide one
  // (its administrator copies the key there); nothing is changed then.
  std::optional<SecretKey> ensureCredentialKey(QString* error = nullptr);

 private:
  struct Secret {
    std::string shipped;  // the value the program was shipped with, normalised
    std::string hash;     // empty: not chosen
    bool malformed = false;
    int length = 0;  // correction phrase: characters compared
  };
  Secret& secret(SecretKind kind);
  const Secret& secret(SecretKind kind) const;

  QString file_;
  bool systemWide_ = false;
  QString shutReason_;
  OwnerData owner_;
  std::string leadHost_ = "leads.example.com";
  Secret adminId_, correction_, cancel_;
  std::string keyText_;
};

// The installation settings of the run (defaults until set).
InstallSettings& installSettings();
void setInstallSettings(const InstallSettings& s);

}  // namespace till
