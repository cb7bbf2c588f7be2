// The standalone output and MIDI input of the Zorerodov II library.
#include "zorerodov/live.h"
#include "zorerodov/state.h"

#include "platform/audio/device.hpp"
#include "platform/midi/midi.hpp"
#include "platform/threads/thread_policy.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace live {

namespace {

constexpr const char* kMidiName = "Riraradev AV Uzu";
constexpr size_t kMaxBlock = 8192;

// Created once, kept until the process ends.
struct Standalone {
  std::shared_ptr<platform::audio::Host> host;
  std::unique_ptr<platform::audio::Stream> stream;
  std::unique_ptr<platform::midi::Client> midi;
  std::vector<std::unique_ptr<platform::midi::Input>> inputs;
  std::unique_ptr<platform::midi::Input> destination;
  std::vector<float> left = std::vector<float>(kMaxBlock), right = std::vector<float>(kMaxBlock);
};
Standalone& standalone() {
  static Standalone* s = new Standalone;
  return *s;
}

// The read callback of the MIDI inputs and the virtual destination: the
// platform hands each message's bytes, queued as pushMidi queues them.
void onPackets(const uint8_t* bytes, size_t n) { pushMidi(bytes, n); }

bool open_output(Standalone& s, const platform::audio::Device& d, uint32_t io) {
  platform::audio::StreamConfig c;
  c.channels = 2;
  c.rate = d.rate > 0 ? uint32_t(d.rate) : 48000;
  c.frames = io;
  const double rate = c.rate;
  static const bool silent = std::getenv("SN_SILENT") != nullptr;
  auto data = [&s, rate](float* out, size_t frames, size_t channels, uint64_t, uint64_t) {
    for (size_t done = 0; done < frames;) {
      const size_t n = std::min(frames - done, kMaxBlock);
      pull(s.left.data(), s.right.data(), uint32_t(n), rate);
      for (size_t i = 0; i < n; ++i)
        for (size_t ch = 0; ch < channels; ++ch)
          out[(done + i) * channels + ch] = silent ? 0.f : (ch & 1 ? s.right[i] : s.left[i]);
      done += n;
    }
  };
  std::string error;
  auto stream = s.host->open_output(d, c, data, [](const std::string&, bool) {}, &error);
  if (!stream) {
    std::fprintf(stderr, "live: format refused\n");
    return false;
  }
  if (stream->play()) {
    std::fprintf(stderr, "live: cannot start output\n");
    return false;
  }
  s.stream = std::move(stream);
  std::printf("live: buffer %u frames (%.1f ms) ahead, device I/O buffer %u frames\n", g_target.load(),
              g_target.load() / kOutputRate * 1000, io);
  // The platform's streams tell no safety offset or device and stream
  // latencies: they count 0.
  std::printf("live: output device at %.0f Hz adds %.1f ms (I/O buffer %u + safety %u + device %u + stream %u frames)\n",
              rate, io / rate * 1000, io, 0u, 0u, 0u);
  // The platform's audio devices offer no workgroup to join.
  std::printf("live: audio workgroup %s\n", "not available");
  return true;
}

}  // namespace

bool startAudio() {
  if (g_lib) return true;
  Standalone& s = standalone();
  if (const char* b = std::getenv("SN_BUFFER")) g_target = uint32_t(std::atoi(b));
  const char* io = std::getenv("SN_IOFRAMES");
  const uint32_t frames = io ? uint32_t(std::atoi(io)) : 64;
  // Every device in the platform's order, its default output first, the
  // null device last: a machine without sound hardware still runs.
  s.host = platform::audio::host(platform::audio::Kind::Auto);
  std::vector<platform::audio::Device> devices = s.host ? s.host->devices() : std::vector<platform::audio::Device>{};
  if (auto def = s.host ? s.host->default_output() : std::nullopt)
    for (size_t i = 0; i < devices.size(); ++i)
      if (devices[i].id == *def) std::rotate(devices.begin(), devices.begin() + long(i), devices.begin() + long(i) + 1);
  for (const auto& d : devices)
    if (d.outputs >= 2 && open_output(s, d, frames)) return true;
  std::fprintf(stderr, "live: no default output\n");
  return false;
}

bool startMidi() {
  if (g_lib) return true;
  Standalone& s = standalone();
  s.midi = platform::midi::client(kMidiName);
  if (!s.midi) return false;
  for (const auto& p : s.midi->inputs()) {
    if (p.name.find(kMidiName) != std::string::npos) continue;
    if (auto in = s.midi->connect(p.name, "in", onPackets)) {
      std::printf("live: MIDI in from \"%s\"\n", p.name.empty() ? "?" : p.name.c_str());
      s.inputs.push_back(std::move(in));
    }
  }
  s.destination = platform::midi::virtual_input(kMidiName, platform::midi::Api::Alsa, onPackets);
  if (s.destination) std::printf("live: virtual MIDI destination \"%s\" created\n", kMidiName);
  return true;
}

void makeRealtime(double) {
  // No workgroup exists here, so no thread joins one.
  if (std::getenv("SN_LIVE") && !std::getenv("SN_NOWORKGROUP"))
    std::printf("live: thread %s the audio workgroup (%d joined)\n", "could not join", 0);
  if (std::getenv("SN_RT")) platform::threads::set_current_thread_realtime(int(kOutputRate), 64);
}

}  // namespace live
