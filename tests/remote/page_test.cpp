// The tablet web app: the page the studio serves holds every screen and
// control with its texts, and in headless Chromium against a running studio
// it pairs, mixes, plays and follows the transport.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "browser.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/padmora/params.hpp"
#include "json/value.hpp"
#include "tablet_studio.hpp"
#include "tablet/server.hpp"
#include "tablet/wire.hpp"
#include "support/project_setup.hpp"

namespace pagetest {

using tabletest::Browser;
using tabletest::Studio;

TEST(RemotePage, HoldsEveryScreenAndControlWithItsTexts) {
    const std::string page(remote::page());
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    EXPECT_TRUE(page.ends_with("</html>\n"));
    // Every page a tab names is there, and each id is used once.
    for (const char* p : {"live", "mixer", "tracks", "pads", "keys", "glide"})
        EXPECT_NE(page.find(std::string("data-page=\"") + p + "\""), std::string::npos) << p;
    for (const char* p : {"live", "mixer", "tracks", "pads", "keys", "glide"})
        EXPECT_NE(page.find(std::string("id=\"p-") + p + "\""), std::string::npos) << p;
    std::set<std::string> ids;
    const std::regex id_re(R"re(\bid="([^"]+)")re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), id_re); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(ids.insert((*it)[1]).second) << "id used twice: " << (*it)[1];
    // The texts the tablet shows, as the studio's own words.
    const char* texts[] = {
        "<title>Studio Remote</title>", "content=\"#121116\"", "mobile-web-app-capable", "href=\"/manifest.json\"",
        "href=\"/icon.png\"", "user-scalable=no",
        // The frame.
        "title=\"To start\"", "title=\"Stop\"", "title=\"Play\"", "title=\"Record\"", "title=\"Loop\"",
        "title=\"Metronome\"", ">DELAY COMP<", ">LISTEN<", "title=\"Hear the studio's output on this tablet\"",
        "Connecting&hellip;", "Connected", "Reconnecting\\u2026", ">120.00<", "1.1.1<small>0:00.000</small>",
        ">Live<", ">Mixer<", ">Tracks<", ">Instrument<", ">Effects<", ">Pads<", ">Keys<", ">Glide<", ">No track<",
        "Enter the code shown in the studio", ">Connect<", "\"remote-k\"", "\"/info\"", "\"/ws?k=\"",
        // Live.
        "Choose a patch", "No patches yet", "\" of \"", "  \\u00b7  Next: ", "Quick sounds", "\\u2684 ", ">Keep<",
        "All patches", "Live Mode on", "Live Mode off",
        // Tracks.
        "\"Audio\"", ">Fit<",
        // Pads, Keys and Glide.
        "Velocity from where you hit", ">Bank<", "Oct &minus;", "Oct +", "1 octave", "2 octaves", "3 octaves",
        "4 octaves", "Full screen", "Exit full screen", "Octaves <select", "Low &minus;", "Low +", "Snap <input",
        "Up and down", "Brightness (macros on Ferrovox)", "Mod wheel", ">Nothing<", "\"glide\"",
        ": every finger glides on its own", ": one note at a time glides (Ferrovox and Plyra glide each finger)",
        "Select a track with an instrument",
        // Listening.
        "starting\\u2026", "wrong code", "no audio", "\"/audio?k=\"",
    };
    for (const char* t : texts) EXPECT_NE(page.find(t), std::string::npos) << t;
    // The glide surface's scales, in chooser order.
    std::size_t at = 0;
    for (const char* s : {"Chromatic", "Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Locrian",
                          "Harmonic minor", "Melodic minor", "Major pentatonic", "Minor pentatonic", "Blues",
                          "Whole tone", "Hirajoshi", "Hungarian minor", "Double harmonic"}) {
        const std::size_t next = page.find(std::string("[\"") + s + "\"", at);
        EXPECT_NE(next, std::string::npos) << s << " after the scale before it";
        if (next != std::string::npos) at = next;
    }
}

// What the studio's engine was handed, from any thread.
struct Played {
    std::mutex lock;
    std::vector<std::pair<std::uint64_t, midi::Ev>> events;
    remote::EngineSend sender() {
        return [this](std::uint64_t t, const midi::Ev& e) {
            std::lock_guard l(lock);
            events.emplace_back(t, e);
            return true;
        };
    }
    std::vector<std::pair<std::uint64_t, midi::Ev>> take() {
        std::lock_guard l(lock);
        return std::exchange(events, {});
    }
};

// A page in headless Chromium against a studio on a loopback port; the
// studio's frames run while the test waits for the page.
struct Tablet {
    Played played;
    Studio st;
    Browser& b;
    std::uint64_t track = 0;
    bool started = false;

    explicit Tablet(Browser& browser) : b(browser) {
        auto& a = st.a;
        track = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        setup::commit(a);
        a.update();
        a.selected_track = track;
        // A clip to draw on the lanes, and three patches with the second one playing.
        model::Clip c;
        c.name = "Verse";
        c.start = 96000;
        c.len = 4 * 96000;
        setup::project(a).track(track)->clips.push_back(c);
        auto& l = setup::project(a).live;
        l.patches = {{1, "Warm Pad", {80, 140, 220}, {}, {}, {}, "", {}},
                     {2, "Brass Stabs", {230, 160, 60}, {}, {}, {}, "Slow attack\nhold the last chord", {}},
                     {3, "Solo Lead", {120, 200, 110}, {}, {}, {}, "", {}}};
        l.setlists = {{77, "Friday", {1, 2, 3}}};
        l.current = 2;
        setup::commit(a);
        st.h->engine = played.sender();
        st.frame();
        started = st.h->started.load() && b.running();
    }
    // Runs the studio's frames until the page's script gives `want` (bounded).
    bool until(const std::string& script, const std::string& want = "true") {
        return tabletest::until(b, [this] { st.frame(); }, script, want);
    }
    // Frames until `done` holds; the bound only keeps a hang from running
    // forever (a minute and more of frames: a loaded machine's browser and
    // server may take seconds to pass a message on).
    bool frames_until(const std::function<bool()>& done) {
        for (int i = 0; i < 30000; ++i) {
            st.frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // The centre (or the point at fractions fx, fy) of the first element a selector finds.
    std::pair<double, double> at(const std::string& selector, double fx = 0.5, double fy = 0.5) {
        const auto v = remote::parse_json(b.eval("(r => [r.left + r.width * " + remote::plain_number(fx) +
                                                 ", r.top + r.height * " + remote::plain_number(fy) +
                                                 "])(document.querySelector(" + remote::jstr(selector) +
                                                 ").getBoundingClientRect())"));
        if (!v || v->items.size() != 2) {
            ADD_FAILURE() << "no element " << selector;
            return {0, 0};
        }
        return {std::stod(v->items[0].text), std::stod(v->items[1].text)};
    }
    // Touch points [id, x, y]: those put down or moved, or for "touchEnd" those lifted
    // (none lifts every finger).
    void touch(const char* type, const std::vector<std::array<double, 3>>& points) {
        std::string list = "[";
        for (const auto& p : points)
            list += (list.size() > 1 ? "," : "") + std::string("{\"id\":") + remote::plain_number(p[0]) +
                    ",\"x\":" + remote::plain_number(p[1]) + ",\"y\":" + remote::plain_number(p[2]) + "}";
        b.call("Input.dispatchTouchEvent", std::string("{\"type\":\"") + type + "\",\"touchPoints\":" + list + "]}");
    }
    // A tap on the element a selector finds, once the element is what lies
    // under its centre: the page may still be laid out again (leaving full
    // screen resizes it a moment later), and a tap at a stale point would
    // land on something else.
    void tap(const std::string& selector) {
        const std::string under = "(e => { const r = e.getBoundingClientRect(); "
                                  "const h = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2); "
                                  "return h !== null && (h === e || e.contains(h)); })(document.querySelector(" +
                                  remote::jstr(selector) + "))";
        EXPECT_TRUE(until(under)) << selector << " is not under its own centre";
        // and holds still: the same place in two looks a few frames apart
        // (a resize may still be on its way on a loaded machine)
        const std::string place = "(r => [r.left, r.top, r.width, r.height])(document.querySelector(" +
                                  remote::jstr(selector) + ").getBoundingClientRect())";
        std::string last = b.eval(place);
        for (int i = 0; i < 2000; ++i) {
            for (int k = 0; k < 4; ++k) st.frame();
            const std::string now = b.eval(place);
            if (now == last && b.eval(under) == "true") break;
            last = now;
        }
        const auto [x, y] = at(selector);
        b.tap(x, y);
    }
    // With TDL_REMOTE_SHOTS set, the page as it looks now goes to that folder.
    void shot(const std::string& name) {
        const char* dir = std::getenv("TDL_REMOTE_SHOTS");
        if (dir == nullptr) return;
        const auto r = b.call("Page.captureScreenshot", "{\"format\":\"png\"}");
        const json::Value* data = r ? r->find("data") : nullptr;
        if (data == nullptr) return;
        std::string png;
        int bits = 0, acc = 0;
        for (const char c : data->text) {
            const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            const char* p = std::strchr(abc, c);
            if (c == '=' || p == nullptr) continue;
            acc = (acc << 6) | int(p - abc);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                png.push_back(char((acc >> bits) & 0xFF));
            }
        }
        std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary) << png;
    }
};

// Each test has a studio of its own and opens its page in a fresh browser
// context (nothing stored); the browser is started once for all of them.
// Without chromium the tests are skipped.
class InChromium : public ::testing::Test {
protected:
    static inline std::unique_ptr<Browser> browser;
    static std::filesystem::path profile() {
        return std::filesystem::temp_directory_path() / ("tdl-page-" + std::to_string(::getpid()));
    }
    static void TearDownTestSuite() {
        browser.reset();
        std::error_code ec;
        std::filesystem::remove_all(profile(), ec);
    }
    std::unique_ptr<Tablet> tablet;
    void SetUp() override {
        const auto exe = Browser::find();
        if (!exe) GTEST_SKIP() << "no chromium on this machine: the page is not tried in a browser";
        if (!browser) {
            browser = std::make_unique<Browser>();
            browser->start(*exe, profile(), 1280, 800);
        }
        tablet = std::make_unique<Tablet>(*browser);
        ASSERT_TRUE(tablet->started) << "chromium could not be started";
    }
    // The page's script ran without an error.
    void TearDown() override {
        if (!tablet) return;
        tablet->b.eval("0");
        for (const auto& e : tablet->b.errors()) ADD_FAILURE() << "the page said: " << e;
    }
};

TEST_F(InChromium, ItPairsMixesPlaysAndFollowsTheTransport) {
    Tablet& tab = *tablet;
    auto& a = tab.st.a;
    const std::string home = "http://127.0.0.1:" + std::to_string(tab.st.port()) + "/";
    ASSERT_TRUE(tab.b.open(home));

    // No code stored and the studio asks for one: the login, then the code typed in.
    ASSERT_TRUE(tab.until("getComputedStyle($('login')).display", "\"flex\""));
    tab.shot("login");
    tab.b.eval("($('code').value = ' 4821 ', 0)");
    tab.tap("#b-connect");
    ASSERT_TRUE(tab.until("$('nettext').textContent.startsWith('Connected') && S !== null"));
    EXPECT_EQ(tab.b.eval("localStorage.getItem('remote-k')"), "\"4821\"");
    EXPECT_EQ(tab.b.eval("$('selname').textContent"), "\"" + a.project.track(tab.track)->name + "\"");

    // The mixer: the track's strip and the master; its fader pushed to the top is one undo step at +12 dB.
    EXPECT_EQ(tab.b.eval("$('mixer').children.length"), "2");
    tab.shot("mixer");
    const auto rev = a.revision;
    const auto [cx, cy] = tab.at("#mixer .strip .cap");
    tab.b.mouse("mousePressed", cx, cy);
    for (int i = 1; i <= 6; ++i) tab.b.mouse("mouseMoved", cx, cy - i * 80);
    tab.b.mouse("mouseReleased", cx, cy - 480);
    ASSERT_TRUE(tab.frames_until([&] { return a.revision != rev; }));
    EXPECT_NEAR(a.project.track(tab.track)->ch.volume_db, 12.0, 0.05);
    EXPECT_EQ(a.revision, rev + 1) << "the drag is one undo step";
    EXPECT_TRUE(tab.until("document.querySelector('#mixer .db').textContent", "\"+12.0\""));
    // Its pan bar dragged half its width to the right is hard right, one undo step;
    // a double click centres it again.
    const auto [px, py] = tab.at("#mixer .strip .pan");
    const double half = std::stod(tab.b.eval("document.querySelector('#mixer .strip .pan').clientWidth")) / 2;
    tab.b.mouse("mousePressed", px, py);
    tab.b.mouse("mouseMoved", px + half, py);
    tab.b.mouse("mouseReleased", px + half, py);
    ASSERT_TRUE(tab.frames_until([&] { return a.revision == rev + 2; }));
    EXPECT_NEAR(a.project.track(tab.track)->ch.pan, 1.0f, 0.02f);
    EXPECT_TRUE(tab.until("document.querySelector('#mixer .pan span').textContent", "\"R100\""));
    tab.b.mouse("mousePressed", px, py, 2);
    tab.b.mouse("mouseReleased", px, py, 2);
    ASSERT_TRUE(tab.frames_until([&] { return a.project.track(tab.track)->ch.pan == 0.0f; }));

    // Keys: a tap on D3 plays it on the selected track and lets it go.
    tab.played.take();
    tab.tap("#tabs [data-page=keys]");
    ASSERT_TRUE(tab.until("$('keyboard').children.length", "25"));
    tab.shot("keys");
    tab.tap("#keyboard .k:nth-child(3)");
    std::vector<std::pair<std::uint64_t, midi::Ev>> got;
    ASSERT_TRUE(tab.frames_until([&] {
        for (auto& e : tab.played.take()) got.push_back(e);
        return got.size() >= 2;
    }));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, tab.track);
    EXPECT_EQ(got[0].second.kind, midi::NOTE_ON);
    EXPECT_EQ(got[0].second.d1, 62);
    EXPECT_EQ(got[0].second.d2, 100);
    EXPECT_EQ(got[1].second.kind, midi::NOTE_OFF);
    EXPECT_EQ(got[1].second.d1, 62);

    // The transport: Play on the tablet runs the studio, and its state lights the button.
    tab.tap("#b-play");
    ASSERT_TRUE(tab.frames_until([&] { return a.shared->playing.load(); }));
    EXPECT_TRUE(tab.until("$('b-play').classList.contains('on')"));
    a.stop();
    // Two bars, one beat and one sixteenth in at 120 BPM and 48 kHz.
    a.shared->position.store(2 * 96000 + 24000 + 6000);
    EXPECT_TRUE(tab.until("$('pos').textContent", "\"3.2.20:04.625\""));
    EXPECT_TRUE(tab.until("$('b-play').classList.contains('on')", "false"));
}

// Runs the frames until the engine was handed `n` events (bounded), and takes them.
std::vector<std::pair<std::uint64_t, midi::Ev>> events(Tablet& tab, std::size_t n) {
    std::vector<std::pair<std::uint64_t, midi::Ev>> got;
    tab.frames_until([&] {
        for (auto& e : tab.played.take()) got.push_back(e);
        return got.size() >= n;
    });
    return got;
}

// What the engine got as notes, bends and glides, written as text, in order
// (controllers and slides left out).
std::string played_notes(Tablet& tab, std::size_t n) {
    std::string out;
    std::size_t count = 0;
    tab.frames_until([&] {
        for (const auto& [t, e] : tab.played.take()) {
            char buf[64];
            if (e.kind == midi::NOTE_ON) std::snprintf(buf, sizeof buf, "on %d ", e.d1);
            else if (e.kind == midi::NOTE_OFF) std::snprintf(buf, sizeof buf, "off %d ", e.d1);
            else if (e.kind == midi::PITCH_BEND) std::snprintf(buf, sizeof buf, "bend %.2f ", double(e.value));
            else if (e.kind == midi::EXPRESSION && e.d2 == 4) std::snprintf(buf, sizeof buf, "glide %d %.2f ", e.d1, double(e.value));
            else continue;
            out += buf;
            ++count;
        }
        return count >= n;
    });
    return out;
}

TEST_F(InChromium, TheLiveTracksPadsAndGlideSurfacesWork) {
    Tablet& tab = *tablet;
    auto& a = tab.st.a;
    ASSERT_TRUE(tab.b.open("http://127.0.0.1:" + std::to_string(tab.st.port()) + "/?k=4821#live"));
    ASSERT_TRUE(tab.until("$('nettext').textContent.startsWith('Connected') && S !== null"));

    // Live: the current patch between its neighbours, a tile per patch; the arrows and tiles choose.
    ASSERT_TRUE(tab.until("$('tiles').children.length", "3"));
    EXPECT_EQ(tab.b.eval("$('livename').textContent"), "\"Brass Stabs\"");
    EXPECT_EQ(tab.b.eval("$('livenote').textContent"), "\"Slow attack\\nhold the last chord\"");
    EXPECT_EQ(tab.b.eval("$('liveplace').textContent"), "\"2 of 3  \u00b7  Next: Solo Lead\"");
    EXPECT_EQ(tab.b.eval("document.querySelector('.tile.cur b').textContent"), "\"Brass Stabs\"");
    EXPECT_EQ(tab.b.eval("$('b-keep').style.display"), "\"none\"") << "no quick sound is current";
    EXPECT_EQ(tab.b.eval("$('roles').children.length"), "8");
    EXPECT_EQ(tab.b.eval("$('b-livemode').textContent"), "\"Live Mode off\"");
    tab.shot("live");
    tab.tap("#live-next");
    ASSERT_TRUE(tab.frames_until([&] { return a.project.live.current == 3u; }));
    EXPECT_TRUE(tab.until("$('live-next').disabled"));
    tab.tap("#tiles .tile");
    ASSERT_TRUE(tab.frames_until([&] { return a.project.live.current == 1u; }));
    EXPECT_TRUE(tab.until("$('live-prev').disabled"));
    tab.b.eval("($('setlist').value = '77', $('setlist').dispatchEvent(new Event('change')), 0)");
    ASSERT_TRUE(tab.frames_until([&] { return a.project.live.setlist == 77u; }));

    // Tracks: a head per track; a tap on the lanes seeks to the time under it.
    tab.tap("#tabs [data-page=tracks]");
    ASSERT_TRUE(tab.until("$('heads').children.length", "1"));
    tab.shot("tracks");
    // Its M mutes the track as one undo step, and lights.
    const auto rev = a.revision;
    tab.tap("#heads .head .m");
    ASSERT_TRUE(tab.frames_until([&] { return a.project.track(tab.track)->ch.mute; }));
    EXPECT_EQ(a.revision, rev + 1);
    EXPECT_TRUE(tab.until("document.querySelector('#heads .m').classList.contains('on')"));
    // A second tap goes by the newest state: it unmutes, another undo step.
    tab.tap("#heads .head .m");
    ASSERT_TRUE(tab.frames_until([&] { return !a.project.track(tab.track)->ch.mute; }));
    EXPECT_EQ(a.revision, rev + 2);
    EXPECT_TRUE(tab.until("document.querySelector('#heads .m').classList.contains('on')", "false"));
    const auto lanes = remote::parse_json(tab.b.eval("[$('lanes').clientWidth, $('lanes').getBoundingClientRect().left]"));
    ASSERT_TRUE(lanes && lanes->items.size() == 2);
    const double width = std::stod(lanes->items[0].text), left = std::stod(lanes->items[1].text);
    const auto [lx, ly] = tab.at("#lanes", 0.5, 0.05);
    tab.b.tap(lx, ly);
    // The song is shorter than 30 s: the lanes show 30 s and 8 % more.
    const double want = (lx - left) / (width / (48000 * 30 * 1.08));
    ASSERT_TRUE(tab.frames_until([&] { return a.locator != 0; }));
    EXPECT_NEAR(double(a.locator), want, 48000 * 30 * 1.08 / width);

    // Pads: the top edge of a pad plays at velocity 127, the bottom edge at 40.
    tab.played.take();
    tab.tap("#tabs [data-page=pads]");
    ASSERT_TRUE(tab.until("$('pads').children.length", "16"));
    tab.shot("pads");
    for (const auto& [fy, vel] : {std::pair{0.002, 127}, std::pair{0.998, 40}}) {
        const auto [px, py] = tab.at("#pads .pad:nth-child(13)", 0.5, fy);
        tab.b.tap(px, py);
        const auto got = events(tab, 2);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].second.kind, midi::NOTE_ON);
        EXPECT_EQ(got[0].second.d1, 36) << "the bottom left pad of bank A";
        EXPECT_EQ(int(got[0].second.d2), vel) << fy;
        EXPECT_EQ(got[1].second.kind, midi::NOTE_OFF);
    }

    // Glide: Minor from A3 over two octaves is 15 columns from 69 to 93; a finger held
    // on a gliding instrument plays its column's note and sends its height as a macro.
    tab.tap("#tabs [data-page=glide]");
    ASSERT_TRUE(tab.until("$('g-low').textContent", "\"A3\""));
    for (const auto& [fx, note] : {std::pair{0.5 / 15, 69}, std::pair{14.5 / 15, 93}}) {
        const auto [gx, gy] = tab.at("#glide", fx, 0.5);
        tab.b.mouse("mousePressed", gx, gy);
        auto got = events(tab, 2);
        tab.shot("glide");
        tab.b.mouse("mouseReleased", gx, gy);
        for (auto& e : events(tab, 1)) got.push_back(e);
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got[0].second.kind, midi::NOTE_ON);
        EXPECT_EQ(got[0].second.d1, note);
        EXPECT_EQ(got[1].second.kind, midi::CONTROLLER);
        EXPECT_EQ(got[1].second.d1, 3) << "Ferrovox takes its four macros";
        EXPECT_NEAR(got[1].second.d2, 64, 1);
        EXPECT_EQ(got.back().second.kind, midi::NOTE_OFF);
        EXPECT_EQ(got.back().second.d1, note);
    }

    // Two fingers, first on the gliding Ferrovox, then on a kit that plays one note at a time.
    const auto kit = setup::project(a).add_instrument_track(instrument::Instrument::of(sampler::KitParams::defaults()));
    setup::commit(a);
    const auto [x0, y] = tab.at("#glide", 0.5 / 15, 0.5);
    const auto [x2, y2] = tab.at("#glide", 2.5 / 15, 0.5);
    tab.played.take();
    // Ferrovox glides every finger: a second finger on the same column plays the
    // next note number and glides down to the column's pitch.
    tab.touch("touchStart", {{1, x0, y}});
    EXPECT_EQ(played_notes(tab, 1), "on 69 ");
    tab.touch("touchStart", {{1, x0, y}, {2, x0, y + 40}});
    EXPECT_EQ(played_notes(tab, 2), "on 70 glide 70 -1.00 ");
    tab.touch("touchEnd", {{2, x0, y + 40}});
    EXPECT_EQ(played_notes(tab, 1), "off 70 ") << "one finger letting go never stops another";
    tab.touch("touchEnd", {});
    EXPECT_EQ(played_notes(tab, 1), "off 69 ");

    // One note at a time: a second finger takes over; lifting it gives the sound
    // back to the first finger on its nearest note with a matching bend.
    tab.b.eval("(select(" + std::to_string(kit) + "), 0)");
    ASSERT_TRUE(tab.frames_until([&] { return a.selected_track == kit; }));
    ASSERT_TRUE(tab.until("!!track(sel) && track(sel).glide === false"));
    tab.touch("touchStart", {{1, x0, y}});
    EXPECT_EQ(played_notes(tab, 2), "bend 0.00 on 69 ");
    tab.touch("touchStart", {{1, x0, y}, {2, x2, y2}});
    EXPECT_EQ(played_notes(tab, 3), "off 69 bend 0.00 on 72 ");
    tab.touch("touchEnd", {{2, x2, y2}});
    EXPECT_EQ(played_notes(tab, 3), "off 72 bend 0.00 on 69 ");
    tab.touch("touchEnd", {});
    EXPECT_EQ(played_notes(tab, 2), "off 69 bend 0.00 ");
}

TEST_F(InChromium, TheSendingRulesAndEdgeCasesHold) {
    Tablet& tab = *tablet;
    auto& a = tab.st.a;
    const auto t = std::to_string(tab.track);
    // A studio that asks for no code: the page connects with "open" and never shows the login.
    a.settings.remote_no_code = true;
    tab.st.frame();
    ASSERT_TRUE(tab.b.open("http://127.0.0.1:" + std::to_string(tab.st.port()) + "/"));
    ASSERT_TRUE(tab.until("$('nettext').textContent.startsWith('Connected') && S !== null"));
    EXPECT_EQ(tab.b.eval("getComputedStyle($('login')).display"), "\"none\"");
    EXPECT_EQ(tab.b.eval("code"), "\"open\"");

    // Two bends within 8 ms go out as the newest one, and a note made after them follows it.
    tab.played.take();
    tab.b.eval("(send({t: 'bend', track: " + t + ", v: 0.25}), send({t: 'bend', track: " + t +
               ", v: 0.5}), send({t: 'note', track: " + t + ", note: 60, vel: 90, on: true}), 0)");
    auto got = events(tab, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second.kind, midi::PITCH_BEND);
    EXPECT_EQ(got[0].second.value, 0.5f);
    EXPECT_EQ(got[1].second.kind, midi::NOTE_ON);
    EXPECT_EQ(got[1].second.d2, 90);
    EXPECT_EQ(tab.b.eval("seqNo"), "2") << "each playing message has the next number";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(tab.played.take().empty()) << "the replaced bend never goes out";

    // The tempo buttons send whole numbers.
    setup::project(a).bpm = 120.4;
    setup::commit(a);
    ASSERT_TRUE(tab.until("$('bpm').textContent", "\"120.40\""));
    tab.tap("#b-up");
    ASSERT_TRUE(tab.frames_until([&] { return std::abs(a.project.bpm - 121.0) < 1e-9; }));

    // A fader pulled to the bottom sends -120 dB and shows minus infinity.
    const auto [cx, cy] = tab.at("#mixer .strip .cap");
    tab.b.mouse("mousePressed", cx, cy);
    tab.b.mouse("mouseMoved", cx, cy + 300);
    tab.b.mouse("mouseReleased", cx, cy + 700);
    ASSERT_TRUE(tab.frames_until([&] { return a.project.track(tab.track)->ch.volume_db <= -119.9f; }));
    EXPECT_TRUE(tab.until("document.querySelector('#mixer .db').textContent", "\"−∞\""));

    // The current patch outside the chosen set list: its name and note from the state, no tile lit.
    auto& l = setup::project(a).live;
    l.setlists.push_back({78, "Late", {1, 3}});
    l.setlist = 78;
    l.patches[1].dice = 1;
    setup::commit(a);
    tab.tap("#tabs [data-page=live]");
    ASSERT_TRUE(tab.until("$('tiles').children.length", "2"));
    EXPECT_EQ(tab.b.eval("$('livename').textContent"), "\"Brass Stabs\"");
    EXPECT_EQ(tab.b.eval("$('livenote').textContent"), "\"Slow attack\\nhold the last chord\"");
    EXPECT_EQ(tab.b.eval("document.querySelectorAll('.tile.cur').length"), "0");
    EXPECT_EQ(tab.b.eval("$('live-prev').disabled"), "true");
    // A quick sound is current: Keep shows and its role is lit; without one Keep hides again.
    EXPECT_EQ(tab.b.eval("$('b-keep').style.display"), "\"\"");
    EXPECT_EQ(tab.b.eval("document.querySelector('#roles .on').textContent"), "\"⚄ Lead\"");
    tab.shot("live-outside");
    l.patches[1].dice.reset();
    setup::commit(a);
    EXPECT_TRUE(tab.until("$('b-keep').style.display", "\"none\""));

    // Full screen hides both bars and floats the keys' own bar. The page
    // hides them at once; the browser's own full screen comes a moment later
    // and resizes the page, so the next tap waits for that too.
    tab.tap("#tabs [data-page=keys]");
    tab.tap("#keytools .fs");
    EXPECT_TRUE(tab.until("getComputedStyle($('transport')).display + getComputedStyle($('tabs')).display",
                          "\"nonenone\""));
    EXPECT_TRUE(tab.until("document.fullscreenElement !== null"));
    EXPECT_EQ(tab.b.eval("$('keytools').querySelector('.fs').textContent"), "\"Exit full screen\"");
    EXPECT_EQ(tab.b.eval("getComputedStyle($('keytools')).position"), "\"fixed\"");
    // The keyboard is laid out again for the whole screen.
    EXPECT_TRUE(tab.until("Math.abs($('keyboard').lastChild.getBoundingClientRect().right - innerWidth) < 2 && "
                          "$('keyboard').firstChild.getBoundingClientRect().top < 1"));
    tab.shot("keys-full");
    tab.tap("#keytools .fs");
    // The bars are back at once; leaving the browser's full screen resizes
    // the page later, and a tap aimed before that would miss.
    EXPECT_TRUE(tab.until("getComputedStyle($('transport')).display", "\"flex\""));
    EXPECT_TRUE(tab.until("document.fullscreenElement === null"));

    // The round-trip figures after "Connected" change with every answer to a
    // ping; LISTEN beside them stays where it is, so a finger aimed at it hits it.
    EXPECT_EQ(tab.b.eval("(t => { const x = () => $('b-listen').getBoundingClientRect().left, was = t.textContent, "
                         "a = x(); t.textContent = 'Connected \u00b7 1\u20131250 ms'; const b = x(); "
                         "t.textContent = 'Connected'; const c = x(); t.textContent = was; return [a === b, b === c]; })"
                         "($('nettext'))"),
              "[true,true]");

    // LISTEN plays the studio's output: the stream is asked for and its delay is shown.
    auto& host = *tab.st.scope.host;
    tab.tap("#b-listen");
    // "starting…" until the stream's first frames are in (on a busy machine
    // they may be in before the first look)
    EXPECT_TRUE(tab.until("['starting\u2026'].includes($('listen-line').textContent) || "
                          "/^\\d+ ms$/.test($('listen-line').textContent)"));
    bool playing = false;
    for (int i = 0; i < 30000 && !playing; ++i) {
        host.step(2);
        host.take_output();
        tab.st.frame();
        playing = tab.b.eval("/^\\d+ ms$/.test($('listen-line').textContent)") == "true";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(playing) << tab.b.eval("$('listen-line').textContent");
    EXPECT_EQ(a.shared->monitor->listeners.load(), 1);
    tab.tap("#b-listen");
    EXPECT_TRUE(tab.until("$('listen-line').textContent", "\"\""));
    EXPECT_TRUE(tab.frames_until([&] {
        host.step(2);
        host.take_output();
        return a.shared->monitor->listeners.load() == 0;
    })) << "stopping ends the stream";

    // The studio lets the tablet go: the page says so and will try again.
    remote::let_go(*tab.st.h);
    EXPECT_TRUE(tab.until("$('nettext').textContent", "\"Reconnecting…\""));
}

}  // namespace pagetest
