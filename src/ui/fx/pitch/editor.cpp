// The pitch editors: the pitch shifter (the interval and how it is made) and
// pitch correction (key, scale and the voice it listens for).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fx/insert.hpp"
#include "fx/pitch/pitch.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/gui/menu.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

// Draws the panels of the two pitch effects and holds the small rules they rest on: which keys
// light, how values read and what a menu click stores. Each editor fetches its own record from the
// panel's insert, lets the controls write straight into it, and reports through the panel's
// `changed` and `finished` flags. The keyboard pictures take their lit keys from `shift_keys_lit`
// and `in_scale`, which work on pitch classes 0 to 11 with C as 0.
constexpr gui::Rgba PIT_PITCH{0x78, 0xC8, 0xFF, 255};
constexpr gui::Rgba PIT_TUNE{0x78, 0xC8, 0xFF, 255};
constexpr gui::Rgba PIT_OUT{70, 210, 240, 255};
constexpr std::array<const char*, 12> NOTES{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

}  // namespace

// The remainder of a negative number is negative in C++, so 12 is added and the remainder taken
// again. For n = -5 that gives -5, then 7, and G lights beside C. At 0 and at whole octaves such
// as 12 or -24 the second test is 0 as well, and C lights alone.
bool shift_keys_lit(int n, int pitch_class) { return pitch_class == 0 || pitch_class == ((n % 12) + 12) % 12; }

// Bit 0 of `classes` stands for the key note itself and bit i for the note i semitones above it.
// With key 9 (A) and pitch class 0 (C) the difference is -9, which wraps to 3, so bit 3 decides.
// The shift binds tighter than the `&`, so the mask picks that one bit.
bool in_scale(std::uint16_t classes, int key, int pitch_class) { return classes >> (((pitch_class - key) % 12 + 12) % 12) & 1; }

void key_list(gui::Menu& m, std::uint8_t& key, bool& finished) {
    // The mark compares `key % 12`, so a stored key of 12 or more still shows its note, while a
    // click stores 0 to 11.
    for (std::uint8_t k = 0; k < NOTES.size(); ++k)
        if (m.item(NOTES[k], true, {}, key % 12 == k)) {
            key = k;
            finished = true;
        }
}

void scale_list(gui::Menu& m, fx_pitch::Scale& scale, bool& finished) {
    for (std::size_t i = 0; i < fx_pitch::scale_count; ++i)
        if (m.item(fx_pitch::scale_labels[i], true, {}, std::size_t(scale) == i)) {
            // Picking the scale already in use leaves the record alone but still ends the edit.
            if (std::size_t(scale) != i) scale = fx_pitch::Scale(i);
            finished = true;
        }
}

std::string retune_text(float v) { return v < 1.0f ? std::string("snap") : text_of("%.0f ms", v); }

double shift_latency_ms(fx_pitch::PitchQuality q) {
    switch (q) {
        case fx_pitch::PitchQuality::Fast: return 19.7;
        case fx_pitch::PitchQuality::Vocal: return 32.3;
        // High and any value outside the enum's names share this figure. The ABOUT box prints
        // whole milliseconds, so the three read as 20, 32 and 43.
        default: return 42.7;
    }
}

namespace {
// Whole semitones, halves away from zero.
float whole(float v) { return std::round(v); }
}  // namespace

void pitch_editor(gui::Ui& ui, Panel& p) {
    fx_pitch::PitchParams* e = p.fx.get<fx_pitch::PitchParams>();
    // An insert holding another kind of effect has no such record, and nothing is drawn.
    if (!e) return;
    static constexpr std::array<fx_pitch::PitchQuality, 3> QUALITIES{fx_pitch::PitchQuality::Fast, fx_pitch::PitchQuality::Vocal,
                                                                   fx_pitch::PitchQuality::High};
    // Indexed by the number of the quality, so the order must follow the enum.
    static constexpr std::array<const char*, 3> QUALITY_TEXT{"Fast \u00B7 lowest latency", "Vocal \u00B7 one voice",
                                                             "High \u00B7 chords, mixes"};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "SHIFT", PIT_PITCH, 352, 178, [&](gui::Ui& head, gui::Ui& b) {
                // Read before the quality chooser below is drawn, so a new pick reaches this
                // switch on the next frame. The stored formant setting is not altered by a change
                // of quality here.
                const bool can_keep = e->quality != fx_pitch::PitchQuality::Fast;
                // the switch and the chooser end an edit: the finished flag alone
                if (device::toggle(head, device::key(p.insert, "fmt"), e->formant, "Keep formants", PIT_PITCH, can_keep))
                    p.finished = true;
                const float W = b.available().x;
                bool pick = false;
                device::segmented(b, device::key(p.insert, "qsh"), e->quality,
                                  std::span<const fx_pitch::PitchQuality>(QUALITIES),
                                  [](fx_pitch::PitchQuality q) { return QUALITY_TEXT[std::size_t(q)]; }, nullptr, PIT_PITCH, W,
                                  pick);
                if (pick) p.finished = true;
                // The keyboard can only show whole notes, so the interval and the fine tuning are
                // added and rounded: 7 semitones and 60 cents make 7.6, which lights the key 8
                // semitones above C.
                const int n = int(whole(e->semitones + e->cents / 100.0f));
                octave_keys(b, PIT_PITCH, [n](int pc) { return shift_keys_lit(n, pc); }, true, W, 34);
                // The dial works on a copy because a drag can leave it between two semitones. The
                // rounded value goes back into the record below, so the record holds whole
                // semitones after the panel is drawn.
                float semis = e->semitones;
                // In each entry the format is followed by the lowest and highest value, the value
                // a double-click returns to, and whether the travel is logarithmic. Fine, for
                // example, runs from -100 to 100 cents and returns to 0.
                device::dials(b, device::key(p.insert, "sh"), PIT_PITCH, p.changed, p.finished,
                              {{"Semitones", semis, device::fmt::whole_signed_st, -24, 24, 12, false},
                               {"Fine", e->cents, device::fmt::signed_cents, -100, 100, 0, false},
                               {"Mix", e->mix, percent_text, 0, 1, 1, false}});
                e->semitones = whole(semis);
            });
            device::module(row, "ABOUT", PIT_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, text_of("Latency about %.0f ms at 48 kHz: the dry is delayed to match.",
                                           shift_latency_ms(e->quality)));
                device::caption(b, "Fast suits drums and effects; Vocal a single voice or instrument; High holds chords and "
                                   "whole mixes together.");
            });
        });
    });
}

void tune_editor(gui::Ui& ui, Panel& p) {
    fx_pitch::TuneParams* e = p.fx.get<fx_pitch::TuneParams>();
    if (!e) return;
    static constexpr std::array<fx_pitch::VoiceRange, 4> RANGES{fx_pitch::VoiceRange::Bass, fx_pitch::VoiceRange::Low,
                                                               fx_pitch::VoiceRange::Mid, fx_pitch::VoiceRange::High};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "TUNE", PIT_TUNE, 352, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "fmt"), e->formant, "Keep formants", PIT_TUNE)) clicked(p);
                const float W = b.available().x;
                b.horizontal([&](gui::Ui& r) {
                    // the key and the scale are picked from drop-downs
                    device::drop_down(r, device::key(p.insert, "tkey"), NOTES[e->key % 12], 56,
                                      [&](gui::Menu& m) { key_list(m, e->key, p.finished); });
                    // The stored scale is held to the last label, so a number beyond the table
                    // cannot index past its end. The key is reduced by `% 12` for the same reason.
                    const std::size_t scale = std::min<std::size_t>(std::size_t(e->scale), fx_pitch::scale_count - 1);
                    device::drop_down(r, device::key(p.insert, "tscale"), fx_pitch::scale_labels[scale], 150,
                                      [&](gui::Menu& m) { scale_list(m, e->scale, p.finished); });
                });
                // Looked up after the drop-downs, so that a key or scale picked in them lights the
                // right keys in the same frame.
                const std::uint16_t classes = fx_pitch::scale_classes(e->scale);
                const int key = e->key % 12;
                octave_keys(b, PIT_TUNE, [&](int pc) { return in_scale(classes, key, pc); }, true, W, 34);
                device::dials(b, device::key(p.insert, "t"), PIT_TUNE, p.changed, p.finished,
                              {{"Retune", e->retune_ms, retune_text, 0, 400, 20, false},
                               {"Humanize", e->humanize, percent_text, 0, 1, 0.25f, false},
                               {"Mix", e->mix, percent_text, 0, 1, 1, false}});
            });
            device::module(row, "VOICE", PIT_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                bool pick = false;
                // The names are indexed by the number of the range, so `voice_range_names` has to
                // keep the enum's order.
                device::segmented(b, device::key(p.insert, "rng"), e->range, std::span<const fx_pitch::VoiceRange>(RANGES),
                                  [](fx_pitch::VoiceRange v) { return fx_pitch::voice_range_names[std::size_t(v)]; }, nullptr,
                                  PIT_OUT, b.available().x, pick);
                if (pick) clicked(p);
                device::caption(b, "The lowest note expected: lower ranges need more latency (14-41 ms)");
                // These two dials find their rows by field name in the parameter table of the Tune
                // kind, so the names passed must match that table. The last number of each is its
                // default: 440 Hz and -50 dB.
                device::dials(b, device::key(p.insert, "v"), PIT_OUT, p.changed, p.finished,
                              {device::row_dial("A4", e->ref_hz, device::fmt::hz1, kind_rows("Tune"), "ref_hz", 440),
                               device::row_dial("Threshold", e->threshold_db, [](float v) { return text_of("%.0f dB", v); },
                                                kind_rows("Tune"), "threshold_db", -50)});
            });
        });
    });
}


}  // namespace fxui
