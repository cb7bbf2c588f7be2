/*
 * Takes one song through the separation: `run_in` writes it as a WAV into a work folder, has
 * Demucs make six stems unless only drums were given, may have the drum model split the drums,
 * hands the material to the kit and note analyses, and writes the stems that are loud enough.
 * Later steps find files by the names earlier steps used and stems by their position in a list, so
 * tables and paths must stay in step. Errors travel up as text, and `run` compares that text with
 * "Stopped" to decide what to delete. `start_run` puts `run` on a thread.
 */
#include "stemtools/run.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "edit/session.hpp"
#include "sound/import.hpp"
#include "stemtools/process.hpp"
#include "stemtools/tool.hpp"
#include "base/text.hpp"

namespace stems {

namespace {

// The widening comes before the shift because 16 << 30 does not fit a 32-bit int; the value is
// 17,179,869,184.
constexpr std::uintmax_t CAP = std::uintmax_t{16} << 30;  // decoded files may be long songs

struct Pair {
    const char* display;
    const char* file;
};
// Drums must stay first: `run_in` takes list[0] as the drum source and starts the tuned stems at
// index 1. The second name of each pair is the file name looked for in Demucs' output.
constexpr Pair SIX[6] = {{"Drums", "drums"}, {"Bass", "bass"},     {"Piano", "piano"},
                         {"Guitar", "guitar"}, {"Vocals", "vocals"}, {"Other", "other"}};
// Matched by position with DRUMS, so both tables need the same order.
constexpr const char* DRUM_NAMES[5] = {"Kick", "Snare", "Toms", "Hi-hat", "Cymbals"};

float rms(const std::vector<float>& x) {
    // An empty signal counts as silence, which also avoids dividing by zero below.
    if (x.empty()) return 0.0f;
    double s = 0.0;
    for (float v : x) s += static_cast<double>(v) * v;
    return static_cast<float>(std::sqrt(s / static_cast<double>(x.size())));
}

float level(const model::Audio& a) { return rms(mono_samples(a, 0, a.frames())); }

model::AudioRef audio_of(std::string name, std::vector<std::vector<float>> ch) {
    return std::make_shared<const model::Audio>(model::Audio::make(std::move(name), std::move(ch)));
}

}  // namespace

std::vector<float> mono_samples(const model::Audio& a, std::size_t first, std::size_t end) {
    // An `end` past the audio is clamped, and a range that is then empty gives no samples. With
    // 100 frames, [90, 200) yields 10 samples and [100, 200) none. Beyond two channels, only the
    // first two are mixed.
    end = std::min(end, a.frames());
    if (first >= end || a.channels.empty()) return {};
    if (a.channels.size() < 2) return {a.channels[0].begin() + static_cast<std::ptrdiff_t>(first),
                                       a.channels[0].begin() + static_cast<std::ptrdiff_t>(end)};
    std::vector<float> out(end - first);
    for (std::size_t i = first; i < end; ++i) out[i - first] = (a.channels[0][i] + a.channels[1][i]) * 0.5f;
    return out;
}

bool audible(float reference, const model::Audio& a) {
    const float l = level(a);
    // Both bars must be passed. With a reference of 0.1 the relative bar is 0.003 and decides;
    // with 0.05 it is 0.0015, so the fixed floor of 0.002 decides.
    return l > 0.002f && l > 0.03f * reference;
}

std::string safe(const std::string& name) { return text::file_safe(name); }

namespace {

std::variant<Split, std::string> run_in(const SplitRequest& d, const fs::path& folder, std::uint32_t rate,
                                        Progress& progress, const std::atomic<bool>& cancel, double bpm,
                                        const Analyses& analyses, const fs::path& root) {
    const fs::path work = folder / ".work";
    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec) return work.string() + ": " + ec.message();
    set(progress, "Reading the song\u2026", 0.01f);

    // The song.
    std::vector<std::vector<float>> song;
    if (!d.input.audio) {
        import::Decoded dec = import::decode(d.input.path, rate, CAP);
        if (!dec.ok()) return dec.error;
        song = std::move(dec.channels);
    } else {
        const model::Audio& a = *d.input.audio;
        // Negative values are refused first, so the casts keep the numbers and the sum of two
        // non-negative 64-bit values cannot wrap. A start of 100 with a length of 50 in 140 frames
        // gives 150 > 140 and is refused.
        if (d.input.start < 0 || d.input.len < 0 ||
            static_cast<std::uint64_t>(d.input.start) + static_cast<std::uint64_t>(d.input.len) > a.frames())
            return std::string("The region lies outside its audio");
        for (const auto& c : a.channels)
            song.emplace_back(c.begin() + d.input.start, c.begin() + d.input.start + d.input.len);
    }
    if (song.empty() || song[0].empty()) return std::string("The song holds no audio");
    const fs::path song_wav = work / "song.wav";
    // The file and the frame count are both taken from `song` before it is moved into
    // `song_audio`; afterwards the vector no longer holds the samples.
    if (std::string e = app::write_wav_float(song_wav.string(), song, rate); !e.empty()) return e;
    const std::uint64_t frames = song[0].size();
    const model::AudioRef song_audio = audio_of("song", std::move(song));

    const std::string S = safe(d.name);
    std::vector<Stem> list;
    // Stays above zero even when all stems are silent; the fixed floor in `audible` then decides
    // alone.
    float reference = 0.000001f;
    model::AudioRef drum_source;
    fs::path drum_input;
    bool drums_audible = false;
    std::vector<std::string> notes;

    if (!d.drums_only) {
        set(progress, "Separating the stems\u2026", 0.03f);
        const fs::path out = work / "demucs";
        if (auto e = run_tool({python_in(root).string(), "-m", "demucs", "-n", "htdemucs_6s", "-d", "cpu", "-o",
                               out.string(), song_wav.string()},
                              root, progress, cancel, "Separating the stems", 0.03f, 0.72f, root))
            return *e;
        // Demucs names its output folder after the model and the input file, so "htdemucs_6s" and
        // "song" must follow the -n argument and the name song.wav above.
        const fs::path got = out / "htdemucs_6s" / "song";
        for (const Pair& p : SIX) {
            import::Decoded dec = import::decode((got / (std::string(p.file) + ".wav")).string(), rate, CAP);
            // All six stems are required: one that cannot be decoded ends the run.
            if (!dec.ok()) return std::string("Demucs made no ") + p.file + " stem: " + dec.error;
            list.push_back(Stem{p.display, folder / (std::string(p.display) + " - " + S + ".wav"),
                                audio_of(p.display, std::move(dec.channels))});
        }
        // The loudest stem sets the reference, measured on its first channel alone, whereas
        // `audible` measures the mono mix.
        for (const Stem& s : list)
            if (!s.audio->channels.empty()) reference = std::max(reference, rms(s.audio->channels[0]));
        drum_source = list[0].audio;
        drum_input = got / "drums.wav";
        drums_audible = audible(reference, *drum_source);
    } else {
        drum_source = song_audio;
        drum_input = song_wav;
        // With only drums there is no other stem to compare with, so just the fixed floor applies.
        drums_audible = level(*song_audio) > 0.002f;
    }

    // How the drums are split.
    const bool model_ready = larsnet_ready(root);
    // The drum model is run only when its five stems will be used: for a kit with separated drums,
    // or for stem tracks of a drum recording. A whole song with stem tracks but no kit skips it.
    const bool model_pass =
        drums_audible && model_ready && ((d.kit && d.separate_drums) || (d.drums_only && d.stem_tracks));
    std::vector<Stem> drums;
    if (model_pass) {
        // After Demucs, whose share of the bar ended at 0.72, this pass gets 0.74 to 0.86. Without
        // that pass it gets the wider 0.04 to 0.80.
        const float lo = d.drums_only ? 0.04f : 0.74f, hi = d.drums_only ? 0.80f : 0.86f;
        set(progress, "Separating the drums\u2026", lo);
        // The script is given a folder as input, so the drums go into one of their own. Its
        // results are read back below as <drum>/drums.wav, which relies on the copy being called
        // drums.wav.
        const fs::path in = work / "drums-in";
        fs::create_directories(in, ec);
        if (ec) return ec.message();
        fs::copy_file(drum_input, in / "drums.wav", fs::copy_options::overwrite_existing, ec);
        if (ec) return ec.message();
        const fs::path out = work / "larsnet";
        if (auto e = run_tool({python_in(root).string(), "separate.py", "-i", in.string(), "-o", out.string(), "-w",
                               "1.0"},
                              root / "larsnet", progress, cancel, "Separating the drums", lo, hi, root))
            return *e;
        for (std::size_t i = 0; i < 5; ++i) {
            import::Decoded dec = import::decode((out / DRUMS[i] / "drums.wav").string(), rate, CAP);
            if (!dec.ok()) return dec.error;
            // The path stays empty because these stems serve the kit analysis; those that become
            // tracks get a path further down.
            drums.push_back(Stem{DRUMS[i], {}, audio_of(DRUMS[i], std::move(dec.channels))});
        }
    } else if (d.kit && drums_audible) {
        notes.push_back(larsnet_ready(root) ? "The drums were told apart by their sound"
                                            : "The drums were told apart by their sound (the drum model is not installed)");
    }

    // `drums` is empty here when the model pass did not run, which tells the analysis to work from
    // `drum_source` alone.
    if (d.kit && drums_audible && analyses.kit) {
        if (auto e = analyses.kit(drums, drum_source, rate, bpm, folder, d.name, progress)) return *e;
    }

    if (d.drums_only && d.stem_tracks) {
        if (model_pass) {
            float loudest = 0.000001f;
            for (const Stem& s : drums) loudest = std::max(loudest, level(*s.audio));
            for (std::size_t i = 0; i < drums.size(); ++i) {
                const float l = level(*drums[i].audio);
                // A drum needs 5% of the loudest one's level and at least 0.001. With the loudest
                // at 0.1 the bar is 0.005; with it at 0.01, 5% would be 0.0005, so 0.001 decides.
                if (l >= 0.001f && l >= 0.05f * loudest)
                    list.push_back(Stem{DRUM_NAMES[i], folder / (std::string(DRUM_NAMES[i]) + " stem - " + S + ".wav"),
                                        drums[i].audio});
            }
        } else {
            notes.push_back("No drum stem tracks: the drum model is not installed");
        }
    }

    // Catches a cancel set while no tool was running, before the note analysis and before any stem
    // is written here.
    if (cancel.load()) return std::string("Stopped");

    if (!d.drums_only && d.samplers && analyses.tuned) {
        set(progress, "Finding notes\u2026", 0.93f);
        std::vector<Stem> tuned;
        // Index 0 is the drums, which have no place among the tuned stems.
        for (std::size_t i = 1; i < list.size(); ++i)
            if (audible(reference, *list[i].audio)) tuned.push_back(list[i]);
        if (auto e = analyses.tuned(tuned, rate, folder, d.name, progress)) return *e;
    }

    std::vector<Stem> kept;
    // For a drum recording the list was already filtered against the loudest drum, so it is not
    // measured again.
    for (const Stem& s : list)
        if (d.drums_only || audible(reference, *s.audio)) kept.push_back(s);
    if (d.stem_tracks) {
        set(progress, "Writing the stems\u2026", 0.97f);
        for (const Stem& s : kept)
            if (std::string e = app::write_wav_float(s.path.string(), s.audio->channels, rate); !e.empty()) return e;
    }

    // Reached only on success, so every error return above leaves the work folder in place. A
    // failure to remove it is ignored.
    fs::remove_all(work, ec);

    Split out;
    out.name = d.name;
    if (d.stem_tracks)
        for (Stem& s : kept) {
            // The audio is shared and const, and an analysis may hold the same object, so the new
            // name goes on a copy. The name is the file name without its extension, such as "Bass
            // - Song".
            auto named = std::make_shared<model::Audio>(*s.audio);
            named->name = s.path.stem().string();
            s.audio = std::move(named);
            out.stems.push_back(std::move(s));
        }
    out.notes = std::move(notes);
    out.at = d.at;
    out.frames = frames;
    out.drums_only = d.drums_only;
    out.stem_tracks = d.stem_tracks;
    out.kit = d.kit;
    out.separate_drums = d.separate_drums;
    out.samplers = d.samplers;
    out.midi = d.midi;
    return out;
}

}  // namespace

std::variant<Split, std::string> run(const SplitRequest& d, const fs::path& folder, std::uint32_t rate,
                                     Progress& progress, const std::atomic<bool>& cancel, double bpm,
                                     const Analyses& analyses, const fs::path& root) {
    std::error_code ec;
    // Must be asked before `run_in`, which creates the folder; afterwards the answer would be yes
    // even for a new one, and a stopped run would leave it behind.
    const bool existed = fs::exists(folder, ec);
    auto result = run_in(d, folder, rate, progress, cancel, bpm, analyses, root);
    // A stopped split leaves nothing of itself: its own folder goes, or in a
    // folder that was there before, its work. A failed one keeps its work
    // for a look at what went wrong.
    if (const auto* e = std::get_if<std::string>(&result); e && *e == "Stopped")
        fs::remove_all(existed ? folder / ".work" : folder, ec);
    return result;
}

std::thread start_run(SplitRequest d, fs::path folder, std::uint32_t rate, std::shared_ptr<Progress> progress,
                      std::shared_ptr<std::atomic<bool>> cancel, double bpm, Analyses analyses,
                      std::function<void(std::variant<Split, std::string>)> done, fs::path root) {
    // The thread owns copies of its arguments and a share of `progress` and `cancel`, so the
    // caller may let go of its own while the run goes on. The caller must join or detach the
    // returned thread before destroying it.
    return std::thread([=, d = std::move(d), analyses = std::move(analyses), done = std::move(done)] {
        auto r = run(d, folder, rate, *progress, *cancel, bpm, analyses, root);
        if (done) done(std::move(r));
    });
}

}  // namespace stems
