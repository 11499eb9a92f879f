#include "app/SavedAccountRecord.h"

#include <climits>

#include "platform/foundation/log.h"
#include "platform/foundation/user_defaults.h"
#include "platform/security/credential_store.h"

namespace {

constexpr const char* kEarlierPasswordKey = "password";

void store(const nlohmann::json& record) {
  if (!platform::UserDefaults::standard().set_object(SavedAccountRecord::kDefaultsKey, record))
    platform::log_warning("the saved account record could not be written to the user defaults");
}

const nlohmann::json* member(const nlohmann::json& record, const std::string& key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

}  // namespace

nlohmann::json SavedAccountRecord::load() {
  nlohmann::json record = platform::UserDefaults::standard().object_for_key(kDefaultsKey);
  return record.is_object() ? record : nlohmann::json();
}

void SavedAccountRecord::save(const nlohmann::json& record, const std::string& password) {
  store(record);
  platform::security::CredentialStore::shared().set_password(password);
}

bool SavedAccountRecord::setValue(const std::string& key, const nlohmann::json& value) {
  nlohmann::json record = load();
  if (record.is_null()) return false;
  record[key] = value;
  store(record);
  return true;
}

bool SavedAccountRecord::setPassword(const std::string& password) {
  if (!exists()) return false;
  platform::security::CredentialStore::shared().set_password(password);
  return true;
}

std::string SavedAccountRecord::password() {
  auto& credentials = platform::security::CredentialStore::shared();
  nlohmann::json record = load();
  if (member(record, kEarlierPasswordKey)) {
    const std::string earlier = text(record, kEarlierPasswordKey);
    if (!earlier.empty()) credentials.set_password(earlier);
    record.erase(kEarlierPasswordKey);
    store(record);
  }
  return credentials.password();
}

void SavedAccountRecord::remove() {
  platform::UserDefaults::standard().remove_object(kDefaultsKey);
  platform::security::CredentialStore::shared().remove_password();
}

std::string SavedAccountRecord::text(const nlohmann::json& record, const std::string& key) {
  const nlohmann::json* value = member(record, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

bool SavedAccountRecord::flag(const nlohmann::json& record, const std::string& key) {
  const nlohmann::json* value = member(record, key);
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  return value->is_number() && value->get<double>() != 0;
}

int SavedAccountRecord::integer(const nlohmann::json& record, const std::string& key) {
  const nlohmann::json* value = member(record, key);
  if (!value || !value->is_number()) return 0;
  const double number = value->get<double>();
  return number >= INT_MIN && number <= INT_MAX ? static_cast<int>(number) : 0;
}
