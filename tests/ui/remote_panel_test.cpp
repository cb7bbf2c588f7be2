// A tablet's panel: the touches turned into frames of input, the two binary
// message kinds read back by the formats' own tables, and on the loopback
// address a tablet that shows an insert's editor: its first frames carry
// the white texel and the glyph pages, then the same triangles the studio
// draws for that editor; a touch drag on its knob is one undo step; the
// zoom follows the tablet's width. The popups of the panels the tablet
// shows, worked by its touches: a drop-down opened and picked from by taps,
// a knob's menu opened by a two-finger tap with its submenus nested, and a
// tap outside closing it; each drawn in the frames the tablet receives.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstring>
#include <thread>

#include "fx/amp/amp.hpp"
#include "fx/insert.hpp"
#include "../gui/harness.hpp"
#include "instruments/ferrovox/params.hpp"
#include "fx/utility/gain.hpp"
#include "null_app.hpp"
#include "tablet/frames.hpp"
#include "ui/kit/hwpanel.hpp"
#include "tablet/pump.hpp"
#include "tablet_socket.hpp"
#include "tablet_studio.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/remote_panel.hpp"
#include "ui/themes.hpp"
#include "support/project_setup.hpp"

namespace remote_panel_test {

using gui::Vec2;
using namespace std::chrono_literals;

// ------------------------------------------------------------ reading the messages

// Little-endian fields read in order; `ok` turns false past the end.
struct Reader {
    std::string_view b;
    std::size_t at = 0;
    bool ok = true;
    std::uint64_t uint(int bytes) {
        if (at + std::size_t(bytes) > b.size()) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t(std::uint8_t(b[at + std::size_t(i)])) << (8 * i);
        at += std::size_t(bytes);
        return v;
    }
    float f32() {
        const auto v = std::uint32_t(uint(4));
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    std::string_view bytes(std::size_t n) {
        if (at + n > b.size()) {
            ok = false;
            return {};
        }
        const auto s = b.substr(at, n);
        at += n;
        return s;
    }
};

struct TextureEntry {
    std::uint64_t id = 0;
    bool patch = false;
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
    std::uint8_t mag = 0, min = 0, wrap = 0, mip = 0;
    std::string pixels;
};
struct TexturesMsg {
    std::vector<TextureEntry> set;
    std::vector<std::uint64_t> freed;
};
std::optional<TexturesMsg> read_textures(std::string_view b) {
    Reader r{b};
    if (r.uint(1) != 2) return std::nullopt;
    TexturesMsg m;
    const auto n = r.uint(4);
    for (std::uint64_t i = 0; i < n && r.ok; ++i) {
        TextureEntry e;
        e.id = r.uint(8);
        e.patch = r.uint(1) == 1;
        if (e.patch) {
            e.x = std::uint32_t(r.uint(4));
            e.y = std::uint32_t(r.uint(4));
        }
        e.w = std::uint32_t(r.uint(4));
        e.h = std::uint32_t(r.uint(4));
        e.mag = std::uint8_t(r.uint(1));
        e.min = std::uint8_t(r.uint(1));
        e.wrap = std::uint8_t(r.uint(1));
        e.mip = std::uint8_t(r.uint(1));
        e.pixels = std::string(r.bytes(std::size_t(e.w) * e.h * 4));
        m.set.push_back(std::move(e));
    }
    const auto f = r.uint(4);
    for (std::uint64_t i = 0; i < f && r.ok; ++i) m.freed.push_back(r.uint(8));
    if (!r.ok || r.at != b.size()) return std::nullopt;
    return m;
}

struct WireMesh {
    float clip[4] = {};
    std::uint64_t texture = 0;
    std::vector<gui::Vertex> vertices;
    std::vector<std::uint32_t> indices;
};
struct FrameMsg {
    std::uint32_t frame = 0;
    float ppp = 0, zoom = 0, width = 0, height = 0;
    std::vector<WireMesh> meshes;
};
std::optional<FrameMsg> read_frame(std::string_view b) {
    Reader r{b};
    if (r.uint(1) != 1) return std::nullopt;
    FrameMsg m;
    m.frame = std::uint32_t(r.uint(4));
    m.ppp = r.f32();
    m.zoom = r.f32();
    m.width = r.f32();
    m.height = r.f32();
    const auto n = r.uint(4);
    for (std::uint64_t i = 0; i < n && r.ok; ++i) {
        WireMesh w;
        for (float& c : w.clip) c = r.f32();
        w.texture = r.uint(8);
        const auto v = r.uint(4);
        for (std::uint64_t k = 0; k < v && r.ok; ++k) {
            gui::Vertex x;
            x.pos.x = r.f32();
            x.pos.y = r.f32();
            x.uv.x = r.f32();
            x.uv.y = r.f32();
            x.color = std::uint32_t(r.uint(4));
            w.vertices.push_back(x);
        }
        const auto ix = r.uint(4);
        for (std::uint64_t k = 0; k < ix && r.ok; ++k) w.indices.push_back(std::uint32_t(r.uint(4)));
        m.meshes.push_back(std::move(w));
    }
    if (!r.ok || r.at != b.size()) return std::nullopt;
    return m;
}

// A zlib stream (RFC 1950) inflated; none when it is not one.
std::optional<std::string> inflate(std::string_view z) {
    z_stream s{};
    if (inflateInit(&s) != Z_OK) return std::nullopt;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    s.avail_in = uInt(z.size());
    std::string out;
    char buf[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        rc = ::inflate(&s, Z_NO_FLUSH);
        out.append(buf, sizeof buf - s.avail_out);
    }
    inflateEnd(&s);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// The coverage byte by the formula, computed here in double precision.
std::uint8_t gamma_byte(std::uint8_t a) { return std::uint8_t(std::min(255.0, std::trunc(std::pow(a / 255.0, 0.55) * 255.0 + 0.5))); }

// ------------------------------------------------------------ touches

TEST(RemotePanelInput, TouchesBecomeFramesOfPointerState) {
    using K = remote::Ptr::Kind;
    // positions in points: CSS pixels over the zoom
    const auto down = remote::ptr_events("down", 180, 90, 0, 0, true, 1.8f);
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down[0], (remote::Ptr{K::Move, 0, {100, 50}}));
    EXPECT_EQ(down[1], (remote::Ptr{K::Press, 0, {100, 50}}));
    EXPECT_EQ(remote::ptr_events("wheel", 0, 0, 36, -18, false, 1.8f),
              (std::vector<remote::Ptr>{{K::Wheel, 0, {20, -10}}}));
    EXPECT_TRUE(remote::ptr_events("pinch", 1, 1, 0, 0, true, 1).empty());

    struct Case {
        const char* name;
        std::vector<const char*> touches;  // each at (40, 30) CSS pixels, zoom 1
        // per frame: pointer shown, primary held, secondary held, wheel y
        std::vector<std::tuple<bool, bool, bool, float>> frames;
    };
    const Case cases[] = {
        {"a tap", {"down", "up"}, {{true, true, false, 0}, {true, false, false, 0}, {false, false, false, 0}}},
        {"a hold and a move", {"down", "move"}, {{true, true, false, 0}, {true, true, false, 0}}},
        {"a two-finger tap", {"menu"}, {{true, false, true, 0}, {true, false, false, 0}}},
        // the pointer first rests where the wheel turns, so that the area under it takes the wheel
        {"a wheel", {"wheel"}, {{true, false, false, 0}, {true, false, false, 1}}},
        {"nothing", {}, {{false, false, false, 0}}},
    };
    for (const Case& c : cases) {
        gui::Input state;
        std::vector<remote::Ptr> events;
        for (const char* t : c.touches) {
            const auto more = remote::ptr_events(t, 40, 30, 0, gui::Context::WHEEL_STEP, true, 1.0f);
            events.insert(events.end(), more.begin(), more.end());
        }
        const auto frames = remote::pass_inputs(state, events);
        EXPECT_TRUE(events.empty()) << c.name;
        ASSERT_EQ(frames.size(), c.frames.size()) << c.name;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto& [shown, primary, secondary, wheel] = c.frames[i];
            EXPECT_EQ(frames[i].pointer.has_value(), shown) << c.name << " frame " << i;
            if (shown) {
                EXPECT_EQ(*frames[i].pointer, (Vec2{40, 30})) << c.name;
            }
            EXPECT_EQ(frames[i].down[0], primary) << c.name << " frame " << i;
            EXPECT_EQ(frames[i].down[1], secondary) << c.name << " frame " << i;
            EXPECT_EQ(frames[i].wheel.y, wheel) << c.name << " frame " << i;
        }
        EXPECT_EQ(state.down[0], frames.back().down[0]) << c.name << ": the state goes on from the last frame";
        EXPECT_EQ(state.wheel.y, 0.0f) << c.name;
    }
}

// ------------------------------------------------------------ the messages

TEST(RemotePanelMessages, TexturesTravelWholeThenByRegionThenFreed) {
    gui::Textures t;
    const gui::TextureId white = t.set("white", 1, 1, {0xFFFFFFFFu}, false);
    const gui::TextureId page = t.set("glyphs/0", 4, 2, std::vector<std::uint32_t>(8, 0), false);
    const std::uint32_t red = 0x800000FFu;  // half-covered red, premultiplied: bytes 255, 0, 0, 128
    const gui::TextureId grain = t.set("ferrovox-grain", 2, 2, {red, red, red, red}, true);
    remote::TexturesSeen seen;
    auto first = remote::texture_message(t, seen);
    ASSERT_TRUE(first);
    auto m = read_textures(*first);
    ASSERT_TRUE(m) << "the message reads by the table";
    ASSERT_EQ(m->set.size(), 4u) << "the renderer's white texel and the three textures";
    std::map<std::uint64_t, TextureEntry> by;
    for (auto& e : m->set) by[e.id] = e;
    const std::uint64_t top = std::uint64_t(1) << 63;
    ASSERT_TRUE(by.count(0) && by.count(white) && by.count(page) && by.count(grain | top))
        << "the layer's own keep their number, the application's carry bit 63";
    EXPECT_EQ(by[0].pixels, std::string(4, '\xFF'));
    const std::string one("\xFF\x00\x00\x80", 4);
    EXPECT_EQ(by[grain | top].pixels, one + one + one + one);
    EXPECT_EQ(std::tuple(by[grain | top].mag, by[grain | top].min, by[grain | top].wrap, by[grain | top].mip), std::tuple(1, 1, 1, 2))
        << "linear, repeating, linear mipmaps: as the studio's renderer samples it";
    EXPECT_EQ(std::tuple(by[page].wrap, by[page].mip), std::tuple(0, 0));
    EXPECT_FALSE(by[page].patch);
    EXPECT_FALSE(remote::texture_message(t, seen)) << "nothing changed: no message";

    // a glyph drawn into the page travels as its region, coverage through the curve
    const std::uint32_t cov[2] = {0x40404040u, 0xFFFFFFFFu};
    t.update(page, 1, 1, 2, 1, cov);
    auto second = read_textures(remote::texture_message(t, seen).value_or(""));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->set.size(), 1u);
    const TextureEntry& e = second->set[0];
    EXPECT_TRUE(e.patch);
    EXPECT_EQ(std::tuple(e.id, e.x, e.y, e.w, e.h), std::tuple(std::uint64_t(page), 1u, 1u, 2u, 1u));
    const char v = char(gamma_byte(0x40));
    EXPECT_EQ(e.pixels, std::string(4, v) + std::string(4, '\xFF'));
    EXPECT_EQ(gamma_byte(0x40), 119) << "(64/255)^0.55 x 255 + 0.5 = 119.6";
    for (int c = 0; c < 256; ++c) EXPECT_EQ(remote::coverage_byte(std::uint8_t(c)), gamma_byte(std::uint8_t(c))) << c;

    t.remove(grain);
    auto third = read_textures(remote::texture_message(t, seen).value_or(""));
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->set.empty());
    EXPECT_EQ(third->freed, std::vector<std::uint64_t>{grain | top});

    // a glyph page is forgotten under the number it travelled with
    t.remove(page);
    auto fourth = read_textures(remote::texture_message(t, seen).value_or(""));
    ASSERT_TRUE(fourth);
    EXPECT_TRUE(fourth->set.empty());
    EXPECT_EQ(fourth->freed, std::vector<std::uint64_t>{page});
}

// Every texture travels with its own wrapping, the byte the tablet's page
// reads as clamp (0), repeat (1) or mirrored repeat (2): the grain that
// tiles repeats, a front panel's skin pictures clamp at their edges and its
// decoration pictures mirror; the layer's own textures clamp as before.
TEST(RemotePanelMessages, EachTextureTravelsWithItsOwnWrapping) {
    gui::Context ctx;
    const std::uint32_t red = 0x800000FFu;
    const gui::TextureId grain = ctx.textures().set("ferrovox-grain", 2, 2, {red, red, red, red}, true);
    const auto sk = hwpanel::skin(ctx, "virus");
    gui::RecordingSink sink;
    // the skin's knob picture painted as a decoration: a texture of its own that mirrors
    const hwpanel::Deco d{gui::Painter(sink), nullptr, {0, 0}, 1, {400, 400}, &ctx};
    d.picture("v-knob", {{0, 0}, {400, 400}}, {{-0.5f, 0}, {1.5f, 1}}, {255, 255, 255, 255});
    ASSERT_EQ(sink.entries.size(), 1u) << "the decoration picture was drawn";
    const gui::TextureId deco = sink.entries[0].mesh.texture;
    EXPECT_NE(deco, sk->knob);
    remote::TexturesSeen seen;
    const auto m = read_textures(remote::texture_message(ctx.textures(), seen).value_or(""));
    ASSERT_TRUE(m);
    std::map<std::uint64_t, TextureEntry> by;
    for (auto& e : m->set) by[e.id] = e;
    const std::uint64_t top = std::uint64_t(1) << 63;
    const struct {
        const char* what;
        std::uint64_t id;
        std::uint8_t wrap, mip;
    } cases[] = {
        {"the renderer's white texel", 0, 0, 0},
        {"the layer's white", ctx.textures().id("white"), 0, 0},
        {"the grain", grain | top, 1, 2},
        {"the skin's paint", sk->paint | top, 0, 2},
        {"the skin's knob", sk->knob | top, 0, 2},
        {"the skin's key", sk->key_down | top, 0, 2},
        {"the decoration picture", deco | top, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(by.count(c.id));
        EXPECT_EQ(std::tuple(by[c.id].mag, by[c.id].min, by[c.id].wrap, by[c.id].mip), std::tuple(1, 1, c.wrap, c.mip));
    }
}

TEST(RemotePanelMessages, AMeshMessageReadsBackByItsTable) {
    gui::Textures t;
    t.set("white", 1, 1, {0xFFFFFFFFu}, false);
    const gui::TextureId grain = t.set("grain", 1, 1, {0xFFFFFFFFu}, true);
    gui::RecordingSink sink;
    gui::Painter p(sink, {{0, 0}, {300, 200}});
    p.rect_filled({{10, 10}, {60, 40}}, gui::Corners::same(4), {200, 100, 50, 128});
    p.with_clip({{0, 0}, {100, 100}}).image(grain, {{20, 20}, {40, 40}});
    const std::string raw = remote::mesh_message(t, 7, 3.6f, 1.8f, {500, 320}, sink.entries);
    const auto m = read_frame(raw);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->frame, 7u);
    EXPECT_EQ(std::tuple(m->ppp, m->zoom, m->width, m->height), std::tuple(3.6f, 1.8f, 500.0f, 320.0f));
    ASSERT_EQ(m->meshes.size(), sink.entries.size());
    for (std::size_t i = 0; i < sink.entries.size(); ++i) {
        const auto& want = sink.entries[i];
        const auto& got = m->meshes[i];
        EXPECT_EQ(got.texture, want.mesh.texture == grain ? grain | (std::uint64_t(1) << 63) : want.mesh.texture);
        EXPECT_EQ(got.clip[2], want.clip.max.x);
        ASSERT_EQ(got.vertices.size(), want.mesh.vertices.size());
        for (std::size_t k = 0; k < got.vertices.size(); ++k) {
            EXPECT_EQ(got.vertices[k].pos, want.mesh.vertices[k].pos);
            EXPECT_EQ(got.vertices[k].uv, want.mesh.vertices[k].uv);
            EXPECT_EQ(got.vertices[k].color, want.mesh.vertices[k].color);
        }
        EXPECT_EQ(got.indices, want.mesh.indices);
    }
    // the colour's bytes on the wire: red, green, blue, alpha, premultiplied
    const std::size_t first_colour = 25 + 16 + 8 + 4 + 16;
    const std::uint32_t c = sink.entries[0].mesh.vertices[0].color;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(std::uint8_t(raw[first_colour + std::size_t(k)]), std::uint8_t(c >> (8 * k))) << k;
}

// ------------------------------------------------------------ passes without a network

// A client record drawn by a host that asks for a repaint after 10 ms.
TEST(RemotePanelPass, ShowsNothingUntilAskedAndKeepsItsPace) {
    remote::PanelHost keep = remote::panel_host();
    remote::panel_host() = {};
    int drawn = 0;
    remote::panel_host().draw = [&](app::App&, gui::Ui& ui, const remote::Show&) {
        ++drawn;
        ui.allocate_space({300, 100});
        ui.ctx().request_repaint_after(0.01);
    };
    nullapp::Scope scope{"remote-panel-pass"};
    app::App a{scope.quiet()};
    remote::Hub h;  // no connection: what is sent is dropped
    remote::Client c;
    c.id = 5;
    c.wake = 1.0;
    remote::panel_pass(a, h, c, 1.0);
    EXPECT_EQ(drawn, 0) << "a tablet that shows nothing gets no pass";
    EXPECT_EQ(c.frame, 0u);
    c.show = remote::ShowInsert{model::NodeMaster{}, 3};
    c.w = 1280;
    c.dpr = 1;
    remote::panel_pass(a, h, c, 1.0);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(c.frame, 1u);
    EXPECT_FLOAT_EQ(c.zoom, 1.8f) << "1280 / (300 + 12) = 4.1, held to 1.8";
    ASSERT_TRUE(c.wake);
    EXPECT_NEAR(*c.wake, 1.033, 1e-9) << "a repaint after 10 ms waits 33 ms";
    remote::panel_pass(a, h, c, 1.02);
    EXPECT_EQ(drawn, 1) << "not before its time";
    c.zoom = 1.75f;  // 2.9 % from the fit
    remote::panel_pass(a, h, c, 1.04);
    EXPECT_EQ(drawn, 2);
    EXPECT_FLOAT_EQ(c.zoom, 1.75f) << "a change of 3 % or less is not applied";
    c.zoom = 1.8f;
    // a panel that asks for nothing falls asleep until a touch
    remote::panel_host().draw = [&](app::App&, gui::Ui& ui, const remote::Show&) {
        ++drawn;
        ui.allocate_space({300, 100});
    };
    remote::panel_pass(a, h, c, 1.1);
    remote::panel_pass(a, h, c, 1.1);  // the content settled in the pass before
    EXPECT_FALSE(c.wake);
    const int asleep = drawn;
    remote::panel_pass(a, h, c, 9.0);
    EXPECT_EQ(drawn, asleep);
    c.events = remote::ptr_events("move", 10, 10, 0, 0, true, c.zoom);
    remote::panel_pass(a, h, c, 9.0);
    EXPECT_EQ(drawn, asleep + 1) << "a touch wakes it";

    // a panel whose width never settles: at most eight steps after a "size"
    remote::panel_host().draw = [&](app::App&, gui::Ui& ui, const remote::Show&) {
        ui.allocate_space({600 * ui.ctx().input().pixels_per_point, 100});
    };
    c.fits = 8;
    c.zoom = 1;
    int steps = 0;
    for (int i = 0; i < 20; ++i) {
        const float was = c.zoom;
        c.wake = 10.0 + i;
        remote::panel_pass(a, h, c, 10.0 + i);
        steps += c.zoom != was;
    }
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(c.fits, 0u);
    remote::panel_host() = keep;
}

// ------------------------------------------------------------ a tablet on the loopback address

// A headless studio with an audio track holding an insert (a Gain unless
// another kind is asked for) and, when asked, a Ferrovox track; its remote
// on a loopback port and one tablet connected that has greeted.
struct Rig : tabletest::Studio {
    std::uint64_t track = 0, insert = 0, ferro = 0;
    std::unique_ptr<tablet_socket::Client> tab;
    explicit Rig(const char* kind = "Gain", bool ferrovox = false) {
        remote_panel::install();
        track = setup::project(a).add_track();
        a.add_insert(model::NodeTrack{track}, *insert::Fx::of_kind(kind));
        insert = a.project.track(track)->ch.inserts.back().id;
        if (ferrovox) ferro = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        setup::commit(a);
        frame();
        EXPECT_TRUE(h->started.load());
        tab = std::make_unique<tablet_socket::Client>(port());
        EXPECT_TRUE(frames_until([&] { return !remote::clients().empty(); }));
    }
    ~Rig() {
        tab.reset();
        remote::clients().clear();
    }
    remote::Client& client() { return remote::clients().front(); }
    // Sends a message and runs one frame once it waits in the inbox.
    void say(const std::string& text) { say(std::vector<std::string>{text}); }
    // Sends messages one after another and runs one frame once the last of
    // them waits in the inbox: they all reach the same pass, as the touches
    // of a quick tap do.
    void say(const std::vector<std::string>& texts) {
        for (const std::string& t : texts) tab->text(t);
        bool arrived = false;
        for (int i = 0; i < 30000 && !arrived; ++i) {
            {
                std::lock_guard l(h->inbox_lock);
                arrived = !h->inbox.empty() && h->inbox.back().second == texts.back();
            }
            if (!arrived) std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(arrived) << texts.back();
        frame();
    }
    std::string show_insert() {
        return R"({"t":"panel","kind":"insert","track":)" + std::to_string(track) + R"(,"id":)" + std::to_string(insert) + "}";
    }
    // The next binary message, inflated, skipping the texts.
    std::optional<std::string> binary() {
        for (int i = 0; i < 200; ++i) {
            auto f = tab->next_any();
            if (!f) return std::nullopt;
            if (f->opcode == 2) return inflate(f->payload);
        }
        return std::nullopt;
    }
    // The next mesh message, reading texture messages on the way into `textures`.
    std::optional<FrameMsg> next_frame(std::vector<TexturesMsg>* textures = nullptr) {
        for (int i = 0; i < 20; ++i) {
            const auto b = binary();
            if (!b || b->empty()) return std::nullopt;
            if ((*b)[0] == 2) {
                if (textures) textures->push_back(read_textures(*b).value_or(TexturesMsg{}));
                continue;
            }
            return read_frame(*b);
        }
        return std::nullopt;
    }
    std::size_t steps() const { return a.session.history.undo_list().size(); }
    float gain() { return a.project.track(track)->ch.inserts.back().fx.get<gain::GainParams>()->gain_db; }
};

// The same editor drawn by the studio's own path in a fresh context at the
// size and zoom the tablet's pass used: the ground, then the editor in the
// margin's rectangle. The meshes' textures are given as the tablet is to
// know them: the layer's own (white texel, glyph pages) by their number, the
// others with bit 63.
gui::RecordingSink studio_draws(Rig& r, Vec2 screen, float ppp, double time) {
    gui::Context ctx;
    theme::install_fonts(ctx.fonts(), theme::current());
    gui::Input in;
    in.screen = screen;
    in.pixels_per_point = ppp;
    in.time = time;
    gui::RecordingSink sink;
    const gui::Rect all{{0, 0}, screen};
    ctx.begin_frame(in);
    gui::Ui ui(ctx, gui::Painter(sink, all), all, gui::Id::root(), theme::style(theme::current()));
    ui.painter().rect_filled(all, gui::Corners{}, theme::grey(theme::current(), 1));
    const gui::Rect area = all.shrink(6);
    ui.child(area, "editor", [&](gui::Ui& u) {
        u.part({area.min, {area.max.x, INFINITY}}, gui::Dir::Down,
               [&](gui::Ui& e) { mixer::insert_body(r.a, e, theme::current(), model::NodeTrack{r.track}, r.insert); });
    });
    ctx.end_frame();
    for (auto& e : sink.entries) {
        const gui::TextureData* d = ctx.textures().get(e.mesh.texture);
        if (d && d->name != "white" && !d->name.starts_with("glyphs/")) e.mesh.texture |= std::uint64_t(1) << 63;
    }
    return sink;
}

TEST(RemotePanelTablet, FirstFramesCarryTheAtlasAndTheStudiosTriangles) {
    Rig r;
    r.say(R"({"t":"size","w":800,"h":600,"dpr":1})");
    EXPECT_EQ(r.client().frame, 0u) << "nothing shown: no pass";
    r.say(r.show_insert());
    ASSERT_EQ(r.client().frame, 1u) << "the panel is drawn in the frame that takes the message";
    const double pass_time = r.now - r.client().since;
    std::vector<TexturesMsg> textures;
    const auto first = r.next_frame(&textures);
    ASSERT_TRUE(first);
    ASSERT_EQ(textures.size(), 1u) << "one texture message before the first meshes";
    const TexturesMsg& t = textures[0];
    std::map<std::uint64_t, const TextureEntry*> by;
    for (const auto& e : t.set) by[e.id] = &e;
    ASSERT_TRUE(by.count(0));
    EXPECT_EQ(std::tuple(by[0]->w, by[0]->h), std::tuple(1u, 1u));
    // the glyph pages whole, each coverage byte through the curve, as the pass left them
    const gui::Textures& held = r.client().ctx->textures();
    int pages = 0;
    for (const auto& e : t.set) {
        const gui::TextureData* d = held.get(e.id);
        if (!d || !d->name.starts_with("glyphs/")) continue;
        ++pages;
        ASSERT_FALSE(e.patch);
        ASSERT_EQ(e.pixels.size(), d->pixels.size() * 4);
        for (std::size_t i = 0; i < d->pixels.size(); ++i) {
            const char v = char(gamma_byte(std::uint8_t(d->pixels[i] >> 24)));
            ASSERT_EQ(e.pixels.substr(i * 4, 4), std::string(4, v)) << "texel " << i;
        }
    }
    EXPECT_GE(pages, 1) << "the editor's text needs its glyph page";

    EXPECT_EQ(first->frame, 1u);
    EXPECT_EQ(first->ppp, 1.0f);
    EXPECT_EQ(first->zoom, 1.0f);
    const gui::RecordingSink want = studio_draws(r, {800, 600}, 1.0f, pass_time);
    ASSERT_EQ(first->meshes.size(), want.entries.size());
    std::size_t triangles = 0;
    for (std::size_t i = 0; i < want.entries.size(); ++i) {
        const auto& w = want.entries[i];
        const auto& g = first->meshes[i];
        ASSERT_EQ(g.texture, w.mesh.texture) << "mesh " << i;
        EXPECT_EQ((std::array<float, 4>{g.clip[0], g.clip[1], g.clip[2], g.clip[3]}),
                  (std::array<float, 4>{w.clip.min.x, w.clip.min.y, w.clip.max.x, w.clip.max.y}))
            << "mesh " << i;
        ASSERT_EQ(g.vertices.size(), w.mesh.vertices.size()) << "mesh " << i;
        for (std::size_t k = 0; k < g.vertices.size(); ++k) {
            ASSERT_EQ(g.vertices[k].pos, w.mesh.vertices[k].pos) << "mesh " << i << " vertex " << k;
            ASSERT_EQ(g.vertices[k].uv, w.mesh.vertices[k].uv) << "mesh " << i << " vertex " << k;
            ASSERT_EQ(g.vertices[k].color, w.mesh.vertices[k].color) << "mesh " << i << " vertex " << k;
        }
        ASSERT_EQ(g.indices, w.mesh.indices) << "mesh " << i;
        triangles += g.indices.size() / 3;
    }
    EXPECT_GT(triangles, 100u) << "the editor, not only its ground";
    EXPECT_GT(first->width, 100.0f);
    EXPECT_GT(first->height, 50.0f);
}

TEST(RemotePanelTablet, ZoomFollowsTheTabletsWidth) {
    Rig r;
    r.say(r.show_insert());
    for (int i = 0; i < 20; ++i) r.frame();
    // the frames of the panel at the first size, read past
    for (std::optional<FrameMsg> f; r.client().frame > 0 && (f = r.next_frame()) && f->frame != r.client().frame;) {
    }
    struct Case {
        float w;
        float dpr;
    };
    for (const Case c : {Case{1280, 2}, Case{220, 1}, Case{700, 1.5f}}) {
        r.say(R"({"t":"size","w":)" + std::to_string(c.w) + R"(,"h":700,"dpr":)" + std::to_string(c.dpr) + "}");
        std::vector<FrameMsg> seen;
        // the passes that follow, until the panel rests
        for (int i = 0; i < 14; ++i) r.frame();
        const std::uint32_t last = r.client().frame;
        for (std::optional<FrameMsg> f; (f = r.next_frame());) {
            seen.push_back(*f);
            if (f->frame == last) break;
        }
        ASSERT_FALSE(seen.empty());
        const FrameMsg& end = seen.back();
        const float fit = std::clamp(c.w / (end.width + 12.0f), 0.45f, 1.8f);
        EXPECT_LE(std::fabs(r.client().zoom - fit) / fit, 0.03f) << c.w << ": the used width plus 12 points fills the tablet";
        EXPECT_FLOAT_EQ(end.ppp, c.dpr * end.zoom) << c.w;
        EXPECT_LE(8u - r.client().fits, 8u);
        int changes = 0;
        for (std::size_t i = 1; i < seen.size(); ++i) changes += seen[i].zoom != seen[i - 1].zoom;
        EXPECT_LE(changes, 8) << c.w;
    }
}

TEST(RemotePanelTablet, ATouchDragOnTheKnobIsOneUndoStep) {
    Rig r;
    r.say(R"({"t":"size","w":800,"h":600,"dpr":1})");
    r.say(r.show_insert());
    // let the zoom settle
    for (int i = 0; i < 20; ++i) r.frame();
    const float zoom = r.client().zoom;
    // find the knob in the editor as the tablet's pass lays it out, by the wheel
    harness::Harness local;
    theme::install_fonts(local.ctx.fonts(), theme::current());
    const gui::Rect screen{{0, 0}, {800 / zoom, 600 / zoom}};
    local.in.screen = screen.max;
    local.in.pixels_per_point = zoom;
    const std::size_t start = r.steps();
    const auto knob = harness::wheel_point(
        local,
        [&] {
            local.frame([&](gui::Ui& ui) {
                ui.style() = theme::style(theme::current());
                remote::lay_out(r.a, ui, screen, remote::ShowInsert{model::NodeTrack{r.track}, r.insert}, remote::panel_host());
            });
        },
        [&] {
            const float g = r.gain();
            while (r.steps() > start) r.a.session.undo();
            return g;
        },
        screen, {16, 16});
    while (r.steps() > start) r.a.session.undo();
    ASSERT_TRUE(knob) << "no knob moves the gain";
    const float was = r.gain();
    const auto at = [&](Vec2 p) { return R"(,"x":)" + std::to_string(p.x * zoom) + R"(,"y":)" + std::to_string(p.y * zoom) + "}"; };
    r.say(R"({"t":"ptr","e":"move")" + at(*knob));
    r.say(R"({"t":"ptr","e":"down")" + at(*knob));
    for (int i = 1; i <= 6; ++i) {
        r.say(R"({"t":"ptr","e":"move")" + at(*knob - Vec2{0, 12.0f * float(i)}));
        EXPECT_EQ(r.steps(), start) << "no step while the finger moves";
    }
    EXPECT_GT(r.gain(), was) << "dragged up, the gain rises while the finger moves";
    r.say(R"({"t":"ptr","e":"up")" + at(*knob - Vec2{0, 72}));
    EXPECT_EQ(r.steps(), start + 1) << "one undo step when the finger lifts";
    r.a.session.undo();
    EXPECT_EQ(r.gain(), was);
}

TEST(RemotePanelTablet, NothingShownSendsNoFrames) {
    Rig r;
    r.say(R"({"t":"size","w":800,"h":600,"dpr":1})");
    r.say(R"({"t":"ptr","e":"down","x":10,"y":10})");
    r.say(R"({"t":"panel","kind":"nothing"})");
    r.say(R"({"t":"ptr","e":"up","x":10,"y":10})");
    for (int i = 0; i < 5; ++i) r.frame();
    EXPECT_EQ(r.client().frame, 0u);
    EXPECT_TRUE(r.client().events.empty()) << "touches for no panel are dropped";
}

// ------------------------------------------------------------ popups on a tablet

// A tablet's touches as the page sends them, at a point of the panel (in
// points, at the zoom): a tap is the finger's "move" as it lands and its
// "down" and "up" as it lifts, a two-finger tap the first finger's "move"
// and "menu". All of a gesture reaches the studio within one pass.
struct Touches {
    Rig& r;
    std::string at(Vec2 p) const {
        const float z = r.client().zoom;
        return R"(,"x":)" + std::to_string(p.x * z) + R"(,"y":)" + std::to_string(p.y * z) + "}";
    }
    void tap(Vec2 p) { r.say({R"({"t":"ptr","e":"move")" + at(p), R"({"t":"ptr","e":"down")" + at(p), R"({"t":"ptr","e":"up")" + at(p)}); }
    void two_finger_tap(Vec2 p) { r.say({R"({"t":"ptr","e":"move")" + at(p), R"({"t":"ptr","e":"menu")" + at(p)}); }
    // One more pass of the panel (as the wake it asked for brings), recording
    // where its controls take the pointer.
    std::vector<gui::Context::Interaction> pass() {
        std::vector<gui::Context::Interaction> seen;
        r.client().ctx->interactions = &seen;
        r.client().wake = r.now;
        r.frame();
        r.client().ctx->interactions = nullptr;
        return seen;
    }
    // The rows of the open popup in the last of `passes` passes, top down,
    // then left to right.
    std::vector<gui::Rect> popup_rows(int passes = 3) {
        std::vector<gui::Context::Interaction> seen;
        for (int i = 0; i < passes; ++i) seen = pass();
        std::vector<gui::Rect> out;
        for (const auto& i : seen)
            if (i.popup && i.sense == gui::Sense::Click && i.rect.width() > 12) out.push_back(i.rect);
        std::stable_sort(out.begin(), out.end(), [](const gui::Rect& a, const gui::Rect& b) {
            return a.min.x != b.min.x ? a.min.x < b.min.x : a.min.y < b.min.y;
        });
        return out;
    }
    // The last frame sent, the ones before it read past.
    std::optional<FrameMsg> latest() {
        const std::uint32_t last = r.client().frame;
        for (std::optional<FrameMsg> f; (f = r.next_frame());)
            if (f->frame == last) return f;
        return std::nullopt;
    }
};

// What a frame message drew on the popup layer, whose rows (or a level's
// rows) are `rows`: the popup layer goes over the whole frame, so its meshes
// run from the ground drawn under those rows (unclipped, where everything of
// the panel is clipped to its scroll area) to the end; the box they cover
// and whether one of them is text from a glyph page.
struct PopupDrawn {
    std::size_t meshes = 0;
    gui::Rect box = gui::Rect::nothing();
    bool text = false;
};
bool covers(const gui::Rect& a, const gui::Rect& b) { return a.min.x <= b.min.x && a.min.y <= b.min.y && a.max.x >= b.max.x && a.max.y >= b.max.y; }
gui::Rect bounds(const WireMesh& m) {
    gui::Rect b = gui::Rect::nothing();
    for (const gui::Vertex& v : m.vertices) b = b.unite({v.pos, v.pos});
    return b;
}
PopupDrawn popup_drawn(const FrameMsg& f, const gui::Textures& t, const gui::Rect& rows) {
    PopupDrawn out;
    if (f.meshes.empty()) return out;
    const auto clip = [](const WireMesh& m) { return gui::Rect{{m.clip[0], m.clip[1]}, {m.clip[2], m.clip[3]}}; };
    const gui::Rect canvas = clip(f.meshes[0]);
    std::size_t from = 1;
    for (; from < f.meshes.size(); ++from) {
        const gui::Rect c = clip(f.meshes[from]), b = bounds(f.meshes[from]);
        if (covers(c, canvas) && covers(b, rows)) break;
    }
    for (std::size_t i = from; i < f.meshes.size(); ++i) {
        const WireMesh& m = f.meshes[i];
        if (m.vertices.empty()) continue;
        ++out.meshes;
        out.box = out.box.unite(bounds(m));
        const gui::TextureData* d = (m.texture >> 63) ? nullptr : t.get(gui::TextureId(m.texture));
        out.text = out.text || (d && d->name.starts_with("glyphs/"));
    }
    return out;
}
bool same_box(const gui::Rect& a, const gui::Rect& b, float slack) {
    return std::fabs(a.min.x - b.min.x) <= slack && std::fabs(a.min.y - b.min.y) <= slack && std::fabs(a.max.x - b.max.x) <= slack &&
           std::fabs(a.max.y - b.max.y) <= slack;
}
gui::Rect unite(const std::vector<gui::Rect>& rs) {
    gui::Rect u = gui::Rect::nothing();
    for (const gui::Rect& r : rs) u = u.unite(r);
    return u;
}

// The screen of the tablet's panel in points, and a harness laying the panel
// out there as the tablet's pass does, for finding its controls.
gui::Rect panel_screen(Rig& r) { return {{0, 0}, {r.client().w / r.client().zoom, r.client().h / r.client().zoom}}; }
std::function<void()> local_frames(Rig& r, harness::Harness& local, const remote::Show& show) {
    theme::install_fonts(local.ctx.fonts(), theme::current());
    const gui::Rect screen = panel_screen(r);
    local.in.screen = screen.max;
    local.in.pixels_per_point = r.client().zoom * r.client().dpr;
    return [&r, &local, show, screen] {
        local.frame([&](gui::Ui& ui) {
            ui.style() = theme::style(theme::current());
            remote::lay_out(r.a, ui, screen, show, remote::panel_host());
        });
    };
}

// The first control of the tablet's panel (top down, then left to right,
// outside `away`) that `does` a click on: each tried in a context of its own
// (so that a page it switches to or a list it opens stays there); what a
// click changed in the record is undone. `does` is told the context and the
// undo steps the click made.
std::optional<Vec2> find_control(Rig& r, const remote::Show& show, const std::function<bool(harness::Harness&, const std::function<void()>&, std::size_t)>& does,
                                 gui::Rect away = gui::Rect::nothing()) {
    const std::size_t start = r.steps();
    harness::Harness scan;
    const auto frame = local_frames(r, scan, show);
    frame();
    for (const Vec2 p : harness::control_points(scan, frame, panel_screen(r), false)) {
        if (away.contains(p)) continue;
        harness::Harness local;
        const auto f = local_frames(r, local, show);
        f();
        local.move(p);
        f();
        local.press();
        f();
        local.release();
        f();
        const bool found = does(local, f, r.steps() - start);
        while (r.steps() > start) r.a.session.undo();
        if (found) return p;
    }
    return std::nullopt;
}

// The drop-downs of an amp's editor on a tablet: a tap on the cabinet's face
// (its touches all in one pass) opens its list on the popup layer of the
// tablet's own context, and the frame the tablet receives draws it over the
// panel, under the face; a tap on an entry picks it in one undo step and the
// next frame no longer draws the list.
TEST(RemotePanelPopups, ATapOpensADropDownAndATapOnAnEntryPicksIt) {
    Rig r("Amp");
    r.say(R"({"t":"size","w":900,"h":700,"dpr":1})");
    r.say(r.show_insert());
    for (int i = 0; i < 20; ++i) r.frame();
    const remote::Show show = remote::ShowInsert{model::NodeTrack{r.track}, r.insert};
    const auto cab = [&] { return r.a.project.track(r.track)->ch.inserts.back().fx.get<fx_amp::AmpParams>()->cab; };
    // the face whose list holds the cabinets
    const auto face = find_control(r, show, [](harness::Harness& h, const std::function<void()>& f, std::size_t) {
        return h.ctx.any_popup() && harness::popup_rows(h, f).size() == fx_amp::cab_labels.size();
    });
    ASSERT_TRUE(face) << "no drop-down of the cabinets";
    Touches t{r};
    t.pass();
    const auto before = t.latest();
    ASSERT_TRUE(before);

    const fx_amp::Cab was = cab();
    const std::size_t steps = r.steps();
    t.tap(*face);
    ASSERT_TRUE(r.client().ctx->any_popup()) << "the tap opens the list";
    const std::vector<gui::Rect> rows = t.popup_rows();
    ASSERT_EQ(rows.size(), fx_amp::cab_labels.size());
    const gui::Rect list = unite(rows).shrink(-4);
    EXPECT_GT(list.min.y, face->y) << "under the face";
    EXPECT_EQ(popup_drawn(*before, r.client().ctx->textures(), list).meshes, 0u) << "nothing over the panel before the tap";
    const auto open = t.latest();
    ASSERT_TRUE(open);
    const PopupDrawn drawn = popup_drawn(*open, r.client().ctx->textures(), list);
    ASSERT_GT(drawn.meshes, 1u) << "the tablet receives the list's ground and its rows over the panel";
    EXPECT_TRUE(drawn.text) << "the entries' names";
    // the list casts the theme's shadow under it
    const gui::Shadow sh = theme::style(theme::current()).popup_shadow;
    const float out = sh.spread + sh.blur * 0.5f;
    const gui::Rect cast{{list.min.x + sh.offset.x - out, list.min.y + sh.offset.y - out},
                         {list.max.x + sh.offset.x + out, list.max.y + sh.offset.y + out}};
    EXPECT_TRUE(same_box(drawn.box, list.unite(cast), 1.5f)) << "its shadow and nothing else after them";
    EXPECT_EQ(r.steps(), steps) << "opening changes nothing";

    // a tap on another entry picks it
    const std::size_t pick = std::size_t(was) == 1 ? 2 : 1;
    t.tap(rows[pick].center());
    EXPECT_EQ(cab(), fx_amp::Cab(pick));
    EXPECT_EQ(r.steps(), steps + 1) << "one undo step";
    EXPECT_FALSE(r.client().ctx->any_popup()) << "a pick closes the list";
    t.pass();
    const auto closed = t.latest();
    ASSERT_TRUE(closed);
    EXPECT_EQ(popup_drawn(*closed, r.client().ctx->textures(), list).meshes, 0u) << "the tablet no longer draws it";
    r.a.session.undo();
    EXPECT_EQ(cab(), was);
}

// A Ferrovox panel on a tablet: a two-finger tap on the cutoff knob opens
// its menu at the finger, drawn in the frame the tablet receives; a tap on
// a row that opens a submenu nests it beside the menu, and a tap on its
// first entry carries it out in one undo step and closes the menu ("Modulate
// with" routes the first LFO, "Assign to macro" links the first macro). A
// tap outside an open menu closes it and reaches nothing under it.
TEST(RemotePanelPopups, ATwoFingerTapOpensAKnobsMenuWhoseSubmenusNest) {
    using modmatrix::Dst;
    using modmatrix::Src;
    Rig r("Gain", true);
    r.say(R"({"t":"size","w":1280,"h":800,"dpr":1})");
    r.say(R"({"t":"panel","kind":"inst","track":)" + std::to_string(r.ferro) + "}");
    for (int i = 0; i < 20; ++i) r.frame();
    const remote::Show show = remote::ShowInstrument{r.ferro};
    const auto params = [&] { return *r.a.project.track(r.ferro)->instrument->record<synth::SynthParams>(); };
    harness::Harness local;
    const auto frame = local_frames(r, local, show);
    std::optional<Vec2> cutoff;
    for (const Vec2 p : harness::control_points(local, frame, panel_screen(r), false)) {
        local.move(p);
        frame();
        local.in.time += 2.0;
        frame();
        if (local.out.tooltip.rfind("Cutoff", 0) == 0) {
            cutoff = p;
            break;
        }
    }
    ASSERT_TRUE(cutoff) << "no cutoff knob on the tablet's panel";
    Touches t{r};
    struct Case {
        const char* row;
        std::size_t index;  // among the menu's rows that open a submenu
        std::function<bool(const synth::SynthParams&)> done;
    };
    const Case cases[] = {
        {"Modulate with", 0, [](const synth::SynthParams& p) { return p.matrix[0] == modmatrix::Slot{true, Src::Lfo1, Dst::Cutoff, 0.35f, Src::None}; }},
        {"Assign to macro", 1, [](const synth::SynthParams& p) { return p.macros.at(0).links == std::vector<modmatrix::Link>{{Dst::Cutoff, 0.35f}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const synth::SynthParams was = params();
        const std::size_t steps = r.steps();
        t.two_finger_tap(*cutoff);
        ASSERT_TRUE(r.client().ctx->any_popup()) << "the two-finger tap opens the knob's menu";
        const std::vector<gui::Rect> first = t.popup_rows();
        // its two rows that open submenus, 20 points high, beside the finger
        std::vector<gui::Rect> opens;
        for (const gui::Rect& row : first)
            if (std::fabs(row.height() - 20) < 0.5f) opens.push_back(row);
        ASSERT_EQ(opens.size(), 2u);
        EXPECT_GE(opens[0].min.x, cutoff->x) << "the menu opens at the finger";
        EXPECT_LT(opens[0].min.x, cutoff->x + 20);
        const auto shown = t.latest();
        ASSERT_TRUE(shown);
        const gui::Rect level = unite(opens);
        const PopupDrawn menu = popup_drawn(*shown, r.client().ctx->textures(), level);
        ASSERT_GT(menu.meshes, 1u) << "the tablet receives the menu's ground and its lines over the panel";
        EXPECT_TRUE(menu.text);
        EXPECT_TRUE(covers(menu.box, unite(first))) << "over all its rows";

        t.tap(opens[c.index].center());
        ASSERT_TRUE(r.client().ctx->any_popup()) << "the menu stays";
        const std::vector<gui::Rect> nested = t.popup_rows();
        std::vector<gui::Rect> beside;
        for (const gui::Rect& row : nested)
            if (row.min.x >= opens[c.index].max.x - 4) beside.push_back(row);
        ASSERT_FALSE(beside.empty()) << "the submenu opens beside the menu";
        const auto nested_shown = t.latest();
        ASSERT_TRUE(nested_shown);
        const PopupDrawn both = popup_drawn(*nested_shown, r.client().ctx->textures(), level);
        EXPECT_TRUE(covers(both.box, unite(beside))) << "the tablet receives the submenu";
        EXPECT_EQ(r.steps(), steps);

        t.tap(beside[0].center());
        EXPECT_TRUE(c.done(params()));
        EXPECT_EQ(r.steps(), steps + 1) << "one undo step";
        EXPECT_FALSE(r.client().ctx->any_popup()) << "a pick closes the menu";
        t.pass();
        const auto after = t.latest();
        ASSERT_TRUE(after);
        EXPECT_EQ(popup_drawn(*after, r.client().ctx->textures(), level).meshes, 0u) << "the tablet no longer draws it";
        r.a.session.undo();
        EXPECT_EQ(params().matrix, was.matrix);
        EXPECT_EQ(params().macros.at(0).links, was.macros.at(0).links);
    }

    // a tap outside, on a key that changes the sound, closes the menu and goes no further
    const std::size_t steps = r.steps();
    t.two_finger_tap(*cutoff);
    ASSERT_TRUE(r.client().ctx->any_popup());
    const gui::Rect rows = unite(t.popup_rows());
    const gui::Rect menu = rows.shrink(-12);
    const auto key = find_control(r, show, [](harness::Harness&, const std::function<void()>&, std::size_t steps) { return steps > 0; }, menu);
    ASSERT_TRUE(key) << "no key outside the menu changes the sound";
    t.tap(*key);
    EXPECT_FALSE(r.client().ctx->any_popup()) << "a tap outside closes the menu";
    EXPECT_EQ(r.steps(), steps) << "and reaches nothing under it";
    t.pass();
    const auto after = t.latest();
    ASSERT_TRUE(after);
    EXPECT_EQ(popup_drawn(*after, r.client().ctx->textures(), rows).meshes, 0u) << "the tablet no longer draws it";
    t.tap(*key);
    EXPECT_EQ(r.steps(), steps + 1) << "the same tap with no menu open changes the sound";
}

}  // namespace remote_panel_test
