#include "platform/foundation/bundle.h"

#include "platform/foundation/settings.h"

namespace platform {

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
