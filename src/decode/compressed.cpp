#include "decode/compressed.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace decode {

namespace fs = std::filesystem;

namespace {

std::string av_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Interleaved floats from a decoded frame of any sample layout.
void frame_floats(const AVFrame* fr, std::vector<float>& buf) {
    const int nch = std::max(fr->ch_layout.nb_channels, 1);
    const int n = fr->nb_samples;
    buf.resize(std::size_t(n) * std::size_t(nch));
    const auto fmt = AVSampleFormat(fr->format);
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    const AVSampleFormat packed = av_get_packed_sample_fmt(fmt);
    for (int c = 0; c < nch; ++c)
        for (int i = 0; i < n; ++i) {
            const std::size_t at = planar ? std::size_t(i) : std::size_t(i) * std::size_t(nch) + std::size_t(c);
            const std::uint8_t* base = fr->extended_data[planar ? c : 0];
            float v = 0.0f;
            switch (packed) {
                case AV_SAMPLE_FMT_U8: v = (float(base[at]) - 128.0f) / 128.0f; break;
                case AV_SAMPLE_FMT_S16: v = float(reinterpret_cast<const std::int16_t*>(base)[at]) / 32768.0f; break;
                case AV_SAMPLE_FMT_S32: v = float(double(reinterpret_cast<const std::int32_t*>(base)[at]) / 2147483648.0); break;
                case AV_SAMPLE_FMT_S64: v = float(double(reinterpret_cast<const std::int64_t*>(base)[at]) / 9223372036854775808.0); break;
                case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(base)[at]; break;
                case AV_SAMPLE_FMT_DBL: v = float(reinterpret_cast<const double*>(base)[at]); break;
                default: break;
            }
            buf[std::size_t(i) * std::size_t(nch) + std::size_t(c)] = v;
        }
}

// The containers of the import's audio files and nothing else: no
// playlists, no streams, no images, no raw formats guessed from bytes.
constexpr const char* kContainers = "mp3,mov,mp4,m4a,ogg,wav,aiff,caf,flac";

struct Deadline {
    std::chrono::steady_clock::time_point end;
    bool passed() const { return std::chrono::steady_clock::now() > end; }
};

int interrupt(void* opaque) { return static_cast<const Deadline*>(opaque)->passed() ? 1 : 0; }

// Opens the file with the limits above: local files only, the listed
// containers only, and the deadline checked in every blocking step.
int open_input(const std::string& path, AVFormatContext*& fmt, Deadline& deadline) {
    fmt = avformat_alloc_context();
    if (!fmt) return AVERROR(ENOMEM);
    fmt->interrupt_callback.callback = &interrupt;
    fmt->interrupt_callback.opaque = &deadline;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set(&opts, "format_whitelist", kContainers, 0);
    // The path is a file name, never a URL: "file:" keeps a name with a
    // colon from being read as one.
    const std::string url = "file:" + path;
    const int rc = avformat_open_input(&fmt, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    return rc;
}

// The chunked containers (RIFF and RF64 WAVE, AIFF and AIFC, CAF): the
// name of the first chunk whose stated size runs past the end of the file,
// or none. FFmpeg's readers of these formats allocate what a metadata chunk
// states before reading it, so a small file claiming a chunk of gigabytes
// would cost that much memory while opening. Only the sample chunk may run
// past the end: recorders that never finished their header leave it so,
// and the decode then judges the audio that is there.
std::optional<std::string> chunk_past_end(const std::string& path, std::uint64_t size) {
    std::ifstream f(path, std::ios::binary);
    unsigned char head[12];
    if (!f.read(reinterpret_cast<char*>(head), 12)) return std::nullopt;
    enum class Form { riff, aiff, caf } form;
    if ((std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0 ||
         std::memcmp(head, "BW64", 4) == 0) &&
        std::memcmp(head + 8, "WAVE", 4) == 0)
        form = Form::riff;
    else if (std::memcmp(head, "FORM", 4) == 0 &&
             (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
        form = Form::aiff;
    else if (std::memcmp(head, "caff", 4) == 0)
        form = Form::caf;
    else
        return std::nullopt;
    const char* sample = form == Form::riff ? "data" : form == Form::aiff ? "SSND" : "data";
    const std::uint64_t header = form == Form::caf ? 12 : 8;
    std::uint64_t pos = form == Form::caf ? 8 : 12;
    // Every chunk takes at least its header, so the walk ends within the file.
    while (pos + header <= size) {
        unsigned char c[12];
        f.seekg(std::streamoff(pos));
        if (!f.read(reinterpret_cast<char*>(c), std::streamsize(header))) return std::nullopt;
        std::uint64_t len = 0;
        if (form == Form::riff)
            len = std::uint64_t(c[4]) | std::uint64_t(c[5]) << 8 | std::uint64_t(c[6]) << 16 | std::uint64_t(c[7]) << 24;
        else
            for (std::uint64_t i = 4; i < header; ++i) len = len << 8 | c[i];
        const bool is_sample = std::memcmp(c, sample, 4) == 0;
        const std::uint64_t room = size - pos - header;
        if (len > room) {
            if (is_sample) return std::nullopt;
            std::string id;
            for (int i = 0; i < 4; ++i) id += (c[i] >= 0x20 && c[i] < 0x7F) ? char(c[i]) : '?';
            while (!id.empty() && id.back() == ' ') id.pop_back();
            return id;
        }
        // RIFF and AIFF chunks of odd length carry a pad byte.
        pos += header + len + (form != Form::caf ? (len & 1u) : 0);
    }
    return std::nullopt;
}

// Why FFmpeg could not open the file, in our words.
std::string open_failure(int rc) {
    if (rc == AVERROR(EINVAL) || rc == AVERROR_INVALIDDATA)
        return "not a readable audio file (its format is not one this program imports)";
    return "not a readable audio file (" + av_text(rc) + ")";
}

}  // namespace

import::Decoded compressed(const std::string& path, std::uint32_t& file_rate) {
    return compressed(path, file_rate, Limits{});
}

import::Decoded compressed(const std::string& path, std::uint32_t& file_rate, const Limits& limits) {
    import::Decoded out;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || !fs::is_regular_file(path, ec)) {
        out.error = path + ": not a readable audio file (not a regular file)";
        return out;
    }
    const std::uint64_t decoded_cap =
        std::min(limits.decoded_cap, limits.decoded_allowance + limits.decoded_per_byte * std::uint64_t(size));
    const std::string too_long = "reading the file took too long (over " + std::to_string(limits.time.count()) + " ms)";
    if (const auto chunk = chunk_past_end(path, size)) {
        out.error = path + ": not a readable audio file (its \"" + *chunk +
                    "\" chunk claims more bytes than the file holds: damaged or not audio)";
        return out;
    }
    Deadline deadline{std::chrono::steady_clock::now() + limits.time};
    AVFormatContext* fmt = nullptr;
    int rc = open_input(path, fmt, deadline);
    if (rc < 0) {
        out.error = path + ": " + (rc == AVERROR_EXIT ? too_long : open_failure(rc));
        return out;
    }
    struct Closer {
        AVFormatContext*& f;
        AVCodecContext* c = nullptr;
        AVPacket* p = nullptr;
        AVFrame* fr = nullptr;
        ~Closer() {
            av_frame_free(&fr);
            av_packet_free(&p);
            avcodec_free_context(&c);
            avformat_close_input(&f);
        }
    } close{fmt};
    if ((rc = avformat_find_stream_info(fmt, nullptr)) < 0) {
        out.error = path + ": " + (rc == AVERROR_EXIT ? too_long : open_failure(rc));
        return out;
    }
    const AVCodec* codec = nullptr;
    const int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (idx < 0) {
        out.error = idx == AVERROR_DECODER_NOT_FOUND
                        ? path + ": this program has no decoder for the kind of audio in the file"
                        : path + ": the file has no audio track";
        return out;
    }
    const AVStream* st = fmt->streams[idx];
    close.c = avcodec_alloc_context3(codec);
    if (!close.c || (rc = avcodec_parameters_to_context(close.c, st->codecpar)) < 0 ||
        (rc = avcodec_open2(close.c, codec, nullptr)) < 0) {
        out.error = path + ": " + (close.c ? av_text(rc) : std::string("the decoder could not start"));
        return out;
    }
    file_rate = st->codecpar->sample_rate > 0 ? std::uint32_t(st->codecpar->sample_rate) : 0;
    close.p = av_packet_alloc();
    close.fr = av_frame_alloc();
    std::vector<std::vector<float>> channels;
    std::vector<float> buf;
    std::string damage;
    std::uint64_t held = 0;  // bytes of decoded floats
    auto drain = [&]() {
        for (;;) {
            const int r = avcodec_receive_frame(close.c, close.fr);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r < 0) {
                if (damage.empty()) damage = av_text(r);
                return;
            }
            const int nch = std::max(close.fr->ch_layout.nb_channels, 1);
            if (channels.empty()) channels.resize(std::size_t(std::min(nch, 2)));
            frame_floats(close.fr, buf);
            import::take_frames(channels, buf.data(), std::size_t(close.fr->nb_samples), std::size_t(nch));
            held += std::uint64_t(close.fr->nb_samples) * channels.size() * sizeof(float);
            av_frame_unref(close.fr);
            if (held > decoded_cap && damage.empty())
                damage = "the file decodes to far more audio than its size allows (damaged or not audio)";
            if (!damage.empty()) return;
        }
    };
    for (;;) {
        if (!damage.empty()) break;
        if (deadline.passed()) {
            damage = too_long;
            break;
        }
        rc = av_read_frame(fmt, close.p);
        if (rc < 0) {
            if (rc == AVERROR_EXIT) damage = too_long;
            else if (rc != AVERROR_EOF && damage.empty()) damage = av_text(rc);
            break;
        }
        if (close.p->stream_index == idx) {
            const int s = avcodec_send_packet(close.c, close.p);
            if (s < 0 && s != AVERROR(EAGAIN) && damage.empty()) damage = av_text(s);
            drain();
        }
        av_packet_unref(close.p);
    }
    avcodec_send_packet(close.c, nullptr);
    drain();
    const std::size_t got = channels.empty() ? 0 : channels[0].size();
    // A container that states its length (not guessed from the bit rate)
    // and ends well before it was cut off.
    if (damage.empty() && fmt->duration > 0 && fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE &&
        file_rate > 0) {
        const double stated = double(fmt->duration) / AV_TIME_BASE * file_rate;
        if (double(got) + 0.05 * file_rate < stated * 0.99) damage = "the file ends before the length its header states";
    }
    if (!damage.empty()) {
        out.error = path + ": " + damage;
        return out;
    }
    if (got == 0) {
        out.error = path + ": no audio in the file";
        return out;
    }
    out.channels = std::move(channels);
    return out;
}


std::optional<std::int64_t> compressed_len(const std::string& path, std::uint32_t rate) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || chunk_past_end(path, size)) return std::nullopt;
    Deadline deadline{std::chrono::steady_clock::now() + std::chrono::seconds(10)};
    AVFormatContext* fmt = nullptr;
    if (open_input(path, fmt, deadline) < 0) return std::nullopt;
    std::optional<std::int64_t> out;
    // The header alone: the default audio track, else the first one.
    int idx = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            (idx < 0 || (fmt->streams[i]->disposition & AV_DISPOSITION_DEFAULT)))
            if (idx < 0 || !(fmt->streams[idx]->disposition & AV_DISPOSITION_DEFAULT)) idx = int(i);
    if (idx >= 0) {
        // The stated duration in the track's time base (1 / its rate for
        // most containers; MP3 headers give it finer).
        const AVStream* st = fmt->streams[idx];
        if (st->duration > 0 && st->time_base.num > 0 && st->time_base.den > 0)
            out = std::llround(double(rate) * double(st->duration) * st->time_base.num / st->time_base.den);
    }
    avformat_close_input(&fmt);
    return out;
}

void install() { import::set_compressed({&compressed, &compressed_len}); }

}  // namespace decode
