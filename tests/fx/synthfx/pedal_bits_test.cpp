// Not under the sanitizers: signal measurements of in-memory kernels only.
// The exact output of every pedal kind, pinned: each kind at several
// settings (knobs moving mid-run, odd block sizes, the tempo-synced LFO
// following a song position, a kind change on a running state) must give the
// same bits as the recorded fingerprints. A change to the pedal code that is
// meant to keep the sound must leave these unchanged.
//
// The fingerprints belong to this compiler and C library (Debian 12); the
// optimised and the sanitizer builds give the same bits.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "float_bits.hpp"
#include "fx/synthfx/state.hpp"
#include "signal.hpp"

namespace {

using synthfx::Pedal;
using synthfx::PedalKind;
using synthfx::PedalState;

struct Setting {
    float a, b, c, mix, amount;
    bool sync;
    double tempo;
};

// Knob sets: the second half of each run moves every knob, so the smoothing
// is part of what is pinned.
constexpr Setting pedal_bits_settings[] = {
    {0.2f, 0.7f, 0.4f, 1.0f, 1.0f, false, 120.0},
    {0.85f, 0.3f, 0.9f, 0.6f, 0.9f, false, 97.0},
    {0.5f, 0.5f, 0.5f, 1.0f, 1.0f, true, 133.0},
    {0.0f, 1.0f, 1.0f, 1.0f, 0.5f, true, 174.0},
};
constexpr std::size_t setting_count = sizeof(pedal_bits_settings) / sizeof(pedal_bits_settings[0]);

// A stereo test signal: noise and a sine at two levels, with a gap of
// silence (so that envelope-driven kinds see onsets).
void input(std::vector<float>& l, std::vector<float>& r, std::size_t n) {
    const auto nl = sig::noise(n, 0.3, 11);
    const auto nr = sig::noise(n, 0.3, 29);
    const auto s = sig::sine(220.0, 48000.0, n, 0.4);
    l.resize(n);
    r.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float gate = (i / 6000) % 3 == 2 ? 0.0f : 1.0f;
        l[i] = gate * (nl[i] + s[i]);
        r[i] = gate * (nr[i] - 0.5f * s[i]);
    }
}

// Runs one pedal over the test signal in blocks of changing size.
std::uint64_t render(PedalState& st, Pedal p, const Setting& s, std::size_t n, std::uint64_t h) {
    std::vector<float> l, r;
    input(l, r, n);
    static constexpr std::size_t blocks[] = {512, 1, 97, 256, 3, 1024, 64};
    double beat = 3.25;
    std::size_t at = 0;
    for (std::size_t k = 0; at < n; ++k) {
        const std::size_t len = std::min(blocks[k % 7], n - at);
        if (at >= n / 2) {
            p.a = 1.0f - s.a;
            p.b = 0.5f * s.b + 0.1f;
            p.c = 1.0f - 0.5f * s.c;
        }
        st.beat = s.sync ? std::optional<double>(beat) : std::nullopt;
        st.process(p, l.data() + at, r.data() + at, len, s.amount, s.tempo);
        beat += static_cast<double>(len) / 48000.0 * s.tempo / 60.0;
        at += len;
    }
    return float_bits::hash(float_bits::hash(h, l), r);
}

std::uint64_t kind_hash(std::size_t kind, const Setting& s) {
    PedalState st = PedalState::make(48000.0);
    const Pedal p = Pedal::make(static_cast<PedalKind>(kind), s.a, s.b, s.c, s.mix, true, s.sync);
    return render(st, p, s, 24000, float_bits::start);
}

// One state taken through every kind in turn (each change clears the
// previous kind's memories), then back to the first.
std::uint64_t chain_hash() {
    PedalState st = PedalState::make(44100.0);
    std::uint64_t h = float_bits::start;
    for (std::size_t k = 0; k <= synthfx::pedal_kind_count; ++k) {
        const Setting& s = pedal_bits_settings[k % setting_count];
        const Pedal p = Pedal::make(static_cast<PedalKind>(k % synthfx::pedal_kind_count), s.a, s.b, s.c, s.mix,
                                    true, s.sync);
        h = render(st, p, s, 3000, h);
    }
    return h;
}

// Fingerprints per kind (rows in kind order), one column per setting.
constexpr std::uint64_t expected[synthfx::pedal_kind_count][setting_count] = {
    {0x04f156a0ef16e640ULL, 0xd62be4a79ff4ba7bULL, 0x674c42d60763ee55ULL, 0xf670ad12f4dd0cb9ULL},  // Fuzz
    {0x2fea37408eeb6326ULL, 0xdd94de69d2e54cc2ULL, 0x7f09d8234b3926b6ULL, 0x065483172eb976dfULL},  // OctaFuzz
    {0x54ee63a601f469c0ULL, 0x1e789c6e760d4230ULL, 0xe4249d808779b5c2ULL, 0x92fa352866d241e8ULL},  // Tube
    {0x2ea97ad927d1977eULL, 0x81f93b3a672dd350ULL, 0xb23993722f63601dULL, 0xc443d1e5a7fb2a4aULL},  // LoFi
    {0xb2e89f0f4fe64715ULL, 0x7e7038fc4e3354ceULL, 0x553164956df58a0bULL, 0xd534d5de27f6b34eULL},  // EnvFilter
    {0x2f834b9dea7cb24bULL, 0x409d3d32f4f24a9fULL, 0xdc047198f3055fe6ULL, 0x92dc0fb9c36afadaULL},  // AutoFilter
    {0x9b611945daa2eb54ULL, 0x91fc47886ab876b5ULL, 0x5f474ae401626cc5ULL, 0xa2cc5b03ed959be2ULL},  // Resonator
    {0x12d4048e991a80dcULL, 0x34501eae055119d7ULL, 0xb3e765b16bcbe1a1ULL, 0x9982e4ab7909a4baULL},  // Phaser
    {0x47974398ed840bb3ULL, 0x10e4135b3e8152cdULL, 0x248cb7851d810940ULL, 0xda711510e99fcc85ULL},  // Flanger
    {0x5a3430f4f785b7d8ULL, 0x50d9bb08c77e6f85ULL, 0x21c1fced9e4b83d4ULL, 0xa0a0afa6925a27f5ULL},  // Chorus
    {0x59544c6cfe39e970ULL, 0x5c793108b1a32ad8ULL, 0x1942f537edba83a7ULL, 0xca84868c38f5f40bULL},  // Vibe
    {0xd815f80da9e38384ULL, 0x47ca0d8cf3ccaf2aULL, 0x3a9e29816a754bebULL, 0xf69163c55464099aULL},  // Tremolo
    {0x5df3d218325f3f73ULL, 0xaf5f8858ea35b010ULL, 0xb5e93e422edb7199ULL, 0xcaa42f69bdad789cULL},  // RingMod
    {0x9ead38edbd3b4d9aULL, 0xc79afc97af77f598ULL, 0xd90975d2fecec63bULL, 0x8792191ad2bad30fULL},  // Rotary
    {0x7919aaf2c7a9637fULL, 0x4a9165023e9ed937ULL, 0x17b52bcdb40fc2e7ULL, 0x6df1eb4b7e9250d0ULL},  // Warp
    {0x6422ac5ae5309191ULL, 0x5e5a6f5c5ad4b873ULL, 0x5789b0993d3887a5ULL, 0xf8d7b8b31203928bULL},  // Ice
    {0x88abdbfa1fe28498ULL, 0x4c638bac89ed3585ULL, 0xaf24fa3a1c4f78d1ULL, 0x419b2069eb0b7ed2ULL},  // Whammy
    {0x554693cbfa6f1c2aULL, 0x3b704a89dcc59ac5ULL, 0x442f1cdff61a981dULL, 0x5a5515a6837b26fcULL},  // TapeEcho
    {0x36db3856608e8563ULL, 0xa772731e6d0809a7ULL, 0xf1d350a0e2a219f9ULL, 0x0600691ec41a72b6ULL},  // Reverse
    {0x591a3077ccc86a42ULL, 0x39ba97249b89b6acULL, 0x404b2f35c490f1f2ULL, 0xbae37a406255715dULL},  // Stutter
    {0x0b0e3143848996e9ULL, 0xf5442e34fb92d991ULL, 0xc31f4da33ca389d5ULL, 0xb43b48535e5c09f6ULL},  // Swell
    {0xf9e8d06d8a9a271eULL, 0xbb1197d6c507dbc3ULL, 0x1f46e5de3c06b40bULL, 0xb471fe29c3b9d2d0ULL},  // Cabinet
    {0xc4340df96167a13cULL, 0x66a7ba3a68bd172eULL, 0xede31a04600f882aULL, 0x9975d9f1d5712f14ULL},  // Exciter
};
constexpr std::uint64_t expected_chain = 0xe669234c254dd9d5ULL;

}  // namespace

TEST(PedalBits, EveryKindAtEverySettingGivesItsRecordedOutput) {
    std::string table;
    bool same = true;
    for (std::size_t k = 0; k < synthfx::pedal_kind_count; ++k) {
        table += "    {";
        for (std::size_t s = 0; s < setting_count; ++s) {
            const std::uint64_t h = kind_hash(k, pedal_bits_settings[s]);
            char text[32];
            std::snprintf(text, sizeof text, "0x%016" PRIx64 "ULL%s", h, s + 1 < setting_count ? ", " : "");
            table += text;
            if (h != expected[k][s]) same = false;
        }
        table += std::string("},  // ") + synthfx::pedal_kind_names[k] + "\n";
    }
    const std::uint64_t chain = chain_hash();
    char text[64];
    std::snprintf(text, sizeof text, "chain 0x%016" PRIx64 "ULL\n", chain);
    table += text;
    if (chain != expected_chain) same = false;
    EXPECT_TRUE(same) << "output differs from the recorded fingerprints; now:\n" << table;
}
