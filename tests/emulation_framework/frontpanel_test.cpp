/*
 * Checks the front panel messages and the event classes that deliver them. Writers turn panel
 * changes into SysEx events, and the transport decodes such bytes and fires one event per message
 * type, so most tests send through one side and compare at the other. Broken and random messages
 * must fire nothing or at least do no harm. The last tests drive the events directly: retained
 * values, changes to the listeners during a firing, and the order of calls.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "baseLib/event.hpp"
#include "synthLib/frontPanel.hpp"

using namespace synthLib;
using Bytes = std::vector<uint8_t>;

namespace {

// Runs one writer on an empty list and returns the bytes of the single event it must add. It takes
// a plain function pointer, so the lambdas passed in cannot capture anything.
Bytes one(void (*write)(std::vector<SMidiEvent>&)) {
    std::vector<SMidiEvent> ev;
    write(ev);
    EXPECT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].source, MidiEventSource::Internal);
    return ev[0].sysex;
}

}  // namespace

TEST(FrontPanel, WritersProduceTheWireBytes) {
    // Steps are sent with 64 added to fit an unsigned 7-bit byte, so -1 becomes 63, which is 0x3f.
    EXPECT_EQ(one([](auto& e) { fp::sendEncoder(e, 3, -1); }),
              (Bytes{0xf0, 0x7d, 0x5a, 0x71, 0x56, 0x05, 0x03, 0x3f, 0xf7}));
    // The index travels as four nibbles, high one first, so 0x1234 becomes 1 2 3 4; the last data
    // byte is the pressed state.
    EXPECT_EQ(one([](auto& e) { fp::sendButton(e, 0x1234, true); }),
              (Bytes{0xf0, 0x7d, 0x5a, 0x71, 0x56, 0x04, 0x01, 0x02, 0x03, 0x04, 0x01, 0xf7}));
    const Bytes param = one([](auto& e) { fp::sendParam(e, 0x12, 0x34, -2); });
    // Skips the five header bytes and the type, and drops F7. The value -2 is sent as its 32-bit
    // pattern fffffffe in eight nibbles.
    EXPECT_EQ(Bytes(param.begin() + 6, param.end() - 1),
              (Bytes{0x01, 0x02, 0x03, 0x04, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0e}));
    const Bytes lcd = one([](auto& e) { fp::sendLcdText(e, 2, 2, {0xc1, 0x42, 0x43, 0x44}); });
    // 6 bytes of header and type, 2 for the size, 8 for one packed group and the final F7. Four
    // characters are filled up with zeros to a group of seven, and the eighth byte collects the
    // top bits: bit 0 is set because 0xc1 was cut to 0x41.
    EXPECT_EQ(lcd.size(), 17u);
    EXPECT_EQ(Bytes(lcd.begin() + 6, lcd.end() - 1), (Bytes{2, 2, 0x41, 0x42, 0x43, 0x44, 0, 0, 0, 1}));
    // Step counts are held to the byte's range, whatever their size.
    struct Step {
        int32_t steps;
        uint8_t wire;
    };
    // The values close to INT32_MAX matter because adding 64 before limiting would overflow; the
    // limit to -64..63 has to come first.
    for (const Step c : {Step{-100, 0}, Step{-64, 0}, Step{-63, 1}, Step{0, 64}, Step{63, 127}, Step{100, 127},
                         Step{INT32_MAX, 127}, Step{INT32_MAX - 10, 127}, Step{INT32_MIN, 0}}) {
        std::vector<SMidiEvent> ev;
        fp::sendEncoder(ev, 1, c.steps);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].sysex[7], c.wire) << "steps " << c.steps;
    }
    // Bytes between F0 and F7 must stay below 0x80, since a set top bit marks a MIDI status byte.
    for (const auto& m : {param, lcd})
        for (size_t i = 1; i + 1 < m.size(); ++i) EXPECT_LT(m[i], 0x80);
}

TEST(FrontPanel, PackingRoundTrips) {
    Bytes out;
    // Bit 0 of the eighth byte gives the first byte its top bit back (0x41 to 0xc1). Asked for
    // three bytes, the reader ignores the other four of the group.
    fp::unpack7(out, Bytes{0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x01}.data(), 3);
    EXPECT_EQ(out, (Bytes{0xc1, 0x42, 0x43}));
    // Sizes just below, at and just above multiples of seven, where a group is begun or completed,
    // and zero.
    for (size_t n : {0, 1, 6, 7, 8, 13, 14, 15, 100}) {
        Bytes data(n);
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 37 + 200);
        Bytes packed;
        fp::pack7(packed, data.data(), n);
        EXPECT_EQ(packed.size(), fp::packedSize(n));
        Bytes back;
        fp::unpack7(back, packed.data(), n);
        EXPECT_EQ(back, data) << n;
    }
    Bytes nib;
    fp::pushNibbles(nib, 0xdeadbeef, 8);
    EXPECT_EQ(fp::readNibbles(nib.data(), 8), 0xdeadbeefu);
}

// Every message type the writers make is decoded back to what was sent.
TEST(FrontPanel, ReaderDecodesEveryWriter) {
    FrontPanelTransport t;
    std::vector<SMidiEvent> ev;
    std::vector<std::string> got;
    // The listeners write to one list, so the final comparison checks the order of the events as
    // well as their content. They are named objects because a listener unregisters when it goes
    // out of scope.
    baseLib::EventListener<uint32_t, uint32_t, Bytes> l1(t.evLcdText, [&](auto& w, auto& h, auto& c) {
        got.push_back("lcd " + std::to_string(w) + "x" + std::to_string(h) + " " + std::string(c.begin(), c.end()));
    });
    baseLib::EventListener<std::array<uint8_t, 64>> l2(t.evLcdCgRam,
                                                       [&](auto& d) { got.push_back("cg " + std::to_string(d[63])); });
    baseLib::EventListener<uint32_t, uint32_t, Bytes> l3(t.evLcdBitmap, [&](auto& w, auto& h, auto& b) {
        got.push_back("bmp " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(b.size()) + " " +
                      std::to_string(b.back()));
    });
    baseLib::EventListener<std::vector<bool>> l4(t.evLeds, [&](auto& v) {
        std::string s = "leds ";
        for (bool b : v) s += b ? '1' : '0';
        got.push_back(s);
    });
    baseLib::EventListener<uint32_t, bool> l5(
        t.evButton, [&](auto& i, auto& p) { got.push_back("button " + std::to_string(i) + (p ? " down" : " up")); });
    baseLib::EventListener<uint32_t, int32_t> l6(
        t.evEncoder, [&](auto& i, auto& s) { got.push_back("enc " + std::to_string(i) + " " + std::to_string(s)); });
    baseLib::EventListener<uint8_t, uint8_t, int32_t> l7(t.evParam, [&](auto& a, auto& b, auto& v) {
        got.push_back("param " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(v));
    });
    baseLib::EventListener<uint8_t> l8(t.evRequestState, [&](auto& w) { got.push_back("req " + std::to_string(w)); });
    baseLib::EventListener<uint8_t, Bytes> l9(
        t.evCustom, [&](auto& type, auto& m) { got.push_back("custom " + std::to_string(type) + " " + std::to_string(m.size())); });

    fp::sendLcdText(ev, 5, 2, Bytes{'H', 'e', 'l', 'l', 'o', 'W', 'o', 'r', 'l', 'd'});
    std::array<uint8_t, 64> cg{};
    cg[63] = 0x1f;
    fp::sendLcdCgRam(ev, cg);
    // A row of 20 pixels needs three bytes, so two rows make six. The marked last byte shows that
    // the end of the data arrives.
    Bytes bits(3 * 2, 0);
    bits.back() = 0xff;
    fp::sendLcdBitmap(ev, 20, 2, bits);
    // Nine LEDs do not fit into one 7-bit byte, so the mask has to continue in a second one.
    fp::sendLedMask(ev, {true, false, true, true, false, false, false, true, true});
    fp::sendButton(ev, 300, false);
    fp::sendEncoder(ev, 9, 5);
    fp::sendParam(ev, 1, 255, -123456);
    fp::sendRequestState(ev, 3);
    for (const auto& e : ev) EXPECT_TRUE(t.receive(e.sysex));
    // A type without a decoder of its own goes to the custom event with the whole message, framing
    // included: nine bytes.
    Bytes custom{0xf0, 0x7d, 0x5a, 0x71, 0x56, 100, 1, 2, 0xf7};
    EXPECT_TRUE(t.receive(custom));
    const std::vector<std::string> expected{"lcd 5x2 HelloWorld", "cg 31",       "bmp 20x2 6 255",
                                            "leds 101100011",     "button 300 up", "enc 9 5",
                                            "param 1 255 -123456", "req 3",       "custom 100 9"};
    EXPECT_EQ(got, expected);
}

TEST(FrontPanel, MalformedMessagesFireNothing) {
    FrontPanelTransport t;
    int fired = 0;
    baseLib::EventListener<std::vector<bool>> l(t.evLeds, [&](auto&) { ++fired; });
    baseLib::EventListener<uint32_t, bool> b(t.evButton, [&](auto&, auto&) { ++fired; });
    baseLib::EventListener<uint32_t, uint32_t, Bytes> c(t.evLcdText, [&](auto&, auto&, auto&) { ++fired; });

    std::vector<SMidiEvent> ev;
    fp::sendLedMask(ev, std::vector<bool>(130, true));
    EXPECT_EQ(ev[0].sysex[6], 2) << "the count is sent modulo 128";
    // 130 LEDs at seven per byte take 19 bytes, while the count byte says 2 (130 - 128). The two
    // disagree, so no LED event may fire.
    EXPECT_EQ(ev[0].sysex.size(), 6u + 1 + 19 + 1);
    EXPECT_TRUE(t.receive(ev[0].sysex));
    EXPECT_FALSE(t.receive(Bytes{0xf0, 0x7d, 0x5a, 0x71, 0x56, 0xf7})) << "six bytes are too few";
    // receive answers whether the framing is that of a panel message, not whether an event fired.
    // This one differs in the last header byte, and the next lacks the closing F7.
    EXPECT_FALSE(t.receive(Bytes{0xf0, 0x7d, 0x5a, 0x71, 0x57, 0x04, 0xf7}));
    EXPECT_FALSE(t.receive(Bytes{0xf0, 0x7d, 0x5a, 0x71, 0x56, 0x04, 0x00}));
    EXPECT_TRUE(t.receive(Bytes{0xf0, 0x7d, 0x5a, 0x71, 0x56, 0x08, 0x00, 0xf7})) << "type 8: known header, no event";
    EXPECT_TRUE(t.receive(Bytes{0xf0, 0x7d, 0x5a, 0x71, 0x56, 0x04, 0x00, 0xf7})) << "button too short";
    EXPECT_TRUE(t.receive(Bytes{0xf0, 0x7d, 0x5a, 0x71, 0x56, 0x01, 0x7f, 0x7f, 0x00, 0xf7})) << "LCD size lies";
    EXPECT_TRUE(t.receive(Bytes{0xf0, 0x7d, 0x5a, 0x71, 0x56, 0x0a, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf7}))
        << "a bitmap of 65535 x 65535 announced in an empty message";
    EXPECT_EQ(fired, 0);

    // Random bytes behind a valid header never crash the reader.
    uint32_t seed = 7;
    for (int i = 0; i < 2000; ++i) {
        Bytes m{0xf0, 0x7d, 0x5a, 0x71, 0x56};
        seed = seed * 1664525u + 1013904223u;
        const size_t n = seed % 40;
        for (size_t k = 0; k < n; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Values from 0 to 11 keep the type byte among the low type numbers, so many of these
            // messages get past the header and into a decoder.
            m.push_back(static_cast<uint8_t>((seed >> 16) % 12));
        }
        m.push_back(0xf7);
        t.receive(m);
    }
}

TEST(EmuEvents, RetainedValuesReachLateListeners) {
    baseLib::Event<int> ev;
    ev.retain(5);
    std::vector<int> seen;
    // Registering is enough to receive the 5 that was retained earlier; nothing is fired in
    // between.
    baseLib::EventListener<int> late(ev, [&](const int& v) { seen.push_back(v); });
    EXPECT_EQ(seen, std::vector<int>{5});
    ev.addListener(late.isBound() ? 0 : 1, [&](const int& v) { seen.push_back(100 + v); });
    EXPECT_EQ(seen, (std::vector<int>{5, 105})) << "a second function under a taken id gets the retained value once";
    ev.invoke(6);
    EXPECT_EQ(seen, (std::vector<int>{5, 105, 6})) << "but does not replace the first";
}

TEST(EmuEvents, RemovalDuringFiringIsHonoured) {
    baseLib::Event<> ev;
    std::vector<int> calls;
    // Listener 1 removes itself while it is running and also removes 3, which is still waiting for
    // its turn.
    ev.addListener(1, [&] {
        calls.push_back(1);
        ev.removeListener(1);
        ev.removeListener(3);
    });
    ev.addListener(2, [&] {
        calls.push_back(2);
        ev.addListener(10, [&] { calls.push_back(10); });
    });
    ev.addListener(3, [&] { calls.push_back(3); });
    ev.invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 2})) << "3 was removed, 10 was added during the firing";
    calls.clear();
    ev.invoke();
    // Listener 2 adds id 10 again here, but the id is taken, so 10 still runs once.
    EXPECT_EQ(calls, (std::vector<int>{2, 10}));
}

TEST(EmuEvents, NineListenersFireInIdOrderAndScopesUnregister) {
    baseLib::Event<int> ev;
    std::vector<int> order;
    // Registered in mixed order, so the ascending result can only come from the ids.
    for (int id : {8, 3, 0, 5, 1, 7, 2, 6, 4}) ev.addListener(id, [&, id](const int&) { order.push_back(id); });
    ev.invoke(0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    {
        baseLib::EventListener<int> scoped(ev, [](const int&) {});
        EXPECT_EQ(ev.listenerCount(), 10u);
        scoped.reset();
        // A second reset must do nothing, and neither may the destructor that follows: the count
        // stays at nine both times.
        scoped.reset();
        EXPECT_EQ(ev.listenerCount(), 9u);
    }
    EXPECT_EQ(ev.listenerCount(), 9u);
    // An empty function can be registered and throws only when it is called.
    ev.addListener(20, {});
    EXPECT_THROW(ev.invoke(1), std::bad_function_call);

    baseLib::HybridContainer<int, 8> h;
    for (int i = 0; i < 8; ++i) h.push_back(i);
    EXPECT_TRUE(h.isInline());
    // The ninth element no longer fits the inline space of eight; the first eight must survive the
    // move.
    h.push_back(8);
    EXPECT_FALSE(h.isInline());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(h[i], i);
}
