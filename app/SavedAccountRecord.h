#pragma once
// The saved account record: one user-defaults dictionary under "zizao" ("userName", "yue",
// "jizhu", "touchuan", "sound", "defCall", "quhao"), and the account's password beside it in the
// credential store, never in the dictionary. The login screen writes it whole; the settings
// screens and the balance replies rewrite one key while it exists; a logout removes both.
// Main thread only.
#include <string>

#include <nlohmann/json.hpp>

class SavedAccountRecord {
 public:
  static constexpr const char* kDefaultsKey = "zizao";

  // The dictionary; null when none is saved.
  static nlohmann::json load();
  static bool exists() { return load().is_object(); }

  // Replaces the whole record, then stores the password.
  static void save(const nlohmann::json& record, const std::string& password);
  // Rewrites one key when the record exists; false (nothing written) when there is none.
  static bool setValue(const std::string& key, const nlohmann::json& value);
  // A changed password is stored when the record exists; false when there is none.
  static bool setPassword(const std::string& password);
  // The stored password, "" when none. A "password" key that an earlier version left in the
  // record is moved into the credential store first.
  static std::string password();
  // Logout: the record and the stored password together.
  static void remove();

  // Typed reads of a record's key, as the screens take them: a string as it is, else "";
  // a boolean, or a number other than 0; an integer, else 0.
  static std::string text(const nlohmann::json& record, const std::string& key);
  static bool flag(const nlohmann::json& record, const std::string& key);
  static int integer(const nlohmann::json& record, const std::string& key);
};
