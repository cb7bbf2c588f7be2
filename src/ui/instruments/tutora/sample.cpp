// The Tutora editor's sampling view: the setup of a guided recording
// session (profiles, plan, unfinished sessions) and the running session
// (instruction, meter, keys, tips and the takes).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "au/external.hpp"
#include "audio/record.hpp"
#include "capture/capture.hpp"
#include "capture/run.hpp"
#include "soundfont/text.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/instruments/tutora/editor.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"

namespace tutora_ui {

namespace fs = std::filesystem;
namespace cap = tutora_capture;
using gui::Rect;
using gui::Rgba;

namespace {

// With skins switched off, both colours come from the device's own text colours, so the view stays
// readable without a skin.
Rgba print_colour() { return skin::ON ? skin::current().print : device::bright_text(); }
Rgba caption_colour() { return skin::ON ? skin::alpha(skin::current().faint_print, 170) : device::dim_text(); }

// The strip is claimed first and the text is then drawn centred in it and clipped to it, so a text
// wider than the box is cut at the edge instead of running into the neighbouring module.
void say(gui::Ui& ui, std::string_view text, float size, Rgba colour, float height = 16) {
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    const Rect r = ui.allocate_space({ui.available().x, height});
    studio::text({cv.painter.with_clip(r), cv.ctx, cv.theme}, {r.min.x, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center},
                 text, "proportional", size, colour);
}

// Splits at line breaks first and wraps each piece to the width still available, handing the lines
// to say(). The loop runs while `at` is at most the size, so a text ending in a break still passes
// its empty last piece to wrap(); `end + 1` then steps past the size and ends the loop.
void paragraph(gui::Ui& ui, std::string_view text, float size, Rgba colour) {
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        for (const std::string& l : wrap(ui.ctx(), text.substr(at, end - at), "proportional", size, ui.available().x)) say(ui, l, size, colour, size + 5);
        at = end + 1;
    }
}

// Reads a take count for the demonstration session from the environment, such as "12" or "+12".
// Unset, empty or non-digit values give nullopt, which leaves the demo off. "0" is a valid count
// and starts a demo with no takes recorded.
std::optional<unsigned> demo_count() {
    const char* v = std::getenv("TDL_TSESSION");
    if (!v) return std::nullopt;
    std::string_view s(v);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // Six digits at most, so the sum below stops at 999999 and cannot overflow.
    if (s.empty() || s.size() > 6) return std::nullopt;
    unsigned n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + unsigned(c - '0');
    }
    return n;
}

// True when `seconds` have passed since it last was (or it never was) under `id`.
bool due(gui::Context& ctx, gui::Id id, double seconds) {
    // The time of the last run lives in the context under `id`, so callers that pass the same id
    // share one timer. A fresh entry is 0, which counts as never.
    double& last = ctx.data<double>(id);
    if (last > 0 && ctx.time() - last < seconds) return false;
    // A first run at time 0 would store 0 and look like "never" on the next call; the tiny minimum
    // prevents that.
    last = std::max(ctx.time(), 1e-9);
    return true;
}

// ------------------------------------------------------------ setup

void profile_cards(gui::Ui& b, cap::Settings& set) {
    // Five cards share the width with four gaps between them: 524 wide gives (524 - 24) / 5 = 100
    // per card.
    const float gap = 6, per_row = 5, width = (b.available().x - gap * (per_row - 1)) / per_row;
    const Rgba accent = skin::current().accent, screen = skin::current().screen;
    for (std::size_t row = 0; row * std::size_t(per_row) < cap::PROFILES.size(); ++row)
        b.horizontal([&](gui::Ui& r) {
            r.style().spacing.x = gap;
            for (std::size_t i = 0; i < std::size_t(per_row); ++i) {
                const std::size_t e = row * std::size_t(per_row) + i;
                if (e > 9) break;
                const cap::Profile& p = cap::PROFILES[e];
                const gui::Response card = r.allocate(device::key(0, "tutora-card", std::uint64_t(e)), {width, 104}, gui::Sense::Click);
                const studio::Canvas well = instrument_ui::panel_canvas(r);
                skin::well(well, card.rect, 4);
                // The texts get a clip two points inside the card, while the frame and the hover
                // tint below use the unclipped painter so that they reach its edge.
                const studio::Canvas cv{r.painter().with_clip(card.rect.shrink(2)), r.ctx(), well.theme};
                const bool current = set.profile == e;
                if (current) r.painter().rect_stroke(card.rect, gui::Corners::same(4), {2, accent});
                else if (card.hovered) r.painter().rect_filled(card.rect, gui::Corners::same(4), {255, 255, 255, 8});
                studio::text(cv, {card.rect.min.x + 10, card.rect.min.y + 14}, {studio::HAlign::Left, studio::VAlign::Center},
                             studio::fit(r.ctx(), p.name, "proportional", 12.5f, width - 20), "proportional", 12.5f, skin::lerp(screen, {255, 255, 255, 255}, current ? 0.45f : 0.2f));
                float y = card.rect.min.y + 28;
                for (const std::string& l : wrap(r.ctx(), p.about, "proportional", 9.5f, width - 20)) {
                    // Lines start at 28 and advance by 13, and one may not start beyond 96 in a
                    // card 104 high. So six fit (28 to 93) and the rest of a longer description is
                    // dropped.
                    if (y > card.rect.max.y - 8) break;
                    studio::text(cv, {card.rect.min.x + 10, y}, {studio::HAlign::Left, studio::VAlign::Top}, l, "proportional", 9.5f,
                                 skin::alpha(screen, 170));
                    y += 13;
                }
                // A click on the card already chosen is ignored, because picking a profile again
                // would throw away the changes made in the plan. Cards drawn after this one
                // already compare with the new profile.
                if (card.clicked && !current) set = pick_profile(set, e);
            }
        });
}

// Minutes the steps still without a take will need, roughly: a sustained
// note about half its longest time, a release or a noise a few seconds.
double minutes_left(const cap::Settings& set, const std::vector<cap::Step>& steps) {
    // A synth played over MIDI is held for the set hold time, which is added to the estimate of
    // its sustained notes.
    const bool self_played = cap::is_synth(set.prof().kind) && !set.midi_out.empty();
    double left = 0;
    for (const cap::Step& st : steps) {
        if (st.file) continue;
        // With a longest time of 20 s a sustained note counts 9 + 1.5 = 10.5 s, or 13.5 s when
        // played over MIDI with a hold of 3 s. Eighty of the latter come to 18 minutes.
        if (st.part.kind == cap::PartKind::Sustain || st.part.kind == cap::PartKind::PedalDown)
            left += std::min(set.max_secs * 0.45, double(set.max_secs)) + 1.5 + (self_played ? set.hold : 0.0);
        else if (st.part.kind == cap::PartKind::Release) left += set.hold + 2.5;
        else left += 2.5;
    }
    return left / 60;
}

// Draws the profile cards before planning, so a card clicked in this pass already shows in the
// summary below. The box starts nothing itself: it reports through `close` and `start`, and
// sample_view() acts on them once both boxes are drawn.
void setup_box(gui::Ui& hd, gui::Ui& b, bool& close, cap::Settings& set, float rate, std::optional<cap::Session>& start) {
    if (instrument_ui::small_key(hd, "CLOSE", false, 52).clicked) close = true;
    paragraph(b, "Choose what you are sampling. Tutora plans the session the way sample libraries are made and tells you what to play, "
                 "one take at a time.",
              11, print_colour());
    profile_cards(b, set);
    // the session the settings plan
    const std::vector<cap::Step> plan = cap::plan(set);
    std::vector<std::string> lines;
    const std::size_t notes = set.notes(set.step).size();
    // The two ends of the range can be set in either order, so the lower one is looked up here
    // instead of trusting `lo` to be it.
    std::string first = std::to_string(notes) + " notes from " + instrument_ui::note_name(std::min(set.lo, set.hi)) + " to " +
                        instrument_ui::note_name(std::max(set.lo, set.hi)) + ", " + std::to_string(set.layers) + " dynamic" +
                        (set.layers == 1 ? "" : "s");
    if (set.rr >= 2) first += ", " + std::to_string(set.rr) + " takes of each (round robins)";
    lines.push_back(first);
    const auto arts = set.prof().arts();
    // A single articulation needs no line, and a synth played over MIDI gets none either.
    if (arts.size() > 1 && !(cap::is_synth(set.prof().kind) && !set.midi_out.empty())) {
        std::string l = "Articulations: ";
        for (std::size_t i = 0; i < arts.size(); ++i) l += (i ? ", " : "") + std::string(arts[i]);
        lines.push_back(l + " (keyswitches below the instrument)");
    }
    auto count = [&](auto pred) { return std::size_t(std::count_if(plan.begin(), plan.end(), pred)); };
    // Each of these lines appears when the plan holds at least one such step, so the summary
    // follows the plan itself and not the switches that shaped it.
    if (const auto n = count([](const cap::Step& st) { return st.part.kind == cap::PartKind::Release; }))
        lines.push_back(std::to_string(n) + " release samples: the sound of letting go");
    if (const auto n = count([](const cap::Step& st) { return st.part.kind == cap::PartKind::PedalDown; }))
        lines.push_back(std::to_string(n) + " pedal-down notes: the strings ringing in sympathy");
    if (const auto n = count([](const cap::Step& st) { return st.part.is_noise(); })) {
        const cap::Kind k = set.prof().kind;
        lines.push_back(std::to_string(n) + " noises (" +
                        (k == cap::Kind::Piano ? "pedal down and up" : k == cap::Kind::ElectricGuitar ? "fret noise, pick scrapes" : "fret squeaks, body knocks") +
                        ")");
    }
    lines.push_back(std::to_string(plan.size()) + " takes in all, about " + std::to_string(std::lround(minutes_left(set, plan))) +
                    " minutes. You can stop and continue later.");
    b.add_space(0);
    // The height follows the lines: four of them give 4 * 15 + 20 = 80, with the last one centred
    // at 24 + 45 = 69.
    const Rect well = b.allocate_space({b.available().x, float(lines.size()) * 15 + 20});
    const studio::Canvas cv = instrument_ui::panel_canvas(b);
    const Rgba print = skin::current().screen;
    skin::well(cv, well, 4);
    const studio::Anchor lc{studio::HAlign::Left, studio::VAlign::Center};
    studio::text(cv, {well.min.x + 10, well.min.y + 10}, lc, "THE SESSION", "proportional", 8, skin::alpha(print, 140));
    for (std::size_t i = 0; i < lines.size(); ++i)
        studio::text({cv.painter.with_clip(well), cv.ctx, cv.theme}, {well.min.x + 10, well.min.y + 24 + 15 * float(i)}, lc, lines[i],
                     "proportional", 11, skin::lerp(print, {255, 255, 255, 255}, 0.2f));
    // the sessions on disk, read again every two seconds rather than every frame
    gui::Context& ctx = b.ctx();
    // The list is kept under the root id and not under a track, so the tracks share one copy and
    // one two-second timer.
    auto& stored = ctx.data<std::vector<cap::Stored>>(gui::Id::root().with("tutora-unfinished"));
    if (due(ctx, gui::Id::root().with("tutora-unfinished-read"), 2.0)) stored = cap::unfinished(library_dir());
    if (stored.empty()) return;
    b.add_space(4);
    say(b, "CONTINUE A SESSION", 8.5f, caption_colour());
    // At most four sessions are offered, the first four in the order unfinished() returns them.
    for (std::size_t i = 0; i < std::min<std::size_t>(stored.size(), 4); ++i)
        b.horizontal([&](gui::Ui& r) {
            r.style().spacing.x = 8;
            // A session that cannot be loaded leaves `start` empty, and the setup stays on screen
            // as it was.
            if (instrument_ui::small_key(r, "CONTINUE", false, 70).clicked)
                if (auto s = cap::Session::load(stored[i].folder, rate)) start = std::move(*s);
            say(r, stored[i].name + "  ·  " + std::to_string(stored[i].done) + " of " + std::to_string(stored[i].total) + " takes", 11,
                print_colour(), 22);
        });
}

// Edits `set` in place. The steppers work on wider local copies and write back on a change, since
// the settings keep these numbers in single bytes.
void plan_box(gui::Ui& b, cap::Settings& set, std::uint64_t track, const std::optional<std::string>& input_message, float rate,
              std::optional<cap::Session>& start) {
    gui::Context& ctx = b.ctx();
    const Rgba accent = ACCENT;
    say(b, "INSTRUMENT NAME", 8.5f, caption_colour());
    instrument_ui::line_field(b, device::key(track, "sname"), set.name, "Name of the instrument", b.available().x, 13);
    say(b, "WHO PLAYS", 8.5f, caption_colour());
    // An empty output name is what "you play" means throughout this view; there is no separate
    // flag for it.
    const bool midi = !set.midi_out.empty();
    const auto who = device::segmented_index(
        b, device::key(track, "src"), std::size_t(midi ? 1 : 0), 2, [](std::size_t i) { return std::string(i ? "TUTORA OVER MIDI" : "YOU PLAY"); },
        nullptr, accent, b.available().x);
    if (who && *who == 0) set.midi_out.clear();
    // Right after the click on MIDI the name is still empty, so the click itself has to open this
    // part. A click on "YOU PLAY" closes it at once, as `who` then holds 0 even though `midi` was
    // read as true.
    if ((who && *who == 1) || (!who && midi)) {
        auto& outs = ctx.data<std::vector<std::string>>(gui::Id::root().with("tutora-midi-outs"));
        if (due(ctx, gui::Id::root().with("tutora-midi-outs-read"), 2.0)) outs = external::outputs();
        // The name must not stay empty, or the next frame would fall back to "YOU PLAY". With no
        // output found a placeholder text keeps the choice.
        if (set.midi_out.empty()) set.midi_out = outs.empty() ? std::string("(no MIDI output)") : outs.front();
        b.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 6;
            // the outputs in a drop-down; one that is gone still shows its name
            std::size_t at = outs.size();
            for (std::size_t i = 0; i < outs.size(); ++i)
                if (outs[i] == set.midi_out) at = i;
            // An index equal to the size stands for "not in the list", and the stored name is then
            // passed as the text to show. The 92 kept free is the channel stepper's 86 plus the
            // gap of 6.
            if (const auto pick = device::chooser(row, device::key(track, "mout"), at, outs, std::max(row.available().x - 92, 60.0f),
                                                  20.0f, at < outs.size() ? std::string() : set.midi_out))
                set.midi_out = outs[*pick];
            std::int32_t ch = set.channel;
            if (device::stepper(row, device::key(track, "mch"), ch, 1, 16, device::labels::midi_channel, 86))
                set.channel = std::uint8_t(ch);
        });
    }
    say(b, "INPUT", 8.5f, caption_colour());
    b.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        // Inputs are shown from 1 and stored from 0: a stepper reading 3 is stored as 2.
        std::int32_t in = set.left + 1;
        if (device::stepper(row, device::key(track, "inl"), in, 1, 8, device::labels::audio_input, 86)) {
            set.left = std::uint8_t(in - 1);
            // A stereo pair is two neighbouring inputs, so the right one moves along with the
            // left: input 3 gives left 2 and right 3. An empty `right` means mono and stays empty.
            if (set.right) set.right = std::uint8_t(set.left + 1);
        }
        bool stereo = set.right.has_value();
        if (device::toggle(row, device::key(track, "stereo"), stereo, "Stereo pair", accent))
            set.right = stereo ? std::optional<std::uint8_t>(std::uint8_t(set.left + 1)) : std::nullopt;
    });
    say(b, "RANGE AND DETAIL", 8.5f, caption_colour());
    const cap::Kind kind = set.prof().kind;
    b.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 6;
        // Neither end limits the other, so `lo` may end up above `hi`. Code that needs an order
        // takes the minimum and maximum, as the summary and the map of takes do.
        std::int32_t lo = set.lo, hi = set.hi;
        if (device::stepper(row, device::key(track, "lo"), lo, 0, 127, device::labels::range_start, 110))
            set.lo = std::uint8_t(lo);
        if (device::stepper(row, device::key(track, "hi"), hi, 0, 127, device::labels::range_end, 110))
            set.hi = std::uint8_t(hi);
    });
    b.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 6;
        std::int32_t step = set.step, layers = set.layers;
        if (device::stepper(row, device::key(track, "step"), step, 1, 12, device::labels::note_spacing, 110))
            set.step = std::uint8_t(step);
        if (device::stepper(row, device::key(track, "layers"), layers, 1, 8, device::labels::dynamics, 110))
            set.layers = std::uint8_t(layers);
    });
    if (std::int32_t rr = set.rr; instrument_ui::round_robin_stepper(b, track, rr)) set.rr = std::uint8_t(rr);
    // the extra takes the kind of instrument has, in rows that wrap at the body's width
    struct Switch {
        const char* id;
        // A reference into the settings, so the toggle drawn later writes straight to the field.
        // The list is rebuilt on each pass and must not outlive `set`.
        bool& value;
        const char* label;
    };
    std::vector<Switch> switches;
    if (kind != cap::Kind::StringsWinds && !cap::is_synth(kind)) switches.push_back({"rel", set.release, "Release samples"});
    if (kind == cap::Kind::Piano) switches.push_back({"ped", set.pedal_layer, "Pedal-down layer"});
    if (kind == cap::Kind::Piano || cap::is_guitar(kind)) switches.push_back({"noi", set.noises, "Noises"});
    constexpr float SWITCH_GAP = 10;
    // Fills one row after another. A row takes its first switch whatever its width, so the loop
    // moves on even in a box narrower than a single switch.
    for (std::size_t at = 0; at < switches.size();) {
        std::size_t end = at + 1;
        for (float used = device::toggle_width(ctx, switches[at].label); end < switches.size(); ++end) {
            // Widths of 100, 120 and 80 in a box of 250: 100 + 10 + 120 = 230 fits, another 10 +
            // 80 makes 320 and does not, so the third switch starts the next row.
            used += SWITCH_GAP + device::toggle_width(ctx, switches[end].label);
            if (used > b.available().x) break;
        }
        b.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = SWITCH_GAP;
            for (std::size_t i = at; i < end; ++i)
                device::toggle(row, device::key(track, switches[i].id), switches[i].value, switches[i].label, accent);
        });
        at = end;
    }
    bool moved = false, ended = false;
    float hold = set.hold, longest = set.max_secs;
    device::dials(b, device::key(track, "times"), accent, moved, ended,
                  {{"Hold", hold, instrument_ui::secs, 0.3f, 8, set.prof().hold}, {"Longest", longest, instrument_ui::secs, 2, 60, set.prof().max_secs}});
    // Written back whether or not a dial moved; untouched dials simply return the values they were
    // given.
    set.hold = hold;
    set.max_secs = longest;
    paragraph(b, cap::is_synth(kind) && !set.midi_out.empty()
                     ? "Before starting: the synth set to the sound, its output into the input above, nothing else making a noise."
                     : "Before starting: the microphone placed and the input gain set so the loudest note peaks around -6 dB. Then the room "
                       "is listened to for a moment: keep quiet.",
              9.5f, caption_colour());
    if (input_message) paragraph(b, *input_message, 10, theme::rgba(device::plain_theme().error));
    b.add_space(4);
    // The folder name is asked for on the click and not while drawing. The finished session goes
    // to `start`; sample_view() saves and runs it.
    if (instrument_ui::small_key(b, "START SESSION", true, 120).clicked)
        start = cap::Session::make(set, cap::plan(set), cap::new_folder(library_dir(), set.name), rate);
}

// ------------------------------------------------------------ recording

struct Acts {
    // The buttons only note what was pressed. sample_view() carries it out after drawing, so the
    // steps and the position stay the same while a frame is being drawn.
    bool stop = false, build = false;
    SessionActs keys;
};

// What a step records, as the screen names it.
std::string step_tag(const cap::Session& s, const cap::Step& st) {
    switch (st.part.kind) {
        case cap::PartKind::Sustain: {
            const auto names = s.set.prof().arts();
            // The index is checked against the profile's names, so a profile without articulations
            // falls through to plain "SUSTAIN".
            if (st.part.articulation < names.size()) {
                std::string t = names[st.part.articulation];
                // toupper() is undefined for negative values, which a plain char can hold for
                // bytes above 127, hence the cast.
                for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
                return t;
            }
            return "SUSTAIN";
        }
        case cap::PartKind::PedalDown: return "PEDAL DOWN";
        case cap::PartKind::Release: return "RELEASE";
        default: return "NOISES";
    }
}

// Maps -60 to 0 dB onto 0 to 1 and clamps what lies outside. A level of 0.1 is -20 dB and lands at
// 40 / 60 = 0.67. The lower limit keeps the logarithm away from zero.
float meter_position(float x) { return std::clamp((20 * std::log10(std::max(x, 0.000001f)) + 60) / 60, 0.0f, 1.0f); }

// Whole decibels with a sign: a level that rounds to 0 dB reads "+0".
std::string signed_db(float x) {
    // Silence is held at 0.000001 and so reads -120. A level of 0.97 is about -0.26 dB and rounds
    // to 0.
    const long db = std::lround(20 * std::log10(std::max(x, 0.000001f)));
    return (db < 0 ? "" : "+") + std::to_string(db);
}

// Draws the running session and collects the header keys in `acts` without changing the session.
// The caller must hold the session lock, and passes `steps` and `current` as read under that lock.
void sampling_box(gui::Ui& hd, gui::Ui& b, cap::Session& s, std::size_t steps, std::size_t current, float level, bool clipped,
                  cap::Live& live, Acts& acts) {
    gui::Context& ctx = hd.ctx();
    hd.style().spacing.x = 4;
    auto key = [&](const char* label, bool lit, float width, const char* hint) {
        const gui::Response r = instrument_ui::small_key(hd, label, lit, width);
        if (hint) ctx.hover_text(r, hint);
        return r.clicked;
    };
    const bool paused = s.phase.name == cap::Phase::Paused, done_all = s.phase.name == cap::Phase::Done;
    if (key("STOP", false, 46, "Stop; the session is kept and can be continued")) acts.stop = true;
    if (key("BUILD", done_all, 52, "Make the instrument from the takes so far")) acts.build = true;
    if (key("SKIP", false, 40, nullptr)) acts.keys.skip = true;
    if (key("RETAKE", false, 52, "Record the last take again")) acts.keys.retake = true;
    if (key("BACK", false, 40, nullptr)) acts.keys.back = true;
    if (key(paused ? "RESUME" : "PAUSE", paused, 56, nullptr))
        acts.keys.pause = paused ? SessionActs::Pause::Resume : SessionActs::Pause::Pause;

    const device::Screen sc = device::screen(b, b.available().x, 250 - 40);
    const Rect& R = sc.rect;
    const gui::Painter& p = b.painter();
    const studio::Canvas cv = instrument_ui::panel_canvas(b);
    const Rgba print = skin::current().screen, accent = skin::current().accent, white{255, 255, 255, 255};
    const Rgba red = theme::rgba(device::plain_theme().error);
    const bool self_played = cap::is_synth(s.set.prof().kind) && !s.set.midi_out.empty();
    std::string headline, big, detail, status;
    Rgba status_colour = print;
    // The order of the tests matters: measuring the room and being done are whole-session states,
    // and they take precedence over whatever step `current` points at.
    if (s.phase.name == cap::Phase::Floor) {
        char t[48];
        // `phase.left` counts samples, so 66150 left at a rate of 44100 shows as 1.5 s. The
        // minimum of 1 avoids dividing by a zero rate.
        std::snprintf(t, sizeof t, "ROOM TONE  %.1f s", double(s.phase.left) / double(std::max(s.sr, 1.0f)));
        headline = "SETTING UP", big = "Stay quiet",
        detail = "Listening to the room for a moment: its own noise sets where takes start and end.", status = t;
    } else if (done_all) {
        headline = "ALL TAKES RECORDED", big = "Done",
        detail = "Press BUILD to make the instrument. Takes can still be redone: click one in the map below.", status = "COMPLETE";
    } else if (current < steps) {
        const cap::Step& st = s.steps[current];
        const cap::Instruction in = cap::instruction(s.set, st);
        headline = "TAKE " + std::to_string(current + 1) + " OF " + std::to_string(steps) + "  ·  " + step_tag(s, st);
        big = in.heading, detail = in.body;
        // The floor and done phases were dealt with above, so among the phases this view names the
        // default is the paused one.
        switch (s.phase.name) {
            case cap::Phase::Wait: status = self_played ? "WAITING FOR SILENCE" : "READY · PLAY WHEN YOU ARE"; break;
            case cap::Phase::Record:
                // Once the release is due the text blinks: a cycle lasts 1 / 2.5 = 0.4 s, with the
                // words on for the first 0.24 s. In the dark part `status` stays empty.
                status_colour = accent;
                if (!s.release_due) status = "● RECORDING";
                else if (ctx.time() * 2.5 - std::floor(ctx.time() * 2.5) < 0.6) status = "RELEASE NOW";
                if (s.release_due) ctx.request_repaint_after(0.04);
                break;
            case cap::Phase::Gap: status = "SAVED"; break;
            default: status = "PAUSED"; break;
        }
    } else {
        big = "Done";
    }
    // A step counts as recorded when it has a file. Steps can be skipped or redone, so this number
    // may differ from the position in the headline.
    const std::size_t recorded = std::size_t(std::count_if(s.steps.begin(), s.steps.end(), [](const cap::Step& st) { return st.file.has_value(); }));
    const double left = minutes_left(s.set, s.steps) * 60;
    const studio::Anchor lc{studio::HAlign::Left, studio::VAlign::Center};
    studio::text(cv, {R.min.x + 16, R.min.y + 16}, lc, headline, "proportional", 9.5f, skin::alpha(print, 160));
    studio::text(cv, {R.max.x - 16, R.min.y + 16}, {studio::HAlign::Right, studio::VAlign::Center},
                 std::to_string(recorded) + " OF " + std::to_string(steps) + " DONE  ·  ABOUT " + std::to_string(std::lround(left / 60)) +
                     " MIN LEFT",
                 "proportional", 9.5f, skin::alpha(print, 140));
    const float x0 = R.max.x - 0.33f * R.width(), x1 = R.max.x - 16, y0 = R.min.y + 40, y1 = y0 + 90;
    // Clips the left side eight points before the last take's picture, so a long heading cannot
    // run into it.
    const studio::Canvas text_room{p.with_clip({R.min, {x0 - 8, R.max.y}}), cv.ctx, cv.theme};
    // the big text, then a faint copy half a point to its right over it
    studio::text(text_room, {R.min.x + 16, R.min.y + 62}, lc, big, "proportional", 34, skin::lerp(print, white, 0.35f));
    studio::text(text_room, {R.min.x + 16.5f, R.min.y + 62}, lc, big, "proportional", 34, skin::alpha(print, 50));
    float y = R.min.y + 96;
    for (std::size_t at = 0; at <= detail.size();) {
        const std::size_t end = std::min(detail.find('\n', at), detail.size());
        // On a screen 600 wide the lines end at 16 + 372 = 388, short of the clip at 402 - 8 =
        // 394, so the wrapping and not the clip decides where they break.
        for (const std::string& l : wrap(ctx, std::string_view(detail).substr(at, end - at), "proportional", 14, 0.62f * R.width())) {
            studio::text(text_room, {R.min.x + 16, y}, {studio::HAlign::Left, studio::VAlign::Top}, l, "proportional", 14,
                         skin::alpha(print, 210));
            y += 18;
        }
        at = end + 1;
    }
    // The size is chosen by the start of the text, so the release call stands out at 20. Rewording
    // that status changes its size as well.
    studio::text(text_room, {R.min.x + 16, R.max.y - 22}, lc, status, "proportional", status.rfind("RELEASE", 0) == 0 ? 20 : 13,
                 status_colour);
    if (!s.message.empty())
        studio::text(text_room, {R.min.x + 16, R.max.y - 46}, lc, s.message, "proportional", 11.5f,
                     s.message.find("clipped") != std::string::npos ? red : accent);

    // the last take
    p.rect_stroke({{x0, y0}, {x1, y1}}, gui::Corners::same(3), {1, skin::alpha(print, 40)});
    studio::text(cv, {x0 + 4, y0 + 2}, {studio::HAlign::Left, studio::VAlign::Top}, "LAST TAKE", "proportional", 7.5f, skin::alpha(print, 120));
    const float mid = (y0 + y1) / 2;
    const std::size_t n = s.wave.size();
    for (std::size_t i = 0; i < n; ++i) {
        const float x = x0 + 2 + (x1 - x0 - 4) * float(i) / float(std::max<std::size_t>(n, 1));
        // Each entry of the wave is a pair of lowest and highest value. Screen y grows downwards,
        // so the highest is subtracted to give the top end. A full-scale value reaches 40.5 of the
        // 45 points to the frame, and the extra half point keeps silence visible as a thin line.
        p.line({x, mid - 90 * s.wave[i].second * 0.45f}, {x, mid - 90 * s.wave[i].first * 0.45f + 0.5f}, {1, skin::alpha(print, 200)});
    }
    // the input meter with the level a take starts at
    const Rect bar{{x0, y1 + 14}, {x1, y1 + 26}};
    p.rect_filled(bar, gui::Corners::same(2), skin::alpha(print, 24));
    if (const float w = (x1 - x0) * meter_position(level); w >= 1)
        p.rect_filled({bar.min, {x0 + w, bar.max.y}}, gui::Corners::same(2), level > 0.7f ? accent : skin::alpha(print, 210));
    // The largest of three times the room's peak, ten times its floor and a fixed minimum. A peak
    // of 0.002 and a floor of 0.0005 give 0.006 against 0.005 and 0.004; 0.006 is about -44 dB, a
    // quarter of the way along the meter.
    const float threshold = x0 + (x1 - x0) * meter_position(std::max({3 * s.floor_peak, 10 * s.floor, 0.004f}));
    p.line({threshold, bar.min.y - 3}, {threshold, bar.max.y + 3}, {1.5f, white});
    studio::text(cv, {x0, y1 + 30}, {studio::HAlign::Left, studio::VAlign::Top}, meter_readout(level, s.floor), "proportional", 8,
                 skin::alpha(print, 150));
    const Rect lamp{{x1 - 34, y1 + 30}, {x1, y1 + 42}};
    p.rect_filled(lamp, gui::Corners::same(2), clipped ? red : skin::alpha(print, 30));
    studio::text(cv, lamp.center(), {studio::HAlign::Center, studio::VAlign::Center}, "CLIP", "proportional", 7.5f,
                 clipped ? white : skin::alpha(print, 120));
    // The caller already holds the session lock here, so the order is session lock first, error
    // lock second. Code that needs both must take them in that order, or the two sides can wait
    // for each other for good.
    std::lock_guard lock(live.error_lock);
    if (live.error)
        studio::text({p.with_clip({{x0, y1 + 50}, R.max}), cv.ctx, cv.theme}, {x0, y1 + 50}, {studio::HAlign::Left, studio::VAlign::Top},
                     *live.error, "proportional", 10.5f, red);
}

// Advice for the session, by the kind of instrument sampled.
std::span<const char* const> tips_for(cap::Kind k) {
    // The arrays are static because the function returns a span, which merely points at them.
    static const char* const PIANO[] = {"Lid and mics as you want the piano to sound; nothing moves during the session.",
                                        "Play every take from the same position, at the same speed of key.",
                                        "Let notes ring right out: the decay is the piano.",
                                        "Releases and the pedal tell the piano apart from a cheap one."};
    static const char* const GUITAR[] = {"Fresh strings, tuned before you start and every few minutes.", "Mute the strings you are not playing.",
                                         "Round robins: vary the pick stroke a little, not the dynamic.",
                                         "Keep the pick and position the same within a dynamic."};
    static const char* const STEADY[] = {"Same position and distance for every take.",
                                         "Steady tone: the loop is found in the middle of the note.",
                                         "Tune before you start and keep the room quiet between takes."};
    static const char* const SYNTH[] = {"Turn off effects with long tails, or they end up in every sample.", "Mono modes and arpeggiators off.",
                                        "Random LFOs or drift: more round robins keep them alive."};
    switch (k) {
        case cap::Kind::Piano: return PIANO;
        case cap::Kind::AcousticGuitar:
        case cap::Kind::ElectricGuitar:
        case cap::Kind::Bass: return GUITAR;
        case cap::Kind::SynthPads:
        case cap::Kind::SynthKeys: return SYNTH;
        default: return STEADY;
    }
}

void tips_box(gui::Ui& b, const cap::Session& s) {
    // Six points separate one tip from the next, while the zero spacing inside keeps the wrapped
    // lines of a single tip together.
    b.style().spacing.y = 6;
    for (const char* tip : tips_for(s.set.prof().kind)) {
        b.vertical([&](gui::Ui& t) {
            t.style().spacing.y = 0;
            paragraph(t, std::string("·  ") + tip, 10.5f, skin::ON ? skin::current().print : device::bright_text());
        });
    }
}

// The name of a lane of takes.
std::string lane_label(const cap::Session& s, const cap::Part& part) {
    // Names the noises one by one, where step_tag() calls them all "NOISES". Other kinds are
    // wrapped in a temporary step, so lanes and headline share the same wording.
    switch (part.kind) {
        case cap::PartKind::PedalPress: return "PEDAL PRESS";
        case cap::PartKind::PedalLift: return "PEDAL LIFT";
        case cap::PartKind::Fret: return "FRET";
        case cap::PartKind::Body: return "BODY";
        case cap::PartKind::Pick: return "PICK";
        default: {
            cap::Step st;
            st.part = part;
            return step_tag(s, st);
        }
    }
}

// Sustained takes get a lane per articulation; other kinds are grouped by kind alone, whatever
// articulation they carry.
bool same_lane(const cap::Part& lane, const cap::Part& p) {
    return lane.kind == p.kind && (p.kind != cap::PartKind::Sustain || lane.articulation == p.articulation);
}

// Draws the takes as a map and hands a clicked one back in `chosen`; the jump itself is made later
// by apply_session_acts().
void takes_box(gui::Ui& b, const cap::Session& s, std::size_t steps, std::size_t current, std::optional<std::size_t>& chosen) {
    say(b, "CLICK A TAKE TO RECORD IT (AGAIN)", 8, caption_colour(), 12);
    const device::Screen sc = device::screen(b, b.available().x, std::max(b.max_rect().max.y - b.cursor().y, 60.0f));
    const Rect& R = sc.rect;
    const gui::Painter& p = b.painter();
    const studio::Canvas cv = instrument_ui::panel_canvas(b);
    const Rgba print = skin::current().screen, accent = skin::current().accent;
    // The mean of the two colours per channel, with the 1 rounding halves up: 201 and 100 give
    // 151. It marks recorded takes that carry a `note_heard` text.
    const Rgba halfway{std::uint8_t((accent.r + print.r + 1) / 2), std::uint8_t((accent.g + print.g + 1) / 2),
                       std::uint8_t((accent.b + print.b + 1) / 2), std::uint8_t((accent.a + print.a + 1) / 2)};
    // Lanes appear in the order in which their first step comes in the plan, one for each group
    // that same_lane() tells apart.
    std::vector<cap::Part> lanes;
    for (const cap::Step& st : s.steps)
        if (std::none_of(lanes.begin(), lanes.end(), [&](const cap::Part& l) { return same_lane(l, st.part); })) lanes.push_back(st.part);
    const int first = std::min(s.set.lo, s.set.hi), last = std::max(s.set.lo, s.set.hi);
    // Both end notes count: 21 to 108 spans 88. A single-note range is treated as two, so the span
    // stays above zero for the divisions below.
    const float span = float(std::max(last - first, 1) + 1);
    const float H = R.height(), h = std::min((H - 16) / float(std::max<std::size_t>(lanes.size(), 1)), 60.0f);
    const float X = R.min.x + 100, K = R.width() - 110, k = K / span;
    const auto& in = b.ctx().input();
    const bool pointing = sc.response.hovered && in.pointer.has_value();
    // The pointer is taken back through the painter's transform, because the cells it is compared
    // with are laid out in the painter's own coordinates.
    const gui::Vec2 at = pointing ? p.transform().invert(*in.pointer) : gui::Vec2{};
    std::optional<std::size_t> under;
    Rect under_rect;
    for (std::size_t li = 0; li < lanes.size(); ++li) {
        const float top = R.min.y + 8 + h * float(li);
        studio::text(cv, {R.min.x + 10, top + h / 2}, {studio::HAlign::Left, studio::VAlign::Center}, lane_label(s, lanes[li]), "proportional",
                     8, skin::alpha(print, 150));
        // Lanes of played notes are laid out by pitch. The noises have no place on the keyboard,
        // so their takes stand side by side in plan order.
        const bool keyed = lanes[li].kind == cap::PartKind::Sustain || lanes[li].kind == cap::PartKind::PedalDown ||
                           lanes[li].kind == cap::PartKind::Release;
        std::vector<std::size_t> takes;
        for (std::size_t i = 0; i < steps; ++i)
            if (same_lane(lanes[li], s.steps[i].part)) takes.push_back(i);
        const float w = std::min(K / float(std::max<std::size_t>(takes.size(), 1)), 28.0f);
        for (std::size_t t = 0; t < takes.size(); ++t) {
            const cap::Step& st = s.steps[takes[t]];
            Rect cell;
            if (keyed) {
                const float left = X + K * float(int(st.note) - first) / span;
                // A cell is as wide as the spacing of the sampled notes, less one point as a gap.
                // With 10 points per note and a step of 3, note 24 in a range from 21 starts 30
                // points in and is 29 wide; the lower limits keep very narrow cells visible.
                const float right = left + std::max(std::max(k * float(std::max<int>(s.set.step, 1)), 2.0f) - 1, 1.5f);
                const float rows = float(std::max(st.layers * st.rrs, 1)), c = (h - 8) / rows;
                // The highest layer number goes on top, with its round robins below each other.
                // With 3 layers of 2 takes, layer 2 take 1 falls in row 1 and layer 0 take 0 in
                // row 4.
                const float row = float(st.rrs * (st.layers - 1 - st.layer) + st.rr);
                const float y = top + 4 + c * row;
                cell = {{left, y}, {right, y + std::max(c - 1, 1.0f)}};
            } else {
                cell = {{X + w * float(t), top + 4}, {X + w * float(t) + w - 2, top + h - 4}};
            }
            Rgba fill = !st.file ? skin::alpha(print, 32) : st.note_heard.empty() ? skin::alpha(print, 200) : halfway;
            // The current step overrides the other colours. After the last take nothing is being
            // recorded, so no cell is singled out.
            if (takes[t] == current && s.phase.name != cap::Phase::Done) fill = accent;
            p.rect_filled(cell, gui::Corners::same(1), fill);
            // Where cells overlap the last one drawn wins, which is also the one seen on top.
            if (pointing && cell.contains(at)) {
                under = takes[t];
                under_rect = cell;
            }
        }
    }
    // Left until all cells are drawn, so that no later cell paints over the outline. A click
    // counts when a cell is under the pointer; elsewhere on the map it does nothing.
    if (under) {
        p.rect_stroke({under_rect.min - gui::Vec2{1, 1}, under_rect.max + gui::Vec2{1, 1}}, gui::Corners::same(1), {1, {255, 255, 255, 255}});
        const cap::Step& st = s.steps[*under];
        std::string text = cap::instruction(s.set, st).heading;
        if (st.file) text += "  ·  RECORDED";
        if (!st.note_heard.empty()) {
            std::string heard = st.note_heard;
            for (char& c : heard) c = char(std::toupper(static_cast<unsigned char>(c)));
            text += "  ·  " + heard;
        }
        studio::text(cv, {R.max.x - 10, R.min.y + 4}, {studio::HAlign::Right, studio::VAlign::Top}, text, "proportional", 8,
                     skin::alpha(print, 200));
        if (sc.response.clicked) chosen = *under;
    }
}

// Drops whatever has been captured of the take in progress and sets its counters and flags back to
// the start. The recorded steps and the last take's wave are left alone, so that picture stays on
// screen.
void reset_take(cap::Session& s, bool keep_message) {
    s.take_l.clear();
    s.take_r.clear();
    s.release_at.reset();
    s.note_on.reset();
    s.release_due = false;
    s.note_off_sent = false;
    s.since_onset = s.tail = s.quiet = 0;
    if (!keep_message) s.message.clear();
}

void go_to(cap::Session& s, std::size_t i, std::size_t steps) {
    // An index equal to `steps` is valid and means "past the last take"; larger ones are cut to
    // it.
    s.current = std::min(i, steps);
    reset_take(s, false);
    // During the room measurement or a pause just the position changes: the measurement runs on to
    // its end and a paused session stays paused. In other phases the session waits for the new
    // take, or is done when none is left.
    if (s.phase.name != cap::Phase::Floor && s.phase.name != cap::Phase::Paused)
        s.phase = {s.current < steps ? cap::Phase::Wait : cap::Phase::Done, 0};
}

// Starts a session that looks partly recorded without any audio: the first `n` steps get a file
// name and a peak, and a made-up wave stands in for the last take. It is handed to cap::run() like
// a real session.
void start_demo(app::App& a, std::uint64_t track, unsigned n, float rate) {
    cap::Settings set = cap::Settings::from_profile(0);
    set.name = "Studio Grand";
    // The recorder may report a low or zero rate before an input is open, so 44100 is the least
    // that is used.
    cap::Session s = cap::Session::make(set, cap::plan(set), fs::temp_directory_path() / "tdl-demo-session", std::max(rate, 44100.0f));
    const std::size_t steps = s.steps.size();
    for (std::size_t i = 0; i < std::min<std::size_t>(n, steps); ++i) {
        s.steps[i].file = "x.wav";
        s.steps[i].peak = 0.3f;
    }
    s.current = std::min<std::size_t>(n, steps);
    s.phase = {cap::Phase::Wait, 0};
    s.wave.clear();
    for (int k = 0; k < 240; ++k) {
        // A decay from 0.7 to about 0.005 over the 240 entries, mirrored around zero as lowest and
        // highest value.
        const float amp = 0.7f * std::exp(-5.0f * float(k) / 240);
        s.wave.emplace_back(-amp, amp);
    }
    s.floor = 0.0005f;
    s.floor_peak = 0.002f;
    cap::run(track, std::move(s), a.shared, a.recorder);
}

}  // namespace

// A level of 0.1 in a room of 0.0005 reads "INPUT -20 dB   ROOM -66 dB".
std::string meter_readout(float level, float room) { return "INPUT " + signed_db(level) + " dB   ROOM " + signed_db(room) + " dB"; }

// Applies the pressed keys to the session; the caller holds the session lock. Pause and resume
// come first and the jumps after them, so a jump made together with a pause moves the position and
// leaves the pause in place.
void apply_session_acts(cap::Session& s, const SessionActs& acts, std::optional<std::size_t> last) {
    const std::size_t steps = s.steps.size();
    if (acts.pause == SessionActs::Pause::Pause) {
        s.phase = {cap::Phase::Paused, 0};
        // A half-recorded take is given up on pausing and has to be played again, but the message
        // about the previous take stays readable.
        reset_take(s, true);
    } else if (acts.pause == SessionActs::Pause::Resume && s.phase.name == cap::Phase::Paused) {
        // Resuming goes through a gap of 0.3 s, 14400 samples at 48000, instead of straight to
        // waiting. With no step left it goes to done.
        if (s.current < steps) s.phase = {cap::Phase::Gap, std::uint64_t(std::floor(double(s.sr) * 0.3))};
        else s.phase = {cap::Phase::Done, 0};
    }
    // At the first take this stays at 0 instead of wrapping round, yet still resets the take in
    // progress.
    if (acts.back) go_to(s, s.current > 0 ? s.current - 1 : 0, steps);
    // Without a last take there is nothing to redo and the key has no effect.
    if (acts.retake && last) go_to(s, *last, steps);
    if (acts.skip) go_to(s, s.current + 1, steps);
    // Applied last, so a take picked in the map wins over the other jumps.
    if (acts.chosen) go_to(s, *acts.chosen, steps);
}

cap::Settings pick_profile(const cap::Settings& old, std::size_t index) {
    cap::Settings next = cap::Settings::from_profile(index);
    // Channel and inputs describe how the studio is wired, not the instrument, so they survive a
    // change of profile. The rest comes from the new profile, including the range, the layers and
    // the times.
    next.channel = old.channel;
    next.left = old.left;
    next.right = old.right;
    // The MIDI output carries over to another synth. For other instruments it must not, since a
    // non-empty name means that Tutora does the playing.
    if (cap::is_synth(next.prof().kind)) next.midi_out = old.midi_out;
    return next;
}

// Shows the setup while no session runs on the track and the running session otherwise. Returns
// true when the view should close: on CLOSE, or after an instrument was built. A build also fills
// `settings` and sets `commit`.
bool sample_view(app::App& a, gui::Ui& ui, std::uint64_t track, tutora::TutoraParams& settings, bool& commit, float width,
                 float height) {
    gui::Context& ctx = ui.ctx();
    // The shared pointer keeps the session object alive to the end of this function, even after
    // cap::stop() below.
    const std::shared_ptr<cap::Live> live = cap::running(track);
    const float rate = float(a.recorder->rate.load());
    if (!live) {
        // looking for an input device may take a while: not more often than every two seconds
        if (due(ctx, state_id("tutora-input-asked", track), 2.0)) a.ensure_input();
        const gui::Id set_id = state_id("tutora-sample-set", track);
        // The boxes work on a copy that is stored again once they are drawn, so changes made in
        // one frame are there in the next. A track without stored settings starts from the first
        // profile.
        cap::Settings set = ctx.find<cap::Settings>(set_id) ? *ctx.find<cap::Settings>(set_id) : cap::Settings::from_profile(0);
        bool close = false;
        std::optional<cap::Session> start;
        // 856 is the two least widths and the gap: 544 + 304 + 8. Room beyond that is split 11 to
        // 6, so a width of 1026 has 170 to spare and gives 654 and 364.
        const float extra = std::max(width - 856, 0.0f);
        ui.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 8;
            device::module(row, "SAMPLE AN INSTRUMENT", ACCENT, 544 + 11 * extra / 17, height,
                           [&](gui::Ui& hd, gui::Ui& b) { setup_box(hd, b, close, set, rate, start); });
            device::module(row, "PLAN", ACCENT, 304 + 6 * extra / 17, height,
                           [&](gui::Ui&, gui::Ui& b) { plan_box(b, set, track, a.input_error, rate, start); });
        });
        if (const auto n = demo_count(); n && !ctx.find<bool>(state_id("tutora-sample-demo", track))) {
            // Set before the demo starts, so it runs once per track; after it is stopped the
            // ordinary setup comes back.
            ctx.data<bool>(state_id("tutora-sample-demo", track)) = true;
            start_demo(a, track, *n, rate);
            return false;
        }
        ctx.data<cap::Settings>(set_id) = set;
        if (start) {
            // The session is saved before it is moved into cap::run(); after the move `start` no
            // longer holds a usable session.
            a.ensure_input();
            (void)start->save();
            cap::run(track, std::move(*start), a.shared, a.recorder);
        }
        return close;
    }

    // Asks for the next frame after 0.04 s, about 25 a second, so meter and status keep moving
    // without any input from the user.
    ctx.request_repaint_after(0.04);
    Acts acts;
    bool done = false, stop = false;
    {
        // Held through the drawing and the actions, so the steps cannot change between being shown
        // and being acted on. It also means that anything slow in this block holds up others
        // waiting for the session.
        std::lock_guard lock(live->session_lock);
        cap::Session& s = live->session;
        // The level shown is kept and a reduced one stored, which makes the meter fall gently:
        // 0.8, then 0.6, then 0.45, unless a louder input raises it in between.
        const float level = s.level;
        s.level = level * 0.75f;
        // Read and cleared in one go, so a clip lights the lamp in the next frame drawn and then
        // has to occur again.
        const bool clipped = std::exchange(s.clipped, false);
        const std::size_t steps = s.steps.size(), current = std::min(s.current, steps);
        // Here 592 + 208 + 8 = 808 is the least width, and the rest is split 12 to 4: at 968 the
        // modules get 712 and 248.
        const float extra = std::max(width - 808, 0.0f);
        ui.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 8;
            device::module(row, "SAMPLING · " + s.set.name, ACCENT, 592 + 12 * extra / 16, 250, [&](gui::Ui& hd, gui::Ui& b) {
                sampling_box(hd, b, s, steps, current, level, clipped, *live, acts);
            });
            device::module(row, "TIPS", ACCENT, 208 + 4 * extra / 16, 250, [&](gui::Ui&, gui::Ui& b) { tips_box(b, s); });
        });
        ui.horizontal([&](gui::Ui& row) {
            // The 258 is the upper row's 250 plus a gap of 8.
            device::module(row, "TAKES", ACCENT, width, std::max(height - 258, 150.0f),
                           [&](gui::Ui&, gui::Ui& b) { takes_box(b, s, steps, current, acts.keys.chosen); });
        });
        std::optional<std::size_t> last;
        if (acts.keys.retake) {
            // Taken inside the session lock, so the order is session lock first here too. The
            // value is copied out and the lock released before the jump is made.
            std::lock_guard l(live->last_lock);
            last = live->last;
        }
        apply_session_acts(s, acts.keys, last);
        if (acts.build) {
            // The keys have been applied by now, so the instrument is written from the session as
            // they left it. On an error the settings stay untouched and the view stays open.
            const cap::Written w = cap::write_sfz(s);
            if (!w.error.empty()) {
                a.status = "Could not build the instrument: " + w.error;
            } else {
                (void)s.save();
                rescan();
                // Points the instrument at the file just written and clears what belonged to the
                // previous one. The new values go in before forget() is called, so settings.key()
                // is worked out from them.
                settings.path = sftext::utf8_lossy(w.path.string());
                settings.bank = 0;
                settings.program = 0;
                settings.name = s.set.name;
                settings.zones.clear();
                settings.preset.clear();
                settings.ks_pick = -1;
                tutora::forget(settings.key());
                const auto takes = std::count_if(s.steps.begin(), s.steps.end(), [](const cap::Step& t) { return t.file.has_value(); });
                a.status = "Built " + s.set.name + " from " + std::to_string(takes) + " takes";
                commit = true;
                // A finished session is ended after the build. One with takes still open keeps
                // running when the view closes, and shows up again when it is reopened.
                if (s.phase.name == cap::Phase::Done) stop = true;
                done = true;
            }
        }
    }
    // Called after the block above has released the session lock, so stopping cannot get stuck on
    // a lock held by this very function.
    if (acts.stop || stop) cap::stop(track);
    return done;
}

}  // namespace tutora_ui
