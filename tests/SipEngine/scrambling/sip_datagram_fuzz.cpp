// Received SIP datagrams in every mode: the decoder must stay inside the datagram, and a text it
// delivers must frame and decode back to itself.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SipEngine/scrambling/sip_datagram_codec.h"

namespace {

void fill(scrambling::SecretBytes& secret, const char* text) {
  secret.length = std::strlen(text);
  std::memcpy(secret.bytes, text, secret.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  scrambling::ScrambleContext context;
  context.mode = static_cast<scrambling::ScrambleMode>(data[0] % 3);
  fill(context.credentials.user_name, data[0] & 0x80 ? "13800138000" : "");
  fill(context.credentials.password, "pw1001");
  fill(context.key_text, data[0] & 0x40 ? "k" : "a longer key text");
  const size_t length = std::min(size - 1, scrambling::kMaxReceivedDatagram);

  // Exactly as large as the datagram plus the terminating NUL, so ASan sees any overrun.
  std::vector<uint8_t> datagram(data + 1, data + 1 + length);
  datagram.push_back(0);
  const auto text = scrambling::sip_datagram_decode(context, datagram.data(), length);
  if (text.kind != scrambling::ReceivedKind::message) return 0;
  if (text.offset + text.length > length || text.length == 0) abort();
  datagram[text.offset + text.length] = 0;

  std::vector<uint8_t> framed(scrambling::kSendBufferSize);
  const int framed_length = scrambling::sip_datagram_encode(
      context, reinterpret_cast<const char*>(datagram.data() + text.offset), text.length, framed.data(), framed.size());
  if (framed_length < 0) return 0;  // longer than a datagram we may send
  const auto again = scrambling::sip_datagram_decode(context, framed.data(), static_cast<size_t>(framed_length));
  if (again.kind != scrambling::ReceivedKind::message || again.length != text.length ||
      std::memcmp(framed.data() + again.offset, datagram.data() + text.offset, text.length) != 0)
    abort();
  return 0;
}
