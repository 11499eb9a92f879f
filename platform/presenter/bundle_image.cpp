#include "platform/presenter/bundle_image.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace platform::presenter {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::pair<const char*, const char*>, 4> kImageTypes = {{
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
}};

std::optional<std::string> image_type(const fs::path& path) {
  const std::string extension = path.extension().string();
  for (const auto& [ext, type] : kImageTypes)
    if (extension == ext) return type;
  return std::nullopt;
}

// A relative name that stays below the folder it is looked up in.
bool is_plain_relative(const fs::path& name) {
  if (name.empty() || name.is_absolute()) return false;
  for (const auto& part : name)
    if (part == ".." || part == ".") return false;
  return true;
}

// Whether the (canonical) file lies in the (canonical) folder: a link may point out of it.
bool is_inside(const fs::path& folder, const fs::path& file) {
  auto [in_folder, in_file] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return in_folder == folder.end() && in_file != file.end();
}

}  // namespace

std::optional<BundleImage> find_bundle_image(const std::string& resource_folder, const std::string& name) {
  std::error_code error;
  const fs::path root = fs::canonical(resource_folder, error);
  if (error || name.find('\0') != std::string::npos) return std::nullopt;
  // Screens that build a file's path put the resource folder in front of its name.
  const std::string prefix = resource_folder + "/";
  fs::path relative(name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name);
  if (relative.is_absolute()) relative = relative.lexically_normal().lexically_relative(root);
  if (!is_plain_relative(relative)) return std::nullopt;
  const std::string base = relative.string();
  for (const std::string& candidate : {base + "@2x.png", base + ".png", base}) {
    const fs::path file = fs::canonical(root / candidate, error);
    if (error || !is_inside(root, file) || !fs::is_regular_file(file, error)) continue;
    const bool double_size = file.stem().string().ends_with("@2x");
    if (auto type = image_type(file)) return BundleImage{file.string(), *type, double_size ? 2 : 1};
  }
  return std::nullopt;
}

}  // namespace platform::presenter
