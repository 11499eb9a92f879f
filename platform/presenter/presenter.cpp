/*
 * Serves the screen model to local pages over HTTP and brings their input back to the main run
 * loop. A timer on the main thread calls publish, which stores a changed snapshot under the mutex
 * and wakes the event streams waiting on server threads. In the other direction, handlers check a
 * request on a server thread and post the work, so screen code runs on the main thread. One Impl
 * serves one run: start fills in its token, port and routes before the server thread exists, and
 * stop ends that thread before replacing the Impl.
 */
#include "platform/presenter/presenter.h"

#include <httplib.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/presenter/bundle_image.h"
#include "platform/presenter/page_files.h"
#include "platform/presenter/page_input.h"
#include "platform/uikit/screen_snapshot.h"

namespace platform::presenter {
namespace {

// The server's limit for a request body on any route. parse_page_input is stricter, so a 20 KB
// input gets past this one and is answered with 400.
constexpr size_t kMaxRequestBody = 64 * 1024;
// A page that went away is noticed at the next write: its place is free again within this.
constexpr auto kKeepAliveInterval = std::chrono::seconds(2);

// Nothing of the page comes from elsewhere, and a web view's page (in a sandboxed frame without
// scripts) fetches nothing either.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'; frame-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Four 32-bit draws, each padded to eight hex digits, make 32 characters; the ninth char of the
// buffer holds the terminator. Hex digits also mean the token can stand in a route's regular
// expression without escaping.
std::string new_token() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    token += part;
  }
  return token;
}

// Compares without stopping at the first difference, so the time taken tells nothing.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

struct Shortcut {
  std::string label;
  std::function<void()> open;
};

// The state of one run. Token, port, options and shortcuts are read by server threads without the
// mutex, which works because they are set before the server thread starts and stay unchanged until
// it has been joined.
struct Presenter::Impl {
  explicit Impl(PresenterOptions o, std::vector<Shortcut> s = {}) : options(o), shortcuts(std::move(s)) {}

  PresenterOptions options;
  std::vector<Shortcut> shortcuts;  // fixed while the server runs
  httplib::Server server;
  std::thread server_thread;
  RunLoop::TimerId timer = 0;
  std::string token;
  int port = 0;

  std::mutex mutex;
  std::condition_variable changed;
  std::string snapshot;   // guarded by mutex
  uint64_t version = 0;   // guarded by mutex; grows with each new snapshot
  bool stopping = false;  // guarded by mutex
  int pages = 0;          // guarded by mutex: open event streams

  std::string host() const { return "127.0.0.1:" + std::to_string(port); }
  std::string origin() const { return "http://" + host(); }
  std::string route(const std::string& rest) const { return "/" + token + "/" + rest; }

  // Main thread: looks at the screen and keeps the snapshot when it changed.
  void publish() {
    // The snapshot is built before the lock is taken, so server threads wait just for the
    // comparison and the move. Bytes that are not valid UTF-8 are replaced, where the default
    // handler would throw out of the timer's callback.
    std::string text =
        ui::screen_snapshot().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(mutex);
    // At the default interval the screen is looked at 20 times a second; without this test each
    // look would raise the version and send every open page the same snapshot again.
    if (text == snapshot) return;
    snapshot = std::move(text);
    ++version;
    changed.notify_all();
  }

  // Runs ahead of routing for each request; Unhandled lets it go on to the routes. The Host must
  // match to the letter, so "localhost" with the right port gets 403. Origin is compared only when
  // sent, because browsers leave it out of ordinary page loads.
  httplib::Server::HandlerResponse check(const httplib::Request& request, httplib::Response& response) const {
    const bool foreign = request.get_header_value("Host") != host() ||
                         (request.has_header("Origin") && request.get_header_value("Origin") != origin());
    if (foreign) {
      response.status = 403;
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string prefix = "/" + token + "/";
    // A path shorter than the prefix gives a shorter view, which same_secret refuses by its
    // length. The answer is 404, the same status as for an unknown page file.
    if (!same_secret(std::string_view(request.path).substr(0, prefix.size()), prefix)) {
      response.status = 404;
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  }

  void serve_page_file(const std::string& name, httplib::Response& response) const {
    auto file = page_file(name);
    if (!file) {
      response.status = 404;
      return;
    }
    response.set_content(std::string(file->bytes), std::string(file->content_type));
  }

  void serve_snapshot(httplib::Response& response) {
    std::lock_guard lock(mutex);
    response.set_content(snapshot, "application/json");
  }

  // One page's stream of snapshots: each new one as an event, a comment now and then so that a
  // page that went away is noticed.
  void serve_events(httplib::Response& response) {
    {
      std::lock_guard lock(mutex);
      // Counting and taking the place happen under one lock, so two pages arriving together cannot
      // both get the last one. With max_pages at 4, a fifth stream gets 503.
      if (pages >= options.max_pages) {
        response.status = 503;
        return;
      }
      ++pages;
    }
    // Frees the page's place when the stream ends, however it ends.
    struct PageSlot {
      explicit PageSlot(Impl* owner) : impl(owner) {}
      PageSlot(const PageSlot&) = delete;
      ~PageSlot() {
        std::lock_guard lock(impl->mutex);
        --impl->pages;
      }
      Impl* impl;
    };
    // Made after the block above has released the mutex, since the slot's destructor locks it and
    // the mutex is not recursive. It is shared because the provider that captures it must be
    // copyable; the place is freed when the last copy goes.
    auto slot = std::make_shared<PageSlot>(this);
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream", [this, slot, sent = uint64_t{0}](size_t, httplib::DataSink& sink) mutable {
          std::string event;
          {
            std::unique_lock lock(mutex);
            // A stream starts with sent at 0 while start has already published version 1, so a new
            // page gets the current screen without waiting for a change.
            changed.wait_for(lock, kKeepAliveInterval, [&] { return stopping || version != sent; });
            if (stopping) return false;
            if (version != sent) {
              // Takes the latest version, not the next one: a page that last got 3 when the
              // version is 5 receives 5 and skips 4. Each event holds the whole screen, so nothing
              // is lost by that.
              sent = version;
              // The compact dump has no line breaks, and those inside strings are escaped, so the
              // snapshot fits on one data line; the blank line ends the event.
              event = "data: " + snapshot + "\n\n";
            } else {
              event = ": still here\n\n";
            }
          }
          // Written after the lock is released, so a slow page does not hold up publish on the
          // main thread.
          return sink.write(event.data(), event.size());
        });
  }

  void take_input(const httplib::Request& request, httplib::Response& response) {
    auto input = parse_page_input(request.body);
    if (!input) {
      response.status = 400;
      response.set_content("{\"error\":\"not an input\"}", "application/json");
      return;
    }
    // The task owns its input and does not refer to the Impl, so it may still run after stop. The
    // reply is 202 because the input has merely been queued; what apply_page_input returns is
    // dropped, and the page sees the effect in a later snapshot.
    RunLoop::main().post([input = std::move(*input)] { apply_page_input(input); });
    response.status = 202;
    response.set_content("{}", "application/json");
  }

  void serve_shortcuts(httplib::Response& response) const {
    nlohmann::json labels = nlohmann::json::array();
    for (const auto& shortcut : shortcuts) labels.push_back(shortcut.label);
    response.set_content(labels.dump(), "application/json");
  }

  void take_shortcut(const std::string& index_text, httplib::Response& response) {
    const size_t index = std::stoul(index_text);  // the route admits only a few digits
    // The index is the position in the list serve_shortcuts sends; with two shortcuts, 0 and 1 are
    // valid and 2 gives 404.
    if (index >= shortcuts.size()) {
      response.status = 404;
      return;
    }
    RunLoop::main().post(shortcuts[index].open);
    response.status = 202;
    response.set_content("{}", "application/json");
  }

  // What the page needs to know before drawing an image: whether the bundle has its file, and
  // at how many pixels per point.
  void serve_image_info(const std::string& name, httplib::Response& response) const {
    auto image = find_bundle_image(bundle_main().resource_path, name);
    if (!image) {
      response.status = 404;
      return;
    }
    response.set_content(nlohmann::json{{"scale", image->scale}}.dump(), "application/json");
  }

  void serve_bundle_image(const std::string& name, httplib::Response& response) const {
    auto image = find_bundle_image(bundle_main().resource_path, name);
    if (!image) {
      response.status = 404;
      return;
    }
    std::ifstream file(image->path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    response.set_header("Cache-Control", "max-age=3600");
    response.set_content(std::move(bytes), image->content_type);
  }

  void add_routes() {
    server.set_payload_max_length(kMaxRequestBody);
    server.set_pre_routing_handler([this](const auto& request, auto& response) { return check(request, response); });
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cache-Control", "no-store"},
                                {"Content-Security-Policy", kContentSecurityPolicy}});
    // The patterns contain the token, so the routes can be added only once start has made it.
    server.Get(route(""), [this](const auto&, auto& response) { serve_page_file("index.html", response); });
    server.Get(route(R"((presenter\.(?:js|css)))"),
               [this](const auto& request, auto& response) { serve_page_file(request.matches[1].str(), response); });
    server.Get(route("snapshot"), [this](const auto&, auto& response) { serve_snapshot(response); });
    server.Get(route("events"), [this](const auto&, auto& response) { serve_events(response); });
    server.Post(route("input"), [this](const auto& request, auto& response) { take_input(request, response); });
    server.Get(route("shortcuts"), [this](const auto&, auto& response) { serve_shortcuts(response); });
    server.Post(route(R"(shortcut/(\d{1,3}))"),
                [this](const auto& request, auto& response) { take_shortcut(request.matches[1].str(), response); });
    server.Get(route("image/(.+)"),
               [this](const auto& request, auto& response) { serve_image_info(request.matches[1].str(), response); });
    server.Get(route("bundle/(.+)"),
               [this](const auto& request, auto& response) { serve_bundle_image(request.matches[1].str(), response); });
  }
};

Presenter::Presenter(PresenterOptions options) : impl_(std::make_unique<Impl>(options)) {}

Presenter::~Presenter() { stop(); }

void Presenter::add_shortcut(std::string label, std::function<void()> open) {
  // Ignored while the server runs, because its threads read the list without a lock.
  if (!running()) impl_->shortcuts.push_back({std::move(label), std::move(open)});
}

bool Presenter::start() {
  if (running()) return false;
  impl_->token = new_token();
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) {
    impl_->port = 0;
    return false;
  }
  impl_->add_routes();
  // Published before the server thread starts, so the first request finds a snapshot and not an
  // empty string.
  impl_->publish();
  impl_->timer = RunLoop::main().add_timer(impl_->options.interval_s, true, [impl = impl_.get()] { impl->publish(); });
  impl_->server_thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
  return true;
}

void Presenter::stop() {
  if (!running()) return;
  // The timer's callback holds a plain pointer to this Impl, so it must be cancelled before the
  // Impl is replaced below.
  RunLoop::main().cancel(impl_->timer);
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex so that a stream between testing its condition and going to sleep cannot
    // miss the wake-up. Streams then end at once instead of at their next two-second timeout,
    // which keeps the join short.
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->server.stop();
  impl_->server_thread.join();
  // A fresh Impl clears the stopping flag, version, token and port, so start can be called again;
  // the options and shortcuts carry over.
  impl_ = std::make_unique<Impl>(impl_->options, std::move(impl_->shortcuts));
}

// The thread is joinable from the end of a successful start until the join in stop, so no separate
// flag is needed. After a failed bind it was not created and this stays false.
bool Presenter::running() const { return impl_->server_thread.joinable(); }

std::string Presenter::address() const {
  return running() ? "http://" + impl_->host() + "/" + impl_->token + "/" : "";
}

int Presenter::port() const { return running() ? impl_->port : 0; }

}  // namespace platform::presenter
