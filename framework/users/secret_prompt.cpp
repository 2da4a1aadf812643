/*
 * Decides whether a secret can be asked for, has to be chosen first or stays shut. The stored
 * state picks the path: a chosen secret returns at once without any message, a blocked one is
 * explained to the user, and a missing one leads into a dialog loop that stores a new value when
 * the settings are not system-wide. Settings and user interface are fetched from shared accessors,
 * and texts are converted to Windows-1250 on their way to the interface.
 */
#include "framework/users/secret_prompt.h"

#include "platform/base/cp1250.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

// Two overloads let callers pass UTF-8 literals and QString alike; both give the Windows-1250
// bytes that the Ui service is handed here.
std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }
std::string pl(const QString& s) { return cp1250::fromQString(s); }

// What the secret is called in the prompts.
QString nameOf(SecretKind kind) {
  switch (kind) {
    case SecretKind::AdminId: return QStringLiteral("Identyfikator administratora");
    case SecretKind::CorrectionPhrase: return QStringLiteral("Specjalne hasło korekt");
    case SecretKind::CancelCode: return QStringLiteral("Kod anulowania");
  }
  // Reached only by a value outside the enumeration; the prompts would then show no name.
  return QString();
}

// For refusals and failures: one OK button, and no answer is returned to the caller.
void tell(const QString& text, const char* title) {
  ui::current().message(pl(text), pl(title), ui::Icon::Warning, ui::Buttons::Ok, std::nullopt);
}

// An empty optional means that the user cancelled, which differs from an entered empty text. The
// length limit is set in the request itself.
std::optional<std::string> ask(const std::string& title, const std::string& text) {
  ui::PhraseRequest r;
  r.title = title;
  r.text = text;
  r.masked = true;
  r.acceptCaption = pl("Zatwierdź");
  r.cancelCaption = "Rezygnacja";
  r.maxLength = kMaxSecretLength;
  return ui::current().askPhrase(r);
}

// Repeats until a value is stored, the user cancels or storing fails. A refused value or a
// differing repetition starts again from the first entry, so no half of an earlier attempt is
// reused.
SecretGate choose(SecretKind kind) {
  InstallSettings& s = installSettings();
  const QString name = nameOf(kind);
  const std::string title = pl(name + QStringLiteral(" - nowa wartość"));
  for (;;) {
    const std::optional<std::string> first =
        ask(title, pl(QStringLiteral("%1: nie ustalono jeszcze wartości dla tej instalacji. Wpisz nową (co "
                                     "najmniej %2 znaków, nie będzie widoczna):")
                          .arg(name)
                          .arg(kMinSecretLength)));
    if (!first) return SecretGate::Closed;
    // Tested before the repetition is asked for, so the user does not type an unacceptable value
    // twice.
    if (const QString why = s.refusalOf(kind, *first); !why.isEmpty()) {
      tell(why, "Nic z tego...");
      continue;
    }
    const std::optional<std::string> second = ask(title, pl(name + QStringLiteral(": powtórz nową wartość:")));
    if (!second) return SecretGate::Closed;
    if (*second != *first) {
      tell(QStringLiteral("Powtórzenie różni się od pierwszego wpisu; wpisz oba jeszcze raz."), "Nic z tego...");
      continue;
    }
    QString error;
    // A failed write ends the attempt and does not loop, since typing the value again would not
    // cure it. Closed is returned because nothing was stored.
    if (!s.storeSecret(kind, *first, &error)) {
      tell(error, "Nic z tego...");
      return SecretGate::Closed;
    }
    ui::current().message(
        pl(QStringLiteral("Zapisano w pliku %1 (tylko jako skrót). Ten plik jest plikiem ustawień jednego konta: "
                          "na stanowisku używanym przez kilka kont potrzebny jest plik ogólny "
                          "/etc/till/install.ini, który może zmienić tylko administrator systemu (patrz README).")
               .arg(s.file())),
        pl("Gotowe..."), ui::Icon::Information, ui::Buttons::Ok, std::nullopt);
    // Reached only after the value was stored, so the caller may open without asking for it a
    // third time.
    return SecretGate::Chosen;
  }
}

}  // namespace

SecretGate openSecret(SecretKind kind) {
  InstallSettings& s = installSettings();
  const QString name = nameOf(kind);
  // Only Chosen and NotChosen can lead to opening; the other states end in a message and Closed.
  switch (s.state(kind)) {
    case SecretState::Chosen:
      return SecretGate::Ask;
    case SecretState::Shut:
      tell(s.shutReason(), "Nic z tego...");
      return SecretGate::Closed;
    // Kept apart from NotChosen: offering a new value here would let this prompt replace a secret
    // that had already been set.
    case SecretState::Malformed:
      tell(QStringLiteral("%1: wartość w pliku ustawień instalacji %2 jest uszkodzona, więc niczego nie otwiera. "
                          "Usuń jej wiersz z sekcji [secrets]: program poprosi wtedy o nową.")
               .arg(name, s.file()),
           "Nic z tego...");
      return SecretGate::Closed;
    case SecretState::NotChosen:
      // Must precede choose: in the system-wide file the value is left to the file's owner, so the
      // user is sent there and not prompted.
      if (s.systemWide()) {
        tell(QStringLiteral("%1: nie ustalono jeszcze wartości w pliku ogólnym %2, który może zmienić tylko jego "
                            "właściciel (administrator systemu). Poproś go o to (patrz README).")
                 .arg(name, s.file()),
             "Nic z tego...");
        return SecretGate::Closed;
      }
      return choose(kind);
  }
  // A state outside the enumeration opens nothing.
  return SecretGate::Closed;
}

}  // namespace till::framework
