/*
 * Runs the account-server simulator as a child Python process and talks to it through HTTP and
 * through files in a temporary state folder. The constructor writes the seed, starts the process
 * and waits for the port file; the destructor stops it. Afterwards tests steer replies through
 * control.json and read results back from sms.txt and accounts.db. A failed start shows only as a
 * port of 0, so callers check running() first.
 */
#include "account_server_peer.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <sqlite3.h>

namespace app_test {

AccountServerPeer::AccountServerPeer(const nlohmann::json& seed, const std::string& version_name) {
  std::vector<std::string> argv = {"python3", std::string(SOFTPHONE_TESTING_DIR) + "/account_server/account_server.py",
                                   "--state", dir_.path(), "--version-name", version_name};
  if (!seed.is_null()) {
    // The temporary stream is closed at the end of this statement, so the seed is complete on disk
    // before the process starts.
    std::ofstream(dir_.file("seed.json")) << seed.dump();
    argv.insert(argv.end(), {"--seed", dir_.file("seed.json")});
  }
  // No byte-code files written into the source tree.
  if (!process_.start(argv, dir_.file("server.log"), {"PYTHONDONTWRITEBYTECODE=1"})) return;
  // The simulator writes its port once it listens.
  for (int i = 0; i < 200 && process_.running(); ++i) {
    // Polls up to 200 times, 25 ms apart, so about five seconds, and gives up early if the process
    // exits.
    std::ifstream in(dir_.file("port"));
    if (in >> port_ && port_ > 0) return;
    // A failed read may leave another value here, and running() relies on 0 meaning not started.
    port_ = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

AccountServerPeer::~AccountServerPeer() { process_.stop(2000); }

std::string AccountServerPeer::base_url_mode0() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
std::string AccountServerPeer::base_url_mode1() const { return base_url_mode0() + "QVN60/"; }

void AccountServerPeer::set_control(const nlohmann::json& control) {
  // Written under another name and then renamed, so the simulator never reads a half-written
  // control file. A null control becomes an empty object.
  const std::string temp = dir_.file("control.json.tmp");
  std::ofstream(temp) << (control.is_null() ? nlohmann::json::object() : control).dump();
  std::rename(temp.c_str(), dir_.file("control.json").c_str());
}

std::string AccountServerPeer::last_sms_code(const std::string& number) const {
  std::ifstream in(dir_.file("sms.txt"));
  std::string line, code;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string to, text;
    // Later lines overwrite earlier ones, so the newest code for the number wins.
    if (fields >> to >> text && to == number && text.size() == 6) code = text;
  }
  return code;
}

std::vector<std::vector<std::string>> AccountServerPeer::query(const std::string& sql) const {
  std::vector<std::vector<std::string>> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dir_.file("accounts.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
          const unsigned char* text = sqlite3_column_text(statement, c);
          // SQL NULL has no text pointer and becomes an empty string.
          row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
      }
    }
    // Finalizing a null statement does nothing, so this also suits a failed prepare.
    sqlite3_finalize(statement);
  }
  // SQLite can hand out a handle even when opening fails, so the close stands outside the success
  // branch.
  sqlite3_close(db);
  return rows;
}

std::vector<RecordedRequest> AccountServerPeer::requests() const {
  std::vector<RecordedRequest> out;
  // Rowid order puts the oldest request first and the newest last, which callers use through
  // front() and back(). Unparsable headers give a discarded JSON value instead of an exception.
  for (auto& row : query("select method, path, headers, body from requests order by rowid"))
    out.push_back({row[0], row[1], nlohmann::json::parse(row[2], nullptr, false), row[3]});
  return out;
}

}  // namespace app_test
