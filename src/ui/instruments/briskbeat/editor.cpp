/*
 * Draws one track's drum editor for a frame and carries out what was asked once the layout is
 * done. editor() first ends an expired audition note, reads the transport and works out the pad
 * lights, then lets the header and the module boxes leave their requests in locals such as action,
 * act and audition_pad. After the device is drawn these run in a fixed order: groove action,
 * library act, audition. The audition note sits in a single slot of the context, which audition()
 * fills, tick_audition() empties and audition_note() reads.
 */
#include "ui/instruments/briskbeat/editor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <variant>

#include "instruments/briskbeat/groove.hpp"
#include "instruments/briskbeat/kits.hpp"
#include "instruments/briskbeat/seq.hpp"
#include "ui/instruments/briskbeat/boxes.hpp"
#include "ui/instruments/library.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"

namespace briskbeat_ui {

namespace {

// The sounding audition note: its track, note and when it stops (seconds
// of the toolkit clock).
struct Held {
    bool on = false;
    std::uint64_t track = 0;
    std::uint8_t note = 0;
    double deadline = 0;
};
// The id carries no track, so the whole context shares one slot and an audition on another track
// takes over from this one.
Held& held(gui::Context& ctx) { return ctx.data<Held>(gui::Id::root().with("brisk-audition")); }

gui::Id browse_id(std::uint64_t track) { return gui::Id::root().with("brisk-browse").with(track); }
gui::Id selected_id(std::uint64_t track) { return gui::Id::root().with("brisk-sel").with(track); }

constexpr const char* SAVE_CATEGORIES[17] = {"808",   "909",         "Techno",     "House",        "Trap",   "Hip-Hop",
                                             "Electro", "Minimal",   "Industrial", "Lo-Fi",        "Synthwave",
                                             "Breaks & DnB", "Glitch", "World Percussion", "Experimental", "Cinematic",
                                             "My kits"};

}  // namespace

std::uint32_t frame_seed(double clock_seconds, std::uint64_t track) {
    // The floor at 0 matters because converting a negative double to an unsigned integer is
    // undefined. Only the low 32 bits of the milliseconds are kept, so the value wraps after about
    // 49.7 days; 1.5 s on track 0 gives the seed 1500.
    const auto ms = std::uint32_t(std::uint64_t(std::max(clock_seconds * 1000.0, 0.0)));
    return ms ^ std::uint32_t(std::uint32_t(track) * 0x9E3779B1u);
}

std::array<float, 16> flash_levels(const briskbeat::BriskParams& rec, const Transport& t, const std::array<std::uint64_t, 128>& stamps) {
    std::array<float, 16> level{};
    const float rate = std::max(t.rate, 1.0f);
    if (t.playing) {
        // The window is a quarter second in frames, 12000 at 48000 Hz, the same span over which
        // the light fades to 0.
        const auto q = std::int64_t(rate * 0.25f);
        std::vector<briskbeat::StepHit> hits;
        briskbeat::steps_between(rec, t.position - q, t.position + 1, hits, t.tempo, rate);
        for (const auto& h : hits)
            if (h.pad < 16) {
                // A hit ahead of the position counts as age 0 and lights fully. At 48000 Hz a hit
                // 3000 frames old gives 1 - 3000 / 12000 = 0.75.
                const float age = float(std::max<std::int64_t>(t.position - h.frame, 0));
                level[h.pad] = std::max(level[h.pad], 1.0f - age / (rate * 0.25f));
            }
    }
    for (std::size_t j = 0; j < 16; ++j) {
        // Pad j answers to the base note plus j, wrapped to eight bits: a base of 250 would put
        // pad 10 on note 4. Sums from 128 to 255 have no stamp and are skipped.
        const std::size_t note = (std::size_t(rec.base_note) + j) & 0xFF;
        if (note >= stamps.size() || stamps[note] == 0) continue;
        const std::uint64_t at = stamps[note] - 1;
        // Clock and stamps are loaded separately, so a stamp can be newer than the clock. Unsigned
        // subtraction would then wrap to a huge age, hence the comparison.
        const float age = t.clock > at ? float(t.clock - at) : 0.0f;
        level[j] = std::max(level[j], 1.0f - 4.0f * age / rate);
    }
    for (float& l : level) l = std::clamp(l, 0.0f, 1.0f);
    return level;
}

std::optional<std::int64_t> current_step(const briskbeat::BriskParams& rec, const Transport& t) {
    if (!t.playing) return std::nullopt;
    // Frames per step are beats per step times seconds per beat times the frame rate: a quarter
    // beat at 120 BPM and 48000 Hz is 6000 frames. The rate index is capped at 3 and the tempo
    // held at 1 or more.
    const double step = briskbeat::step_beats(std::min<std::uint8_t>(rec.seq.rate, 3)) * 60.0 / std::max(t.tempo, 1.0) * double(t.rate);
    // Written as a negated test so that a NaN length ends here too, along with zero and negative
    // ones, before the division.
    if (!(step > 0)) return std::nullopt;
    // The count runs from the song's start and does not wrap at the pattern's end: position 13000
    // with steps of 6000 frames gives 2.
    return std::int64_t(std::floor(double(std::max<std::int64_t>(t.position, 0)) / step));
}

bool apply_action(briskbeat::BriskParams& rec, EditorAction action, std::uint32_t seed) {
    switch (action) {
        case EditorAction::NewGroove: briskbeat::new_groove(rec, seed); return true;
        case EditorAction::RandomKit:
            // Each pad's seed is moved by a multiple of a constant, so the pads do not all start
            // from the frame's one seed; pad 2 gets seed + 15838.
            for (std::size_t i = 0; i < rec.pads.size(); ++i) briskbeat::randomize_pad(rec.pads[i], seed + 7919u * std::uint32_t(i));
            return true;
        case EditorAction::MutateKit:
            for (std::size_t i = 0; i < rec.pads.size(); ++i)
                briskbeat::mutate_pad(rec.pads[i], seed + 104729u * std::uint32_t(i), 0.2f);
            return true;
        case EditorAction::ToggleSequencer: rec.seq.on = !rec.seq.on; return true;
        // Placing a pattern needs the app, the track and the transport, which are not passed in
        // here, so editor() does it itself.
        case EditorAction::PlacePattern:
        case EditorAction::None: return false;
    }
    return false;
}

void audition(app::App& a, gui::Context& ctx, std::uint64_t track, std::uint8_t note) {
    Held& h = held(ctx);
    if (!h.on || h.track != track || h.note != note) {
        // The note-off goes to the stored track, which may differ from the one now asked for.
        if (h.on) a.play_note(h.track, h.note, 0, false);
        a.play_note(track, note, 110, true);
        h = {true, track, note, 0};
    }
    // A repeated note lands here without a second note-on and merely gets a later deadline. The
    // repaint is asked for 0.01 s past the deadline, so that frame finds the time already up.
    h.deadline = ctx.time() + 0.25;
    ctx.request_repaint_after(0.26);
}

void tick_audition(app::App& a, gui::Context& ctx) {
    Held& h = held(ctx);
    if (!h.on || ctx.time() < h.deadline) return;
    a.play_note(h.track, h.note, 0, false);
    h.on = false;
}

std::optional<std::pair<std::uint64_t, std::uint8_t>> audition_note(gui::Context& ctx) {
    const Held& h = held(ctx);
    if (!h.on) return std::nullopt;
    return std::pair{h.track, h.note};
}

void editor(app::App& a, gui::Ui& ui, briskbeat::BriskParams& rec, std::uint64_t track, bool& live, bool& commit) {
    gui::Context& ctx = ui.ctx();
    tick_audition(a, ctx);
    // Comes before everything else that reads the record, so the edited mark, the lights and the
    // boxes work from the same values.
    rec.sane();
    const auto& factory = briskbeat_presets::presets();
    const std::string folder = kit_folder();
    const patchlib::Lib lib = kit_list(factory, folder);
    const bool is_edited = edited(rec, factory, folder);
    bool browse = std::getenv("TDL_LIBBROWSE") != nullptr;
    // The stored flag wins over the environment variable. As it is written at the end of each
    // frame, the variable decides only the first one.
    if (const bool* b = ctx.find<bool>(browse_id(track))) browse = *b;
    std::size_t selected = 0;
    if (const std::size_t* s = ctx.find<std::size_t>(selected_id(track))) selected = std::min<std::size_t>(*s, 15);
    const std::uint32_t seed = frame_seed(ctx.time(), track);
    const std::string key = rec.preset;
    const std::string shown = shown_name(key);

    engine::Shared& sh = *a.shared;
    sh.observed_track.store(track, std::memory_order_relaxed);
    Transport t;
    t.playing = sh.playing.load(std::memory_order_relaxed);
    t.position = sh.position.load(std::memory_order_relaxed);
    t.clock = sh.rendered.load(std::memory_order_relaxed);
    t.rate = float(std::max<std::uint32_t>(a.project.sample_rate, 1));
    t.tempo = a.project.bpm;
    std::array<std::uint64_t, 128> stamps{};
    for (std::size_t n = 0; n < 128; ++n) stamps[n] = sh.note_stamps[n].load(std::memory_order_relaxed);
    const std::array<float, 16> flash = flash_levels(rec, t, stamps);
    // Asks for about 33 frames a second while the song plays or a light still fades; otherwise no
    // repaint is asked for here.
    if (t.playing || std::any_of(flash.begin(), flash.end(), [](float l) { return l > 0; })) ctx.request_repaint_after(0.03);

    EditorAction action = EditorAction::None;
    instrument_ui::LibAct act;
    std::optional<std::size_t> audition_pad;
    Frame f{a, rec, track, ACCENT, selected, seed, flash, audition_pad, live, commit};
    f.tempo = t.tempo;
    f.sample_rate = t.rate;
    f.play_step = current_step(rec, t);

    const auto header = [&](gui::Ui& h) {
        const instrument_ui::LibAct bar = instrument_ui::lib_bar(h, track, lib, key, shown, is_edited, browse,
                                                                 std::span<const char* const>(SAVE_CATEGORIES), shown);
        if (!std::holds_alternative<std::monostate>(bar)) act = bar;
        h.add_space(12);
        h.vertical([&](gui::Ui& block) {
            block.style().spacing = {4, 4};
            struct Key {
                const char* caption;
                bool lit;
                const char* tip;
                EditorAction does;
            };
            const Key rows[2][2] = {{{"NEW GROOVE", false, "A new pattern, written for each pad's role", EditorAction::NewGroove},
                                     {"RANDOM KIT", false, "Every pad a new sound (models kept)", EditorAction::RandomKit}},
                                    {{"MUTATE KIT", false, "Every pad nudged a little", EditorAction::MutateKit},
                                     {rec.seq.on ? "SEQ ON" : "SEQ OFF", rec.seq.on,
                                      "The sequencer plays with the song; off, only notes play the pads", EditorAction::ToggleSequencer}}};
            for (const auto& row : rows)
                block.horizontal([&](gui::Ui& r) {
                    r.style().spacing = {4, 4};
                    for (const Key& k : row) {
                        const gui::Response resp = instrument_ui::small_key(r, k.caption, k.lit, 84);
                        ctx.hover_text(resp, k.tip);
                        // Only noted here. The record changes after the device is drawn, so a
                        // groove key never alters the kit halfway through a frame.
                        if (resp.clicked) action = k.does;
                    }
                });
        });
    };
    const device::Header head{"B", "BRISKBEAT", "synth drum machine", ACCENT, {}, header};

    device::device(ui, head, [&](gui::Ui& body) {
        if (browse) {
            // The popup's state outlives the frame, so without this a popup left open would come
            // back when the browser closes.
            popup(ctx, track).kind = Popup::Kind::None;
            // The browser takes the same area as the boxes: heights of 300, 218, 268 and 178 with
            // three gaps of 8 make 988.
            const instrument_ui::LibPick pick = instrument_ui::lib_browser(body, track, lib, key, delete_kit, 1300, 988);
            if (pick.key) act = instrument_ui::LibLoad{*pick.key};
            if (pick.close) browse = false;
            return;
        }
        under_popup(f, body, [&] {
            body.style().spacing = {8, 8};
            const std::string n = std::to_string(selected + 1);
            const std::string pad_title = "PAD " + n + " \xC2\xB7 " + pad_name(rec.pads[selected]);
            const auto box = [&](gui::Ui& row, std::string_view title, float w, float h, void (*fn)(Frame&, gui::Ui&, gui::Ui&)) {
                device::module(row, title, ACCENT, w, h, [&](gui::Ui& hd, gui::Ui& b) { fn(f, hd, b); });
            };
            // The widths in a row and its gaps of 8 add up to 1300: here 359.333 + 702.667 + 222 +
            // 16. Widening one box means narrowing another.
            body.horizontal([&](gui::Ui& row) {
                row.style().spacing.x = 8;
                box(row, "PADS", 359.333f, 300, pads_box);
                box(row, pad_title, 702.667f, 300, pad_box);
                box(row, "SOUND", 222, 300, sound_box);
            });
            body.horizontal([&](gui::Ui& row) {
                row.style().spacing.x = 8;
                box(row, "CHARACTER \xC2\xB7 PAD " + n, 716, 218, character_box);
                box(row, "SENDS \xC2\xB7 PAD " + n, 576, 218, sends_box);
            });
            // Drawn without the box helper because sequencer_box() takes its height as a fourth
            // argument.
            device::module(body, "SEQUENCER", ACCENT, 1300, 268, [&](gui::Ui& hd, gui::Ui& b) { sequencer_box(f, hd, b, 268); });
            body.horizontal([&](gui::Ui& row) {
                row.style().spacing.x = 8;
                box(row, "GROOVE", 247.75f, 178, groove_box);
                box(row, "MACROS", 325, 178, macros_box);
                box(row, "MASTER", 711.25f, 178, master_box);
            });
        });
    });

    ctx.data<bool>(browse_id(track)) = browse;
    ctx.data<std::size_t>(selected_id(track)) = selected;

    // A placement asked for by a box overrides a groove key clicked in the same frame.
    if (f.place_pattern) action = EditorAction::PlacePattern;
    if (action == EditorAction::PlacePattern) {
        briskbeat::Pattern pat = briskbeat::pattern(rec, t.tempo, t.rate);
        a.place_pattern(track, false, 0, a.locator, std::move(pat.notes), pat.length);
        // The pattern now stands in the song as notes; with the sequencer left on, both would play
        // the pads.
        rec.seq.on = false;
        commit = true;
    } else if (apply_action(rec, action, seed)) {
        commit = true;
    }

    if (const auto* l = std::get_if<instrument_ui::LibLoad>(&act)) {
        if (load_into(rec, l->key, factory, folder)) commit = true;
    } else if (std::holds_alternative<instrument_ui::LibRevert>(act)) {
        // A copy, because load_into() writes to the record that holds this string.
        const std::string own = rec.preset;
        if (load_into(rec, own, factory, folder)) commit = true;
    } else if (const auto* s = std::get_if<instrument_ui::LibSave>(&act)) {
        const Saved saved = save_kit(rec, s->name, s->category, folder);
        // The status is shown for a failed save too, but only a successful one counts as a
        // finished edit.
        a.status = saved.status;
        if (saved.ok) commit = true;
    }

    // Runs last, so the base note is the one left by any action or load above. The cast wraps the
    // sum to eight bits, matching the pad mapping in flash_levels().
    if (audition_pad) audition(a, ctx, track, std::uint8_t(rec.base_note + *audition_pad));
}

}  // namespace briskbeat_ui
