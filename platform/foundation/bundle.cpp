/*
 * Builds the bundle and device values from the settings, with a built-in fallback for each, and
 * derives the app's folders from the environment plus the bundle identifier. Nothing is cached, so
 * a changed setting or variable shows at the next call.
 */
#include "platform/foundation/bundle.h"

#include <cstdlib>

#include "platform/foundation/settings.h"

namespace platform {
namespace {

// An absolute folder from the variable, else the fallback under HOME.
std::string xdg_folder(const char* variable, const char* under_home) {
  // The XDG rules ignore relative paths, so a value such as "conf" counts as unset.
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  const char* home = std::getenv("HOME");
  // With HOME=/home/u this gives /home/u/.config; without a HOME the folder lies under the working
  // directory.
  return std::string(home && *home ? home : ".") + "/" + under_home;
}

}  // namespace

std::string app_config_folder() { return xdg_folder("XDG_CONFIG_HOME", ".config") + "/" + bundle_main().identifier; }

std::string app_data_folder() { return xdg_folder("XDG_DATA_HOME", ".local/share") + "/" + bundle_main().identifier; }

BundleInfo bundle_main() {
  const Settings& s = Settings::shared();
  return BundleInfo{
      .version = s.get("bundle.version", "1.0"),
      .short_version = s.get("bundle.shortVersion", "1.0"),
      .display_name = s.get("bundle.displayName", "Kavoro"),
      .bundle_name = s.get("bundle.name", "Kavoro"),
      .identifier = s.get("bundle.identifier", "kavoro"),
      .resource_path = s.get("bundle.resourcePath", "."),
  };
}

DeviceInfo device_current() {
  const Settings& s = Settings::shared();
  return DeviceInfo{
      .name = s.get("device.name", "iPhone"),
      .model = s.get("device.model", "iPhone"),
      .system_name = s.get("device.systemName", "iPhone OS"),
      .system_version = s.get("device.systemVersion", "6.1"),
      .locale_identifier = s.get("device.locale", "zh_CN"),
  };
}

}  // namespace platform
