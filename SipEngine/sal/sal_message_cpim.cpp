// Message/CPIM fragments, printed by the stack's own fragment printer so that its parser reads
// them back.
#include "SipEngine/sal/sal_message_cpim.h"

#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <ortp/b64.h>
#include <osipparser2/osip_parser.h>

namespace {

// Builds Message/CPIM fragments for text messages and delivery reports, and the random ids that
// tie the two together. Both builders gather their headers in an array and let print_fragment
// assemble and print a temporary osip message. The printed text belongs to the caller, who frees
// it with osip_free; null stands for failure.
constexpr size_t kMaxReportBody = 1023;
constexpr size_t kMaxReportFragment = 4096;

struct Header {
  const char* name;
  const char* value;
};

void local_time_now(char* out, size_t size) {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  strftime(out, size, "%Y-%m-%d %H:%M", &local);
}

// From, To, Content-Type, the extra headers and the body, printed; none on any failure.
char* print_fragment(const char* from, const char* to, const char* type, const Header* headers, size_t count,
                     const char* body) {
  osip_message_t* fragment = nullptr;
  if (osip_message_init(&fragment) != 0) return nullptr;
  // The first failing setter turns ok false and skips the rest, so the one osip_message_free below
  // covers success and failure.
  bool ok = osip_message_set_from(fragment, from) == 0 && osip_message_set_to(fragment, to) == 0 &&
            osip_message_set_content_type(fragment, type) == 0;
  for (size_t i = 0; ok && i < count; ++i) ok = osip_message_set_header(fragment, headers[i].name, headers[i].value) == 0;
  ok = ok && osip_message_set_body(fragment, body, std::strlen(body)) == 0;
  char* text = nullptr;
  size_t length = 0;
  if (ok && (osip_message_to_str_sipfrag(fragment, &text, &length) != 0 || !text)) text = nullptr;
  osip_message_free(fragment);
  return text;
}

}  // namespace

std::string sal_xml_escaped(const char* text) {
  std::string out;
  // Looks at each input character once, so an ampersand added by a replacement is not escaped
  // again: the three characters a<b become six.
  for (const char* c = text ? text : ""; *c; ++c) {
    switch (*c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *c;
    }
  }
  return out;
}

bool cpim_new_message_id(char* out) {
  out[0] = '\0';
  unsigned char bytes[16];
  size_t filled = 0;
  // getrandom may deliver fewer bytes than asked, so the loop goes on from where it stopped; on
  // failure out stays empty.
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got <= 0) return false;
    filled += static_cast<size_t>(got);
  }
  char text[32] = {};
  // 16 bytes encode to 24 base64 characters, six groups of four, which fit the 32;
  // kMessageIdLength therefore cannot exceed 24.
  if (b64::b64_encode(bytes, sizeof bytes, text, sizeof text) < kMessageIdLength) return false;
  std::memcpy(out, text, kMessageIdLength);
  out[kMessageIdLength] = '\0';
  return true;
}

char* cpim_wrap_text(const char* from, const char* to, const char* id, const char* text) {
  // The addresses are printed inside the fragment, so both are required even in a dialog, where
  // send_message ignores them.
  if (!from || !to || !text) return nullptr;
  char date[32];
  local_time_now(date, sizeof date);
  const Header headers[] = {{"Message-ID", id},
                            {"Receipt-Request", "positive-delivery, negative-delivery"},
                            {"DateTime", date}};
  return print_fragment(from, to, "text/plain", headers, 3, text);
}

char* cpim_delivery_report(const char* from, const char* to, const char* id) {
  if (!from || !to || !id) return nullptr;
  char body[kMaxReportBody + 1];
  const int written = std::snprintf(
      body, sizeof body,
      "<status-report><message-id>%s</message-id><recipient-uri>%s</recipient-uri><type>delivery</type>"
      "<status>200</status><note lang=\"en\">The message was successfully Delivered</note></status-report>",
      sal_xml_escaped(id).c_str(), sal_xml_escaped(from).c_str());
  // snprintf returns the length it needed: 1023 still fits with the terminator, while 1024 would
  // have been cut and is refused, so no truncated XML is sent.
  if (written < 0 || static_cast<size_t>(written) > kMaxReportBody) return nullptr;
  char date[32];
  local_time_now(date, sizeof date);
  const Header headers[] = {{"Message-ID", id}, {"Content-Disposition", "confirm"}, {"DateTime", date}};
  char* text = print_fragment(from, to, "message/status-report", headers, 3, body);
  if (text && std::strlen(text) > kMaxReportFragment) {
    osip_free(text);
    return nullptr;
  }
  return text;
}
