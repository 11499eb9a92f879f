// The engine log's mask, oRTP's levels mapped into it, and the SIP stack's traces bridged to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <ortp/logging.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"

namespace {

// Shared by all cases because the log handler is a plain function without a user pointer; SetUp
// clears it.
std::vector<std::pair<int, std::string>> lines;

// Formats at once, since args is valid only during the call. Text beyond 511 characters is cut
// off.
void collect(int level, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  lines.emplace_back(level, text);
}

// Turns a variable argument list into the va_list that the bridge takes, as the SIP stack would
// do.
void trace(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  sal_osip_trace_func(__FILE__, __LINE__, static_cast<osip_trace_level_t>(level), format, args);
  va_end(args);
}

// Handler and mask are global to the process, so TearDown puts back no handler and mask 24. Mask
// 31 is 1+2+4+8+16 and lets all five engine levels through.
class EngineLog : public ::testing::Test {
 protected:
  void SetUp() override {
    lines.clear();
    engine_log_set_handler(collect);
    engine_log_set_level_mask(31);
  }
  void TearDown() override {
    engine_log_set_handler(nullptr);
    engine_log_set_level_mask(24);
  }
};

TEST_F(EngineLog, MaskFiltersLevels) {
  // 24 is 8+16, so just error and fatal arrive: two lines out of four calls.
  engine_log_set_level_mask(24);
  engine_debug("debug %d", 1);
  engine_warning("warning");
  engine_error("error %s", "x");
  engine_fatal("fatal");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::make_pair(8, std::string("error x")));
  EXPECT_EQ(lines[1].first, 16);
}

TEST_F(EngineLog, OrtpLevelsAreMapped) {
  engine_log_attach_ortp();
  bctbx_log(nullptr, BCTBX_LOG_DEBUG, "d");
  bctbx_log(nullptr, BCTBX_LOG_TRACE, "t");
  ortp_message("m");
  ortp_warning("w");
  ortp_error("e");
  std::vector<int> levels;
  for (auto& line : lines) levels.push_back(line.first);
  // Debug and trace both become 1; message, warning and error become 2, 4 and 8.
  EXPECT_EQ(levels, (std::vector<int>{1, 1, 2, 4, 8}));
}

// Five calls give four lines: level 0 has no bit to match, even in mask 31. Level 2 arrives as 8,
// 3 as 4, and both 4 and 6 as 2, with trailing CR and LF removed.
TEST_F(EngineLog, StackTracesAreBridged) {
  trace(0, "fatal never passes");
  trace(2, "error line\r\n");
  trace(3, "warning line\n");
  trace(4, "message line");
  trace(6, "x");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::make_pair(8, std::string("error line")));
  EXPECT_EQ(lines[1], std::make_pair(4, std::string("warning line")));
  EXPECT_EQ(lines[2], std::make_pair(2, std::string("message line")));
  EXPECT_EQ(lines[3], std::make_pair(2, std::string("x")));
}

TEST_F(EngineLog, StackTracesNeedTheirLevelBitInTheMask) {
  // Error and fatal only: no stack level number 1 to 7 shares a bit with 24.
  engine_log_set_level_mask(24);
  // The stack's own number is tested, not the engine level it maps to: 2 would be logged as 8,
  // which is in the mask, yet 2 & 24 is 0 and the line is dropped.
  for (int level = 0; level < 8; ++level) trace(level, "line %d", level);
  EXPECT_TRUE(lines.empty());
}

TEST_F(EngineLog, UnknownTransportNameWarns) {
  EXPECT_EQ(sal_transport_from_name("sctp"), SalTransportUDP);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::make_pair(4, std::string("Unknown transport type[sctp], returning UDP")));
}

}  // namespace
