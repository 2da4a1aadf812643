/*
 * Reads the installation's settings file, keeps its secrets as hashes and writes changes back
 * without disturbing other lines. The file is split into lines that hold both their raw bytes and
 * their parsed key and value; loading takes the values, replaces plain secrets by hashes in the
 * raw bytes and saves the joined result. loadInstallation() decides between the account's file and
 * a system-wide one, which the program then refuses to extend with secrets or keys. Checking and
 * choosing a secret both start from state(), so an unreadable file closes them all. One shared
 * instance serves the program until setInstallSettings() replaces its contents.
 */
#include "framework/settings/install_settings.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <map>

#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"

namespace till {

namespace {

// How each secret is compared decides how it is normalised before hashing.
std::string normaliseTrimUpper(std::string_view cp) { return textpl::up_pl(textpl::trim(cp)); }

std::string cp(const QString& utf) { return cp1250::fromQString(utf); }

// Spelled in lower case because parse() lower-cases the keys they are compared with.
const char* keyOf(SecretKind kind) {
  switch (kind) {
    case SecretKind::AdminId: return "line_haslo";
    case SecretKind::CorrectionPhrase: return "correction_phrase";
    case SecretKind::CancelCode: return "cancel_code";
  }
  return "";
}

// The text the secret is hashed over: the correction phrase keeps its
// blanks (it is matched as a prefix), the others are trimmed.
std::string normalised(SecretKind kind, std::string_view typed) {
  // Used both when hashing and when checking, so a change here makes hashes already stored stop
  // matching. Typed " ab1 " becomes "AB1" for the admin id but " AB1 " for the phrase.
  return kind == SecretKind::CorrectionPhrase ? textpl::up_pl(typed) : normaliseTrimUpper(typed);
}

// One line of the file as parsed; `raw` keeps its bytes (end of line
// included) so that a rewrite changes only the lines it means to.
struct Line {
  QByteArray raw;
  QString section;  // lower-case section the line belongs to
  QString key;      // lower-case key, empty for other lines
  QString value;
};

std::vector<Line> parse(const QByteArray& bytes) {
  std::vector<Line> out;
  QString section;
  qsizetype pos = 0;
  while (pos < bytes.size()) {
    qsizetype nl = bytes.indexOf('\n', pos);
    // The newline belongs to its line, and a last line without one runs to the end of the bytes.
    // Joining all raw parts therefore gives back the input exactly.
    const qsizetype end = nl < 0 ? bytes.size() : nl + 1;
    Line l;
    l.raw = bytes.mid(pos, end - pos);
    pos = end;
    const QString text = QString::fromUtf8(l.raw).trimmed();
    if (text.startsWith(u'[')) {
      const qsizetype close = text.indexOf(u']');
      // A header without its closing bracket takes the rest of the line as the name.
      section = (close > 0 ? text.mid(1, close - 1) : text.mid(1)).trimmed().toLower();
    } else if (!text.isEmpty() && !text.startsWith(u'#') && !text.startsWith(u';')) {
      // Only the first "=" splits, so a value may contain more of them, as Argon2 hashes do. A
      // line that starts with "=" has no key and is carried along as plain text.
      const qsizetype eq = text.indexOf(u'=');
      if (eq > 0) {
        l.key = text.left(eq).trimmed().toLower();
        l.value = text.mid(eq + 1).trimmed();
      }
    }
    // Headers, blanks and comments get the section too; setSecretLines() relies on this to find a
    // [secrets] section that has no keys yet.
    l.section = section;
    out.push_back(std::move(l));
  }
  return out;
}

QByteArray joined(const std::vector<Line>& lines) {
  QByteArray out;
  for (const Line& l : lines) out += l.raw;
  return out;
}

// The end of line the file uses, for lines this program adds.
QByteArray eolOf(const std::vector<Line>& lines) {
  // One CRLF line is enough to choose CRLF; an empty file gets "\n".
  for (const Line& l : lines)
    if (l.raw.endsWith("\r\n")) return "\r\n";
  return "\n";
}

// Empty for a last line without a newline, which callers must complete before they put anything
// after it.
QByteArray eolOf(const Line& l) { return l.raw.endsWith("\r\n") ? "\r\n" : l.raw.endsWith('\n') ? "\n" : ""; }

// Replaces the file atomically, readable and writable by its owner only
// (it holds secrets, if only hashed ones).
bool writeAtomically(const QString& file, const QByteArray& bytes, QString* error) {
  const QString dir = QFileInfo(file).absolutePath();
  // QSaveFile does not create missing folders.
  if (!QDir().mkpath(dir)) {
    if (error) *error = QStringLiteral("Nie można utworzyć folderu %1.").arg(dir);
    return false;
  }
  QSaveFile out(file);
  // The steps run in this order and stop at the first failure. Permissions are narrowed before
  // commit() renames the temporary file into place, so the new content never stands under the
  // final name with wider rights.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
      !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !out.commit()) {
    if (error) *error = QStringLiteral("Nie można zapisać pliku ustawień instalacji %1.").arg(file);
    out.cancelWriting();
    return false;
  }
  return true;
}

// Sets keys of [secrets] in `file` (created when missing): an existing line
// of the key gets the new value, a missing key is added after the section's
// last line, or in a new section at the end. Every other byte is kept.
bool setSecretLines(const QString& file, const std::vector<std::pair<QByteArray, QByteArray>>& values,
                    QString* error) {
  QByteArray bytes;
  QFile f(file);
  // A missing file counts as empty, but an existing one that cannot be read stops here; going on
  // would replace its whole content with the new keys.
  if (f.exists()) {
    if (!f.open(QIODevice::ReadOnly)) {
      if (error) *error = QStringLiteral("Nie można odczytać pliku ustawień instalacji %1.").arg(file);
      return false;
    }
    bytes = f.readAll();
    f.close();
  }
  std::vector<Line> lines = parse(bytes);
  const QByteArray eol = eolOf(lines);
  // Without this an added key would be glued to the end of an unfinished last line.
  if (!lines.empty() && !lines.back().raw.endsWith('\n')) lines.back().raw += eol;
  QByteArray added;
  for (const auto& [key, value] : values) {
    bool found = false;
    for (Line& l : lines) {
      // Section and key were lower-cased by parse(), so the keys passed in must be lower-case as
      // well.
      if (l.section != u"secrets" || l.key != QString::fromLatin1(key)) continue;
      // The first match takes the new value and later duplicates are emptied. They must go because
      // load() lets a later hash replace an earlier one, so a leftover duplicate would win at the
      // next start.
      l.raw = found ? QByteArray() : key + " = " + value + (eolOf(l).isEmpty() ? eol : eolOf(l));
      found = true;
    }
    if (!found) added += key + " = " + value + eol;
  }
  if (!added.isEmpty()) {
    // Ends as the index of the last line in [secrets], or -1 without such a section. In a file of
    // "[secrets]" followed by "[paths]" it is 0, and the new keys land between the two headers.
    qsizetype lastSecret = -1;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].section == u"secrets") lastSecret = static_cast<qsizetype>(i);
    if (lastSecret >= 0) {
      lines[static_cast<size_t>(lastSecret)].raw += added;
    } else {
      // Only `raw` is filled, since nothing but joined() reads this line afterwards.
      Line l;
      l.raw = "[secrets]" + eol + added;
      lines.push_back(std::move(l));
    }
  }
  return writeAtomically(file, joined(lines), error);
}

}  // namespace

// The shipped values are kept normalised, so verify() and refusalOf() can compare them directly
// with normalised input.
InstallSettings::InstallSettings() {
  adminId_.shipped = normalised(SecretKind::AdminId, "Jt7d");
  correction_.shipped = normalised(SecretKind::CorrectionPhrase, "Mokry parasolek");
  cancel_.shipped = normalised(SecretKind::CancelCode, "BRAMA DO LAS");
}

InstallSettings::Secret& InstallSettings::secret(SecretKind kind) {
  return kind == SecretKind::AdminId ? adminId_ : kind == SecretKind::CorrectionPhrase ? correction_ : cancel_;
}
const InstallSettings::Secret& InstallSettings::secret(SecretKind kind) const {
  // Shares the selection with the overload above; the object is not modified.
  return const_cast<InstallSettings*>(this)->secret(kind);
}

QString InstallSettings::defaultFile(const QProcessEnvironment& env) { return installationFile(env); }

InstallSettings InstallSettings::load(const QString& file, QStringList* problems) {
  InstallSettings s;
  s.file_ = file;
  auto complain = [&](const QString& m) {
    if (problems) problems->append(m);
  };
  QFile f(file);
  // A missing file is no problem to report: the result simply remembers the path for a later
  // storeSecret().
  if (!f.exists()) return s;
  if (!f.open(QIODevice::ReadOnly)) {
    // The reason makes state() answer Shut. Without it the secrets would look unchosen and could
    // be set anew over the ones in the file.
    s.shutReason_ = QStringLiteral("Nie można odczytać pliku ustawień instalacji %1: opcje chronione hasłem "
                                   "pozostają zamknięte. Popraw prawa dostępu do pliku.")
                        .arg(file);
    complain(s.shutReason_);
    return s;
  }
  std::vector<Line> lines = parse(f.readAll());
  f.close();

  bool rewrite = false;
  // These point into `lines`, so no element may be added or removed until the final write; the
  // code below only changes the contents of lines.
  Line* phraseLine = nullptr;
  Line* phraseLengthLine = nullptr;
  // -1 means not met. A stored length becomes 0 when it is not a positive number, and the tests
  // for > 0 below reject both.
  int plainPhraseLength = -1;
  int storedPhraseLength = -1;
  for (Line& l : lines) {
    if (l.key.isEmpty()) continue;
    if (l.section == u"owner") {
      OwnerData& o = s.owner_;
      std::string* target = l.key == u"line_adr1"      ? &o.line_adr1
                            : l.key == u"line_adr2"    ? &o.line_adr2
                            : l.key == u"line_adr3"    ? &o.line_adr3
                            : l.key == u"line_biuro"   ? &o.line_biuro
                            : l.key == u"adf_1"        ? &o.adf_1
                            : l.key == u"adf_2"        ? &o.adf_2
                            : l.key == u"adf_3"        ? &o.adf_3
                            : l.key == u"tkb_cent_adr" ? &o.tkb_cent_adr
                            : l.key == u"tkb_cent_dop" ? &o.tkb_cent_dop
                                                       : nullptr;
      // Unknown keys have no target and are skipped; known ones are converted from UTF-8 to
      // Windows-1250.
      if (target) *target = cp(l.value);
    } else if (l.section == u"services") {
      if (l.key == u"lead_host" && !l.value.isEmpty()) s.leadHost_ = l.value.toStdString();
    } else if (l.section == u"secrets") {
      if (l.key == u"correction_phrase_length") {
        phraseLengthLine = &l;
        bool ok = false;
        const int n = l.value.toInt(&ok);
        storedPhraseLength = ok && n > 0 ? n : 0;
        continue;
      }
      if (l.key == u"credential_key") {
        // Only text that parses as a key is kept, so a bad line leaves an earlier good one in
        // force.
        if (SecretKey::fromText(l.value.toStdString()))
          s.keyText_ = l.value.toStdString();
        else
          complain(QStringLiteral("%1: credential_key nie jest prawidłowym kluczem; pominięto.").arg(file));
        continue;
      }
      std::optional<SecretKind> kind;
      for (SecretKind k : {SecretKind::AdminId, SecretKind::CorrectionPhrase, SecretKind::CancelCode})
        if (l.key == QLatin1String(keyOf(k))) kind = k;
      if (!kind) continue;
      Secret& secret = s.secret(*kind);
      const std::string value = cp(l.value);
      // An empty value counts as no value, so the secret can still be chosen.
      if (value.empty()) continue;
      if (isHashed(value)) {
        secret.hash = value;
        continue;
      }
      // Looks like a hash but isHashed() did not accept it. Falling through would hash the damaged
      // text itself and make it the password.
      if (value.rfind("$argon2", 0) == 0) {
        secret.malformed = true;
        complain(QStringLiteral("%1: wartość %2 jest uszkodzona, więc niczego nie otwiera. Usuń ten wiersz: "
                                "program poprosi wtedy o nową wartość.")
                     .arg(file, l.key));
        continue;
      }
      // A plain value: from now on only its hash exists. The shipped value
      // is no choice; the line goes and the first use asks for a new one.
      const std::string normal = normalised(*kind, value);
      if (normal == secret.shipped) {
        complain(QStringLiteral("%1: %2 ma wartość dostarczoną z programem, która niczego nie otwiera; przy "
                                "pierwszym użyciu program poprosi o nową.")
                     .arg(file, l.key));
        // Empties the raw bytes instead of erasing the element, which drops the line from the
        // output and keeps the pointers above valid.
        l.raw.clear();
        rewrite = true;
        continue;
      }
      // An empty result means that hashing failed; the line then stays as it was and the secret is
      // not set.
      std::string hash = hashSecret(normal);
      if (hash.empty()) {
        complain(QStringLiteral("%1: nie można zabezpieczyć wartości %2.").arg(file, l.key));
        continue;
      }
      secret.hash = hash;
      if (*kind == SecretKind::CorrectionPhrase) {
        // Counted in bytes of the normalised phrase: "Ab cd" gives 5. verify() needs it because
        // the hash does not tell how long the phrase was.
        plainPhraseLength = static_cast<int>(normal.size());
        phraseLine = &l;
      }
      l.raw = l.key.toUtf8() + " = " + QByteArray::fromStdString(hash) + eolOf(l);
      l.value = QString::fromStdString(hash);
      rewrite = true;
    }
  }
  // A phrase hashed just now brings its own length, which replaces any length the file stated.
  if (plainPhraseLength > 0) {
    s.correction_.length = plainPhraseLength;
    const QByteArray lengthLine = "correction_phrase_length = " + QByteArray::number(plainPhraseLength);
    if (phraseLengthLine) {
      phraseLengthLine->raw = lengthLine + (eolOf(*phraseLengthLine).isEmpty() ? eolOf(lines) : eolOf(*phraseLengthLine));
    } else {
      // The length line is appended to the phrase's raw bytes rather than inserted as a new
      // element. If the phrase was an unfinished last line, it needs its newline first.
      if (!phraseLine->raw.endsWith('\n')) phraseLine->raw += eolOf(lines);
      phraseLine->raw += lengthLine + eolOf(lines);
    }
  } else if (!s.correction_.hash.empty()) {
    // A hash without its length could not be matched as a prefix.
    if (storedPhraseLength > 0) {
      s.correction_.length = storedPhraseLength;
    } else {
      s.correction_.hash.clear();
      // Malformed rather than merely without a hash, so that storeSecret() refuses until the lines
      // have been removed.
      s.correction_.malformed = true;
      complain(QStringLiteral("%1: brak prawidłowej wartości correction_phrase_length obok correction_phrase, "
                              "więc fraza niczego nie otwiera. Usuń oba wiersze: program poprosi o nową frazę.")
                   .arg(file));
    }
  }
  // One write after all lines are handled. If it fails, the old file stays, but the hashes already
  // in `s` serve this run.
  if (rewrite) {
    QString error;
    if (!writeAtomically(file, joined(lines), &error))
      complain(error + QStringLiteral(" Jawne hasła pozostały w pliku; popraw uprawnienia i uruchom program ponownie."));
  }
  return s;
}

InstallSettings InstallSettings::loadInstallation(const InstallFiles& files, QStringList* problems) {
  auto complain = [&](const QString& m) {
    if (problems) problems->append(m);
  };
  switch (files.systemState) {
    case SystemFile::Absent:
      return load(files.account, problems);
    case SystemFile::Changeable:
    case SystemFile::Unreadable: {
      // The account's file is not read in its place, so its secrets cannot stand in for those of
      // the system-wide file.
      InstallSettings s;
      s.systemWide_ = true;
      s.shutReason_ = files.systemProblem;
      complain(files.systemProblem);
      return s;
    }
    case SystemFile::Trusted:
      break;
  }
  // The system-wide file is its owner's: plain values are hashed for this
  // run only, and named.
  InstallSettings s;
  {
    QStringList own;
    const QString tmpName;
    QFile f(files.system);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    bool plain = false;
    // The phrase length and the credential key are passed over because they are kept unhashed in
    // the file; other values count as plain unless they begin with "$".
    for (const Line& l : parse(bytes))
      if (l.section == u"secrets" && !l.value.isEmpty() && l.key != u"correction_phrase_length" &&
          l.key != u"credential_key" && !l.value.startsWith(u'$'))
        plain = true;
    // A copy in memory stands for the file, so that load() rewrites nothing.
    s = load(files.system, &own);
    for (QString& m : own)
      if (!m.startsWith(QStringLiteral("Nie można zapisać"))) complain(m);
    if (plain)
      complain(QStringLiteral("%1: sekcja [secrets] zawiera wartości jawne. Administrator systemu powinien "
                              "zastąpić je skrótami (patrz README).")
                   .arg(files.system));
  }
  // Has to follow the assignment from load(), which replaces the whole object. From here
  // storeSecret() and ensureCredentialKey() leave the file alone.
  s.systemWide_ = true;
  // The account's own file adds paths and queues only.
  QFile own(files.account);
  if (own.open(QIODevice::ReadOnly)) {
    QStringList ignored;
    // Each ignored section is named once. Keys that stand before any header have an empty section
    // and show up as "[]".
    for (const Line& l : parse(own.readAll()))
      if (!l.key.isEmpty() && l.section != u"paths" && l.section != u"queues" &&
          !ignored.contains(QLatin1Char('[') + l.section + QLatin1Char(']')))
        ignored << QLatin1Char('[') + l.section + QLatin1Char(']');
    if (!ignored.isEmpty())
      complain(QStringLiteral("%1: sekcje %2 są pomijane, bo na tym stanowisku obowiązuje plik ogólny %3; "
                              "plik konta może zawierać tylko [paths] i [queues].")
                   .arg(files.account, ignored.join(QStringLiteral(", ")), files.system));
  }
  return s;
}

// The order matters: an unreadable file outranks everything, and a damaged line outranks a good
// hash found for the same secret.
SecretState InstallSettings::state(SecretKind kind) const {
  if (!shutReason_.isEmpty()) return SecretState::Shut;
  const Secret& s = secret(kind);
  if (s.malformed) return SecretState::Malformed;
  return s.hash.empty() ? SecretState::NotChosen : SecretState::Chosen;
}

bool InstallSettings::verify(SecretKind kind, std::string_view typed) const {
  if (state(kind) != SecretState::Chosen) return false;
  const Secret& s = secret(kind);
  std::string normal = normalised(kind, typed);
  if (kind == SecretKind::CorrectionPhrase) {
    // Input shorter than the phrase cannot match; longer input is cut to its length, which makes
    // this a prefix test. With a chosen phrase "AB CD" of length 5, typed "ab cd 17" is normalised
    // to "AB CD 17" and cut to "AB CD".
    if (static_cast<int>(normal.size()) < s.length) return false;
    normal.resize(static_cast<size_t>(s.length));
  }
  // Refuses the shipped value even if the file holds a valid hash of it.
  if (normal == s.shipped) return false;
  return verifySecret(s.hash, normal);
}

QString InstallSettings::refusalOf(SecretKind kind, std::string_view typed) const {
  const std::string normal = normalised(kind, typed);
  // Blanks at the ends do not count towards the minimum, not even for the phrase, which is stored
  // with them.
  if (static_cast<int>(textpl::trim(normal).size()) < kMinSecretLength)
    return QStringLiteral("Nowa wartość musi mieć co najmniej %1 znaków.").arg(kMinSecretLength);
  // The second comparison catches the shipped phrase typed with extra blanks around it, which the
  // first one would let pass.
  if (normal == secret(kind).shipped || normaliseTrimUpper(typed) == normaliseTrimUpper(secret(kind).shipped))
    return QStringLiteral("Wartości dostarczonej z programem nie można wybrać.");
  return QString();
}

bool InstallSettings::storeSecret(SecretKind kind, std::string_view typed, QString* error) {
  auto fail = [&](const QString& m) {
    if (error) *error = m;
    return false;
  };
  // A secret can be set once only: a chosen, damaged or shut one is refused, and changing it means
  // removing its line from the file first.
  if (state(kind) != SecretState::NotChosen) return fail(QStringLiteral("Ta wartość została już ustalona."));
  if (systemWide_ || file_.isEmpty())
    return fail(QStringLiteral("Plik ustawień instalacji %1 może zmienić tylko jego właściciel (administrator "
                               "systemu); program go nie zmienia.")
                    .arg(file_));
  if (const QString why = refusalOf(kind, typed); !why.isEmpty()) return fail(why);
  const std::string normal = normalised(kind, typed);
  const std::string hash = hashSecret(normal);
  if (hash.empty()) return fail(QStringLiteral("Nie można zabezpieczyć nowej wartości."));
  std::vector<std::pair<QByteArray, QByteArray>> values = {{keyOf(kind), QByteArray::fromStdString(hash)}};
  // Written together with the hash, because load() treats a phrase hash without its length as
  // damaged.
  if (kind == SecretKind::CorrectionPhrase)
    values.push_back({"correction_phrase_length", QByteArray::number(static_cast<int>(normal.size()))});
  // Memory changes only after the file has been written, so a failure leaves the secret unchosen
  // and the call can be repeated.
  if (!setSecretLines(file_, values, error)) return false;
  Secret& s = secret(kind);
  s.hash = hash;
  if (kind == SecretKind::CorrectionPhrase) s.length = static_cast<int>(normal.size());
  return true;
}

std::optional<SecretKey> InstallSettings::credentialKey() const {
  if (keyText_.empty() || !shutReason_.isEmpty()) return std::nullopt;
  return SecretKey::fromText(keyText_);
}

std::optional<SecretKey> InstallSettings::ensureCredentialKey(QString* error) {
  // An existing key is returned as it is; replacing it would make data encrypted under it
  // unreadable.
  if (auto k = credentialKey()) return k;
  if (systemWide_ || file_.isEmpty()) {
    if (error)
      *error = shutReason_.isEmpty()
                   ? QStringLiteral("Plik ogólny %1 nie zawiera klucza credential_key; administrator systemu "
                                    "powinien go tam wpisać (patrz README).")
                         .arg(file_)
                   : shutReason_;
    return std::nullopt;
  }
  // libsodium must be initialised before its random generator is used; it returns 1 when that was
  // done earlier, so only a negative result is a failure.
  if (sodium_init() < 0) {
    if (error) *error = QStringLiteral("Nie można utworzyć klucza: brak generatora liczb losowych.");
    return std::nullopt;
  }
  unsigned char raw[SecretKey::kSize];
  randombytes_buf(raw, sizeof raw);
  // Two hex digits for each byte and one place for the terminating zero.
  char hex[SecretKey::kSize * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  // Wipes the working copy; the key lives on as text in `keyText_`.
  sodium_memzero(raw, sizeof raw);
  const std::string text(hex);
  sodium_memzero(hex, sizeof hex);
  // Saved before it is handed out: anything encrypted with a key that never reached the file would
  // be lost after a restart.
  if (!setSecretLines(file_, {{"credential_key", QByteArray::fromStdString(text)}}, error)) return std::nullopt;
  keyText_ = text;
  return credentialKey();
}

namespace {
// Until setInstallSettings() is called this is a default object with no file path, so
// storeSecret() refuses.
InstallSettings& theSettings() {
  static InstallSettings s;
  return s;
}
}  // namespace

InstallSettings& installSettings() { return theSettings(); }

// Copies into the shared object, so references from installSettings() remain valid and see the new
// contents.
void setInstallSettings(const InstallSettings& s) { theSettings() = s; }

}  // namespace till
