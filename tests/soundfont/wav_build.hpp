// Builds WAV and AIFF files byte by byte for the decoding tests, and plays a
// program's regions the plain way so that tests can measure what sounds.
// Thread rule: test thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sf2_build.hpp"
#include "soundfont/program.hpp"

namespace wavtest {

using sf2test::Bytes;
using sf2test::put16;
using sf2test::put32;
using sf2test::put_id;

inline Bytes wav_fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bytes, bool extensible = false) {
  Bytes f;
  put16(f, extensible ? 0xFFFE : tag);
  put16(f, channels);
  put32(f, rate);
  put32(f, rate * channels * bytes);
  put16(f, std::uint16_t(channels * bytes));
  put16(f, std::uint16_t(bytes * 8));
  if (extensible) {
    put16(f, 22);
    put16(f, std::uint16_t(bytes * 8));
    put32(f, 0);
    put16(f, tag);  // first two bytes of the sub-format identifier
    for (int i = 0; i < 14; ++i) f.push_back(0);
  }
  return f;
}

// A "smpl" chunk's content: unity note and one loop (start, end inclusive).
inline Bytes smpl(std::uint32_t note, std::uint32_t loops, std::uint32_t start, std::uint32_t end) {
  Bytes s;
  for (std::uint32_t v : {0u, 0u, 0u, note, 0u, 0u, 0u, loops, 0u, 0u, 0u, start, end, 0u, 0u}) put32(s, v);
  return s;
}

// A WAV file from its chunks (each id with its content).
inline Bytes wav(const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes d;
  put_id(d, "WAVE");
  for (const auto& [id, c] : chunks) {
    Bytes ch = sf2test::chunk(id, c);
    d.insert(d.end(), ch.begin(), ch.end());
  }
  Bytes out;
  put_id(out, "RIFF");
  put32(out, std::uint32_t(d.size()));
  out.insert(out.end(), d.begin(), d.end());
  return out;
}

// Interleaved 16-bit points as a whole WAV file, with an optional smpl chunk.
inline Bytes wav16(const std::vector<std::int16_t>& points, std::uint16_t channels, std::uint32_t rate,
                   const Bytes& smpl_chunk = {}) {
  Bytes data;
  for (auto v : points) put16(data, std::uint16_t(v));
  std::vector<std::pair<std::string, Bytes>> c{{"fmt ", wav_fmt(1, channels, rate, 2)}};
  if (!smpl_chunk.empty()) c.push_back({"smpl", smpl_chunk});
  c.push_back({"data", data});
  return wav(c);
}

inline void be16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}
inline void be32(Bytes& b, std::uint32_t v) {
  be16(b, v >> 16);
  be16(b, v & 0xFFFF);
}
inline Bytes be_chunk(const std::string& id, const Bytes& c) {
  Bytes b;
  put_id(b, id);
  be32(b, std::uint32_t(c.size()));
  b.insert(b.end(), c.begin(), c.end());
  if (c.size() & 1) b.push_back(0);
  return b;
}

// A 16-bit mono AIFF at 44100 Hz with extra chunks (id, content) before the sound data.
inline Bytes aiff16(const std::vector<std::int16_t>& points, const std::vector<std::pair<std::string, Bytes>>& extra) {
  Bytes comm;
  be16(comm, 1);
  be32(comm, std::uint32_t(points.size()));
  be16(comm, 16);
  for (std::uint8_t v : {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}) comm.push_back(v);
  Bytes ssnd;
  be32(ssnd, 0);
  be32(ssnd, 0);
  for (auto v : points) be16(ssnd, std::uint16_t(v));
  Bytes d;
  put_id(d, "AIFF");
  for (const auto& c : {be_chunk("COMM", comm)}) d.insert(d.end(), c.begin(), c.end());
  for (const auto& [id, c] : extra) {
    Bytes ch = be_chunk(id, c);
    d.insert(d.end(), ch.begin(), ch.end());
  }
  Bytes s = be_chunk("SSND", ssnd);
  d.insert(d.end(), s.begin(), s.end());
  Bytes out;
  put_id(out, "FORM");
  be32(out, std::uint32_t(d.size()));
  out.insert(out.end(), d.begin(), d.end());
  return out;
}

inline std::vector<std::int16_t> sine(double hz, double rate, std::size_t n, double amp) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::int16_t(std::lround(amp * 32767.0 * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

// The attack regions of the program that a note starts, each played from
// its offset at its pitch (linear interpolation, loops followed, level by its
// volume only), summed.
inline std::vector<float> play(const tutora_map::Program& p, int key, int vel, double rate, std::size_t frames) {
  std::vector<float> out(frames, 0.0f);
  for (const auto& r : p.regions) {
    if (r.trigger != 0 || key < r.lokey || key > r.hikey || vel < r.lovel || vel > r.hivel || r.seq_position != 1)
      continue;
    const auto& s = *p.samples[r.sample];
    const auto& pts = s.channels[0];
    const double cents = r.tune + 100.0 * r.transpose + r.keytrack * (key - r.root);
    const double step = std::exp2(cents / 1200.0) * s.rate / rate;
    const double gain = std::pow(10.0, r.volume / 20.0) / 32768.0;
    const bool loops = (r.loop_mode == 2 || r.loop_mode == 3) && r.loop_end > r.loop_start + 1;
    double pos = double(r.offset);
    for (std::size_t i = 0; i < frames; ++i) {
      if (loops)
        while (pos >= double(r.loop_end)) pos -= double(r.loop_end - r.loop_start);
      if (pos + 1 >= double(r.end)) break;
      const auto at = std::size_t(pos);
      const double frac = pos - double(at);
      const std::size_t next = loops && at + 1 >= r.loop_end ? std::size_t(r.loop_start) : at + 1;
      out[i] += float(gain * (pts[at] * (1 - frac) + pts[next] * frac));
      pos += step;
    }
  }
  return out;
}

}  // namespace wavtest
