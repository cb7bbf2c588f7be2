// Take files: their names, the 24-bit WAV writer and the storing of a
// written take in the session.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/midi.hpp"
#include "capture/capture.hpp"
#include "json/file.hpp"

namespace tutora_capture {

// Note 7 with layer 0 and rr 0 gives a name that starts with 007_ and ends with _v1_rr1.wav: the
// padding makes names sort by note, and layer and rr are shown from 1. steps.at throws when the
// take's step does not exist.
std::string Session::file_name(const Take& t) const {
    const Step& s = steps.at(t.step);
    char note[8];
    std::snprintf(note, sizeof note, "%03u", static_cast<unsigned>(s.note));
    std::string name = midi::note_name(s.note);
    std::replace(name.begin(), name.end(), '#', 's');
    return std::string(note) + "_" + s.part.tag() + "_" + name + "_v" + std::to_string(s.layer + 1) + "_rr" +
           std::to_string(s.rr + 1) + ".wav";
}

namespace {

void put16(std::string& b, std::uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

}  // namespace

// The first channel sets the frame count; shorter channels are filled with silence and longer ones
// cut. No channels give a one-channel header without data. 1000 stereo frames make 1000 * 2 * 3 =
// 6000 data bytes and a RIFF size of 6036.
std::string wav24_bytes(const std::vector<std::vector<float>>& channels, std::uint32_t rate) {
    const auto C = static_cast<std::uint32_t>(std::max<std::size_t>(channels.size(), 1));
    const std::size_t F = channels.empty() ? 0 : channels[0].size();
    const auto D = static_cast<std::uint32_t>(F * C * 3);
    std::string b;
    b.reserve(44 + F * C * 3);
    b += "RIFF";
    put32(b, D + 36);
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);
    put16(b, C);
    put32(b, rate);
    put32(b, rate * C * 3);
    put16(b, C * 3);
    put16(b, 24);
    b += "data";
    put32(b, D);
    for (std::size_t f = 0; f < F; ++f)
        for (const auto& ch : channels) {
            float x = f < ch.size() ? ch[f] : 0.0f;
            // std::clamp lets NaN through and lround has no defined result for it.
            if (std::isnan(x)) x = 0.0f;
            x = std::clamp(x, -1.0f, 1.0f);
            // The factor keeps both ends inside 24 bits: -1.0 gives -8388607, whose low three
            // bytes are written as 01 00 80.
            const auto v = static_cast<std::int32_t>(std::lround(static_cast<double>(x) * 8388607.0));
            const auto u = static_cast<std::uint32_t>(v);
            b.push_back(static_cast<char>(u & 0xFF));
            b.push_back(static_cast<char>((u >> 8) & 0xFF));
            b.push_back(static_cast<char>((u >> 16) & 0xFF));
        }
    return b;
}

std::string write_wav24(const fs::path& path, const std::vector<std::vector<float>>& channels, std::uint32_t rate) {
    return json::save_file(path.string(), wav24_bytes(channels, rate)).error;
}

void Session::stored(const Take& t, std::string file) {
    if (t.step < steps.size()) {
        Step& s = steps[t.step];
        s.file = std::move(file);
        s.peak = t.peak;
        s.looped = t.looped;
        s.note_heard = t.note_heard;
    }
    // This runs even when the take's step was out of range, and an empty step list counts as done.
    if (current >= steps.size() || first_missing() == steps.size()) {
        current = steps.size();
        phase = {Phase::Done, 0};
    }
}

}  // namespace tutora_capture
