// The end of a call recording: the two raw files become one WAV file, and are deleted only when
// that file holds all of it.
#include "SipEngine/media/record_file_converter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/support/peer_process.h"
#include "tests/deps/voiceengine/audio_analysis.h"

namespace {

// Both raw files and the WAV header checks use this rate; at 2 bytes a mono sample it gives the
// 32000 bytes per second expected in the header.
constexpr int kRate = 16000;

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Writes headerless 16-bit samples low byte first whatever the host's byte order: 1000, which is
// 0x03E8, goes out as E8 03.
void write_raw(const std::string& path, const std::vector<int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  for (int16_t sample : samples) {
    const char bytes[2] = {static_cast<char>(sample & 0xff), static_cast<char>((sample >> 8) & 0xff)};
    out.write(bytes, 2);
  }
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The caller must make sure that at + 3 is inside the vector. The top byte is widened before its
// shift, because a byte of 0x80 or more shifted by 24 would not fit the int it is promoted to.
uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }

class RecordFileConverterTest : public testing::Test {
 protected:
  std::string base() const { return dir_.file("20140805093015_8001.wav"); }
  // The two files get different tones, so each can be found again in the mix. The division is done
  // in double: 24003 samples are 1.5001875 seconds, where integer division would give 1.
  void write_both(size_t first_samples, size_t second_samples) {
    write_raw(base() + "_in", voice_test::Tone(500, 8000, static_cast<double>(first_samples) / kRate, kRate));
    write_raw(base() + "_out", voice_test::Tone(1200, 8000, static_cast<double>(second_samples) / kRate, kRate));
  }
  testing_support::TempDir dir_{"record-converter"};
};

TEST_F(RecordFileConverterTest, WholeWavReplacesTheRawFiles) {
  // 16000 samples are 100 frames of 160. 24003 are 150 frames and 3 samples over, so the second
  // file is longer and also ends in a partial frame.
  write_both(16000, 24003);
  const RecordConversion conversion = convert_record_file(base().c_str());
  EXPECT_EQ(conversion.result, 0);
  EXPECT_FALSE(exists(base() + "_in"));
  EXPECT_FALSE(exists(base() + "_out"));
  const std::vector<uint8_t> wav = read_bytes(base());
  // A fatal check, because the header reads below index straight into the vector.
  ASSERT_EQ(wav.size(), 44u + 32000u);  // the shorter file: 100 frames
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 bytes of header, plus the samples.
  EXPECT_EQ(le32(wav, 4), 32000u + 36u);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(wav, 16), 16u);
  EXPECT_EQ(le16(wav, 20), 1);  // PCM
  EXPECT_EQ(le16(wav, 22), 1);  // mono
  EXPECT_EQ(le32(wav, 24), 16000u);
  EXPECT_EQ(le32(wav, 28), 32000u);
  EXPECT_EQ(le16(wav, 32), 2);
  EXPECT_EQ(le16(wav, 34), 16);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(le32(wav, 40), 32000u);
  const std::vector<int16_t> mixed = voice_test::ReadWav(base());
  // A WAV made from one raw file alone would fail one of these two checks.
  EXPECT_GT(voice_test::ToneShare(mixed, kRate, 500), 0.3);
  EXPECT_GT(voice_test::ToneShare(mixed, kRate, 1200), 0.3);
}

TEST_F(RecordFileConverterTest, FailedConversionKeepsTheRawFiles) {
  struct Case {
    const char* what;
    bool first, second, wav_blocked;
  };
  for (const Case& c : {Case{"no playout file", true, false, false}, Case{"no microphone file", false, true, false},
                        Case{"WAV file not creatable", true, true, true}}) {
    // A fresh directory for each case keeps raw files left by one case from being found by the
    // next.
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir("record-converter");
    const std::string wav = dir.file("20140805093015_8001.wav");
    if (c.first) write_raw(wav + "_in", std::vector<int16_t>(3200, 1000));
    if (c.second) write_raw(wav + "_out", std::vector<int16_t>(3200, -1000));
    if (c.wav_blocked) {
      // A directory that already has the WAV's name makes opening it for writing fail even for
      // root, whom permission bits would not stop.
      ASSERT_EQ(mkdir(wav.c_str(), 0700), 0);
    }
    const RecordConversion conversion = convert_record_file(wav.c_str());
    EXPECT_EQ(conversion.result, -1);
    EXPECT_EQ(conversion.voice_error, 10016);  // the voice engine's bad-file error
    // Compared with what was there before: a raw file that existed is kept, and a missing one is
    // not created.
    EXPECT_EQ(exists(wav + "_in"), c.first);
    EXPECT_EQ(exists(wav + "_out"), c.second);
  }
}

TEST_F(RecordFileConverterTest, RefusesPathsWithoutRoomForTheRawNames) {
  EXPECT_EQ(convert_record_file(nullptr).result, -1);
  EXPECT_EQ(convert_record_file("").result, -1);
  // One character past the longest base path that is accepted.
  const std::string too_long(kRecordBasePathMax + 1, 'a');
  EXPECT_EQ(convert_record_file(too_long.c_str()).result, -1);
}

}  // namespace
