// Prints a fingerprint of the Ferrovox's fast render: Init and every 7th
// built-in patch play a phrase of overlapping notes with releases (and a
// release tail past the last one) at 48 kHz in blocks of 512 frames and at
// 96 kHz in blocks of 300: in the builds this processor takes, and with the
// voice render's baseline build instead, which must give the same bits.
// One line per patch and rate, then the whole.
//
//   fvx_bits [K M]
//
// With K and M, only every M-th of the patches from the K-th on (counting
// from 0), so that M copies can share the work.
//
// Run it before and after a change to the voice render that is meant to
// keep the sound: the lines must match to the bit.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <memory>
#include <vector>

#include "base/midi.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "instruments/ferrovox/inst.hpp"
#include "instruments/ferrovox/kernels.hpp"
#include "instruments/ferrovox/patches.hpp"

namespace {

std::uint64_t mix(std::uint64_t h, const std::vector<float>& x) {
    for (float f : x) {
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        for (int i = 0; i < 4; ++i) {
            h ^= (b >> (8 * i)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

// A phrase: notes start every 0.15 s, each held 0.4 s, velocities varied,
// then two seconds of tail.
// `narrow`: in the voice render's baseline build.
std::uint64_t render(const synth::SynthParams& patch, std::uint32_t rate, std::size_t block, bool narrow) {
    auto made = synth::SynthInst::make(rate);
    auto& st = static_cast<synth::SynthInst&>(*made).state;
    if (narrow) st.wide_voices = false;
    const instrument::Instrument rec = instrument::Instrument::of(patch);
    const instrument::AudioTable audio;
    const std::size_t frames = static_cast<std::size_t>(rate) * 4;
    const std::size_t step = rate * 15 / 100, hold = rate * 4 / 10;
    constexpr std::uint8_t notes[] = {48, 55, 60, 63, 67, 72, 43, 58, 62, 65, 70, 51};
    constexpr std::size_t NOTES = sizeof notes;
    midi::EvList list(64);
    std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        list.clear();
        for (std::size_t k = 0; k < NOTES; ++k) {
            const std::size_t on = k * step, off = on + hold;
            for (const auto& [t, kind] : {std::pair{on, midi::NOTE_ON}, std::pair{off, midi::NOTE_OFF}}) {
                if (t < at || t >= at + n) continue;
                midi::Ev e;
                e.kind = kind;
                e.d1 = notes[k];
                e.d2 = static_cast<std::uint8_t>(40 + (k * 37) % 87);
                e.offset = t - at;
                list.push(e);
            }
        }
        instrument::Context ctx;
        ctx.position = static_cast<std::int64_t>(at);
        ctx.playing = true;
        made->process(rec, audio, list, std::nullopt, ctx, l.data() + at, r.data() + at, n,
                      static_cast<float>(rate), 120.0);
    }
    return mix(mix(0xcbf29ce484222325ull, l), r);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t first = argc > 2 ? std::strtoul(argv[1], nullptr, 10) : 0;
    const std::size_t every = argc > 2 ? std::max<std::size_t>(1, std::strtoul(argv[2], nullptr, 10)) : 1;
    const auto& all = fvx_patches::factory();
    std::vector<std::pair<const char*, const synth::SynthParams*>> picked;
    const synth::SynthParams init = synth::SynthParams::defaults();
    picked.emplace_back("Init", &init);
    for (std::size_t i = 0; i < all.size(); i += 7) picked.emplace_back(all[i].name.c_str(), all[i].params.get());
    std::uint64_t whole = 0xcbf29ce484222325ull;
    bool same = true;
    std::size_t done = 0;
    for (std::size_t i = first; i < picked.size(); i += every) {
        const auto& [name, params] = picked[i];
        ++done;
        for (const auto& [rate, block] : {std::pair{48000u, std::size_t{512}}, std::pair{96000u, std::size_t{300}}}) {
            const std::uint64_t wide = render(*params, rate, block, false);
            const std::uint64_t narrow = render(*params, rate, block, true);
            same = same && narrow == wide;
            std::printf("%3zu %-28s %6u %016" PRIx64 "%s\n", i, name, rate, wide,
                        narrow == wide ? "" : "  BUILDS DIFFER");
            whole = (whole ^ wide) * 0x100000001b3ull;
        }
    }
    std::printf("whole %016" PRIx64 " (%zu patches); the voice render's builds %s\n", whole, done,
                same ? "agree" : "DIFFER");
    return same ? 0 : 1;
}
