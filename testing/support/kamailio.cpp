#include "testing/support/kamailio.h"

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/ports.h"

namespace testing_support {
namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string testing_file(const std::string& relative) {
  return std::string(SOFTPHONE_TESTING_DIR) + "/" + relative;
}

std::string Kamailio::bindings() const {
  const std::string out = dir_->file("bindings.txt");
  run_to_completion({"kamcmd", "-s", "unix:" + dir_->file("control"), "ul.dump"}, out, 5000);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Kamailio::start(const KamailioOptions& options) {
  dir_ = std::make_unique<TempDir>("kamailio");
  listen_address_ = options.address;
  std::ifstream in(testing_file("kamailio/registrar.cfg"));
  std::stringstream ss;
  ss << in.rdbuf();
  std::string cfg = ss.str();
  if (cfg.empty()) return false;

  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = free_udp_port();
    std::string text = cfg;
    replace_all(text, "@PORT@", std::to_string(port_));
    replace_all(text, "@ADDRESS@", options.address);
    // One line: the placeholder also stands in a comment. The control socket serves kamcmd.
    replace_all(text, "@EXTRA_MODPARAMS@",
                std::string(options.qop_auth ? "modparam(\"auth\", \"qop\", \"auth\") " : "") +
                    "loadmodule \"ctl.so\" modparam(\"ctl\", \"binrpc\", \"unix:" + dir_->file("control") + "\")");
    // Flag 1 asks the challenge for qop="auth".
    replace_all(text, "@CHALLENGE_FLAGS@", options.qop_auth ? "1" : "0");
    const std::string cfg_path = dir_->file("kamailio.cfg");
    std::ofstream(cfg_path) << text;
    const std::string run = dir_->file("run");
    mkdir(run.c_str(), 0777);
    chmod(run.c_str(), 0777);

    std::vector<std::string> argv = options.run_in;
    argv.insert(argv.end(), {"kamailio", "-f", cfg_path, "-DD", "-E", "-Y", run, "-P", run + "/kamailio.pid", "-w",
                             dir_->path(), "-m", "64", "-M", "8"});
    if (geteuid() == 0) argv.insert(argv.end(), {"-u", "nobody", "-g", "nogroup"});
    if (!process_.start(argv, dir_->file("kamailio.log"))) return false;
    if (wait_udp_bound_by(process_.pid(), port_, 10000)) return true;
    process_.stop();
  }
  return false;
}

void Kamailio::stop() { process_.stop(); }

}  // namespace testing_support
