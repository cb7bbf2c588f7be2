/*
 * Turns the newest MIDI program and control changes into patch steps, then works out which live
 * tracks may rest. Each MIDI word carries a count, and a count that differs from the last tick's
 * marks a new message, so several arriving between two ticks act as one, the last.
 */
#include "app/live_tick.hpp"

#include <algorithm>

#include "app/router.hpp"
#include "edit/live_cmd.hpp"

namespace live {

std::vector<std::uint64_t> resting(const LiveSet& s, std::map<std::uint64_t, double>& deadlines,
                                   const std::vector<std::pair<std::uint64_t, std::uint32_t>>& held, double now) {
    std::vector<std::uint64_t> current, all, out;
    if (s.current)
        if (const LivePatch* p = patch(s, *s.current))
            for (const Layer& l : p->layers) current.push_back(l.track);
    for (const LivePatch& p : s.patches)
        for (const Layer& l : p.layers) all.push_back(l.track);
    std::sort(all.begin(), all.end());
    // The binary search below needs the sorted order, and unique gives a track played by several
    // layers a single turn.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    auto in = [](const std::vector<std::uint64_t>& v, std::uint64_t t) { return std::find(v.begin(), v.end(), t) != v.end(); };
    // Dropping a current track's deadline gives it the full wait again when it next leaves the
    // patch.
    std::erase_if(deadlines, [&](const auto& e) { return !std::binary_search(all.begin(), all.end(), e.first) || in(current, e.first); });
    for (const std::uint64_t t : all) {
        if (in(current, t)) continue;
        // An existing deadline is kept. A track that leaves at 5 s may rest at 15; a note last
        // seen held at 12 moves that to 22.
        auto [it, fresh] = deadlines.try_emplace(t, now + REST_AFTER);
        const bool holding = std::any_of(held.begin(), held.end(), [&](const auto& h) { return h.first == t && h.second > 0; });
        if (holding) it->second = now + REST_AFTER;
        if (now >= it->second) out.push_back(t);
    }
    return out;
}

void tick(app::App& a, double now) {
    State& st = ST;
    // the last program change before this frame, counted also while off
    const std::uint32_t word = PROGRAM.load();
    const std::uint32_t count = word >> 8;
    const bool program = count != st.last_program;
    // Taken over even while off, so that switching on does not replay an old change.
    st.last_program = count;
    if (program && st.on && word > 255) program_change(a.session, static_cast<std::uint8_t>(word & 0x7F));

    // the footswitches: the last control change before this frame, pressed
    const std::uint64_t cc = a.midi->learned_cc.load();
    const auto cc_count = static_cast<std::uint32_t>(cc & 0xFFFFFFFFu);
    const std::uint32_t prev = st.last_cc;
    st.last_cc = cc_count;
    const auto value = static_cast<std::uint8_t>(cc >> 32), number = static_cast<std::uint8_t>(cc >> 40);
    // Values from 64 up count as a press, so letting go of the switch does not step again.
    if (st.on && cc_count != 0 && cc_count != prev && value >= 64 && number != 0) {
        const LiveSet& ls = a.project.live;
        if (number == ls.next_cc) step(a.session, +1);
        else if (number == ls.prev_cc) step(a.session, -1);
    }

    // Stays empty while off, so switching off sends the engine one empty list if tracks were
    // resting.
    std::vector<std::uint64_t> rest;
    if (st.on) rest = resting(a.project.live, st.rest_deadlines, held_counts(), now);
    else st.rest_deadlines.clear();
    if (rest != st.resting) {
        st.resting = rest;
        if (a.audio) a.audio->commands.send(engine::cmd::Parked{std::move(rest)});
    }
}

}  // namespace live
