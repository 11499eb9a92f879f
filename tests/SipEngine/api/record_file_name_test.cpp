// Names of call recordings: start time and peer in either order, peer names from the far end
// that cannot leave the recordings folder or make a file name too long, and a counter for a name
// an earlier recording holds.
#include "SipEngine/api/record_file_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <fstream>
#include <string>

#include "SipEngine/media/record_file_converter.h"
#include "testing/support/peer_process.h"

namespace {

// 2014-08-05 09:30:15 on this machine's clock.
int64_t local_start_time() {
  struct tm local {};
  // struct tm counts years from 1900 and months from 0, so month 7 is August.
  local.tm_year = 2014 - 1900;
  local.tm_mon = 7;
  local.tm_mday = 5;
  local.tm_hour = 9;
  local.tm_min = 30;
  local.tm_sec = 15;
  // -1 lets mktime() find out whether daylight saving time applies on that date. A fixed 0 would
  // shift the hour in zones that have it, and the names expected below would no longer say 093015.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

TEST(RecordFileName, TimeAndPeerInEitherOrder) {
  EXPECT_EQ(record_file_path("F", 0, local_start_time(), "8001"), "F/20140805093015_8001.wav");
  EXPECT_EQ(record_file_path("F", 1, local_start_time(), "8001"), "F/8001_20140805093015.wav");
  // Order 1 puts the peer first. An unknown order such as 7 falls back to the time first, as with
  // 0.
  EXPECT_EQ(record_file_path("F", 7, local_start_time(), "8001"), "F/20140805093015_8001.wav");
}

TEST(RecordFileName, PeerNamesStayPlainFileNames) {
  struct Case {
    const char* user;
    const char* name;
  };
  // Replacement goes byte by byte: the six characters of "../../" give six underscores, and one
  // character of three UTF-8 bytes gives three.
  for (const Case& c : {Case{"8001", "8001"}, Case{"alice-b_2", "alice-b_2"}, Case{"../../etc/x", "______etc_x"},
                        Case{"/tmp/x", "_tmp_x"}, Case{"a.wav", "a_wav"}, Case{"..", "__"},
                        Case{"a\\b c", "a_b_c"}, Case{"\xe5\xbc\xa0", "___"}, Case{"", ""}}) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(record_peer_name(c.user), c.name);
  }
  EXPECT_EQ(record_peer_name(nullptr), "");
  EXPECT_EQ(record_file_path("/rec", 1, local_start_time(), "../../x"), "/rec/______x_20140805093015.wav");
}

TEST(RecordFileName, NoPathWithoutAFolderOrRoomForTheRawFiles) {
  EXPECT_EQ(record_file_path(nullptr, 0, local_start_time(), "8001"), "");
  const std::string name_length = "/20140805093015_8001.wav";
  // The name part has 24 characters, so this folder makes the path exactly kRecordBasePathMax
  // long, which is still accepted. One more character gives an empty path.
  const std::string fits(kRecordBasePathMax - name_length.size(), 'f');
  EXPECT_EQ(record_file_path(fits.c_str(), 0, local_start_time(), "8001"), fits + name_length);
  EXPECT_EQ(record_file_path((fits + "f").c_str(), 0, local_start_time(), "8001"), "");
}

// Every file of a recording keeps within the file system's name length: the raw files' suffixes
// and the last counter included. Only the peer's part is cut, never the time.
TEST(RecordFileName, LongPeerNamesAreCutSoEveryFileFits) {
  for (size_t length : {size_t{100}, size_t{227}, size_t{228}, size_t{300}, size_t{5000}}) {
    for (int order : {0, 1}) {
      SCOPED_TRACE(std::to_string(length) + " order " + std::to_string(order));
      const std::string user(length, '8');
      const std::string path = record_file_path("F", order, local_start_time(), user.c_str(), 9999);
      ASSERT_FALSE(path.empty());
      const std::string name = path.substr(2);
      EXPECT_LE(name.size() + 4, static_cast<size_t>(NAME_MAX)) << name;  // name + "_out"
      EXPECT_NE(name.find("20140805093015"), std::string::npos);
      EXPECT_NE(name.find("_9999.wav"), std::string::npos);
      const std::string plain = record_file_path("F", order, local_start_time(), user.c_str());
      EXPECT_NE(plain.find(std::string(std::min<size_t>(length, 227), '8')), std::string::npos) << plain;
    }
  }
}

TEST(RecordFileName, TakenNamesGetACounterWhicheverFileHoldsThem) {
  testing_support::TempDir dir("record-names");
  const char* folder = dir.path().c_str();
  const std::string first = dir.path() + "/20140805093015_8001.wav";
  EXPECT_EQ(record_file_take_path(folder, 0, local_start_time(), "8001"), first);
  std::ifstream made(first + "_in");
  EXPECT_TRUE(made.good()) << "the name is held from the start";
  // Held by a recording still running, by a converted one, and by one whose conversion failed.
  EXPECT_EQ(record_file_take_path(folder, 0, local_start_time(), "8001"), dir.path() + "/20140805093015_8001_2.wav");
  std::ofstream(dir.path() + "/20140805093015_8001_3.wav") << "RIFF";
  std::ofstream(dir.path() + "/20140805093015_8001_4.wav_out") << "";
  EXPECT_EQ(record_file_take_path(folder, 0, local_start_time(), "8001"), dir.path() + "/20140805093015_8001_5.wav");
  EXPECT_EQ(record_file_take_path(folder, 1, local_start_time(), "8001"), dir.path() + "/8001_20140805093015.wav");
}

}  // namespace
