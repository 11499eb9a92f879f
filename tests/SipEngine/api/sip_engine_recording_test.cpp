// The facade's recording operations without a call: nothing to record, nothing to stop.
#include <gtest/gtest.h>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/core/network_utils.h"
#include "testing/support/peer_process.h"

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

}  // namespace
