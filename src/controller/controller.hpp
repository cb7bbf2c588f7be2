// The hardware controller on the GUI thread: the studio values its knobs and
// screens name (description, reading, writing, text), the pages of its nine
// sections and its menu, the knobs with their take-over, the drawing of its
// sixteen screens, and the per-frame logic that takes what the link thread
// received, acts on the studio and hands the screens back.
//
// Thread rule: GUI thread only. The controller state is borrowed through
// `with_surf` for one step at a time; none of these functions may be called
// while it is borrowed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/params.hpp"
#include "controller/state.hpp"
#include "model/model.hpp"

namespace app {
class App;
}

namespace wmc {

enum class UnitKind : std::uint16_t { Db, Pan, Percent, Hz, Ms, Ratio, Fixed, Plain, OnOff, LivePatch, GlxValue, GlxChoice };
struct Unit {
    UnitKind kind = UnitKind::Plain;
    std::uint16_t number = 0;  // Glimmerloom parameter
    std::uint64_t count = 0;   // live patches
};
struct Desc {
    std::string label, owner;
    Unit unit;
    float lo = 0, hi = 1;
    bool log = false;
};

// ---------------------------------------------------------------- values
std::string upper(std::string_view s);
std::vector<model::Node> all_nodes(const app::App& a);
model::Node sel_node(const app::App& a);
std::string node_name(const app::App& a, const model::Node& n);
std::vector<std::uint64_t> bank(const app::App& a);
std::optional<std::uint64_t> insert_of(const app::App& a, const model::Node& n);
std::pair<std::string, std::string> split_name(const std::string& name, const std::string& fallback);
std::optional<Desc> desc(const app::App& a, const Target& t);
std::optional<float> get(const app::App& a, const Target& t);
bool set(app::App& a, const Target& t, float v);
UnitKind guess_unit(const params::Info& e);
std::string fmt_value(UnitKind kind, std::uint16_t number, const app::App& a, float x);
void commit_now(app::App& a);
// The catalogue of a track's instrument or of an insert, kept for two seconds.
std::vector<params::Info> inst_params(const app::App& a, std::uint64_t track);
std::vector<params::Info> fx_params(const app::App& a, const model::Node& n, std::uint64_t insert);
// The tempo in effect at the play position.
double tempo_now(const app::App& a);

// ---------------------------------------------------------------- pages and menu
struct Page {
    std::array<std::optional<Target>, 8> targets{};
    std::string title;
};
std::vector<Page> pages(const app::App& a, std::size_t section);
std::vector<Page> strip_pages(const app::App& a, const model::Node& n);
std::vector<Page> params_pages(const std::string& name, const std::vector<params::Info>& list,
                               const std::function<Target(std::uint32_t)>& maker);
Page page8(std::string title, const std::vector<Target>& targets);
std::vector<std::string> menu_items();
void show_panel(app::App& a);

// ---------------------------------------------------------------- knobs
void pot(app::App& a, std::size_t index, std::uint8_t value);
std::optional<Target> pot_target(const app::App& a, std::size_t index);
std::string label_of_pot(std::size_t index);
std::string position(const app::App& a, std::int64_t frames);
void overlay(const std::string& title, const std::string& text);
void toggle(app::App& a, const Target& t, const std::string& title);
void param_knob(app::App& a, std::size_t index, const Target& t, std::uint8_t raw, std::int32_t previous);

// ---------------------------------------------------------------- screens and frames
void render(const app::App& a, std::size_t screen, WmcDisplay* d, std::uint32_t height);
// One frame of the controller's logic; `repaint_after` asks the GUI for a
// frame within the given seconds (0: the frame now).
void tick(app::App& a, const std::function<void(double)>& repaint_after);

}  // namespace wmc
