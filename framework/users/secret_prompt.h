#pragma once
// The first step of every use of an installation secret (the administrator
// identifier, the correction phrase, the cancel code): a secret still without
// a value of this installation opens nothing by itself, so its first use
// asks for a new one, typed twice, not shown, at least kMinSecretLength
// characters and never the shipped value, and stores only its hash in the
// account's own installation file. Where the installation file is the
// system-wide one (changed by its owner only) or cannot be trusted, or the
// value in it is damaged, the user is told so and nothing opens. Everything
// reaches the user through the Ui service. Nothing throws.

#include "framework/settings/install_settings.h"

namespace till::framework {

enum class SecretGate {
  Ask,     // the secret is chosen: the caller asks for it as usual
  Chosen,  // a new value was chosen just now: the caller opens at once
  Closed,  // nothing opens (told why, or the user cancelled)
};

// Decides the first step for `kind` with the run's installation settings,
// choosing a new value when it has none.
SecretGate openSecret(SecretKind kind);

}  // namespace till::framework
