/*
 * Checks that UserDefaults keeps its JSON file intact through reopening, damaged content, folders
 * that cannot be written and a kill in the middle of writing. Each set_object writes the file and
 * returns whether that worked, while the value stays readable in memory either way. Most tests
 * therefore look at the file itself, or open a second object on the same path, instead of asking
 * the object that wrote it.
 */
#include "platform/foundation/user_defaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/support/files.h"
#include "testing/support/peer_process.h"

namespace {

using platform::UserDefaults;

TEST(UserDefaults, ValuesSurviveAReopenAndTheFileIsPrivate) {
  testing_support::TempDir dir;
  // Neither folder in this path exists yet; the first write has to create them.
  const std::string path = dir.file("cfg/kavoro/defaults.json");
  {
    // The scope ends this object before the path is opened again, so the values below must come
    // from the file.
    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.object_for_key("zizao").is_null());
    EXPECT_TRUE(defaults.set_object("zizao", {{"userName", "13912345678"}, {"jizhu", true}}));
    EXPECT_TRUE(defaults.set_object("13912345678", nlohmann::json::array({{{"tel", "777"}}})));
    EXPECT_TRUE(defaults.remove_object("13912345678"));
  }
  UserDefaults reopened(path);
  EXPECT_EQ(reopened.object_for_key("zizao")["userName"], "13912345678");
  EXPECT_FALSE(reopened.has_key("13912345678"));
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Read and write for the owner only, whatever else the folder allows.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("cfg/kavoro")))
    EXPECT_EQ(entry.path().filename(), "defaults.json") << "no temporary file is left behind";
}

TEST(UserDefaults, AnUnreadableFileIsKeptAsideNotOverwritten) {
  testing_support::TempDir dir;
  const std::string path = dir.file("defaults.json");
  std::ofstream(path) << "{\"zizao\": {trunc";
  UserDefaults defaults(path);
  EXPECT_FALSE(defaults.has_key("zizao"));
  // This write is the one that would destroy the damaged content; the original text must by then
  // be under the ".unreadable" name.
  EXPECT_TRUE(defaults.set_object("a", "b"));
  EXPECT_EQ(testing_support::read_file(path + ".unreadable"), "{\"zizao\": {trunc");
}

TEST(UserDefaults, StandardLivesInTheXdgConfigFolder) {
  testing_support::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  // Drops the shared object so that the next standard() works out its path from the variable just
  // set; the reset at the end keeps later tests from using this temporary folder.
  UserDefaults::reset_standard();
  EXPECT_EQ(UserDefaults::standard().path(), dir.path() + "/kavoro/defaults.json");
  UserDefaults::standard().set_object("k", 1);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/kavoro/defaults.json"));
  UserDefaults::reset_standard();
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(UserDefaults, AFolderThatCannotBeWrittenReportsFailureAndKeepsTheValue) {
  // Folders cannot be created under /proc, not even by root, so the write fails for any user.
  UserDefaults defaults("/proc/no-such-folder/defaults.json");
  EXPECT_FALSE(defaults.set_object("k", "v"));
  EXPECT_EQ(defaults.string_for_key("k"), "v");
}

}  // namespace

namespace {

TEST(UserDefaults, TextThatIsNotUtf8IsStoredWithoutThrowing) {
  testing_support::TempDir dir;
  platform::UserDefaults defaults(dir.file("defaults.json"));
  EXPECT_TRUE(defaults.set_object("name", std::string("bad \xFF byte")));
  // The one invalid byte comes back as the three bytes of U+FFFD, the replacement character.
  EXPECT_EQ(platform::UserDefaults(dir.file("defaults.json")).string_for_key("name"), "bad \xEF\xBF\xBD byte");
}

}  // namespace

namespace {

// A process killed while it writes its defaults leaves a readable file with every value it had
// set before the one being written.
TEST(UserDefaults, AKillDuringWritesLosesNothingAlreadySet) {
  testing_support::TempDir dir;
  const std::string path = dir.file("defaults.json");
  pid_t child = fork();
  if (child == 0) {
    platform::UserDefaults defaults(path);
    // Has no end, so the child leaves it only by the kill and never goes on into the checks below.
    for (int i = 0;; ++i) defaults.set_object("k" + std::to_string(i), std::string(2000, 'x'));
  }
  usleep(200 * 1000);
  kill(child, SIGKILL);
  // Once the child is reaped it can no longer touch the file that is read next.
  waitpid(child, nullptr, 0);
  std::ifstream in(path);
  // Parses without exceptions: broken text gives a discarded value, which then fails the is_object
  // check.
  const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object());
  ASSERT_GT(saved.size(), 0u);
  // The keys were set in order, so a file with 3 values must hold k0, k1 and k2; a lost earlier
  // value would leave a gap.
  for (size_t i = 0; i < saved.size(); ++i) EXPECT_TRUE(saved.contains("k" + std::to_string(i))) << i;
  platform::UserDefaults reopened(path);
  EXPECT_TRUE(reopened.has_key("k0"));
  // Looked at only after the reopen, so a half-written file may exist until then but not
  // afterwards.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "defaults.json") << "the cut-short write's file is gone";
}

}  // namespace
