/*
 * Turns a stereo float signal into a WAV, AIFF, FLAC or MP3 file, piece by piece. FileWriter takes
 * the pieces in order, converts the sample rate where the output needs another one, and hands the
 * result to an encoder, which writes through Out into a staged file. With normalising, the
 * converted signal goes to a spill file first and is encoded in `finish`, once its peak is known.
 * Errors travel as texts, empty meaning success, and the first one stops later work. Callers push
 * the announced number of frames and then call `finish` once, which commits the file.
 */
#include "export/writer.hpp"

#include <FLAC/stream_encoder.h>
#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

#include "export/resample.hpp"
#include "sound/resample.hpp"
#include "json/file.hpp"

namespace exporter {

namespace {

// A stream on the new file of a staged write (see json::StagedFile); null
// with the system's words in `err`.
std::FILE* stream_on(json::StagedFile& staged, std::string& err) {
    std::FILE* f = ::fdopen(staged.fd(), "wb");
    if (!f) {
        // errno is read before `abandon`, whose own system calls could overwrite it.
        err = std::strerror(errno);
        staged.abandon();
        return nullptr;
    }
    // From here on fclose closes the descriptor, so the staged file has to give it up.
    staged.release_fd();
    return f;
}

// Closes the stream and moves the file over the target when all was
// written; otherwise the target is left as it was.
std::string finish_staged(std::FILE* f, json::StagedFile& staged, std::string err) {
    // fclose writes out the last buffered bytes, so a full disk may show up only here. The stream
    // is closed after an earlier error too, but that error keeps its text.
    if (std::fclose(f) != 0 && err.empty()) err = std::strerror(errno);
    if (!err.empty()) {
        staged.abandon();
        return err;
    }
    return staged.commit();
}

}  // namespace

// The encoders, one per format (only this file uses them).
namespace encoders {

// A file written in pieces through a staged write: nothing reaches the
// target until `end` commits it, and a file dropped unfinished is removed.
class Out {
public:
    // Afterwards both members are set or neither is. When `stream_on` fails it has already
    // abandoned the staged file, so just the object is dropped here.
    bool open(const std::string& path, std::string& err) {
        auto staged = json::StagedFile::begin(path, err);
        if (!staged) return false;
        staged_.emplace(std::move(*staged));
        f_ = stream_on(*staged_, err);
        if (!f_) staged_.reset();
        return f_ != nullptr;
    }
    // Finds something to do only if `end` was not called: the stream is closed first, then the
    // partial file is abandoned.
    ~Out() {
        if (f_) std::fclose(f_);
        if (staged_) staged_->abandon();
    }
    // Does nothing once `err` holds a text, so calls can be chained and checked once at the end,
    // and the first failure is the one reported.
    void put(const void* p, std::size_t k, std::string& err) {
        if (err.empty() && k > 0 && std::fwrite(p, 1, k, f_) != k) err = std::strerror(errno);
    }
    void seek(std::uint64_t at, std::string& err) {
        if (err.empty() && ::fseeko(f_, off_t(at), SEEK_SET) != 0) err = std::strerror(errno);
    }
    std::uint64_t tell() const { return std::uint64_t(::ftello(f_)); }
    // Needs an open file and works once. Both members are emptied before the file is finished, so
    // the destructor has nothing left to close or abandon. A text passed in makes `finish_staged`
    // drop the file and return that text.
    std::string end(std::string err) {
        std::FILE* f = f_;
        f_ = nullptr;
        auto staged = std::move(*staged_);
        staged_.reset();
        return finish_staged(f, staged, std::move(err));
    }

private:
    std::optional<json::StagedFile> staged_;
    std::FILE* f_ = nullptr;
};

// One format's encoder, fed the final samples (converted and scaled) in
// pieces; the whole signal's length is known when it starts.
class Encoder {
public:
    virtual ~Encoder() = default;
    // Returns an empty text, or the first error, which the encoders below keep and return again on
    // later calls.
    virtual std::string put(const float* left, const float* right, std::size_t k) = 0;
    // Called once after the last `put`: writes what is still buffered, then commits the file, or
    // drops it if an error was kept. An encoder destroyed without this call leaves no file behind.
    virtual std::string end() = 0;
};

// A RIFF WAV file: the plain PCM format record for 8 and 16 bits (a 44-byte
// header), the extensible one for 24-bit and float (68 bytes).
class WavEncoder final : public Encoder {
public:
    // The header goes out first with its final sizes and is not revisited, so `put` must deliver
    // exactly `n` frames in total.
    static std::unique_ptr<Encoder> make(const std::string& path, std::size_t n, std::uint32_t rate, const Prefs& prefs,
                                         std::string& err) {
        const bool is_float = prefs.bits == 32;
        // Exactly 32 selects float samples. Other depths pass through `int_bits` and must then be
        // 8, 16 or 24, so 20 is refused.
        const std::uint16_t d = is_float ? 32 : int_bits(prefs);
        if (!is_float && d != 8 && d != 16 && d != 24) {
            err = "WAV files hold 8, 16, 24 or 32-bit samples, not " + std::to_string(prefs.bits) + "-bit ones";
            return nullptr;
        }
        const bool extensible = d > 16;
        // Bytes per stereo frame: 24-bit gives 2 * 24 / 8 = 6. The result is even at each accepted
        // depth, so the data chunk needs no pad byte.
        const std::uint32_t block = 2u * d / 8u;
        const std::uint64_t data = std::uint64_t(n) * block;
        const std::uint32_t fmt = extensible ? 40 : 16;
        // The RIFF size is a 32-bit field counting what follows it: 4 + 8 + fmt + 8 + data bytes.
        // At 16 bits that is 36 plus the data, the 44-byte header less its first 8. The check
        // comes before the file is opened, so a refusal creates nothing.
        if (data + 20 + fmt > 0xFFFFFFFFull) {
            err = "the export is too long for a WAV file (more than 4 GB)";
            return nullptr;
        }
        std::vector<std::uint8_t> head;
        auto text = [&](const char* t) { head.insert(head.end(), t, t + 4); };
        // Lowest byte first: a rate of 48000 (0xBB80) in 4 bytes becomes 80 BB 00 00.
        auto le = [&](std::uint64_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) head.push_back(std::uint8_t(v >> (8 * i)));
        };
        text("RIFF");
        le(4 + 8 + fmt + 8 + data, 4);
        text("WAVE");
        text("fmt ");
        le(fmt, 4);
        // The tag 0xFFFE says that the real format stands in the extension below; 1 is plain PCM.
        le(extensible ? 0xFFFE : 1, 2);
        le(2, 2);
        le(rate, 4);
        le(std::uint64_t(rate) * block, 4);
        le(block, 2);
        le(d, 2);
        if (extensible) {
            // Size of the extension: 2 bytes of valid bits, 4 of speaker mask and 16 of sub-format
            // make 22. With the 18 bytes up to and including this field that gives the 40 stated
            // in `fmt`.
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
        // The constructor is private, so std::make_unique could not reach it.
        auto e = std::unique_ptr<WavEncoder>(new WavEncoder(d, is_float, prefs.dither));
        if (!e->out_.open(path, err)) return nullptr;
        e->out_.put(head.data(), head.size(), err);
        // Returning null destroys `e`, and its Out then removes the file just begun.
        if (!err.empty()) return nullptr;
        return e;
    }

    std::string put(const float* left, const float* right, std::size_t k) override {
        buf_.clear();
        // Appends the low d_ / 8 bytes, lowest first. Negative values come as two's complement, so
        // -1 at 24 bits is written as FF FF FF.
        auto sample = [&](std::uint32_t v) {
            for (int i = 0; i < d_ / 8; ++i) buf_.push_back(std::uint8_t(v >> (8 * i)));
        };
        for (std::size_t i = 0; i < k; ++i) {
            if (is_float_) {
                std::uint32_t a, b;
                // The float's bits are copied as they are, without dither or clipping, so values
                // beyond full scale survive in a float file.
                std::memcpy(&a, &left[i], 4);
                std::memcpy(&b, &right[i], 4);
                sample(a);
                sample(b);
            } else if (d_ == 8) {
                // 8-bit WAV samples are unsigned, centred on 128.
                sample(std::uint32_t(ql_(left[i]) + 128));
                sample(std::uint32_t(qr_(right[i]) + 128));
            } else {
                sample(std::uint32_t(ql_(left[i])));
                sample(std::uint32_t(qr_(right[i])));
            }
        }
        out_.put(buf_.data(), buf_.size(), err_);
        return err_;
    }

    std::string end() override { return out_.end(err_); }

private:
    // The channels get different seeds so that their dither noise is not the same. The seeds are
    // fixed, so equal input gives equal bytes.
    WavEncoder(std::uint16_t d, bool is_float, Dither dither)
        : d_(d), is_float_(is_float), ql_(d, dither, 0x12345679u), qr_(d, dither, 0x9ABCDEF1u) {}
    std::uint16_t d_;
    bool is_float_;
    Quantiser ql_, qr_;
    Out out_;
    std::vector<std::uint8_t> buf_;
    std::string err_;
};

// The AIFF container, byte by byte: its header states the frame count up
// front, the samples follow big-endian.
class AiffEncoder final : public Encoder {
public:
    static std::unique_ptr<Encoder> make(const std::string& path, std::size_t n, std::uint32_t rate, const Prefs& prefs,
                                         std::string& err) {
        // Samples are integers here: a 32-bit choice is written as 24-bit.
        const std::uint16_t d = int_bits(prefs);
        auto e = std::unique_ptr<AiffEncoder>(new AiffEncoder(d, prefs.dither));
        if (!e->out_.open(path, err)) return nullptr;
        const auto head = aiff_header(n, d, rate);
        e->out_.put(head.data(), head.size(), err);
        if (!err.empty()) return nullptr;
        return e;
    }

    std::string put(const float* left, const float* right, std::size_t k) override {
        const int b = d_ / 8;
        buf_.clear();
        // Highest byte first: with b = 3 the value 0x123456 is written as 12 34 56.
        auto be = [&](std::int32_t q) {
            const auto v = std::uint32_t(q);
            for (int i = b - 1; i >= 0; --i) buf_.push_back(std::uint8_t(v >> (8 * i)));
        };
        for (std::size_t i = 0; i < k; ++i) {
            be(ql_(left[i]));
            be(qr_(right[i]));
        }
        out_.put(buf_.data(), buf_.size(), err_);
        return err_;
    }

    std::string end() override { return out_.end(err_); }

private:
    AiffEncoder(std::uint16_t d, Dither dither) : d_(d), ql_(d, dither, 0x12345679u), qr_(d, dither, 0x9ABCDEF1u) {}
    std::uint16_t d_;
    Quantiser ql_, qr_;
    Out out_;
    std::vector<std::uint8_t> buf_;
    std::string err_;
};

// libFLAC writes its frames straight into the file as they are encoded and
// seeks back at the end to finish its header.
class FlacEncoder final : public Encoder {
public:
    static std::unique_ptr<Encoder> make(const std::string& path, std::size_t n, std::uint32_t rate, const Prefs& prefs,
                                         std::string& err) {
        const std::uint16_t d = int_bits(prefs);
        auto e = std::unique_ptr<FlacEncoder>(new FlacEncoder(d, prefs.dither));
        e->enc_ = FLAC__stream_encoder_new();
        if (!e->enc_) {
            err = "FLAC: the encoder could not start";
            return nullptr;
        }
        if (!e->out_.open(path, err)) return nullptr;
        FLAC__StreamEncoder* enc = e->enc_;
        // The settings must come before the init call, as libFLAC refuses changes once the stream
        // has started.
        FLAC__stream_encoder_set_channels(enc, 2);
        FLAC__stream_encoder_set_bits_per_sample(enc, d);
        FLAC__stream_encoder_set_sample_rate(enc, rate);
        FLAC__stream_encoder_set_compression_level(enc, 5);
        FLAC__stream_encoder_set_blocksize(enc, 4096);
        FLAC__stream_encoder_set_total_samples_estimate(enc, n);
        // libFLAC can call back during init to write the stream's header, so the file has to be
        // open already. The callbacks keep the raw pointer, which stays valid because the encoder
        // lives on the heap and is not moved.
        const auto st = FLAC__stream_encoder_init_stream(enc, flac_write, flac_seek, flac_tell, nullptr, e.get());
        if (st != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
            err = std::string("FLAC: ") + FLAC__StreamEncoderInitStatusString[st];
            return nullptr;
        }
        e->started_ = true;
        return e;
    }

    ~FlacEncoder() override {
        if (enc_) {
            // Finishing calls the callbacks again and they use `out_`, so it has to happen here,
            // before the members are destroyed.
            if (started_) FLAC__stream_encoder_finish(enc_);
            FLAC__stream_encoder_delete(enc_);
        }
    }

    // Interleaves the quantised channels for libFLAC, which hands finished bytes back through
    // `flac_write` during the process call.
    std::string put(const float* left, const float* right, std::size_t k) override {
        if (!err_.empty()) return err_;
        inter_.resize(2 * k);
        for (std::size_t i = 0; i < k; ++i) {
            inter_[2 * i] = ql_(left[i]);
            inter_[2 * i + 1] = qr_(right[i]);
        }
        if (k > 0 && !FLAC__stream_encoder_process_interleaved(enc_, inter_.data(), unsigned(k)) && err_.empty())
            err_ = std::string("FLAC: ") + FLAC__stream_encoder_get_resolved_state_string(enc_);
        return err_;
    }

    std::string end() override {
        // Cleared first so that the destructor does not finish the stream a second time.
        started_ = false;
        // Encodes the last partial block, then goes back through `flac_seek` and `flac_write` to
        // complete the header.
        if (!FLAC__stream_encoder_finish(enc_) && err_.empty())
            err_ = std::string("FLAC: ") + FLAC__stream_encoder_get_resolved_state_string(enc_);
        // A fixed block size: the short last block does not change the minimum.
        if (err_.empty() && size_ > 12 && std::memcmp(head_, "fLaC", 4) == 0) {
            // After the 4-byte marker and a 4-byte block header, bytes 8 and 9 hold the smallest
            // block size and bytes 10 and 11 the largest. Copying the second pair over the first
            // makes the two equal.
            out_.seek(8, io_);
            out_.put(head_ + 10, 2, io_);
        }
        // A failed file call is passed on here if libFLAC itself reported nothing. `end` then
        // drops the file instead of committing it.
        if (err_.empty()) err_ = io_;
        return out_.end(err_);
    }

private:
    FlacEncoder(std::uint16_t d, Dither dither) : ql_(d, dither, 0x12345679u), qr_(d, dither, 0x9ABCDEF1u) {}

    static FLAC__StreamEncoderWriteStatus flac_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t n,
                                                     uint32_t, uint32_t, void* data) {
        auto* e = static_cast<FlacEncoder*>(data);
        // The first bytes are kept to patch the header once the stream is done.
        for (std::size_t i = 0; i < n && e->pos_ + i < sizeof e->head_; ++i) e->head_[e->pos_ + i] = buffer[i];
        e->out_.put(buffer, n, e->io_);
        // This status makes the running libFLAC call fail, which is how a write error reaches
        // `put` or `end`.
        if (!e->io_.empty()) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        e->pos_ += n;
        // `size_` is the furthest point written. Rewriting 16 bytes at offset 26 of a 10000-byte
        // stream leaves `pos_` at 42 and `size_` at 10000.
        e->size_ = std::max(e->size_, e->pos_);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

    static FLAC__StreamEncoderSeekStatus flac_seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
        auto* e = static_cast<FlacEncoder*>(data);
        // Seeking exactly to the end is allowed, so libFLAC can return there; going beyond would
        // leave a gap.
        if (offset > e->size_) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        e->out_.seek(offset, e->io_);
        if (!e->io_.empty()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        e->pos_ = offset;
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }

    // Answers from `pos_`, which the write and seek callbacks move only after the file call
    // succeeded.
    static FLAC__StreamEncoderTellStatus flac_tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
        *offset = static_cast<FlacEncoder*>(data)->pos_;
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    FLAC__StreamEncoder* enc_ = nullptr;
    bool started_ = false;
    Quantiser ql_, qr_;
    Out out_;
    std::vector<FLAC__int32> inter_;
    // A copy of the stream's first 12 bytes, later rewrites included, from which `end` takes the
    // block sizes.
    std::uint8_t head_[12] = {};
    std::uint64_t pos_ = 0, size_ = 0;
    // `err_` is what callers get. `io_` collects file errors inside the callbacks, which can
    // return just a status code to libFLAC.
    std::string err_, io_;
};

}  // namespace encoders

namespace {

// Setup and encoding have a table each because the same code differs between them: -1 is a general
// failure here but a too small buffer in `lame_encode_error`.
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

}  // namespace

namespace encoders {

// LAME is fed in pieces of 65536 frames, clipped to full scale, and its
// bytes go to the file as they come.
class Mp3Encoder final : public Encoder {
public:
    static constexpr std::size_t chunk = 65536;

    static std::unique_ptr<Encoder> make(const std::string& path, std::uint32_t rate, const Prefs& prefs,
                                         std::string& err) {
        auto e = std::unique_ptr<Mp3Encoder>(new Mp3Encoder);
        e->lame_ = lame_init();
        if (!e->lame_) {
            err = "MP3: the encoder could not start";
            return nullptr;
        }
        const std::uint32_t k = prefs.mp3_kbps;
        // A bit rate not in this list becomes 320, so 100 gives 320 as well.
        const int kbps = (k == 128 || k == 160 || k == 192 || k == 224 || k == 256) ? int(k) : 320;
        lame_global_flags* lame = e->lame_;
        // LAME reports failure as a negative code. The chain stops at the first one, and
        // lame_init_params comes last because it applies the settings made before it.
        int rc = lame_set_num_channels(lame, 2);
        if (rc >= 0) rc = lame_set_in_samplerate(lame, int(std::min<std::uint32_t>(rate, INT_MAX)));
        if (rc >= 0) rc = lame_set_brate(lame, kbps);
        if (rc >= 0) rc = lame_set_quality(lame, 0);
        if (rc >= 0) rc = lame_init_params(lame);
        if (rc < 0) {
            err = lame_setup_error(rc);
            return nullptr;
        }
        // Opened after the setup, so refused settings create no file.
        if (!e->out_.open(path, err)) return nullptr;
        e->l_.reserve(chunk);
        e->r_.reserve(chunk);
        return e;
    }

    ~Mp3Encoder() override {
        if (lame_) lame_close(lame_);
    }

    // Between calls the buffers hold fewer than `chunk` frames, so `take` is at least 1 and the
    // loop ends. Starting empty, 100000 frames encode one chunk of 65536 and leave 34464 waiting
    // for the next `put` or for `end`.
    std::string put(const float* left, const float* right, std::size_t k) override {
        while (k > 0 && err_.empty()) {
            const std::size_t take = std::min(k, chunk - l_.size());
            for (std::size_t i = 0; i < take; ++i) {
                l_.push_back(std::clamp(left[i], -1.0f, 1.0f));
                r_.push_back(std::clamp(right[i], -1.0f, 1.0f));
            }
            left += take;
            right += take;
            k -= take;
            if (l_.size() == chunk) encode();
        }
        return err_;
    }

    std::string end() override {
        if (err_.empty() && !l_.empty()) encode();
        if (err_.empty()) {
            // LAME asks for room for at least 7200 bytes when flushing.
            bytes_.resize(7200);
            const int got = lame_encode_flush(lame_, bytes_.data(), int(bytes_.size()));
            if (got < 0)
                err_ = lame_encode_error(got);
            else
                emit(std::size_t(got));
        }
        // The first frame was kept free for the Info tag, which tells decoders
        // the encoder's delay and padding: without it they play the silence the
        // encoder adds at the start and cut the end of the sound short.
        if (err_.empty()) {
            // No larger than what was written, so overwriting from offset 0 cannot lengthen the
            // file. The tag is fetched after the flush because its totals are final only then.
            std::vector<std::uint8_t> tag(std::min<std::uint64_t>(written_, 1u << 16));
            const std::size_t tag_len = lame_get_lametag_frame(lame_, tag.data(), tag.size());
            // 0 means there is no tag, and a length above the buffer's is the size LAME would have
            // needed, with nothing filled in.
            if (tag_len > 0 && tag_len <= tag.size()) {
                out_.seek(0, err_);
                out_.put(tag.data(), tag_len, err_);
            }
        }
        return out_.end(err_);
    }

private:
    void emit(std::size_t n) {
        out_.put(bytes_.data(), n, err_);
        written_ += n;
    }

    void encode() {
        const std::size_t n = l_.size();
        // LAME's worst case of 1.25 bytes per frame plus 7200: a full chunk gets 65536 + 16384 +
        // 7200 = 89120 bytes.
        bytes_.resize(n + (n + 3) / 4 + 7200);
        const int got = lame_encode_buffer_ieee_float(lame_, l_.data(), r_.data(), int(n), bytes_.data(),
                                                      int(bytes_.size()));
        // Emptied before the result is checked, so the buffers are below `chunk` again even after
        // a failure. A result of 0 is normal: LAME holds samples back until it can fill a frame.
        l_.clear();
        r_.clear();
        if (got < 0)
            err_ = lame_encode_error(got);
        else
            emit(std::size_t(got));
    }

    lame_global_flags* lame_ = nullptr;
    Out out_;
    std::vector<float> l_, r_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t written_ = 0;
    std::string err_;
};

// `n` counts frames at the output rate, after conversion. MP3 does not need it, as its header
// states no length up front. Null comes with a text in `err`.
std::unique_ptr<Encoder> make_encoder(const std::string& path, std::size_t n, std::uint32_t rate, const Prefs& prefs,
                                      std::string& err) {
    switch (prefs.format) {
        case Format::Wav: return WavEncoder::make(path, n, rate, prefs, err);
        case Format::Aiff: return AiffEncoder::make(path, n, rate, prefs, err);
        case Format::Flac: return FlacEncoder::make(path, n, rate, prefs, err);
        case Format::Mp3: return Mp3Encoder::make(path, rate, prefs, err);
    }
    err = "unknown export format";
    return nullptr;
}

}  // namespace encoders

std::uint16_t int_bits(const Prefs& prefs) { return std::min<std::uint16_t>(prefs.bits, 24); }

// A chosen rate of 0 keeps the render rate. MP3 goes no higher than 48000: 88200 and 176400 become
// 44100, 96000 becomes 48000.
std::uint32_t output_rate(const Prefs& prefs, std::uint32_t rate) {
    std::uint32_t r = prefs.rate != 0 ? prefs.rate : rate;
    if (prefs.format == Format::Mp3 && r > 48000) r = r % 44100 == 0 ? 44100 : 48000;
    return r;
}

// For 16 bits the scale is 32768 and the limits are -32768 and 32767. The limits are computed from
// `scale_`, so it has to be declared before them.
Quantiser::Quantiser(std::uint16_t bits, Dither dither, std::uint32_t seed)
    : scale_(std::ldexp(1.0, int(bits) - 1)), lo_(-scale_), hi_(scale_ - 1.0), dither_(dither), g_(seed) {}

// An xorshift generator: a state of 0 would stay 0 for good, so seeds must not be 0.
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
        // Taking the previous sample's error off this one moves the noise towards high
        // frequencies. Leaving dither aside, 100.4 rounds to 100 with an error of -0.4, and the
        // next sample gets 0.4 added.
        if (dither_ == Dither::Shaped) v -= err_;
        const double r1 = next(), r2 = next();
        // The difference of two even draws is triangular noise between -1 and 1 output steps.
        noise = r1 / 4294967295.0 - r2 / 4294967295.0;
    }
    // Clamped after rounding: at 16 bits without dither, 0.5 gives 16384, while 1.0 gives 32768
    // and is held at 32767.
    const double q = std::clamp(std::round(v + noise), lo_, hi_);
    err_ = q - v;
    return std::int32_t(q);
}

// Uses the encoders' seeds, so it yields the same sample values as a file written in pieces. Extra
// samples of the longer channel are dropped.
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

std::vector<std::uint8_t> aiff_header(std::size_t frames, std::uint16_t bits, std::uint32_t rate) {
    const std::uint32_t b = bits / 8;
    const auto n = std::uint32_t(frames);
    // The sound chunk's size: two 4-byte fields, then the samples. 100 frames at 16 bits give 8 +
    // 400 = 408.
    const std::uint32_t s = 8 + n * 2 * b;
    std::vector<std::uint8_t> out;
    out.reserve(54);
    auto text = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    auto be = [&](std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    text("FORM");
    // Counts what follows this field: 4 for the type, 26 for the COMM chunk, 8 for the SSND
    // chunk's head, and `s`. For those 100 frames it is 446, in a file of 454 bytes.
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
        // The exponent is stored with 16383 added, and the mantissa is shifted until its top bit
        // is set. 48000 has e = 15, so 16398 is written, then BB 80 and six zero bytes. Rate 0 has
        // no logarithm, hence the branch above.
        const int e = int(std::floor(std::log2(double(rate))));
        be(std::uint64_t(e + 16383), 2);
        be(std::uint64_t(std::ldexp(double(rate), 63 - e)), 8);
    }
    text("SSND");
    be(s, 4);
    be(0, 4);
    be(0, 4);
    return out;
}

// `inter` holds left and right in turn, so half its size is the frame count. The layout is the one
// AiffEncoder writes.
std::vector<std::uint8_t> aiff_bytes(const std::vector<std::int32_t>& inter, std::uint16_t bits, std::uint32_t rate) {
    const int b = bits / 8;
    auto out = aiff_header(inter.size() / 2, bits, rate);
    out.reserve(54 + inter.size() * std::size_t(b));
    for (auto v : inter)
        for (int i = b - 1; i >= 0; --i) out.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    return out;
}

struct FileWriter::Impl {
    std::string path;
    std::uint32_t rate = 0, out_rate = 0;
    Prefs prefs;
    // The first two are the lengths announced at the start, before and after conversion; `fed` and
    // `produced` count what really passed. `finish_file` compares them.
    std::size_t in_frames = 0, out_frames = 0, fed = 0, produced = 0;
    // Both empty when the rates are equal, and samples then pass straight through.
    std::optional<rate::Stream> sl, sr;
    std::vector<float> bl, br;
    std::unique_ptr<encoders::Encoder> enc;
    // With normalising: the converted signal waits in an unnamed file beside
    // the export, interleaved, until its peak is known.
    std::FILE* spill = nullptr;
    // Measured after the conversion, which can itself raise peaks.
    float peak = 0.0f;
    std::string err;

    ~Impl() {
        if (spill) std::fclose(spill);
    }

    void emit(const float* l, const float* r, std::size_t k) {
        if (!err.empty() || k == 0) return;
        produced += k;
        if (!spill) {
            err = enc->put(l, r, k);
            return;
        }
        // A NaN sample leaves the peak alone, because its comparison in std::max is false.
        for (std::size_t i = 0; i < k; ++i) peak = std::max(peak, std::abs(l[i]));
        for (std::size_t i = 0; i < k; ++i) peak = std::max(peak, std::abs(r[i]));
        bl.resize(2 * k);
        for (std::size_t i = 0; i < k; ++i) {
            bl[2 * i] = l[i];
            bl[2 * i + 1] = r[i];
        }
        if (std::fwrite(bl.data(), sizeof(float), 2 * k, spill) != 2 * k) err = std::strerror(errno);
    }
};

FileWriter::FileWriter(const std::string& path, std::size_t frames, std::uint32_t rate, const Prefs& prefs)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.path = path;
    m.rate = rate;
    m.prefs = prefs;
    m.in_frames = frames;
    m.out_rate = output_rate(prefs, rate);
    m.out_frames = frames;
    if (m.out_rate != rate) {
        m.sl.emplace(rate, m.out_rate, frames);
        m.sr.emplace(rate, m.out_rate, frames);
        // Both streams are built from the same numbers, so one length stands for both. The encoder
        // below needs it for its header.
        m.out_frames = m.sl->output_length();
    }
    m.enc = encoders::make_encoder(path, m.out_frames, m.out_rate, prefs, m.err);
    // Makes sure that an empty `err` means there is an encoder: `emit` and `finish_file` use it
    // unchecked.
    if (!m.enc && m.err.empty()) m.err = "the export file could not be started";
    if (m.err.empty() && prefs.normalize) {
        const std::string spill = path + ".unscaled";
        // Opened for writing and reading, as `finish_file` reads it back. Its name is removed once
        // it is open, and the system frees the space when the stream closes.
        m.spill = std::fopen(spill.c_str(), "w+b");
        if (!m.spill)
            m.err = spill + ": " + std::strerror(errno);
        else
            ::unlink(spill.c_str());
    }
}

// Defined here because std::unique_ptr needs the complete Impl to destroy it.
FileWriter::~FileWriter() = default;

std::string FileWriter::push(const float* left, const float* right, std::size_t k) {
    Impl& m = *impl_;
    if (!m.err.empty()) return m.err;
    // Frames beyond the announced length are ignored, so `fed` never passes `in_frames` and the
    // subtraction cannot wrap.
    k = std::min(k, m.in_frames - m.fed);
    m.fed += k;
    if (!m.sl) {
        m.emit(left, right, k);
        return m.err;
    }
    std::vector<float> ol, orr;
    // The channels convert at the same time, the left one on a thread of its
    // own when the piece is long enough to be worth one.
    if (k >= 16384) {
        // The two threads share no stream or output vector, and the join comes before either
        // result is read.
        std::thread t([&] { m.sl->push(left, k, ol); });
        m.sr->push(right, k, orr);
        t.join();
    } else {
        m.sl->push(left, k, ol);
        m.sr->push(right, k, orr);
    }
    m.emit(ol.data(), orr.data(), std::min(ol.size(), orr.size()));
    return m.err;
}

// Call it once, as the encoder is gone afterwards. If `finish_file` stopped early, resetting the
// encoder removes the unfinished file.
std::string FileWriter::finish() {
    auto e = finish_file();
    // Whatever the outcome, the file and the unscaled copy are let go of now.
    impl_->enc.reset();
    if (impl_->spill) std::fclose(impl_->spill);
    impl_->spill = nullptr;
    return e;
}

std::string FileWriter::finish_file() {
    Impl& m = *impl_;
    if (!m.err.empty()) return m.err;
    // Headers may already state the full length, so a short signal is reported here, before `end`
    // could commit it.
    if (m.fed != m.in_frames || m.produced != m.out_frames)
        return "the export ended after " + std::to_string(m.fed) + " of its " + std::to_string(m.in_frames) + " frames";
    if (m.spill) {
        float g = 1.0f;
        // The target level is in decibels: -1 gives 0.891, and with a peak of 0.5 the gain is
        // about 1.78. Near silence the gain stays 1, which avoids dividing by zero.
        if (m.peak > 1e-9f) g = std::pow(10.0f, *m.prefs.normalize / 20.0f) / m.peak;
        // A stream must be flushed or repositioned between writing and reading; the flush also
        // brings out late write errors.
        if (std::fflush(m.spill) != 0 || std::fseek(m.spill, 0, SEEK_SET) != 0) return std::strerror(errno);
        constexpr std::size_t chunk = 65536;
        std::vector<float> inter(2 * chunk), l(chunk), r(chunk);
        for (std::size_t at = 0; at < m.produced;) {
            const std::size_t k = std::min(chunk, m.produced - at);
            if (std::fread(inter.data(), sizeof(float), 2 * k, m.spill) != 2 * k)
                return std::string("the export's unscaled copy could not be read back: ") + std::strerror(errno);
            for (std::size_t i = 0; i < k; ++i) {
                l[i] = inter[2 * i];
                r[i] = inter[2 * i + 1];
            }
            if (m.peak > 1e-9f)
                for (std::size_t i = 0; i < k; ++i) {
                    l[i] *= g;
                    r[i] *= g;
                }
            if (auto e = m.enc->put(l.data(), r.data(), k); !e.empty()) return e;
            at += k;
        }
    }
    return m.enc->end();
}

std::string write_file(const std::string& path, std::vector<float> left, std::vector<float> right,
                       std::uint32_t rate, const Prefs& prefs) {
    const std::size_t n = std::min(left.size(), right.size());
    FileWriter w(path, n, rate, prefs);
    // In pieces, so that a converted or normalised signal is never held twice.
    constexpr std::size_t piece = 1 << 18;
    // 600000 frames go out as 262144, 262144 and 75712. On an error the writer is destroyed
    // without `finish`, which drops the file.
    for (std::size_t at = 0; at < n; at += piece)
        if (auto e = w.push(left.data() + at, right.data() + at, std::min(piece, n - at)); !e.empty()) return e;
    return w.finish();
}

}  // namespace exporter
