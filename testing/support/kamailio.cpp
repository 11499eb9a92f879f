/*
 * Turns a configuration template into a running kamailio. start() checks the options, fills the
 * template's @...@ marks, writes the result into a fresh folder and launches the program, going on
 * to another port when the first is not bound in time. The same folder holds the log, the pid file
 * and the control socket, so bindings() can only be called after start() has made it.
 */
#include "testing/support/kamailio.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/files.h"
#include "testing/support/ports.h"

namespace testing_support {
namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the mark itself
  // cannot loop for ever.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Texts that go into the configuration between quotes or into a pattern.
bool plain(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

std::string user_table(const KamailioOptions& options) {
  std::map<std::string, std::string> users = options.users;
  if (users.empty()) users = {{"1001", "pw1001"}, {"1002", "pw1002"}, {"1003", "pw1003"}};
  std::string table;
  // User 1001 with password pw1001 gives: if ($au == "1001") $var(pw) = "pw1001";
  for (const auto& [user, password] : users)
    table += "    if ($au == \"" + user + "\") $var(pw) = \"" + password + "\";\n";
  return table;
}

// Prefixes "50" and "30" give the pattern ^(50|30)([0-9]{5}|[0-9]{11})$ and strip(2), so 5012345
// becomes 12345. The one strip length comes from the first prefix, which is why usable() refuses
// prefixes of unequal length.
std::string prefix_stripping(const KamailioOptions& options) {
  std::string alternatives;
  for (const std::string& prefix : options.strip_prefixes) alternatives += (alternatives.empty() ? "" : "|") + prefix;
  if (alternatives.empty()) return "";
  return "    if ($rU =~ \"^(" + alternatives + ")([0-9]{5}|[0-9]{11})$\") strip(" +
         std::to_string(options.strip_prefixes.front().size()) + ");\n";
}

// An absolute path of letters, digits and "/._-", which goes into the configuration between quotes.
bool plain_path(const std::string& path) {
  return path.size() > 1 && path[0] == '/' && std::all_of(path.begin(), path.end(), [](unsigned char c) {
           return std::isalnum(c) || std::strchr("/._-", c);
         });
}

bool usable(const KamailioOptions& options) {
  if (!options.accounts_db.empty() && !plain_path(options.accounts_db)) return false;
  for (const auto& [user, password] : options.users)
    if (!plain(user) || !plain(password)) return false;
  for (const std::string& prefix : options.strip_prefixes)
    if (!plain(prefix) || prefix.size() != options.strip_prefixes.front().size()) return false;
  return true;
}

}  // namespace

std::string testing_file(const std::string& relative) {
  return std::string(SOFTPHONE_TESTING_DIR) + "/" + relative;
}

std::string Kamailio::bindings() const {
  const std::string out = dir_->file("bindings.txt");
  run_to_completion({"kamcmd", "-s", "unix:" + dir_->file("control"), "ul.dump"}, out, 5000);
  return read_file(out);
}

bool Kamailio::start(const KamailioOptions& options) {
  dir_ = std::make_unique<TempDir>("kamailio");
  listen_address_ = options.address;
  const std::string cfg = read_file(testing_file("kamailio/registrar.cfg"));
  // read_file() gives an empty text for a missing template, so that case ends here too.
  if (cfg.empty() || !usable(options)) return false;

  // A port found free is not reserved and another process can take it before kamailio binds it,
  // hence up to three attempts, each with a new port and a rewritten configuration.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = free_udp_port();
    std::string text = cfg;
    replace_all(text, "@PORT@", std::to_string(port_));
    replace_all(text, "@ADDRESS@", options.address);
    // The control socket serves kamcmd.
    replace_all(text, "@EXTRA_MODPARAMS@",
                (options.qop_auth ? "modparam(\"auth\", \"qop\", \"auth\")\n" : "") + options.extra_modparams +
                    "\nloadmodule \"ctl.so\"\nmodparam(\"ctl\", \"binrpc\", \"unix:" + dir_->file("control") + "\")\n");
    replace_all(text, "@USERS@", user_table(options));
    replace_all(text, "@ACCOUNTS_DB@", options.accounts_db);
    replace_all(text, "@STRIP_PREFIXES@", prefix_stripping(options));
    // Flag 1 asks the challenge for qop="auth".
    replace_all(text, "@CHALLENGE_FLAGS@", options.qop_auth ? "1" : "0");
    const std::string cfg_path = dir_->file("kamailio.cfg");
    std::ofstream(cfg_path) << text;
    const std::string run = dir_->file("run");
    mkdir(run.c_str(), 0777);
    // The umask can take bits off the mode given to mkdir, and kamailio may write here as nobody,
    // so the mode is set again.
    chmod(run.c_str(), 0777);

    std::vector<std::string> argv = options.run_in;
    argv.insert(argv.end(), {"kamailio", "-f", cfg_path, "-DD", "-E", "-Y", run, "-P", run + "/kamailio.pid", "-w",
                             dir_->path(), "-m", "64", "-M", "8"});
    if (!options.accounts_db.empty()) argv.insert(argv.end(), {"-A", "WITH_ACCOUNTS_DB"});
    if (geteuid() == 0) argv.insert(argv.end(), {"-u", "nobody", "-g", "nogroup"});
    // A program that cannot be launched at all would not be helped by another port, so there is no
    // further attempt.
    if (!process_.start(argv, dir_->file("kamailio.log"))) return false;
    if (wait_udp_bound_by(process_.pid(), port_, 10000)) return true;
    process_.stop();
  }
  return false;
}

void Kamailio::stop() { process_.stop(); }

}  // namespace testing_support
