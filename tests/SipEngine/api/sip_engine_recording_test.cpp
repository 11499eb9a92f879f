// The facade's recording operations: nothing to record without a call; calls of one second that
// each keep their own recording; a far-end name too long for a file name.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/core/network_utils.h"
#include "platform/foundation/clock.h"
#include "testing/support/peer_process.h"
#include "tests/SipEngine/api/facade_call.h"

namespace {

// Asks an engine to start, query and stop a recording, once before Init and once after it, with no
// call in either round. The folder exists, so its path is not the reason for the -1 that
// StartRecording returns.
TEST(SipEngineRecording, NothingToRecordWithoutACall) {
  route_probe_set_addresses("127.0.0.1", "::1");
  testing_support::TempDir folder("recordings");
  SipEngine* engine = CreateSipEngine();
  for (bool initialised : {false, true}) {
    SCOPED_TRACE(initialised ? "after Init" : "before Init");
    if (initialised) {
      ASSERT_EQ(engine->Init(), 0);
    }
    EXPECT_EQ(engine->StartRecording(folder.path().c_str(), 0), -1);
    EXPECT_FALSE(engine->IsRecording());
    EXPECT_EQ(engine->StopRecording(0, 0, 0), -1);
  }
  engine->Terminate();
  DeleteSipEngine(engine);
}

bool exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

class RecordedCall : public FacadeCall {
 protected:
  void TearDown() override {
    wait_for_conversions();
    FacadeCall::TearDown();
    platform::clock_use_real();
  }
  // A call to the callee with its audio channel made, recorded, then hung up: the channel's end
  // ends the recording. The record file its report names.
  std::string record_call(const std::string& callee) {
    make_call(MediaAudio, callee);
    ProviderChannel* audio = call_get_channel(call_, MediaAudio);
    audio->ops->create(audio);
    EXPECT_EQ(engine_->StartRecording(folder_.path().c_str(), 0), 0);
    EXPECT_TRUE(engine_->IsRecording());
    terminate_call(core_, call_);
    call_ = nullptr;
    return observer_.reports.empty() ? "" : observer_.reports.back().record_file;
  }
  // The conversion threads are done once no raw file is left, or after a few seconds.
  void wait_for_conversions() {
    for (int waited = 0; waited < 5000 && raw_files_left(); waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool raw_files_left() const {
    bool left = false;
    if (DIR* dir = opendir(folder_.path().c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        left = left || name.ends_with("_in") || name.ends_with("_out");
      }
      closedir(dir);
    }
    return left;
  }

  testing_support::TempDir folder_{"recordings"};
};

// 200 short calls in a row once left 80 files: names of one second overwrote each other.
TEST_F(RecordedCall, CallsOfOneSecondEachKeepTheirRecording) {
  platform::clock_use_virtual();
  const std::string first = record_call("sip:8001@127.0.0.1");
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(first.ends_with("_8001.wav")) << first;
  const std::string stem = first.substr(0, first.size() - 4);
  EXPECT_EQ(record_call("sip:8001@127.0.0.1"), stem + "_2.wav");
  EXPECT_EQ(record_call("sip:8001@127.0.0.1"), stem + "_3.wav");
  for (const std::string& path : {first, stem + "_2.wav", stem + "_3.wav"})
    EXPECT_TRUE(exists(path) || exists(path + "_in")) << path;
}

TEST_F(RecordedCall, FarEndNameTooLongForAFileNameIsShortened) {
  const std::string path = record_call("sip:" + std::string(300, '8') + "@127.0.0.1");
  ASSERT_FALSE(path.empty());
  const std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_LE(name.size() + 4, static_cast<size_t>(NAME_MAX)) << name;
  EXPECT_TRUE(exists(path) || exists(path + "_in")) << path;
}

}  // namespace
