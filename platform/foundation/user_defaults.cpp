/*
 * Keeps a JSON object in memory and mirrors it to one file. The constructor clears leftover
 * temporaries and loads the file; after that each change rewrites the whole file while mutex_ is
 * held, so writes land in the order of the changes. The shared instance is created on first use
 * under a mutex of its own.
 */
#include "platform/foundation/user_defaults.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"

namespace platform {
namespace {

std::mutex standard_mutex;
std::unique_ptr<UserDefaults> standard_instance;  // guarded by standard_mutex

// write() may take only part of the data: if 4 of 10 bytes go out, the next round sends the other
// 6. A call interrupted by a signal is repeated.
bool write_all(int fd, const std::string& contents) {
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool write_file_atomically(const std::string& path, const std::string& contents, unsigned mode) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::error_code ec;
  // The error is not checked here, because mkstemp() below fails if the folder is still missing.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // The temporary sits beside the target because rename() replaces a file atomically only within
  // one file system. mkstemp() fills in the X's.
  std::string temp = path + ".tmp.XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // The data must be on disk before the rename; otherwise a crash could leave the new name on an
  // incomplete file.
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, contents) && ::fsync(fd) == 0;
  // close() stands first so that the descriptor is released even when an earlier step failed.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself must reach the disk for the new file to survive a crash.
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  // A folder that cannot be opened or synced is not reported as a failure, since the new contents
  // are already in place.
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

std::string UserDefaults::standard_path() { return app_config_folder() + "/defaults.json"; }

UserDefaults& UserDefaults::standard() {
  std::lock_guard lock(standard_mutex);
  if (!standard_instance) standard_instance = std::make_unique<UserDefaults>(standard_path());
  return *standard_instance;
}

// Destroys the instance, so references from earlier standard() calls must no longer be used.
void UserDefaults::reset_standard() {
  std::lock_guard lock(standard_mutex);
  standard_instance.reset();
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

// Runs only from the constructor, before other threads can reach the object, and so takes no lock.
void UserDefaults::load() {
  remove_stale_temporaries();
  std::ifstream in(path_);
  if (!in) return;  // first start
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
  // Valid JSON of another kind, such as an array, is also moved aside; values_ then stays an empty
  // object.
  if (doc.is_object()) {
    values_ = std::move(doc);
    return;
  }
  // Keep the unreadable file for inspection instead of overwriting it with the next change.
  const std::string aside = path_ + ".unreadable";
  std::rename(path_.c_str(), aside.c_str());
  log_warning("user defaults unreadable, moved aside to " + aside);
}

// A write cut short by a crash leaves its temporary file behind; the real file is intact.
void UserDefaults::remove_stale_temporaries() {
  namespace fs = std::filesystem;
  const fs::path target(path_);
  // Must match the temporary name built in write_file_atomically().
  const std::string prefix = target.filename().string() + ".tmp.";
  std::error_code ec;
  for (auto it = fs::directory_iterator(target.has_parent_path() ? target.parent_path() : ".", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().filename().string().rfind(prefix, 0) == 0) fs::remove(it->path(), ec);
}

nlohmann::json UserDefaults::object_for_key(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  return it == values_.end() ? nlohmann::json() : *it;
}

std::string UserDefaults::string_for_key(const std::string& key) const {
  // Goes through object_for_key() for the lock; mutex_ is not recursive, so it must not be held
  // here.
  nlohmann::json value = object_for_key(key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool UserDefaults::has_key(const std::string& key) const {
  std::lock_guard lock(mutex_);
  // True also for a key that holds null, which object_for_key() cannot tell from a missing one.
  return values_.contains(key);
}

bool UserDefaults::set_object(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  values_[key] = std::move(value);
  return write_locked();
}

bool UserDefaults::remove_object(const std::string& key) {
  std::lock_guard lock(mutex_);
  values_.erase(key);
  return write_locked();
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  return write_locked();
}

// The caller must hold mutex_. Mode 0600 leaves the file to its owner alone.
bool UserDefaults::write_locked() {
  // Text that is not valid UTF-8 is written with replacement characters rather than throwing.
  const std::string text = values_.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (write_file_atomically(path_, text, 0600)) return true;
  log_warning("user defaults could not be written to " + path_);
  return false;
}

}  // namespace platform
