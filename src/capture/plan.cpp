// Sampling profiles, the settings made from them, the plan of steps and the
// instructions shown for each step.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "base/midi.hpp"
#include "capture/capture.hpp"

namespace tutora_capture {

// Turns a kind of instrument into a list of takes to record and the words shown for each one.
// Settings::from_profile copies a row of this table into settings, plan expands those into ordered
// steps, and instruction words a single step from the same settings. The articulation names here
// are also keys: instruction and Session::finish compare them as text, so renaming "Staccato",
// "Palm mute" or "Muted" changes the wording shown or whether a take is looped. An unused
// articulation slot is null and must stay beyond the articulation count.
const std::array<Profile, 10> PROFILES{{
    {"Grand piano",
     "Every key at five dynamics, release samples, a pedal-down layer for the strings' resonance, and the pedal's own "
     "noises.",
     {"Sustain", nullptr}, 1, 45.0f, 1.2f, 21, 108, 1, 5, 1, Kind::Piano, true, true, true},
    {"Upright piano", "Every second key at four dynamics, release samples, pedal-down resonance and pedal noises.",
     {"Sustain", nullptr}, 1, 35.0f, 1.2f, 21, 108, 2, 4, 1, Kind::Piano, true, true, true},
    {"Electric piano",
     "Rhodes, Wurlitzer, CP: every key at six dynamics (the bark matters) and the key-off thump.",
     {"Sustain", nullptr}, 1, 18.0f, 1.0f, 28, 100, 1, 6, 1, Kind::ElectricPiano, true, false, false},
    {"Acoustic guitar", "Every fret, three dynamics, three round robins, fret release noise, squeaks and body knocks.",
     {"Sustain", nullptr}, 1, 14.0f, 1.0f, 40, 81, 1, 3, 3, Kind::AcousticGuitar, true, false, true},
    {"Electric guitar (DI)",
     "Recorded clean from the DI: sustained and palm-muted notes, round robins, fret noise and pick scrapes.",
     {"Sustain", "Palm mute"}, 2, 14.0f, 1.0f, 40, 86, 1, 3, 2, Kind::ElectricGuitar, true, false, true},
    {"Bass guitar", "Fingered and muted, every fret, three dynamics, two round robins and fret noise.",
     {"Fingered", "Muted"}, 2, 12.0f, 1.0f, 28, 62, 1, 3, 2, Kind::Bass, true, false, true},
    {"Strings & winds", "A bowed or blown instrument: long notes looped for any length, short notes, three dynamics.",
     {"Sustain", "Staccato"}, 2, 10.0f, 4.0f, 55, 91, 2, 3, 1, Kind::StringsWinds, false, false, false},
    {"Mallets & bells", "Vibraphone, marimba, glockenspiel: four dynamics, two round robins and the damper.",
     {"Sustain", nullptr}, 1, 14.0f, 1.0f, 53, 89, 1, 4, 2, Kind::Mallets, true, false, false},
    {"Synth pads & leads (MIDI)",
     "Autosampled over MIDI: every third note, three velocities, held and looped, the release recorded with it.",
     {"Sustain", nullptr}, 1, 9.0f, 3.0f, 36, 96, 3, 3, 1, Kind::SynthPads, false, false, false},
    {"Synth keys & plucks (MIDI)",
     "Autosampled over MIDI: short and decaying sounds (keys, plucks, basses), played through to silence.",
     {"Sustain", nullptr}, 1, 6.0f, 1.0f, 24, 96, 3, 3, 1, Kind::SynthKeys, false, false, false},
}};

// An index past the end gives the last profile instead of reading outside the table.
const Profile& profile_at(std::size_t index) { return PROFILES[std::min<std::size_t>(index, PROFILES.size() - 1)]; }

bool is_synth(Kind k) { return k == Kind::SynthPads || k == Kind::SynthKeys; }
bool is_guitar(Kind k) { return k == Kind::AcousticGuitar || k == Kind::ElectricGuitar || k == Kind::Bass; }

// Copies the profile's values so that they can be changed without touching the shared table. The
// name loses its bracketed part and its capitals: "Electric guitar (DI)" becomes "My electric
// guitar".
Settings Settings::from_profile(std::size_t index) {
    const Profile& p = profile_at(index);
    Settings s;
    std::string name = p.name;
    if (const auto cut = name.find(" ("); cut != std::string::npos) name.resize(cut);
    // The cast to unsigned char matters because tolower is undefined for negative char values
    // other than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    s.name = "My " + name;
    s.profile = index;
    s.lo = p.lo;
    s.hi = p.hi;
    s.step = p.step;
    s.layers = p.layers;
    s.rr = p.rr;
    s.release = p.release;
    s.pedal_layer = p.pedal_layer;
    s.noises = p.noises;
    s.hold = p.hold;
    s.max_secs = p.max_secs;
    // With no MIDI output, Session::self_played is false even for a synth, so Session waits for a
    // sound on the input instead of sending the note itself.
    s.midi_out.clear();
    s.channel = 1;
    s.left = 0;
    s.right = 1;
    return s;
}

// Both ends of the range are included, even where the stride misses the top. From 21 to 108 by 2
// the loop ends at 107 and 108 is added, which makes 45 keys.
std::vector<std::uint8_t> Settings::notes(std::uint8_t stride) const {
    // Swapped limits are put in order here, so the loop runs at least once and out.back() below
    // has an element to read. The counter is wider than a byte, so it can pass 255 and end the
    // loop.
    const unsigned a = std::min(lo, hi), b = std::max(lo, hi);
    const unsigned s = std::max<unsigned>(stride, 1);
    std::vector<std::uint8_t> out;
    for (unsigned k = a; k <= b; k += s) out.push_back(static_cast<std::uint8_t>(k));
    if (out.back() != b) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

std::uint8_t channel_nibble(std::uint8_t channel) {
    // Channels are counted from 1 in the settings and from 0 in a MIDI status byte, so 1 gives 0
    // and 16 gives 15. Out-of-range values go to the nearest end, which keeps the sum with 0x90 or
    // 0x80 within that message type.
    return static_cast<std::uint8_t>(std::clamp<unsigned>(channel, 1, 16) - 1);
}

// ---------------------------------------------------------------- plan

std::string Part::tag() const {
    // Only sustained parts carry the articulation number, so a second articulation gives "sus1"
    // and its tag stays apart from the first one's "sus0".
    switch (kind) {
        case PartKind::Sustain: return "sus" + std::to_string(articulation);
        case PartKind::PedalDown: return "ped";
        case PartKind::Release: return "rel";
        case PartKind::PedalPress: return "pdn";
        case PartKind::PedalLift: return "pup";
        case PartKind::Fret: return "fret";
        case PartKind::Body: return "body";
        case PartKind::Pick: return "pick";
    }
    return "sus0";
}

bool Part::is_noise() const {
    // Session::after_samples ends these parts after 0.35 s of quiet instead of 0.6 s. A new noise
    // kind has to be added here to get the shorter wait.
    return kind == PartKind::PedalPress || kind == PartKind::PedalLift || kind == PartKind::Fret ||
           kind == PartKind::Body || kind == PartKind::Pick;
}

namespace {

// Layer and round robin count from 0, while `layers` and `rrs` are totals. The totals travel with
// each step because instruction and the MIDI velocity need them to place the step within its
// group.
Step planned(Part part, std::uint8_t note, unsigned layer, unsigned layers, unsigned rr, unsigned rrs) {
    Step s;
    s.part = part;
    s.note = note;
    s.layer = static_cast<std::uint8_t>(layer);
    s.layers = static_cast<std::uint8_t>(layers);
    s.rr = static_cast<std::uint8_t>(rr);
    s.rrs = static_cast<std::uint8_t>(rrs);
    return s;
}

// `layers` x `rrs` noise steps of one part on key 60, layer by layer.
void noises(std::vector<Step>& out, PartKind k, unsigned layers, unsigned rrs) {
    for (unsigned l = 0; l < layers; ++l)
        for (unsigned r = 0; r < rrs; ++r) out.push_back(planned(Part::of(k), 60, l, layers, r, rrs));
}

}  // namespace

// The order of the list is the order of recording, since Session moves forward through it to the
// next step without a take. An unchanged grand piano gives 440 sustained steps, 176 releases, 90
// with the pedal down and 12 pedal noises, 718 in all.
std::vector<Step> plan(const Settings& s) {
    const Profile& p = s.prof();
    const Kind k = p.kind;
    const std::uint8_t stride = std::max<std::uint8_t>(s.step, 1);
    // Three times the stride can exceed a byte: 100 would give 300 and wrap to 44, hence the cap
    // at 255.
    const std::uint8_t sparse = static_cast<std::uint8_t>(std::min(255, 3 * stride));
    const auto keys = s.notes(stride);
    const unsigned L = std::max<unsigned>(s.layers, 1), R = std::max<unsigned>(s.rr, 1);
    const std::size_t A = is_synth(k) ? 1 : std::max<std::size_t>(p.articulation_count, 1);

    std::vector<Step> out;
    // Round robins vary fastest, then layers, then keys, so the player finishes one key before
    // moving to the next and one articulation before starting another.
    for (std::size_t j = 0; j < A; ++j)
        for (const auto key : keys)
            for (unsigned l = 0; l < L; ++l)
                for (unsigned r = 0; r < R; ++r)
                    out.push_back(planned(Part::sustain(static_cast<std::uint8_t>(j)), key, l, L, r, R));

    // Synths get no separate release steps, whatever the setting says. Guitars and basses get one
    // release on every sparse key, other instruments a soft and a loud one on every key.
    if (s.release && !is_synth(k)) {
        if (is_guitar(k)) {
            for (const auto key : s.notes(sparse)) out.push_back(planned(Part::of(PartKind::Release), key, 0, 1, 0, 1));
        } else {
            for (const auto key : keys) {
                out.push_back(planned(Part::of(PartKind::Release), key, 0, 2, 0, 1));
                out.push_back(planned(Part::of(PartKind::Release), key, 1, 2, 0, 1));
            }
        }
    }
    if (k == Kind::Piano && s.pedal_layer) {
        // At most three dynamics are taken with the pedal down. The capped count is also stored in
        // the steps, so their dynamics spread over three layers and not over the sustained part's
        // five.
        const unsigned P = std::min(L, 3u);
        for (const auto key : s.notes(sparse))
            for (unsigned l = 0; l < P; ++l) out.push_back(planned(Part::of(PartKind::PedalDown), key, l, P, 0, 1));
    }
    // Noise steps depend on the kind as well as the setting: a kind without a case here adds none
    // even when noises are switched on.
    if (s.noises) {
        switch (k) {
            case Kind::Piano:
                noises(out, PartKind::PedalPress, 2, 3);
                noises(out, PartKind::PedalLift, 2, 3);
                break;
            case Kind::AcousticGuitar:
                noises(out, PartKind::Fret, 1, 6);
                noises(out, PartKind::Body, 1, 4);
                break;
            case Kind::ElectricGuitar:
                noises(out, PartKind::Fret, 1, 4);
                noises(out, PartKind::Pick, 1, 3);
                break;
            case Kind::Bass: noises(out, PartKind::Fret, 1, 4); break;
            default: break;
        }
    }
    return out;
}

// ---------------------------------------------------------------- instructions

namespace {

// SHORT and LONG are read with the same index from dynamic_index, so their entries must stay
// paired and in order from soft to loud.
constexpr std::array<const char*, 8> SHORT{"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};
constexpr std::array<const char*, 8> LONG{"as softly as you can", "very soft",   "soft",       "medium soft",
                                          "medium loud",          "loud",        "very loud",  "as hard as you can"};

// Spreads n layers over the eight dynamics, with fewer layers keeping away from the extremes. For
// n = 3 the range is 2 to 6 and layers 0, 1 and 2 give 2, 4 and 6: p, mf, ff. A single layer is
// mf.
unsigned dynamic_index(unsigned layer, unsigned n) {
    if (n <= 1) return 4;
    unsigned u = 0, t = 7;
    if (n == 2) u = 3, t = 5;
    else if (n <= 4) u = 2, t = 6;
    else if (n <= 6) u = 1, t = 6;
    // Adding (n - 1) / 2 before dividing rounds to the nearest step; the limit of 7 keeps the
    // index inside the tables even for a layer beyond n.
    return std::min(7u, u + (layer * (t - u) + (n - 1) / 2) / (n - 1));
}

struct GuitarString {
    const char* name;
    // MIDI key of the string played open; each fret adds one semitone.
    unsigned open;
};
// Strings run from highest to lowest, and location takes the first that fits, so reordering them
// changes the suggested positions.
constexpr std::array<GuitarString, 6> GUITAR{{{"high E", 64}, {"B", 59}, {"G", 55}, {"D", 50}, {"A", 45}, {"low E", 40}}};
constexpr std::array<GuitarString, 4> BASS{{{"G", 43}, {"D", 38}, {"A", 33}, {"E", 28}}};

std::string location(Kind k, unsigned key) {
    if (!is_guitar(k)) return {};
    const std::span<const GuitarString> strings = k == Kind::Bass ? std::span<const GuitarString>(BASS)
                                                                  : std::span<const GuitarString>(GUITAR);
    const GuitarString* pick = nullptr;
    // A position within the first four frets is preferred: guitar key 54 is the D string at fret
    // 4.
    for (const auto& s : strings)
        if (s.open <= key && key <= s.open + 4) {
            pick = &s;
            break;
        }
    // Higher keys fall to the highest string that can reach them, such as bass key 62 on the G
    // string at fret 19.
    if (!pick)
        for (const auto& s : strings)
            if (s.open <= key) {
                pick = &s;
                break;
            }
    // A key below the lowest open string has no position, and the instruction then simply leaves
    // it out.
    if (!pick) return {};
    const unsigned fret = key - pick->open;
    if (fret == 0) return std::string(" · open ") + pick->name + " string";
    return std::string(" · ") + pick->name + " string, fret " + std::to_string(fret);
}

std::string one_decimal(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", static_cast<double>(v));
    return b;
}

}  // namespace

Instruction instruction(const Settings& s, const Step& step) {
    const Profile& p = s.prof();
    const Kind k = p.kind;
    const unsigned d = dynamic_index(step.layer, step.layers);
    const std::string shortw = SHORT[d], longw = LONG[d];
    const std::string take =
        step.rrs >= 2 ? " · take " + std::to_string(step.rr + 1) + " of " + std::to_string(step.rrs) : std::string();
    const std::string where = location(k, step.note);
    const std::string label = midi::note_name(step.note);

    // This is the same condition as Session::self_played, so the text promises automatic playing
    // exactly when Session will send the note.
    if (is_synth(k) && !s.midi_out.empty()) {
        // Follows the velocity calculation in Session::feed, so the number shown is the one sent:
        // three layers give 42, 84 and 127. Change both together.
        unsigned v = (step.layer * 127u + 127u) / std::max<unsigned>(step.layers, 1) & 0xFF;
        if (v <= 1) v = 1;
        return {label + "  ·  velocity " + std::to_string(v),
                "Tutora plays it over MIDI, holds it " + one_decimal(s.hold) + " s and records the release" + take +
                    ". Nothing to do: keep the room quiet."};
    }
    switch (step.part.kind) {
        case PartKind::Sustain: {
            // The bounds check also keeps a null articulation slot from being turned into a
            // string.
            const std::string art =
                step.part.articulation < p.articulation_count ? p.articulations[step.part.articulation] : "Sustain";
            std::string text;
            switch (k) {
                case Kind::Piano:
                    text = "Pedal up. Hold the key down until the sound has died away completely, then let go.";
                    break;
                case Kind::ElectricPiano: text = "Hold the key down until the note has faded out, then let go."; break;
                case Kind::AcousticGuitar:
                case Kind::ElectricGuitar:
                case Kind::Bass:
                    if (art == "Palm mute" || art == "Muted")
                        text = "Palm muted" + where + ". Let it stop by itself.";
                    else
                        text = "Pick it" + where + " and let it ring until it is silent; other strings muted.";
                    break;
                case Kind::StringsWinds:
                    if (art == "Staccato")
                        text = "A short, separated note, then silence.";
                    else
                        text = "A steady note for about " + std::to_string(static_cast<long>(std::lround(s.hold))) +
                               " seconds, no vibrato swells, then stop cleanly.";
                    break;
                case Kind::Mallets: text = "Strike once and let it ring out (damper pedal held if it has one)."; break;
                case Kind::SynthPads:
                case Kind::SynthKeys: text = "Play it and let it ring until silent."; break;
            }
            std::string count;
            // Key numbers are shown only within the 88-key range, where 21 is key 1, 60 is key 40
            // and 108 is key 88.
            if (k == Kind::Piano && step.note >= 21 && step.note <= 108)
                count = "\nKey " + std::to_string(step.note - 20) + " of 88, counting from the bottom.";
            return {label + "  " + shortw + "  (" + longw + ")", text + take + count};
        }
        case PartKind::PedalDown:
            return {label + "  " + shortw + "  · PEDAL DOWN",
                    "Hold the sustain pedal down first, play the note, and keep both down until everything has died "
                    "away: this records the strings ringing in sympathy."};
        // The hold time quoted here is the one Session::after_samples counts from the onset before
        // it marks the release as due.
        case PartKind::Release: {
            const char* action = is_guitar(k)          ? "lift the finger off the fret (the release noise)"
                                 : k == Kind::Mallets ? "press the damper"
                                                      : "let go of the key (we record the damper falling)";
            return {label + "  " + shortw + "  · RELEASE", "Pedal up. Play it, hold about " + one_decimal(s.hold) +
                                                               " s and when RELEASE NOW shows, " + action + "."};
        }
        case PartKind::PedalPress: {
            // plan makes two layers of each pedal noise, so layer 0 is the gentle one and layer 1
            // the stronger.
            const std::string word = step.layer == 0 ? "gently" : "firmly";
            return {"PEDAL DOWN  ·  " + word, "No keys down. Press the sustain pedal " + word + " and keep it down" +
                                                  take + "."};
        }
        case PartKind::PedalLift: {
            const std::string word = step.layer == 0 ? "gently" : "quickly";
            return {"PEDAL UP  ·  " + word, "Hold the pedal down, then let it come up " + word + take + "."};
        }
        case PartKind::Fret: return {"FRET NOISE", "Slide a finger along a wound string, a short squeak" + take + "."};
        case PartKind::Body: return {"BODY KNOCK", "Tap the guitar's body with a knuckle" + take + "."};
        case PartKind::Pick: return {"PICK SCRAPE", "Scrape the pick down a wound string" + take + "."};
    }
    return {};
}

}  // namespace tutora_capture
