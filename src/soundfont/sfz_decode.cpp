// Decoding of the sample files of an SFZ instrument: WAV files read straight
// from their bytes, everything else through libsndfile from memory, and the
// pool of workers that decodes a whole instrument's files.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "soundfont/sfz.hpp"
#include "soundfont/text.hpp"
#include "sound/import.hpp"

namespace sfz {

namespace {

using Bytes = std::string;

// These readers build numbers byte by byte, so they work at unaligned positions and on hosts of
// either byte order.
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t be16(const unsigned char* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t be32(const unsigned char* p) { return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]); }

// A float point as 16 bits: limited to -1..1, scaled by `scale`, rounded or
// truncated, kept in range. Not-a-number is silence.
std::int16_t float16(float x, float scale, bool round) {
  if (std::isnan(x)) return 0;
  // With a scale of 32768, an input of 1.0 lands one above the 16-bit range; the last clamp brings
  // it to 32767.
  x = std::clamp(x, -1.0f, 1.0f) * scale;
  x = round ? std::round(x) : std::trunc(x);
  return static_cast<std::int16_t>(std::clamp(x, -32768.0f, 32767.0f));
}

struct Chunk {
  std::uint32_t id;
  // pos is where the payload starts, past the 8-byte header. pos + len never passes the end of the
  // buffer, whatever size the header claims.
  std::size_t pos, len;
};

// The chunks after the 12-byte form header; sizes little- or big-endian.
std::vector<Chunk> chunks(const Bytes& b, bool big) {
  std::vector<Chunk> out;
  const auto* u = reinterpret_cast<const unsigned char*>(b.data());
  std::size_t pos = 12;
  // The first comparison protects the unsigned subtraction, as the padding step can move pos one
  // past the end.
  while (b.size() >= pos && b.size() - pos >= 8) {
    // Read little-endian even in big-endian files, because id() packs its letters in that order.
    std::uint32_t id = le32(u + pos);
    std::uint64_t size = big ? be32(u + pos + 4) : le32(u + pos + 4);
    std::size_t start = pos + 8, rest = b.size() - start;
    out.push_back({id, start, std::size_t(std::min<std::uint64_t>(size, rest))});
    // A chunk cut off by the end of the file is kept with the bytes that exist, and nothing can
    // follow it.
    if (size > rest) break;
    // Chunks are padded to an even length: a payload of 5 bytes at 20 puts the next header at 26.
    pos = start + std::size_t(size) + (size & 1);
  }
  return out;
}

constexpr std::uint32_t id(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
         std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// The WAV file read directly, or nothing when it is better left to the decoder.
std::optional<Decoded> read_wav(const Bytes& b) {
  const auto* u = reinterpret_cast<const unsigned char*>(b.data());
  bool fmt = false, data = false;
  std::uint16_t tag = 0, nch = 0, align = 0;
  std::uint32_t rate = 0;
  std::size_t dpos = 0, dlen = 0;
  FileInfo info;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> loop;
  for (const Chunk& c : chunks(b, false)) {
    const unsigned char* p = u + c.pos;
    if (c.id == id("fmt ") && c.len >= 16) {
      fmt = true;
      tag = le16(p);
      nch = le16(p + 2);
      rate = le32(p + 4);
      align = le16(p + 12);
      // 0xFFFE marks the extensible format, whose real tag is the first two bytes of the subformat
      // at 24; hence the 26 bytes.
      if (tag == 0xFFFE && c.len >= 26) tag = le16(p + 24);
    } else if (c.id == id("smpl") && c.len >= 36) {
      if (std::uint32_t note = le32(p + 12); note < 128) info.root_key = std::uint8_t(note);
      // 60 bytes are the 36-byte header plus one loop record, and only the first record is used. A
      // WAV loop end is the last frame played, so 100 to 199 is stored as (100, 200); widening
      // first keeps the + 1 from wrapping.
      if (c.len >= 60 && le32(p + 28) != 0 && le32(p + 48) > le32(p + 44))
        loop = {le32(p + 44), std::uint64_t(le32(p + 48)) + 1};
    } else if (c.id == id("data")) {
      data = true;
      dpos = c.pos;
      dlen = c.len;
    }
  }
  if (!fmt || !data || nch < 1 || rate < 1 || align < 1 || align % nch) return std::nullopt;
  // The point size comes from the frame size, not the bit depth field: a stereo frame of 6 bytes
  // has 3-byte points.
  const std::size_t bps = align / nch;
  if (!((tag == 1 && bps >= 1 && bps <= 4) || (tag == 3 && (bps == 4 || bps == 8)))) return std::nullopt;
  // The division drops an incomplete last frame.
  const std::size_t frames = dlen / align;
  if (frames == 0) return std::nullopt;
  Decoded d;
  d.data.rate = rate;
  const std::size_t outs = std::min<std::size_t>(nch, 2);
  d.data.channels.assign(outs, std::vector<std::int16_t>(frames));
  for (std::size_t ch = 0; ch < outs; ++ch) {
    auto& out = d.data.channels[ch];
    // Channels are interleaved: each starts bps bytes after the one before and advances by whole
    // frames. Channels past the second are ignored.
    const unsigned char* p = u + dpos + ch * bps;
    for (std::size_t f = 0; f < frames; ++f, p += align) {
      std::int16_t v = 0;
      // 8-bit points are unsigned around 128, so 0 becomes -32768 and 255 becomes 32512. Wider
      // ones are signed little-endian and keep their top two bytes: bytes 1 and 2 of a 24-bit
      // point.
      if (tag == 1) {
        if (bps == 1) v = std::int16_t((int(p[0]) - 128) * 256);
        else v = std::int16_t(le16(p + bps - 2));
      } else if (bps == 4) {
        float x;
        std::memcpy(&x, p, 4);
        v = float16(x, 32767.0f, true);
      } else {
        double x;
        std::memcpy(&x, p, 8);
        v = float16(static_cast<float>(x), 32767.0f, true);
      }
      out[f] = v;
    }
  }
  // A loop that starts beyond the audio is dropped, and one that ends beyond it is shortened.
  if (loop && loop->first < frames) info.loop = std::pair{loop->first, std::min<std::uint64_t>(loop->second, frames)};
  d.info = info;
  return d;
}

// The loop and root key an AIFF file's INST and MARK chunks give.
FileInfo aiff_info(const Bytes& b) {
  const auto* u = reinterpret_cast<const unsigned char*>(b.data());
  FileInfo info;
  bool inst = false;
  std::uint16_t mode = 0, begin = 0, end = 0;
  std::map<std::uint16_t, std::uint32_t> marks;
  for (const Chunk& c : chunks(b, true)) {
    const unsigned char* p = u + c.pos;
    if (c.id == id("INST") && c.len >= 14) {
      inst = true;
      if (p[0] < 128) info.root_key = p[0];
      // The sustain loop: its play mode, where 0 means no loop, and the ids of the markers at its
      // two ends.
      mode = be16(p + 8);
      begin = be16(p + 10);
      end = be16(p + 12);
    } else if (c.id == id("MARK") && c.len >= 2) {
      std::size_t count = be16(p), at = 2;
      // A marker takes at least 7 bytes: id, position and name length. The break below keeps at
      // within c.len, so the subtraction cannot wrap.
      for (std::size_t i = 0; i < count && c.len - at >= 7; ++i) {
        const std::uint16_t mid = be16(p + at);
        marks[mid] = be32(p + at + 2);
        const std::size_t name = p[at + 6];
        // The length byte and the name together are padded to an even count: a name of 4 letters
        // takes 1 + 4 + 1 bytes.
        at += 6 + 1 + name + ((1 + name) & 1);
        if (at > c.len) break;
      }
    }
  }
  // Resolved after the scan because MARK may follow INST. AIFF markers sit between frames, so the
  // end already is the frame after the loop and needs no + 1.
  if (inst && mode != 0 && marks.count(begin) && marks.count(end) && marks[begin] < marks[end])
    info.loop = std::pair<std::uint64_t, std::uint64_t>{marks[begin], marks[end]};
  return info;
}

// libsndfile reading from the bytes in memory.
struct Memory {
  // Borrowed: the bytes and this struct must outlive the SNDFILE that reads through them.
  const Bytes* bytes;
  sf_count_t pos = 0;
};
sf_count_t mem_len(void* m) { return sf_count_t(static_cast<Memory*>(m)->bytes->size()); }
sf_count_t mem_seek(sf_count_t off, int whence, void* m) {
  auto* mm = static_cast<Memory*>(m);
  sf_count_t base = whence == SEEK_CUR ? mm->pos : whence == SEEK_END ? mem_len(m) : 0;
  sf_count_t to = base + off;
  // A refused seek leaves the position alone, so pos stays between 0 and the length, as mem_read
  // relies on.
  if (to < 0 || to > mem_len(m)) return -1;
  return mm->pos = to;
}
sf_count_t mem_read(void* dst, sf_count_t n, void* m) {
  auto* mm = static_cast<Memory*>(m);
  // Near the end the request shrinks to what is left, and at the end it returns 0.
  n = std::clamp<sf_count_t>(n, 0, mem_len(m) - mm->pos);
  std::memcpy(dst, mm->bytes->data() + mm->pos, std::size_t(n));
  mm->pos += n;
  return n;
}
sf_count_t mem_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t mem_tell(void* m) { return static_cast<Memory*>(m)->pos; }

// Formats whose decoded points are read as floats; decode_other reads all others as integers.
bool float_points(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return true;
    default:
      return false;
  }
}

// Decodes through libsndfile, or through the compressed-audio decoder when libsndfile cannot open
// the bytes. The loop and root key are not looked for here: info is passed on as the caller found
// it.
DecodeResult decode_other(const fs::path& path, const Bytes& b, const FileInfo& info) {
  const std::string shown = path.string();
  Memory mem{&b};
  SF_VIRTUAL_IO io{mem_len, mem_seek, mem_read, mem_write, mem_tell};
  SF_INFO si{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &si, &mem);
  if (!sf) {
    // MP3 and MP4 audio (AAC, ALAC) through the program's compressed-audio
    // decoder, when one is installed.
    const std::string why = sf_strerror(nullptr);
    std::uint32_t rate = 0;
    const import::Decoded c = import::decode_compressed(shown, rate);
    if (!c.ok() || rate == 0 || c.channels.empty() || c.channels[0].empty())
      return DecodeResult::fail(shown + ": not a readable audio file (" + why + ")");
    Decoded d;
    d.data.rate = rate;
    for (std::size_t ch = 0; ch < std::min<std::size_t>(c.channels.size(), 2); ++ch) {
      auto& out = d.data.channels.emplace_back();
      out.reserve(c.channels[ch].size());
      for (float x : c.channels[ch]) out.push_back(float16(x, 32768.0f, false));
    }
    d.info = info;
    return d;
  }
  const int nch = std::max(si.channels, 1);
  const bool floats = float_points(si.format);
  // Makes libsndfile deliver floats scaled to -1..1, the range float16 limits to.
  if (floats) sf_command(sf, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  Decoded d;
  d.data.rate = si.samplerate > 0 ? std::uint32_t(si.samplerate) : 0;
  const std::size_t outs = std::min(nch, 2);
  d.data.channels.assign(outs, {});
  constexpr sf_count_t block = 4096;
  std::vector<float> fbuf(floats ? std::size_t(block * nch) : 0);
  std::vector<int> ibuf(floats ? 0 : std::size_t(block * nch));
  for (;;) {
    const sf_count_t got = floats ? sf_readf_float(sf, fbuf.data(), block) : sf_readf_int(sf, ibuf.data(), block);
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; ++f)
      for (std::size_t ch = 0; ch < outs; ++ch) {
        const std::size_t at = std::size_t(f) * nch + std::min<std::size_t>(ch, nch - 1);
        // libsndfile aligns integer points to the top of 32 bits, so a 16-bit 0x1234 arrives as
        // 0x12340000 and the shift restores it.
        d.data.channels[ch].push_back(floats ? float16(fbuf[at], 32768.0f, false)
                                             : static_cast<std::int16_t>(ibuf[at] >> 16));
      }
  }
  // Closed before the check below, so the handle is released on the failing path too.
  sf_close(sf);
  if (outs == 0 || d.data.rate == 0 || d.data.channels[0].empty())
    return DecodeResult::fail(shown + ": no audio in the file");
  d.info = info;
  return d;
}

// The file name without its last extension; a name whose only dot leads is
// kept whole.
std::string sample_name(const fs::path& path) {
  const std::string f = path.filename().string();
  const auto dot = f.rfind('.');
  return sftext::utf8_lossy(dot == std::string::npos || dot == 0 ? f : f.substr(0, dot));
}

// Sample files above this size are refused rather than read into memory.
constexpr std::uint64_t kSampleCap = std::uint64_t{1} << 30;  // 1 GiB

// The whole file, or the reason it cannot be read.
std::optional<std::string> read_whole(const fs::path& path, Bytes& out) {
  return sftext::read_regular(path, kSampleCap, "the file is too large for a sample (over 1 GiB)", out);
}

}  // namespace

// A WAV file that read_wav declines goes to decode_other with an empty info, so it ends up without
// loop and root key; an AIFF file takes them from aiff_info. Errors carry the path, and the name
// is set on success only.
DecodeResult decode_file(const fs::path& path) {
  Bytes b;
  if (auto err = read_whole(path, b)) return DecodeResult::fail(path.string() + ": " + *err);
  FileInfo info;
  if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WAVE") == 0) {
    if (auto wav = read_wav(b)) {
      wav->data.name = sample_name(path);
      return std::move(*wav);
    }
  } else if (b.size() >= 12 && b.compare(0, 4, "FORM") == 0 &&
             (b.compare(8, 4, "AIFF") == 0 || b.compare(8, 4, "AIFC") == 0)) {
    info = aiff_info(b);
  }
  DecodeResult r = decode_other(path, b, info);
  if (r) r->data.name = sample_name(path);
  return r;
}

unsigned decode_workers(std::size_t n, unsigned processors) {
  if (processors == 0) processors = 4;
  // 20 files on 4 processors get 4 workers, 3 files on 16 get 3.
  return unsigned(std::min<std::size_t>({processors, n, 8}));
}

// Workers claim files from a shared counter and queue their results; the calling thread alone
// fills the slots and reports progress. m guards queue and live. Results arrive in any order, and
// the slot index puts them back in list order.
std::vector<DecodeResult> decode_all(const std::vector<fs::path>& files, const std::atomic<bool>& cancel,
                                     const Progress& progress) {
  const std::size_t n = files.size();
  std::vector<std::optional<DecodeResult>> slots(n);
  if (progress) progress(0, n);
  std::vector<DecodeResult> out;
  if (n == 0) return out;

  // The channel from the workers to this thread.
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::pair<std::size_t, DecodeResult>> queue;
  std::size_t live = 0;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // Cancel is checked before a file is claimed, so a claimed file always delivers a result.
    while (!cancel.load(std::memory_order_relaxed)) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= n) break;
      // The message is built before decoding, since memory may be too short to build it once an
      // allocation has failed.
      DecodeResult r = DecodeResult::fail(files[i].string() + ": not enough memory to decode the file");
      try {
        r = decode_file(files[i]);
      } catch (const std::bad_alloc&) {
        // the message above stands; the other files go on
      }
      std::lock_guard lock(m);
      queue.emplace_back(i, std::move(r));
      cv.notify_one();
    }
  };

  std::vector<std::thread> workers;
  const unsigned count = decode_workers(n, std::thread::hardware_concurrency());
  for (unsigned w = 0; w < count; ++w) {
    try {
      // Held until live is raised: a worker that finishes at once must wait for the lock, so it
      // cannot lower the count before it has been counted.
      std::lock_guard lock(m);
      workers.emplace_back([&] {
        work();
        std::lock_guard done(m);
        --live;
        cv.notify_one();
      });
      ++live;
    } catch (const std::system_error&) {
      break;  // go on with the workers that did start
    }
  }
  std::size_t received = 0;
  auto take = [&](std::pair<std::size_t, DecodeResult>& msg) {
    slots[msg.first] = std::move(msg.second);
    ++received;
    if (progress) progress(received, n);
  };
  if (workers.empty()) {
    // No thread could be started: this thread decodes the files itself.
    work();
    for (auto& msg : queue) take(msg);
  } else {
    std::unique_lock lock(m);
    for (;;) {
      cv.wait(lock, [&] { return !queue.empty() || live == 0; });
      // Workers queue their last result before they lower live, so an empty queue here means that
      // nothing more will come.
      if (queue.empty()) break;
      auto msg = std::move(queue.front());
      queue.pop_front();
      // Released so that workers can queue results while the progress callback runs.
      lock.unlock();
      take(msg);
      lock.lock();
    }
    lock.unlock();
    for (auto& t : workers) t.join();
  }
  out.reserve(n);
  // An empty slot belongs to a file no worker claimed, which happens only after a cancel.
  for (auto& s : slots) out.push_back(s ? std::move(*s) : DecodeResult::fail("cancelled"));
  return out;
}

}  // namespace sfz
