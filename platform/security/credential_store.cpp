/*
 * Keeps one password in the desktop's Secret Service, with a copy in memory as the fallback when
 * storing fails. Storing, lookup and removal find the same entry because they share one schema and
 * the bundle identifier as attribute. The mutex is held through the synchronous service calls, so
 * other callers wait until a slow one returns.
 */
#include "platform/security/credential_store.h"

#include <cstdlib>

#include <libsecret/secret.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"

namespace platform::security {
namespace {

const SecretSchema* password_schema() {
  static const SecretSchema schema = {
      "org.kavoro.Softphone.Password",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Without a session bus, libsecret would try to start one (autolaunch): never do that.
bool session_bus_configured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address && *address;
}

// Takes ownership of the error and frees it; null means that no session bus is configured.
void report(GError* error, const char* what) {
  log_warning(std::string("Secret Service unreachable (") + what + ": " + (error ? error->message : "no session bus") +
              "); the password is kept in memory for this run only");
  if (error) g_error_free(error);
}

}  // namespace

CredentialStore& CredentialStore::shared() {
  static CredentialStore instance;
  return instance;
}

bool CredentialStore::set_password(const std::string& password) {
  std::lock_guard lock(mutex_);
  GError* error = nullptr;
  const std::string app = bundle_main().identifier;
  // Without a bus the store call is skipped and error stays null, which report words as "no
  // session bus".
  if (session_bus_configured() &&
      secret_password_store_sync(password_schema(), SECRET_COLLECTION_DEFAULT, "Kavoro account password",
                                 password.c_str(), nullptr, &error, "application", app.c_str(), nullptr)) {
    // password() prefers the memory copy, so an old one left here would hide the password just
    // stored.
    memory_only_.reset();
    service_ok_ = true;
    return true;
  }
  report(error, "store");
  memory_only_ = password;
  service_ok_ = false;
  return false;
}

std::string CredentialStore::password() {
  std::lock_guard lock(mutex_);
  // A memory copy exists only after a failed store, so it is newer than whatever the service may
  // still hold.
  if (memory_only_) return *memory_only_;
  if (!session_bus_configured()) return {};
  GError* error = nullptr;
  const std::string app = bundle_main().identifier;
  gchar* found = secret_password_lookup_sync(password_schema(), nullptr, &error, "application", app.c_str(), nullptr);
  if (error) {
    report(error, "lookup");
    service_ok_ = false;
    return {};
  }
  service_ok_ = true;
  // Null without an error means that there is no such entry, which reads as the empty string.
  std::string result = found ? found : "";
  // libsecret's strings need its own free function, which also wipes them; null is accepted.
  secret_password_free(found);
  return result;
}

void CredentialStore::remove_password() {
  std::lock_guard lock(mutex_);
  memory_only_.reset();
  if (!session_bus_configured()) return;
  GError* error = nullptr;
  const std::string app = bundle_main().identifier;
  secret_password_clear_sync(password_schema(), nullptr, &error, "application", app.c_str(), nullptr);
  if (error) report(error, "clear");
}

bool CredentialStore::secret_service_available() const {
  std::lock_guard lock(mutex_);
  return service_ok_;
}

}  // namespace platform::security
