#include "export/writer.hpp"

#include <FLAC/stream_encoder.h>
#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "export/resample.hpp"
#include "json/file.hpp"

namespace exporter {

namespace {

// A stream on the new file of a staged write (see json::StagedFile); null
// with the system's words in `err`.
std::FILE* stream_on(json::StagedFile& staged, std::string& err) {
    std::FILE* f = ::fdopen(staged.fd(), "wb");
    if (!f) {
        err = std::strerror(errno);
        staged.abandon();
        return nullptr;
    }
    staged.release_fd();
    return f;
}

// Closes the stream and moves the file over the target when all was
// written; otherwise the target is left as it was.
std::string finish_staged(std::FILE* f, json::StagedFile& staged, std::string err) {
    if (std::fclose(f) != 0 && err.empty()) err = std::strerror(errno);
    if (!err.empty()) {
        staged.abandon();
        return err;
    }
    return staged.commit();
}

// One write of the whole file; the system's error text on failure.
std::string write_all(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::string err;
    auto staged = json::StagedFile::begin(path, err);
    if (!staged) return err;
    std::FILE* f = stream_on(*staged, err);
    if (!f) return err;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) err = std::strerror(errno);
    return finish_staged(f, *staged, err);
}

// A RIFF WAV file: the plain PCM format record for 8 and 16 bits (a 44-byte
// header), the extensible one for 24-bit and float (68 bytes).
std::string write_wav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                      std::uint32_t rate, const Prefs& prefs) {
    const bool is_float = prefs.bits == 32;
    const std::uint16_t d = is_float ? 32 : int_bits(prefs);
    if (!is_float && d != 8 && d != 16 && d != 24)
        return "WAV files hold 8, 16, 24 or 32-bit samples, not " + std::to_string(prefs.bits) + "-bit ones";
    const bool extensible = d > 16;
    const std::size_t n = std::min(left.size(), right.size());
    const std::uint32_t block = 2u * d / 8u;
    const std::uint64_t data = std::uint64_t(n) * block;
    const std::uint32_t fmt = extensible ? 40 : 16;
    if (data + 20 + fmt > 0xFFFFFFFFull) return "the export is too long for a WAV file (more than 4 GB)";
    std::vector<std::uint8_t> head;
    auto text = [&](const char* t) { head.insert(head.end(), t, t + 4); };
    auto le = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) head.push_back(std::uint8_t(v >> (8 * i)));
    };
    text("RIFF");
    le(4 + 8 + fmt + 8 + data, 4);
    text("WAVE");
    text("fmt ");
    le(fmt, 4);
    le(extensible ? 0xFFFE : 1, 2);
    le(2, 2);
    le(rate, 4);
    le(std::uint64_t(rate) * block, 4);
    le(block, 2);
    le(d, 2);
    if (extensible) {
        le(22, 2);
        le(d, 2);  // valid bits
        le(3, 4);  // front left and right
        // The sub-format: PCM (1) or IEEE float (3) with the standard GUID tail.
        le(is_float ? 3 : 1, 4);
        const std::uint8_t tail[] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        head.insert(head.end(), tail, tail + 12);
    }
    text("data");
    le(data, 4);

    std::string err;
    auto staged = json::StagedFile::begin(path, err);
    if (!staged) return err;
    std::FILE* f = stream_on(*staged, err);
    if (!f) return err;
    auto put = [&](const void* p, std::size_t k) {
        if (err.empty() && std::fwrite(p, 1, k, f) != k) err = std::strerror(errno);
    };
    put(head.data(), head.size());
    constexpr std::size_t chunk = 8192;
    std::vector<std::uint8_t> buf;
    buf.reserve(chunk * block);
    std::vector<std::int32_t> q;
    Quantiser ql(d, prefs.dither, 0x12345679u), qr(d, prefs.dither, 0x9ABCDEF1u);
    for (std::size_t at = 0; at < n && err.empty(); at += chunk) {
        const std::size_t k = std::min(chunk, n - at);
        buf.clear();
        auto sample = [&](std::uint32_t v) {
            for (int i = 0; i < d / 8; ++i) buf.push_back(std::uint8_t(v >> (8 * i)));
        };
        for (std::size_t i = at; i < at + k; ++i) {
            if (is_float) {
                std::uint32_t a, b;
                std::memcpy(&a, &left[i], 4);
                std::memcpy(&b, &right[i], 4);
                sample(a);
                sample(b);
            } else if (d == 8) {
                // 8-bit WAV samples are unsigned, centred on 128.
                sample(std::uint32_t(ql(left[i]) + 128));
                sample(std::uint32_t(qr(right[i]) + 128));
            } else {
                sample(std::uint32_t(ql(left[i])));
                sample(std::uint32_t(qr(right[i])));
            }
        }
        put(buf.data(), buf.size());
    }
    return finish_staged(f, *staged, err);
}

// The stream lives in memory; the encoder seeks back to finish its header.
struct Memory {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
};

FLAC__StreamEncoderWriteStatus flac_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t n,
                                          uint32_t, uint32_t, void* data) {
    auto* m = static_cast<Memory*>(data);
    if (m->pos + n > m->bytes.size()) m->bytes.resize(m->pos + n);
    std::memcpy(m->bytes.data() + m->pos, buffer, n);
    m->pos += n;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus flac_seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
    auto* m = static_cast<Memory*>(data);
    if (offset > m->bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    m->pos = std::size_t(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus flac_tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
    *offset = static_cast<Memory*>(data)->pos;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

std::string write_flac(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                       std::uint32_t rate, const Prefs& prefs) {
    const std::uint16_t d = int_bits(prefs);
    const auto inter = quantise(left, right, d, prefs.dither);
    const std::size_t n = inter.size() / 2;
    FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
    if (!enc) return "FLAC: the encoder could not start";
    Memory mem;
    FLAC__stream_encoder_set_channels(enc, 2);
    FLAC__stream_encoder_set_bits_per_sample(enc, d);
    FLAC__stream_encoder_set_sample_rate(enc, rate);
    FLAC__stream_encoder_set_compression_level(enc, 5);
    FLAC__stream_encoder_set_blocksize(enc, 4096);
    FLAC__stream_encoder_set_total_samples_estimate(enc, n);
    std::string err;
    const auto st = FLAC__stream_encoder_init_stream(enc, flac_write, flac_seek, flac_tell, nullptr, &mem);
    if (st != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        err = std::string("FLAC: ") + FLAC__StreamEncoderInitStatusString[st];
        FLAC__stream_encoder_delete(enc);
        return err;
    }
    constexpr std::size_t chunk = 4096 * 16;
    for (std::size_t done = 0; done < n && err.empty(); done += chunk) {
        const auto k = std::min(chunk, n - done);
        if (!FLAC__stream_encoder_process_interleaved(enc, inter.data() + 2 * done, unsigned(k)))
            err = std::string("FLAC: ") + FLAC__stream_encoder_get_resolved_state_string(enc);
    }
    if (!FLAC__stream_encoder_finish(enc) && err.empty())
        err = std::string("FLAC: ") + FLAC__stream_encoder_get_resolved_state_string(enc);
    FLAC__stream_encoder_delete(enc);
    if (!err.empty()) return err;
    auto& b = mem.bytes;
    // A fixed block size: the short last block does not change the minimum.
    if (b.size() > 12 && std::memcmp(b.data(), "fLaC", 4) == 0) {
        b[8] = b[10];
        b[9] = b[11];
    }
    return write_all(path, b);
}

std::string lame_setup_error(int code) {
    switch (code) {
        case -1: return "MP3: Generic";
        case -10: return "MP3: NoMem";
        case -11: return "MP3: BadBRate";
        case -12: return "MP3: BadSampleFreq";
        case -13: return "MP3: InternalError";
        default: return "MP3: Other(" + std::to_string(code) + ")";
    }
}

std::string lame_encode_error(int code) {
    switch (code) {
        case -1: return "MP3: BufferTooSmall";
        case -2: return "MP3: NoMem";
        case -3: return "MP3: InvalidState";
        case -4: return "MP3: PsychoAcoustic";
        default: return "MP3: Other(" + std::to_string(code) + ")";
    }
}

std::string encode_mp3(lame_global_flags* lame, const std::string& path, const std::vector<float>& left,
                       const std::vector<float>& right, std::uint32_t rate, const Prefs& prefs) {
    const std::uint32_t k = prefs.mp3_kbps;
    const int kbps = (k == 128 || k == 160 || k == 192 || k == 224 || k == 256) ? int(k) : 320;
    int rc = lame_set_num_channels(lame, 2);
    if (rc >= 0) rc = lame_set_in_samplerate(lame, int(std::min<std::uint32_t>(rate, INT_MAX)));
    if (rc >= 0) rc = lame_set_brate(lame, kbps);
    if (rc >= 0) rc = lame_set_quality(lame, 0);
    if (rc >= 0) rc = lame_init_params(lame);
    if (rc < 0) return lame_setup_error(rc);
    constexpr std::size_t chunk = 65536;
    auto chunks = [](std::size_t len) { return (len + chunk - 1) / chunk; };
    const std::size_t count = std::min(chunks(left.size()), chunks(right.size()));
    std::vector<std::uint8_t> out;
    std::size_t used = 0;
    std::vector<float> l, r;
    auto grow = [&](std::size_t free) {
        if (out.size() - used < free) out.resize(used + free);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t a = i * chunk;
        const std::size_t nl = std::min(chunk, left.size() - a), nr = std::min(chunk, right.size() - a);
        l.assign(left.begin() + std::ptrdiff_t(a), left.begin() + std::ptrdiff_t(a + nl));
        r.assign(right.begin() + std::ptrdiff_t(a), right.begin() + std::ptrdiff_t(a + nr));
        for (auto& v : l) v = std::clamp(v, -1.0f, 1.0f);
        for (auto& v : r) v = std::clamp(v, -1.0f, 1.0f);
        const std::size_t n = std::min(nl, nr);
        grow(n + (n + 3) / 4 + 7200);
        const int got = lame_encode_buffer_ieee_float(lame, l.data(), r.data(), int(n), out.data() + used,
                                                      int(out.size() - used));
        if (got < 0) return lame_encode_error(got);
        used += std::size_t(got);
    }
    grow(7200);
    const int got = lame_encode_flush(lame, out.data() + used, int(out.size() - used));
    if (got < 0) return lame_encode_error(got);
    used += std::size_t(got);
    out.resize(used);
    // The first frame was kept free for the Info tag, which tells decoders
    // the encoder's delay and padding: without it they play the silence the
    // encoder adds at the start and cut the end of the sound short.
    std::vector<std::uint8_t> tag(out.size());
    const std::size_t tag_len = lame_get_lametag_frame(lame, tag.data(), tag.size());
    if (tag_len > 0 && tag_len <= out.size()) std::copy_n(tag.begin(), tag_len, out.begin());
    return write_all(path, out);
}

std::string write_mp3(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                      std::uint32_t rate, const Prefs& prefs) {
    lame_global_flags* lame = lame_init();
    if (!lame) return "MP3: the encoder could not start";
    auto err = encode_mp3(lame, path, left, right, rate, prefs);
    lame_close(lame);
    return err;
}

}  // namespace

std::uint16_t int_bits(const Prefs& prefs) { return std::min<std::uint16_t>(prefs.bits, 24); }

std::uint32_t output_rate(const Prefs& prefs, std::uint32_t rate) {
    std::uint32_t r = prefs.rate != 0 ? prefs.rate : rate;
    if (prefs.format == Format::Mp3 && r > 48000) r = r % 44100 == 0 ? 44100 : 48000;
    return r;
}

Quantiser::Quantiser(std::uint16_t bits, Dither dither, std::uint32_t seed)
    : scale_(std::ldexp(1.0, int(bits) - 1)), lo_(-scale_), hi_(scale_ - 1.0), dither_(dither), g_(seed) {}

std::uint32_t Quantiser::next() {
    g_ ^= g_ << 13;
    g_ ^= g_ >> 17;
    g_ ^= g_ << 5;
    return g_;
}

std::int32_t Quantiser::operator()(float s) {
    if (std::isnan(s)) return 0;
    double v = scale_ * double(s);
    double noise = 0.0;
    if (dither_ != Dither::Off) {
        if (dither_ == Dither::Shaped) v -= err_;
        const double r1 = next(), r2 = next();
        noise = r1 / 4294967295.0 - r2 / 4294967295.0;
    }
    const double q = std::clamp(std::round(v + noise), lo_, hi_);
    err_ = q - v;
    return std::int32_t(q);
}

std::vector<std::int32_t> quantise(const std::vector<float>& left, const std::vector<float>& right,
                                   std::uint16_t bits, Dither dither) {
    const std::size_t n = std::min(left.size(), right.size());
    Quantiser ql(bits, dither, 0x12345679u), qr(bits, dither, 0x9ABCDEF1u);
    std::vector<std::int32_t> out(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = ql(left[i]);
        out[2 * i + 1] = qr(right[i]);
    }
    return out;
}

std::vector<std::uint8_t> aiff_bytes(const std::vector<std::int32_t>& inter, std::uint16_t bits, std::uint32_t rate) {
    const std::uint32_t b = bits / 8;
    const auto n = std::uint32_t(inter.size() / 2);
    const std::uint32_t s = 8 + n * 2 * b;
    std::vector<std::uint8_t> out;
    out.reserve(54 + std::size_t(n) * 2 * b);
    auto text = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    auto be = [&](std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    text("FORM");
    be(38 + s, 4);
    text("AIFF");
    text("COMM");
    be(18, 4);
    be(2, 2);
    be(n, 4);
    be(bits, 2);
    // The rate as an 80-bit extended float with an explicit leading one.
    if (rate == 0) {
        be(0, 2);
        be(0, 8);
    } else {
        const int e = int(std::floor(std::log2(double(rate))));
        be(std::uint64_t(e + 16383), 2);
        be(std::uint64_t(std::ldexp(double(rate), 63 - e)), 8);
    }
    text("SSND");
    be(s, 4);
    be(0, 4);
    be(0, 4);
    for (auto v : inter) be(std::uint32_t(v), int(b));
    return out;
}

std::string write_file(const std::string& path, std::vector<float> left, std::vector<float> right,
                       std::uint32_t rate, const Prefs& prefs) {
    const std::uint32_t out_rate = output_rate(prefs, rate);
    if (out_rate != rate) {
        std::vector<float> l2;
        std::thread t([&] { l2 = resample(left, rate, out_rate); });
        right = resample(right, rate, out_rate);
        t.join();
        left = std::move(l2);
    }
    if (prefs.normalize) {
        float peak = 0.0f;
        for (float v : left) peak = std::max(peak, std::abs(v));
        for (float v : right) peak = std::max(peak, std::abs(v));
        if (peak > 1e-9f) {
            const float g = std::pow(10.0f, *prefs.normalize / 20.0f) / peak;
            for (float& v : left) v *= g;
            for (float& v : right) v *= g;
        }
    }
    switch (prefs.format) {
        case Format::Wav: return write_wav(path, left, right, out_rate, prefs);
        case Format::Aiff: {
            const std::uint16_t d = int_bits(prefs);
            return write_all(path, aiff_bytes(quantise(left, right, d, prefs.dither), d, out_rate));
        }
        case Format::Flac: return write_flac(path, left, right, out_rate, prefs);
        case Format::Mp3: return write_mp3(path, left, right, out_rate, prefs);
    }
    return "unknown export format";
}

}  // namespace exporter
