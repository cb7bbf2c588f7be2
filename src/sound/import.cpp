#include "sound/import.hpp"

#include <sndfile.h>
#include <sys/mman.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace import {

namespace fs = std::filesystem;

namespace {

std::string lower_ext(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string e = name.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

std::string av_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// For RIFF and AIFF files: whether the sample chunk claims more bytes than
// the file holds. Recorders that never finished their header write 0 or
// all ones there; those are taken as they are.
bool chunk_cut_short(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    char head[12];
    if (!f.read(head, 12)) return false;
    const bool riff = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool form = std::memcmp(head, "FORM", 4) == 0 &&
                      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
    if (!riff && !form) return false;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return false;
    std::uint64_t pos = 12;
    for (int guard = 0; guard < 4096 && pos + 8 <= size; ++guard) {
        unsigned char c[8];
        f.seekg(std::streamoff(pos));
        if (!f.read(reinterpret_cast<char*>(c), 8)) return false;
        const std::uint32_t len = riff ? std::uint32_t(c[4] | c[5] << 8 | c[6] << 16 | std::uint32_t(c[7]) << 24)
                                       : std::uint32_t(std::uint32_t(c[4]) << 24 | c[5] << 16 | c[6] << 8 | c[7]);
        if (std::memcmp(c, riff ? "data" : "SSND", 4) == 0)
            return len != 0 && len != 0xFFFFFFFFu && std::uint64_t(len) > size - pos - 8;
        pos += 8 + std::uint64_t(len) + (len & 1u);
    }
    return false;
}

// The error lines libsndfile's decoders left in the file's log.
std::string sndfile_errors(SNDFILE* f) {
    std::string log(8192, '\0');
    sf_command(f, SFC_GET_LOG_INFO, log.data(), int(log.size()));
    log.resize(std::strlen(log.c_str()));
    std::string out;
    std::size_t at = 0;
    while (at < log.size()) {
        auto end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (line.rfind("ERROR", 0) == 0 && out.empty()) {
            const auto colon = line.find(':');
            out = colon == std::string::npos ? line : line.substr(colon + 1);
            out.erase(0, out.find_first_not_of(' '));
        }
        at = end + 1;
    }
    return out;
}

// Asks the kernel to back the untouched memory of a long list with large
// pages: filling a 3-minute track otherwise faults in tens of thousands of
// small pages one by one. Only whole large pages inside the block are
// advised; a refusal changes nothing.
void advise_large_pages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (at + large - 1) & ~(large - 1);
    const std::uintptr_t to = (at + bytes) & ~(large - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Keeps at most the first two channels, as the project's audio holds them.
void take_frames(std::vector<std::vector<float>>& out, const float* inter, std::size_t frames, std::size_t nch) {
    for (std::size_t c = 0; c < out.size(); ++c) {
        auto& dst = out[c];
        const std::size_t src = std::min(c, nch - 1);
        const std::size_t at = dst.size();
        dst.resize(at + frames);
        for (std::size_t i = 0; i < frames; ++i) dst[at + i] = inter[i * nch + src];
    }
}

Decoded with_sndfile(SNDFILE* f, const SF_INFO& info, const std::string& path, std::uint32_t& file_rate) {
    Decoded out;
    if (info.channels <= 0 || info.frames < 0 || info.samplerate <= 0) {
        out.error = path + ": no audio in the file";
        return out;
    }
    file_rate = std::uint32_t(info.samplerate);
    const auto nch = std::size_t(info.channels);
    std::vector<std::vector<float>> channels(std::min<std::size_t>(nch, 2));
    // Room for the length the header states, so that the lists are not
    // moved again and again as they grow; a header that claims more
    // samples than the file has bytes is not believed.
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    if (!ec && info.frames > 0 && std::uint64_t(info.frames) <= bytes / nch)
        for (auto& c : channels) {
            c.reserve(std::size_t(info.frames));
            advise_large_pages(c.data(), c.capacity() * sizeof(float));
        }
    std::vector<float> block(16384 * nch);
    std::int64_t read = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(f, block.data(), 16384);
        if (got <= 0) break;
        take_frames(channels, block.data(), std::size_t(got), nch);
        read += got;
    }
    std::string err = sf_error(f) != SF_ERR_NO_ERROR ? sf_strerror(f) : sndfile_errors(f);
    // FLAC states its exact length; anything short of it was lost to damage.
    const bool exact = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    if (err.empty() && exact && read < info.frames)
        err = "the file ends early (" + std::to_string(read) + " of " + std::to_string(info.frames) + " frames)";
    if (err.empty() && chunk_cut_short(path)) err = "the file ends before the length its header states";
    if (!err.empty()) {
        out.error = path + ": " + err;
        return out;
    }
    if (channels.empty() || channels[0].empty()) {
        out.error = path + ": no audio in the file";
        return out;
    }
    out.channels = std::move(channels);
    return out;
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

Decoded with_ffmpeg(const std::string& path, std::uint32_t& file_rate) {
    Decoded out;
    AVFormatContext* fmt = nullptr;
    int rc = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        out.error = path + ": not a readable audio file (" + av_text(rc) + ")";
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
        out.error = path + ": not a readable audio file (" + av_text(rc) + ")";
        return out;
    }
    const AVCodec* codec = nullptr;
    const int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (idx < 0) {
        out.error = idx == AVERROR_DECODER_NOT_FOUND ? path + ": " + av_text(idx) : "no audio track";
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
            take_frames(channels, buf.data(), std::size_t(close.fr->nb_samples), std::size_t(nch));
            av_frame_unref(close.fr);
        }
    };
    for (;;) {
        rc = av_read_frame(fmt, close.p);
        if (rc < 0) {
            if (rc != AVERROR_EOF && damage.empty()) damage = av_text(rc);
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

}  // namespace

std::vector<float> convert_rate(const std::vector<float>& in, std::uint32_t from, std::uint32_t to) {
    if (from == to || in.empty() || from == 0 || to == 0) return in;
    const double a = double(from) / double(to);
    const auto m = std::size_t(std::floor(double(in.size()) / a));
    const auto last = std::int64_t(in.size()) - 1;
    auto at = [&](std::int64_t k) { return in[std::size_t(std::clamp<std::int64_t>(k, 0, last))]; };
    std::vector<float> out(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double p = a * double(i);
        const auto k = std::int64_t(std::floor(p));
        const float t = float(p - double(k));
        const float x0 = at(k - 1), x1 = at(k), x2 = at(k + 1), x3 = at(k + 2);
        out[i] = x1 + 0.5f * t * ((x2 - x0) + t * ((2 * x0 - 5 * x1 + 4 * x2 - x3) + t * (3 * (x1 - x2) + x3 - x0)));
    }
    return out;
}

bool is_audio(const std::string& path) {
    static const char* const known[] = {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "caf"};
    const std::string e = lower_ext(path);
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return e == k; });
}

std::optional<std::int64_t> probe_len(const std::string& path, std::uint32_t rate) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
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

Decoded decode(const std::string& path, std::uint32_t rate, std::uintmax_t cap) {
    Decoded out;
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        out.error = path + ": the file does not exist";
        return out;
    }
    if (fs::is_directory(st)) {
        out.error = path + " is a folder, not an audio file";
        return out;
    }
    if (!fs::is_regular_file(st)) {
        out.error = path + " is not a regular file";
        return out;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size > cap) {
        out.error = path + " is too large to import (the limit is " + std::to_string(cap >> 20) + " MB)";
        return out;
    }
    std::uint32_t file_rate = 0;
    // MP3 and MP4 lengths are exact only through FFmpeg's decoders.
    const std::string e = lower_ext(path);
    const bool ffmpeg_first = e == "mp3" || e == "m4a" || e == "mp4" || e == "aac";
    SF_INFO info{};
    SNDFILE* f = ffmpeg_first ? nullptr : sf_open(path.c_str(), SFM_READ, &info);
    if (f) {
        out = with_sndfile(f, info, path, file_rate);
        sf_close(f);
    } else {
        out = with_ffmpeg(path, file_rate);
    }
    if (!out.ok()) return out;
    if (rate != 0 && file_rate != 0 && file_rate != rate)
        for (auto& c : out.channels) c = convert_rate(c, file_rate, rate);
    return out;
}

}  // namespace import
