#pragma once
// The credential store: the one entry of the app that holds the account password, kept by the
// desktop's Secret Service (libsecret). Where no Secret Service is reachable the password is
// kept in memory for this run only, with a warning in the log, and never written anywhere.
#include <mutex>
#include <optional>
#include <string>

namespace platform::security {

class CredentialStore {
 public:
  static CredentialStore& shared();

  // True when the Secret Service holds it now; false when it is kept in memory only.
  bool set_password(const std::string& password);
  // "" when there is none.
  std::string password();
  void remove_password();
  // Whether the last operation reached the Secret Service.
  bool secret_service_available() const;

 private:
  CredentialStore() = default;
  mutable std::mutex mutex_;
  std::optional<std::string> memory_only_;  // guarded by mutex_; set while the service is away
  bool service_ok_ = false;                 // guarded by mutex_
};

}  // namespace platform::security
