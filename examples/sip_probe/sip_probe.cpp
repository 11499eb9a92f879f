// A small host of the SIP user-agent layer: registers an account with digest authentication,
// probes the registrar with OPTIONS, sends a MESSAGE to its own address (which the registrar
// routes back to it), answers it, removes the registration, and prints every event.
//
//   sip_probe --registrar HOST:PORT --user USER [--local ADDRESS] [--password-file FILE]
//
// The password comes from the file or from the SIP_PROBE_PASSWORD environment variable, never
// from the command line. Exit status 0 when every step succeeded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <eXosip2/eXosip.h>
#include <netinet/in.h>

#include "event_names.h"

namespace {

// Drives one SIP account through a fixed exchange and turns the outcome into the exit status. The
// command line and the password fill Settings, which Probe copies and from which it derives its
// SIP addresses. Its run loop takes one event at a time from eXosip, and handle picks the next
// request from the event type and step_: REGISTER, OPTIONS, MESSAGE, then REGISTER with expiry 0.
// A request that cannot be sent, or an event that handle does not expect, sets Step::failed and so
// ends the loop.
struct Settings {
  std::string registrar;
  std::string user;
  std::string local = "127.0.0.1";
  std::string password;
};

// A working step names the request whose answer is awaited, so one event type can lead to
// different actions: EXOSIP_MESSAGE_ANSWERED belongs to OPTIONS in probing and to MESSAGE in
// messaging.
enum class Step { registering, probing, messaging, unregistering, done, failed };

bool read_password(const char* file, std::string* password) {
  if (file != nullptr) {
    std::ifstream in(file);
    // Only the first line counts, without its newline. A named file that cannot be read fails here
    // and does not fall back to the environment.
    if (!std::getline(in, *password)) return false;
  } else if (const char* value = getenv("SIP_PROBE_PASSWORD")) {
    *password = value;
  }
  return !password->empty();
}

bool parse_arguments(int argc, char** argv, Settings* settings) {
  const char* password_file = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--registrar") settings->registrar = argv[i + 1];
    else if (name == "--user") settings->user = argv[i + 1];
    else if (name == "--local") settings->local = argv[i + 1];
    else if (name == "--password-file") password_file = argv[i + 1];
    else return false;
  }
  // The password is read last, once the registrar and the user are known to be present.
  return !settings->registrar.empty() && !settings->user.empty() && read_password(password_file, &settings->password);
}

class Probe {
 public:
  explicit Probe(const Settings& settings) : settings_(settings) {
    const std::string host = settings.registrar.substr(0, settings.registrar.find(':'));
    aor_ = "sip:" + settings.user + "@" + host;
    registrar_uri_ = "sip:" + settings.registrar;
  }

  bool run() {
    if (eXosip_init() != 0 || eXosip_listen_addr(IPPROTO_UDP, settings_.local.c_str(), 0, AF_INET, 0) != 0) {
      fprintf(stderr, "sip_probe: cannot start the stack on %s\n", settings_.local.c_str());
      return false;
    }
    register_with(300);
    // idle counts waits in a row that brought no event. A hundred of them at 100 ms, about ten
    // seconds of silence, end the loop with step_ short of done, so run returns false.
    for (int idle = 0; step_ != Step::done && step_ != Step::failed && idle < 100;) {
      eXosip_event_t* event = eXosip_event_wait(0, 100);
      if (event == nullptr) {
        ++idle;
        continue;
      }
      idle = 0;
      print(event);
      handle(event);
      eXosip_event_free(event);
    }
    eXosip_quit();
    return step_ == Step::done;
  }

 private:
  // An event without a response gives 0, which matches neither challenge code.
  static int status(const eXosip_event_t* event) { return event->response ? event->response->status_code : 0; }

  static void print(const eXosip_event_t* event) {
    std::string what;
    if (event->response != nullptr) {
      const char* reason = event->response->reason_phrase;
      what = std::to_string(event->response->status_code) + " " + (reason ? reason : "") + " to ";
    }
    if (event->request != nullptr && event->request->sip_method != nullptr) what += event->request->sip_method;
    printf("event %-22s tid=%d rid=%d  %s\n", event_name(event->type), event->tid, event->rid, what.c_str());
    fflush(stdout);
  }

  // Challenges are answered once each with the account's password.
  bool answer_challenge(eXosip_event_t* event) {
    // The count covers the whole run and grows only for a 401 or 407, since the test stops early
    // otherwise. Four allows one challenge for each of the four requests; a fifth fails, so a
    // refused password cannot loop forever.
    if ((status(event) != 401 && status(event) != 407) || ++challenges_ > 4) return false;
    // The credentials must be in place before the default action, which repeats the request with
    // them. They are cleared afterwards, so each challenge adds them afresh.
    eXosip_add_authentication_info(settings_.user.c_str(), settings_.user.c_str(), settings_.password.c_str(), nullptr,
                                   nullptr);
    eXosip_lock();
    const int result = eXosip_default_action(event);
    eXosip_unlock();
    eXosip_clear_authentication_info();
    return result == 0;
  }

  void handle(eXosip_event_t* event) {
    switch (event->type) {
      case EXOSIP_REGISTRATION_SUCCESS:
        if (step_ == Step::registering) send_request("OPTIONS", registrar_uri_, Step::probing);
        else if (step_ == Step::unregistering) step_ = Step::done;
        return;
      // The probe's own MESSAGE comes back as a new request. step_ stays as it is, because the
      // messaging step ends with the answer to the request that was sent, not with its arrival
      // here.
      case EXOSIP_MESSAGE_NEW:
        printf("      %s from %s: \"%s\"\n", event->request->sip_method, event->request->from->url->username,
               body_of(event->request).c_str());
        eXosip_lock();
        eXosip_message_send_answer(event->tid, 200, nullptr);
        eXosip_unlock();
        return;
      case EXOSIP_MESSAGE_ANSWERED:
        if (step_ == Step::probing) send_request("MESSAGE", aor_, Step::messaging);
        else if (step_ == Step::messaging) register_with(0);
        return;
      case EXOSIP_MESSAGE_PROCEEDING: return;
      // Challenges arrive as failure events and land here. When one is answered, step_ is kept, so
      // the repeated request is still judged as part of the same step.
      default:
        if (!answer_challenge(event)) step_ = Step::failed;
    }
  }

  // The body belongs to the message and goes away with the event, hence the copy. Its stored
  // length is used instead of relying on a terminator.
  static std::string body_of(osip_message_t* msg) {
    osip_body_t* body = nullptr;
    osip_message_get_body(msg, 0, &body);
    return (body && body->body) ? std::string(body->body, body->length) : "";
  }

  void register_with(int expires) {
    eXosip_lock();
    osip_message_t* reg = nullptr;
    // The first call creates the registration and keeps its id; the later call with expiry 0 must
    // reuse that id to remove the same registration.
    if (rid_ <= 0) {
      rid_ = eXosip_register_build_initial_register(aor_.c_str(), registrar_uri_.c_str(), nullptr, expires, &reg);
    } else {
      eXosip_register_build_register(rid_, expires, &reg);
    }
    const bool sent = rid_ > 0 && reg != nullptr && eXosip_register_send_register(rid_, reg) == 0;
    eXosip_unlock();
    // The expiry chooses what the next success means: 300 leads to registering and on to OPTIONS,
    // 0 leads to unregistering and on to done.
    step_ = !sent ? Step::failed : (expires == 0 ? Step::unregistering : Step::registering);
  }

  // Every request goes through the registrar, which also routes the MESSAGE back to us.
  void send_request(const char* method, const std::string& to, Step next) {
    eXosip_lock();
    osip_message_t* request = nullptr;
    int result = eXosip_message_build_request(&request, method, to.c_str(), aor_.c_str(), registrar_uri_.c_str());
    if (result == 0 && strcmp(method, "MESSAGE") == 0) {
      static const char kText[] = "hello from sip_probe";
      osip_message_set_content_type(request, "text/plain");
      osip_message_set_body(request, kText, sizeof kText - 1);
    }
    // A positive return is the transaction id. It is reduced to 0 or -1 so that build and send
    // failures share one test below.
    if (result == 0) result = eXosip_message_send_request(request) > 0 ? 0 : -1;
    eXosip_unlock();
    step_ = result == 0 ? next : Step::failed;
  }

  Settings settings_;
  std::string aor_;
  std::string registrar_uri_;
  int rid_ = 0;
  int challenges_ = 0;
  Step step_ = Step::registering;
};

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!parse_arguments(argc, argv, &settings)) {
    fprintf(stderr,
            "usage: sip_probe --registrar HOST:PORT --user USER [--local ADDRESS] [--password-file FILE]\n"
            "       (the password from the file or from SIP_PROBE_PASSWORD)\n");
    return 2;
  }
  const bool ok = Probe(settings).run();
  printf("sip_probe: %s\n", ok ? "registered, probed, messaged and unregistered" : "FAILED");
  return ok ? 0 : 1;
}
