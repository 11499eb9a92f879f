/*
 * Runs a private pulseaudio process in a fresh temporary folder and waits for its socket path to
 * appear before reporting that it started.
 */
#include "tests/platform/audio/pulse_server.h"

#include <sys/stat.h>
#include <unistd.h>

namespace audio_test {

bool PulseServer::start() {
  dir_ = std::make_unique<testing_support::TempDir>("pulse-server");
  const std::string runtime = dir_->file("run");
  const std::string home = dir_->file("home");
  mkdir(runtime.c_str(), 0700);
  mkdir(home.c_str(), 0700);
  socket_ = dir_->file("native");
  // -n skips the default script, so only the modules named here are loaded.
  const bool started = process_.start(
      {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
       "--log-target=stderr", "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_, "-L",
       "module-null-sink sink_name=null rate=16000 channels=1", "-L", "module-always-sink"},
      dir_->file("pulseaudio.log"), {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + home});
  if (!started) return false;
  // At most 500 waits of 10 ms, about 5 s; a server that exits early ends the wait at once.
  for (int i = 0; i < 500; ++i) {
    if (access(socket_.c_str(), F_OK) == 0) return true;
    if (process_.wait(0) != -1) return false;  // it ended
    usleep(10000);
  }
  return false;
}

}  // namespace audio_test
