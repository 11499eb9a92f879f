#pragma once
// A signalling context listening on 127.0.0.1 for one test, with the entries it hears counted,
// and sipp peers run against it while its pump turns.
#include <functional>
#include <string>
#include <vector>

#include "SipEngine/sal/sal.h"
#include "testing/support/peer_process.h"

struct SalPeerRecord {
  std::vector<std::string> wakeups;
  std::vector<std::string> auth_requests;  // "realm user"
  std::vector<std::string> transfers;      // Refer-To texts
  std::string dtmfs;
  std::vector<SalOp*> calls;  // incoming, disposed with the peer
  std::function<void(SalOp*)> on_auth_requested;
  std::function<void(SalOp*)> on_call_received;
};

class SalPeer {
 public:
  SalPeer();
  ~SalPeer();
  SalContext* context() const { return context_; }
  int port() const { return port_; }
  SalPeerRecord& record() { return record_; }

  // Runs sipp with the scenario of testing/sipp/spine against our port, pumping every 10 ms
  // until it ends (at most timeout_ms); its exit code.
  // A scenario's @METHOD@ becomes the method given.
  int run_sipp_uac(const std::string& scenario, const std::vector<std::string>& extra,
                   const std::string& bind_ip = "127.0.0.1", const std::string& method = "OPTIONS",
                   int timeout_ms = 10000);
  // Starts a sipp UAS on a free port of 127.0.0.1; its port.
  int start_sipp_uas(const std::string& scenario, const std::vector<std::string>& extra);
  // Pumps until the UAS ends; its exit code.
  int pump_until_uas_ends(int timeout_ms = 10000);
  void pump_for(int ms);
  std::string sipp_log() const;

 private:
  std::string scenario_for(const std::string& name, const std::string& method);

  SalContext* context_ = nullptr;
  int port_ = -1;
  SalPeerRecord record_;
  testing_support::TempDir dir_;
  testing_support::PeerProcess uas_;
  std::string last_log_;
};

std::string spine_scenario(const std::string& name);
