/*
 * Builds a recording's path by cleaning the peer's name, formatting the call's start in local time
 * and joining both to the folder in the requested order.
 */
#include "SipEngine/api/record_file_name.h"

#include <ctime>

#include "SipEngine/media/record_file_converter.h"

namespace {

constexpr int kOrderPeerFirst = 1;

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

}  // namespace

std::string record_peer_name(const char* user) {
  std::string name = user ? user : "";
  for (char& c : name)
    if (!plain_name_character(c)) c = '_';
  return name;
}

std::string record_file_path(const char* folder, int order, int64_t start_time_s, const char* peer_user) {
  if (!folder) return {};
  const std::string time = local_time_text(start_time_s);
  const std::string peer = record_peer_name(peer_user);
  const std::string name = order == kOrderPeerFirst ? peer + "_" + time + ".wav" : time + "_" + peer + ".wav";
  std::string path = std::string(folder) + "/" + name;
  // The whole path counts, folder included, and one that is too long is refused rather than cut.
  if (path.size() > kRecordBasePathMax) return {};
  return path;
}
