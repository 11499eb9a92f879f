/*
 * Runs HTTP transfers on one worker thread per client through libcurl's multi interface. send
 * queues a Job under the mutex and wakes the worker; run moves it to the active list, configure
 * builds its easy handle, and the callbacks fill its response. finish then either restarts the
 * same Job for a permitted redirect or passes the outcome to the run loop through deliver and
 * drops the Job. The mutex covers only the incoming queue and the stop flag; active jobs and their
 * handles belong to the worker thread until the destructor has joined it.
 */
#include "platform/net/http_client.h"

#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include <curl/curl.h>
#include <pthread.h>
#include <strings.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"

namespace platform::net {
namespace {

constexpr int kMaxRedirects = 5;
constexpr int kBusyWaitMs = 1000;
constexpr int kIdleWaitMs = 3600 * 1000;

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// One request from send to delivery, across its redirects. libcurl holds raw pointers to the Job
// and to its error buffer, so a Job must stay at one address while its handle lives; only the
// unique_ptr moves from queue to list.
struct Job {
  HttpRequest request;
  CompletionHandler on_complete;
  FailureHandler on_failure;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  HttpResponse response;
  int redirects = 0;
  char error[CURL_ERROR_SIZE] = {};

  ~Job() {
    // The handle goes before the header list, which it still refers to.
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(header_list);
  }
};

// Called for each piece of the body as it arrives. Returning anything but the number of bytes
// received makes libcurl abort the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Job*>(user)->response.body.append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* job = static_cast<Job*>(user);
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) job->response.headers.clear();  // a new reply, after a 100 or redirect
  size_t colon = line.find(':');
  // The blank line that ends the headers has no colon and is skipped.
  if (colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    // For a value of line-end characters alone the search gives npos, and npos + 1 wraps to 0, so
    // the whole value is erased.
    value.erase(value.find_last_not_of("\r\n \t") + 1);
    job->response.headers.emplace_back(line.substr(0, colon), value);
  }
  return size * count;
}

bool has_header(const HeaderList& headers, const char* name) {
  for (const auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name) == 0) return true;
  return false;
}

// Scheme, host and port of an address, "" when it does not parse.
std::string origin_of(const std::string& url) {
  CURLU* parsed = curl_url();
  std::string origin;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(parsed, CURLUPART_HOST, &host, 0);
    // The default port is filled in when none is written, so an https address without a port
    // equals the same one with ":443".
    curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    if (scheme && host && port) origin = std::string(scheme) + "://" + host + ":" + port;
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(parsed);
  return origin;
}

}  // namespace

struct HttpClient::Worker {
  RunLoop& loop;
  CURLM* multi = nullptr;
  CURLSH* cookies = nullptr;
  std::mutex mutex;
  std::deque<std::unique_ptr<Job>> incoming;  // guarded by mutex
  bool stopping = false;                      // guarded by mutex
  std::list<std::unique_ptr<Job>> active;     // worker thread only
  std::thread thread;

  explicit Worker(RunLoop& deliver_on) : loop(deliver_on) {
    // A function-local static is initialised once even when several threads build clients, and
    // here before the first libcurl handle is made.
    static CurlGlobal global;
    multi = curl_multi_init();
    cookies = curl_share_init();
    curl_share_setopt(cookies, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);  // used by this thread alone
    // Started last, so the thread finds the multi and share handles ready.
    thread = std::thread([this] {
      pthread_setname_np(pthread_self(), "http_client");
      run();
    });
  }

  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    // Ends a poll that could otherwise last up to kIdleWaitMs, an hour.
    curl_multi_wakeup(multi);
    thread.join();
    // Only after the join may this thread touch the transfers. The order matters: easy handles
    // leave the multi handle, are freed with their jobs, and only then go the multi handle and the
    // share they used.
    for (auto& job : active) curl_multi_remove_handle(multi, job->easy);
    active.clear();
    incoming.clear();
    curl_multi_cleanup(multi);
    curl_share_cleanup(cookies);
  }

  void configure(Job& job) {
    const HttpRequest& r = job.request;
    // A fresh handle for each hop: a reset one keeps cookie-engine state that is never freed.
    if (job.easy) curl_easy_cleanup(job.easy);
    job.easy = curl_easy_init();
    CURL* easy = job.easy;
    // Drops what the previous hop received, so that the body of a redirect reply does not end up
    // in front of the final one.
    job.response = HttpResponse{};
    curl_slist_free_all(job.header_list);
    job.header_list = nullptr;
    for (const auto& [key, value] : r.headers) job.header_list = curl_slist_append(job.header_list, (key + ": " + value).c_str());
    if (!has_header(r.headers, "User-Agent"))
      job.header_list = curl_slist_append(job.header_list, ("User-Agent: " + default_user_agent()).c_str());
    // A name with nothing after the colon removes the header libcurl would add itself, here the
    // "Expect: 100-continue" that can hold back a larger body.
    job.header_list = curl_slist_append(job.header_list, "Expect:");
    if (!r.keep_alive) job.header_list = curl_slist_append(job.header_list, "Connection: close");
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job.header_list);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked in finish()
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    // The limit is in milliseconds and applies to each hop anew: with the default 60 s, a request
    // that follows five redirects may take up to six times 60 s.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout_s * 1000));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, r.keep_alive ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, cookies);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job.error);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
    if (r.method == "POST") {
      // The size has to be set before COPYPOSTFIELDS, which otherwise measures the body up to its
      // first zero byte.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
      curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
    } else if (r.method != "GET") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
  }

  void start(Job& job) {
    configure(job);
    curl_multi_add_handle(multi, job.easy);
  }

  void run() {
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        // The lock is held while new jobs are configured, so a send from another thread waits that
        // long.
        while (!incoming.empty()) {
          active.push_back(std::move(incoming.front()));
          incoming.pop_front();
          start(*active.back());
        }
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        // The handle and result are passed by value, because removing the handle in finish
        // invalidates the message.
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
      }
      // libcurl shortens the wait to its own timers; with nothing to transfer only a new job
      // (curl_multi_wakeup) or the stop has anything for this thread.
      curl_multi_poll(multi, nullptr, 0, active.empty() ? kIdleWaitMs : kBusyWaitMs, nullptr);
    }
  }

  // True when the reply is a redirect to the same origin that we may follow once more.
  bool follow_redirect(Job& job) {
    if (job.response.status < 300 || job.response.status >= 400) return false;
    char* location = nullptr;
    // libcurl gives the target as an absolute address even though it does not follow it. The
    // string belongs to the easy handle, hence the copy below, which outlives the handle configure
    // frees.
    curl_easy_getinfo(job.easy, CURLINFO_REDIRECT_URL, &location);
    if (!location) return false;
    const std::string target = location;
    // The test for empty is needed because two addresses that do not parse would both give "" and
    // compare equal.
    if (origin_of(target) != origin_of(job.request.url) || origin_of(target).empty()) {
      log_warning("redirect to another host not followed: " + origin_of(target));
      return false;
    }
    // Counted before the comparison: the fifth redirect is followed, while the sixth is delivered
    // to the caller as an ordinary reply.
    if (++job.redirects > kMaxRedirects) return false;
    // 307 and 308 require the same method and body again; after the other codes the next hop is a
    // GET without a body.
    if (job.response.status != 307 && job.response.status != 308) {
      job.request.method = "GET";
      job.request.body.clear();
    }
    job.request.url = target;
    return true;
  }

  void finish(CURL* easy, CURLcode result) {
    Job* job = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &job);
    // Must come before either way out of here, since both free the easy handle: start through
    // configure, the removal from active through ~Job.
    curl_multi_remove_handle(multi, easy);
    if (result == CURLE_OK) {
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &job->response.status);
      char* url = nullptr;
      curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
      if (url) job->response.url = url;
      if (follow_redirect(*job)) {
        start(*job);
        return;
      }
    }
    deliver(*job, result);
    // Destroys the Job, so nothing may use it afterwards; deliver has already moved out what the
    // handlers need.
    active.remove_if([job](const std::unique_ptr<Job>& j) { return j.get() == job; });
  }

  // Both handlers go to the loop, the one that is not called too: what they hold (a screen, say)
  // is then released on the loop's thread, never on this one.
  void deliver(Job& job, CURLcode result) {
    // CURLE_OK means only that a reply arrived: a 404 goes to on_complete too.
    if (result == CURLE_OK) {
      loop.post([handler = std::move(job.on_complete), unused = std::move(job.on_failure),
                 response = std::move(job.response)] {
        if (handler) handler(response);
      });
      return;
    }
    HttpError error{static_cast<int>(result), job.error[0] ? job.error : curl_easy_strerror(result)};
    loop.post([handler = std::move(job.on_failure), unused = std::move(job.on_complete), error = std::move(error)] {
      if (handler) handler(error);
    });
  }
};

HttpClient& HttpClient::shared() {
  static HttpClient instance;
  return instance;
}

HttpClient::HttpClient(RunLoop& deliver_on) : worker_(std::make_unique<Worker>(deliver_on)) {}

// Defined here because destroying the unique_ptr needs the complete Worker type.
HttpClient::~HttpClient() = default;

void HttpClient::send(HttpRequest request, CompletionHandler on_complete, FailureHandler on_failure) {
  auto job = std::make_unique<Job>();
  job->request = std::move(request);
  job->on_complete = std::move(on_complete);
  job->on_failure = std::move(on_failure);
  {
    std::lock_guard lock(worker_->mutex);
    worker_->incoming.push_back(std::move(job));
  }
  // The one libcurl multi call that is allowed from another thread. A wake-up sent before the
  // worker reaches its poll is not lost: that poll returns at once.
  curl_multi_wakeup(worker_->multi);
}

std::string default_user_agent() {
  const BundleInfo bundle = bundle_main();
  const DeviceInfo device = device_current();
  const std::string name = bundle.display_name.empty() ? bundle.bundle_name : bundle.display_name;
  std::string version = bundle.short_version;
  // The build version is added only when it differs: "2.1" and "345" give "2.1 rv:345", while
  // "2.1" twice gives "2.1".
  if (bundle.short_version != bundle.version) version += " rv:" + bundle.version;
  return name + " " + version + " (" + device.model + "; " + device.system_name + " " + device.system_version + "; " +
         device.locale_identifier + ")";
}

}  // namespace platform::net
