#pragma once
// The user defaults: a dictionary of JSON values kept in one file of the user's XDG config folder
// ($XDG_CONFIG_HOME, else ~/.config, then the bundle identifier). Every change is written at once
// and atomically (a new file renamed over the old), so a crash loses nothing already set.
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

class UserDefaults {
 public:
  static UserDefaults& standard();
  // Tests: the next standard() reads the environment again.
  static void reset_standard();
  static std::string standard_path();

  explicit UserDefaults(std::string path);

  // A null value when the key is missing.
  nlohmann::json object_for_key(const std::string& key) const;
  std::string string_for_key(const std::string& key) const;  // "" unless a string
  bool has_key(const std::string& key) const;

  // False when the file could not be written; the value is kept in memory all the same.
  bool set_object(const std::string& key, nlohmann::json value);
  bool remove_object(const std::string& key);
  // Writes the file again; false on failure.
  bool synchronize();

  const std::string& path() const { return path_; }

 private:
  void load();
  void remove_stale_temporaries();
  bool write_locked();

  std::string path_;
  mutable std::mutex mutex_;
  nlohmann::json values_ = nlohmann::json::object();  // guarded by mutex_
};

// Writes `contents` to `path` through a temporary file in the same folder, flushed and renamed,
// with the given mode. Creates missing folders. Returns false on any failure.
bool write_file_atomically(const std::string& path, const std::string& contents, unsigned mode);

}  // namespace platform
