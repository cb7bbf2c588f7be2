// Not under the sanitizers: signal measurements of in-memory kernels only.
// The exact output of the built-in patches that use pedals, pinned: a short
// chord through each such patch must give the same bits as the recorded
// fingerprint of its category. A change to the pedal or reverb code that is
// meant to keep the sound must leave these unchanged.
//
// The fingerprints belong to this compiler and C library (Debian 12). The
// renders take long without optimisation: unoptimised and sanitizer builds
// skip them.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "float_bits.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "instruments/ferrovox/inst.hpp"
#include "base/midi.hpp"
#include "sound/sanitizers.hpp"

namespace {

bool uses_pedals(const synth::SynthParams& p) {
    for (const auto& pedal : p.pedals)
        if (pedal.on) return true;
    return false;
}

// A three-note chord held for most of the render, then released. The
// patches of one category play one after another on one state, as a track
// whose patch is changed would.
std::uint64_t render(instrument::InstState& state, const synth::SynthParams& patch, std::uint64_t h) {
    constexpr std::size_t frames = 4800, block = 480;
    const instrument::Instrument rec = instrument::Instrument::of(patch);
    const instrument::AudioTable audio;
    midi::EvList list(16);
    std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += block) {
        list.clear();
        for (std::uint8_t note : {48, 55, 63}) {
            midi::Ev e;
            e.kind = at == 0 ? midi::NOTE_ON : midi::NOTE_OFF;
            e.d1 = note;
            e.d2 = 100;
            e.offset = note % 7;
            if (at == 0 || at == frames - 4 * block) list.push(e);
        }
        instrument::Context ctx;
        ctx.position = static_cast<std::int64_t>(at);
        ctx.playing = true;
        state.process(rec, audio, list, std::nullopt, ctx, l.data() + at, r.data() + at, block, 48000.0f, 126.0);
    }
    return float_bits::hash(float_bits::hash(h, l), r);
}

struct Expected {
    const char* category;
    std::uint64_t hash;
};
constexpr Expected expected[] = {
    {"Bass", 0x63c8086de5e56818ULL},
    {"Bell & FM", 0x7d72493afc7a00fbULL},
    {"Classics", 0x637b64a0df0b82e8ULL},
    {"FX & Texture", 0xa0eb67fb1963a8f0ULL},
    {"Keys", 0x5fd925a554a0f6e1ULL},
    {"Lead", 0x8d96ecbef3a74060ULL},
    {"Pad", 0xc4b902598372bc9bULL},
    {"Pluck", 0x6b21048542f3a2ddULL},
    {"Poly", 0xdf2caf3d09449287ULL},
    {"Showcase", 0xf54d30caf22fc534ULL},
    {"Strings & Brass", 0x400bdb48697bf89dULL},
};

}  // namespace

TEST(FvxPedalBits, PatchesWithPedalsGiveTheirRecordedOutput) {
#if defined(TDL_SANITIZED) || !defined(__OPTIMIZE__)
    GTEST_SKIP() << "too long without optimisation";
#endif
    std::map<std::string, std::uint64_t> got;
    std::map<std::string, std::unique_ptr<instrument::InstState>> states;
    std::size_t with_pedals = 0;
    for (const auto& p : fvx_patches::factory()) {
        if (!uses_pedals(*p.params)) continue;
        ++with_pedals;
        auto [it, fresh] = got.try_emplace(p.category, float_bits::start);
        auto& state = states[p.category];
        if (!state) {
            // The exact voice render, so that the fingerprints follow the
            // pedals and not the voices' faster arithmetic.
            auto made = synth::SynthInst::make(48000);
            static_cast<synth::SynthInst&>(*made).state.reference = true;
            state = std::move(made);
        }
        it->second = render(*state, *p.params, it->second);
    }
    EXPECT_GT(with_pedals, 0u);
    std::string table;
    bool same = got.size() == sizeof(expected) / sizeof(expected[0]);
    for (const auto& [category, hash] : got) {
        char text[128];
        std::snprintf(text, sizeof text, "    {\"%s\", 0x%016" PRIx64 "ULL},\n", category.c_str(), hash);
        table += text;
        bool found = false;
        for (const auto& e : expected)
            if (category == e.category) found = e.hash == hash;
        same = same && found;
    }
    EXPECT_TRUE(same) << with_pedals << " patches; output differs from the recorded fingerprints; now:\n" << table;
}
