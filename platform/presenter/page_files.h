#pragma once
// The page's own files (page/), built into the program so that it needs nothing beside it.
#include <optional>
#include <string_view>

namespace platform::presenter {

// The file's bytes and content type by its name in page/; none for other names.
struct PageFile {
  std::string_view bytes;
  std::string_view content_type;
};
std::optional<PageFile> page_file(std::string_view name);

}  // namespace platform::presenter
