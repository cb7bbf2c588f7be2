// A tablet's panel: the instrument panel or insert editor it asked for, laid
// out in a GUI context of the tablet's own exactly as the studio draws it,
// sized and zoomed to the tablet's width, and sent as texture changes and
// triangle meshes (two binary message kinds, each compressed with zlib);
// and the touches the tablet sends for it, turned into the context's input.
//
// GUI thread only: the contexts live in the pump's client records and are
// run there; the messages go out through the connections' send queues, so
// nothing here waits on the network. Allocates.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "model/model.hpp"
#include "ui/gui/ui.hpp"

namespace app {
class App;
}

namespace remote {

struct Hub;
struct Client;

// The panel a tablet asked for.
struct ShowNothing {
    bool operator==(const ShowNothing&) const = default;
};
struct ShowInstrument {
    std::uint64_t track = 0;
    bool operator==(const ShowInstrument&) const = default;
};
struct ShowInsert {
    model::Node node;
    std::uint64_t id = 0;
    bool operator==(const ShowInsert&) const = default;
};
using Show = std::variant<ShowNothing, ShowInstrument, ShowInsert>;

// One pointer event for a tablet's panel, in points of the panel.
struct Ptr {
    enum class Kind : std::uint8_t { Move, Press, Release, Gone, Wheel };
    Kind kind = Kind::Move;
    std::uint8_t button = 0;  // 0 primary, 1 secondary
    gui::Vec2 at;             // the position, or the wheel's travel in points
    friend bool operator==(const Ptr&, const Ptr&) = default;
};

// A "ptr" message's events: `e` names the touch; positions are CSS pixels
// divided by the zoom. A wheel with a position first moves the pointer
// there (the GUI layer gives the wheel to the area under the pointer).
std::vector<Ptr> ptr_events(std::string_view e, double x, double y, double dx, double dy, bool wheel_at, float zoom);

// A panel keeps at most this many touches waiting for its next pass.
inline constexpr std::size_t MAX_EVENTS = 1024;

// The frames of input one pass runs: the pointer and buttons are state in
// the GUI layer, so every button change closes a frame (a tap's press and
// release are two frames). `state` is the pointer as the last pass left it
// and follows the events; `events` is emptied. At least one frame.
std::vector<gui::Input> pass_inputs(gui::Input& state, std::vector<Ptr>& events);

// What the views give the remote for drawing panels (the tablet area lies
// below the views): the current theme's font set and fonts, the main
// window's style, the ground colour and the panel itself.
struct PanelHost {
    std::function<std::uint64_t()> font_set;
    std::function<void(gui::Context&)> install_fonts;
    std::function<gui::Style()> style;
    std::function<gui::Rgba()> ground;
    std::function<void(app::App&, gui::Ui&, const Show&)> draw;
};
// The host of this thread; empty until the views install theirs.
PanelHost& panel_host();

// Which textures a tablet holds, at which version.
struct TexturesSeen {
    std::unordered_map<gui::TextureId, std::uint64_t> versions;
    // The textures sent under their own number (the GUI layer's), so that
    // they are freed under it too once their names are gone.
    std::unordered_set<gui::TextureId> plain;
    bool white = false;  // texture 0, the plain white texel
};

// The texture id on the wire: the GUI layer's own textures (the white
// texel, the glyph pages) keep their number, the application's get bit 63.
std::uint64_t wire_texture(const gui::Textures& t, gui::TextureId id);
// A glyph page's coverage as the tablet takes it: (c ^ 0.55) x 255, rounded.
std::uint8_t coverage_byte(std::uint8_t c);
// The kind 2 message (uncompressed) with every texture set, changed or
// dropped since `seen`, which then holds them; none when nothing changed.
std::optional<std::string> texture_message(const gui::Textures& t, TexturesSeen& seen);
// The kind 1 message (uncompressed) of one laid-out panel.
std::string mesh_message(const gui::Textures& t, std::uint32_t frame, float pixels_per_point, float zoom, gui::Vec2 extent,
                         const std::vector<gui::RecordingSink::Entry>& meshes);

// One pass of a client's panel (called by the pump for each client): runs
// when the panel is shown and touches wait or its wake time has come;
// fits the zoom, schedules the next pass and sends the messages.
void panel_pass(app::App& a, Hub& h, Client& c, double now);

// What a pass lays out in a context: the ground over `screen`, and inside
// its margin of 6 points a scroll area holding the panel, laid out as wide
// as the area. Returns the rectangle the panel used.
gui::Rect lay_out(app::App& a, gui::Ui& ui, const gui::Rect& screen, const Show& s, const PanelHost& host);

}  // namespace remote
