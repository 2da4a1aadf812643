#include "framework/settings/install_settings.h"

#include "platform/base/install_file.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"

namespace till {

namespace {

constexpr int kDefaultPhraseLength = 15;

// How each secret is compared decides how it is normalised before hashing.
std::string normaliseTrimUpper(std::string_view cp) { return textpl::up_pl(textpl::trim(cp)); }

std::string cp(const QString& utf) { return cp1250::fromQString(utf); }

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
    const qsizetype end = nl < 0 ? bytes.size() : nl + 1;
    Line l;
    l.raw = bytes.mid(pos, end - pos);
    pos = end;
    const QString text = QString::fromUtf8(l.raw).trimmed();
    if (text.startsWith(u'[')) {
      const qsizetype close = text.indexOf(u']');
      section = (close > 0 ? text.mid(1, close - 1) : text.mid(1)).trimmed().toLower();
    } else if (!text.isEmpty() && !text.startsWith(u'#') && !text.startsWith(u';')) {
      const qsizetype eq = text.indexOf(u'=');
      if (eq > 0) {
        l.key = text.left(eq).trimmed().toLower();
        l.value = text.mid(eq + 1).trimmed();
      }
    }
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
  for (const Line& l : lines)
    if (l.raw.endsWith("\r\n")) return "\r\n";
  return "\n";
}

// Replaces the file atomically, readable and writable by its owner only
// (it holds secrets, if only hashed ones).
bool writeAtomically(const QString& file, const QByteArray& bytes, QString* error) {
  const QString dir = QFileInfo(file).absolutePath();
  if (!QDir().mkpath(dir)) {
    if (error) *error = QStringLiteral("Nie można utworzyć folderu %1.").arg(dir);
    return false;
  }
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
      !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !out.commit()) {
    if (error) *error = QStringLiteral("Nie można zapisać pliku ustawień instalacji %1.").arg(file);
    out.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace

InstallSettings::InstallSettings() {
  adminId_.fallback = normaliseTrimUpper("Jt7d");
  correction_.fallback = textpl::up_pl("Mokry parasolek");
  correction_.length = kDefaultPhraseLength;
  cancel_.fallback = normaliseTrimUpper("BRAMA DO LAS");
}

QString InstallSettings::defaultFile(const QProcessEnvironment& env) { return installationFile(env); }

InstallSettings InstallSettings::load(const QString& file, QStringList* problems) {
  InstallSettings s;
  s.file_ = file;
  auto complain = [&](const QString& m) {
    if (problems) problems->append(m);
  };
  QFile f(file);
  if (!f.exists()) return s;
  if (!f.open(QIODevice::ReadOnly)) {
    complain(QStringLiteral("Nie można odczytać pliku ustawień instalacji %1.").arg(file));
    return s;
  }
  std::vector<Line> lines = parse(f.readAll());
  f.close();

  bool rewrite = false;
  Line* phraseLine = nullptr;
  Line* phraseLengthLine = nullptr;
  int plainPhraseLength = -1;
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
      if (target) *target = cp(l.value);
    } else if (l.section == u"services") {
      if (l.key == u"lead_host" && !l.value.isEmpty()) s.leadHost_ = l.value.toStdString();
    } else if (l.section == u"secrets") {
      Secret* secret = l.key == u"line_haslo"          ? &s.adminId_
                       : l.key == u"correction_phrase" ? &s.correction_
                       : l.key == u"cancel_code"       ? &s.cancel_
                                                       : nullptr;
      if (l.key == u"correction_phrase_length") {
        phraseLengthLine = &l;
        bool ok = false;
        const int n = l.value.toInt(&ok);
        if (ok && n > 0) s.correction_.length = n;
        continue;
      }
      if (l.key == u"credential_key") {
        if (SecretKey::fromText(l.value.toStdString()))
          s.keyText_ = l.value.toStdString();
        else
          complain(QStringLiteral("%1: credential_key nie jest prawidłowym kluczem; pominięto.").arg(file));
        continue;
      }
      if (!secret) continue;
      const std::string value = cp(l.value);
      if (value.empty()) continue;
      if (isHashed(value)) {
        secret->hash = value;
        continue;
      }
      // A plain value: from now on only its hash exists.
      std::string normal = secret == &s.correction_ ? textpl::up_pl(value) : normaliseTrimUpper(value);
      std::string hash = hashSecret(normal);
      if (hash.empty()) {
        complain(QStringLiteral("%1: nie można zabezpieczyć wartości %2.").arg(file, l.key));
        continue;
      }
      secret->hash = hash;
      if (secret == &s.correction_) {
        plainPhraseLength = static_cast<int>(normal.size());
        phraseLine = &l;
      }
      const QByteArray eol = l.raw.endsWith("\r\n") ? "\r\n" : l.raw.endsWith('\n') ? "\n" : "";
      l.raw = l.key.toUtf8() + " = " + QByteArray::fromStdString(hash) + eol;
      l.value = QString::fromStdString(hash);
      rewrite = true;
    }
  }
  if (plainPhraseLength > 0) {
    s.correction_.length = plainPhraseLength;
    const QByteArray lengthLine = "correction_phrase_length = " + QByteArray::number(plainPhraseLength);
    if (phraseLengthLine) {
      const QByteArray eol = phraseLengthLine->raw.endsWith("\r\n") ? "\r\n" : "\n";
      phraseLengthLine->raw = lengthLine + eol;
    } else {
      if (!phraseLine->raw.endsWith('\n')) phraseLine->raw += eolOf(lines);
      phraseLine->raw += lengthLine + eolOf(lines);
    }
  }
  if (rewrite) {
    QString error;
    if (!writeAtomically(file, joined(lines), &error))
      complain(error + QStringLiteral(" Jawne hasła pozostały w pliku; popraw uprawnienia i uruchom program ponownie."));
  }
  return s;
}

bool InstallSettings::check(const Secret& s, std::string_view normalisedTyped) {
  if (s.hash.empty()) s.hash = hashSecret(s.fallback);
  return !s.hash.empty() && verifySecret(s.hash, normalisedTyped);
}

bool InstallSettings::verifyAdminId(std::string_view typed) const {
  return check(adminId_, normaliseTrimUpper(typed));
}

bool InstallSettings::acceptsCorrectionPhrase(std::string_view typed) const {
  const std::string upper = textpl::up_pl(typed);
  if (static_cast<int>(upper.size()) < correction_.length) return false;
  return check(correction_, std::string_view(upper).substr(0, correction_.length));
}

bool InstallSettings::acceptsCancelCode(std::string_view typed) const {
  return check(cancel_, normaliseTrimUpper(typed));
}

std::optional<SecretKey> InstallSettings::credentialKey() const {
  if (keyText_.empty()) return std::nullopt;
  return SecretKey::fromText(keyText_);
}

std::optional<SecretKey> InstallSettings::ensureCredentialKey(QString* error) {
  if (auto k = credentialKey()) return k;
  if (sodium_init() < 0) {
    if (error) *error = QStringLiteral("Nie można utworzyć klucza: brak generatora liczb losowych.");
    return std::nullopt;
  }
  unsigned char raw[SecretKey::kSize];
  randombytes_buf(raw, sizeof raw);
  char hex[SecretKey::kSize * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  sodium_memzero(raw, sizeof raw);
  const std::string text(hex);
  sodium_memzero(hex, sizeof hex);

  QByteArray bytes;
  QFile f(file_);
  if (f.exists()) {
    if (!f.open(QIODevice::ReadOnly)) {
      if (error) *error = QStringLiteral("Nie można odczytać pliku ustawień instalacji %1.").arg(file_);
      return std::nullopt;
    }
    bytes = f.readAll();
    f.close();
  }
  std::vector<Line> lines = parse(bytes);
  const QByteArray eol = eolOf(lines);
  const QByteArray keyLine = "credential_key = " + QByteArray::fromStdString(text) + eol;
  // After the last line of [secrets], or in a new section at the end.
  qsizetype lastSecret = -1;
  bool hasSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].section == u"secrets") {
      hasSection = true;
      lastSecret = static_cast<qsizetype>(i);
    }
  }
  if (!lines.empty() && !lines.back().raw.endsWith('\n')) lines.back().raw += eol;
  if (hasSection) {
    lines[lastSecret].raw += keyLine;
  } else {
    Line l;
    l.raw = "[secrets]" + eol + keyLine;
    lines.push_back(std::move(l));
  }
  if (!writeAtomically(file_, joined(lines), error)) return std::nullopt;
  keyText_ = text;
  return credentialKey();
}

namespace {
InstallSettings& theSettings() {
  static InstallSettings s;
  return s;
}
}  // namespace

InstallSettings& installSettings() { return theSettings(); }

void setInstallSettings(const InstallSettings& s) { theSettings() = s; }

}  // namespace till
