#pragma once
// The account-server simulator (testing/account_server) as a test peer: started on a free
// 127.0.0.1 port with its own state folder, stopped by its pid.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/support/peer_process.h"

namespace app_test {

struct RecordedRequest {
  std::string method;
  std::string path;
  nlohmann::json headers;
  std::string body;
};

class AccountServerPeer {
 public:
  // `seed`: accounts, cards, calls and payments (see the simulator's seed format).
  explicit AccountServerPeer(const nlohmann::json& seed = {}, const std::string& version_name = "1.0");
  ~AccountServerPeer();

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  std::string base_url_mode0() const;  // "http://127.0.0.1:<port>/"
  std::string base_url_mode1() const;  // "http://127.0.0.1:<port>/QVN60/"

  // Writes the control file the simulator reads before each request.
  void set_control(const nlohmann::json& control);
  // The latest SMS code sent to the number, "" when none.
  std::string last_sms_code(const std::string& number) const;
  std::vector<RecordedRequest> requests() const;
  // Rows of a query on the simulator's database, each column as text.
  std::vector<std::vector<std::string>> query(const std::string& sql) const;

  const std::string& state_dir() const { return dir_.path(); }
  std::string log() const { return process_.log(); }

 private:
  testing_support::TempDir dir_{"account-server"};
  testing_support::PeerProcess process_;
  int port_ = 0;
};

}  // namespace app_test
