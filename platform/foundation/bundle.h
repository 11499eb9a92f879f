#pragma once
// The app bundle's and the device's values, read from the settings (keys in bundle.cpp).
#include <string>

namespace platform {

struct BundleInfo {
  std::string version;        // the build number ("CFBundleVersion")
  std::string short_version;  // the marketing version
  std::string display_name;   // may be empty; then bundle_name is shown
  std::string bundle_name;
  std::string identifier;     // names the app's folders
  std::string resource_path;
};

struct DeviceInfo {
  std::string name;
  std::string model;
  std::string system_name;
  std::string system_version;
  std::string locale_identifier;
};

BundleInfo bundle_main();
DeviceInfo device_current();

// The app's own folders by the XDG rules: $XDG_CONFIG_HOME (else ~/.config) and $XDG_DATA_HOME
// (else ~/.local/share), each followed by the bundle identifier.
std::string app_config_folder();
std::string app_data_folder();

}  // namespace platform
