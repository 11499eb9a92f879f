// Far-end addresses of any form: the recording's file name built from their user part is always
// one plain name inside the recordings folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SipEngine/api/record_file_name.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/sal/engine_log.h"

namespace {

constexpr char kFolder[] = "/rec";

bool plain_file_name(const std::string& name) {
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".wav") != 0) return false;
  for (size_t i = 0; i + 4 < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine_log_set_level_mask(0);
  const std::string input(reinterpret_cast<const char*>(data), size);
  SIPAddress* address = sip_address_new(input.c_str());
  const char* user = address ? sip_address_get_username(address) : input.c_str();
  for (int order : {0, 1}) {
    const std::string path = record_file_path(kFolder, order, 1407231015, user);
    if (path.empty()) continue;  // too long for the record file field
    if (path.compare(0, sizeof kFolder, std::string(kFolder) + "/") != 0) std::abort();
    if (!plain_file_name(path.substr(sizeof kFolder))) std::abort();
  }
  if (address) sip_address_destroy(address);
  return 0;
}
