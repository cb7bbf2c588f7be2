/*
 * Draws the synthesizer's device for one track and edits its record in place. ferrovox() takes the
 * page and the browse flag from the context, draws the header, then either the patch browser or
 * the strip with one page; the main page is built here by page_synth() and osc_box(). Knobs write
 * to the record while drawing, but a whole new patch waits in pending until the end and goes in
 * through replace_keeping_routing(). Modulation edits are gathered between modui::begin() and
 * modui::end() and applied before that. The caller learns of edits through the changed and
 * finished flags.
 */
#include "ui/instruments/ferrovox/editor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "instruments/common/presets.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/ferrovox/preset_file.hpp"
#include "ui/instruments/audition.hpp"
#include "ui/instruments/ferrovox/modui.hpp"
#include "ui/instruments/ferrovox/patch_ui.hpp"
#include "ui/instruments/ferrovox/pages.hpp"
#include "ui/instruments/ferrovox/scope.hpp"
#include "ui/instruments/ferrovox/views.hpp"
#include "ui/instruments/library.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"

namespace instrument_ui {

namespace {

constexpr gui::Rgba FVX_PINK{0xFF, 0x5C, 0xAA, 255}, FVX_CYAN{0x46, 0xD1, 0xF0, 255}, FVX_ORANGE{0xFF, 0x8C, 0x3C, 255},
    FVX_YELLOW{0xFF, 0xC8, 0x46, 255}, FVX_GREEN{0x96, 0xE6, 0x5A, 255}, FVX_VIOLET{0xAF, 0x78, 0xFF, 255};
constexpr float BOX_H = 178;
// the screens of the second row's boxes, so their knob rows line up
constexpr float ROW2_SCREEN_H = 74;


// The unison detune as the widest member's offset in cents: a full turn
// puts the outer members 50 cents off.
std::string detune_text(float v) {
    // The result is rounded to whole cents, so 0.5 reads "25 ct"; snprintf cuts an oversized
    // number short instead of running past the buffer.
    char b[32];
    std::snprintf(b, sizeof b, "%.0f ct", double(v) * 50.0);
    return b;
}

// An oscillator box: the table chooser beside the title while it plays a
// table, the wave keys, the wave it plays now (two cycles, as high as its
// level), and its knobs with the box's own fifth knob.
void osc_box(gui::Ui& head, gui::Ui& body, std::uint64_t track, std::uint8_t n, synth::Osc& o, device::Dial fifth, bool& changed,
             bool& finished) {
    const char* const key = n == 0 ? "o1" : "o2";
    // This looks at the wave before wave_keys() has run, so after a click on the table wave the
    // chooser appears one frame later.
    if (o.wave == synth::Wave::Table) table_pick(head, device::key(track, n == 0 ? "t1" : "t2"), o.table, finished);
    wave_keys(body, device::key(track, key), o.wave, finished);
    // the wave as the keys leave it: a click shows at once
    const synth::Osc copy = o;
    device::scope(body, FVX_PINK, [copy](float x) { return osc_value(copy, 2 * x) * copy.level; }, body.available().x, 46);
    // Read after wave_keys(), so the third knob already fits a wave picked in this frame.
    const bool table = o.wave == synth::Wave::Table;
    // The tag is state outside the call, not an argument, so it has to be set before the dials()
    // it is meant for, with no other dials() in between.
    device::TAG = n == 0 ? "osc1" : "osc2";
    const std::string at = n == 0 ? "osc1." : "osc2.";
    // The third knob edits o.pos for a table and o.pw for any other wave. These are separate
    // fields, so turning one leaves the other's value alone.
    device::dials(body, device::key(track, key), FVX_PINK, changed, finished,
                  {device::row_dial("Semi", o.semi, semis, params_gen::synth_rows, at + "semi", 0),
                   device::row_dial("Fine", o.fine, device::fmt::signed_cents, params_gen::synth_rows, at + "fine", 0),
                   table ? device::row_dial("Pos", o.pos, device::fmt::percent, params_gen::synth_rows, at + "pos", 0)
                         : device::row_dial("Width", o.pw, device::fmt::percent, params_gen::synth_rows, at + "pw", 0.5f),
                   device::row_dial("Level", o.level, device::fmt::percent, params_gen::synth_rows, at + "level", n == 0 ? 0.8f : 0.6f),
                   fifth});
}

void page_synth(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished) {
    ui.horizontal([&](gui::Ui& row) {
        // Four boxes of 319 and three gaps of 8 make 1300, the width handed to the other pages.
        row.style().spacing.x = 8;
        device::module(row, "OSCILLATOR 1", FVX_PINK, 319, BOX_H, [&](gui::Ui& head, gui::Ui& b) {
            // The fifth knob belongs to the patch and not to the oscillator, so it is built here
            // and passed in: Sub for the first box, FM for the second.
            osc_box(head, b, track, 0, p.osc1, device::row_dial("Sub", p.sub, device::fmt::percent, params_gen::synth_rows, "sub", 0), changed,
                    finished);
        });
        device::module(row, "OSCILLATOR 2", FVX_PINK, 319, BOX_H, [&](gui::Ui& head, gui::Ui& b) {
            head.style().spacing.x = 4;
            // A click is a complete edit and so raises finished alone, while the dials take both
            // flags.
            if (device::toggle(head, device::key(track, "sync"), p.sync, "Sync", FVX_PINK)) finished = true;
            osc_box(head, b, track, 1, p.osc2, device::row_dial("FM", p.fm, device::fmt::percent, params_gen::synth_rows, "fm", 0), changed,
                    finished);
        });
        device::module(row, "FILTER", FVX_CYAN, 319, BOX_H, [&](gui::Ui&, gui::Ui& b) {
            // the nine modes in one row of captioned keys, then how the filter answers
            const std::size_t mode = std::size_t(p.mode);
            // A mode outside the nine lights no key, instead of pointing past the labels.
            const auto pick = device::segmented_index(
                b, device::key(track, "flt"), mode < 9 ? std::optional<std::size_t>(mode) : std::nullopt, 9,
                [](std::size_t i) { return std::string(device::FILTER_LABELS[i]); }, nullptr, FVX_CYAN, b.available().x);
            // Picking the mode already set is no edit; without the comparison it would report a
            // finished change where nothing changed.
            if (pick && *pick != mode) {
                p.mode = synth::FilterMode(*pick);
                finished = true;
            }
            // The curve follows a mode clicked just above, but the knobs run after it, so a turn
            // of Cutoff or Reso shows in the next frame.
            device::filter_curve(b, std::uint8_t(p.mode), FVX_CYAN, b.available().x, p.cutoff, p.reso);
            device::TAG = "flt";
            device::dials(b, device::key(track, "flt"), FVX_CYAN, changed, finished,
                          {device::row_dial("Cutoff", p.cutoff, device::fmt::hz, params_gen::synth_rows, "cutoff", 3000),
                           device::row_dial("Reso", p.reso, device::fmt::percent, params_gen::synth_rows, "reso", 0.2f),
                           device::row_dial("Drive", p.drive, device::fmt::percent, params_gen::synth_rows, "drive", 0.1f),
                           device::row_dial("Env", p.env_amt, device::fmt::signed_oct, params_gen::synth_rows, "env_amt", 2),
                           device::row_dial("Key", p.key_track, device::fmt::percent, params_gen::synth_rows, "key_track", 0.5f)});
        });
        device::module(row, "VOICE", FVX_ORANGE, 319, BOX_H, [&](gui::Ui& head, gui::Ui& b) {
            head.style().spacing.x = 4;
            // Legato is given p.mono as it stands before the Mono toggle is handled, so a click on
            // Mono reaches it one frame later.
            if (device::toggle(head, device::key(track, "legato"), p.legato, "Legato", FVX_ORANGE, p.mono)) finished = true;
            if (device::toggle(head, device::key(track, "mono"), p.mono, "Mono", FVX_ORANGE)) finished = true;
            static constexpr std::array<const char*, 8> VOICES{"1", "2", "3", "4", "5", "6", "7", "8"};
            const std::size_t cur = p.unison;
            // Unison counts from 1 and the keys from 0: 3 voices light key 2, and picking key 4
            // stores 5. A count outside 1 to 8 lights none, which also keeps 0 from wrapping in
            // cur - 1.
            const auto pick = device::segmented_index(
                b, device::key(track, "uni"), cur >= 1 && cur <= 8 ? std::optional<std::size_t>(cur - 1) : std::nullopt, 8,
                [](std::size_t i) { return std::string(VOICES[i]); }, nullptr, FVX_ORANGE, b.available().x);
            if (pick && *pick + 1 != cur) {
                p.unison = std::uint8_t(*pick + 1);
                finished = true;
            }
            unison_view(b, p.unison, FVX_ORANGE, {b.available().x, 46}, p.detune, p.spread);
            device::TAG = "vox";
            device::dials(b, device::key(track, "vox"), FVX_ORANGE, changed, finished,
                          {device::row_dial("Detune", p.detune, detune_text, params_gen::synth_rows, "detune", 0.15f),
                           device::row_dial("Spread", p.spread, device::fmt::percent, params_gen::synth_rows, "spread", 0.6f),
                           device::row_dial("Glide", p.glide, secs, params_gen::synth_rows, "glide", 0),
                           device::row_dial("Bend", p.bend_range, device::fmt::st_span, params_gen::synth_rows, "bend_range", 2),
                           device::row_dial("Volume", p.volume_db, device::fmt::signed_db, params_gen::synth_rows, "volume_db", -6)});
        });
    });
    ui.add_space(8);
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "MIX", FVX_YELLOW, 160, BOX_H, [&](gui::Ui&, gui::Ui& b) {
            // the scope draws the mix as it stood before this frame's knob edits
            device::scope(b, FVX_YELLOW, [&p](float x) { return mix_value(p, x); }, b.available().x, ROW2_SCREEN_H);
            device::TAG = "mix";
            device::dials(b, device::key(track, "mix"), FVX_YELLOW, changed, finished,
                          {device::row_dial("Noise", p.noise, device::fmt::percent, params_gen::synth_rows, "noise", 0),
                           device::row_dial("Ring", p.ring, device::fmt::percent, params_gen::synth_rows, "ring", 0),
                           device::row_dial("Hyper", p.hyper, device::fmt::percent, params_gen::synth_rows, "hyper", 0.5f)});
        });
        // The pointer vel doubles as the switch between the two envelopes. Null means the filter
        // envelope with four knobs; the amp envelope passes the address of p.vel_amp, which picks
        // its own starting values and adds a Velocity knob.
        auto env = [&](const char* title, const char* id, const char* path, synth::Adsr& e, float w, float* vel, modmatrix::Src src, const char* handle) {
            device::module(row, title, FVX_GREEN, w, BOX_H, [&](gui::Ui& head, gui::Ui& b) {
                modui::handle(head, device::key(track, handle), src);
                device::envelope(b, FVX_GREEN, b.available().x, ROW2_SCREEN_H, e.a, e.d, e.s, e.r);
                const std::string at = std::string(path) + ".";
                const auto rows = params_gen::synth_rows;
                // the filter envelope starts from its own decay, sustain and release, the amp envelope from its
                const bool amp = vel != nullptr;
                // A vector, because the number of knobs is four or five depending on the envelope.
                std::vector<device::Dial> d{device::row_dial("Attack", e.a, secs, rows, at + "a", 0.005f),
                                            device::row_dial("Decay", e.d, secs, rows, at + "d", amp ? 0.3f : 0.4f),
                                            device::row_dial("Sustain", e.s, device::fmt::percent, rows, at + "s", amp ? 0.8f : 0.3f),
                                            device::row_dial("Release", e.r, secs, rows, at + "r", amp ? 0.35f : 0.4f)};
                // The row name has no envelope prefix, since the velocity amount is a field of the
                // patch itself.
                if (vel) d.push_back(device::row_dial("Velocity", *vel, device::fmt::percent, rows, "vel_amp", 0.6f));
                device::dials(b, device::key(track, id), FVX_GREEN, changed, finished, std::span<device::Dial>(d));
            });
        };
        env("FILTER ENVELOPE", "fvx-fenv", "fenv", p.fenv, 208, nullptr, modmatrix::Src::FilterEnv, "fe");
        env("AMP ENVELOPE", "fvx-aenv", "aenv", p.aenv, 256, &p.vel_amp, modmatrix::Src::AmpEnv, "ae");
        auto lfo = [&](const char* title, std::uint8_t n, synth::Lfo& l) {
            device::module(row, title, FVX_VIOLET, 256, BOX_H, [&](gui::Ui& head, gui::Ui& b) {
                head.style().spacing.x = 4;
                // The number n is part of each widget key in this box. Both LFOs are drawn by the
                // same code for the same track, and without it their controls would share one
                // identity.
                modui::handle(head, device::key("lfo-h", track, n), n == 0 ? modmatrix::Src::Lfo1 : modmatrix::Src::Lfo2);
                if (device::toggle(head, device::key("lfo-sync", track, n), l.sync, "Sync", FVX_VIOLET)) finished = true;
                if (n == 0)
                    head.scope([&](gui::Ui& h) {
                        h.style().text_size = 9;
                        h.style().text = theme::grey(device::plain_theme(), 10);
                        h.label("+ wheel vibrato");
                    });
                if (const auto pick = lfo_shape_keys(b, device::key(track, "fvx-lfo-shape", n), std::size_t(l.shape), FVX_VIOLET,
                                                     b.available().x)) {
                    l.shape = synth::LfoShape(*pick);
                    finished = true;
                }
                // Shape and cycles are read after the Sync toggle and the shape keys, so the
                // preview follows a click at once. The knobs come later, so a turned rate shows in
                // the next frame.
                const std::uint8_t shape = std::uint8_t(l.shape);
                const float cycles = lfo_cycles(l);
                device::scope(b, FVX_VIOLET, [shape, cycles](float x) { return lfo_preview(shape, x, cycles); }, b.available().x, 46);
                // synced, the rate is a division of the beat and no modulation target
                float division = float(l.div);
                if (!l.sync) device::TAG = n == 0 ? "lfo1" : "lfo2";
                // Synced, the Rate knob turns the local division and leaves l.rate untouched, so
                // the free rate is still there when Sync is switched off.
                device::dials(b, device::key("lfo", track, n), FVX_VIOLET, changed, finished,
                              {l.sync ? device::Dial{"Rate", division, device::fmt::sync_division, 0, 14, 6}
                                      : device::Dial{"Rate", l.rate, device::fmt::hz2, 0.02f, 30, 2, true},
                               {"Pitch", l.pitch, device::fmt::st2, 0, 2, 0},
                               {"Cutoff", l.cutoff, device::fmt::oct, 0, 4, 0},
                               {"Width", l.pw, device::fmt::percent, 0, 1, 0},
                               {"Amp", l.amp, device::fmt::percent, 0, 1, 0}});
                // Brings the knob's float back to a whole division: 6.4 gives 6 and 6.6 gives 7.
                // The clamp comes before the narrowing to eight bits. Unsynced, the knob never
                // touched the local, so nothing is written back.
                if (l.sync) l.div = std::uint8_t(std::clamp(std::lround(division), 0L, 14L));
            });
        };
        lfo("LFO 1", 0, p.lfo1);
        lfo("LFO 2", 1, p.lfo2);
    });
}

// A whole new record in the track's place: the side-chain routing stays the track's.
void replace_keeping_routing(synth::SynthParams& p, synth::SynthParams next) {
    // Just the source and the pad are carried over; any other side-chain setting comes from the
    // new record. Both have to be copied before the assignment below overwrites p.
    next.sc.source = p.sc.source;
    next.sc.pad = p.sc.pad;
    p = std::move(next);
}

// Reads the variable as a decimal number from 0 to 255 with an optional plus sign: "7" and "+07"
// give 7, while "-1", "7a", "256" and an unset or empty variable give 0.
std::uint8_t page_from_env() {
    const char* v = std::getenv("TDL_SYNTHPAGE");
    if (!v) return 0;
    std::string_view t = v;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return 0;
    // leading zeros count for nothing; past 255 the number stays too big
    unsigned n = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return 0;
        // The cap bounds the next step to 256 * 10 + 9 = 2569, so a long run of digits cannot
        // overflow and wrap back into the valid range.
        n = std::min(n * 10 + unsigned(c - '0'), 256u);
    }
    // Numbers from 9 to 255 are returned as they are; the page switch in ferrovox() sends them to
    // its default, the synth page.
    return n > 255 ? 0 : std::uint8_t(n);
}

}  // namespace

// One request slot serves the whole context, with no track in its id. ferrovox() raises the flag
// and does not lower it.
gui::Id audition_request_id() { return gui::Id::root().with("fvx-audition-request"); }

void ferrovox(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, const std::vector<ScKey>& keys, bool& changed, bool& finished,
              const engine::ScopeRing* scope) {
    gui::Context& ctx = ui.ctx();
    const gui::Id page_id = gui::Id::root().with("ferrovox-page").with(track);
    const gui::Id browse_id = gui::Id::root().with("fvx-browse").with(track);
    // The environment sets the page, and on the next line the browse flag, only while the track
    // has no stored value; from then on what the user left is kept.
    if (!ctx.find<std::uint8_t>(page_id)) ctx.data<std::uint8_t>(page_id) = page_from_env();
    if (!ctx.find<bool>(browse_id)) ctx.data<bool>(browse_id) = std::getenv("TDL_FVXBROWSE") != nullptr;
    // Page and browse flag are handled as local copies that the tabs, the browser and the page
    // switch share, and are stored again near the end.
    std::uint8_t page = ctx.data<std::uint8_t>(page_id);
    bool browse = ctx.data<bool>(browse_id);
    std::optional<synth::SynthParams> pending;
    bool audition = false;
    // the start-up patch, looked for once per track
    if (const char* want = std::getenv("TDL_SYNTHPRESET")) {
        bool& looked = ctx.data<bool>(gui::Id::root().with("ferrovox-env-preset").with(track));
        if (!looked) {
            // Marked before the search, so a name that matches no patch is not searched for again
            // in each frame.
            looked = true;
            for (const auto& pt : fvx_patches::all())
                if (pt.name == want) {
                    // The patch takes the same way in as a picked one, so it counts as a finished
                    // edit, keeps the side-chain routing and gives way to a pick made in this
                    // frame. It does not ask for an audition.
                    pending = fvx_patches::loaded(pt);
                    break;
                }
        }
    }
    // A snapshot from the start of the frame. The strip and the pages change p as they draw, while
    // the patch bar, the tab captions, the browser and the modulation display keep to this one
    // state.
    const synth::SynthParams shown = p;
    const PatchFilter filter = fvx_filter(ui, shown);
    std::optional<synth::SynthParams> from_bar;
    const auto header = [&](gui::Ui& h) {
        h.style().spacing.x = 4;
        from_bar = patch_bar(h, track, shown, browse);
        h.add_space(12);
        h.vertical([&](gui::Ui& tabs) {
            tabs.style().spacing.y = 3;
            // The rows hold page numbers, not positions. The number is what gets stored and
            // switched on, so a tab can move to another place without changing what it opens.
            static const std::uint8_t ROW1[] = {0, 5, 6, 7, 8};
            static const std::uint8_t ROW2[] = {1, 2, 3, 4};
            auto label = [&](std::uint8_t n) -> std::string {
                switch (n) {
                    case 0: return "SYNTH";
                    case 1: return "FM & CHARACTER";
                    case 2: return "PEDALS";
                    case 3: return "NEBULO";
                    case 4: return "SIDE CHAIN";
                    case 5: return "OSC 3 · FILTER 2";
                    case 6: return "MOD";
                    case 7: return shown.arp.on ? "ARP ON" : "ARP";
                    default: return "SCOPE";
                }
            };
            bool picked = false;
            const std::uint8_t before = page;
            // Both rows work on the same page variable and the same picked flag, which makes them
            // one choice spread over two lines.
            device::segmented(tabs, device::key(track, "page1"), page, std::span<const std::uint8_t>(ROW1), label, nullptr, FVX_PINK, 470, picked);
            device::segmented(tabs, device::key(track, "page2"), page, std::span<const std::uint8_t>(ROW2), label, nullptr, FVX_PINK, 470, picked);
            // Going to another page leaves the browser; a click on the tab already current does
            // not close it.
            if (picked && page != before) browse = false;
        });
    };
    const device::Header h{"F", "FERROVOX", "polyphonic synthesizer", FVX_PINK, {}, header};
    // the knobs show and take the modulation routed to them, as the frame found it
    const auto unblocked = ctx.blocked;
    // Opens the collection that modui::end() closes below. The device has to be drawn in between
    // for routing edits made on its knobs to land in the list.
    modui::begin(ctx, shown, gui::Id::root().with("fvx-mod").with(track));
    device::device(ui, h, [&](gui::Ui& body) {
        if (browse) {
            const PatchPick pick = patch_browser(body, track, shown, 1300, 364);
            if (const auto* l = std::get_if<PatchPick::Load>(&pick.what)) pending = l->params;
            if (const auto* l = std::get_if<PatchPick::LoadAndClose>(&pick.what)) pending = l->params;
            // a pick from the browser is heard when PLAY asks
            audition = std::holds_alternative<PatchPick::Load>(pick.what) || std::holds_alternative<PatchPick::LoadAndClose>(pick.what);
            // A plain Load keeps the browser open for further picks; only LoadAndClose and Close
            // shut it.
            if (std::holds_alternative<PatchPick::LoadAndClose>(pick.what) || std::holds_alternative<PatchPick::Close>(pick.what))
                browse = false;
            // The strip and the pages are not drawn behind the browser, so their controls cannot
            // edit the patch meanwhile.
            return;
        }
        const StripResult strip = fvx_strip(body, p, track, changed, finished, 1300, filter.category, filter.search);
        if (strip.replace) {
            // The page below still draws and edits the old record in this frame; such edits are
            // lost when the pending patch replaces it.
            pending = *strip.replace;
            audition = audition || strip.audition;
        }
        body.add_space(8 - 8);
        // The cases match the numbers in ROW1 and ROW2. Page 0 and numbers above 8, which the
        // environment can supply, both end in the default.
        switch (page) {
            case 1: fm_page(body, p, track, changed, finished, 1300); break;
            case 2: pedals_page(body, p, track, changed, finished, 1300); break;
            case 3: nebulo_page(body, p, track, changed, finished, 1300); break;
            case 4: sidechain_page(body, p, track, keys, changed, finished, 1300); break;
            case 5: osc3_page(body, p, track, changed, finished, 1300); break;
            case 6: mod_page(body, p, track, changed, finished, 1300); break;
            case 7: arp_page(body, p, track, changed, finished, 1300); break;
            case 8: scope_page(body, scope, track, 1300); break;
            default: page_synth(body, p, track, changed, finished); break;
        }
    });
    // Goes by the flag as the header and the browser have just left it, so a closing takes effect
    // in the same frame. It runs in each frame without the browser, not only when it closes.
    if (!browse) patch_browser_closed(ctx, track);
    modui::menus(ui);
    // The menus run before this call, while the collection is still open, so that what is chosen
    // in them can be part of the edits.
    const std::vector<modui::Edit> edits = modui::end();
    // Puts back the value saved before modui::begin(), so a change made to it in between does not
    // last beyond this device.
    ctx.blocked = unblocked;
    // Applied once no page is working on p any more, and before a pending patch goes in, so a
    // patch loaded in the same frame wins over these edits.
    const auto [routed, routing_done] = modui::apply(p, edits);
    changed = changed || routed;
    finished = finished || routing_done;
    ctx.data<std::uint8_t>(page_id) = page;
    ctx.data<bool>(browse_id) = browse;
    // the bar's pick (a patch stepped to, reverted or saved) goes before the browser's
    if (from_bar) {
        pending = std::move(from_bar);
        // Drops an audition that a browser or strip pick may have asked for, since that patch is
        // no longer the one going in.
        audition = false;
    }
    if (pending) {
        replace_keeping_routing(p, std::move(*pending));
        finished = true;
        // Raised only after the new record is in place, so whoever reads the request finds the
        // patch it is meant for.
        if (audition) ctx.data<bool>(audition_request_id()) = true;
    }
}

}  // namespace instrument_ui
