#pragma once
// One SIP stack (there is one per process) with our scrambling transport, listening on
// 127.0.0.1, driven the way the signalling layer drives it: events pumped, challenges answered by
// the stack's default action.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <eXosip2/eXosip.h>

struct PhoneOptions {
  int keep_alive_ms = 0;
  bool learn_port = true;
};

class SipTestPhone {
 public:
  SipTestPhone() = default;
  SipTestPhone(const SipTestPhone&) = delete;
  SipTestPhone& operator=(const SipTestPhone&) = delete;
  ~SipTestPhone() { stop(); }

  bool start(const PhoneOptions& options = {});
  void stop();
  int port() const { return port_; }

  // Sends the first REGISTER of `user` to `server` ("127.0.0.1:port"); returns the rid.
  int send_register(const std::string& user, const std::string& password, const std::string& server);
  // Registers and waits for the outcome: the final status, or -1 without one in time.
  int register_account(const std::string& user, const std::string& password, const std::string& server,
                       int timeout_ms = 8000);
  // INVITE to sip:callee@server, sent as `user`; returns the cid.
  int send_invite(const std::string& user, const std::string& callee, const std::string& server);

  // Waits for one of `types`, answering 401/407 by the default action meanwhile. The caller owns
  // the event (eXosip_event_free); nullptr on time-out.
  eXosip_event_t* wait_for(const std::set<eXosip_event_type_t>& types, int timeout_ms);

 private:
  bool running_ = false;
  int port_ = -1;
};

// False while the layer refuses to build INVITE dialogs (its calls are not there yet).
bool sip_layer_builds_calls();

// The status of an event's response, or 0 without one.
int response_status(const eXosip_event_t* event);
