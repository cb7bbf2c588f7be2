// Sampling a hardware synthesizer: a small test synth answers the notes sent
// to its MIDI port and plays into the null audio device's input; the run
// records it in real time, cuts the takes, and the instrument built from them
// plays back the sampled pitches and, layer by layer, the sampled levels.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>

#include "engine/offline.hpp"
#include "json/codec.hpp"
#include "json/json.hpp"
#include "pitch_measure.hpp"
#include "platform/audio/null.hpp"
#include "projects.hpp"
#include "sampling/build.hpp"
#include "sampling/run.hpp"
#include "sound/import.hpp"
#include "soundfont/sfz.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t RATE = 48000;

double hz_of(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Two layers: up to velocity 64 a soft pure tone, above it a louder one with
// a third harmonic. Level follows the velocity within each layer.
double amp_of(int vel) { return vel > 64 ? 0.5 * vel / 127.0 : 0.3 * vel / 127.0; }
double rms_of(int vel) { return amp_of(vel) * std::sqrt((1.0 + (vel > 64 ? 0.25 : 0.0)) / 2.0); }

// The synthesizer: notes arrive on the MIDI sender's thread, the sound is
// made on the audio device's thread; one voice (sampled notes never overlap).
struct TestSynth {
    std::atomic<int> note{69}, vel{0};
    std::atomic<bool> gate{false}, mute{false};
    std::atomic<int> received{0};
    double phase = 0.0, env = 0.0;

    void midi(const std::uint8_t* b, std::size_t n) {
        if (n < 3) return;
        received.fetch_add(1);
        const int st = b[0] & 0xF0;
        if (st == 0x90 && b[2] > 0) {
            note.store(b[1]);
            vel.store(b[2]);
            gate.store(true);
        } else if ((st == 0x80 || st == 0x90) && note.load() == b[1]) {
            gate.store(false);
        }
    }
    void fill(float* buf, std::size_t frames, std::size_t ch) {
        const double f = hz_of(note.load()), a = amp_of(vel.load());
        const bool bright = vel.load() > 64;
        const double fall = std::exp(-1.0 / (0.01 * RATE));
        for (std::size_t i = 0; i < frames; ++i) {
            env = gate.load(std::memory_order_relaxed) ? a : env * fall;
            const double s = env * (std::sin(phase) + (bright ? 0.5 * std::sin(3.0 * phase) : 0.0));
            phase = std::fmod(phase + 2.0 * std::numbers::pi * f / RATE, 2.0 * std::numbers::pi);
            for (std::size_t c = 0; c < ch; ++c) buf[i * ch + c] = mute ? 0.0f : static_cast<float>(s);
        }
    }
};

struct Port final : platform::midi::Output {
    TestSynth& synth;
    explicit Port(TestSynth& s) : synth(s) {}
    bool send(const std::uint8_t* b, std::size_t n) override {
        synth.midi(b, n);
        return true;
    }
};

struct Rig {
    TestSynth synth;
    std::shared_ptr<platform::audio::NullHost> host = std::make_shared<platform::audio::NullHost>();
    std::shared_ptr<convert::Hardware> hw = std::make_shared<convert::Hardware>();
    model::Project project = model::Project::empty(RATE);
    std::uint64_t track = 0;
    fs::path dir;

    explicit Rig(const std::string& port = "Test Synth") {
        host->set_source([this](float* b, std::size_t n, std::size_t ch, std::uint64_t) { synth.fill(b, n, ch); });
        hw->host = host;
        hw->input = platform::audio::NullHost::null_device();
        hw->open_midi = [this](const std::string& name) -> std::unique_ptr<platform::midi::Output> {
            if (name != "Test Synth") return nullptr;
            return std::make_unique<Port>(synth);
        };
        instrument::Instrument ext;
        ext.data.kind = "External";
        EXPECT_EQ(json::read_document(R"({"midi_out":")" + port + R"(","channel":1,"audio_in":0,"stereo":true})",
                                      ext.data.settings),
                  "");
        project.add_track();
        track = project.add_instrument_track(ext);
        project.track(track)->name = "Test Synth";
        project.add_track();
        dir = fs::temp_directory_path() /
              ("tdl-sampling-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Rig() { fs::remove_all(dir); }

    convert::SampleSet set(bool tutora) const {
        convert::SampleSet s;
        s.name = "Test Synth";
        s.track = track;
        s.into_tutora = tutora;
        s.find_layers = false;
        s.layers = 2;  // 64 and 120
        s.note = 69;
        s.low = 57;
        s.high = 69;
        s.step = 12;
        s.hold = 0.3f;
        s.release = 0.15f;
        return s;
    }

    // Runs the set to its end; the outcome.
    convert::Outcome run(const convert::SampleSet& s, std::optional<convert::Task>& cell) {
        EXPECT_EQ(convert::start_sampling(cell, project, s, hw), "");
        EXPECT_TRUE(cell);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            if (auto r = cell->take_result()) return std::move(*r);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the run never ended";
        return std::string("timeout");
    }
};

// Plays `note` at velocity 127 on a Plyra holding the audio with its root
// key; the left channel of 0.4 s.
std::vector<float> play_plyra(const std::vector<std::vector<float>>& audio, std::uint8_t root, std::uint8_t note) {
    model::Project p = model::Project::empty(RATE);
    sampler::SamplerParams sp;
    sp.source = projects::source(p, audio);
    sp.root = root;
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(sp));
    projects::notes(p, t, 0, RATE, {midi::Note{note, 127, 0, RATE / 4}});
    auto caps = engine::bounce_tracks(p, {t}, 0, RATE * 2 / 5, false);
    return caps.at(0).left;
}

// Pitch in cents against the note, over 50..250 ms.
double cents_off(const std::vector<float>& x, int note) {
    const double f = hz_of(note);
    return pm::cents(pm::peak_hz(x, RATE, RATE / 20, RATE / 4, f * 0.97, f * 1.03), f);
}

// Level in dB against the synth's at that velocity, over 50..200 ms (within
// the held part of the sample even when it plays five semitones up).
double db_off(const std::vector<float>& x, int vel) {
    return sig::db(sig::rms(x, RATE / 20, RATE / 5) / rms_of(vel));
}

TEST(SamplingHardware, TakesHoldTheSynthsPitchAndLevelAndBuildATutoraInstrument) {
    Rig rig;
    std::optional<convert::Task> cell;
    const convert::Outcome out = rig.run(rig.set(true), cell);
    ASSERT_TRUE(std::holds_alternative<std::vector<convert::Take>>(out)) << std::get<std::string>(out);
    std::vector<convert::Take> takes = std::get<std::vector<convert::Take>>(out);
    ASSERT_EQ(takes.size(), 4u);
    const std::vector<std::pair<int, int>> expect{{57, 64}, {57, 120}, {69, 64}, {69, 120}};
    for (std::size_t i = 0; i < takes.size(); ++i) {
        const auto& t = takes[i];
        EXPECT_EQ(t.note, expect[i].first);
        EXPECT_EQ(t.velocity, expect[i].second);
        EXPECT_NEAR(cents_off(t.channels[0], t.note), 0.0, 5.0) << i;
        EXPECT_NEAR(db_off(t.channels[1], t.velocity), 0.0, 0.5) << i;
        // Held for 0.3 s, then a 10 ms decay: trimmed well before 0.45 s.
        EXPECT_LT(t.channels[0].size(), static_cast<std::size_t>(RATE * 0.45));
        EXPECT_GT(t.channels[0].size(), static_cast<std::size_t>(RATE * 0.3));
        EXPECT_EQ(t.channels[0].back(), 0.0f);
    }
    {
        std::lock_guard lock(cell->state->lock);
        EXPECT_EQ(cell->state->done, 4u);
        EXPECT_EQ(cell->state->total, 4u);
        ASSERT_EQ(cell->state->previews.size(), 4u);
        EXPECT_EQ(cell->state->previews[1]->name, "A2 v120");
        EXPECT_NEAR(cell->state->progress, 1.0f, 1e-6f);
    }
    EXPECT_FALSE(rig.synth.gate.load());  // every note was ended

    const std::size_t tracks = rig.project.tracks.size();
    const convert::Built b =
        convert::finish(rig.project, std::get<convert::Sample>(cell->then), std::move(takes), {rig.dir / "rec", rig.dir / "lib"});
    cell.reset();
    EXPECT_EQ(b.status, "Test Synth sampled into Tutora: 4 notes, 2 velocity layers, saved in My Instruments");
    ASSERT_TRUE(b.track);
    ASSERT_EQ(rig.project.tracks.size(), tracks + 1);
    const model::Track& nt = rig.project.tracks.at(2);  // right below the source
    EXPECT_EQ(nt.id, *b.track);
    EXPECT_EQ(nt.name, "Test Synth \u00B7 Tutora");
    EXPECT_EQ(nt.color, rig.project.tracks.at(1).color);
    ASSERT_TRUE(nt.instrument);
    EXPECT_EQ(nt.instrument->kind(), "Tutora");
    const fs::path folder = rig.dir / "lib" / "My Instruments" / "Test Synth Samples";
    EXPECT_TRUE(fs::exists(folder / "Test Synth A2 vel64.wav"));
    EXPECT_TRUE(fs::exists(folder / "Test Synth A3 vel120.wav"));
    const fs::path sfz = rig.dir / "lib" / "My Instruments" / "Test Synth.sfz";
    const json::Value* path = nt.instrument->data.settings.find("path");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->text, sfz.string());

    // The instrument as the SFZ reader sees it: each key and velocity finds
    // the sample of its layer, which plays at the key's pitch at that
    // layer's level and colour.
    const auto specs = sfz::parse_specs(sfz);
    ASSERT_TRUE(specs.ok()) << specs.error;
    ASSERT_EQ(specs.value->specs.size(), 4u);
    struct Probe {
        int key, vel, layer;
    };
    for (const Probe pr : {Probe{55, 30, 64}, Probe{60, 40, 64}, Probe{62, 100, 120}, Probe{74, 127, 120},
                           Probe{66, 50, 64}, Probe{64, 90, 120}}) {
        const sfz::Spec* hit = nullptr;
        int count = 0;
        for (const auto& s : specs.value->specs)
            if (s.lokey <= pr.key && pr.key <= s.hikey && s.lovel <= pr.vel && pr.vel <= s.hivel) {
                hit = &s;
                ++count;
            }
        ASSERT_EQ(count, 1) << pr.key << " " << pr.vel;
        const int root = pr.key <= 63 ? 57 : 69;
        EXPECT_EQ(hit->keycenter, root);
        const auto audio = import::decode(hit->sample.string(), RATE, 1u << 30);
        ASSERT_TRUE(audio.ok()) << audio.error;
        const auto x = play_plyra(audio.channels, hit->keycenter, static_cast<std::uint8_t>(pr.key));
        EXPECT_NEAR(cents_off(x, pr.key), 0.0, 5.0) << pr.key;
        EXPECT_NEAR(db_off(x, pr.layer), 0.0, 0.5) << pr.key << " " << pr.vel;
        const double third = sig::amplitude_at(x, 3.0 * hz_of(pr.key), RATE, RATE / 20, RATE / 4);
        if (pr.layer == 120)
            EXPECT_NEAR(third / amp_of(120), 0.5, 0.05);
        else
            EXPECT_LT(third, 0.01 * amp_of(64));
    }
    // Between the layers both blend over twelve velocity steps.
    int blending = 0;
    for (const auto& s : specs.value->specs)
        if (s.lokey <= 57 && 57 <= s.hikey && s.lovel <= 64 && 64 <= s.hivel) ++blending;
    EXPECT_EQ(blending, 2);
}

TEST(SamplingHardware, OneNoteIntoAPlyraThatPlaysItBackInTune) {
    Rig rig;
    std::optional<convert::Task> cell;
    convert::SampleSet s = rig.set(false);
    s.name = "  Lead: A/B  ";
    const convert::Outcome out = rig.run(s, cell);
    ASSERT_TRUE(std::holds_alternative<std::vector<convert::Take>>(out)) << std::get<std::string>(out);
    auto takes = std::get<std::vector<convert::Take>>(out);
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(cell->label, "Sampling   Lead: A/B   to Plyra");
    EXPECT_EQ(cell->planned, 1u);
    const convert::Built b = convert::finish(rig.project, std::get<convert::Sample>(cell->then), std::move(takes), {rig.dir / "rec", rig.dir});
    EXPECT_EQ(b.status, "Lead: A/B sampled on A3 into a new Plyra");
    EXPECT_TRUE(fs::exists(rig.dir / "rec" / "Sampled - Lead- A-B" / "Lead- A-B A3.wav"));
    ASSERT_TRUE(b.track);
    const model::Track* t = rig.project.track(*b.track);
    ASSERT_TRUE(t && t->instrument && t->instrument->is<sampler::SamplerParams>());
    EXPECT_EQ(t->name, "Lead: A/B \u00B7 Plyra");
    const sampler::SamplerParams* sp = t->instrument->record<sampler::SamplerParams>();
    EXPECT_EQ(sp->root, 69);
    ASSERT_TRUE(sp->source);
    const model::AudioRef audio = rig.project.decoded_audio.at(*sp->source);
    for (const std::uint8_t key : {69, 72, 64}) {
        const auto x = play_plyra(audio->channels, sp->root, key);
        EXPECT_NEAR(cents_off(x, key), 0.0, 5.0) << int(key);
        EXPECT_NEAR(db_off(x, 100), 0.0, 0.5) << int(key);
    }
}

// An input that delivers in large blocks (as a busy computer or a large
// device buffer does) sends each note late by up to a block: every take is
// still held as long as planned and keeps the synth's level.
TEST(SamplingHardware, NotesThatGoOutLateKeepTheirWholeHold) {
    Rig rig;
    rig.hw->buffer_frames = 8192;
    std::optional<convert::Task> cell;
    const convert::Outcome out = rig.run(rig.set(true), cell);
    ASSERT_TRUE(std::holds_alternative<std::vector<convert::Take>>(out)) << std::get<std::string>(out);
    const auto takes = std::get<std::vector<convert::Take>>(out);
    ASSERT_FALSE(takes.empty());
    for (const convert::Take& t : takes) {
        const std::vector<float>& x = t.channels[0];
        // The held part: where the level stays within 1 dB of the synth's.
        const float a = static_cast<float>(amp_of(t.velocity)) * 0.89f;
        std::size_t first = x.size(), last = 0;
        for (std::size_t i = 0; i + RATE / 100 <= x.size(); i += RATE / 100) {
            float peak = 0.0f;
            for (std::size_t k = i; k < i + RATE / 100; ++k) peak = std::max(peak, std::abs(x[k]));
            if (peak >= a) first = std::min(first, i), last = i + RATE / 100;
        }
        ASSERT_LT(first, last) << int(t.note);
        EXPECT_LE(first, static_cast<std::size_t>(RATE / 100)) << int(t.note) << ": the take starts with the note";
        EXPECT_GE(last - first, static_cast<std::size_t>(RATE * 0.29)) << int(t.note) << ": held for the planned 0.3 s";
        EXPECT_NEAR(db_off(t.channels[1], t.velocity), 0.0, 0.5) << int(t.note);
    }
}

TEST(SamplingHardware, FailuresAreSaidPlainly) {
    {
        Rig rig("Gone Synth");
        std::optional<convert::Task> cell;
        const auto out = rig.run(rig.set(false), cell);
        EXPECT_EQ(std::get<std::string>(out), "Could not open the MIDI output \"Gone Synth\"");
    }
    {
        Rig rig;
        rig.synth.mute = true;
        std::optional<convert::Task> cell;
        const auto out = rig.run(rig.set(false), cell);
        EXPECT_EQ(std::get<std::string>(out),
                  "The instrument made no sound: is a sound loaded, and does it play from MIDI?");
        // A second start while one runs is refused.
        std::optional<convert::Task> busy;
        ASSERT_EQ(convert::start_sampling(busy, rig.project, rig.set(false), rig.hw), "");
        EXPECT_EQ(convert::start_sampling(busy, rig.project, rig.set(true), rig.hw),
                  "Already converting; wait for it to finish");
        // Cancelling ends the run with every note released.
        busy->cancel->store(true);
        std::optional<convert::Outcome> r;
        for (int i = 0; i < 500 && !r; ++i) {
            r = busy->take_result();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(std::get<std::string>(*r), "Cancelled");
        EXPECT_FALSE(rig.synth.gate.load());
        // A source track that is gone starts nothing and says nothing.
        std::optional<convert::Task> none;
        convert::SampleSet s = rig.set(true);
        s.track = 12345;
        EXPECT_EQ(convert::start_sampling(none, rig.project, s, rig.hw), "");
        EXPECT_FALSE(none);
    }
}

convert::Take steady_take(std::uint8_t note, std::uint8_t vel, std::size_t frames) {
    convert::Take t;
    t.note = note;
    t.velocity = vel;
    t.channels[0] = sig::sine(hz_of(note), RATE, frames, amp_of(vel));
    t.channels[1] = t.channels[0];
    return t;
}

TEST(SamplingBuild, AFullDiskIsReportedAndTheProjectStaysAsItWas) {
    Rig rig;
    convert::Sample then{rig.set(true), 1, rig.project.tracks[1].color};
    std::vector<convert::Take> takes;
    for (std::uint8_t n : {48, 60, 72}) takes.push_back(steady_take(n, 100, RATE));
    const model::Project before = rig.project;

    // Files may grow to 64 kB only: the first sample (384 kB) cannot be written.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto prev = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const convert::Built b = convert::finish(rig.project, then, takes, {rig.dir / "rec", rig.dir / "lib"});
    setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, prev);

    const fs::path folder = rig.dir / "lib" / "My Instruments" / "Test Synth Samples";
    EXPECT_EQ(b.status.rfind("Could not write " + (folder / "Test Synth C2 vel100.wav").string() + ": ", 0), 0u)
        << b.status;
    EXPECT_FALSE(b.track);
    EXPECT_TRUE(rig.project.same_document(before));
    EXPECT_FALSE(fs::exists(rig.dir / "lib" / "My Instruments" / "Test Synth.sfz"));
    for (const auto& e : fs::directory_iterator(folder)) ADD_FAILURE() << "left behind: " << e.path();

    // A folder that cannot be made: a file stands in its way.
    std::ofstream(rig.dir / "other") << "a file";
    const convert::Built c = convert::finish(rig.project, then, takes, {rig.dir / "rec", rig.dir / "other"});
    const fs::path blocked = rig.dir / "other" / "My Instruments" / "Test Synth Samples";
    EXPECT_EQ(c.status.rfind("Could not make " + blocked.string() + ": ", 0), 0u) << c.status;
    EXPECT_TRUE(rig.project.same_document(before));

    // Blank names become "Sampled"; detection results are reported.
    then.set.name = "   ";
    then.set.found = std::vector<std::uint8_t>{40, 88, 127};
    EXPECT_EQ(convert::finish(rig.project, then, takes, {rig.dir / "rec", rig.dir / "lib"}).status,
              "Sampled sampled into Tutora: 3 notes, 3 velocity layers found (40, 88, 127), saved in My Instruments");
    EXPECT_TRUE(fs::exists(rig.dir / "lib" / "My Instruments" / "Sampled Samples" / "Sampled C3 vel100.wav"));
    then.set.found = std::vector<std::uint8_t>{};
    EXPECT_EQ(convert::finish(rig.project, then, takes, {rig.dir / "rec", rig.dir / "lib"}).status,
              "Sampled sampled into Tutora: 3 notes, no layers found, so 1 even ones, saved in My Instruments");

    // A library folder whose name is not UTF-8 still gives a project that saves.
    const convert::Built odd = convert::finish(rig.project, then, takes, {rig.dir / "rec", rig.dir / "lib\xFF"});
    ASSERT_TRUE(odd.track) << odd.status;
    const fs::path odd_sfz = rig.dir / "lib\xFF" / "My Instruments" / "Sampled.sfz";
    EXPECT_TRUE(fs::exists(odd_sfz));
    // Its samples are found in spite of the name.
    const auto odd_specs = sfz::parse_specs(odd_sfz);
    ASSERT_TRUE(odd_specs.ok()) << odd_specs.error;
    EXPECT_EQ(odd_specs.value->specs.size(), 3u);
    for (const auto& sp : odd_specs.value->specs) EXPECT_TRUE(fs::exists(sp.sample)) << sp.sample;
    std::string doc, error;
    EXPECT_TRUE(model::write_project_json(rig.project, doc, &error)) << error;
    EXPECT_TRUE(json::valid_utf8(doc));
}

}  // namespace
