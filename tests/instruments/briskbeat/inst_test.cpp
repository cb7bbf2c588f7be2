// The Briskbeat instrument behind the common interface: the kit typed in the
// instrument record (JSON, equality, pad sends), its running state's pad
// outputs (bus slots by first appearance, taps per pad), a state met at a
// sample rate it was not made for, and its fields reached by automation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/params_gen.hpp"
#include "instruments/briskbeat/inst.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "json/codec.hpp"
#include "model/catalogue.hpp"
#include "signal.hpp"

namespace {

using briskbeat::BriskParams;
using briskbeat::Model;
using briskbeat::Pad;
using instrument::Instrument;

BriskParams dry_kit_seq_off() {
    BriskParams k = BriskParams::defaults();
    k.master.punch_on = k.master.tape_on = k.master.verb_on = k.master.delay_on = false;
    k.seq.on = false;
    return k;
}

midi::EvList drum_notes(std::initializer_list<std::pair<std::uint8_t, std::uint64_t>> list) {
    midi::EvList ev(16);
    for (auto [note, at] : list) {
        midi::Ev e;
        e.kind = midi::NOTE_ON;
        e.d1 = note;
        e.d2 = 127;
        e.offset = at;
        ev.push(e);
    }
    return ev;
}

struct Block {
    std::vector<float> l = std::vector<float>(512), r = std::vector<float>(512);
};

Block run(instrument::InstState& st, const Instrument& rec, const midi::EvList& ev, float rate = 48000.0f) {
    Block b;
    instrument::Context ctx;
    st.process(rec, {}, ev, std::nullopt, ctx, b.l.data(), b.r.data(), 512, rate, 120.0);
    return b;
}

}  // namespace

TEST(BriskInstrument, KitIsTypedInTheRecordAndRoundTrips) {
    BriskParams k = dry_kit_seq_off();
    k.pads[3].tune = -7.25f;
    k.pads[1].sends = {{12, -3.0f, true}, {40, 0.0f, false}};
    const Instrument inst = Instrument::of(k);
    std::string text;
    json::write_document(text, inst, false);
    EXPECT_EQ(text, "{\"Briskbeat\":" + briskbeat::to_json(k, false) + "}");
    Instrument back;
    ASSERT_EQ(json::read_document(text, back), "");
    ASSERT_TRUE(back.held<BriskParams>() != nullptr);
    EXPECT_EQ(*back.held<briskbeat::BriskParams>(), k);
    EXPECT_EQ(back, inst);
    std::string again;
    json::write_document(again, back, false);
    EXPECT_EQ(again, text);

    // A record without a kit plays and saves as the starting kit.
    Instrument bare;
    bare.data.kind = "Briskbeat";
    EXPECT_EQ(*bare.record<briskbeat::BriskParams>(), BriskParams::defaults());
    EXPECT_EQ(Instrument::of(synth::SynthParams::defaults()).record<briskbeat::BriskParams>(), nullptr);

    // Pad sends by pad; dropping a bus's sends leaves the others.
    Instrument edited = inst;
    const auto buses = instrument::pad_send_buses(edited);
    ASSERT_EQ(buses.size(), 16u);
    EXPECT_EQ(buses[1], (std::vector<std::uint64_t>{12, 40}));
    EXPECT_TRUE(instrument::drop_pad_sends(edited, [](std::uint64_t b) { return b == 12; }));
    EXPECT_EQ(instrument::pad_send_buses(edited)[1], (std::vector<std::uint64_t>{40}));
    EXPECT_FALSE(instrument::drop_pad_sends(edited, [](std::uint64_t b) { return b == 12; }));

    // A broken kit fails the whole record and leaves the target as it was.
    Instrument kept = inst;
    EXPECT_NE(json::read_document(R"({"Briskbeat":{"pads":7}})", kept), "");
    EXPECT_EQ(kept, inst);
}

TEST(BriskInstrument, BusSlotsAndTapsCarryTheirPadsOnly) {
    BriskParams k = dry_kit_seq_off();
    k.pads[0].sends = {{7, 0.0f, true}, {9, -6.0f, true}, {5, 0.0f, false}};
    k.pads[2].sends = {{9, 0.0f, true}};
    k.pads[0].level = -12.0f;  // clear of the master's soft limit
    const Instrument rec = Instrument::of(k);
    auto st = instrument::InstState::make(rec, 48000);
    ASSERT_EQ(st->kind(), instrument::InstState::Kind::Drums);
    instrument::PadOutputs* pads = st->pads();
    ASSERT_NE(pads, nullptr);
    pads->separate_count = 1;
    pads->separate[0] = 2;  // pad 2 on its own output
    std::fill_n(pads->sep_left[0], 512, 0.0f);
    std::fill_n(pads->sep_right[0], 512, 0.0f);
    const Block main = run(*st, rec, drum_notes({{36, 0}, {38, 256}}));  // pad 0 at 0, pad 2 at 256

    // Slots in order of first appearance: bus 7, then bus 9; the switched-off send has none.
    ASSERT_EQ(pads->bus_count, 2u);
    EXPECT_EQ(pads->bus_outs[0].bus, 7u);
    EXPECT_EQ(pads->bus_outs[1].bus, 9u);
    ASSERT_EQ(pads->bus_outs[0].frames, 512u);
    // Bus 7 hears pad 0 alone at full level: the main mix of the first 256 frames.
    for (std::size_t i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(pads->bus_outs[0].left[i], main.l[i]) << i;
    EXPECT_EQ(sig::peak(std::vector<float>(pads->bus_outs[0].left + 256, pads->bus_outs[0].left + 512)) > 0, true);
    // Bus 9: pad 0 at -6 dB before pad 2 starts.
    for (std::size_t i = 0; i < 256; i += 17)
        EXPECT_NEAR(pads->bus_outs[1].left[i], 0.501187f * main.l[i], 1e-6f) << i;
    // The tap holds pad 2 alone: silent before its hit, sounding after.
    std::vector<float> tap(pads->sep_left[0], pads->sep_left[0] + 512);
    EXPECT_EQ(sig::peak(tap, 0, 256), 0.0);
    EXPECT_GT(sig::peak(tap, 256, 512), 0.01);

    // Another record kind leaves everything as it is.
    Block other;
    instrument::Context ctx;
    st->process(Instrument::of(synth::SynthParams::defaults()), {}, drum_notes({{36, 0}}), std::nullopt, ctx, other.l.data(), other.r.data(), 512,
                48000.0f, 120.0);
    EXPECT_EQ(sig::peak(other.l), 0.0);
    EXPECT_EQ(pads->bus_count, 0u);
}

TEST(BriskInstrument, AnotherSampleRateWaitsSilentlyForItsOwnState) {
    const Instrument rec = Instrument::of(dry_kit_seq_off());
    auto st = instrument::InstState::make(rec, 48000);
    EXPECT_GT(sig::peak(run(*st, rec, drum_notes({{36, 0}})).l), 0.01);
    // 1.5 Hz off: the sounding kick stops and nothing plays, notes neither.
    const Block off = run(*st, rec, drum_notes({{38, 0}}), 48001.5f);
    EXPECT_EQ(sig::peak(off.l), 0.0);
    EXPECT_EQ(sig::peak(off.r), 0.0);
    EXPECT_EQ(static_cast<briskbeat::BriskInst&>(*st).state.active_voices(), 0u);
    // The state the owner builds for the new rate plays; the key tells it to.
    EXPECT_NE(rec.state_key(48000), rec.state_key(44100));
    auto fresh = instrument::InstState::make(rec, 44100);
    EXPECT_GT(sig::peak(run(*fresh, rec, drum_notes({{36, 0}}), 44100.0f).l), 0.01);
}

TEST(BriskInstrument, EveryParameterReachesItsTypedField) {
    Instrument inst = Instrument::of(dry_kit_seq_off());
    inst.edit<briskbeat::BriskParams>()->pads[4].sends = {{3, -12.0f, true}, {4, -1.0f, true}};
    const auto list = params::inst_list(inst);
    ASSERT_EQ(list.size(), 5u + 16u + 25u * 16u + 16u + 2u);
    // Each parameter is written through its field and read back, and changes the kit.
    for (const auto& info : list) {
        const params::InstField field = params::inst_field(inst, info.id);
        ASSERT_TRUE(field) << info.name;
        const BriskParams before = *inst.record<briskbeat::BriskParams>();
        const float value = info.switch_ ? (params::inst_get(inst, info.id) == 1.0f ? 0.0f : 1.0f)
                                         : info.lo + 0.37f * (info.hi - info.lo);
        ASSERT_TRUE(field.write(inst, value)) << info.name;
        EXPECT_EQ(params::inst_get(inst, info.id), value) << info.name;
        EXPECT_NE(*inst.record<briskbeat::BriskParams>(), before) << info.name;
    }
    const auto* kit = inst.record<briskbeat::BriskParams>();
    EXPECT_FLOAT_EQ(kit->pads[4].sends[1].level_db, params_gen::send_lo + 0.37f * (params_gen::send_hi - params_gen::send_lo));
    // A pad or send the kit does not have takes nothing; nor does a record without a kit of its own.
    EXPECT_FALSE(params::inst_field(inst, params::make_id(params_gen::send_number + 2, 4)).write(inst, 1.0f));
    EXPECT_FALSE(params::inst_get(inst, params::make_id(0, 20)).has_value());
    Instrument bare;
    bare.data.kind = "Briskbeat";
    EXPECT_FALSE(params::inst_set(bare, params::make_id(0, 0), 3.0f));
    EXPECT_EQ(params::inst_get(bare, params::make_id(0, 0)), 0.0f);  // the starting kick's tune
}
