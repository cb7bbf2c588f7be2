/*
 * Keeps one list of timed note events in the context's memory and plays it from the frame loop.
 * Starting refills the list and asks for a repaint; a tick sends what is due, keeps the rest and
 * asks for another frame while events remain, so notes go out only as ticks run. The overloads
 * that take the application wrap play_note in a callback; the others leave the sending to their
 * caller.
 */
#include "ui/instruments/audition.hpp"

#include <algorithm>

namespace instrument_ui {

namespace {

gui::Id pending_id() { return gui::Id::root().with("patch-audition"); }

AuditionSend through(app::App& a) {
    return [&a](const AuditionNote& n) { a.play_note(n.track, n.note, n.on ? 96 : 0, n.on); };
}

}  // namespace

std::uint8_t& audition_mode(gui::Context& ctx) { return ctx.data<std::uint8_t>(gui::Id::root().with("patch-audition-mode")); }

const char* audition_caption(std::uint8_t mode) {
    switch (mode) {
        case AuditionChord: return "PLAY: CHORD";
        case AuditionPhrase: return "PLAY: PHRASE";
        default: return "PLAY: OFF";
    }
}

const std::vector<AuditionNote>& pending_audition(gui::Context& ctx) { return ctx.data<std::vector<AuditionNote>>(pending_id()); }

void start_patch_audition(gui::Context& ctx, std::uint64_t track, std::uint8_t mode, const AuditionSend& send) {
    std::vector<AuditionNote>& list = ctx.data<std::vector<AuditionNote>>(pending_id());
    // Every listed off goes out, even where its on has not been sent yet, so clearing the list
    // loses no release.
    for (const AuditionNote& n : list)
        if (!n.on) send(n);
    list.clear();
    const double t0 = ctx.time() + 0.03;
    auto add = [&](double on, double off, std::uint8_t note) {
        // The on is listed before its off, so a late tick that finds both due still sends them in
        // that order.
        list.push_back({on, track, note, true});
        list.push_back({off, track, note, false});
    };
    if (mode == AuditionChord) {
        for (const std::uint8_t n : {48, 55, 60, 64, 67}) add(t0, t0 + 1.4, n);
    } else if (mode == AuditionPhrase) {
        static constexpr std::uint8_t STEPS[] = {48, 55, 60, 64, 67, 64, 60, 55};
        for (int k = 0; k < 8; ++k) add(t0 + 0.16 * k, t0 + 0.16 * k + 0.14, STEPS[k]);
        // The last step ends at 1.12 + 0.14 = 1.26 s, 20 ms before this chord.
        const double t1 = t0 + 1.28;
        for (const std::uint8_t n : {48, 60, 67}) add(t1, t1 + 0.7, n);
    }
    ctx.request_repaint();
}

void tick_patch_audition(gui::Context& ctx, const AuditionSend& send) {
    std::vector<AuditionNote>* list = &ctx.data<std::vector<AuditionNote>>(pending_id());
    if (list->empty()) return;
    const double now = ctx.time();
    std::vector<AuditionNote> later;
    for (const AuditionNote& n : *list) {
        if (n.due <= now) send(n);
        else later.push_back(n);
    }
    if (!later.empty()) ctx.request_repaint_after(0.015);
    *list = std::move(later);
}

void start_patch_audition(app::App& a, gui::Context& ctx, std::uint64_t track, std::uint8_t mode) {
    start_patch_audition(ctx, track, mode, through(a));
}

void tick_patch_audition(app::App& a, gui::Context& ctx) { tick_patch_audition(ctx, through(a)); }

}  // namespace instrument_ui
