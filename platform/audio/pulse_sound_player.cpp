/*
 * Plays queued clips one at a time on a worker thread, each over a blocking PulseAudio connection
 * of its own. Play adds to the queue and wakes the worker, which takes a clip under the mutex and
 * plays it with the mutex released, so callers never wait for a sound to finish.
 */
#include "platform/audio/pulse_sound_player.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/audio/music_player.h"

namespace platform::audio {
namespace {

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

std::vector<int16_t> Scaled(const std::vector<int16_t>& samples, float volume) {
  std::vector<int16_t> out(samples.size());
  std::transform(samples.begin(), samples.end(), out.begin(),
                 [volume](int16_t s) { return static_cast<int16_t>(std::lround(s * volume)); });
  return out;
}

}  // namespace

PulseSoundPlayer::PulseSoundPlayer(std::string server, std::string sink, std::string client_name)
    : server_(std::move(server)), sink_(std::move(sink)), client_name_(std::move(client_name)) {}

PulseSoundPlayer::~PulseSoundPlayer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Waits for the clip being played to finish; those still queued are dropped, since Run checks
  // stopping_ first.
  if (thread_.joinable()) thread_.join();
}

void PulseSoundPlayer::Play(SoundClip clip) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(clip));
    // Started under the mutex, so simultaneous first calls cannot create two threads.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_all();
}

void PulseSoundPlayer::Run() {
  pthread_setname_np(pthread_self(), "pulse_sounds");
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const SoundClip clip = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    PlayNow(clip);
    lock.lock();
  }
}

// A key tone that cannot be played is not worth more than a line on standard error.
void PulseSoundPlayer::PlayNow(const SoundClip& clip) const {
  const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(clip.sample_rate), 1};
  int error = 0;
  pa_simple* stream = pa_simple_new(OrNull(server_), client_name_.c_str(), PA_STREAM_PLAYBACK, OrNull(sink_),
                                    clip.name.c_str(), &spec, nullptr, nullptr, &error);
  if (!stream) {
    std::fprintf(stderr, "cannot play %s: %s\n", clip.name.c_str(), pa_strerror(error));
    return;
  }
  // Both volumes multiply: 0.5 and 0.5 turn a sample of 1000 into 250. The music volume is read
  // once per clip, so a later change affects the next one.
  const std::vector<int16_t> samples = Scaled(clip.samples, clip.volume * MusicPlayer::application().volume());
  // Draining waits until the server has played everything; freeing the stream at once would cut
  // off the end.
  if (pa_simple_write(stream, samples.data(), samples.size() * sizeof(int16_t), &error) < 0 ||
      pa_simple_drain(stream, &error) < 0)
    std::fprintf(stderr, "cannot play %s: %s\n", clip.name.c_str(), pa_strerror(error));
  pa_simple_free(stream);
}

}  // namespace platform::audio
