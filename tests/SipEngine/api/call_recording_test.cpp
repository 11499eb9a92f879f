// A recorded call between two engines, each in its own process: the WAV file that the recording
// side leaves once the conversion ends (its header, its length, both voices in it), a far-end
// user name that cannot leave the recordings folder, and a failed conversion that keeps the raw
// files.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "testing/support/files.h"
#include "testing/support/peer_process.h"
#include "testing/support/ports.h"

#ifndef RECORDING_PEER_PATH
#error "RECORDING_PEER_PATH names the recording_peer program"
#endif

namespace {

using testing_support::PeerProcess;

constexpr int kOwnTone = 600;   // the recording side's microphone
constexpr int kPeerTone = 1400;  // what the far side sends
constexpr int kOffTone = 2500;   // neither side
constexpr int kTalkMs = 2500;
constexpr int kPeerTimeoutMs = 30000;
constexpr long long kWavHeader = 44;
constexpr long long kFrameBytes = 320;

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int16_t sample_at(const std::vector<uint8_t>& bytes, size_t index) {
  return static_cast<int16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

bool has_line(const PeerProcess& peer, const std::string& line) {
  return ("\n" + peer.log()).find("\n" + line + "\n") != std::string::npos;
}

class CallRecordingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(folder().c_str(), 0700), 0);
    ASSERT_EQ(mkdir(kept().c_str(), 0700), 0);
    for (int tone : {kOwnTone, kPeerTone})
      ASSERT_EQ(testing_support::run_to_completion({"sox", "-n", "-r", "16000", "-b", "16", "-c", "1", tone_file(tone),
                                                   "synth", "2", "sine", std::to_string(tone), "vol", "0.3"},
                                                  dir_.file("sox-" + std::to_string(tone) + ".log"), 10000),
                0);
  }

  std::string folder() const { return dir_.file("recordings"); }
  std::string kept() const { return dir_.file("kept"); }
  std::string tone_file(int tone) const { return dir_.file("tone-" + std::to_string(tone) + ".wav"); }

  // The recording side calls the user at the far side and records the call; or, when it answers,
  // the far side calls it.
  void start_call(const std::string& user, const std::vector<std::string>& recording_options,
                  bool recorder_calls = true) {
    std::vector<std::string> recording = {"--record", folder(), "--talk-ms", std::to_string(kTalkMs)};
    recording.insert(recording.end(), recording_options.begin(), recording_options.end());
    const int answer_port = testing_support::free_udp_port();
    std::vector<std::string> answering = {RECORDING_PEER_PATH, "--sip-port", std::to_string(answer_port), "--tone",
                                          tone_file(recorder_calls ? kPeerTone : kOwnTone)};
    if (!recorder_calls) answering.insert(answering.end(), recording.begin(), recording.end());
    PeerProcess& answerer = recorder_calls ? far_ : recorder_;
    ASSERT_TRUE(answerer.start(answering, dir_.file("answerer.log")));
    ASSERT_TRUE(testing_support::wait_udp_bound_by(answerer.pid(), answer_port, 5000));
    std::vector<std::string> calling = {RECORDING_PEER_PATH, "--sip-port", std::to_string(testing_support::free_udp_port()),
                                        "--tone", tone_file(recorder_calls ? kOwnTone : kPeerTone), "--call",
                                        "sip:" + user + "@127.0.0.1:" + std::to_string(answer_port)};
    if (recorder_calls) calling.insert(calling.end(), recording.begin(), recording.end());
    ASSERT_TRUE((recorder_calls ? recorder_ : far_).start(calling, dir_.file("caller.log")));
  }

  // The raw files while the call runs: names ending "_in" and "_out" in the folder.
  bool wait_raw_files(std::string* in, std::string* out) {
    for (int waited = 0; waited < 10000; waited += 20) {
      for (const std::string& name : folder_entries(folder())) {
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "_in") == 0) *in = name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "_out") == 0) *out = name;
      }
      if (!in->empty() && !out->empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // RMS amplitude of the file within 60 Hz of a frequency, measured by sox.
  double band_rms(const std::string& wav, int frequency) {
    const std::string log = dir_.file("band-" + std::to_string(frequency) + ".log");
    const std::string band = std::to_string(frequency - 60) + "-" + std::to_string(frequency + 60);
    if (testing_support::run_to_completion({"sox", wav, "-n", "sinc", band, "stat"}, log, 10000) != 0) return -1;
    std::smatch match;
    const std::string text = testing_support::read_file(log);
    if (!std::regex_search(text, match, std::regex("RMS +amplitude: +([0-9.]+)"))) return -1;
    return std::stod(match[1]);
  }

  std::string sox_info(const std::string& wav, const std::string& option) {
    const std::string log = dir_.file("soxi" + option + ".log");
    testing_support::run_to_completion({"soxi", option, wav}, log, 10000);
    std::ifstream in(log);
    std::string value;
    in >> value;
    return value;
  }

  testing_support::TempDir dir_{"call-recording"};
  PeerProcess far_;
  PeerProcess recorder_;
};

// The call ends without StopRecording: its end stops the recording. Hard links keep the raw
// files' data after the conversion deletes them, so the WAV file can be checked against them.
TEST_F(CallRecordingTest, WavFileHoldsBothVoicesOfTheShorterRawFile) {
  start_call("1002", {});
  std::string in, out;
  ASSERT_TRUE(wait_raw_files(&in, &out)) << recorder_.log();
  ASSERT_EQ(link((folder() + "/" + in).c_str(), (kept() + "/in").c_str()), 0);
  ASSERT_EQ(link((folder() + "/" + out).c_str(), (kept() + "/out").c_str()), 0);
  ASSERT_EQ(recorder_.wait(kPeerTimeoutMs), 0) << recorder_.log();

  const std::string name = in.substr(0, in.size() - 3);
  EXPECT_TRUE(std::regex_match(name, std::regex("[0-9]{14}_1002\\.wav"))) << name;
  const std::string wav = folder() + "/" + name;
  EXPECT_TRUE(has_line(recorder_, "start_recording 0 again 0 recording 1")) << recorder_.log();
  EXPECT_TRUE(has_line(recorder_, "log 2 Convert record file " + wav)) << recorder_.log();
  EXPECT_TRUE(has_line(recorder_, "report record_file=" + wav)) << recorder_.log();
  EXPECT_EQ(folder_entries(folder()), std::vector<std::string>{name});

  EXPECT_EQ(sox_info(wav, "-r"), "16000");
  EXPECT_EQ(sox_info(wav, "-c"), "1");
  EXPECT_EQ(sox_info(wav, "-b"), "16");
  const std::vector<uint8_t> first = read_bytes(kept() + "/in"), second = read_bytes(kept() + "/out");
  const std::vector<uint8_t> mixed = read_bytes(wav);
  const long long frames = static_cast<long long>(std::min(first.size(), second.size())) / kFrameBytes;
  ASSERT_GT(frames, 100);  // more than a second of talk
  ASSERT_EQ(static_cast<long long>(mixed.size()), kWavHeader + frames * kFrameBytes);
  const std::vector<uint8_t> samples(mixed.begin() + kWavHeader, mixed.end());
  size_t mismatches = 0;
  for (size_t i = 0; i < samples.size() / 2; ++i)
    if (sample_at(samples, i) != std::clamp(sample_at(first, i) + sample_at(second, i), -32768, 32767)) ++mismatches;
  EXPECT_EQ(mismatches, 0u);

  const double off = band_rms(wav, kOffTone);
  ASSERT_GE(off, 0);
  EXPECT_GT(band_rms(wav, kOwnTone), 0.01);
  EXPECT_GT(band_rms(wav, kPeerTone), 0.01);
  EXPECT_GT(band_rms(wav, kOwnTone), 20 * off);
  EXPECT_GT(band_rms(wav, kPeerTone), 20 * off);
  EXPECT_EQ(far_.wait(kPeerTimeoutMs), 0) << far_.log();
}

// An incoming call is named after its caller: the far side places it as "guest".
TEST_F(CallRecordingTest, IncomingCallIsNamedAfterTheCaller) {
  start_call("1002", {"--stop-recording"}, false);
  ASSERT_EQ(recorder_.wait(kPeerTimeoutMs), 0) << recorder_.log();
  const std::vector<std::string> names = folder_entries(folder());
  ASSERT_EQ(names.size(), 1u) << recorder_.log();
  EXPECT_TRUE(std::regex_match(names[0], std::regex("[0-9]{14}_guest\\.wav"))) << names[0];
  EXPECT_TRUE(has_line(recorder_, "report record_file=" + folder() + "/" + names[0])) << recorder_.log();
  EXPECT_GT(band_rms(folder() + "/" + names[0], kOwnTone), 0.01);
  EXPECT_GT(band_rms(folder() + "/" + names[0], kPeerTone), 0.01);
}

// Terminate during a recorded call: the media engine goes, the conversion it started still ends.
TEST_F(CallRecordingTest, ConversionOutlivesTheEngine) {
  start_call("1002", {"--terminate"});
  ASSERT_EQ(recorder_.wait(kPeerTimeoutMs), 0) << recorder_.log();
  EXPECT_TRUE(has_line(recorder_, "terminate 0")) << recorder_.log();
  const std::vector<std::string> names = folder_entries(folder());
  ASSERT_EQ(names.size(), 1u) << recorder_.log();
  EXPECT_TRUE(std::regex_match(names[0], std::regex("[0-9]{14}_1002\\.wav"))) << names[0];
  EXPECT_GT(band_rms(folder() + "/" + names[0], kOwnTone), 0.01);
  EXPECT_GT(band_rms(folder() + "/" + names[0], kPeerTone), 0.01) << recorder_.log() << "\n=====FAR\n" << far_.log();
}

TEST_F(CallRecordingTest, HostilePeerNameStaysInTheFolder) {
  start_call("..%2F..%2F.evil", {"--order", "1", "--stop-recording"});
  ASSERT_EQ(recorder_.wait(kPeerTimeoutMs), 0) << recorder_.log();
  EXPECT_TRUE(has_line(recorder_, "stop_recording 0 again -1 recording 0")) << recorder_.log();
  // One conversion only: a second stop starts none.
  const std::string log = recorder_.log();
  EXPECT_EQ(log.find("Convert record file"), log.rfind("Convert record file"));
  const std::vector<std::string> names = folder_entries(folder());
  ASSERT_EQ(names.size(), 1u) << recorder_.log();
  EXPECT_TRUE(std::regex_match(names[0], std::regex("_______evil_[0-9]{14}\\.wav"))) << names[0];
  // Unchanged, the name would have put the file two folders up.
  const std::string parent = dir_.path().substr(0, dir_.path().rfind('/'));
  for (const std::string& above : {dir_.path(), parent})
    for (const std::string& entry : folder_entries(above)) EXPECT_EQ(entry.find("evil"), std::string::npos) << entry;
}

TEST_F(CallRecordingTest, FailedConversionKeepsTheRawFiles) {
  start_call("1002", {"--stop-recording"});
  std::string in, out;
  ASSERT_TRUE(wait_raw_files(&in, &out)) << recorder_.log();
  // The playout recording goes on into the removed file: the conversion then finds no second file.
  ASSERT_EQ(unlink((folder() + "/" + out).c_str()), 0);
  ASSERT_EQ(recorder_.wait(kPeerTimeoutMs), 0) << recorder_.log();
  const std::string wav = folder() + "/" + in.substr(0, in.size() - 3);
  EXPECT_TRUE(has_line(recorder_, "log 8 Convert record file " + wav +
                                      " failed (voice engine error 10016): raw files kept"))
      << recorder_.log();
  EXPECT_EQ(folder_entries(folder()), std::vector<std::string>{in});
}

}  // namespace
