// Writes the song of the bounce comparison into a folder: one 24-bit stereo
// WAV file per track (tones, chords, noise and drum patterns made here), the
// studio's project "song.tdl" playing each file on its own audio track from
// the song's start, and the same song as an LMMS project "song.mmp" (sample
// tracks). The Ardour session is made by ardour_session.py. Beside it, a
// synth song of the same length: SYNTHS tracks each playing chords through
// a synthesizer, as the studio's "synth.tdl" (Ferrovox, its Init patch) and
// as LMMS's "synth.mmp" (TripleOscillator as it starts).
//
//   song_gen FOLDER [TRACKS [SECONDS [SYNTHS]]]   (defaults: 32 tracks, 180 s, 8 synths)
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "base/midi.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "model/model.hpp"
#include "model/project_file.hpp"

namespace {

constexpr int kRate = 48000;
constexpr double kBpm = 120.0;

// A small deterministic noise source.
struct Noise {
    std::uint32_t s;
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(s)) / 2147483648.0f;
    }
};

// Sample k of track t, both channels. Four kinds of material take turns:
// a chord of detuned tones, a kick-snare-hat pattern, filtered noise pads
// and a plucked bass line, each track with its own pitch and level.
void frame(int t, std::int64_t k, Noise& noise, float& lp, float& l, float& r) {
    const double sec = static_cast<double>(k) / kRate;
    const double beat = sec * kBpm / 60.0;
    const double in_beat = beat - std::floor(beat);
    const double two_pi = 2.0 * std::numbers::pi;
    const double root = 55.0 * std::pow(2.0, (t * 7 % 24) / 12.0);
    const float level = 0.05f + 0.01f * static_cast<float>(t % 5);
    switch (t % 4) {
        case 0: {  // chord
            const double a = std::sin(two_pi * root * 2.0 * sec) + 0.7 * std::sin(two_pi * root * 2.52 * sec) +
                             0.5 * std::sin(two_pi * root * 3.0 * sec * 1.002);
            l = level * static_cast<float>(a);
            r = level * static_cast<float>(std::sin(two_pi * root * 2.004 * sec) + 0.7 * std::sin(two_pi * root * 2.5 * sec));
            break;
        }
        case 1: {  // drums: kick on every beat, snare on 2 and 4, hats on eighths
            const double tb = in_beat * 60.0 / kBpm;
            const double kick = std::sin(two_pi * (50.0 * tb + 400.0 * (1.0 - std::exp(-tb * 30.0)) / 30.0)) *
                                std::exp(-tb * 8.0);
            const bool back = static_cast<std::int64_t>(beat) % 2 == 1;
            const float n = noise.next();
            const double snare = back ? n * std::exp(-tb * 18.0) : 0.0;
            const double eighth = std::fmod(beat * 2.0, 1.0) * 30.0 / kBpm;
            const double hat = noise.next() * 0.4 * std::exp(-eighth * 60.0);
            l = level * 3.0f * static_cast<float>(kick + 0.6 * snare + hat);
            r = level * 3.0f * static_cast<float>(kick + 0.6 * snare - hat);
            break;
        }
        case 2: {  // noise pad, slowly swelling
            lp += 0.02f * (noise.next() - lp);
            const float swell = 0.5f + 0.5f * static_cast<float>(std::sin(two_pi * 0.1 * sec + t));
            l = level * 6.0f * lp * swell;
            r = level * 6.0f * lp * (1.0f - swell);
            break;
        }
        default: {  // plucked bass, a note per beat
            const int step = static_cast<int>(beat) % 8;
            const double f = root * std::pow(2.0, (step * 5 % 12) / 12.0);
            const double tb = in_beat * 60.0 / kBpm;
            const double v = (std::sin(two_pi * f * tb) + 0.3 * std::sin(two_pi * 2.0 * f * tb)) * std::exp(-tb * 5.0);
            l = r = level * 2.0f * static_cast<float>(v);
            break;
        }
    }
}

bool write_wav(const std::string& path, int t, std::int64_t frames) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::cerr << path << ": " << sf_strerror(nullptr) << "\n";
        return false;
    }
    Noise noise{0x9E3779B9u * static_cast<std::uint32_t>(t + 1)};
    float lp = 0.0f;
    std::vector<float> block(2 * 4096);
    bool ok = true;
    for (std::int64_t at = 0; at < frames && ok; at += 4096) {
        const std::int64_t n = std::min<std::int64_t>(4096, frames - at);
        for (std::int64_t i = 0; i < n; ++i) frame(t, at + i, noise, lp, block[2 * i], block[2 * i + 1]);
        ok = sf_writef_float(f, block.data(), n) == n;
    }
    return sf_close(f) == 0 && ok;
}

// An LMMS song at 120 BPM in 4/4, up to its tracks; and what follows them.
void lmms_begin(std::ostream& m) {
    m << "<?xml version=\"1.0\"?>\n<!DOCTYPE lmms-project>\n"
         "<lmms-project version=\"1.0\" creator=\"LMMS\" creatorversion=\"1.2.2\" type=\"song\">\n"
         "  <head bpm=\"120\" timesig_numerator=\"4\" timesig_denominator=\"4\" mastervol=\"100\" masterpitch=\"0\"/>\n"
         "  <song>\n    <trackcontainer type=\"song\">\n";
}
void lmms_end(std::ostream& m) {
    m << "    </trackcontainer>\n"
         "    <fxmixer><fxchannel num=\"0\" name=\"Master\" volume=\"1\" muted=\"0\">"
         "<fxchain numofeffects=\"0\" enabled=\"0\"/></fxchannel></fxmixer>\n"
         "  </song>\n</lmms-project>\n";
}

std::string xml_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// The synth song's chords: every two beats (one second) a triad held for a
// beat and a half, each track from its own root, moving by fifths.
struct Chord {
    double beat;
    int root;  // MIDI key
};
std::vector<Chord> chords(int track, double seconds) {
    std::vector<Chord> out;
    const auto count = static_cast<int>(seconds * kBpm / 60.0 / 2.0);
    for (int k = 0; k < count; ++k) out.push_back({2.0 * k, 40 + (track * 5 + k * 7) % 24});
    return out;
}
constexpr int kTriad[3] = {0, 4, 7};
constexpr double kHeldBeats = 1.5;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: song_gen FOLDER [TRACKS [SECONDS]]\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::absolute(argv[1]);
    const int tracks = argc > 2 ? std::stoi(argv[2]) : 32;
    const double seconds = argc > 3 ? std::stod(argv[3]) : 180.0;
    const int synths = argc > 4 ? std::stoi(argv[4]) : 8;
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * kRate));
    fs::create_directories(dir);

    std::vector<std::string> files;
    for (int t = 0; t < tracks; ++t) {
        char name[32];
        std::snprintf(name, sizeof name, "track%02d.wav", t + 1);
        files.push_back(name);
        if (!write_wav((dir / name).string(), t, frames)) return 1;
    }

    // The studio's project: one audio track per file, each playing its file whole.
    model::Project p = model::Project::empty(kRate);
    p.name = "song";
    p.bpm = kBpm;
    for (int t = 0; t < tracks; ++t) {
        const std::uint64_t track = p.add_track();
        const std::uint64_t source = p.add_source(files[static_cast<std::size_t>(t)], nullptr);
        p.sources.back().name = fs::path(files[static_cast<std::size_t>(t)]).stem().string();
        model::Clip c;
        c.id = p.take_id();
        c.source = source;
        c.name = p.sources.back().name;
        c.start = 0;
        c.len = frames;
        for (auto& tr : p.tracks)
            if (tr.id == track) tr.clips.push_back(std::move(c));
    }
    if (const auto err = project_file::save(p, (dir / "song.tdl").string()); !err.empty()) {
        std::cerr << err << "\n";
        return 1;
    }

    // LMMS: sample tracks at 120 BPM in 4/4, 48 ticks a beat (192 a bar).
    {
        const auto ticks = static_cast<long long>(std::llround(seconds * kBpm / 60.0 * 48.0));
        std::ofstream m(dir / "song.mmp");
        lmms_begin(m);
        for (int t = 0; t < tracks; ++t) {
            const std::string path = xml_escape((dir / files[static_cast<std::size_t>(t)]).string());
            m << "      <track type=\"2\" muted=\"0\" solo=\"0\" name=\"Track " << t + 1 << "\">\n"
              << "        <sampletrack vol=\"100\" pan=\"0\" fxch=\"0\"><fxchain numofeffects=\"0\" enabled=\"0\"/></sampletrack>\n"
              << "        <sampletco muted=\"0\" pos=\"0\" len=\"" << ticks << "\" src=\"" << path << "\"/>\n"
              << "      </track>\n";
        }
        lmms_end(m);
        if (!m) return 1;
    }

    // The synth song, in the studio: one Ferrovox track per synth, a MIDI clip over the whole song.
    {
        const double frames_per_beat = kRate * 60.0 / kBpm;
        model::Project q = model::Project::empty(kRate);
        q.name = "synth";
        q.bpm = kBpm;
        for (int t = 0; t < synths; ++t) {
            const std::uint64_t track = q.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
            auto notes = std::make_shared<std::vector<midi::Note>>();
            for (const Chord& c : chords(t, seconds))
                for (const int step : kTriad)
                    notes->push_back({static_cast<std::uint8_t>(c.root + step), 100,
                                      std::llround(c.beat * frames_per_beat), std::llround(kHeldBeats * frames_per_beat)});
            midi::sort_notes(*notes);
            model::Clip c;
            c.id = q.take_id();
            c.name = "Chords";
            c.start = 0;
            c.len = frames;
            c.notes = std::move(notes);
            for (auto& tr : q.tracks)
                if (tr.id == track) tr.clips.push_back(std::move(c));
        }
        if (const auto err = project_file::save(q, (dir / "synth.tdl").string()); !err.empty()) {
            std::cerr << err << "\n";
            return 1;
        }
    }
    // And in LMMS: instrument tracks (LMMS keys are MIDI keys less 12), 48 ticks a beat.
    {
        const auto ticks = static_cast<long long>(std::llround(seconds * kBpm / 60.0 * 48.0));
        std::ofstream m(dir / "synth.mmp");
        lmms_begin(m);
        for (int t = 0; t < synths; ++t) {
            m << "      <track type=\"0\" muted=\"0\" solo=\"0\" name=\"Synth " << t + 1 << "\">\n"
              << "        <instrumenttrack vol=\"100\" pan=\"0\" fxch=\"0\" basenote=\"57\" pitch=\"0\" pitchrange=\"1\">\n"
              << "          <instrument name=\"tripleoscillator\"><tripleoscillator/></instrument>\n"
              << "          <fxchain numofeffects=\"0\" enabled=\"0\"/>\n"
              << "        </instrumenttrack>\n"
              << "        <pattern pos=\"0\" len=\"" << ticks << "\" muted=\"0\" type=\"1\" name=\"Chords\" steps=\"16\">\n";
            for (const Chord& c : chords(t, seconds))
                for (const int step : kTriad)
                    m << "          <note pos=\"" << std::llround(c.beat * 48.0) << "\" len=\""
                      << std::llround(kHeldBeats * 48.0) << "\" key=\"" << c.root + step - 12
                      << "\" vol=\"100\" pan=\"0\"/>\n";
            m << "        </pattern>\n      </track>\n";
        }
        lmms_end(m);
        if (!m) return 1;
    }

    std::cout << "wrote " << tracks << " tracks of " << seconds << " s and a song of " << synths << " synths to "
              << dir.string() << "\n";
    return 0;
}
