// The Ferrovox editor's knob modulation overlay: every knob whose parameter
// the modulation matrix or a macro can move shows how far it can be moved
// (an arc to each side and a dot under it) and what moves it in its hover
// text, takes a modulation source dropped on it (a source chip of the MOD
// page, or the round "+" handle of an LFO or envelope box), and opens on a
// right-click a menu of what moves it, with an amount slider and a remove
// key for each, and ways to add a source or a macro. Edits made through
// knobs and their menus are queued while a frame is drawn and applied to the
// record after it, so a frame shows the routing it started with. The
// amount bars of the MOD page edit their amount in place.
//
// GUI thread only; the overlay of a frame lives on the drawing thread's
// stack while the editor's pages draw.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "instruments/ferrovox/params.hpp"
#include "midifx/modmatrix.hpp"
#include "ui/gui/menu.hpp"
#include "ui/gui/ui.hpp"
#include "ui/kit/device.hpp"

namespace modui {

// Edits queued by knobs during a frame.
struct Add {
    modmatrix::Dst dst;
    modmatrix::Src src;
};
struct SetAmount {
    std::uint64_t slot;
    float amount;
    bool done;
};
struct Remove {
    std::uint64_t slot;
};
struct Link {
    modmatrix::Dst dst;
    std::uint64_t macro;
};
struct SetLinkAmount {
    std::uint64_t macro, link;
    float amount;
    bool done;
};
struct Unlink {
    std::uint64_t macro, link;
};
using Edit = std::variant<Add, SetAmount, Remove, Link, SetLinkAmount, Unlink>;

// The destination of a knob labelled `label` in a row tagged `tag`.
std::optional<modmatrix::Dst> target(std::string_view tag, std::string_view label);
// Sources that swing both ways (the LFOs, key, bend, random).
bool bipolar(modmatrix::Src s);
// How far the routings to `dst` can move it: the most negative and the most
// positive sums of amounts (a macro's value and a row's via source left out).
std::pair<float, float> span(std::span<const modmatrix::Slot> slots, std::span<const modmatrix::Macro> macros, modmatrix::Dst dst);
// A knob's value `v` moved by a sum `s` of amounts.
float displaced(modmatrix::Dst dst, float v, float s);
// The amount a new routing to `dst` starts with.
float default_amount(modmatrix::Dst dst);
// A macro's name, or "Macro <index + 1>" when it is blank.
std::string macro_name(const modmatrix::Macro& m, std::size_t index);

// Applies a frame's edits to the record: a macro list shorter than four is
// filled up first. Returns (changed: an amount moved, finished: a routing
// was added, removed, linked or unlinked, or an amount's drag ended).
std::pair<bool, bool> apply(synth::SynthParams& p, const std::vector<Edit>& edits);

// Fills a knob's menu from copies of the matrix and the macros, top to
// bottom: the title, a line per row and per macro link that moves `dst` (a
// slider over its amount and a remove key), the "Modulate with" and
// "Assign to macro" submenus and the tip. Edits go to `push`.
void menu(gui::Menu& m, modmatrix::Dst dst, std::span<const modmatrix::Slot> slots, std::span<const modmatrix::Macro> macros,
          const std::function<void(Edit)>& push);

// The overlay's context for one frame, held by the calling thread between
// `begin` and `end`: made with copies of the record's matrix and macros, it
// is the kit's modulation hook while it lives, and hands its queued edits
// over at the end. A knob's menu is a context menu of the popup layer,
// open from frame to frame under `key` (the editor's) and drawn by `menus`.
class Ctx final : public device::Modulation {
public:
    Ctx(gui::Context& ctx, const synth::SynthParams& p, gui::Id key);
    ~Ctx() override;
    Ctx(const Ctx&) = delete;
    Ctx& operator=(const Ctx&) = delete;

    int target(std::string_view tag, std::string_view label) override;
    std::optional<std::string> knob_extras(gui::Ui& ui, const gui::Response& r, int dest, const std::function<float(float)>& position,
                                           gui::Vec2 centre, float radius, float value) override;
    void push(Edit e) { edits_.push_back(e); }
    // Draws the open knob menu on the popup layer, and the source being
    // dragged at the pointer over what was drawn in `ui`; once, after the pages.
    void menus(gui::Ui& ui);
    std::vector<Edit> take() { return std::move(edits_); }

private:
    gui::Context& ctx_;
    gui::Id key_;
    std::vector<modmatrix::Slot> slots_;
    std::vector<modmatrix::Macro> macros_;
    std::vector<Edit> edits_;
    device::Modulation* before_;
};

// The overlay's context on the calling thread, open for one frame of the
// editor: `begin` opens it with copies of the record's matrix and macros (a
// context a frame left open is dropped first, its edits lost), `end` closes
// it and returns the frame's edits in the order they were pushed (none when
// no context was open). While none is open, knobs have no destination,
// `push` discards its edit and `menus` draws nothing.
void begin(gui::Context& ctx, const synth::SynthParams& p, gui::Id key);
std::vector<Edit> end();
void push(Edit e);
void menus(gui::Ui& ui);
bool is_open();

// A source's chip, `width` x 20 points, dragged onto a knob to route the
// source to it; lit when the matrix uses the source.
gui::Response source_chip(gui::Ui& ui, gui::Id source, modmatrix::Src src, bool lit, float width);
// What a source is, for its hover text.
const char* describe(modmatrix::Src s);
// A round "+" handle 16 x 16 points, dragged onto a knob like a chip.
gui::Response handle(gui::Ui& ui, gui::Id source, modmatrix::Src src);
// A bipolar amount bar `width` x 18 points editing `amount` in place (the
// kit's bar, always in its skinned form): the text in the units of `dst`,
// or a percentage for None.
void amount_bar(gui::Ui& ui, gui::Id source, float& amount, modmatrix::Dst dst, bool& changed, bool& finished, float width);

}  // namespace modui
