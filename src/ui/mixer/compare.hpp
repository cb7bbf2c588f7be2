// The A/B compare of a channel's inserts: marked inserts run one at a time,
// Next steps through them; in blind mode the order is shuffled and the
// strips hide which is which until blind is switched off, which reveals the
// order on the status line. The table of compares lives in the context's
// kept memory (one per window; not saved with the project).
//
// GUI thread only; allocates.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace mixer {

struct Compare {
    std::vector<std::uint64_t> marked;  // in the channel's insert order
    std::vector<std::size_t> order;     // a permutation of marked's indices
    std::size_t pos = 0;
    bool blind = false;
    // Rebuilds the order: shuffled from `seed` (a clock reading; 0 reads the
    // clock) with the play position at A, or the identity keeping the insert
    // that was playing.
    void reorder(bool shuffle, std::uint64_t seed = 0);
    std::optional<std::uint64_t> playing() const;
};

// "A" to "Z", then "27", "28", ...
std::string position_label(std::size_t p);

// The compare of each channel; a channel compares while it has an entry.
std::map<std::string, Compare>& compares(gui::Context& ctx);
std::string compare_key(const model::Node& node);
Compare* compare_of(gui::Context& ctx, const model::Node& node);

// Only the playing marked insert on (no undo step).
void compare_apply(app::App& a, gui::Context& ctx, const model::Node& node);
void compare_next(app::App& a, gui::Context& ctx, const model::Node& node);
// Marks or unmarks; the marked list follows the channel's order (ids no
// longer on the channel first).
void compare_mark(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert, std::uint64_t seed = 0);
// Blind on (shuffled) or off: switching it off with two or more marked
// writes "Blind compare revealed: A = …, B = …" on the status line.
void compare_blind(app::App& a, gui::Context& ctx, const model::Node& node, bool blind, std::uint64_t seed = 0);
std::string reveal_text(const Compare& c, const model::Channel* ch);
// Whether the strips hide this insert (a marked insert in a blind compare).
bool hidden_in_compare(gui::Context& ctx, const model::Node& node, std::uint64_t insert);

// The compare controls of the insert page: the switch, Next and what plays,
// Blind, an A/B key per insert (unless `row_keys`: the insert list's rows
// carry them) and a hint, flowing over as many lines as the area's width
// needs. The height they took.
float compare_bar(app::App& a, gui::Ui& ui, const gui::Rect& area, const theme::Theme& t, const model::Node& node, bool row_keys = false);

}  // namespace mixer
