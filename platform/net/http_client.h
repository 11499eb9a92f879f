#pragma once
// Asynchronous HTTP over libcurl. Requests run on the client's worker thread; the completion
// (any HTTP reply, whatever its status) or the failure (no reply: refused, unreachable, timed
// out) is delivered on the given run loop, the main one by default.
//
// Safe by design: a redirect is followed only to the same scheme, host and port (a body may hold
// a password); request and reply bodies are never logged.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/run_loop.h"

namespace platform::net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  HeaderList headers;  // a "User-Agent" here replaces the default one
  std::string body;
  double timeout_s = 60;
  bool keep_alive = false;
};

struct HttpResponse {
  long status = 0;
  std::string url;  // the address that answered
  HeaderList headers;
  std::string body;  // the bytes, inflated when they came compressed

  std::string header(const std::string& name) const;  // case-insensitive; "" when missing
  // The charset the reply declares, lower-cased; "" when it declares none.
  std::string charset() const;
  // The body as UTF-8, decoded by the declared charset (ISO 8859-1 when none).
  std::string text() const;
};

struct HttpError {
  int code = 0;  // libcurl's code
  std::string message;
};

using CompletionHandler = std::function<void(const HttpResponse&)>;
using FailureHandler = std::function<void(const HttpError&)>;

class HttpClient {
 public:
  static HttpClient& shared();

  explicit HttpClient(RunLoop& deliver_on = RunLoop::main());
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  // Outstanding requests are abandoned; their handlers do not run.
  ~HttpClient();

  // Any thread. Exactly one of the two handlers runs, on the delivery loop.
  void send(HttpRequest request, CompletionHandler on_complete, FailureHandler on_failure);

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

// "Name Version (Model; System Version; Locale)" from the bundle and device values.
std::string default_user_agent();

// Decodes bytes of the named charset to UTF-8; unknown names and empty read as ISO 8859-1.
// Bytes that are not valid in the charset become U+FFFD.
std::string decode_to_utf8(const std::string& bytes, const std::string& charset);

}  // namespace platform::net
