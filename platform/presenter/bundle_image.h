#pragma once
// Finds the file of an image the screens name in the app bundle's resource folder: the name as
// the screens give it (a bare name such as "ye1", or a path under the resource folder), tried
// as NAME@2x.png, NAME.png and NAME. Only image files inside the folder are ever found.
#include <optional>
#include <string>

namespace platform::presenter {

struct BundleImage {
  std::string path;
  std::string content_type;
  int scale = 1;  // pixels per point: 2 for a NAME@2x file
};

std::optional<BundleImage> find_bundle_image(const std::string& resource_folder, const std::string& name);

}  // namespace platform::presenter
