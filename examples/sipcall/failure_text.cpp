#include "failure_text.h"

namespace {

struct Named {
  int code;
  const char* text;
};

// SIP statuses as registrars and peers use them.
constexpr Named kStatuses[] = {
    {400, "bad request"},          {401, "wrong credentials"},         {403, "forbidden"},
    {404, "not found"},            {407, "wrong credentials"},         {408, "no answer"},
    {415, "no common codec"},      {480, "temporarily unavailable"},   {481, "the call is unknown to the peer"},
    {486, "busy"},                 {487, "cancelled"},                 {488, "no common codec"},
    {500, "server error"},         {503, "service unavailable"},       {600, "busy everywhere"},
    {603, "declined"},             {604, "does not exist anywhere"},   {606, "not acceptable"},
};

const char* status_text(int code) {
  for (const Named& named : kStatuses)
    if (named.code == code) return named.text;
  if (code >= 400 && code < 500) return "refused";
  if (code >= 500 && code < 600) return "server error";
  if (code >= 600) return "refused everywhere";
  return "failed";
}

const char* registration_text(int code, bool scrambled) {
  switch (code) {
    case 0: return scrambled ? "no answer from the server, or a key that does not match" : "no answer from the server";
    case -1: return "network unreachable";
    case 403: return "wrong credentials";  // also the engine's code after three refused answers
    case 404: return "unknown user";
    case 500: return "the REGISTER could not be sent, or server error";
    default: return status_text(code);
  }
}

const char* call_text(int code, bool scrambled) {
  if (code == 0) return scrambled ? "no answer, or a key that does not match" : "no answer";
  return status_text(code);
}

}  // namespace

std::string failure_text(FailureKind kind, int code, bool scrambled) {
  const char* text = kind == FailureKind::registration ? registration_text(code, scrambled) : call_text(code, scrambled);
  return std::string(text) + " (code " + std::to_string(code) + ")";
}

bool registration_failure_is_retried(int code, bool watching_network) {
  return code == 0 || (code == -1 && watching_network);
}
