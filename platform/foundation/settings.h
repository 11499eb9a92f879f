#pragma once
// Values supplied with the build or the test run rather than chosen by the user: server
// addresses, bundle and device values, address-book location and permission. Built-in defaults
// can be overridden by a JSON file of string members named by SOFTPHONE_SETTINGS, and by set().
#include <map>
#include <mutex>
#include <string>

namespace platform {

class Settings {
 public:
  static Settings& shared();

  std::string get(const std::string& key, const std::string& fallback = "") const;
  void set(const std::string& key, const std::string& value);
  void remove(const std::string& key);
  // Merges the string members of a JSON object file; false when it cannot be read.
  bool load_file(const std::string& path);

 private:
  Settings();
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;  // guarded by mutex_
};

}  // namespace platform
