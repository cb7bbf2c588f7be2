// BriskKeys as a track's instrument: its state made for the record, playing
// the block's events into the track's buffers, and its parameters reaching
// the typed record for automation.
#include <gtest/gtest.h>

#include <vector>

#include "base/params_gen.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "instruments/brisk_keys/inst.hpp"
#include "model/catalogue.hpp"
#include "signal.hpp"

namespace {

using briskkeys::BriskKeysParams;
using instrument::Instrument;

midi::EvList key_notes(std::initializer_list<std::pair<std::uint8_t, std::uint64_t>> keys) {
    midi::EvList list(64);
    for (const auto& [key, at] : keys) {
        midi::Ev e;
        e.kind = midi::NOTE_ON;
        e.d1 = key;
        e.d2 = 100;
        e.offset = at;
        list.push(e);
    }
    return list;
}

}  // namespace

TEST(KeysInstrument, PlaysItsRecordAddingIntoTheTrack) {
    const Instrument rec = Instrument::of(briskkeys::first());
    auto st = instrument::InstState::make(rec, 48000);
    ASSERT_NE(dynamic_cast<briskkeys::KeysInst*>(st.get()), nullptr);
    instrument::AudioTable audio;
    // The buffers hold the track's earlier sound: the keys add to it.
    std::vector<float> l(512, 0.25f), r(512, 0.25f);
    st->process(rec, audio, key_notes({{60, 100}}), std::nullopt, {}, l.data(), r.data(), 512, 48000.0f, 120.0);
    for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(l[i], 0.25f) << i;
    double moved = 0;
    for (std::size_t i = 100; i < 512; ++i) moved = std::max(moved, std::fabs(l[i] - 0.25));
    EXPECT_GT(moved, 1e-3);
    // Another kind's record leaves the buffers alone.
    Instrument other;
    other.data.kind = "BriskAir";
    std::vector<float> l2(512, 0.5f), r2(512, 0.5f);
    st->process(other, audio, key_notes({{64, 0}}), std::nullopt, {}, l2.data(), r2.data(), 512, 48000.0f, 120.0);
    EXPECT_EQ(sig::peak(l2), 0.5);
    EXPECT_EQ(sig::peak(r2), 0.5);
    EXPECT_NE(rec.state_key(48000), rec.state_key(96000));
    // A record holding no sound of its own plays the default sound.
    Instrument bare;
    bare.data.kind = "BriskKeys";
    ASSERT_NE(bare.record<briskkeys::BriskKeysParams>(), nullptr);
    EXPECT_EQ(*bare.record<briskkeys::BriskKeysParams>(), BriskKeysParams{});
}

TEST(KeysInstrument, EveryParameterReachesItsTypedField) {
    Instrument inst = Instrument::of(briskkeys::first());
    const auto list = params::inst_list(inst);
    ASSERT_EQ(list.size(), 24u);
    for (const auto& info : list) {
        const params::InstField field = params::inst_field(inst, info.id);
        ASSERT_TRUE(field) << info.name;
        const BriskKeysParams before = *inst.record<briskkeys::BriskKeysParams>();
        const float value = info.lo + 0.37f * (info.hi - info.lo);
        ASSERT_TRUE(field.write(inst, value)) << info.name;
        EXPECT_EQ(params::inst_get(inst, info.id), value) << info.name;
        EXPECT_NE(*inst.record<briskkeys::BriskKeysParams>(), before) << info.name;
    }
    EXPECT_FLOAT_EQ(inst.record<briskkeys::BriskKeysParams>()->trem_rate, 0.5f + 0.37f * 11.5f);
    EXPECT_FLOAT_EQ(inst.record<briskkeys::BriskKeysParams>()->volume_db, -24.0f + 0.37f * 36.0f);
    EXPECT_FALSE(params::inst_field(inst, 24));
    // A record without a sound of its own reads the default and takes nothing.
    Instrument bare;
    bare.data.kind = "BriskKeys";
    EXPECT_FALSE(params::inst_set(bare, 0, 0.9f));
    EXPECT_EQ(params::inst_get(bare, 0), 0.5f);  // the default hardness
}
