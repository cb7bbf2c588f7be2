/*
 * Turns a tablet's waiting touches into input frames, runs them through that client's own GUI
 * context, and packs the result into binary messages. A pass takes the events, lays the panel out
 * once per frame, and keeps the meshes of the last one. Texture changes go out first, then the
 * meshes that refer to them by the same wire numbers. What persists between passes sits in the
 * client record: the context, pointer state, zoom, wake time and the textures already sent.
 */
#include "tablet/frames.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "tablet/pump.hpp"
#include "tablet/wire.hpp"

namespace remote {

namespace {

void le8(std::string& s, std::uint8_t v) { s.push_back(char(v)); }
void le32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
void le64(std::string& s, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

bool managed(const gui::TextureData& t) { return t.name == "white" || t.name.starts_with("glyphs/"); }
bool coverage(const gui::TextureData& t) { return t.name.starts_with("glyphs/"); }
// Bit 63 keeps the two groups of textures apart on the wire; an application texture 5 travels as
// 2^63 + 5.
std::uint64_t wire_id(gui::TextureId id, const gui::TextureData& t) { return managed(t) ? id : id | (std::uint64_t(1) << 63); }

// One texture entry: the head, then the pixels of the region as the tablet takes them.
void texture_entry(std::string& s, std::uint64_t id, const gui::TextureData& t, const gui::TextureData::Patch* region) {
    le64(s, id);
    const int x = region ? region->x : 0, y = region ? region->y : 0;
    const int w = region ? region->w : t.width, h = region ? region->h : t.height;
    le8(s, region ? 1 : 0);
    if (region) {
        // The offset is written just for a region, so a reader must look at the flag byte before
        // it knows where the size stands.
        le32(s, std::uint32_t(x));
        le32(s, std::uint32_t(y));
    }
    le32(s, std::uint32_t(w));
    le32(s, std::uint32_t(h));
    // as the studio's renderer samples them: linear, mipmapped when marked so,
    // wrapping as the texture says (0 clamp, 1 repeat, 2 mirrored repeat)
    le8(s, 1);
    le8(s, 1);
    le8(s, t.wrap == gui::Wrap::Mirror ? 2 : t.wrap == gui::Wrap::Repeat ? 1 : 0);
    le8(s, t.mipmaps ? 2 : 0);
    const bool cov = coverage(t);
    const std::size_t at = s.size();
    // The string grows to its final size before the pointer is taken; appending while `out` is in
    // use could move the buffer.
    s.resize(at + std::size_t(w) * std::size_t(h) * 4);
    char* out = s.data() + at;
    for (int r = 0; r < h; ++r) {
        // Rows are stepped by the full texture width, not by the region's, because a region is a
        // window into the whole pixel array.
        const std::uint32_t* row = t.pixels.data() + std::size_t(y + r) * std::size_t(t.width) + std::size_t(x);
        for (int c = 0; c < w; ++c) {
            const std::uint32_t p = row[c];
            if (cov) {
                // The coverage sits in the pixel's top byte and goes into all four channels, so a
                // glyph texel is white already multiplied by its alpha.
                const char v = char(coverage_byte(std::uint8_t(p >> 24)));
                *out++ = v, *out++ = v, *out++ = v, *out++ = v;
            } else {
                *out++ = char(p & 0xFF), *out++ = char((p >> 8) & 0xFF), *out++ = char((p >> 16) & 0xFF), *out++ = char(p >> 24);
            }
        }
    }
}

std::string zlib_fast(std::string_view raw) {
    uLongf n = ::compressBound(uLong(raw.size()));
    std::string z(n, '\0');
    if (::compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 1) != Z_OK)
        return {};
    z.resize(n);
    return z;
}

}  // namespace

std::vector<Ptr> ptr_events(std::string_view e, double x, double y, double dx, double dy, bool wheel_at, float zoom) {
    // A zoom of zero or less counts as 1, which avoids dividing by zero. At zoom 1.5 a touch at x
    // = 300 lands on point 200.
    const float z = zoom > 0 ? zoom : 1.0f;
    const gui::Vec2 at{float(x / z), float(y / z)};
    using K = Ptr::Kind;
    // The move and the press end up in one frame, unless a wheel is waiting. A whole tap through
    // pass_inputs gives three frames: button down, button up, and pointer gone.
    if (e == "down") return {{K::Move, 0, at}, {K::Press, 0, at}};
    if (e == "up") return {{K::Release, 0, at}, {K::Gone, 0, {}}};
    if (e == "move") return {{K::Move, 0, at}};
    if (e == "menu") return {{K::Move, 0, at}, {K::Press, 1, at}, {K::Release, 1, at}};
    if (e == "wheel") {
        std::vector<Ptr> out;
        if (wheel_at) out.push_back({K::Move, 0, at});
        out.push_back({K::Wheel, 0, {float(dx / z), float(dy / z)}});
        return out;
    }
    return {};
}

// Folds the events into as few frames as the GUI can tell apart. Moves in a row collapse into the
// last position, while a button change closes its frame at once, so a press and its release cannot
// cancel each other out within one frame.
std::vector<gui::Input> pass_inputs(gui::Input& state, std::vector<Ptr>& events) {
    std::vector<gui::Input> frames;
    gui::Input cur = state;
    // Wheel travel belongs to a single frame; left over from the state it would scroll twice.
    cur.wheel = {};
    std::optional<gui::Vec2> shown = state.pointer;  // where the last frame had the pointer
    bool pending = false;                            // the frame being built holds an event
    const auto close = [&] {
        frames.push_back(cur);
        shown = cur.pointer;
        cur.wheel = {};
        pending = false;
    };
    const auto wheeling = [&] { return cur.wheel.x != 0 || cur.wheel.y != 0; };
    for (const Ptr& p : events) {
        switch (p.kind) {
            case Ptr::Kind::Move:
                // a wheel already waiting goes where the pointer was
                if (wheeling()) close();
                cur.pointer = p.at;
                pending = true;
                break;
            case Ptr::Kind::Press:
            case Ptr::Kind::Release:
                cur.pointer = p.at;
                // The mask keeps the index at 0 or 1 whatever the event carries.
                cur.down[p.button & 1] = p.kind == Ptr::Kind::Press;
                close();
                break;
            case Ptr::Kind::Gone:
                if (wheeling()) close();
                cur.pointer.reset();
                pending = true;
                break;
            case Ptr::Kind::Wheel:
                // the area under the pointer takes the wheel once a frame has seen the pointer there
                if (!(cur.pointer == shown)) close();
                // Wheel events with no move between them add up in the same frame. The travel is
                // turned from points into the GUI's wheel steps here.
                cur.wheel = cur.wheel + p.at * (1.0f / gui::Context::WHEEL_STEP);
                pending = true;
                break;
        }
    }
    // With no events a frame is still made, since a pass started by its wake time has to run the
    // context too.
    if (pending || frames.empty()) frames.push_back(cur);
    events.clear();
    // A button held at the end of this pass is still down at the start of the next; just the wheel
    // is cleared.
    state = frames.back();
    state.wheel = {};
    return frames;
}

PanelHost& panel_host() {
    // Being per thread, a host installed on one thread stays empty on the others, so installing
    // and drawing must share a thread.
    static thread_local PanelHost host;
    return host;
}

std::uint64_t wire_texture(const gui::Textures& t, gui::TextureId id) {
    if (id == 0) return 0;
    const gui::TextureData* d = t.get(id);
    // An id the texture store no longer knows is numbered as an application texture, as its name
    // cannot be asked.
    return d != nullptr ? wire_id(id, *d) : id | (std::uint64_t(1) << 63);
}

std::uint8_t coverage_byte(std::uint8_t c) {
    // Worked out once on first use. The curve lifts thin coverage: 64 becomes 119, while 0 and 255
    // stay as they are.
    static const auto table = [] {
        std::array<std::uint8_t, 256> out{};
        for (int i = 0; i < 256; ++i)
            out[std::size_t(i)] = std::uint8_t(std::min(255.0, std::trunc(std::pow(i / 255.0, 0.55) * 255.0 + 0.5)));
        return out;
    }();
    return table[c];
}

// Builds the message and updates `seen` in the same step, so a change is reported once. A caller
// that throws the result away leaves the tablet without those textures.
std::optional<std::string> texture_message(const gui::Textures& t, TexturesSeen& seen) {
    std::string entries;
    std::uint32_t sets = 0;
    if (!seen.white) {
        // texture 0 is the renderer's own white texel: the tablet needs it too
        gui::TextureData white;
        white.width = white.height = 1;
        white.pixels = {0xFFFFFFFFu};
        white.mipmaps = false;
        white.wrap = gui::Wrap::Clamp;
        texture_entry(entries, 0, white, nullptr);
        seen.white = true;
        ++sets;
    }
    const auto sent = [&](gui::TextureId id, const gui::TextureData& d) {
        const std::uint64_t wire = wire_id(id, d);
        // Noted at sending time because a dropped texture has no name left from which to work out
        // its number again.
        if (wire == id) seen.plain.insert(id);
        return wire;
    };
    t.changed_parts(
        seen.versions,
        [&](gui::TextureId id, const gui::TextureData& d) {
            texture_entry(entries, sent(id, d), d, nullptr);
            ++sets;
        },
        [&](gui::TextureId id, const gui::TextureData& d, const gui::TextureData::Patch& p) {
            texture_entry(entries, sent(id, d), d, &p);
            ++sets;
        });
    std::vector<std::uint64_t> freed;
    t.dropped(seen.versions, [&](gui::TextureId id) {
        // freed under the number it travelled with
        freed.push_back(seen.plain.erase(id) != 0 ? id : id | (std::uint64_t(1) << 63));
    });
    if (sets == 0 && freed.empty()) return std::nullopt;
    std::string s;
    // The layout is the kind, the number of entries, the entries, the number of freed ids, then
    // those ids at 8 bytes each.
    le8(s, 2);
    le32(s, sets);
    s += entries;
    le32(s, std::uint32_t(freed.size()));
    for (const std::uint64_t id : freed) le64(s, id);
    return s;
}

std::string mesh_message(const gui::Textures& t, std::uint32_t frame, float ppp, float zoom, gui::Vec2 extent,
                         const std::vector<gui::RecordingSink::Entry>& meshes) {
    // A vertex on the wire is its position, its texture point and its colour
    // (red in the low byte: the bytes red, green, blue, alpha), little-endian:
    // the layout of gui::Vertex on this machine, so the arrays are copied whole.
    static_assert(std::endian::native == std::endian::little);
    static_assert(sizeof(gui::Vertex) == 20 && offsetof(gui::Vertex, uv) == 8 && offsetof(gui::Vertex, color) == 16);
    // The head is 1 byte of kind and six 4-byte fields, 25 in all. A mesh adds 16 for its clip, 8
    // for its id and 4 for each of two counts. One mesh of 4 vertices and 6 indices thus gives 25
    // + 32 + 80 + 24 = 161 bytes.
    std::size_t bytes = 25;
    for (const auto& e : meshes) bytes += 32 + e.mesh.vertices.size() * 20 + e.mesh.indices.size() * 4;
    std::string s(bytes, '\0');
    char* o = s.data();
    // Copies without a bounds check, so a field added below must also be added to the size
    // computed above, or the write runs past the string.
    const auto put = [&o](const void* p, std::size_t n) {
        std::memcpy(o, p, n);
        o += n;
    };
    const auto put32 = [&put](std::uint32_t v) { put(&v, 4); };
    const auto putf = [&put](float v) { put(&v, 4); };
    *o++ = 1;
    put32(frame);
    putf(ppp);
    putf(zoom);
    putf(extent.x);
    putf(extent.y);
    put32(std::uint32_t(meshes.size()));
    // Meshes often share a texture, so its wire id is looked up once per message.
    std::unordered_map<gui::TextureId, std::uint64_t> ids;
    for (const auto& e : meshes) {
        putf(e.clip.min.x);
        putf(e.clip.min.y);
        putf(e.clip.max.x);
        putf(e.clip.max.y);
        auto it = ids.find(e.mesh.texture);
        if (it == ids.end()) it = ids.emplace(e.mesh.texture, wire_texture(t, e.mesh.texture)).first;
        const std::uint64_t id = it->second;
        put(&id, 8);
        put32(std::uint32_t(e.mesh.vertices.size()));
        // An empty vector may hand out a null pointer, which memcpy does not accept even for zero
        // bytes.
        if (!e.mesh.vertices.empty()) put(e.mesh.vertices.data(), e.mesh.vertices.size() * sizeof(gui::Vertex));
        put32(std::uint32_t(e.mesh.indices.size()));
        if (!e.mesh.indices.empty()) put(e.mesh.indices.data(), e.mesh.indices.size() * 4);
    }
    return s;
}

gui::Rect lay_out(app::App& a, gui::Ui& ui, const gui::Rect& screen, const Show& s, const PanelHost& host) {
    ui.painter().rect_filled(screen, gui::Corners{}, host.ground ? host.ground() : gui::Rgba{});
    const gui::Rect area = screen.shrink(6);
    gui::Rect used = gui::Rect::nothing();
    ui.scroll_area(area, "remote-panel", gui::BothAxes, [&](gui::Ui& content) {
        const gui::Vec2 at = content.cursor();
        // The height is unbounded so that the panel takes what it needs and the scroll area deals
        // with the overflow.
        used = content.part({at, {at.x + area.width(), INFINITY}}, gui::Dir::Down, [&](gui::Ui& panel) {
            if (host.draw) host.draw(a, panel, s);
        });
        // Claims the panel's size in the scroll content, which is how the area learns how far it
        // can scroll.
        if (!used.empty()) content.allocate_space({used.max.x - at.x, used.max.y - at.y});
    });
    return used;
}

void panel_pass(app::App& a, Hub& h, Client& c, double now) {
    if (std::holds_alternative<ShowNothing>(c.show)) return;
    // An idle panel costs nothing: without touches or a due wake time no frame is run and no
    // message sent.
    if (c.events.empty() && !(c.wake && *c.wake <= now)) return;
    const PanelHost& host = panel_host();
    if (!c.ctx) c.ctx = std::make_shared<gui::Context>();
    gui::Context& ctx = *c.ctx;
    // 1. the fonts of the current theme
    if (host.font_set && host.install_fonts) {
        const std::uint64_t set = host.font_set();
        // Fonts are installed again only when the set's number changes, not on each pass.
        if (c.fonts != set) {
            host.install_fonts(ctx);
            c.fonts = set;
        }
    }
    // 2. the main window's style
    const gui::Style style = host.style ? host.style() : gui::Style{};
    // 3. the input: the tablet's canvas in points at its zoom
    const float zoom = c.zoom, ppp = c.dpr * c.zoom;
    // A canvas 1200 wide at zoom 1.5 is laid out as 800 points.
    const gui::Rect screen{{0, 0}, {c.w / zoom, c.h / zoom}};
    std::vector<gui::Input> frames = pass_inputs(c.pointer, c.events);
    // 4. run the context (a frame per button change), keeping the last frame's meshes
    gui::RecordingSink sink;
    gui::Rect used = gui::Rect::nothing();
    gui::Output out;
    for (gui::Input& in : frames) {
        in.time = now - c.since;
        in.screen = screen.max;
        in.pixels_per_point = ppp;
        in.mods = gui::NoMods;
        // Earlier frames run for their effect on the GUI's state; their meshes are thrown away and
        // just the last frame's are sent.
        sink.entries.clear();
        ctx.begin_frame(in);
        gui::Ui ui(ctx, gui::Painter(sink, screen), screen, gui::Id::root(), style);
        used = lay_out(a, ui, screen, c.show, host);
        out = ctx.end_frame();
    }
    // 5. fit the used width (and its margins) to the tablet's width
    if (used.min.x < used.max.x && used.min.y < used.max.y) {
        // The 12 is the 6-point margin on both sides: a panel using 788 points on a canvas 1000
        // wide gives 1000 / 800 = 1.25.
        const float fit = std::clamp(c.w / (used.width() + 12.0f), 0.45f, 1.8f);
        // Changes within 3 percent are ignored, and each refit spends one of c.fits, so a layout
        // whose width shifts with the zoom cannot keep refitting forever.
        if (std::fabs(fit - c.zoom) / c.zoom > 0.03f && c.fits > 0) {
            c.zoom = fit;
            --c.fits;
            c.wake = now;
        }
    }
    // 6. the next pass, from the panel's own repaint request
    const double d = out.repaint_at - frames.back().time;
    if (!(c.wake && *c.wake > now)) c.wake = d < 5.0 ? std::optional<double>(now + std::max(d, 0.033)) : std::nullopt;
    // 7. texture changes before the meshes that use them
    if (const auto tex = texture_message(ctx.textures(), c.seen)) send(h, c.id, Binary{zlib_fast(*tex), false});
    // 8. the meshes; an older frame still waiting to be written gives way to this one
    ++c.frame;
    const gui::Vec2 extent = used.empty() ? gui::Vec2{} : used.size();
    // The message carries the zoom these meshes were laid out with, not the one a refit may just
    // have chosen.
    send(h, c.id, Binary{zlib_fast(mesh_message(ctx.textures(), c.frame, ppp, zoom, extent, sink.entries)), true});
}

}  // namespace remote
