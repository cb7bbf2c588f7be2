/*
 * Draws a synthesiser front panel and turns pointer input on it into MIDI messages or, when
 * hardware_mode is not zero, partly into events for a running machine. A static table gives each
 * control its place, matrix number and binding. Once a frame draw walks the controls, bind_for
 * resolves each binding against the current selections, and press, knob_input or slider_input acts
 * on it. Parameter changes go through set, which clamps and stores the value in state.values,
 * appends the messages and raises the popup. ui_sized wraps draw in a zoomable scroll area and
 * relies on the view rectangle, scroll offset and zoom kept from the frame before.
 */
#include "ui/instruments/gear/zorerodov_panel.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "ui/kit/hwpanel.hpp"

namespace zorerodov_panel {

using params::Param;
using BT = Binding::Type;
using CK = ControlKind;

namespace {

// ------------------------------------------------------------ the control table

// A row of the table: the control, its matrix number (−1: none) and what it
// is bound to (names with {} are filled from the selections when bound).
struct Row {
    Control c;
    int matrix = -1;
    BT type = BT::Unbound;
    std::string name;
    // What a and b mean depends on the type: the value for SetValue, the first and last value for
    // Cycle, the value that counts as lit for Toggle, the index for Select, Mode, ArpPattern, Tens
    // and Units, and a signed step for Octave and Bank.
    std::int32_t a = 0, b = 0;
    SelectTarget target = SelectTarget::Osc;
};

std::string num(int n) { return std::to_string(n); }

// Positions are in panel units, with the whole panel 2000 wide. The order of the rows is also the
// order in which the controls are handled and painted each frame, and the ids double as widget
// keys and lookup keys, so an id must stay unique.
std::vector<Row> build_rows() {
    std::vector<Row> t;
    t.reserve(191);
    auto add = [&](std::string id, std::string label, CK k, float x, float y, int m = -1, BT b = BT::Unbound,
                   std::string name = {}, std::int32_t a = 0, std::int32_t bb = 0, SelectTarget tg = SelectTarget::Osc) {
        // The kind comes before the position in the arguments of add but after it in Control, so
        // the order changes here.
        t.push_back({{std::move(id), std::move(label), x, y, k}, m, b, std::move(name), a, bb, tg});
    };
    auto param = [&](std::string id, std::string label, CK k, float x, float y, std::string name) {
        add(std::move(id), std::move(label), k, x, y, -1, BT::Param, std::move(name));
    };
    using S = SelectTarget;
    // an envelope's four faders, 34 units apart from x
    auto faders = [&](const std::string& prefix, float x, const std::string& env) {
        // The four ids are the prefix plus one letter, so "e_" with x 1102 puts e_s at 1102 + 2 *
        // 34 = 1170 bound to "Env {} Sustain". The prefix "a_" passes "Env 1" without a
        // placeholder, so those faders ignore the envelope selection.
        const char* ids[] = {"a", "d", "s", "r"};
        const char* L[] = {"attack", "decay", "sustain", "release"};
        const char* N[] = {"Attack", "Decay", "Sustain", "Release"};
        for (int n = 0; n < 4; ++n) param(prefix + ids[n], L[n], CK::Slider, x + 34.0f * float(n), 153, env + " " + N[n]);
    };
    param("master", "master volume", CK::Knob, 178, 208, "Master Volume Level");
    add("oct_dn", "octave", CK::Button, 150, 274, 88, BT::Octave, {}, -1);
    add("oct_up", "octave", CK::Button, 210, 274, 89, BT::Octave, {}, 1);
    // A row that stops after the matrix number stays Unbound: pressing it changes nothing in the
    // panel's own state, but its number still reaches the machine when one runs.
    add("osc_menu", "menu", CK::Button, 270, 60, 72);
    add("osc_solo", "solo", CK::Button, 304, 60, 64);
    add("osc_copy", "copy", CK::Button, 338, 60, 65);
    {
        const char* L[] = {"osc 1", "osc 2", "osc 3", "1*3", "2*3", "noise"};
        // The selection n and the matrix number 66 + n run together: n = 3 is "1*3" at x 372 with
        // number 69.
        for (int n = 0; n <= 5; ++n) add("src" + num(n), L[n], CK::Button, 270.0f + 34 * n, 98, 66 + n, BT::Select, {}, n, 0, S::Osc);
    }
    add("wave_sq", "square", CK::Button, 270, 122, 74, BT::SetValue, "Osc {} wave", 0);
    add("wave_saw", "saw", CK::Button, 304, 122, 75, BT::SetValue, "Osc {} wave", 1);
    // A Cycle button steps through a range and enters it at its start: from value 0 or 1 a press
    // gives 2, then 3, then 4, then 2 again. Square and saw set 0 and 1 directly, which leaves the
    // special button dark.
    add("wave_sp", "special", CK::Button, 338, 122, 76, BT::Cycle, "Osc {} wave", 2, 4);
    add("fm0", "fm", CK::Button, 372, 122, 77);
    add("fm1", "fm", CK::Button, 406, 122, 78);
    add("fm2", "fm", CK::Button, 440, 122, 79);
    // This knob stands for two parameters at once, octave and semitone, so it has a type of its
    // own and no name. See osc_tune and set_osc_tune.
    add("tune_semi", "oct/semi", CK::Knob, 280, 175, -1, BT::OscTune);
    param("tune_cents", "cents", CK::Knob, 326, 175, "Osc {} Fine Tune");
    add("vc_menu", "menu", CK::Button, 384, 178, 73);
    param("porta", "portamento", CK::Knob, 428, 175, "Portamento Time");
    // The empty names here and on the next row are deliberate: bind_for picks the parameter from
    // the selected oscillator, modulation source and destination.
    param("osc_level", "level", CK::Knob, 514, 122, "");
    param("osc_mod", "mod", CK::Knob, 514, 172, "");
    add("f_menu", "menu", CK::Button, 601, 60, 112);
    add("f_12", "12db", CK::Button, 635, 60, 113, BT::SetValue, "Filter slope", 0);
    add("f_18", "18db", CK::Button, 669, 60, 114, BT::SetValue, "Filter slope", 1);
    add("f_24", "24db", CK::Button, 703, 60, 115, BT::SetValue, "Filter slope", 2);
    add("f_sp", "special", CK::Button, 601, 84, 116, BT::Cycle, "Filter type", 3, 11);
    add("f_lo", "low", CK::Button, 635, 84, 117, BT::SetValue, "Filter type", 0);
    add("f_band", "band", CK::Button, 669, 84, 118, BT::SetValue, "Filter type", 1);
    add("f_hi", "high", CK::Button, 703, 84, 119, BT::SetValue, "Filter type", 2);
    param("f_freq", "frequency", CK::Knob, 624, 124, "Filter Cutoff Freq");
    param("f_res", "resonance", CK::Knob, 676, 124, "Filter Resonance");
    param("f_od", "overdrive", CK::Knob, 603, 176, "Filter Overdrive");
    param("f_qn", "q-norm", CK::Knob, 652, 176, "Filter Q normalise");
    param("f_trk", "tracking", CK::Knob, 702, 176, "Filter Tracking");
    param("fm_freq", "freq", CK::Knob, 748, 124, "Filter Freq {}");
    param("fm_res", "reso/width", CK::Knob, 748, 176, "Filter Res {}");
    add("l_menu", "menu", CK::Button, 850, 52, 128);
    add("lfo0", "lfo 1", CK::Button, 850, 76, 129, BT::Select, {}, 0, 0, S::Lfo);
    add("lfo1", "lfo 2", CK::Button, 884, 76, 130, BT::Select, {}, 1, 0, S::Lfo);
    add("l_sq", "square", CK::Button, 850, 110, 131, BT::SetValue, "LFO {} wave", 0);
    add("l_saw", "saw", CK::Button, 884, 110, 132, BT::SetValue, "LFO {} wave", 1);
    add("l_tri", "tri", CK::Button, 850, 134, 133, BT::SetValue, "LFO {} wave", 2);
    add("l_sh", "s/h", CK::Button, 884, 134, 134, BT::SetValue, "LFO {} wave", 3);
    // Here the matrix numbers rise while the values fall: fast is number 0 with value 2, slow is
    // number 2 with value 0. Number 0 is a real button, which is why "none" is −1.
    add("l_fast", "fast", CK::Button, 938, 86, 0, BT::SetValue, "LFO {} range", 2);
    add("l_norm", "normal", CK::Button, 938, 110, 1, BT::SetValue, "LFO {} range", 1);
    add("l_slow", "slow", CK::Button, 938, 134, 2, BT::SetValue, "LFO {} range", 0);
    param("l_off", "offset", CK::Knob, 840, 176, "LFO {} Offset");
    param("l_del", "delay", CK::Knob, 890, 176, "LFO {} Delay");
    param("l_spd", "speed", CK::Knob, 938, 176, "LFO {} Speed");
    add("in_menu", "menu", CK::Button, 988, 62, 3);
    add("in_gate", "constant gate", CK::Button, 1036, 62, 4, BT::Toggle, "Constant gate", 1);
    add("voc_menu", "menu", CK::Button, 1086, 62, 5);
    param("voc_bal", "balance", CK::Knob, 1130, 60, "Vocoder balance");
    param("part_level", "part level", CK::Knob, 1520, 60, "Part / Program Volume");
    add("p_solo", "solo", CK::Button, 1468, 52, 6);
    add("p_mute", "mute", CK::Button, 1468, 76, 7, BT::Toggle, "Part {} mute", 1);
    {
        const char* ids[] = {"pe_tune", "pe_vel", "pe_out", "pe_midi", "pe_poly", "pe_range", "pe_sp", "pe_ext"};
        const char* L[] = {"tune", "velocity", "output", "midi", "polyphony", "range", "special", "external"};
        for (int n = 0; n <= 7; ++n) add(ids[n], L[n], CK::Button, 1192.0f + 34 * n, 76, 16 + n);
    }
    add("e_menu", "menu", CK::Button, 988, 124, 24);
    // Selection 0 is envelope 2 and selection 1 is envelope 3, so bind_for adds 2 to it when it
    // fills an "Env {}" name. Envelope 1 has its own controls.
    add("env2", "env 2", CK::Button, 1022, 124, 25, BT::Select, {}, 0, 0, S::Env);
    add("env3", "env 3", CK::Button, 1022, 150, 26, BT::Select, {}, 1, 0, S::Env);
    add("e_multi", "multi\ntrigger", CK::Button, 1022, 178, 27);
    param("e_delay", "delay", CK::Knob, 1060, 176, "Env {} Delay");
    faders("e_", 1102, "Env {}");
    param("e_vel", "velocity", CK::Knob, 1246, 122, "Env {} Velocity");
    param("e_kt", "key track", CK::Knob, 1246, 176, "Env {} key tracking");
    add("a_multi", "multi\ntrigger", CK::Button, 1290, 178, 28);
    faders("a_", 1324, "Env 1");
    param("a_vel", "velocity", CK::Knob, 1468, 122, "Env 1 Velocity");
    param("a_kt", "key track", CK::Knob, 1468, 176, "Env 1 key tracking");
    add("overload", "overload\n(poly limit)", CK::Button, 1518, 124, 29);
    param("prog_level", "prog level", CK::Knob, 1518, 176, "Program level (in Performance Mode)");
    add("fx_sp", "special", CK::Button, 1564, 52, 32);
    add("fx_byp", "bypass", CK::Button, 1598, 52, 34);
    add("fx_copy", "copy", CK::Button, 1564, 76, 33);
    add("fx_partfx", "part fx", CK::Button, 1598, 76, 35, BT::Toggle, "Part effects used", 1);
    param("fx_cfg", "config", CK::Knob, 1642, 64, "Effects config");
    param("fx_morph", "c-morph", CK::Knob, 1690, 64, "Effects Confg Morph Amount");
    add("dl_menu", "menu", CK::Button, 1734, 72, 38);
    param("dl_lvl", "level", CK::Knob, 1772, 64, "Delay Send Level");
    param("dl_time", "time", CK::Knob, 1820, 64, "Delay Time");
    param("dl_fb", "feedback", CK::Knob, 1866, 64, "Delay Feedback");
    param("eq_tr", "treble", CK::Knob, 1580, 124, "EQ treble");
    param("eq_bs", "bass", CK::Knob, 1580, 176, "EQ bass");
    add("ds_menu", "menu", CK::Button, 1642, 130, 36);
    param("ds_lvl", "level", CK::Knob, 1690, 122, "Distortion Level");
    add("rv_menu", "menu", CK::Button, 1734, 130, 39);
    param("rv_lvl", "level", CK::Knob, 1772, 122, "Reverb Send Level");
    param("rv_dec", "decay", CK::Knob, 1820, 122, "Reverb Decay");
    param("rv_type", "type", CK::Knob, 1866, 122, "Reverb Type / Early Ref Level");
    add("pn_menu", "menu", CK::Button, 1642, 182, 37);
    param("pn_lvl", "level", CK::Knob, 1690, 176, "Panning depth");
    add("ch_menu", "menu", CK::Button, 1734, 182, 56);
    param("ch_lvl", "level", CK::Knob, 1772, 176, "Chorus Send Level");
    param("ch_spd", "speed", CK::Knob, 1820, 176, "Chorus Speed");
    param("ch_type", "type", CK::Knob, 1866, 176, "Chorus type");
    add("arp_zone", "transpose\nzone", CK::Button, 284, 241, 80);
    add("arp_menu", "menu", CK::Button, 322, 241, 81);
    add("arp_mute", "mute", CK::Button, 357, 241, 82, BT::Toggle, "Arp mute", 1);
    // With a = 0 the toggle counts as on, and is lit, when the parameter holds 0. The
    // arpeggiator's on button below works the same way, while the rows with 1 are lit at 1.
    add("arp_ks", "keysync", CK::Button, 391, 241, 83, BT::Toggle, "Arp keysync", 0);
    {
        const char* L[] = {"up", "down", "u/d 1", "u/d 2"};
        for (int n = 0; n <= 3; ++n) add("ap" + num(n), L[n], CK::Button, 425.0f + 34 * n, 241, 84 + n, BT::ArpPattern, {}, n);
    }
    add("arp_on", "on", CK::Button, 357, 277, 90, BT::Toggle, "Arpeggiator", 0);
    add("arp_latch", "latch", CK::Button, 391, 277, 91, BT::Latch, "Arp Latch");
    for (int n = 0; n <= 3; ++n)
        add("ao" + num(n), num(n + 1) + " oct", CK::Button, 425.0f + 34 * n, 277, 92 + n, BT::SetValue, "Arp octave range", n);
    param("arp_spd", "speed", CK::Knob, 580, 258, "Arp Speed (Internal Clock Rate)");
    param("arp_gate", "gate time", CK::Knob, 628, 258, "Arp gate time");
    {
        const char* ids[] = {"find", "global", "compare", "write", "assign"};
        const char* L[] = {"find", "global", "compare", "write", "assign\nfavourites"};
        const int M[] = {109, 110, 111, 125, 126};
        for (int n = 0; n < 5; ++n) add(ids[n], L[n], CK::Button, 692.0f + 34 * n, 241, M[n]);
    }
    add("m_prog", "program", CK::Button, 704, 276, 101, BT::Mode, {}, 0);
    add("m_perf", "performance", CK::Button, 758, 276, 102, BT::Mode, {}, 1);
    add("m_fav", "favourites", CK::Button, 812, 276, 103, BT::Mode, {}, 2);
    // The arrow and the button beneath it share one matrix number, as do the pair below and the
    // bank keys. They stay separate widgets because presses are tracked by id, not by number.
    add("page_up", "", CK::ArrowKey, 866, 232, 127);
    add("page", "page", CK::Button, 866, 245, 127);
    add("page2", "", CK::Button, 866, 274, 135);
    add("page_dn", "", CK::ArrowKey, 866, 287, 135);
    add("data1", "data", CK::Encoder, 1212, 236, -1, BT::Data);
    add("data2", "", CK::Encoder, 1212, 282, -1, BT::Data);
    add("bank_up", "", CK::ArrowKey, 1288, 230, 30, BT::Bank, {}, 1);
    add("bank_a", "bank", CK::Button, 1288, 243, 30, BT::Bank, {}, 1);
    add("bank_b", "", CK::Button, 1288, 274, 31, BT::Bank, {}, -1);
    add("bank_dn", "", CK::ArrowKey, 1288, 287, 31, BT::Bank, {}, -1);
    // The matrix numbers are not contiguous: keys 0 to 7 take 40 to 47, then 8 to 12 take 59 to
    // 63. The label is ten times n, so n = 12 reads "120".
    for (int n = 0; n <= 12; ++n)
        add("t" + num(n), num(10 * n), CK::NumberKey, 1355.0f + 41.5f * n, 240, n <= 7 ? 40 + n : 51 + n, BT::Tens, {}, n);
    // The same kind of split as the tens: 0 to 7 take 48 to 55, while 8 and 9 take 57 and 58,
    // because 56 belongs to the chorus menu button.
    for (int n = 0; n <= 9; ++n)
        add("u" + num(n), num(n), CK::NumberKey, 1355.0f + 41.5f * n, 276, n <= 7 ? 48 + n : 49 + n, BT::Units, {}, n);
    for (int n = 0; n <= 7; ++n) add("part" + num(n), num(n + 1), CK::Button, 1192.0f + 34 * n, 52, 8 + n, BT::Select, {}, n, 0, S::Part);
    {
        const char* dst[] = {"mix", "pitch", "width", "sync", "hardness"};
        const char* src[] = {"lfo 1", "lfo 2", "env 2", "env 3", "wheel"};
        // Three columns share the five heights 70 to 174. Their order has to match DEST_NAMES,
        // DEST_WORDS and SOURCES, since bind_for uses the selected n as an index into those
        // arrays.
        for (int n = 0; n <= 4; ++n) {
            const float y = 70.0f + 26 * n;
            add("dst" + num(n), dst[n], CK::Button, 476, y, 96 + n, BT::Select, {}, n, 0, S::ModDest);
            add("msrc" + num(n), src[n], CK::Button, 556, y, 104 + n, BT::Select, {}, n, 0, S::ModSource);
            add("fsrc" + num(n), src[n], CK::Button, 792, y, 120 + n, BT::Select, {}, n, 0, S::FilterModSource);
        }
    }
    return t;
}

// Built once on first use and constant afterwards, so the pointers row_of hands out stay valid for
// the rest of the program.
const std::vector<Row>& rows() {
    static const std::vector<Row> r = build_rows();
    return r;
}

const Row* row_of(std::string_view id) {
    for (const Row& r : rows())
        if (r.c.id == id) return &r;
    return nullptr;
}

// The position in this list is the knob number sent to the machine, so entries must not be moved:
// "part_level" is knob 2. Faders are listed along with the knobs. tune_semi, data1 and data2 are
// absent because they travel as encoder steps instead.
const char* const KNOBS[48] = {
    "e_a",   "a_a",   "part_level", "dl_time",  "e_d",    "a_d",        "fx_cfg",     "dl_fb",    "e_s",     "a_s",
    "fx_morph", "rv_lvl", "e_r",   "a_r",      "eq_tr",  "rv_dec",     "e_delay",    "a_vel",    "eq_bs",   "rv_type",
    "e_vel", "a_kt",  "ds_lvl",     "ch_lvl",   "e_kt",   "prog_level", "pn_lvl",     "ch_spd",   "l_spd",   "voc_bal",
    "dl_lvl", "ch_type", "master",  "osc_mod",  "f_freq", "fm_freq",    "tune_cents", "arp_spd",  "f_res",   "fm_res",
    "porta", "arp_gate", "f_qn",    "l_off",    "osc_level", "f_od",    "f_trk",      "l_del"};

// The first {} of `f` replaced by `v`.
std::string fill(std::string_view f, std::string_view v) {
    // A text without a placeholder comes back unchanged, so callers may pass fixed names as well.
    std::string s(f);
    if (const auto at = s.find("{}"); at != std::string::npos) s.replace(at, 2, v);
    return s;
}

const char* const OSC_NAMES[] = {"Osc 1", "Osc 2", "Osc 3", "1*3", "2*3", "Noise"};
// The fifth source is spelled "Wh" as in the parameter names, not "wheel" as on the button. These
// strings are pieces of lookup keys, so changing the spelling makes the lookup fail.
const char* const SOURCES[] = {"LFO 1", "LFO 2", "Env 2", "Env 3", "Wh"};
const char* const DEST_NAMES[] = {"Mix", "Pitch", "Width", "Sync", "Soften"};
// The second spelling of each destination, as on the buttons. The fifth differs from DEST_NAMES
// ("Soften" against "hardness"), and bind_for offers both when it searches for a name.
const char* const DEST_WORDS[] = {"mix", "pitch", "width", "sync", "hardness"};

bool is_cc_like(const Param& p) { return p.kind != Param::Kind::Packed; }
// The highest value a parameter takes; the lowest is 0. A packed parameter holds an index into its
// options, so five options give 4, and an empty list gives 0 instead of −1.
std::int32_t largest(const Param& p) {
    return is_cc_like(p) ? 127 : std::max<std::int32_t>(std::int32_t(p.options.size()) - 1, 0);
}
// Halves move away from zero on both sides: 1.5 gives 2 and −1.5 gives −2. Tuning therefore splits
// the same way up and down.
std::int32_t round_half_away(double v) { return std::int32_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

std::string signed_text(std::int32_t v) {
    char b[16];
    // The sign is written for zero as well, so the centre reads "+0".
    std::snprintf(b, sizeof b, "%+d", v);
    return b;
}

}  // namespace

// Empty both for an id that is not in the table and for a control without a matrix number. The
// test is for less than zero because 0 is a valid number.
std::optional<std::uint8_t> matrix_button(std::string_view id) {
    const Row* r = row_of(id);
    if (!r || r->matrix < 0) return std::nullopt;
    return std::uint8_t(r->matrix);
}

// Gives the number by which the machine knows the knob or fader, or nothing for a control it has
// no such number for.
std::optional<std::uint8_t> hardware_knob(std::string_view id) {
    for (std::uint8_t k = 0; k < 48; ++k)
        if (id == KNOBS[k]) return k;
    return std::nullopt;
}

// The bank's letter and the low byte of its bank select. Mode 1 has four banks with bytes 1 to 4;
// the other modes have eight with bytes 5 to 12. Bank 2 is therefore ('C', 3) in mode 1 and ('C',
// 7) otherwise.
std::pair<char, std::uint8_t> bank_of(std::uint8_t mode, std::uint8_t bank) {
    if (mode == 1) {
        const std::uint8_t b = bank & 3;
        return {char('A' + b), std::uint8_t(1 + b)};
    }
    const std::uint8_t b = bank & 7;
    return {char('A' + b), std::uint8_t(5 + b)};
}

// The next stop above or below the current zoom, which need not be on a stop itself after a pinch:
// from 1.3 up gives 1.5 and down gives 1.25. The margin of 0.01 keeps a zoom already at a stop
// from finding that same stop again.
float zoom_step(float zoom, int dir) {
    static const float STEPS[] = {1, 1.25f, 1.5f, 1.75f, 2, 2.5f, 3, 3.5f, 4};
    if (dir < 0) {
        float best = 1;
        bool any = false;
        // The stops rise, so the last one that passes the test is the nearest below.
        for (const float s : STEPS)
            if (s < zoom - 0.01f) best = s, any = true;
        return any ? best : 1.0f;
    }
    for (const float s : STEPS)
        if (s > zoom + 0.01f) return s;
    // At or above the last stop the zoom stays at 4, the same limit apply_zoom keeps.
    return 4.0f;
}

// ------------------------------------------------------------ the model

namespace {
std::string lower(std::string_view s) {
    // Only the ASCII letters change, so the result does not depend on the locale and other bytes
    // pass through.
    std::string o(s);
    for (char& c : o)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return o;
}
}  // namespace

Panel::Panel() : params(gear::starwell_map()) {
    for (const Row& r : rows()) controls.push_back(r.c);
    // The index holds positions in params.params, not pointers, so that list must not be reordered
    // or shortened after construction.
    for (std::size_t i = 0; i < params.params.size(); ++i) by_name_.emplace(lower(params.params[i].name), i);
}

// The case of the name does not matter. The result points into params.params and is null for an
// unknown name, which includes an empty binding name unless a parameter is really called that.
const Param* Panel::find_param(std::string_view name) const {
    const auto it = by_name_.find(lower(name));
    return it == by_name_.end() ? nullptr : &params.params[it->second];
}

std::optional<Param> Panel::find(std::string_view name) const {
    // Hands out a copy, so a caller may keep the parameter without depending on the list.
    if (const Param* p = find_param(name)) return *p;
    return std::nullopt;
}

// Works out what a control does right now, without changing anything. The table row supplies the
// type and numbers, and the selections in s decide which parameter a shared control reaches. A
// result that stays Unbound means the control has nothing to act on under the present selection.
Binding Panel::bind_for(std::string_view id, const State& s) const {
    Binding b;
    // Limited so that it can index OSC_NAMES, whatever the state holds.
    const std::uint8_t osc = std::min<std::uint8_t>(s.select(SelectTarget::Osc), 5);
    // The number after `prefix`, limited to `most`; −1 when it cannot be read
    // (or, with `byte`, when it does not fit in 0..255).
    auto numbered = [&](std::string_view prefix, int most, bool byte) -> std::optional<int> {
        // No value means that the id belongs to another family, which is different from −1, where
        // the family matched but its number did not read.
        if (id.substr(0, prefix.size()) != prefix) return std::nullopt;
        std::string_view rest = id.substr(prefix.size());
        // from_chars does not accept a leading plus sign, so it is removed first.
        if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
        unsigned v = 0;
        const auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
        // The number has to use up the whole rest of the id: "src3x" counts as unreadable, not as
        // 3.
        if (ec != std::errc() || p != rest.data() + rest.size() || (byte && v > 255)) return -1;
        return int(std::min<unsigned>(v, unsigned(most)));
    };
    const Row* r = row_of(id);
    if (!r) {
        // Numbered families beyond the table: their number, limited to the family.
        struct Family {
            const char* prefix;
            int most;
            BT type;
            SelectTarget target;
        };
        static const Family FAMILIES[] = {
            {"msrc", 4, BT::Select, SelectTarget::ModSource}, {"fsrc", 4, BT::Select, SelectTarget::FilterModSource},
            {"src", 5, BT::Select, SelectTarget::Osc},        {"dst", 4, BT::Select, SelectTarget::ModDest},
            {"part", 7, BT::Select, SelectTarget::Part},      {"ap", 3, BT::ArpPattern, {}},
            {"ao", 3, BT::SetValue, {}},                      {"t", 12, BT::Tens, {}},
            {"u", 9, BT::Units, {}}};
        // An id found in the table does not get here, so this serves numbers past the end of a
        // family: "t13" becomes the tens key 12 and "src9" selects source 5.
        for (const Family& f : FAMILIES) {
            const bool digit = f.type == BT::Tens || f.type == BT::Units;
            const auto n = numbered(f.prefix, f.most, digit);
            if (!n) continue;
            // An unreadable number leaves a tens or units key unbound, because a guessed digit
            // would change the program. The other families fall back to their first member.
            if (*n < 0 && digit) return b;
            b.type = f.type;
            b.a = std::max(*n, 0);
            b.target = f.target;
            // The one family here that sets a parameter and so needs its name; the others act
            // through the type and the number.
            if (f.prefix == std::string_view("ao")) b.name = "Arp octave range";
            return b;
        }
        return b;
    }
    b.type = r->type;
    b.a = r->a;
    b.b = r->b;
    b.target = r->target;
    const std::string_view cid = r->c.id;
    // One knob serves six mixer levels: selections 0 to 2 are the oscillators, 3 and 4 the two
    // ring modulators, and 5 the noise.
    if (cid == "osc_level") {
        b.name = osc <= 2 ? fill("Osc {} Mix Level", std::to_string(osc + 1))
                 : osc == 3 ? "Ring Modulator 1 * 3 Mix Level"
                 : osc == 4 ? "Ring Modulator 2 * 3 Mix Level"
                            : "Noise Mix Level";
        return b;
    }
    if (cid == "osc_mod") {
        const std::string O = OSC_NAMES[osc];
        const std::uint8_t d = std::min<std::uint8_t>(s.select(SelectTarget::ModDest), 4);
        const std::string S = SOURCES[std::min<std::uint8_t>(s.select(SelectTarget::ModSource), 4)];
        // The names a cell of the modulation matrix may carry, in order of preference. The first
        // one the parameter map knows is used.
        std::vector<std::string> names = params::mod_cell(O, S, DEST_NAMES[d], DEST_WORDS[d]);
        // The noise has two more spellings, put at the end so that they are tried after the
        // regular ones.
        if (O == "Noise") {
            names.push_back("Noise Mod knob " + S + " " + DEST_WORDS[d]);
            names.push_back("Noise Mix " + S);
        }
        for (const std::string& n : names)
            if (const auto p = find(n)) {
                // Takes the map's own spelling, which can differ in case from the one searched
                // for.
                b.name = p->name;
                return b;
            }
        // This combination of oscillator, source and destination has no parameter. The knob is
        // then drawn dim, pointing straight up, and does not react.
        return Binding{};
    }
    if (cid == "fm_freq" || cid == "fm_res") {
        const std::uint8_t fs = std::min<std::uint8_t>(s.select(SelectTarget::FilterModSource), 4);
        // The wheel's two parameters do not follow the pattern of the other sources, so they are
        // named in full. The others fill the template, for example "Filter Freq LFO 1".
        if (fs == 4) b.name = cid == "fm_freq" ? "Filter Mod knob Wh frequency" : "Filter Mod knob Wh resonance";
        else b.name = fill(r->name, SOURCES[fs]);
        return b;
    }
    // Only the three oscillators have a wave and a fine tune. With a ring modulator or the noise
    // selected these controls go dead, which also keeps a name such as "Osc 5 wave" from being
    // built below.
    if ((cid == "wave_sq" || cid == "wave_saw" || cid == "wave_sp" || cid == "tune_cents") && osc > 2) return Binding{};
    std::string name = r->name;
    if (name.find("{}") != std::string::npos) {
        // Selections count from 0 and the names from 1, except for the envelopes, where the first
        // selectable one is number 2: selection 1 gives "LFO 2" but "Env 3".
        if (name.rfind("Osc", 0) == 0) name = fill(name, std::to_string(osc + 1));
        else if (name.rfind("LFO", 0) == 0) name = fill(name, std::to_string(s.select(SelectTarget::Lfo) + 1));
        else if (name.rfind("Env", 0) == 0) name = fill(name, std::to_string(s.select(SelectTarget::Env) + 2));
        else if (name.rfind("Part", 0) == 0) name = fill(name, std::to_string(s.select(SelectTarget::Part) + 1));
    }
    b.name = std::move(name);
    return b;
}

// The value the panel holds for a parameter, or a starting value chosen by its name while none has
// been stored. These defaults decide how an untouched panel looks: slope 2 lights the 24db button,
// and oscillator wave 1 lights saw.
std::int32_t Panel::value(const Param& p) const {
    if (const auto it = state.values.find(p.id); it != state.values.end()) return it->second;
    const std::string& n = p.name;
    auto ends = [&](std::string_view e) { return n.size() >= e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0; };
    auto starts = [&](std::string_view b) { return n.rfind(b, 0) == 0; };
    if (n == "Arp realtime transpose" || n == "Arpeggiator") return 1;
    if (n == "Filter slope") return 2;
    if (ends(" wave") && starts("Osc")) return 1;
    if (ends(" wave") && starts("LFO")) return 2;
    if (ends(" range") && starts("LFO")) return 1;
    // Octave 2 and semitone 12 are the centres of their scales; osc_tune subtracts them again, so
    // an untouched oscillator reads 0.
    if (ends(" octave") && starts("Osc")) return 2;
    if (ends(" semitone tune")) return 12;
    if (n == "Osc 1 Mix Level" || n == "Filter Cutoff Freq" || n == "Env 1 Sustain") return 127;
    if (n == "Master Volume Level" || n == "Part / Program Volume" || n == "Program level (in Performance Mode)") return 100;
    // A bipolar parameter rests in the middle of 0 to 127, the others at 0. Packed parameters
    // start at their first option unless a rule above names them.
    return is_cc_like(p) && p.bipolar ? 64 : 0;
}

void Panel::set(const Param& p, std::int32_t v, Messages& out, double now) {
    // Callers add steps without checking the ends, so this clamp is what keeps a value within the
    // parameter's range.
    v = std::clamp(v, 0, largest(p));
    // Repeating the stored value sends nothing, so a drag held against the end of the range stays
    // silent. The comparison is with stored values alone: the first set of a parameter is sent
    // even if it equals the default from value().
    if (const auto it = state.values.find(p.id); it != state.values.end() && it->second == v) return;
    state.values[p.id] = v;
    for (auto& m : p.messages(state.channel, v)) out.push_back(std::move(m));
    // The popup takes over the display for 1.6 seconds, counted on the same clock as the now given
    // to display_rows.
    popup = Popup{p.name, p.show(v), now + 1.6};
}

// The position from 0 to 1 and the text to show, or nothing when the binding has no turnable
// value. Drawing code takes the empty result as a sign to use its resting position.
std::optional<KnobView> Panel::knob_value(const Binding& b) const {
    if (b.type == BT::OscTune) {
        const std::int32_t t = osc_tune();
        // The tuning runs from −36 to 36, so 0 sits at 0.5 and +12 at 48 / 72, two thirds of the
        // way.
        return KnobView{float(t + 36) / 72.0f, signed_text(t)};
    }
    if (b.type != BT::Param) return std::nullopt;
    const auto p = find(b.name);
    if (!p) return std::nullopt;
    const std::int32_t k = value(*p);
    // At least 1 in the divisor, because a packed parameter with a single option has 0 as its
    // largest value.
    const float pos = is_cc_like(*p) ? float(k) / 127.0f : float(k) / float(std::max(largest(*p), 1));
    return KnobView{pos, p->show(k)};
}

namespace {
std::string tuned(const State& s) {
    // The number of the oscillator being tuned, as text. Selections past the third give 3, so the
    // tune knob stays on oscillator 3 while a ring modulator or the noise is selected.
    return std::to_string(std::min<int>(s.select(SelectTarget::Osc) + 1, 3));
}
}  // namespace

// The two stored values joined into semitones from centre: octave 3 and semitone 7 give (36 − 24)
// + (7 − 12) = 7. A parameter missing from the map counts as 0.
std::int32_t Panel::osc_tune() const {
    const auto oct = find(fill("Osc {} octave", tuned(state)));
    const auto semi = find(fill("Osc {} semitone tune", tuned(state)));
    return (oct ? 12 * value(*oct) - 24 : 0) + (semi ? value(*semi) - 12 : 0);
}

void Panel::set_osc_tune(std::int32_t a, Messages& out, double now) {
    a = std::clamp(a, -36, 36);
    // The nearest octave is taken first and the semitones make up the rest: 20 gives +2 octaves
    // and −4 semitones. At 36 the octave would be 3, is held to 2, and the semitones supply the
    // remaining 12.
    const std::int32_t o = std::clamp(round_half_away(double(a) / 12.0), -2, 2);
    const std::int32_t s = std::clamp(a - 12 * o, -12, 12);
    const std::string n = tuned(state);
    const auto oct = find(fill("Osc {} octave", n));
    const auto semi = find(fill("Osc {} semitone tune", n));
    // Both are needed, since setting just one would leave a tuning that was not asked for.
    if (!oct || !semi) return;
    set(*oct, o + 2, out, now);
    set(*semi, s + 12, out, now);
    char v[32];
    std::snprintf(v, sizeof v, "%+d oct %+d semi", o, s);
    // Replaces the popups the two set calls may have raised, so the display shows the whole tuning
    // and not just its last half.
    popup = Popup{fill("Osc {} tune", n), v, now + 1.6};
}

// ------------------------------------------------------------ input

void Panel::program_change(Messages& out, double now) {
    // Tens and units are joined to a program number, held to 127 because MIDI data bytes have
    // seven bits.
    const std::uint8_t number = std::uint8_t(std::min(state.tens * 10 + state.units, 127));
    const auto [name, lsb] = bank_of(state.mode, state.bank);
    // The slot counts through all banks of 128, so bank 2 with number 5 is 261. The other modes
    // leave the last slot alone.
    if (state.mode == 0) state.program_slot = std::uint16_t((state.bank & 7) * 128 + number);
    const std::uint8_t ch = state.channel & 15;
    // The order matters: bank select high byte (controller 0), then low byte (controller 32), then
    // the program change, since in MIDI the bank takes effect with the program change that follows
    // it.
    out.push_back({std::uint8_t(0xB0 | ch), 0, 0});
    out.push_back({std::uint8_t(0xB0 | ch), 32, lsb});
    out.push_back({std::uint8_t(0xC0 | ch), number});
    char v[32];
    std::snprintf(v, sizeof v, "%s %c%03d", state.mode == 1 ? "Perf" : "Prog", name, number);
    popup = Popup{"", v, now + 1.6};
}

void Panel::press(const Binding& b, Messages& out, double now) {
    // Empty for bindings without a name and for names the map does not know; the parameter cases
    // below then do nothing.
    const auto p = b.name.empty() ? std::nullopt : find(b.name);
    switch (b.type) {
        case BT::SetValue:
            if (p) set(*p, b.a, out, now);
            break;
        case BT::Cycle:
            if (p) {
                // At the end of the range, or anywhere outside it, the cycle goes to its first
                // value: for the filter's 3 to 11, both 11 and 0 lead to 3, and 5 leads to 6.
                const std::int32_t c = value(*p);
                set(*p, c >= b.b || c < b.a ? b.a : c + 1, out, now);
            }
            break;
        case BT::Toggle:
            // Any value other than a becomes a, so a second press is always the way off. With a =
            // 0 the pair is still 0 and 1, just the other way round.
            if (p) set(*p, value(*p) == b.a ? 1 - b.a : b.a, out, now);
            break;
        case BT::Latch:
            if (p) set(*p, value(*p) < 64 ? 127 : 0, out, now);
            break;
        case BT::Select:
            // A selection changes no sound; it changes what bind_for returns. Controls later in
            // the table see it in the same frame, earlier ones in the next.
            state.select(b.target) = std::uint8_t(b.a);
            // Choosing a part is the one selection that also has a parameter, so it is sent as
            // well.
            if (b.target == SelectTarget::Part)
                if (const auto sp = find("Select Part")) set(*sp, b.a, out, now);
            break;
        case BT::Octave:
            state.octave = std::int8_t(std::clamp(state.octave + b.a, -3, 3));
            popup = Popup{"Keyboard octave", signed_text(state.octave), now + 1.2};
            break;
        case BT::Tens: {
            // A tens key sends nothing yet. It shows the half-entered number, such as "Prog A12.",
            // for 4 seconds, and the units key completes it.
            state.tens = std::uint8_t(b.a);
            // Numbers end at 127, so with 12 as the tens the units may not pass 7.
            if (b.a == 12 && state.units > 7) state.units = 7;
            char v[32];
            std::snprintf(v, sizeof v, "%s %c%02d.", state.mode == 1 ? "Perf" : "Prog", bank_of(state.mode, state.bank).first,
                          b.a);
            popup = Popup{"", v, now + 4};
            break;
        }
        case BT::Units:
            // The same limit seen from the units key: after tens 12, the keys 7, 8 and 9 all give
            // 7.
            state.units = std::uint8_t(state.tens == 12 && b.a > 6 ? 7 : b.a);
            program_change(out, now);
            break;
        case BT::Bank: {
            const int count = state.mode == 1 ? 4 : 8;
            // The remainder of a negative number is negative in C++, hence the second addition:
            // from bank 0 one step down gives −1, then 7 of 8, or 3 of 4 in mode 1.
            state.bank = std::uint8_t((((state.bank + b.a) % count) + count) % count);
            program_change(out, now);
            break;
        }
        case BT::Mode:
            state.mode = std::uint8_t(b.a);
            // The modes differ in their number of banks, so the bank starts again at A. The tens
            // and units stay as they were.
            state.bank = 0;
            program_change(out, now);
            break;
        case BT::ArpPattern:
            // The pattern is kept in the state as well as in the parameter, and lit reads the
            // state, so the right button lights even if the map has no such parameter.
            state.arp_pattern = std::uint8_t(b.a);
            if (const auto ap = find("Arp Pattern Select")) set(*ap, b.a, out, now);
            break;
        // Knob, data and unbound types have nothing to do on a press.
        default: break;
    }
}

void Panel::knob_input(const std::string& id, const Binding& b, const gui::Response& r, bool shift, float& wheel,
                       Messages& out, double now) {
    // Turns a drag or the wheel into whole value steps. The wheel is passed by reference and set
    // to zero once used, so the same movement is not counted twice.
    if (b.type != BT::Param && b.type != BT::OscTune) return;
    const auto p = b.type == BT::Param ? find(b.name) : std::nullopt;
    const float range = b.type == BT::OscTune ? 72.0f : p ? float(is_cc_like(*p) ? 127 : largest(*p)) : 127.0f;
    float d = 0;
    // 180 points of travel cover the whole range, or 900 with Shift for fine work. Up counts as
    // more, since y grows downwards, and sideways movement counts at 0.3: 18 points up on a 0 to
    // 127 knob give 12.7 steps.
    if (r.dragged) d = (0.3f * r.drag_delta.x - r.drag_delta.y) / (shift ? 900.0f : 180.0f) * range;
    if (r.hovered && wheel != 0) {
        // A notch of 40 points moves 1/64 of the range but at least one step: about 2 on a 0 to
        // 127 knob, and exactly 1 on a short list of options.
        d += std::max(range / 64.0f, 1.0f) * wheel / 40.0f;
        wheel = 0;
    }
    // A double click returns the control to its rest: 0 for the tuning, 64 for a bipolar value, 0
    // for the others. It returns before any drag in the same frame can be added.
    if (r.double_clicked) {
        if (b.type == BT::OscTune) set_osc_tune(0, out, now);
        else if (p) set(*p, is_cc_like(*p) && p->bipolar ? 64 : 0, out, now);
        return;
    }
    // Remembers which control the data encoders should turn from now on.
    if (r.drag_started || (r.hovered && d != 0)) last_touched = id;
    if (d == 0) return;
    // The fraction of a step is kept per control, so slow drags add up: 12.7 moves 12 steps and
    // leaves 0.7 for the next frame. Without it, movements under one step would be lost.
    float& rem = step_remainders[id];
    rem += d;
    // Cuts towards zero, so turning down gathers fractions just as turning up does.
    const std::int32_t n = std::int32_t(std::trunc(rem));
    if (n == 0) return;
    rem -= float(n);
    if (b.type == BT::OscTune) set_osc_tune(osc_tune() + n, out, now);
    else if (p) set(*p, value(*p) + n, out, now);
}

void Panel::slider_input(const std::string& id, const Binding& b, const gui::Response& r,
                         std::optional<gui::Vec2> pointer, float top, float bottom, Messages& out, double now) {
    if (b.type != BT::Param) return;
    // Unlike a knob, a fader goes straight to where the pointer is, so it needs no remainder; it
    // does need the pointer and the edges of the fader in the same coordinates.
    const auto p = find(b.name);
    if (!p) return;
    if (r.double_clicked) {
        set(*p, is_cc_like(*p) && p->bipolar ? 64 : 0, out, now);
        return;
    }
    if ((r.clicked || r.dragged) && pointer) {
        last_touched = id;
        // A tenth of the height at each end is a margin where the fader is already at its limit,
        // so both extremes can be reached without hitting the very edge. In the middle t is 0.5,
        // which gives 63.5 and rounds to 64.
        const float m = 0.1f * (bottom - top);
        const float t = std::clamp(((bottom - m) - pointer->y) / ((bottom - m) - (top + m)), 0.0f, 1.0f);
        set(*p, round_half_away(double(t) * largest(*p)), out, now);
    }
}

void Panel::send_bend(Messages& out) const {
    // Maps −1 to 1 onto the 14 bits of a pitch bend: −1 gives 0, 0 gives 8191.5, rounded to the
    // centre 8192, and 1 gives 16383.
    const std::int32_t v = std::clamp(round_half_away((double(bend) + 1.0) * 8191.5), 0, 16383);
    // The low seven bits go first, then the high seven: the centre is sent as 0 and 64.
    out.push_back({std::uint8_t(0xE0 | (state.channel & 15)), std::uint8_t(v & 127), std::uint8_t(v >> 7)});
}

// Whether a button's light is on by the panel's own state. draw_button uses it when no machine
// runs, or while the machine's lights are not yet known.
bool Panel::lit(const Binding& b) const {
    // Reports failure for an unknown parameter, so a button without one stays dark even when its a
    // is 0.
    auto pv = [&](std::int32_t& v) {
        const auto p = find(b.name);
        if (p) v = value(*p);
        return p.has_value();
    };
    std::int32_t v = 0;
    switch (b.type) {
        case BT::SetValue:
        case BT::Toggle: return pv(v) && v == b.a;
        case BT::Cycle: return pv(v) && v >= b.a && v <= b.b;
        case BT::Latch: return pv(v) && v >= 64;
        case BT::Select: return state.select(b.target) == b.a;
        // Each octave button lights for any shift in its own direction, and both are dark at 0.
        case BT::Octave: return (b.a < 0 && state.octave < 0) || (b.a >= 1 && state.octave >= 1);
        case BT::Tens: return state.tens == b.a;
        case BT::Units: return state.units == b.a;
        case BT::Mode: return state.mode == b.a;
        case BT::ArpPattern: return state.arp_pattern == b.a;
        default: return false;
    }
}

// The two 40-character lines of the display, from the first source that applies: a popup that has
// not run out, then the machine's own display, then the program number the panel keeps.
std::pair<std::string, std::string> Panel::display_rows(std::optional<std::string_view> display, double now) const {
    auto pad = [](std::string s) {
        if (s.size() > 40) s.resize(40);
        // Both lines must be exactly 40 long, since the display is painted on a fixed grid of
        // cells.
        s.resize(40, ' ');
        return s;
    };
    if (popup && popup->until > now) return {pad(popup->label), pad(popup->value)};
    // The machine's text counts only when it holds both lines, so anything shorter than 80
    // characters falls through to the panel's own text.
    if (display && display->size() >= 80) {
        std::string a(display->substr(0, 40)), b(display->substr(40, 40));
        for (std::string* s : {&a, &b})
            for (char& c : *s)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = ' ';
        return {a, b};
    }
    char v[32];
    std::snprintf(v, sizeof v, "%s %c%03d", state.mode == 1 ? "Perf" : "Prog", bank_of(state.mode, state.bank).first,
                  state.tens * 10 + state.units);
    return {pad("STARWELL II"), pad(v)};
}

// ------------------------------------------------------------ zoom and scrolling

void Panel::apply_zoom(float to, gui::Vec2 keep) {
    // Keeps the point at keep, measured from the corner of the view, in place while the scale
    // changes. The new offset is only noted here; ui_sized applies it once the content has been
    // drawn at its new size.
    to = std::clamp(to, 1.0f, 4.0f);
    const float old = std::max(state.zoom, 1.0f);
    // A change too small to see is dropped, so that it does not set off another pending scroll.
    if (std::fabs(to - old) < 0.0001f) return;
    const float f = to / old - 1;
    // from where the view is headed: a scroll still pending counts as done
    const gui::Vec2 o = pending_scroll.value_or(scroll_offset);
    // The content point under keep lies at o + keep and moves to (o + keep) * to / old, so the
    // offset grows by (o + keep) * f. From zoom 1 to 2 with offset 0 and keep at 100, f is 1 and
    // the new offset 100.
    pending_scroll = gui::Vec2{std::max(0.0f, o.x + (o.x + keep.x) * f), std::max(0.0f, o.y + (o.y + keep.y) * f)};
    state.zoom = to;
}

void Panel::zoom_controls(gui::Ui& ui) {
    // The buttons zoom around the middle of the view, or around its corner before the first frame
    // has recorded a view.
    const gui::Vec2 centre = view_rect.empty() ? gui::Vec2{} : gui::Vec2{view_rect.width() / 2, view_rect.height() / 2};
    ui.horizontal([&](gui::Ui& row) {
        const gui::Response minus = row.button("\u2212");
        row.ctx().hover_text(minus, "Zoom out");
        char pct[16];
        std::snprintf(pct, sizeof pct, "%.0f%%", double(state.zoom) * 100.0);
        const gui::Response fit = row.button(pct);
        row.ctx().hover_text(fit, "Zoom (pinch or Ctrl-scroll over the panel). Click to fit the width");
        const gui::Response plus = row.button("+");
        row.ctx().hover_text(plus, "Zoom in");
        if (minus.clicked) apply_zoom(zoom_step(state.zoom, -1), centre);
        if (fit.clicked) apply_zoom(1, centre);
        if (plus.clicked) apply_zoom(zoom_step(state.zoom, 1), centre);
    });
}

void Panel::ui_sized(gui::Ui& ui, std::optional<std::string_view> display, Messages& out, float width) {
    // a pinch or Ctrl + wheel over the panel zooms around the pointer: the point under it stays put
    const gui::Id scroll = ui.make_id("zorerodov-scroll");
    // The view rectangle is the one from the last frame, since this frame's area is not laid out
    // until further down.
    if (const hwpanel::ZoomGesture z = hwpanel::zoom_gesture(ui, scroll, view_rect); z.factor != 1)
        apply_zoom(state.zoom * z.factor, z.at - view_rect.min);
    // Written as a negated comparison so that a NaN, which fails every comparison, is caught as
    // well.
    if (!(state.zoom >= 1) || !std::isfinite(state.zoom)) state.zoom = 1;
    // the scroll area holds its offset within the content it measured last,
    // so a new offset waits for the frame after a zoom, when the content has its new size
    std::optional<gui::Vec2> jump;
    // In the frame where the zoom changes the two differ, so the scroll waits and a repaint is
    // requested. In the next they agree, and the exchange takes the offset and clears it, so it is
    // used once.
    if (state.zoom == drawn_zoom) jump = std::exchange(pending_scroll, std::nullopt);
    else if (pending_scroll) ui.ctx().request_repaint();
    drawn_zoom = state.zoom;
    // The width at zoom 1: no wider than what is visible of the layer, but at least 400 points so
    // the controls stay usable.
    const float W = std::max(std::min(width, hwpanel::layer_clip(ui).max.x - ui.cursor().x - 4), 400.0f);
    const float inner = W * state.zoom;
    // The panel is 2000 units wide and 656 high with the keyboard, 318 without. draw uses the same
    // figures, and the two must agree or the area would not fit its content.
    const float height = inner * (state.keyboard ? 656.0f : 318.0f) / 2000.0f;
    // Takes the panel's height if there is room, and otherwise what is left, but not less than 160
    // points; the rest is reached by scrolling.
    const gui::Rect area = ui.allocate_space({W, std::min(height + 12, std::max(ui.available().y - 8, 160.0f))});
    if (jump) ui.ctx().scroll_to(scroll, *jump);
    ui.scroll_area(area, "zorerodov-scroll", gui::BothAxes, [&](gui::Ui& c) { draw(c, display, out, inner); });
    view_rect = area;
    // Saved for the next frame, where the gesture and apply_zoom measure from them.
    if (const gui::ScrollState* ss = ui.ctx().scroll_state(scroll)) scroll_offset = ss->offset;
}

// ------------------------------------------------------------ painting

namespace {

using gui::Rgba;
using gui::Vec2;

constexpr Rgba WHITE{230, 230, 240, 255}, ORANGE{244, 150, 40, 255}, BLUE{60, 176, 240, 255}, GREEN{52, 214, 92, 255},
    MAGENTA{236, 40, 140, 255}, LABEL{236, 240, 250, 255};

// A colour given with its channels already multiplied by its alpha.
Rgba pm(int r, int g, int b, int a) {
    // to the nearest straight value, so that multiplying by the alpha again gives the channel back
    auto un = [&](int v) { return std::uint8_t(std::min(255L, a > 0 ? std::lround(double(v) * 255.0 / double(a)) : 0L)); };
    // pm(4, 6, 10, 140) gives {7, 11, 18, 140}: 4 * 255 / 140 is 7.3, and so on. An alpha of 0
    // gives zero in each channel, which avoids the division.
    return {un(r), un(g), un(b), std::uint8_t(a)};
}

// Brightens or darkens a colour, capped at 255. The result is opaque whatever the alpha of c was.
Rgba times(Rgba c, float f) {
    auto ch = [&](std::uint8_t v) { return std::uint8_t(std::min(255.0f, std::floor(float(v) * f))); };
    return {ch(c.r), ch(c.g), ch(c.b), 255};
}

// The colour of a knob's ring from its x in panel units. The limits rise and the first that fits
// wins, so their order must be kept: fm_freq at 748 passes 580 and gets blue.
Rgba section_colour(float x) {
    if (x < 250) return WHITE;
    if (x < 580) return ORANGE;
    if (x < 816) return BLUE;
    if (x < 967) return GREEN;
    if (x < 1163) return ORANGE;
    if (x < 1547) return GREEN;
    return MAGENTA;
}

using hwpanel::Gfx;

// Takes panel units and gives points, like the other helpers that draw through g.at.
gui::Rect rect(const Gfx& g, float x0, float y0, float x1, float y1) { return {g.at(x0, y0), g.at(x1, y1)}; }
// A corner radius of k units in whole points.
float radius(const Gfx& g, float k) { return std::min(std::floor(k * g.scale), 255.0f); }

void label(const Gfx& g, std::string_view text, Rgba colour, float x, float y, float size) {
    std::size_t i = 0, from = 0;
    // Draws one line per piece between line breaks, each 0.95 of the size below the last. For
    // "multi\ntrigger" from goes 0, 6, 14, and 14 is past the length of 13, which ends the loop.
    while (from <= text.size()) {
        const std::size_t to = std::min(text.find('\n', from), text.size());
        hwpanel::text(g, text.substr(from, to - from), std::max(size * g.scale, 5.0f), colour,
                      g.at(x, y + float(i) * size * 0.95f), hwpanel::Anchor::CentreTop);
        ++i;
        from = to + 1;
    }
}

// A polygon of 28 corners computed in panel units, so the shape stretches with the zoom.
void ellipse(const Gfx& g, Vec2 c, Vec2 r, Rgba fill) {
    std::vector<Vec2> pts;
    const int n = 28;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * float(i) / float(n);
        pts.push_back(g.at(c.x + r.x * std::cos(a), c.y + r.y * std::sin(a)));
    }
    g.painter.convex(pts, fill);
}

void ellipse_stroke(const Gfx& g, Vec2 c, Vec2 r, float width, Rgba colour) {
    std::vector<Vec2> pts;
    const int n = 36;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * float(i) / float(n);
        pts.push_back(g.at(c.x + r.x * std::cos(a), c.y + r.y * std::sin(a)));
    }
    // The last argument closes the outline. The width is given in panel units and scaled here.
    g.painter.polyline(pts, {width * g.scale, colour}, true);
}

void box(const Gfx& g, float x0, float y0, float x1, float y1, Rgba top, Rgba bottom) {
    hwpanel::Gfx::vgrad(g.painter, rect(g, x0, y0, x1, y1), top, bottom);
    g.painter.rect_stroke(rect(g, x0, y0, x1, y1), {}, {g.scale, {18, 22, 36, 255}}, gui::StrokeKind::Inside);
}

// Paints the fixed background from back to front: case, edges, keyboard bed, faceplate, section
// boxes and lettering. It has to run before the controls, which lie on top of it.
void artwork(const Gfx& g, float height) {
    g.painter.rect_filled(rect(g, 0, 0, 2000, height), gui::Corners::same(radius(g, 22)), {70, 88, 140, 255});
    hwpanel::Gfx::vgrad(g.painter, rect(g, 28, 10, 1972, height - 6), {104, 124, 178, 255}, {72, 90, 146, 255});
    hwpanel::Gfx::vgrad(g.painter, rect(g, 0, 18, 30, height - 14), {64, 80, 130, 255}, {52, 66, 112, 255});
    hwpanel::Gfx::vgrad(g.painter, rect(g, 1970, 18, 2000, height - 14), {64, 80, 130, 255}, {52, 66, 112, 255});
    g.painter.line(g.at(30, 12), g.at(1970, 12), {2 * g.scale, {150, 168, 214, 255}});
    // A height above 318 means that the keyboard is shown, so its bed and the plate for the two
    // wheels are painted too.
    if (height > 318) {
        g.painter.rect_filled(rect(g, 262, 336, 1890, 640), gui::Corners::same(radius(g, 4)), {30, 34, 46, 255});
        g.painter.rect_filled(rect(g, 128, 398, 256, 540), gui::Corners::same(radius(g, 6)), {54, 68, 112, 255});
    }
    g.painter.rect_filled(rect(g, 106, 23, 1900, 312), gui::Corners::same(radius(g, 3)), {10, 12, 20, 255});
    // Used as an index into SHADES below, so the two must keep the same order.
    enum Shade { Dark, Main, Sub, Odd };
    struct B {
        float x0, y0, x1, y1;
        Shade sh;
    };
    // Painted in this order, so a section has to come before the smaller boxes inside it or it
    // would cover them.
    static const B BOXES[] = {
        {110, 26, 248, 166, Dark},    {110, 168, 248, 309, Dark},   {250, 26, 580, 210, Main},
        {254, 77, 456, 138, Sub},     {254, 141, 354, 207, Sub},    {356, 141, 456, 207, Sub},
        {459, 30, 576, 207, Sub},     {583, 26, 815, 210, Main},    {728, 30, 812, 207, Sub},
        {818, 26, 966, 210, Main},    {842, 97, 906, 146, Sub},     {914, 40, 962, 207, Sub},
        {968, 26, 1063, 95, Main},    {1065, 26, 1160, 95, Main},   {1162, 26, 1546, 95, Main},
        {1450, 40, 1487, 92, Sub},    {968, 97, 1546, 210, Main},   {1006, 99, 1270, 207, Sub},
        {1274, 99, 1494, 207, Sub},   {1548, 26, 1897, 210, Main},  {1620, 40, 1716, 96, Sub},
        {1718, 40, 1893, 96, Sub},    {1620, 98, 1716, 152, Sub},   {1718, 98, 1893, 152, Sub},
        {1620, 154, 1716, 207, Sub},  {1718, 154, 1893, 207, Sub},  {1552, 98, 1618, 207, Sub},
        {250, 212, 662, 309, Dark},   {264, 226, 304, 262, Sub},    {664, 212, 1243, 309, Dark},
        {676, 224, 846, 294, Odd},    {680, 263, 842, 291, Sub},    {1245, 212, 1897, 309, Dark}};
    static const std::pair<Rgba, Rgba> SHADES[] = {{{40, 50, 86, 255}, {34, 43, 73, 255}},
                                                   {{74, 92, 146, 255}, {63, 79, 125, 255}},
                                                   {{52, 66, 112, 255}, {44, 56, 96, 255}},
                                                   {{46, 58, 98, 255}, {39, 49, 84, 255}}};
    for (const B& b : BOXES) box(g, b.x0, b.y0, b.x1, b.y1, SHADES[b.sh].first, SHADES[b.sh].second);
    label(g, "tundrel", {240, 242, 250, 255}, 179, 40, 12);
    hwpanel::text(g, "STARWELL II", 17 * g.scale, MAGENTA, g.at(179, 58), hwpanel::Anchor::CentreTop);
    label(g, "polyphonic synthesiser emulation", {200, 206, 222, 255}, 179, 79, 6.5f);
    ellipse_stroke(g, {179, 122}, {26, 11}, 1.5f, BLUE);
    label(g, "DSP56k", BLUE, 179, 116, 9);
    label(g, "nine-DSP emulation", {170, 180, 205, 255}, 179, 140, 5.5f);
    struct T {
        const char* text;
        float x, y, size;
        Rgba colour;
    };
    static const T TITLES[] = {
        {"Oscillators", 258, 30, 10.5f, ORANGE}, {"modulation", 498, 32, 7, ORANGE},   {"destination", 463, 44, 7, ORANGE},
        {"source", 546, 44, 7, ORANGE},          {"sources", 258, 78, 7, ORANGE},      {"tune", 258, 143, 7, ORANGE},
        {"voice control", 362, 143, 7, ORANGE},  {"Filters", 588, 30, 10.5f, BLUE},    {"modulation", 732, 32, 7, BLUE},
        {"source", 780, 44, 7, BLUE},            {"LFOs", 822, 30, 10.5f, GREEN},      {"Inputs", 972, 30, 10.5f, ORANGE},
        {"Vocoder", 1069, 30, 10.5f, ORANGE},    {"Part Edit", 1166, 30, 10.5f, BLUE}, {"Envs", 972, 100, 10.5f, GREEN},
        {"envelopes 2/3", 1012, 101, 7, GREEN},  {"envelope 1 (amp)", 1280, 101, 7, GREEN},
        {"Effects", 1552, 30, 10.5f, MAGENTA},   {"delay", 1722, 42, 7, MAGENTA},      {"distortion", 1624, 100, 7, MAGENTA},
        {"reverb", 1722, 100, 7, MAGENTA},       {"pan", 1624, 156, 7, MAGENTA},       {"chorus", 1722, 156, 7, MAGENTA},
        {"Arpeggiator", 256, 215, 10.5f, MAGENTA}, {"demo tracks", 694, 226, 7, BLUE}};
    for (const T& t : TITLES) hwpanel::text(g, t.text, t.size * g.scale, t.colour, g.at(t.x, t.y), hwpanel::Anchor::LeftTop);
    g.painter.line(g.at(690, 234), g.at(842, 234), {0.8f * g.scale, BLUE});
}

// Here c is in points but r in panel units. The angle runs clockwise on the screen from the right:
// 135 is lower left, 270 straight up and 405 lower right.
void knob_full(const Gfx& g, bool lit, std::string_view text, Rgba ring, Vec2 c, float r, float degrees) {
    const float s = g.scale;
    if (!lit) ring = {std::uint8_t(ring.r / 2), std::uint8_t(ring.g / 2), std::uint8_t(ring.b / 2), 255};
    for (int k = 0; k <= 10; ++k) {
        // Eleven dots, 27 degrees apart, from 135 to 405. This is the same sweep draw_knob gives
        // the pointer, so the first and last dot mark the ends of the range.
        const float a = (135.0f + 27.0f * float(k)) * std::numbers::pi_v<float> / 180.0f;
        g.painter.circle_filled({c.x + std::cos(a) * (r + 4.5f) * s, c.y + std::sin(a) * (r + 4.5f) * s}, 0.9f * s, ring);
    }
    g.painter.circle_filled({c.x + 1.2f * s, c.y + 2 * s}, r * s, pm(4, 6, 10, 140));
    g.painter.circle_filled(c, r * s, {14, 14, 18, 255});
    // Seven shades for the seven circles below, each smaller, lighter and further to the upper
    // left than the last, which makes the cap look domed.
    static const Rgba DOME[] = {{30, 30, 36, 255}, {50, 50, 56, 255}, {70, 70, 77, 255}, {90, 91, 98, 255},
                                {110, 111, 118, 255}, {130, 131, 139, 255}, {150, 152, 160, 255}};
    const float R = (r - 2.6f) * s;
    for (int i = 0; i <= 6; ++i) {
        const float t = float(i) / 6.0f;
        g.painter.circle_filled({c.x - t * 0.25f * R, c.y - t * 0.32f * R}, R * (1 - 0.62f * t), DOME[i]);
    }
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    const Vec2 dir{std::cos(a), std::sin(a)};
    g.painter.line(c + dir * (0.25f * R), c + dir * ((r - 0.6f) * s), {2.2f * s, {250, 250, 252, 255}});
    if (!text.empty()) {
        // The label helper expects panel units, so the centre is converted back from points.
        const Vec2 p{(c.x - g.origin.x) / s, (c.y - g.origin.y) / s};
        label(g, text, LABEL, p.x, p.y + r + 6, 8);
    }
}

void fader(const Gfx& g, const Control& c, float v) {
    const float X = c.x, Y = c.y;
    v = std::clamp(v, 0.0f, 1.0f);
    for (int i = 0; i <= 10; ++i) {
        // The ticks span the 66 units the cap travels, so the first lies at value 1 and the last
        // at value 0.
        const float y = Y - 33 + 6.6f * float(i);
        g.painter.line(g.at(X - 11, y), g.at(X - 4, y), {0.8f * g.scale, {210, 214, 226, 255}});
        g.painter.line(g.at(X + 4, y), g.at(X + 11, y), {0.8f * g.scale, {210, 214, 226, 255}});
    }
    g.painter.rect_filled(rect(g, X - 1.8f, Y - 35, X + 1.8f, Y + 35), gui::Corners::same(1), {6, 6, 10, 255});
    // The centre of the cap: 33 units below the middle at value 0 and 33 above at value 1.
    const float yc = Y + 33 - 66 * v;
    g.painter.rect_filled(rect(g, X - 8.2f, yc - 2.9f, X + 9.8f, yc + 6.1f), {}, pm(2, 4, 6, 153));
    hwpanel::Gfx::vgrad(g.painter, rect(g, X - 9, yc - 4.5f, X + 9, yc + 4.5f), {176, 178, 186, 255}, {70, 72, 80, 255});
    for (const float dy : {-1.8f, 0.0f, 1.8f}) g.painter.line(g.at(X - 7, yc + dy), g.at(X + 7, yc + dy), {0.6f * g.scale, {40, 42, 50, 255}});
    g.painter.rect_stroke(rect(g, X - 9, yc - 4.5f, X + 9, yc + 4.5f), {}, {0.7f * g.scale, {14, 16, 22, 255}});
    label(g, c.label, LABEL, X, Y + 40, 8);
}

void oval_button(const Gfx& g, const Control& c, bool held, bool idle, bool has_led, bool lit) {
    // A held button is the darkest and one without a function slightly dimmer than usual. The
    // shading below is derived from this one colour.
    const Rgba base = held ? Rgba{110, 112, 120, 255} : idle ? Rgba{120, 123, 132, 255} : Rgba{150, 153, 162, 255};
    const Vec2 r{11, 6}, C{c.x, c.y};
    ellipse(g, {c.x + 0.6f, c.y + 1.4f}, r, pm(5, 6, 11, 153));
    ellipse(g, C, r, times(base, 0.75f));
    ellipse(g, {c.x - 0.8f, c.y - 1.1f}, r * 0.82f, base);
    ellipse(g, {c.x - 2, c.y - 2.3f}, r * 0.42f, times(base, 1.15f));
    ellipse_stroke(g, C, r, 0.7f, {20, 22, 30, 255});
    if (has_led) {
        // The glow goes under the lamp and the bright spot over it, so the order of these three
        // matters.
        if (lit) ellipse(g, C, r * 0.95f, {255, 40, 80, 70});
        ellipse(g, C, {5.5f, 2.6f}, lit ? Rgba{255, 30, 70, 255} : Rgba{92, 24, 40, 255});
        if (lit) ellipse(g, {c.x - 0.8f, c.y - 1.1f}, {2.2f, 0.9f}, {255, 170, 190, 255});
    }
    if (!c.label.empty()) label(g, c.label, LABEL, c.x, c.y + 7.5f, 7.5f);
}

void number_key(const Gfx& g, const Control& c, bool held, bool lit) {
    const Rgba base = held ? Rgba{56, 58, 66, 255} : Rgba{84, 86, 94, 255};
    const Vec2 r{15, 8.5f};
    ellipse(g, {c.x + 0.8f, c.y + 2}, r, pm(3, 4, 8, 179));
    ellipse(g, {c.x, c.y}, r, times(base, 0.7f));
    ellipse(g, {c.x - 1, c.y - 1.4f}, r * 0.84f, base);
    ellipse(g, {c.x - 3, c.y - 3}, r * 0.38f, times(base, 1.3f));
    // Unlike the oval buttons, a number key shows no lamp at all while it is unlit.
    if (lit) {
        ellipse(g, {c.x, c.y}, {6, 2.6f}, {255, 30, 70, 255});
        ellipse(g, {c.x, c.y}, {2.4f, 0.9f}, {255, 170, 190, 255});
    }
    label(g, c.label, LABEL, c.x, c.y + 10.5f, 8);
}

void arrow_key(const Gfx& g, const Control& c) {
    // The direction comes from the end of the id: page_up and bank_up point up and any other arrow
    // points down. The arrows have no pressed look and no light.
    const bool up = c.id.size() >= 2 && c.id.compare(c.id.size() - 2, 2, "up") == 0;
    const float X = c.x, Y = c.y;
    if (up) g.painter.convex({g.at(X - 4, Y + 3), g.at(X, Y - 3), g.at(X + 4, Y + 3)}, LABEL);
    else g.painter.convex({g.at(X - 4, Y - 3), g.at(X + 4, Y - 3), g.at(X, Y + 3)}, LABEL);
}

// Here r is already in points, so only the distances are multiplied by the scale. The value runs
// from 0 at the bottom to 1 at the top.
void wheel_look(const Gfx& g, const gui::Rect& r, std::string_view text, float value) {
    const float s = g.scale;
    g.painter.rect_filled({{r.min.x - 4 * s, r.min.y - 4 * s}, {r.max.x + 4 * s, r.max.y + 4 * s}},
                          gui::Corners::same(radius(g, 5)), {14, 16, 22, 255});
    hwpanel::Gfx::vgrad(g.painter, r, {30, 30, 34, 255}, {58, 58, 64, 255});
    for (int i = 0; i <= 13; ++i) {
        // The ribs shift by 0.3 of the height over the full travel and wrap around, which makes
        // the wheel seem to turn under the marker.
        const float t = std::fmod(0.3f * value + float(i) / 14.0f, 1.0f);
        const float y = r.min.y + t * r.height();
        g.painter.line({r.min.x + 2 * s, y}, {r.max.x - 2 * s, y}, {s, {78, 78, 86, 255}});
    }
    const float y = r.max.y - value * r.height();
    g.painter.rect_filled({{r.min.x + s, y - 2 * s}, {r.max.x - s, y + 2 * s}}, {}, {200, 204, 214, 255});
    hwpanel::text(g, text, std::max(8 * s, 5.0f), LABEL, {(r.min.x + r.max.x) / 2, r.max.y + 8 * s},
                  hwpanel::Anchor::CentreTop);
}

// Notes 36 to 96 contain 36 white keys, spread over the 1608 units from x 272 to 1880.
constexpr float KEY_W = 1608.0f / 36.0f;
// How far a black key starts to the right of the left edge of the white key before it, as a
// fraction of a white key's width. The zeros belong to white notes and are not used.
const float BLACK_OFF[12] = {0, 0.62f, 0, 0.78f, 0, 0, 0.6f, 0, 0.7f, 0, 0.8f, 0};
bool is_black(int note) {
    const int n = note % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}
// The index of the white key of `note` (a white note), counted from note 36.
int white_index(int note) {
    int i = 0;
    for (int n = 36; n < note; ++n) i += !is_black(n);
    return i;
}
// The note below a black one is always white, so its index is well defined: for 37 it is 0, and
// the key starts at 272 + 0.62 * 44.67, about 299.7.
float black_x(int note) { return 272 + (float(white_index(note - 1)) + BLACK_OFF[note % 12]) * KEY_W; }

// The key at panel point p, if any.
std::optional<int> key_at(Vec2 p) {
    if (p.x < 272 || p.x >= 1880 || p.y < 344 || p.y >= 634) return std::nullopt;
    // Black keys lie over the white ones down to 523.8, so they are tried first in that upper
    // part. A point between them falls through to the white key behind.
    if (p.y < 523.8f)
        for (int n = 36; n <= 96; ++n)
            if (is_black(n) && p.x >= black_x(n) && p.x < black_x(n) + 0.6f * KEY_W) return n;
    // The column of the point among the white keys, 0 to 35; the loop then finds the note of that
    // column.
    const int w = int(std::floor((p.x - 272) / KEY_W));
    int i = 0;
    for (int n = 36; n <= 96; ++n)
        if (!is_black(n)) {
            if (i == w) return n;
            ++i;
        }
    return std::nullopt;
}

}  // namespace

// One frame of the panel's painting and interaction: where it is drawn, at
// what scale, and the input the controls share.
struct Panel::DrawFrame {
    // References to the caller's objects, so a frame must not outlive the call to draw that made
    // it.
    gui::Ui& ui;
    gui::Context& ctx;
    float s;
    gui::Id id;
    Gfx g;
    gui::Rect clip;
    double now;
    bool shift;
    // In the coordinates of the panel's layer, as the widget rectangles are, and empty when there
    // is no pointer.
    std::optional<Vec2> pointer;
    bool primary_down;

    // The wheel over a knob that takes it, in points (40 a notch); the knob
    // claims it from the scroll area around it for the next frame.
    float wheel_for(const gui::Response& r, bool takes) const {
        if (!r.hovered || !takes) return 0.0f;
        // The target is asked for before the claim is renewed, and movement that is not meant for
        // this widget counts as 0. A control that does not take the wheel returns earlier and
        // claims nothing, so the scroll area can use it.
        const float w = ctx.wheel_target(r.id) ? ctx.input().wheel.y * 40.0f : 0.0f;
        ctx.claim_wheel(r.id);
        return w;
    }
    gui::Response widget(const std::string& key, float x, float y, float hx, float hy, gui::Sense sense) const {
        // Cut to the visible part of the layer, so a control scrolled out of view does not take
        // clicks. The control ids and the keys used for the keyboard and wheels share one space
        // and must differ.
        return ui.interact(id.with(key), rect(g, x - hx, y - hy, x + hx, y + hy).intersect(clip), sense);
    }
};

void Panel::draw(gui::Ui& ui, std::optional<std::string_view> display, Messages& out, float width) {
    gui::Context& ctx = ui.ctx();
    // Points per panel unit. The rest of the drawing is stated in units, so this one number
    // carries the zoom.
    const float s = width / 2000.0f;
    const float height = state.keyboard ? 656.0f : 318.0f;
    const gui::Id id = ui.make_id("zorerodov");
    const gui::Response area = ui.allocate(id, {2000 * s, height * s}, gui::Sense::Hover);
    const double now = ctx.time();
    const Gfx g{ui.painter().with_clip(area.rect.intersect(ui.painter().clip())), area.rect.min, s, &ctx};
    const gui::Rect clip = hwpanel::layer_clip(ui);
    artwork(g, height);
    // the pointer in this layer's points, as the widgets' rectangles are
    std::optional<Vec2> pointer = ctx.input().pointer;
    if (pointer) pointer = ui.painter().transform().invert(*pointer);
    const DrawFrame f{ui, ctx, s, id, g, clip, now, (ctx.input().mods & gui::Shift) != 0, pointer, ctx.input().down[0]};
    for (const Control& c : controls) {
        // Resolved anew for each control in every frame and not stored, so a changed selection
        // needs no notification.
        const Binding b = bind_for(c.id, state);
        switch (c.kind) {
            case CK::Knob:
            case CK::Encoder: draw_knob(f, c, b, out); break;
            case CK::Slider: draw_slider(f, c, b, out); break;
            case CK::Button:
            case CK::NumberKey:
            case CK::ArrowKey: draw_button(f, c, b, out); break;
        }
    }
    // After the controls, so that a popup raised by one of them shows in the same frame.
    draw_display(g, display, now);
    if (state.keyboard) {
        // Input comes before painting, so a key pressed in this frame is already drawn down.
        play_keys(f, out);
        paint_keys(g);
        draw_wheels(f, out);
    }
    // a running machine writes its display and LEDs at will, and a value
    // shown over the display gives way when its time is up: the panel keeps
    // itself a tenth of a second fresh
    ctx.request_repaint_after(0.1);
}

std::string Panel::tooltip_of(const Binding& b, const std::optional<KnobView>& v) const {
    if (!v) return std::string();
    // The parameter's own name, or the binding's when the map does not know it. The tuning has no
    // single parameter, so it is named after its oscillator.
    std::string name = b.type == BT::Param ? (find(b.name) ? find(b.name)->name : b.name)
                       : b.type == BT::OscTune ? "Osc " + tuned(state)
                                               : std::string();
    return name + "  " + v->text;
}

// A knob or an encoder; the machine's own encoders and knobs when it runs.
void Panel::draw_knob(const DrawFrame& f, const Control& c, const Binding& b, Messages& out) {
    const Gfx& g = f.g;
    gui::Context& ctx = f.ctx;
    const bool shift = f.shift;
    const double now = f.now;
    // Half the side of the square that takes the pointer, in panel units.
    const float half = c.kind == CK::Knob ? 13 : 15;
    const gui::Response r = f.widget(c.id, c.x, c.y, half, half, gui::Sense::ClickAndDrag);
    // Read before the input is handled; it decides whether the knob has a value at all and so
    // whether its ring is bright. The position drawn is read again afterwards.
    const std::optional<KnobView> v0 = knob_value(b);
    // With a machine running these three are sent as relative steps, and the machine decides what
    // they change. The panel's own values are not touched.
    const bool hw_encoder = hardware_mode != 0 && (c.id == "tune_semi" || c.id == "data1" || c.id == "data2");
    const Vec2 centre = g.at(c.x, c.y);
    // A data encoder takes the wheel only once there is a control for it to turn. Until then the
    // wheel scrolls the panel.
    float wheel = f.wheel_for(r, hw_encoder || b.type == BT::Param || b.type == BT::OscTune ||
                                   (b.type == BT::Data && last_touched));
    if (hw_encoder) {
        const std::uint8_t index = c.id == "tune_semi" ? 0 : c.id == "data1" ? 1 : 2;
        float delta = 0;
        if (r.dragged) delta += (0.3f * r.drag_delta.x - r.drag_delta.y) / 7.0f;
        // One step per 7 points of drag or 25 points of wheel. A notch of 40 is 1.6 steps: one is
        // sent now and the 0.6 waits in the remainder.
        delta += wheel / 25.0f;
        float& rem = encoder_remainders[c.id];
        rem += delta;
        const std::int32_t steps = std::int32_t(std::trunc(rem));
        if (steps != 0) {
            hw_events.push_back({HwEvent::Type::Encoder, index, false, steps});
            rem -= float(steps);
            turns[c.id] += float(steps);
        }
        // Turns 15 degrees a step, including the unfinished fraction, so the encoder follows the
        // hand smoothly even between two events.
        knob_full(g, true, c.label, section_colour(c.x), centre, half, 270 + 15 * (turns[c.id] + rem));
        ctx.hover_text(r, c.id == "data1"   ? "data: the top line of the display"
                          : c.id == "data2" ? "data: the bottom line of the display"
                                            : "oct/semi: turn to change the selected oscillator's tuning");
        return;
    }
    if (b.type == BT::Data) {
        // Without a machine the data encoders act on the control last turned, through its own
        // binding as it stands now. A click on any button clears that choice.
        if (last_touched)
            if (const Control* t = [&]() -> const Control* {
                    for (const Control& o : controls)
                        if (o.id == *last_touched) return &o;
                    return nullptr;
                }())
                knob_input(t->id, bind_for(t->id, state), r, shift, wheel, out, now);
        // Kept for the look of the encoder alone; the value is changed in knob_input.
        if (r.dragged) turns[c.id] += (0.3f * r.drag_delta.x - r.drag_delta.y) / 7.0f;
        knob_full(g, true, c.label, section_colour(c.x), centre, half, 270 + 15 * turns[c.id]);
        return;
    }
    const auto k = hardware_knob(c.id);
    // In mode 2 the machine gets the knob's position in place of MIDI. knob_input still runs, so
    // that the panel's stored value and picture follow, but its messages go to a scratch list that
    // serves only as a sign that something changed.
    if (hardware_mode == 2 && k) {
        Messages scratch;
        knob_input(c.id, b, r, shift, wheel, scratch, now);
        if (!scratch.empty()) {
            const float v = knob_value(b) ? knob_value(b)->position : 0.5f;
            // The position is scaled to 0 to 1023: a value of 64 out of 127 becomes 515.5 and is
            // sent as 516.
            hw_events.push_back({HwEvent::Type::Knob, *k, false,
                                 std::min(std::int32_t(std::lround(1023.0f * v)), 65535)});
            // Drops the panel's own popup so that it does not hide the machine's display.
            popup.reset();
        }
    } else {
        knob_input(c.id, b, r, shift, wheel, out, now);
    }
    // Read again after the input, so the pointer moves in the same frame as the mouse.
    const std::optional<KnobView> v = knob_value(b);
    knob_full(g, v0.has_value(), c.label, section_colour(c.x), centre, half,
              135 + 270 * std::clamp(v ? v->position : 0.5f, 0.0f, 1.0f));
    if (v0) ctx.hover_text(r, tooltip_of(b, v));
}

void Panel::draw_slider(const DrawFrame& f, const Control& c, const Binding& b, Messages& out) {
    const Gfx& g = f.g;
    gui::Context& ctx = f.ctx;
    const std::optional<Vec2> pointer = f.pointer;
    const double now = f.now;
    const gui::Response r = f.widget(c.id, c.x, c.y, 13, 37, gui::Sense::ClickAndDrag);
    const auto k = hardware_knob(c.id);
    if (hardware_mode == 2 && k) {
        Messages scratch;
        // The edges come from the widget's own rectangle, which is in the same points as the
        // pointer. As for knobs in mode 2, the scratch list shows whether the value changed, and
        // its messages are discarded.
        slider_input(c.id, b, r, pointer, r.rect.min.y, r.rect.max.y, scratch, now);
        if (!scratch.empty()) {
            const float v = knob_value(b) ? knob_value(b)->position : 0.0f;
            hw_events.push_back({HwEvent::Type::Knob, *k, false, std::int32_t(std::lround(1023.0f * v))});
            popup.reset();
        }
    } else {
        slider_input(c.id, b, r, pointer, r.rect.min.y, r.rect.max.y, out, now);
    }
    const std::optional<KnobView> v = knob_value(b);
    fader(g, c, v ? v->position : 0.0f);
    if (v) ctx.hover_text(r, tooltip_of(b, v));
}

// A button, a number key or an arrow key; the buttons of the machine's
// matrix are held and let go on it when it runs.
void Panel::draw_button(const DrawFrame& f, const Control& c, const Binding& b, Messages& out) {
    const Gfx& g = f.g;
    gui::Context& ctx = f.ctx;
    const bool primary_down = f.primary_down;
    const double now = f.now;
    const Vec2 half = c.kind == CK::Button ? Vec2{11, 8} : c.kind == CK::NumberKey ? Vec2{15, 10.5f} : Vec2{7, 7};
    const gui::Response r = f.widget(c.id, c.x, c.y, half.x, half.y, gui::Sense::Click);
    // The look of being pressed ends when the pointer leaves the button, although the press itself
    // goes on.
    const bool held = r.hovered && primary_down && ctx.active() == std::optional<gui::Id>(r.id);
    const auto m = matrix_button(c.id);
    const bool hw = hardware_mode != 0 && m.has_value();
    bool has_led = false, is_lit = false;
    if (hw) {
        // The list remembers which buttons the machine believes to be down, so that each press and
        // each release is sent once and not in every frame.
        const bool in_list = std::find(held_buttons.begin(), held_buttons.end(), c.id) != held_buttons.end();
        // The pointer's place does not count here, so sliding off a button keeps it down on the
        // machine until the mouse is let go.
        const bool down = ctx.active() == std::optional<gui::Id>(r.id) && primary_down;
        if (down && !in_list) {
            held_buttons.push_back(c.id);
            hw_events.push_back({HwEvent::Type::Button, *m, true, 0});
        } else if (!down && in_list) {
            std::erase(held_buttons, c.id);
            hw_events.push_back({HwEvent::Type::Button, *m, false, 0});
        }
        if (r.clicked) {
            last_touched.reset();
            Messages scratch;
            // Runs the press on the panel's own state as well, so that selections and values keep
            // up with the machine. The messages are discarded, since the machine has already had
            // the button itself.
            press(b, scratch, now);
            popup.reset();
        }
        has_led = true;
        // One bit per matrix number, lowest first: button 88 is bit 0 of byte 11. Until the lights
        // are known the panel's own state stands in.
        is_lit = leds_known ? ((leds[*m / 8] >> (*m % 8)) & 1) != 0 : lit(b);
    } else {
        if (r.clicked) {
            last_touched.reset();
            press(b, out, now);
        }
        is_lit = lit(b);
        // Without a machine a lamp is shown only where lit can give an answer; bank buttons step
        // and have no state to show.
        has_led = b.type != BT::Unbound && b.type != BT::Param && b.type != BT::OscTune &&
                  b.type != BT::Bank && b.type != BT::Data;
    }
    // With a machine running, every button that has a matrix number does something, so none of
    // those is drawn as idle.
    const bool idle = !hw && b.type == BT::Unbound;
    if (idle) ctx.hover_text(r, "Works with the built-in emulator (a menu page on the hardware)");
    if (c.kind == CK::Button) oval_button(g, c, held, idle, has_led, is_lit);
    else if (c.kind == CK::NumberKey) number_key(g, c, held, is_lit);
    else arrow_key(g, c);
}

void Panel::draw_display(const Gfx& g, std::optional<std::string_view> display, double now) const {
    const float s = g.scale;
    const auto [row1, row2] = display_rows(display, now);
    g.painter.rect_filled(rect(g, 882, 225, 1190, 291), gui::Corners::same(radius(g, 3)), {8, 10, 16, 255});
    hwpanel::Gfx::vgrad(g.painter, rect(g, 888, 230, 1184, 286), {40, 150, 236, 255}, {22, 118, 210, 255});
    // The 40 by 2 grid of faint cells. They are 7.1 units apart and 6.4 wide, so the first cell's
    // centre is 894.35 + 3.2 = 897.55, where the characters below are placed.
    for (int rr = 0; rr < 2; ++rr)
        for (int k = 0; k < 40; ++k)
            g.painter.rect_filled(rect(g, 894.35f + 7.1f * float(k), rr == 0 ? 236 : 260, 900.75f + 7.1f * float(k),
                                         rr == 0 ? 255 : 279),
                                  {}, {120, 200, 255, 26});
    for (int rr = 0; rr < 2; ++rr) {
        const std::string& text = rr == 0 ? row1 : row2;
        for (std::size_t k = 0; k < std::min<std::size_t>(text.size(), 40); ++k) {
            if (text[k] == ' ') continue;
            // Each character is placed by itself, so the columns stay on the cells whatever the
            // width of the font.
            hwpanel::text(g, std::string_view(&text[k], 1), 11.4f * s, {232, 246, 255, 255},
                          g.at(897.55f + 7.1f * float(k), rr == 0 ? 245.5f : 269.5f), hwpanel::Anchor::CentreCentre,
                          "monospace");
        }
    }
    g.painter.rect_filled(rect(g, 890, 231, 1182, 239), {}, {255, 255, 255, 14});
}

// The keys played with the pointer: a press plays the key under it, with
// the higher velocity the lower on the key; a drag moves to the next.
void Panel::play_keys(const DrawFrame& f, Messages& out) {
    gui::Ui& ui = f.ui;
    const gui::Context& ctx = f.ctx;
    const float s = f.s;
    const gui::Id id = f.id;
    const Gfx& g = f.g;
    const gui::Rect clip = f.clip;
    const std::optional<Vec2> pointer = f.pointer;
    const bool primary_down = f.primary_down;
    const gui::Response kr = ui.interact(id.with("keys"), rect(g, 272, 344, 1880, 634).intersect(clip), gui::Sense::ClickAndDrag);
    const std::uint8_t ch = state.channel & 15;
    auto release = [&] {
        // Ends the note that was started, by its stored number, so a change of octave while a key
        // is held still releases the right note.
        if (!held_note) return;
        out.push_back({std::uint8_t(0x80 + ch), *held_note, 0});
        keys_down[*held_note] = false;
        held_note.reset();
    };
    std::optional<int> key;
    std::optional<Vec2> pp;
    if (pointer) {
        // Converted to panel units, which key_at and the velocity below work in.
        pp = Vec2{(pointer->x - g.origin.x) / s, (pointer->y - g.origin.y) / s};
        key = key_at(*pp);
    }
    const bool on_keys = ctx.active() == std::optional<gui::Id>(kr.id);
    // A key sounds only with the button down, the pointer on a key and the press begun on the
    // keyboard. Dragging off the keys ends the note, and dragging back on starts one again,
    // because the keyboard is still the active widget.
    if (!primary_down) release();
    else if (!key || (!held_note && !on_keys)) release();
    else {
        // Three octaves up from the highest key would be 96 + 36 = 132, so the result is held
        // within MIDI's 0 to 127.
        const std::uint8_t note = std::uint8_t(std::clamp(*key + 12 * state.octave, 0, 127));
        // Staying on the same key does not strike it again. With no note held the comparison also
        // differs, which starts the first one.
        if (held_note != note) {
            release();
            // From 37 at the top edge to 127 at the bottom one, with 82 halfway down at y 489.
            const int vel = pp ? int(std::floor(std::clamp((pp->y - 344) / 290 * 90 + 37, 30.0f, 127.0f))) : 100;
            out.push_back({std::uint8_t(0x90 + ch), note, std::uint8_t(vel)});
            keys_down[note] = true;
            held_note = note;
        }
    }
}

void Panel::paint_keys(const Gfx& g) const {
    const float s = g.scale;
    auto down_of = [&](int n) {
        // The same shift and limits as in play_keys, so the key under the pointer is the one that
        // shows. Keys held to the same end of the range light up together.
        const int t = std::clamp(n + 12 * state.octave, 0, 127);
        return keys_down[std::size_t(t)];
    };
    // White keys first, counted by i, then the black ones, which overlap them.
    int i = 0;
    for (int n = 36; n <= 96; ++n) {
        if (is_black(n)) continue;
        const float x0 = 272 + float(i) * KEY_W, x1 = 272 + float(i + 1) * KEY_W;
        if (down_of(n)) hwpanel::Gfx::vgrad(g.painter, rect(g, x0 + 0.6f, 344, x1 - 0.6f, 634), {206, 214, 230, 255}, {176, 186, 210, 255});
        else hwpanel::Gfx::vgrad(g.painter, rect(g, x0 + 0.6f, 344, x1 - 0.6f, 634), {232, 234, 238, 255}, {252, 252, 250, 255});
        g.painter.rect_filled(rect(g, x0 + 0.6f, 628, x1 - 0.6f, 634), {}, {214, 214, 214, 255});
        g.painter.rect_stroke(rect(g, x0 + 0.6f, 344, x1 - 0.6f, 634), {}, {0.8f * s, {70, 72, 80, 255}});
        ++i;
    }
    for (int n = 37; n <= 96; ++n) {
        if (!is_black(n)) continue;
        const float x = black_x(n), w = 0.6f * KEY_W;
        g.painter.rect_filled(rect(g, x + 1.5f, 346, x + w + 1.5f, 525.8f), gui::Corners::same(radius(g, 2)), {0, 0, 0, 102});
        if (down_of(n)) hwpanel::Gfx::vgrad(g.painter, rect(g, x, 344, x + w, 523.8f), {40, 44, 60, 255}, {70, 76, 96, 255});
        else hwpanel::Gfx::vgrad(g.painter, rect(g, x, 344, x + w, 523.8f), {8, 8, 10, 255}, {44, 44, 48, 255});
        g.painter.rect_filled(rect(g, x + 2, 513.8f, x + w - 2, 521.8f), gui::Corners::same(radius(g, 1.5f)), {64, 64, 70, 255});
    }
}

// The pitch wheel springs back when let go; the modulation wheel stays.
void Panel::draw_wheels(const DrawFrame& f, Messages& out) {
    gui::Ui& ui = f.ui;
    const float s = f.s;
    const gui::Id id = f.id;
    const Gfx& g = f.g;
    const gui::Rect clip = f.clip;
    const std::uint8_t ch = state.channel & 15;
    const gui::Response pw = ui.interact(id.with("pitchw"), rect(g, 150, 410, 176, 522).intersect(clip), gui::Sense::Drag);
    const gui::Response mw = ui.interact(id.with("modw"), rect(g, 207, 410, 233, 522).intersect(clip), gui::Sense::Drag);
    if (pw.dragged) {
        // 50 units of travel reach the full bend. The divisor is negative because an upward drag
        // has a negative y.
        bend = std::clamp(bend + pw.drag_delta.y / (-50.0f * s), -1.0f, 1.0f);
        send_bend(out);
    } else if (bend != 0) {
        // Let go, the wheel jumps to the centre and says so once; after that bend is 0 and this
        // branch is not taken again.
        bend = 0;
        send_bend(out);
    }
    if (mw.dragged) {
        // The full range takes 100 units of travel, and the position stays where it is left. It
        // goes out as controller 1, the modulation wheel, scaled to 0 to 127.
        modulation = std::clamp(modulation + mw.drag_delta.y / (-100.0f * s), 0.0f, 1.0f);
        out.push_back({std::uint8_t(0xB0 + ch), 1, std::uint8_t(std::lround(127 * modulation))});
    }
    // The bend of −1 to 1 is mapped to 0 to 1, so the resting wheel shows its marker in the
    // middle.
    wheel_look(g, rect(g, 150, 410, 176, 522), "pitch", 0.5f + bend / 2);
    wheel_look(g, rect(g, 207, 410, 233, 522), "mod", modulation);
}

}  // namespace zorerodov_panel
