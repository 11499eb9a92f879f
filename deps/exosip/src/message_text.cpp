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

bool only(const char* text, const char* punctuation) {
  if (text == nullptr || text[0] == '\0') return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (!isalnum(static_cast<unsigned char>(*c)) && strchr(punctuation, *c) == nullptr) return false;
  }
  return true;
}

// Printable ASCII, blanks only where asked for.
bool plain(const char* text, bool blanks = false, bool empty = false) {
  if (text == nullptr) return empty;
  if (text[0] == '\0') return empty;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < (blanks ? 0x20 : 0x21) || *c > 0x7e) return false;
  }
  return true;
}

// A host libosip2 prints as it is (an IPv6 address gets brackets).
bool plain_host(const char* host) { return plain(host) && strchr(host, ':') == nullptr; }

class Printer {
 public:
  explicit Printer(std::string* out) : out_(*out) {}

  bool start_line(const osip_message_t* sip) {
    if (!plain(sip->sip_version)) return false;
    if (MSG_IS_REQUEST(sip)) {
      if (!plain(sip->sip_method)) return false;
      out_ += sip->sip_method;
      out_ += ' ';
      if (!uri(sip->req_uri)) return false;
      out_ += ' ';
      out_ += sip->sip_version;
    } else {
      if (!plain(sip->reason_phrase, true) || sip->status_code < 100 || sip->status_code > 699) return false;
      out_ += sip->sip_version;
      out_ += ' ';
      out_ += std::to_string(sip->status_code);
      out_ += ' ';
      out_ += sip->reason_phrase;
    }
    out_ += "\r\n";
    return true;
  }

  bool via(const osip_via_t* via) {
    if (!plain(via->version) || !plain(via->protocol) || !plain_host(via->host)) return false;
    out_ += "Via: SIP/";
    out_ += via->version;
    out_ += '/';
    out_ += via->protocol;
    out_ += ' ';
    out_ += via->host;
    if (via->port != nullptr && !port(via->port)) return false;
    if (!generic_params(&via->via_params)) return false;
    if (via->comment != nullptr) {
      if (!plain(via->comment, true)) return false;
      out_ += " (";
      out_ += via->comment;
      out_ += ')';
    }
    out_ += "\r\n";
    return true;
  }

  bool name_addr(const char* name, const osip_from_t* header) {
    if (header == nullptr) return false;
    out_ += name;
    if (header->displayname != nullptr) {
      if (!plain(header->displayname, true)) return false;
      out_ += header->displayname;
      out_ += ' ';
    }
    out_ += '<';
    if (!uri(header->url)) return false;
    out_ += '>';
    if (!generic_params(&header->gen_params)) return false;
    out_ += "\r\n";
    return true;
  }

  bool call_id(const osip_call_id_t* id) {
    if (id == nullptr || !plain(id->number) || (id->host != nullptr && !plain(id->host))) return false;
    out_ += "Call-ID: ";
    out_ += id->number;
    if (id->host != nullptr) {
      out_ += '@';
      out_ += id->host;
    }
    out_ += "\r\n";
    return true;
  }

  bool cseq(const osip_cseq_t* cseq) {
    if (cseq == nullptr || !plain(cseq->number) || !plain(cseq->method)) return false;
    out_ += "CSeq: ";
    out_ += cseq->number;
    out_ += ' ';
    out_ += cseq->method;
    out_ += "\r\n";
    return true;
  }

  bool allow(const osip_allow_t* allow) {
    if (!plain(allow->value, true)) return false;
    out_ += "Allow: ";
    out_ += allow->value;
    out_ += "\r\n";
    return true;
  }

  bool accept(const osip_accept_t* accept) {
    if (!plain(accept->type) || !plain(accept->subtype) || !osip_list_eol(&accept->gen_params, 0)) return false;
    out_ += "Accept: ";
    out_ += accept->type;
    out_ += '/';
    out_ += accept->subtype;
    out_ += "\r\n";
    return true;
  }

  // libosip2 capitalises the first letter of a header name it keeps as text.
  bool other(const osip_header_t* header) {
    if (!plain(header->hname) || !plain(header->hvalue, true, true)) return false;
    const size_t start = out_.size();
    out_ += header->hname;
    out_[start] = char(toupper(static_cast<unsigned char>(out_[start])));
    out_ += ": ";
    if (header->hvalue != nullptr) out_ += header->hvalue;
    out_ += "\r\n";
    return true;
  }

  // Only messages without a body come here.
  void end() { out_ += "Content-Length: 0\r\n\r\n"; }

 private:
  bool uri(const osip_uri_t* uri) {
    if (uri == nullptr || uri->string != nullptr || uri->password != nullptr || !plain_host(uri->host) ||
        !osip_list_eol(&uri->url_headers, 0)) {
      return false;
    }
    if (uri->scheme == nullptr || (strcmp(uri->scheme, "sip") != 0 && strcmp(uri->scheme, "sips") != 0)) return false;
    out_ += uri->scheme;
    out_ += ':';
    if (uri->username != nullptr) {
      if (!only(uri->username, kUserPunctuation)) return false;
      out_ += uri->username;
      out_ += '@';
    }
    out_ += uri->host;
    if (uri->port != nullptr && !port(uri->port)) return false;
    return uri_params(&uri->url_params);
  }

  bool uri_params(const osip_list_t* params) {
    for (int pos = 0; !osip_list_eol(params, pos); ++pos) {
      auto* param = static_cast<const osip_uri_param_t*>(osip_list_get(params, pos));
      // libosip2 leaves out the parameters it adds for its own routing.
      if (!only(param->gname, kParamPunctuation) || osip_strcasecmp(param->gname, "x-obr") == 0 ||
          osip_strcasecmp(param->gname, "x-obp") == 0) {
        return false;
      }
      if (param->gvalue != nullptr && !only(param->gvalue, kParamPunctuation)) return false;
      append_param(param);
    }
    return true;
  }

  bool generic_params(const osip_list_t* params) {
    for (int pos = 0; !osip_list_eol(params, pos); ++pos) {
      auto* param = static_cast<const osip_generic_param_t*>(osip_list_get(params, pos));
      if (!plain(param->gname) || (param->gvalue != nullptr && !plain(param->gvalue))) return false;
      append_param(param);
    }
    return true;
  }

  void append_param(const osip_generic_param_t* param) {
    out_ += ';';
    out_ += param->gname;
    if (param->gvalue != nullptr) {
      out_ += '=';
      out_ += param->gvalue;
    }
  }

  bool port(const char* port) {
    if (!plain(port)) return false;
    out_ += ':';
    out_ += port;
    return true;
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
    if (!osip_list_eol(list, 0)) return false;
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
