/*
 * Holds a string map behind a mutex, filled from an optional JSON file when the shared object is
 * first used and changed later by set(), remove() or further files. Later values overwrite earlier
 * ones.
 */
#include "platform/foundation/settings.h"

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/foundation/log.h"

namespace platform {

Settings& Settings::shared() {
  static Settings instance;
  return instance;
}

Settings::Settings() {
  if (const char* path = std::getenv("SOFTPHONE_SETTINGS"); path && *path) load_file(path);
}

std::string Settings::get(const std::string& key, const std::string& fallback) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  // A key stored with an empty value returns that value; the fallback is for missing keys only.
  return it == values_.end() ? fallback : it->second;
}

void Settings::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  values_[key] = value;
}

void Settings::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  values_.erase(key);
}

bool Settings::load_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    log_warning("settings file cannot be read: " + path);
    return false;
  }
  // With exceptions off, bad JSON yields a discarded value, which fails the object test below. The
  // map is touched only after that test, so a rejected file changes nothing.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object()) {
    log_warning("settings file is not a JSON object: " + path);
    return false;
  }
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : doc.items()) {
    // Numbers, booleans and nested values are skipped without a warning.
    if (value.is_string()) values_[key] = value.get<std::string>();
  }
  return true;
}

}  // namespace platform
