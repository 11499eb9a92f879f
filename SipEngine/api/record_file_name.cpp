#include "SipEngine/api/record_file_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "SipEngine/media/record_file_converter.h"

namespace {

constexpr int kOrderPeerFirst = 1;
constexpr int kLastCounter = 9999;
constexpr size_t kCounterRoom = 5;  // "_9999"
constexpr size_t kRawSuffixRoom = 4;  // "_out"
constexpr char kExtension[] = ".wav";

bool plain_name_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

std::string local_time_text(int64_t seconds) {
  const time_t when = static_cast<time_t>(seconds);
  struct tm local {};
  char text[128] = {};
  if (!localtime_r(&when, &local) || std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local) == 0) return {};
  return text;
}

bool taken(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

}  // namespace

std::string record_peer_name(const char* user) {
  std::string name = user ? user : "";
  for (char& c : name)
    if (!plain_name_character(c)) c = '_';
  return name;
}

std::string record_file_path(const char* folder, int order, int64_t start_time_s, const char* peer_user,
                             int counter) {
  if (!folder) return {};
  const std::string time = local_time_text(start_time_s);
  std::string peer = record_peer_name(peer_user);
  const size_t peer_room = NAME_MAX - kRawSuffixRoom - (sizeof kExtension - 1) - kCounterRoom - 1 - time.size();
  if (peer.size() > peer_room) peer.resize(peer_room);
  std::string name = order == kOrderPeerFirst ? peer + "_" + time : time + "_" + peer;
  if (counter > 1) name += "_" + std::to_string(counter);
  std::string path = std::string(folder) + "/" + name + kExtension;
  if (path.size() > kRecordBasePathMax) return {};
  return path;
}

std::string record_file_take_path(const char* folder, int order, int64_t start_time_s, const char* peer_user) {
  for (int counter = 1; counter <= kLastCounter; ++counter) {
    const std::string path = record_file_path(folder, order, start_time_s, peer_user, counter);
    if (path.empty()) return {};
    if (taken(path) || taken(path + "_out")) continue;
    const int made = open((path + "_in").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made >= 0) {
      close(made);
      return path;
    }
    if (errno == EEXIST) continue;
    // A folder that takes no file: the voice engine meets the same refusal when it starts.
    return path;
  }
  return {};
}
