#pragma once
#include "platform/Services.h"

#include <memory>

// The desktop's secret store through QtKeychain (the Secret Service of GNOME or KDE's
// wallet). Where none answers, a secret is kept in memory for the session only; QtKeychain's
// plain-file fallback is never used.
std::shared_ptr<SecretStore> makeKeychainSecretStore(const QString &service);
