// The controller's records on the GUI thread: the target that names one
// studio value, the knob slots, the controller state with its screen
// canvases, and the nine sections.
//
// Thread rule: GUI thread only. The state lives in a thread-local slot
// reached through `with_surf`, borrowed for one step at a time; a nested
// borrow is a programming error and aborts.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "wmc/canvas.hpp"

namespace wmc {

// Seconds of the monotonic clock the controller's ages are measured on.
using Instant = double;
Instant now();
// Tests step the clock themselves; null restores the system clock.
void set_clock(Instant (*clock)());

enum class TK : std::uint8_t {
    Volume, Pan, Width, Send, Mute, Solo, Eq, EqBand, Comp, CompParam, InstParam, FxParam, Tempo, TempoFine, Click,
    ClickLevel, Loop, DelayComp, LivePatch,
};

// One studio value: its kind and the fields that kind uses (the others stay zero).
struct Target {
    TK kind = TK::Volume;
    model::Node node = model::NodeMaster{};
    std::uint8_t slot = 0;   // send slot, EQ band or compressor field
    std::uint8_t field = 0;  // EQ band field
    std::uint64_t id = 0;    // track id (InstParam) or insert id (FxParam)
    std::uint32_t param = 0;
    bool operator==(const Target&) const = default;

    static Target on(TK k, model::Node n) { return Target{k, n, 0, 0, 0, 0}; }
    static Target send(model::Node n, std::uint8_t s) { return Target{TK::Send, n, s, 0, 0, 0}; }
    static Target band(model::Node n, std::uint8_t b, std::uint8_t f) { return Target{TK::EqBand, n, b, f, 0, 0}; }
    static Target comp(model::Node n, std::uint8_t f) { return Target{TK::CompParam, n, f, 0, 0, 0}; }
    static Target inst(std::uint64_t track, std::uint32_t p) {
        return Target{TK::InstParam, model::NodeMaster{}, 0, 0, track, p};
    }
    static Target fx(model::Node n, std::uint64_t insert, std::uint32_t p) { return Target{TK::FxParam, n, 0, 0, insert, p}; }
    static Target song(TK k) { return Target{k, model::NodeMaster{}, 0, 0, 0, 0}; }
};

struct PotState {
    std::optional<Target> target;
    std::int32_t last_raw = -1;
    float read_back = -1.0f;
    float applied = -1.0f;
    bool picked_up = false;
};

struct Overlay {
    std::string title, text;
    Instant at = 0;
};

struct Surf {
    std::optional<std::size_t> menu;
    std::array<PotState, 30> pots{};
    std::vector<Canvas> canvases = new_canvases(0, 16);
    std::optional<Overlay> overlay;
    std::optional<Instant> undo_down_at;
    std::optional<Instant> pending_since;
    std::optional<Instant> last_draw;
    std::int32_t last_pot = -1;
    std::optional<Instant> last_pot_at;
    std::size_t section = 0;
    std::array<std::size_t, 9> page{};
    std::size_t layer = 0;
    std::size_t bus_bank = 0;
    std::array<std::int32_t, 3> step_rest{};
    bool tempo_changed = false;
    std::uint8_t knob_mode = 0;
};

namespace detail {
std::optional<Surf>& surf_slot();
bool& surf_borrowed();
}  // namespace detail

// Runs `step` on the controller state, made with its defaults when absent.
template <class F>
decltype(auto) with_surf(F&& step) {
    bool& borrowed = detail::surf_borrowed();
    if (borrowed) std::abort();  // a nested borrow
    auto& slot = detail::surf_slot();
    if (!slot) slot.emplace();
    struct Release {
        bool& b;
        ~Release() { b = false; }
    } release{borrowed};
    borrowed = true;
    return step(*slot);
}
// Drops the state (tests start afresh).
void reset_surf();

constexpr const char* SECTION_NAMES[9] = {"MIX",   "CHANNEL", "INSTRUMENT", "INSERTS",  "BUSES",
                                          "LIVE",  "MASTER",  "SONG",       "MASTER FX"};
constexpr const char* LAYER_NAMES[4] = {"STRIP", "SENDS", "COMP", "EQ"};

}  // namespace wmc
