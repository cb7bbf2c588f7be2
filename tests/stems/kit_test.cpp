// A drum kit and pattern from drum stems: which pads are made, from where
// they are cut, the pattern's notes and velocities, and hits filed by sound.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "signal.hpp"
#include "stems/kit.hpp"
#include "tone_files.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kLen = kRate * 4;

enum class Kind { Kick, Snare, Hat, OpenHat, Crash, Tom };

// Adds one hit of a kind at frame `at`, scaled by `amp`; toms at `hz`.
void add(std::vector<float>& x, Kind k, std::size_t at, float amp = 1.0f, double hz = 100.0) {
    const auto noise = sig::noise(kRate * 2, 1.0, std::uint32_t(at + 7));
    double hp = 0, last = 0;
    for (std::size_t i = 0; i < kRate * 2 && at + i < x.size(); ++i) {
        const double t = double(i) / kRate;
        double v = 0;
        switch (k) {
            case Kind::Kick: v = std::sin(2 * std::numbers::pi * 55.0 * t) * std::exp(-t / 0.08); break;
            case Kind::Tom: v = std::sin(2 * std::numbers::pi * hz * t) * std::exp(-t / 0.12); break;
            case Kind::Snare: {
                // A 190 Hz body and dull noise (a running mean of eight).
                double dull = 0;
                for (std::size_t k = 0; k < 8; ++k) dull += noise[(i + k) % noise.size()] / 8.0;
                v = (0.5 * std::sin(2 * std::numbers::pi * 190.0 * t) + 1.5 * dull) * std::exp(-t / 0.05);
                break;
            }
            default: {
                // High noise: the difference of successive samples.
                hp = noise[i] - last;
                last = noise[i];
                const double tau = k == Kind::Hat ? 0.02 : k == Kind::OpenHat ? 0.12 : 0.4;
                v = 0.5 * hp * std::exp(-t / tau);
            }
        }
        x[at + i] += amp * float(v);
    }
}

model::AudioRef audio(std::vector<float> x) {
    return std::make_shared<const model::Audio>(model::Audio::make("d", {x, x}));
}

struct Drums {
    std::vector<std::vector<float>> stems = std::vector<std::vector<float>>(5, std::vector<float>(kLen, 0.0f));
    const char* names[5] = {"kick", "snare", "toms", "hihat", "cymbals"};
    void hit(std::size_t stem, Kind k, std::size_t at, float amp = 1.0f, double hz = 100.0) { add(stems[stem], k, at, amp, hz); }
    std::vector<stems::NamedAudio> named() const {
        std::vector<stems::NamedAudio> out;
        for (std::size_t i = 0; i < 5; ++i) out.emplace_back(names[i], audio(stems[i]));
        return out;
    }
    model::AudioRef source() const {
        std::vector<float> sum(kLen, 0.0f);
        for (const auto& s : stems)
            for (std::size_t i = 0; i < kLen; ++i) sum[i] += s[i];
        return audio(sum);
    }
};

std::vector<std::string> pad_names(const stems::Kit& k) {
    std::vector<std::string> out;
    for (const auto& p : k.pads) out.push_back(p.name + "@" + std::to_string(p.note));
    return out;
}

stems::Kit kit_of(const Drums& d, const std::string& tag, bool from_model = true) {
    const auto dir = tone_files::scratch("kit_" + tag);
    auto r = stems::build_kit(d.named(), d.source(), kRate, 120.0, dir.string(), "Demo/Loop", false, from_model, {});
    EXPECT_TRUE(std::holds_alternative<stems::Kit>(r)) << std::get<std::string>(r);
    return std::holds_alternative<stems::Kit>(r) ? std::get<stems::Kit>(r) : stems::Kit{};
}

}  // namespace

TEST(DrumKit, KickAndSnareLoopGivesTwoPadsAndItsPattern) {
    Drums d;
    // Beats at 120 BPM: kick on 1 and 3, snare on 2 and 4 (a softer last kick).
    for (std::size_t beat = 0; beat < 8; ++beat) {
        const std::size_t at = 4096 + beat * 24064;  // on whole 256-frame windows
        if (beat % 2 == 0) d.hit(0, Kind::Kick, at, beat == 6 ? 0.25f : 1.0f);
        else d.hit(1, Kind::Snare, at);
    }
    std::vector<std::pair<std::string, float>> steps;
    const auto dir = tone_files::scratch("kit_ks");
    auto r = stems::build_kit(d.named(), d.source(), kRate, 120.0, dir.string(), "Demo/Loop", false, true,
                              [&](const std::string& t, float f) { steps.emplace_back(t, f); });
    ASSERT_TRUE(std::holds_alternative<stems::Kit>(r)) << std::get<std::string>(r);
    const auto& k = std::get<stems::Kit>(r);
    EXPECT_EQ(steps, (std::vector<std::pair<std::string, float>>{{"Cutting the drum hits…", 0.88f}}));
    EXPECT_EQ(pad_names(k), (std::vector<std::string>{"Kick@36", "Snare@38"}));
    EXPECT_EQ(k.notes, std::vector<std::string>{"2 of 2 pads cut straight from the drum stem, unseparated"});
    EXPECT_EQ(fs::path(k.pads[0].path).filename(), "Kick - Demo-Loop.wav") << "the slash becomes a dash";
    EXPECT_TRUE(fs::exists(k.pads[0].path));
    EXPECT_NEAR(sig::peak(k.pads[0].audio->channels[0]), 0.89, 1e-4);
    EXPECT_EQ(k.pads[0].audio->channels.size(), 2u) << "cut in stereo from the drums";
    EXPECT_EQ(k.pads[0].audio->channels[0].back(), 0.0f);
    EXPECT_EQ(k.pads[0].choke, 0);

    // One note per hit, on its hit, a sixteenth long (6000 frames at 120 BPM),
    // by start; the loudest 127, the quarter-level kick 79.
    ASSERT_EQ(k.pattern.size(), 8u);
    int loudest_snare = 0;
    for (std::size_t beat = 0; beat < 8; ++beat) {
        const auto& n = k.pattern[beat];
        EXPECT_EQ(n.pitch, beat % 2 == 0 ? 36 : 38);
        EXPECT_LE(std::llabs(n.start - std::int64_t(4096 + beat * 24064)), 384);
        EXPECT_EQ(n.len, 6000);
        // Kicks are alike; the snares' noise peaks a little differently.
        if (beat % 2 == 0) EXPECT_EQ(n.vel, beat == 6 ? 79 : 127) << beat;
        else EXPECT_GE(n.vel, 110) << beat;
        if (beat % 2 == 1) loudest_snare = std::max<int>(loudest_snare, n.vel);
    }
    EXPECT_EQ(loudest_snare, 127);
}

TEST(DrumKit, HiHatsNeedEnoughHitsOfTheirKind) {
    for (int longs : {1, 2}) {
        Drums d;
        d.hit(0, Kind::Kick, 2048);
        for (int i = 0; i < 10; ++i) d.hit(3, Kind::Hat, 12032 + std::size_t(i) * 12032);
        for (int i = 0; i < longs; ++i) d.hit(3, Kind::OpenHat, 144384 + std::size_t(i) * 24064);
        const auto k = kit_of(d, "hats" + std::to_string(longs));
        if (longs == 1) EXPECT_EQ(pad_names(k), (std::vector<std::string>{"Kick@36", "Closed Hat@42"}));
        else EXPECT_EQ(pad_names(k), (std::vector<std::string>{"Kick@36", "Closed Hat@42", "Open Hat@46"}));
        for (const auto& p : k.pads) EXPECT_EQ(p.choke, p.name == "Kick" ? 0 : 1);
    }
}

TEST(DrumKit, TomsAreGroupedByPitch) {
    struct Case {
        std::vector<double> hz;
        std::vector<std::string> pads;
    } cases[] = {
        {{80, 120, 180}, {"Floor Tom@41", "Mid Tom@45", "High Tom@48"}},
        {{80, 80, 180}, {"Floor Tom@41", "High Tom@48"}},
        {{100, 105, 110}, {"Tom@45"}},
    };
    for (const auto& c : cases) {
        Drums d;
        for (std::size_t i = 0; i < c.hz.size(); ++i) d.hit(2, Kind::Tom, 4096 + i * 48128, 1.0f, c.hz[i]);
        EXPECT_EQ(pad_names(kit_of(d, "toms")), c.pads) << c.hz[0] << " " << c.hz[1] << " " << c.hz[2];
    }
}

TEST(DrumKit, BleedAndSilenceMakeNoPads) {
    Drums d;
    // The cymbal stem holds only quiet copies of the kicks: bleed, not used.
    for (std::size_t beat = 0; beat < 4; ++beat) {
        d.hit(0, Kind::Kick, 4096 + beat * 48128);
        d.hit(4, Kind::Kick, 4096 + beat * 48128, 0.2f);
    }
    EXPECT_EQ(pad_names(kit_of(d, "bleed")), std::vector<std::string>{"Kick@36"});

    const auto none = kit_of(Drums{}, "silent");
    EXPECT_TRUE(none.pads.empty());
    EXPECT_TRUE(none.pattern.empty());
    EXPECT_EQ(none.notes, std::vector<std::string>{"No clear drum hits were found"});

    // A folder that cannot be written ends the analysis with the writer's error.
    Drums k;
    k.hit(0, Kind::Kick, 4096);
    const auto r = stems::build_kit(k.named(), k.source(), kRate, 120.0, "/nonexistent/folder", "Demo", true, true, {});
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r).rfind("Could not write /nonexistent/folder/Kick - Demo.wav: ", 0), 0u);
}

TEST(DrumKit, HitsFiledBySoundAndPadLengths) {
    std::vector<float> x(kLen, 0.0f);
    add(x, Kind::Kick, 4096);
    add(x, Kind::Snare, 52224);
    add(x, Kind::Hat, 100352);
    add(x, Kind::Crash, 148480);
    const auto parts = stems::classify(*audio(x), kRate);
    ASSERT_EQ(parts.size(), 4u);
    const char* names[] = {"kick", "snare", "hihat", "cymbals"};
    const std::size_t at[] = {4096, 52224, 100352, 148480};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(parts[k].first, names[k]);
        const auto& c = parts[k].second->channels.at(0);
        ASSERT_EQ(c.size(), kLen);
        // Each buffer holds its own hit and is silent at the others.
        for (std::size_t j = 0; j < 4; ++j) {
            const double level = sig::rms(c, at[j], at[j] + 2048);
            if (j == k) EXPECT_GT(level, 0.01) << names[k];
            else EXPECT_EQ(level, 0.0) << names[k] << " holds hit " << j << " level " << level;
        }
    }

    // Short pads take their hit's length up to 2.5 times the nominal length;
    // long ones run until the level falls under 1 % of the start.
    const auto m = parts[0].second->channels[0];
    EXPECT_EQ(stems::pad_length(m, 0.35f, 4096, 5000, kRate), 5000u);
    EXPECT_EQ(stems::pad_length(m, 0.12f, 4096, 99999, kRate), std::uint64_t(0.12f * 2.5f * float(kRate)));
    std::vector<float> tom(kLen, 0.0f);
    add(tom, Kind::Tom, 0);
    const auto e = stems::pad_length(tom, 0.5f, 0, 1000, kRate);
    // exp(-t / 0.12) falls under 1 % after 0.12 ln 100 = 0.55 s.
    EXPECT_NEAR(double(e) / kRate, 0.55, 0.02);
    EXPECT_EQ(stems::pad_length(std::vector<float>(100, 0.0f), 0.5f, 0, 10, kRate), 256u);
}
