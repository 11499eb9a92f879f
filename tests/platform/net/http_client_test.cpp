/*
 * Runs HttpClient against a small Python server in a process of its own and checks delivery,
 * redirects, decoding, failures and the lifetime of handlers. The server is started once for the
 * whole fixture and tells its port through a file. Replies reach the handlers through the RunLoop,
 * so nothing arrives until a test runs the loop; send() does this and turns the two callbacks into
 * one Outcome. The final tests cover text decoding and the user agent without any server.
 */
#include "platform/net/http_client.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "testing/support/peer_process.h"

namespace {

using platform::RunLoop;
using platform::net::HttpClient;
using platform::net::HttpError;
using platform::net::HttpRequest;
using platform::net::HttpResponse;

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new testing_support::TempDir("http-peer");
    peer = new testing_support::PeerProcess;
    peer->start({"python3", std::string(SOFTPHONE_SOURCE_DIR) + "/tests/platform/net/http_peer.py", dir->path()},
                dir->file("peer.log"));
    // Waits up to 5 s (200 times 25 ms) for the server to write its port. If it never does, port
    // stays 0 and the ASSERT_GT at the top of each test stops it there.
    for (int i = 0; i < 200 && port == 0; ++i) {
      std::ifstream in(dir->file("port"));
      if (!(in >> port)) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  static void TearDownTestSuite() {
    // The server goes before the folder, which holds its log and port file.
    peer->stop(2000);
    delete peer;
    delete dir;
  }
  // The host can be changed while the port stays, which gives a second origin served by the same
  // process.
  static std::string url(const std::string& path, const std::string& host = "127.0.0.1") {
    return "http://" + host + ":" + std::to_string(port) + path;
  }

  // One of the two optionals is filled, by the handler that was called; thread is where that
  // handler ran.
  struct Outcome {
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    std::thread::id thread;
  };
  // Makes the asynchronous call look synchronous: the handlers fill out by reference while this
  // thread runs the loop, for at most 20 s.
  Outcome send(HttpRequest request) {
    Outcome out;
    client.send(
        std::move(request),
        [&](const HttpResponse& r) {
          out.response = r;
          out.thread = std::this_thread::get_id();
        },
        [&](const HttpError& e) {
          out.error = e;
          out.thread = std::this_thread::get_id();
        });
    EXPECT_TRUE(loop.run_until([&] { return out.response || out.error; }, 20.0));
    return out;
  }
  Outcome get(const std::string& path) {
    HttpRequest r;
    r.url = url(path);
    return send(r);
  }

  static inline testing_support::TempDir* dir = nullptr;
  static inline testing_support::PeerProcess* peer = nullptr;
  static inline int port = 0;
  RunLoop loop;
  // Declared after the loop it delivers to, so it is destroyed first.
  HttpClient client{loop};
};

TEST_F(HttpClientTest, PostCarriesHeadersAndBodyAndIsDeliveredOnTheLoop) {
  ASSERT_GT(port, 0);
  HttpRequest request;
  request.url = url("/echo");
  request.method = "POST";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = "{\"action\":\"login\",\"mima\":\"中文\"}";
  Outcome out = send(request);
  ASSERT_TRUE(out.response);
  // The loop runs on the test's thread, so a handler called from a transfer thread would show a
  // different id.
  EXPECT_EQ(out.thread, std::this_thread::get_id());
  auto echo = nlohmann::json::parse(out.response->body);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["body"], request.body);
  EXPECT_EQ(echo["headers"]["Content-Type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(echo["headers"]["Connection"], "close");
  EXPECT_EQ(echo["headers"]["Accept-Encoding"], "gzip");
  EXPECT_EQ(echo["headers"]["User-Agent"], "Kavoro 1.0 (iPhone; iPhone OS 6.1; zh_CN)");
  EXPECT_FALSE(echo["headers"].contains("Expect"));
}

TEST_F(HttpClientTest, RedirectsFollowedOnlyWithinTheSameOrigin) {
  ASSERT_GT(port, 0);
  const int before = std::stoi(get("/hits").response->body);
  std::vector<std::string> log_lines;
  // Collects the log while the password-like body is in flight; the sink refers to a local vector
  // and is removed before the test ends.
  platform::log_set_sink([&](platform::LogLevel, const std::string& line) { log_lines.push_back(line); });

  HttpRequest same;
  same.url = url("/redirect307?to=/target");
  same.method = "POST";
  same.body = "mima=secret-pw";
  Outcome followed = send(same);
  ASSERT_TRUE(followed.response);
  EXPECT_EQ(followed.response->status, 200);
  EXPECT_EQ(nlohmann::json::parse(followed.response->body)["body"], "mima=secret-pw") << "307 keeps the body";

  HttpRequest other = same;
  // Same server and port under another host name: a different origin, yet a followed redirect
  // would still raise the same hit counter.
  other.url = url("/redirect307?to=" + url("/target", "localhost"));
  Outcome refused = send(other);
  ASSERT_TRUE(refused.response);
  EXPECT_EQ(refused.response->status, 307) << "the redirect itself is the reply";
  // The one extra hit is the same-origin redirect from before; following this one too would make
  // it two.
  EXPECT_EQ(std::stoi(get("/hits").response->body), before + 1) << "the other host never saw the body";
  platform::log_set_sink({});
  for (const auto& line : log_lines) EXPECT_EQ(line.find("secret-pw"), std::string::npos) << line;

  Outcome see_other = get("/redirect?to=/target");
  ASSERT_TRUE(see_other.response);
  EXPECT_EQ(nlohmann::json::parse(see_other.response->body)["method"], "GET");
}

TEST_F(HttpClientTest, CompressedRepliesAreInflatedAndCookiesSentBack) {
  ASSERT_GT(port, 0);
  EXPECT_EQ(get("/gzip").response->body, "{\"result\":\"ok\"}");
  get("/set-cookie");
  // The cookie comes from the reply just before; it is kept in the client, which each test gets
  // anew.
  EXPECT_EQ(get("/cookie").response->body, "session=abc");
}

TEST_F(HttpClientTest, DeclaredCharsetIsHonouredAndNoneMeansLatin1) {
  ASSERT_GT(port, 0);
  EXPECT_EQ(get("/charset?cs=utf-8").response->text(), "café ￥");
  EXPECT_EQ(get("/charset?cs=gbk").response->text(), "café ￥");
  HttpResponse none = *get("/charset?cs=none").response;
  EXPECT_EQ(none.charset(), "");
  EXPECT_EQ(none.text(), platform::net::decode_to_utf8("café ￥", "iso-8859-1"));
  // Without a charset each byte becomes one character: é is C3 A9 in UTF-8 and reads as Ã followed
  // by ©.
  EXPECT_EQ(none.text(), "cafÃ© ï¿¥");
}

TEST_F(HttpClientTest, TimeoutAndRefusedConnectionAreFailures) {
  ASSERT_GT(port, 0);
  HttpRequest slow;
  slow.url = url("/slow?s=3");
  // Far below the 3 s the server takes to answer, so the client's own limit ends the request.
  slow.timeout_s = 0.5;
  Outcome timed_out = send(slow);
  ASSERT_TRUE(timed_out.error);
  EXPECT_FALSE(timed_out.response);

  HttpRequest refused;
  refused.url = "http://127.0.0.1:1/";
  EXPECT_TRUE(send(refused).error);
}

// What the handlers hold (a screen, say) is released on the loop's thread, the handler that is not
// called included: it goes to the loop with the one that is.
TEST_F(HttpClientTest, BothHandlersAreReleasedOnTheLoop) {
  ASSERT_GT(port, 0);
  // Stands for what a handler captures; its destructor records the thread on which the last owner
  // let go.
  struct Held {
    explicit Held(std::atomic<std::thread::id>* released_on) : released_on(released_on) {}
    ~Held() { *released_on = std::this_thread::get_id(); }
    std::atomic<std::thread::id>* released_on;
  };
  for (const std::string& address : {url("/hits"), std::string("http://127.0.0.1:1/")}) {
    SCOPED_TRACE(address);
    // A default id means no thread, so the wait below can tell that the release has not happened
    // yet.
    std::atomic<std::thread::id> released_on;
    long holders_while_called = 0;
    bool called = false;
    {
      auto held = std::make_shared<Held>(&released_on);
      // Watching through a weak pointer keeps record itself from counting as an owner.
      std::weak_ptr<Held> watch = held;
      auto record = [&called, &holders_while_called, watch] {
        called = true;
        holders_while_called = watch.use_count();
      };
      HttpRequest request;
      request.url = address;
      // Each handler takes a copy of held, and the local one ends with this scope. Only the two
      // handlers own it by the time the loop runs, hence the count of 2 during the call.
      client.send(request, [held, record](const HttpResponse&) { record(); }, [held, record](const HttpError&) { record(); });
    }
    // Waits for the release as well as the call, since the handlers are destroyed only after the
    // called one returns.
    ASSERT_TRUE(loop.run_until([&] { return called && released_on.load() != std::thread::id(); }, 20.0));
    EXPECT_EQ(holders_while_called, 2) << "the other handler was still held";
    EXPECT_EQ(released_on.load(), std::this_thread::get_id());
  }
}

TEST_F(HttpClientTest, AbandonedRequestsNeverCallBack) {
  ASSERT_GT(port, 0);
  bool called = false;
  {
    // Destroyed at the end of the scope with its request still open.
    HttpClient short_lived(loop);
    HttpRequest slow;
    slow.url = url("/slow?s=2");
    short_lived.send(slow, [&](const HttpResponse&) { called = true; }, [&](const HttpError&) { called = true; });
  }
  // A condition that is never true keeps the loop running for the full 0.2 s, so a callback queued
  // by the client's end would be seen.
  loop.run_until([] { return false; }, 0.2);
  EXPECT_FALSE(called);
}

TEST(TextDecoding, CharsetsToUtf8) {
  using platform::net::decode_to_utf8;
  EXPECT_EQ(decode_to_utf8("\xA3\xA4", "gb2312"), "￥");
  EXPECT_EQ(decode_to_utf8("caf\xE9", ""), "café");
  // An unknown charset is treated like an empty one: as Latin-1, where E9 is é.
  EXPECT_EQ(decode_to_utf8("caf\xE9", "no-such-charset"), "café");
  // Invalid UTF-8 does not fail the decoding; the bad byte is replaced by U+FFFD.
  EXPECT_EQ(decode_to_utf8("ok\xFF", "utf-8"), "ok\xEF\xBF\xBD");
  HttpResponse r;
  // Header and parameter names match in any letter case, the quotes are removed and the value
  // comes back in lower case.
  r.headers = {{"content-type", "application/json; Charset=\"UTF-8\""}};
  EXPECT_EQ(r.charset(), "utf-8");
}

}  // namespace

namespace {

TEST(UserAgent, NameVersionDeviceSystemAndLocale) {
  auto& settings = platform::Settings::shared();
  // With a bundle version set, the agent gains the "rv:" part that the POST test above sees left
  // out.
  settings.set("bundle.version", "1.0.7");
  settings.set("device.systemVersion", "7.1");
  EXPECT_EQ(platform::net::default_user_agent(), "Kavoro 1.0 rv:1.0.7 (iPhone; iPhone OS 7.1; zh_CN)");
  settings.set("bundle.displayName", "");
  // Finding the text at position 0 makes this a test of how the agent begins.
  EXPECT_EQ(platform::net::default_user_agent().rfind("Kavoro 1.0 rv:1.0.7", 0), 0u) << "the bundle name stands in";
  // The settings are shared by the process, and the POST test expects the agent built from the
  // defaults.
  for (const char* key : {"bundle.version", "device.systemVersion", "bundle.displayName"}) settings.remove(key);
}

}  // namespace
