// Images are found in the bundle's resource folder by the names the screens use, and nothing
// outside it is ever found.
#include "platform/presenter/bundle_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/support/peer_process.h"

namespace {

using platform::presenter::find_bundle_image;

TEST(BundleImage, FoundByTheScreensNamesAndOnlyInsideTheFolder) {
  testing_support::TempDir outside("presenter-outside");
  testing_support::TempDir bundle("presenter-bundle");
  // Found paths come back resolved, so the expected ones start from the canonical folder, in case
  // the temporary folder is itself reached through a link.
  const std::string root = std::filesystem::canonical(bundle.path()).string();
  // Every file holds just "x", so an image is recognised by its name and not by its contents.
  for (const std::string file : {"ye1@2x.png", "butbg1.png", "j1@2x.png", "photo.jpg", "notes.txt"})
    std::ofstream(bundle.file(file)) << "x";
  std::ofstream(outside.file("secret.png")) << "x";
  std::filesystem::create_directory(bundle.file("keys"));
  std::ofstream(bundle.file("keys/j2@2x.png")) << "x";
  // The link has a plain image name inside the folder but leads outside it, so only resolving it
  // can show that it must be refused.
  std::filesystem::create_symlink(outside.file("secret.png"), bundle.file("link.png"));

  struct Case {
    std::string name;
    std::string file;  // "" when nothing may be found
    int scale;
  };
  // "ye1" finds the @2x file at scale 2, while "butbg1" has only a plain file at scale 1.
  // "keys/../ye1" is refused although it would land inside the folder. The explicit length 5 keeps
  // the zero byte in the last name, which would otherwise end at "ye1".
  const std::vector<Case> cases = {
      {"ye1", "ye1@2x.png", 2},
      {"butbg1", "butbg1.png", 1},
      {"photo.jpg", "photo.jpg", 1},
      {bundle.path() + "/j1@2x.png", "j1@2x.png", 2},  // a path the screen built from the folder
      {root + "/keys/j2@2x.png", "keys/j2@2x.png", 2},
      {"keys/j2", "keys/j2@2x.png", 2},
      {"notes.txt", "", 0},
      {"notes", "", 0},
      {"missing", "", 0},
      {"", "", 0},
      {"../" + std::filesystem::path(outside.path()).filename().string() + "/secret", "", 0},
      {"keys/../ye1", "", 0},
      {outside.file("secret.png"), "", 0},
      {"link", "", 0},
      {std::string("ye1\0x", 5), "", 0},
  };
  for (const auto& c : cases) {
    auto found = find_bundle_image(bundle.path(), c.name);
    if (c.file.empty()) {
      EXPECT_FALSE(found) << c.name << " found " << found->path;
      continue;
    }
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->path, root + "/" + c.file) << c.name;
    EXPECT_EQ(found->scale, c.scale) << c.name;
  }
  EXPECT_EQ(find_bundle_image(bundle.path(), "photo.jpg")->content_type, "image/jpeg");
  EXPECT_FALSE(find_bundle_image(bundle.path() + "/none", "ye1")) << "no folder, no images";
}

}  // namespace
