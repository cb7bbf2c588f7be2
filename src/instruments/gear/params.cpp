/*
 * Builds the parameter tables of the four gear kinds once, on first use, and reads, prints and
 * sends values by them. Compact rows are turned into `ParamDef` entries that say where a value
 * lies in a dump, its raw range, its display offset and its texts. `current_value` takes the raw
 * value out of the dumped messages, and `value_text` turns it into what is shown. Raw values index
 * the text lists directly, so ranges, lists and byte positions have to change together.
 */
#include "instruments/gear/params.hpp"

#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace gear {

namespace {

using Texts = std::vector<std::string>;

std::string num(int v) { return std::to_string(v); }
// Zero gets no sign here, unlike in `value_text`, which shows "+0" at a centre.
std::string signed_num(int v) { return v > 0 ? "+" + num(v) : num(v); }

// The value lists of the tables, by the order they are first used.
struct Lists {
    // The `list` numbers in the rows below index this array. L[0] stays empty, because list 0
    // means that a value has no texts. Within a list the position is the raw value, so entries
    // cannot be reordered or dropped.
    Texts L[52];
    Lists() {
        L[1].assign(114, "");
        // Octaves lie 12 raw steps apart: 16 is "-4", 64 is "0" and 112 is "+4". The places
        // between them keep an empty text.
        for (int k = 0; k <= 8; ++k) L[1][static_cast<std::size_t>(16 + 12 * k)] = signed_num(k - 4);
        // floor rounds downwards on both sides of the centre: 63 gives -3.125 and so "-4%", 65
        // gives "+3%". The ends are "-200%" at 0 and "+196%" at 127.
        for (int i = 0; i < 128; ++i)
            L[2].push_back(signed_num(static_cast<int>(std::floor((i - 64) * 3.125))) + "%");
        L[3] = {"Off", "Osc 1", "Osc 2", "Osc 3", "Noise", "Ext Left", "Ext Right", "Ext L+R",
                "LFO 1", "LFO 2", "LFO 3", "Filter Env", "Amp Env", "Env 3", "Env 4"};
        L[4] = {"Off", "Pulse", "Saw", "Triangle", "Sine", "Alt 1", "Alt 2"};
        L[5] = {"Off", "LFO 1", "LFO 1 * MW", "LFO 2", "LFO 2 * AT", "LFO 3", "Filter Env",
                "Amp Env", "Env 3", "Env 4", "Velocity", "Modwheel", "Pitch Bend", "Aftertouch"};
        // The first five shapes, "Off" to "Sine", for the third oscillator; L[4] has to be filled
        // before this.
        L[6] = Texts(L[4].begin(), L[4].begin() + 5);
        // The empty text holds place 3, so that "Fingered Gliss" stays at value 4.
        L[7] = {"Portamento", "Fingered Porta", "Glissando", "", "Fingered Gliss"};
        L[8] = {"Off", "Dual", "3", "4", "5", "6"};
        // Makes 128 texts around 64: `low` at 0, -63 to -1 at 1 to 63, `mid` at 64, 1 to 62 at 65
        // to 126, and `high` at 127. `plus` puts a sign on the upper half.
        auto around = [](const char* low, const char* mid, const char* high, bool plus) {
            Texts t{low};
            for (int i = 1; i <= 63; ++i) t.push_back(num(i - 64));
            t.push_back(mid);
            for (int i = 65; i <= 126; ++i) t.push_back(plus ? signed_num(i - 64) : num(i - 64));
            t.push_back(high);
            return t;
        };
        L[9] = around("F1", "F1+F2", "F2", true);
        L[10] = {"Noise", "Ext Left", "Ext Right", "Ext L+R"};
        L[11] = {"Off", "24 dB LP", "12 dB LP", "24 dB BP", "12 dB BP", "24 dB HP",
                 "12 dB HP", "24 dB Notch", "12 dB Notch", "Comb+", "Comb-"};
        L[12] = around("Left", "Center", "Right", true);
        L[13] = {"Sine", "Triangle", "Square", "Saw", "Random", "S&H"};
        // Fades out below the centre and in above it: 0 is "Out 64", 63 is "Out 1", 64 is "Off",
        // 65 is "In 1" and 127 is "In 63".
        for (int i = 0; i < 64; ++i) L[14].push_back("Out " + num(64 - i));
        L[14].push_back("Off");
        for (int i = 1; i <= 63; ++i) L[14].push_back("In " + num(i));
        L[15] = {"ADSR", "ADS1DS2R", "One Shot", "Loop S1S2", "Loop All"};
        // Forty sources, for raw values 0 to 39. The first ten match L[5], but then the two part:
        // 10 is "Velocity" there and "Keytrack" here, so one list cannot stand in for the other.
        L[16] = {"Off", "LFO 1", "LFO 1 * MW", "LFO 2", "LFO 2 * AT", "LFO 3", "Filter Env", "Amp Env",
                 "Env 3", "Env 4", "Keytrack", "Velocity", "Release Vel", "Aftertouch", "Poly Pressure",
                 "Pitch Bend", "Modwheel", "Sustain Pedal", "Foot Control", "Breath Control", "Control W",
                 "Control X", "Control Y", "Control Z", "Control Delay", "Modifier 1", "Modifier 2",
                 "Modifier 3", "Modifier 4", "Min", "Max", "Voice Num", "Voice %16", "Voice %8", "Voice %4",
                 "Voice %2", "Unison Voice", "Uni Detune", "Uni De-Pan", "Uni De-Oct"};
        L[17] = {"+", "-", "*", "AND", "OR", "XOR", "Max", "Min"};
        L[18] = {"Pitch", "O1 Pitch", "O1 FM", "O1 PW", "O2 Pitch", "O2 FM", "O2 PW", "O3 Pitch",
                 "O3 FM", "O3 PW", "O1 Level", "O1 Balance", "O2 Level", "O2 Balance", "O3 Level",
                 "O3 Balance", "Ring Level", "Ring Balance", "N/E Level", "N/E Balance", "F1 Cutoff",
                 "F1 Resonance", "F1 FM", "F1 Drive", "F1 Pan", "F2 Cutoff", "F2 Resonance", "F2 FM",
                 "F2 Drive", "F2 Pan", "Volume"};
        // The 31 targets of L[18] come first, and 27 more bring the list to 58, which is why the
        // standard slots run to 57 and the fast ones to 30.
        L[19] = L[18];
        for (const char* t : {"LFO 1 Speed", "LFO 2 Speed", "LFO 3 Speed", "FE Attack", "FE Decay", "FE Sustain",
                              "FE Release", "AE Attack", "AE Decay", "AE Sustain", "AE Release", "Env 3 Attack",
                              "Env 3 Decay", "Env 3 Sustain", "Env 3 Release", "Env 4 Attack", "Env 4 Decay",
                              "Env 4 Sustain", "Env 4 Release", "M1F Amount", "M2F Amount", "M1S Amount",
                              "M2S Amount", "O1 Sub Div", "O1 Sub Volume", "O2 Sub Div", "O2 Sub Volume"})
            L[19].push_back(t);
        L[20] = {"Off", "On", "One Shot", "Hold"};
        // The numbered patterns start at value 2, so 2 shows "1" and 16 shows "15".
        L[21] = {"Off", "User"};
        for (int i = 1; i <= 15; ++i) L[21].push_back(num(i));
        // A clock step lasts i + 3 parts of 192. Those equal to a note length are then renamed: 45
        // is 48/192 and becomes "1/4", 21 is 24/192 and becomes "1/8".
        for (int i = 0; i < 128; ++i) L[22].push_back(num(i + 3) + "/192");
        for (auto [i, t] : std::initializer_list<std::pair<int, const char*>>{
                 {0, "1/64"}, {1, "1/32 T"}, {3, "1/32"}, {5, "1/16 T"}, {6, "1/64 D"}, {9, "1/16"},
                 {13, "1/8 T"}, {15, "1/16 D"}, {21, "1/8"}, {29, "1/4 T"}, {33, "1/8 D"}, {45, "1/4"},
                 {61, "1/2 T"}, {69, "1/4 D"}, {93, "1/2"}, {125, "1/1 T"}})
            L[22][static_cast<std::size_t>(i)] = t;
        // Lengths count from one part, not three, so "1/4" lies at 47 here and at 45 in L[22]. The
        // last place, 127, is "Legato" and not a fraction.
        for (int i = 0; i < 128; ++i) L[23].push_back(num(i + 1) + "/192");
        for (auto [i, t] : std::initializer_list<std::pair<int, const char*>>{
                 {0, "1/128 T"}, {1, "1/64 T"}, {2, "1/64"}, {3, "1/32 T"}, {5, "1/32"}, {7, "1/16 T"},
                 {8, "1/64 D"}, {11, "1/16"}, {15, "1/8 T"}, {17, "1/16 D"}, {23, "1/8"}, {31, "1/4 T"},
                 {35, "1/8 D"}, {47, "1/4"}, {63, "1/2 T"}, {71, "1/4 D"}, {95, "1/2"}, {127, "Legato"}})
            L[23][static_cast<std::size_t>(i)] = t;
        L[24] = {"Up", "Down", "Alt Up", "Alt Down"};
        L[25] = {"As Played", "Reversed", "Note Low-High", "Note High-Low", "Vel Low-High", "Vel High-Low"};
        L[26] = {"Each Note", "First Note", "Last Note"};
        L[27] = {"Parallel", "Serial"};
        L[28] = {"Bypass", "Chorus", "Flanger", "Phaser", "Overdrive", "Five FX", "Vocoder"};
        // The second effect takes the seven types of the first and four more, giving 0 to 10.
        L[29] = L[28];
        for (const char* t : {"Delay", "Reverb", "5.1 Delay", "5.1 Delay Clocked"}) L[29].push_back(t);
        // The wide settings take both ends: 0 is "-WIDE", 1 to 49 are -24 to 24, and 50 is
        // "+WIDE".
        L[30] = {"-WIDE"};
        for (int i = -24; i <= 24; ++i) L[30].push_back(num(i));
        L[30].push_back("+WIDE");
        for (int i = 0; i <= 100; ++i) L[31].push_back(num(i - 50) + " cent");
        L[32] = around("OSC1", "CENTER", "OSC2", false);
        L[33] = {"LEFT"};
        for (int i = 1; i <= 63; ++i) L[33].push_back("L " + num(i - 64));
        L[33].push_back("0");
        // The right side shows the distance from 64, "R 1" at 65. At 84, 104 and 124 the distance
        // stands without the letter.
        for (int i = 65; i <= 126; ++i) L[33].push_back(i == 84 ? "20" : i == 104 ? "40" : i == 124 ? "60" : "R " + num(i - 64));
        L[33].push_back("RIGHT");
        // 0 to 120 are plain numbers; 121 is "Harmonic" and 122 is "Global", the top of the range
        // in the rows that use this list.
        for (int i = 0; i <= 120; ++i) L[34].push_back(num(i));
        L[34].push_back("Harmonic");
        L[34].push_back("Global");
        // Three runs with different steps: 0 to 38 go from -100% to 90% by 5, 39 to 58 from 91% to
        // 110% by 1, and 59 to 76 from 115% to 200% by 5. 100% is at 48. Each run has to start
        // where the one before it ends, or the later texts slide.
        for (int i = 0; i <= 38; ++i) L[35].push_back(num(-100 + 5 * i) + "%");
        for (int i = 39; i <= 58; ++i) L[35].push_back(num(91 + (i - 39)) + "%");
        for (int i = 59; i <= 76; ++i) L[35].push_back(num(115 + 5 * (i - 59)) + "%");
        L[36] = {"Off", "On"};
        // Values 61 to 63 follow the numbered waves and name the three fixed shapes.
        for (int i = 0; i <= 60; ++i) L[37].push_back(num(i));
        for (const char* t : {"Triangle", "Square", "Sawtooth"}) L[37].push_back(t);
        // Value 0 is "Free"; the rest are degrees of a 128-step circle, and the added 64 rounds to
        // the nearest: 32 gives 90 and 64 gives 180. The rule would give 203 for 72 and 318 for
        // 113, where fixed texts are used.
        L[38] = {"Free"};
        for (int i = 1; i < 128; ++i)
            L[38].push_back(i == 72 ? "202\u00B0" : i == 113 ? "319\u00B0" : num((i * 360 + 64) / 128) + "\u00B0");
        L[39] = L[2];
        // The same texts as L[2] but for the top one, which the floor leaves at "+196%".
        L[39][127] = "+197%";
        L[40] = {"24 dB LP", "12 dB LP", "24 dB BP", "12 dB BP", "12 dB HP", "Sin(x) > 12 dB LP",
                 "12 dB LP > Shaper", "Dual 12 dB LP/BP", "12 dB LP FM", "12 dB LP S&H", "24 dB Notch",
                 "12 dB Notch", "12 dB Band Stop"};
        L[41] = {"6 dB LP", "6 dB HP"};
        L[42] = {"Portamento", "Glissando", "Fingered Porta", "Fingered Gliss"};
        L[43] = {"Exponential", "Linear"};
        // Place 0 is empty because the tempo's range starts at 1. The numbers go up by 2 from
        // place 2: 2 is "50", 3 is "52" and 127 is "300".
        L[44] = {"Off", "On", "Hold", "Sound"};
        L[45] = {"", "External"};
        for (int i = 2; i < 128; ++i) L[45].push_back(num(50 + 2 * (i - 2)));
        L[46] = {"1/1",    "1/2 D",  "1/2 T", "1/2",   "1/4 D", "1/4 T",  "1/4",    "1/8 D",
                 "1/8 T",  "1/8",    "1/16 D", "1/16 T", "1/16", "1/32 D", "1/32 T", "1/32"};
        L[47] = {"Up", "Down", "Alt", "Random"};
        L[48] = {"By Note", "By Note Rev", "As Played", "Reversed"};
        L[49] = {"Root Note", "Last Note"};
        L[50] = {"Normal", "Single", "Retrigger"};
        // Two words come first, so the number shown is one less than the raw value: 2 is "1" and
        // 127 is "126".
        L[51] = {"Off", "Retrigger"};
        for (int i = 1; i <= 126; ++i) L[51].push_back(num(i));
    }
};

// ---------------------------------------------------------------- the microQ

// One microQ definition: its address, range, offset, texts list and bits.
struct Q {
    // A plain pointer: the text has to outlive the row, as `microq` passes it on to the
    // definition.
    const char* name;
    std::uint16_t address;
    // The range is in raw values; the offset is added for display only. A range of 52 to 76 with
    // offset -64 shows -12 to +12.
    std::int32_t min, max, offset = 0;
    int list = 0;
    // The mask is applied after the shift, so it is written for bits already moved down to bit 0.
    std::uint16_t mask = 0xFF;
    std::uint8_t shift = 0;
};

ParamDef microq(const Lists& l, const Q& q) {
    ParamDef d;
    d.from.kind = ValueFrom::Kind::Bits;
    // Addresses count from the eighth byte of the message, so address 1 is read from byte 8,
    // counting the opening F0 as byte 0.
    d.from.parts = {BitPart{static_cast<std::uint64_t>(q.address) + 7, q.mask, q.shift, 0}};
    d.sysex = 1;
    d.address = q.address;
    d.mask = q.mask;
    d.shift = q.shift;
    d.name = q.name;
    if (q.list) d.texts = l.L[q.list];
    d.min = q.min;
    d.max = q.max;
    d.offset = q.offset;
    // Eight ids are set aside for each address, so parameters sharing a byte differ by their
    // shift: at address 58, shift 0 gives 1464 and shift 4 gives 1468. Shifts have to stay below 8
    // to keep ids apart.
    d.id = static_cast<std::uint16_t>(1000 + 8 * q.address + q.shift);
    return d;
}

std::vector<Section> microq_table(const Lists& l) {
    std::vector<Section> out;
    auto section = [&](const char* title, const std::vector<Q>& qs, int add = 0) {
        Section s{title, {}};
        // Each row is copied, so the same group can be used again with another `add`.
        for (Q q : qs) {
            q.address = static_cast<std::uint16_t>(q.address + add);
            s.defs.push_back(microq(l, q));
        }
        out.push_back(std::move(s));
    };
    // The positions matter as well as the contents: the third oscillator below takes the first
    // eleven rows and changes the row at index 7, the shape.
    const std::vector<Q> osc{{"Octave", 1, 16, 112, 0, 1},     {"Semi", 2, 52, 76, -64},
                             {"Detune", 3, 0, 127, -64},       {"Bend Range", 4, 40, 88, -64},
                             {"Key Track", 5, 0, 127, 0, 2},   {"Fm Source", 6, 0, 14, 0, 3},
                             {"Fm Amount", 7, 0, 127},         {"Shape", 8, 0, 6, 0, 4},
                             {"Pulse Width", 9, 0, 127},       {"Pwm Src", 10, 0, 13, 0, 5},
                             {"Pwm", 11, 0, 127, -64},         {"Sub Freq Div", 12, 0, 31},
                             {"Sub Vol", 13, 0, 31}};
    section("Oscillator 1", osc);
    std::vector<Q> osc2 = osc;
    // Moved here and not through `add`, because the Sync row added next has its full address
    // already; an `add` of 16 would take it from 49 to 65, a mixer level.
    for (Q& q : osc2) q.address = static_cast<std::uint16_t>(q.address + 16);
    osc2.push_back({"Sync", 49, 0, 1});
    section("Oscillator 2", osc2);
    // Leaves out the two sub-oscillator rows. With the shift of 32 the rest run from address 33 to
    // 43.
    std::vector<Q> osc3(osc.begin(), osc.begin() + 11);
    osc3[7].max = 4;
    osc3[7].list = 6;
    section("Oscillator 3", osc3, 32);
    section("Pitch Mod", {{"Src", 50, 0, 13, 0, 5}, {"Amount", 51, 0, 127, -64}});
    section("Glide", {{"Enable", 53, 0, 1}, {"Mode", 56, 0, 4, 0, 7}, {"Rate", 57, 0, 127}});
    // Mode and unison count share byte 58, in bits 0 to 2 and 4 to 6. A byte of 0x21 reads as mode
    // 1 and count 2, shown as "3".
    section("Voice Mode",
            {{"Mode", 58, 0, 1, 0, 0, 0x07, 0}, {"Unisono Coun", 58, 0, 5, 0, 8, 0x07, 4}, {"Unisono Detu", 59, 0, 127}});
    // Several names occur more than once here; the address, and with it the id, tells such rows
    // apart.
    section("Mixer", {{"Level", 61, 0, 127},           {"Balance", 62, 0, 127, 0, 9},     {"Level", 63, 0, 127},
                      {"Balance", 64, 0, 127, 0, 9},   {"Level", 65, 0, 127},             {"Balance", 66, 0, 127, 0, 9},
                      {"Noise Level", 67, 0, 127},     {"Noise Bal", 68, 0, 127, 0, 9},   {"Ring Mod Lev", 71, 0, 127},
                      {"Ring Mod Bal", 72, 0, 127, 0, 9}, {"Noise Mode F", 75, 0, 3, 0, 10}, {"Noise Mode F", 76, 0, 3, 0, 10}});
    const std::vector<Q> filter{{"Type", 77, 0, 10, 0, 11},      {"Cutoff", 78, 0, 127},
                                {"Resonance", 80, 0, 127},       {"Drive", 81, 0, 127},
                                {"Key Track", 86, 0, 127, 0, 2}, {"Env Mod", 87, 0, 127, -64},
                                {"Vel Mod", 88, 0, 127, -64},    {"Mod Src", 89, 0, 13, 0, 5},
                                {"Cutoff Mod", 90, 0, 127, -64}, {"Fm Source", 91, 0, 14, 0, 3},
                                {"Fm Amount", 92, 0, 127},       {"Pan", 93, 0, 127, 0, 12},
                                {"Pan Mod Src", 94, 0, 13, 0, 5}, {"Pan Mod", 95, 0, 127, -64}};
    section("Filter 1", filter);
    // Twenty addresses further on: the cutoff at 78 becomes 98, and the last row ends at 115.
    section("Filter 2", filter, 20);
    section("Amplifier", {{"Volume", 121, 0, 127}, {"Velocity", 122, 0, 127, -64}, {"Mod Src", 123, 0, 13, 0, 5},
                          {"Mod Amt", 124, 0, 127, -64}});
    const std::vector<Q> lfo{{"Shape", 160, 0, 5, 0, 13}, {"Speed", 161, 0, 127},       {"Sync", 163, 0, 1},
                             {"Clocked", 164, 0, 1},      {"Start Phase", 165, 0, 127}, {"Delay", 166, 0, 127},
                             {"Fade", 167, 0, 127, 0, 14}, {"Key Track", 170, 0, 127, 0, 2}};
    section("LFO 1", lfo);
    section("LFO 2", lfo, 12);
    section("LFO 3", lfo, 24);
    // Mode and trigger share byte 196: mode is bits 0 to 2, trigger bits 3 and 4. A byte of 0x0A
    // reads as mode 2, "One Shot", and trigger 1.
    const std::vector<Q> env{{"Mode", 196, 0, 4, 0, 15, 0x07, 0}, {"Trigger Mode", 196, 0, 2, 0, 0, 0x03, 3},
                             {"Attack", 199, 0, 127},             {"Att Level", 200, 0, 127},
                             {"Decay", 201, 0, 127},              {"Sustain", 202, 0, 127},
                             {"Decay 2", 203, 0, 127},            {"Sustain 2", 204, 0, 127},
                             {"Release", 205, 0, 127}};
    section("Filter Envelope", env);
    section("Amp Envelope", env, 12);
    section("Envelope 3", env, 24);
    section("Envelope 4", env, 36);
    // the numbered groups keep their names alive for the definitions
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int i = 1; i <= 4; ++i)
            for (const char* p : {" Src 1", " Src 2", " Operator", " Constant"}) n.push_back(num(i) + p);
        for (const char* kind : {" F ", " S "})
            for (int i = 1; i <= 8; ++i)
                for (const char* p : {"Src", "Des", "Amt"}) n.push_back("Slot " + num(i) + kind + p);
        return n;
    }();
    // Runs on through the modifiers and both slot tables. A row added without its name would give
    // every later row the wrong label and take the last ones past the end.
    std::size_t at = 0;
    std::vector<Q> mods;
    for (int i = 0; i < 4; ++i) {
        // Four bytes for each modifier, 245 to 260, directly before the fast slots at 261.
        const auto a = static_cast<std::uint16_t>(245 + 4 * i);
        mods.push_back({names[at++].c_str(), a, 0, 39, 0, 16});
        mods.push_back({names[at++].c_str(), static_cast<std::uint16_t>(a + 1), 0, 39, 0, 16});
        mods.push_back({names[at++].c_str(), static_cast<std::uint16_t>(a + 2), 0, 7, 0, 17});
        mods.push_back({names[at++].c_str(), static_cast<std::uint16_t>(a + 3), 0, 127});
    }
    section("Modifiers", mods);
    for (const auto& [title, first, des_max, src_list, des_list] :
         {std::tuple{"Fast Modulations", 261, 30, 5, 18}, std::tuple{"Standard Modulations", 285, 57, 16, 19}}) {
        std::vector<Q> slots;
        for (int i = 0; i < 8; ++i) {
            // Three bytes for each slot: the fast ones fill 261 to 284 and the standard ones 285
            // to 308.
            const auto a = static_cast<std::uint16_t>(first + 3 * i);
            // The source list also settles the range: list 5 has 14 entries, so 13 is the top, and
            // list 16 has 40, so 39 is.
            slots.push_back({names[at++].c_str(), a, 0, src_list == 5 ? 13 : 39, 0, src_list});
            slots.push_back({names[at++].c_str(), static_cast<std::uint16_t>(a + 1), 0, des_max, 0, des_list});
            slots.push_back({names[at++].c_str(), static_cast<std::uint16_t>(a + 2), 0, 127, -64});
        }
        section(title, slots);
    }
    // Rows with offset 1 are stored from zero and shown from one: a raw 15 for the most notes
    // shows "16".
    section("Arpeggiator", {{"Mode", 311, 0, 3, 0, 20},        {"Pattern", 312, 0, 16, 0, 21},
                            {"Max Notes", 313, 0, 15, 1},      {"Clock", 314, 0, 127, 0, 22},
                            {"Length", 315, 0, 127, 0, 23},    {"Octave Range", 316, 0, 9, 1},
                            {"Direction", 317, 0, 3, 0, 24},   {"Sort Order", 318, 0, 5, 0, 25},
                            {"Velo Mode", 319, 0, 2, 0, 26},   {"T Factor", 320, 0, 127},
                            {"Same Note Ov", 321, 0, 1},       {"Pattern Rese", 322, 0, 1},
                            {"Pattern Leng", 323, 0, 15, 1}});
    section("Routing & Effects", {{"Filter Routi", 117, 0, 1, 0, 27}, {"FX1 Type", 128, 0, 6, 0, 28},
                                  {"FX1 Mix", 129, 0, 127},           {"FX2 Type", 144, 0, 10, 0, 29},
                                  {"FX2 Mix", 145, 0, 127}});
    return out;
}

// ------------------------------------------------------ controller kinds

// One definition whose edit id is a controller number: `at` is the byte
// its value is read from, its reading told by the kind.
struct C {
    const char* name;
    // A controller number, which `find_def` searches by; it has to be unique within its kind, as
    // the first match is returned.
    std::uint16_t id;
    std::uint64_t at;
    std::int32_t min, max, offset = 0;
    int list = 0;
    bool bit = false;  // the Nord Lead's one-bit switches
};

// How a value lies in the message: as a low and a high nibble in two bytes, as one byte of a
// message that has to be found first, or as one whole byte of the first message.
enum class Read { Nibbles, Byte, Plain };

std::vector<Section> controller_table(const Lists& l, Read how,
                                      std::initializer_list<std::pair<const char*, std::vector<C>>> sections) {
    std::vector<Section> out;
    for (const auto& [title, cs] : sections) {
        Section s{title, {}};
        for (const C& c : cs) {
            ParamDef d;
            if (how == Read::Byte) {
                d.from.kind = ValueFrom::Kind::Byte;
                // Counted from the start of the message that `current_value` picks, not
                // necessarily the first one.
                d.from.offset = c.at;
            } else {
                d.from.kind = ValueFrom::Kind::Bits;
                // `bit` goes before the nibble pair, since such a switch has a single byte: Sync
                // at 110 and Dist at 111 are neighbours, and a pair read at 110 would mix them.
                // For a real pair, 0x04 followed by 0x03 gives 0x34, which is 52.
                if (c.bit) d.from.parts = {BitPart{c.at, 1, 0, 0}};
                else if (how == Read::Nibbles) d.from.parts = {BitPart{c.at, 0x0F, 0, 0}, BitPart{c.at + 1, 0xFF, 0, 4}};
                else d.from.parts = {BitPart{c.at, 0xFF, 0, 0}};
            }
            d.name = c.name;
            if (c.list) d.texts = l.L[c.list];
            d.min = c.min;
            d.max = c.max;
            d.offset = c.offset;
            d.id = c.id;
            s.defs.push_back(std::move(d));
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Positions go up in twos because each value takes two bytes, low nibble first; the two switches
// marked `true` are the exception. Choices without a list, such as the waveforms, show as plain
// numbers.
std::vector<Section> nord_table(const Lists& l) {
    return controller_table(
        l, Read::Nibbles,
        {{"Oscillator 1", {{"Waveform", 30, 106, 0, 3}, {"Fm Depth", 70, 20, 0, 127}}},
         {"Oscillator 2",
          {{"Pitch", 78, 6, 0, 120, -60}, {"Pitch Fine", 33, 8, 0, 127, -64}, {"Waveform", 31, 108, 0, 3},
           {"Keytrack", 34, 114, 0, 1}}},
         {"Oscillator Common", {{"Pw", 79, 18, 0, 127}, {"Sync 1+2", 35, 110, 0, 1, 0, 0, true}}},
         {"Filter",
          {{"Cutoff", 74, 12, 0, 127}, {"Resonance", 42, 14, 0, 127}, {"Env Amt", 43, 16, 0, 127},
           {"Type", 44, 112, 0, 5}, {"Keytrack", 46, 116, 0, 3}, {"Velocity", 45, 132, 0, 1},
           {"Dist", 80, 111, 0, 1, 0, 0, true}}},
         {"Filter Env", {{"A", 38, 22, 0, 127}, {"D", 39, 24, 0, 127}, {"S", 40, 26, 0, 127}, {"R", 41, 28, 0, 127}}},
         {"Amp Env", {{"A", 73, 30, 0, 127}, {"D", 36, 32, 0, 127}, {"S", 37, 34, 0, 127}, {"R", 72, 36, 0, 127}}},
         {"Mod Env", {{"A", 26, 42, 0, 127}, {"D", 27, 44, 0, 127}, {"Level", 29, 46, 0, 127, -64}}},
         {"LFO 1",
          {{"Rate", 19, 48, 0, 127}, {"Level", 22, 50, 0, 127}, {"Dest", 21, 120, 0, 4}, {"Waveform", 20, 118, 0, 4}}},
         {"LFO 2", {{"Rate", 23, 52, 0, 127}, {"Dest", 24, 136, 0, 8}, {"Arp Range", 25, 54, 0, 127}}},
         {"Modulation", {{"Wheel Dest", 18, 124, 0, 4}, {"Env Dest", 28, 128, 0, 4}}},
         {"Amplifier", {{"Gain", 7, 40, 0, 127}, {"Mix", 8, 10, 0, 127, -64}}},
         {"Patch Common",
          {{"Glide", 5, 38, 0, 127}, {"Voice Mode", 15, 122, 0, 2}, {"Unison", 16, 126, 0, 1}, {"Auto", 65, 130, 0, 4},
           {"Octave", 17, 134, 0, 4}}}});
}

// Positions count from the F0 of the matching message. The two "Rate" rows of the LFO section are
// different parameters, with ids 16 and 17.
std::vector<Section> jp_table(const Lists& l) {
    return controller_table(
        l, Read::Byte,
        {{"LFO",
          {{"Rate", 16, 27, 0, 127}, {"Fade", 20, 28, 0, 127}, {"Rate", 17, 29, 0, 127},
           {"Osc Lfo1 Dep", 18, 35, 0, 127, -64}, {"Pitch Lfo2 D", 22, 36, 0, 127, -64}}},
         {"Oscillator 1", {{"Ctrl 1", 4, 41, 0, 127}, {"Ctrl 2", 76, 42, 0, 127}}},
         {"Oscillator 2",
          {{"Range", 21, 45, 0, 50, 0, 30}, {"Fine", 77, 46, 0, 100, 0, 31}, {"Ctrl1", 78, 47, 0, 127},
           {"Ctrl2", 79, 48, 0, 127}}},
         {"Osc Common", {{"Cross Mod De", 70, 32, 0, 127}, {"Balance", 8, 33, 0, 127, 0, 32}}},
         {"Pitch Envelope", {{"Depth", 25, 37, 0, 127, -64}, {"Attack", 26, 38, 0, 127}, {"Decay", 27, 39, 0, 127}}},
         {"Filter",
          {{"Flt Cutoff F", 74, 51, 0, 127}, {"Flt Reso", 71, 52, 0, 127}, {"Flt Key Foll", 30, 53, 0, 127, -64},
           {"Flt Lfo1 Dep", 19, 54, 0, 127, -64}, {"Flt Lfo2 Dep", 23, 55, 0, 127, -64},
           {"Flt Env Dept", 81, 56, 0, 127, -64}}},
         {"Filter Envelope",
          {{"Flt Env Att", 82, 57, 0, 127}, {"Flt Env Dec", 83, 58, 0, 127}, {"Flt Env Sus", 28, 59, 0, 127},
           {"Flt Env Rel", 29, 60, 0, 127}}},
         {"Amplifier", {{"Level", 7, 61, 0, 127}, {"Lfo1 Depth", 80, 62, 0, 127, 0, 33}, {"Lfo2 Depth", 24, 63, 0, 127, -64}}},
         {"Amp Envelope",
          {{"Attack", 73, 64, 0, 127}, {"Decay", 75, 65, 0, 127}, {"Sustain", 31, 66, 0, 127},
           {"Release", 72, 67, 0, 127}}},
         {"Tone Control", {{"Ctrl Bass", 92, 69, 0, 127, -64}, {"Ctrl Treble", 95, 70, 0, 127, -64}}},
         {"Chorus", {{"Multi-Fx Lev", 93, 72, 0, 127}}},
         {"Delay", {{"Time", 12, 74, 0, 127}, {"Feedback", 13, 75, 0, 127}, {"Level", 94, 76, 0, 127}}},
         {"Play Mode", {{"Glide Time", 5, 80, 0, 127}}}});
}

// One byte for each value, at its position in the first message. The arpeggiator's range is stored
// as 1 to 10 and needs no offset, while the user pattern is stored as 0 to 15 and shown as 1 to
// 16.
std::vector<Section> microwave_table(const Lists& l) {
    return controller_table(
        l, Read::Plain,
        {{"Oscillator 1",
          {{"Octave", 33, 8, 16, 112, 0, 1}, {"Semi", 34, 9, 52, 76, -64}, {"Detune", 35, 10, 0, 127, -64},
           {"Bend Range", 36, 12, 0, 122, 0, 34}, {"Key Track", 37, 13, 0, 76, 0, 35}}},
         {"Oscillator 2",
          {{"Octave", 38, 19, 16, 112, 0, 1}, {"Semi", 39, 20, 52, 76, -64}, {"Detune", 40, 21, 0, 127, -64},
           {"Sync", 41, 23, 0, 1, 0, 36}, {"Bend Range", 42, 24, 0, 122, 0, 34}, {"Key Track", 43, 25, 0, 76, 0, 35},
           {"Link", 44, 26, 0, 1, 0, 36}}},
         {"Wave 1",
          {{"W1 Start W", 71, 33, 0, 63, 0, 37}, {"W1 Start P", 72, 34, 0, 127, 0, 38},
           {"W1 Env Amt", 73, 35, 0, 127, -64}, {"W1 Env Vel A", 74, 36, 0, 127, -64},
           {"W1 Key trk", 75, 37, 0, 127, 0, 39}, {"W1 Limit", 76, 38, 0, 1, 0, 36}}},
         {"Wave 2",
          {{"W2 Start W", 77, 43, 0, 63, 0, 37}, {"W2 Start P", 78, 44, 0, 127, 0, 38},
           {"W2 Env Amt", 79, 45, 0, 127, -64}, {"W2 Env Vel A", 80, 46, 0, 127, -64},
           {"W2 Key trk", 81, 47, 0, 127, 0, 39}, {"W2 Limit", 82, 48, 0, 1, 0, 36}, {"W2 Link", 83, 49, 0, 1, 0, 36}}},
         {"Mixer", {{"W1", 45, 54, 0, 127}, {"W2", 46, 55, 0, 127}, {"Ring Mod", 47, 56, 0, 127}, {"Noise", 48, 57, 0, 127}}},
         {"Filter 1",
          {{"Cutoff", 50, 69, 0, 127}, {"Resonance", 56, 70, 0, 127}, {"Type", 54, 71, 0, 12, 0, 40},
           {"Key Track", 51, 72, 0, 127, 0, 39}, {"Env Amt", 52, 73, 0, 127, -64}, {"Env Vel Amt", 53, 74, 0, 127, -64}}},
         {"Filter 2", {{"Cutoff", 60, 80, 0, 127}, {"Type", 61, 81, 0, 1, 0, 41}, {"Key Track", 62, 82, 0, 127, 0, 39}}},
         {"Effects", {{"Chorus Enabl", 12, 89, 0, 1, 0, 36}}},
         {"Amplifier",
          {{"Volume", 57, 84, 0, 127}, {"Velocity", 58, 86, 0, 127, -64}, {"Keytrack", 55, 87, 0, 127, 0, 39},
           {"Pan", 10, 91, 0, 127, 0, 12}}},
         {"Glide", {{"Type", 22, 95, 0, 3, 0, 42}, {"Mode", 23, 96, 0, 1, 0, 43}}},
         {"Arpeggiator",
          {{"Mode", 102, 99, 0, 2, 0, 44}, {"Tempo", 105, 100, 1, 127, 0, 45}, {"Clock", 104, 101, 0, 15, 0, 46},
           {"Range", 103, 102, 1, 10}, {"Pattern", 107, 103, 0, 16, 0, 21}, {"Direction", 106, 104, 0, 3, 0, 47},
           {"Note Order", 108, 105, 0, 3, 0, 48}, {"Velocity", 109, 106, 0, 1, 0, 49}, {"Reset", 110, 107, 0, 1, 0, 36},
           {"User Pattern", 111, 108, 0, 15, 1}}},
         {"Filter Envelope",
          {{"Env Att", 14, 120, 0, 127}, {"Env Decay", 15, 121, 0, 127}, {"Env Sus", 16, 122, 0, 127},
           {"Env Rel", 17, 123, 0, 127}, {"Env Trigger", 29, 124, 0, 2, 0, 50}}},
         {"Amp Envelope",
          {{"Attack", 18, 126, 0, 127}, {"Decay", 19, 127, 0, 127}, {"Sustain", 20, 128, 0, 127},
           {"Release", 21, 129, 0, 127}, {"Trigger", 31, 130, 0, 2, 0, 50}}},
         {"Free Envelope",
          {{"Time 1", 85, 156, 0, 127}, {"Time 2", 87, 158, 0, 127}, {"Time 3", 89, 160, 0, 127},
           {"Rel Time", 91, 162, 0, 127}, {"Level 1", 86, 157, 0, 127, -64}, {"Level 2", 88, 159, 0, 127, -64},
           {"Level 3", 90, 161, 0, 127, -64}, {"Rel Level", 92, 163, 0, 127, -64}, {"Trigger", 93, 164, 0, 2, 0, 50}}},
         {"LFO 1",
          {{"Rate", 24, 166, 0, 127}, {"Shape", 25, 167, 0, 5, 0, 13}, {"Delay", 30, 168, 0, 127, 0, 51},
           {"Sync", 112, 169, 0, 3}, {"Symmetry", 113, 170, 0, 127, -64}, {"Humanize", 114, 171, 0, 127}}},
         {"LFO 2",
          {{"Rate", 26, 173, 0, 127}, {"Shape", 28, 174, 0, 5, 0, 13}, {"Delay", 27, 175, 0, 127, 0, 51},
           {"Sync", 115, 176, 0, 3}, {"Symmetry", 116, 177, 0, 127, -64}, {"Humanize", 117, 178, 0, 127},
           {"Phase", 118, 179, 0, 127, 0, 38}}},
         {"Oscillators & Waves", {{"Wave", 70, 32, 0, 127}}}});
}

struct Tables {
    std::array<std::vector<Section>, GEAR_COUNT> kinds;
    Tables() {
        // Shared by the four builders and gone when the constructor ends.
        const Lists l;
        // The index has to be the numeric value of the matching `Gear`, because `sections` casts
        // the kind straight to it.
        kinds[0] = microq_table(l);
        kinds[1] = nord_table(l);
        kinds[2] = jp_table(l);
        kinds[3] = microwave_table(l);
    }
};

}  // namespace

const std::vector<Section>& sections(Gear kind) {
    // A function static is built once even when several threads arrive together, and the first
    // call builds the tables of all kinds. References into them hold until the program ends.
    static const Tables t;
    // A kind outside the range gets the last table instead of an access past the array; a negative
    // one turns into a huge unsigned number and is caught the same way.
    return t.kinds[std::min<std::size_t>(static_cast<std::size_t>(kind), GEAR_COUNT - 1)];
}

// Null when the kind has no such id. A found pointer leads into the static table, so it can be
// kept and is not freed.
const ParamDef* find_def(Gear kind, std::uint16_t id) {
    for (const Section& s : sections(kind))
        for (const ParamDef& d : s.defs)
            if (d.id == id) return &d;
    return nullptr;
}

std::optional<std::int32_t> bits_value(const ParamDef& def, std::span<const std::uint8_t> first) {
    if (def.from.kind != ValueFrom::Kind::Bits) return std::nullopt;
    std::uint32_t v = 0;
    for (const BitPart& p : def.from.parts) {
        // One part past the end voids the whole value, so a short message does not yield half of a
        // nibble pair.
        if (p.offset >= first.size()) return std::nullopt;
        // Left shift, right shift, then mask, with the parts joined by OR; they therefore must not
        // overlap. A byte of 0x21 with a right shift of 4 and mask 0x07 gives 2.
        v |= ((static_cast<std::uint32_t>(first[p.offset]) << p.left) >> p.right) & p.mask;
    }
    return static_cast<std::int32_t>(v);
}

std::optional<std::int32_t> current_value(const ParamDef& def, std::span<const std::vector<std::uint8_t>> messages) {
    if (messages.empty()) return std::nullopt;
    switch (def.from.kind) {
        // Looks at the first message alone, so the dump holding the patch has to come first.
        case ValueFrom::Kind::Bits: return bits_value(def, messages.front());
        // Searches for the first message of at least 13 bytes with 01 00 40 00 at bytes 6 to 9,
        // and later matches are not tried. The last two bytes are not taken as values: with 13
        // bytes, position 10 can be read and 11 cannot, and position 27 needs at least 30 bytes.
        case ValueFrom::Kind::Byte:
            for (const auto& m : messages)
                if (m.size() >= 13 && m[6] == 0x01 && m[7] == 0x00 && m[8] == 0x40 && m[9] == 0x00)
                    return def.from.offset + 2 < m.size() ? std::optional<std::int32_t>(m[def.from.offset]) : std::nullopt;
            return std::nullopt;
        case ValueFrom::Kind::None: break;
    }
    return std::nullopt;
}

// MIDI data bytes have seven bits, so the address is split in two: 311 becomes 0x02 and 0x37. The
// value loses its top bit as well. The message carries neither mask nor shift, so for parameters
// that share a byte, as at address 58, `value` has to be the whole byte with the other field
// merged in.
std::array<std::uint8_t, 10> sysex_change(std::uint16_t address, std::uint8_t value) {
    return {0xF0, 0x3E, 0x10, 0x00, 0x20, 0x00, static_cast<std::uint8_t>((address >> 7) & 0x7F),
            static_cast<std::uint8_t>(address & 0x7F), static_cast<std::uint8_t>(value & 0x7F), 0xF7};
}

std::string value_text(const ParamDef& def, std::int32_t value) {
    // Texts go by the raw value, before the offset. A negative value, or one past the end of the
    // list, falls through to the number.
    if (value >= 0 && static_cast<std::size_t>(value) < def.texts.size()) return def.texts[static_cast<std::size_t>(value)];
    // a value around a centre (negative offset) is signed, "+0" at the centre
    const std::int32_t shown = value + def.offset;
    // With offset -64, 70 shows "+6", 64 shows "+0" and 60 shows "-4". With offset 1 or 0 there is
    // no plus sign: a raw 0 with offset 1 shows "1".
    return def.offset < 0 && shown >= 0 ? "+" + num(shown) : num(shown);
}

}  // namespace gear
