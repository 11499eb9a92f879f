// The text of a message to send. libosip2's printer formats every part with sprintf into buffers
// of its own, several allocations a header; most of what the stack sends (answers outside a
// dialog above all) is made of plain parts, which are printed here byte for byte as libosip2
// prints them. A message with any part this file does not know goes to libosip2.
#include <cctype>
#include <cstring>

#include "exosip_internal.h"

namespace exosip {
namespace {

// Punctuation that libosip2 prints unescaped in a URI user part and in URI parameters.
constexpr char kUserPunctuation[] = "!$&'()*+,-./;=?_~";
constexpr char kParamPunctuation[] = "!$&'()*+-./:[]_~";

// What a text may hold to be printed here as it is.
enum class Chars { token, text, host };  // printable ASCII; with blanks; without ':' (no brackets)

bool allowed(char c, Chars chars) {
  if (c < 0x20 || c > 0x7e) return false;  // also every byte above 0x7f (char is signed)
  if (chars == Chars::text) return true;
  return c != ' ' && (chars != Chars::host || c != ':');
}

bool allowed(char c, const char* punctuation) {
  return isalnum(static_cast<unsigned char>(c)) || strchr(punctuation, c) != nullptr;
}

// Appends the parts of a message, each checked as it is copied; a part that does not pass makes
// the whole message go to libosip2, so what was appended before does not matter.
class Printer {
 public:
  explicit Printer(std::string* out) : out_(*out) {}

  bool start_line(const osip_message_t* sip) {
    if (MSG_IS_REQUEST(sip)) {
      return put(sip->sip_method) && add(" ") && uri(sip->req_uri) && add(" ") && put(sip->sip_version) &&
             add("\r\n");
    }
    // libosip2 refuses to print other status codes.
    if (sip->status_code < 100 || sip->status_code > 699) return false;
    return put(sip->sip_version) && add(" ") && put(std::to_string(sip->status_code).c_str()) && add(" ") &&
           put(sip->reason_phrase, Chars::text) && add("\r\n");
  }

  bool via(const osip_via_t* via) {
    if (!(add("Via: SIP/") && put(via->version) && add("/") && put(via->protocol) && add(" ") &&
          put(via->host, Chars::host))) {
      return false;
    }
    if (via->port != nullptr && !(add(":") && put(via->port))) return false;
    if (!generic_params(&via->via_params)) return false;
    if (via->comment != nullptr && !(add(" (") && put(via->comment, Chars::text) && add(")"))) return false;
    return add("\r\n");
  }

  bool name_addr(const char* name, const osip_from_t* header) {
    if (header == nullptr || !add(name)) return false;
    if (header->displayname != nullptr && !(put(header->displayname, Chars::text) && add(" "))) return false;
    return add("<") && uri(header->url) && add(">") && generic_params(&header->gen_params) && add("\r\n");
  }

  bool call_id(const osip_call_id_t* id) {
    if (id == nullptr || !(add("Call-ID: ") && put(id->number))) return false;
    if (id->host != nullptr && !(add("@") && put(id->host))) return false;
    return add("\r\n");
  }

  bool cseq(const osip_cseq_t* cseq) {
    return cseq != nullptr && add("CSeq: ") && put(cseq->number) && add(" ") && put(cseq->method) && add("\r\n");
  }

  bool allow(const osip_allow_t* allow) { return add("Allow: ") && put(allow->value, Chars::text) && add("\r\n"); }

  bool accept(const osip_accept_t* accept) {
    return osip_list_size(&accept->gen_params) == 0 && add("Accept: ") && put(accept->type) && add("/") &&
           put(accept->subtype) && add("\r\n");
  }

  // libosip2 capitalises the first letter of a header name it keeps as text.
  bool other(const osip_header_t* header) {
    const size_t start = out_.size();
    if (!put(header->hname)) return false;
    out_[start] = char(toupper(static_cast<unsigned char>(out_[start])));
    const bool empty = header->hvalue == nullptr || header->hvalue[0] == '\0';
    return add(": ") && (empty || put(header->hvalue, Chars::text)) && add("\r\n");
  }

  // Only messages without a body come here.
  void end() { out_ += "Content-Length: 0\r\n\r\n"; }

 private:
  // A part that is missing or empty does not pass.
  template <typename Rule>
  bool put(const char* text, Rule rule) {
    if (text == nullptr || text[0] == '\0') return false;
    size_t length = 0;
    for (; text[length] != '\0'; ++length) {
      if (!allowed(text[length], rule)) return false;
    }
    out_.append(text, length);
    return true;
  }
  bool put(const char* text) { return put(text, Chars::token); }
  bool add(const char* literal) {
    out_ += literal;
    return true;
  }

  bool uri(const osip_uri_t* uri) {
    if (uri == nullptr || uri->string != nullptr || uri->password != nullptr || osip_list_size(&uri->url_headers) != 0) {
      return false;
    }
    if (uri->scheme == nullptr || (strcmp(uri->scheme, "sip") != 0 && strcmp(uri->scheme, "sips") != 0)) return false;
    if (!(put(uri->scheme) && add(":"))) return false;
    if (uri->username != nullptr && !(put(uri->username, kUserPunctuation) && add("@"))) return false;
    if (!put(uri->host, Chars::host)) return false;
    if (uri->port != nullptr && !(add(":") && put(uri->port))) return false;
    for (int pos = 0; !osip_list_eol(&uri->url_params, pos); ++pos) {
      auto* param = static_cast<const osip_uri_param_t*>(osip_list_get(&uri->url_params, pos));
      // libosip2 leaves out the parameters it adds for its own routing.
      if (param->gname == nullptr || osip_strcasecmp(param->gname, "x-obr") == 0 ||
          osip_strcasecmp(param->gname, "x-obp") == 0 || !param_text(param, kParamPunctuation)) {
        return false;
      }
    }
    return true;
  }

  bool generic_params(const osip_list_t* params) {
    for (int pos = 0; !osip_list_eol(params, pos); ++pos) {
      if (!param_text(static_cast<const osip_generic_param_t*>(osip_list_get(params, pos)), Chars::token)) return false;
    }
    return true;
  }

  template <typename Rule>
  bool param_text(const osip_generic_param_t* param, Rule rule) {
    return add(";") && put(param->gname, rule) && (param->gvalue == nullptr || (add("=") && put(param->gvalue, rule)));
  }

  std::string& out_;
};

template <typename Header, typename Print>
bool each(const osip_list_t* list, Print print) {
  for (int pos = 0; !osip_list_eol(list, pos); ++pos) {
    if (!print(static_cast<const Header*>(osip_list_get(list, pos)))) return false;
  }
  return true;
}

// Parts printed here: the start line, Via, From, To, Call-ID, CSeq, Allow, Accept, the
// headers libosip2 keeps as text and the Content-Length of an empty body.
bool only_known_parts(const osip_message_t* sip) {
  const osip_list_t* unknown[] = {&sip->accept_encodings, &sip->accept_languages, &sip->alert_infos,
                                  &sip->authentication_infos, &sip->authorizations, &sip->call_infos,
                                  &sip->contacts, &sip->content_encodings, &sip->error_infos,
                                  &sip->proxy_authenticates, &sip->proxy_authentication_infos,
                                  &sip->proxy_authorizations, &sip->record_routes, &sip->routes,
                                  &sip->www_authenticates, &sip->bodies};
  for (const osip_list_t* list : unknown) {
    if (list->nb_elt != 0) return false;
  }
  return sip->content_type == nullptr && sip->mime_version == nullptr;
}

}  // namespace

bool message_print_plain(const osip_message_t* sip, std::string* text) {
  text->clear();
  // A text libosip2 already holds for the message is what it would send.
  if (sip == nullptr || (sip->message_property == 1 && sip->message != nullptr) || !only_known_parts(sip)) {
    return false;
  }
  Printer print(text);
  const bool printed =
      print.start_line(sip) && each<osip_via_t>(&sip->vias, [&](auto* via) { return print.via(via); }) &&
      print.name_addr("From: ", sip->from) && print.name_addr("To: ", sip->to) && print.call_id(sip->call_id) &&
      print.cseq(sip->cseq) && each<osip_allow_t>(&sip->allows, [&](auto* allow) { return print.allow(allow); }) &&
      each<osip_accept_t>(&sip->accepts, [&](auto* accept) { return print.accept(accept); }) &&
      each<osip_header_t>(&sip->headers, [&](auto* header) { return print.other(header); });
  if (!printed) return false;
  print.end();
  return true;
}

}  // namespace exosip

extern "C" int udp_tl_message_to_str(osip_message_t* sip, char** dest, size_t* length) {
  if (sip == nullptr || dest == nullptr) return OSIP_BADPARAMETER;
  thread_local std::string text;  // keeps its room from one message to the next
  if (!exosip::message_print_plain(sip, &text)) return osip_message_to_str(sip, dest, length);
  *dest = static_cast<char*>(osip_malloc(text.size() + 1));
  if (*dest == nullptr) return OSIP_NOMEM;
  memcpy(*dest, text.c_str(), text.size() + 1);
  if (length != nullptr) *length = text.size();
  return OSIP_SUCCESS;
}
