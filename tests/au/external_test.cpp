// External hardware instruments: the MIDI bytes sent for each event, their
// timing through a MIDI port, and the return mixed from the audio input.
#include <gtest/gtest.h>

#include <cmath>

#include "au/external.hpp"
#include "instruments/common/instrument.hpp"
#include "json/codec.hpp"

// The leak checker's exceptions for the whole binary. RtMidi's JACK back end
// leaves its ring buffer behind when no server runs. Qt keeps the data of
// each thread that uses it, besides the one that started it, until that
// thread ends: a Qt-based plug-in started on the loader thread whose state
// is saved on the main thread leaves that data behind once, at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjack.so\nleak:libQt6Core.so\n"; }

namespace {

using Bytes = std::vector<std::vector<std::uint8_t>>;

Bytes sent(external::ExtState& st, const midi::Ev& e, std::uint8_t ch = 0) {
    std::array<external::Msg, 130> out;
    const std::size_t k = st.messages(e, ch, out);
    Bytes b;
    for (std::size_t i = 0; i < k; ++i) b.emplace_back(out[i].b.begin(), out[i].b.begin() + out[i].n);
    return b;
}

midi::Ev ev(std::uint8_t kind, std::uint8_t d1, std::uint8_t d2, float v = 0.0f) {
    return midi::Ev{kind, d1, d2, 0, v, 0};
}

TEST(ExternalMessages, EachEventKindSendsItsBytes) {
    external::ExtState st(external::ExtParams::defaults());  // not connected: bytes only
    EXPECT_FALSE(st.connected());
    struct Case {
        midi::Ev e;
        std::uint8_t ch;
        Bytes want;
    };
    const Case cases[] = {
        {ev(midi::NOTE_ON, 60, 0), 0, {{0x90, 60, 1}}},
        {ev(midi::NOTE_ON, 60, 200), 0, {{0x90, 60, 127}}},
        {ev(midi::NOTE_OFF, 60, 0), 3, {{0x83, 60, 0}}},
        {ev(midi::PITCH_BEND, 0, 0, -2.0f), 0, {{0xE0, 0, 0}}},
        {ev(midi::PITCH_BEND, 0, 0, 0.0f), 0, {{0xE0, 0, 64}}},
        {ev(midi::PITCH_BEND, 0, 0, 1.0f), 0, {{0xE0, 0, 96}}},
        {ev(midi::PITCH_BEND, 0, 0, 2.0f), 0, {{0xE0, 127, 127}}},
        {ev(midi::CONTROLLER, 200, 5), 1, {{0xB1, 72, 5}}},
        {ev(midi::CHANNEL_PRESSURE, 90, 0), 0, {{0xD0, 90}}},
        {ev(midi::EXPRESSION, 60, midi::DIM_POLY_PRESSURE, 0.5f), 0, {{0xA0, 60, 64}}},
        {ev(midi::EXPRESSION, 60, midi::DIM_BEND, 0.5f), 0, {}},
        {ev(midi::EXPRESSION, 60, midi::DIM_PRESSURE, 0.5f), 0, {}},
        {ev(midi::EXPRESSION, 60, midi::DIM_TIMBRE, 0.5f), 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(sent(st, c.e, c.ch), c.want) << int(c.e.kind) << " " << int(c.e.d1);
}

TEST(ExternalMessages, AllNotesOffEndsHeldNotesOnTheCurrentChannel) {
    external::ExtState st(external::ExtParams::defaults());
    EXPECT_EQ(sent(st, ev(midi::ALL_NOTES_OFF, 0, 0)), (Bytes{{0xB0, 64, 0}, {0xB0, 123, 0}}));
    sent(st, ev(midi::NOTE_ON, 64, 100));
    sent(st, ev(midi::NOTE_ON, 60, 100));
    // Channel 1 then 2: the notes end on channel 2, ascending.
    EXPECT_EQ(sent(st, ev(midi::ALL_NOTES_OFF, 0, 0), 1),
              (Bytes{{0x81, 60, 0}, {0x81, 64, 0}, {0xB1, 64, 0}, {0xB1, 123, 0}}));
    EXPECT_EQ(sent(st, ev(midi::ALL_NOTES_OFF, 0, 0)), (Bytes{{0xB0, 64, 0}, {0xB0, 123, 0}}));
}

instrument::Instrument ext_record(const std::string& text) {
    instrument::Instrument i;
    i.data.kind = "External";
    EXPECT_EQ(json::read_document(text, i.data.settings), "");
    return i;
}

TEST(ExternalRecord, ReadsWithDefaults) {
    const auto p = external::params_of(ext_record(R"({"midi_out":"Synth","controls":[{"cc":9}]})"));
    EXPECT_EQ(p.midi_out, "Synth");
    EXPECT_EQ(p.channel, 1);
    EXPECT_TRUE(p.stereo && p.monitor);
    ASSERT_EQ(p.controls.size(), 1u);
    EXPECT_EQ(p.controls[0].name, "Knob");
    EXPECT_EQ(p.controls[0].cc, 9);
    const auto d = external::params_of(ext_record("{}"));
    ASSERT_EQ(d.controls.size(), 6u);
    EXPECT_EQ(d.controls[5].name, "Volume");
    EXPECT_EQ(d.controls[5].value, 100);
    EXPECT_TRUE(external::params_of(ext_record(R"({"controls":[]})")).controls.empty());
}

// 64 input channels of n frames: channel c holds the value c + 1.
std::vector<std::vector<float>> inputs(std::size_t n) {
    std::vector<std::vector<float>> in(64);
    for (std::size_t c = 0; c < 64; ++c) in[c].assign(n, static_cast<float>(c + 1));
    return in;
}

TEST(ExternalReturn, MixesTheChosenInputsAtTheirLevel) {
    struct Case {
        const char* rec;
        float left, right;
    };
    const Case cases[] = {
        {R"({"audio_in":5,"stereo":true})", 6.0f, 7.0f},
        {R"({"audio_in":5,"stereo":false})", 6.0f, 6.0f},
        {R"({"audio_in":63,"stereo":true})", 64.0f, 64.0f},
        {R"({"audio_in":0,"gain_db":-6.0206})", 0.5f, 1.0f},
        {R"({"audio_in":0,"gain_db":-48})", 0.0f, 0.0f},
        {R"({"audio_in":0,"gain_db":-47.9})", 1.0f * std::pow(10.0f, -47.9f / 20.0f), 2.0f * std::pow(10.0f, -47.9f / 20.0f)},
        {R"({"audio_in":0,"monitor":false})", 0.0f, 0.0f},
    };
    const auto in = inputs(16);
    for (const Case& c : cases) {
        const auto rec = ext_record(c.rec);
        external::ExtState st(external::params_of(rec));
        std::vector<float> l(16, 0.0f), r(16, 0.0f);
        instrument::Context ctx;
        ctx.input = in.data();
        midi::EvList none(4);
        st.process(rec, {}, none, std::nullopt, ctx, l.data(), r.data(), 16, 48000.0f, 120.0);
        EXPECT_NEAR(l[7], c.left, 1e-4) << c.rec;
        EXPECT_NEAR(r[7], c.right, 1e-4) << c.rec;
        // Without real input nothing comes back.
        std::vector<float> l2(16, 0.0f), r2(16, 0.0f);
        ctx.input = nullptr;
        st.process(rec, {}, none, std::nullopt, ctx, l2.data(), r2.data(), 16, 48000.0f, 120.0);
        EXPECT_EQ(l2[7], 0.0f);
    }
}

TEST(ExternalLoopback, AnOutputThatIsNotThereLeavesTheStateUnconnected) {
    const auto rec = ext_record(R"({"midi_out":"no such synthesizer anywhere"})");
    external::ExtState st(external::params_of(rec));
    EXPECT_FALSE(st.connected());
}

}  // namespace
