// The library emulators' parameter tables compared row by row with the
// machines' parameter lists written out here by hand: every section title
// in order, and for every definition its name, where its value is read,
// how an edit of it is sent, its range, offset, edit id and value texts.
// The value text lists are built here from their own descriptions, so a
// slip in the program's tables or lists shows as a differing row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "instruments/gear/params.hpp"

namespace gear_param_rows {

using gear::Gear;
using Texts = std::vector<std::string>;

// ------------------------------------------------------------ value texts

Texts range(int from, int to, const char* prefix = "", const char* suffix = "", bool plus = false) {
    // Both ends are included, and a from above to gives an empty list. With plus set, values above
    // zero get a "+" between the prefix and the number, while 0 and negatives stay as they are:
    // range(-1, 1, "", "", true) gives "-1", "0", "+1".
    Texts t;
    for (int v = from; v <= to; ++v) t.push_back(std::string(prefix) + (plus && v > 0 ? "+" : "") + std::to_string(v) + suffix);
    return t;
}

// The left list is taken by value, so the joining extends a copy. That lets a named list be the
// start of another one: building l[19] from l[18] leaves l[18] as it was.
Texts operator+(Texts a, const Texts& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Three texts at the ends and the middle of 0..127, numbers between them.
Texts centred(const char* low, const char* middle, const char* high, bool plus) {
    // The parts add up to 1 + 63 + 1 + 62 + 1 = 128 entries, so value v stands at index v + 64 and
    // the middle text at index 64. The low text takes the place of -64 and the high text that of
    // 63. The plus flag affects the upper numbers alone.
    return Texts{low} + range(-63, -1) + Texts{middle} + range(1, 62, "", "", plus) + Texts{high};
}

// (i - 64) * 3.125 rounded down, as whole per cents: 3.125 = 25 / 8.
Texts percent_steps() {
    Texts t;
    for (int i = 0; i < 128; ++i) {
        // Multiplying by 25 first keeps the sum in whole numbers, so the eighths are exact until
        // the one division below.
        const int scaled = (i - 64) * 25;
        // Integer division in C++ cuts toward zero, which is rounding down just for values from
        // zero up. Below zero the value is negated, rounded up by adding 7, and negated back. For
        // i = 63 the scaled value is -25, and -((25 + 7) / 8) is -4, where a plain -25 / 8 would
        // give -3. For i = 65 it is 25 / 8 = 3.
        const int whole = scaled >= 0 ? scaled / 8 : -((-scaled + 7) / 8);
        char buf[16];
        // The sign is added by hand for values above zero, so index 64 reads "0%" and not "+0%".
        // The longest text, "-200%", fits the buffer easily.
        std::snprintf(buf, sizeof buf, whole > 0 ? "+%d%%" : "%d%%", whole);
        t.push_back(buf);
    }
    return t;
}

// n/192 clock lengths with their note names where they have one.
Texts clocks(int plus, const std::map<int, const char*>& named) {
    Texts t;
    for (int i = 0; i < 128; ++i) {
        // A named index wins over the number. The unnamed ones show i + plus, because index 0 does
        // not stand for length zero: with plus 3, index 2 reads "5/192".
        const auto n = named.find(i);
        t.push_back(n != named.end() ? std::string(n->second) : std::to_string(i + plus) + "/192");
    }
    return t;
}

// The lists are built once, by the lambda on the first call, and live until the program ends, so
// the returned reference stays valid. The numbers are those in the list column of the row tables
// below; changing one here means changing the rows that use it.
const Texts& list(int n) {
    static const std::map<int, Texts> lists = [] {
        std::map<int, Texts> l;
        // All 114 entries start as empty strings, and nine of them get a text. The expected table
        // has to hold the empty ones too, since whole lists are compared.
        Texts octaves(114);
        const char* steps[] = {"-4", "-3", "-2", "-1", "0", "+1", "+2", "+3", "+4"};
        // The named entries lie 12 apart, from index 16 for "-4" to index 112 for "+4", with "0"
        // at 64. These ends match the 16 to 112 range of the octave rows.
        for (int k = 0; k <= 8; ++k) octaves[16 + 12 * k] = steps[k];
        l[1] = octaves;
        l[2] = percent_steps();
        l[3] = {"Off", "Osc 1", "Osc 2", "Osc 3", "Noise", "Ext Left", "Ext Right", "Ext L+R",
                "LFO 1", "LFO 2", "LFO 3", "Filter Env", "Amp Env", "Env 3", "Env 4"};
        l[4] = {"Off", "Pulse", "Saw", "Triangle", "Sine", "Alt 1", "Alt 2"};
        l[5] = {"Off", "LFO 1", "LFO 1 * MW", "LFO 2", "LFO 2 * AT", "LFO 3", "Filter Env",
                "Amp Env", "Env 3", "Env 4", "Velocity", "Modwheel", "Pitch Bend", "Aftertouch"};
        l[6] = {"Off", "Pulse", "Saw", "Triangle", "Sine"};
        // The empty fourth text holds index 3, so that "Fingered Gliss" stays at index 4. Dropping
        // it would shift the last text down and leave the list shorter than the 0 to 4 range of
        // the row that uses it.
        l[7] = {"Portamento", "Fingered Porta", "Glissando", "", "Fingered Gliss"};
        l[8] = {"Off", "Dual", "3", "4", "5", "6"};
        l[9] = centred("F1", "F1+F2", "F2", true);
        l[10] = {"Noise", "Ext Left", "Ext Right", "Ext L+R"};
        l[11] = {"Off", "24 dB LP", "12 dB LP", "24 dB BP", "12 dB BP", "24 dB HP",
                 "12 dB HP", "24 dB Notch", "12 dB Notch", "Comb+", "Comb-"};
        l[12] = centred("Left", "Center", "Right", true);
        l[13] = {"Sine", "Triangle", "Square", "Saw", "Random", "S&H"};
        Texts out;
        // Counting down puts "Out 64" at index 0 and "Out 1" at index 63. The next line then
        // places "Off" at 64 and "In 1" to "In 63" at 65 to 127, which makes 128 in all.
        for (int k = 64; k >= 1; --k) out.push_back("Out " + std::to_string(k));
        l[14] = out + Texts{"Off"} + range(1, 63, "In ");
        l[15] = {"ADSR", "ADS1DS2R", "One Shot", "Loop S1S2", "Loop All"};
        l[16] = {"Off", "LFO 1", "LFO 1 * MW", "LFO 2", "LFO 2 * AT", "LFO 3", "Filter Env", "Amp Env",
                 "Env 3", "Env 4", "Keytrack", "Velocity", "Release Vel", "Aftertouch", "Poly Pressure",
                 "Pitch Bend", "Modwheel", "Sustain Pedal", "Foot Control", "Breath Control", "Control W",
                 "Control X", "Control Y", "Control Z", "Control Delay", "Modifier 1", "Modifier 2",
                 "Modifier 3", "Modifier 4", "Min", "Max", "Voice Num", "Voice %16", "Voice %8", "Voice %4",
                 "Voice %2", "Unison Voice", "Uni Detune", "Uni De-Pan", "Uni De-Oct"};
        l[17] = {"+", "-", "*", "AND", "OR", "XOR", "Max", "Min"};
        l[18] = {"Pitch", "O1 Pitch", "O1 FM", "O1 PW", "O2 Pitch", "O2 FM", "O2 PW", "O3 Pitch",
                 "O3 FM", "O3 PW", "O1 Level", "O1 Balance", "O2 Level", "O2 Balance", "O3 Level",
                 "O3 Balance", "Ring Level", "Ring Balance", "N/E Level", "N/E Balance", "F1 Cutoff",
                 "F1 Resonance", "F1 FM", "F1 Drive", "F1 Pan", "F2 Cutoff", "F2 Resonance", "F2 FM",
                 "F2 Drive", "F2 Pan", "Volume"};
        // The first 31 destinations are the same as in list 18, so an edit there changes both
        // lists. List 18 has to be filled before this line, because reading a missing key of the
        // map would quietly create an empty list.
        l[19] = l[18] + Texts{"LFO 1 Speed", "LFO 2 Speed", "LFO 3 Speed", "FE Attack", "FE Decay",
                              "FE Sustain", "FE Release", "AE Attack", "AE Decay", "AE Sustain",
                              "AE Release", "Env 3 Attack", "Env 3 Decay", "Env 3 Sustain",
                              "Env 3 Release", "Env 4 Attack", "Env 4 Decay", "Env 4 Sustain",
                              "Env 4 Release", "M1F Amount", "M2F Amount", "M1S Amount",
                              "M2S Amount", "O1 Sub Div", "O1 Sub Volume", "O2 Sub Div", "O2 Sub Volume"};
        l[20] = {"Off", "On", "One Shot", "Hold"};
        // The two words take indexes 0 and 1, so number n stands at index n + 1 and 15 at index
        // 16.
        l[21] = Texts{"Off", "User"} + range(1, 15);
        // Index i stands for i + 3 parts of 192. Index 9 is 12/192 = 1/16, index 45 is 48/192 =
        // 1/4, and index 125 is 128/192, two thirds of a whole note, hence "1/1 T".
        l[22] = clocks(3, {{0, "1/64"}, {1, "1/32 T"}, {3, "1/32"}, {5, "1/16 T"}, {6, "1/64 D"},
                           {9, "1/16"}, {13, "1/8 T"}, {15, "1/16 D"}, {21, "1/8"}, {29, "1/4 T"},
                           {33, "1/8 D"}, {45, "1/4"}, {61, "1/2 T"}, {69, "1/4 D"}, {93, "1/2"},
                           {125, "1/1 T"}});
        // Here the count begins at 1/192, so the same lengths sit two indexes later than in the
        // list above: "1/4" is at 47 where it was at 45. The last index has a word in place of
        // 128/192.
        l[23] = clocks(1, {{0, "1/128 T"}, {1, "1/64 T"}, {2, "1/64"}, {3, "1/32 T"}, {5, "1/32"},
                           {7, "1/16 T"}, {8, "1/64 D"}, {11, "1/16"}, {15, "1/8 T"}, {17, "1/16 D"},
                           {23, "1/8"}, {31, "1/4 T"}, {35, "1/8 D"}, {47, "1/4"}, {63, "1/2 T"},
                           {71, "1/4 D"}, {95, "1/2"}, {127, "Legato"}});
        l[24] = {"Up", "Down", "Alt Up", "Alt Down"};
        l[25] = {"As Played", "Reversed", "Note Low-High", "Note High-Low", "Vel Low-High", "Vel High-Low"};
        l[26] = {"Each Note", "First Note", "Last Note"};
        l[27] = {"Parallel", "Serial"};
        l[28] = {"Bypass", "Chorus", "Flanger", "Phaser", "Overdrive", "Five FX", "Vocoder"};
        l[29] = l[28] + Texts{"Delay", "Reverb", "5.1 Delay", "5.1 Delay Clocked"};
        // 49 numbers between two words give 51 entries, with "0" at index 25.
        l[30] = Texts{"-WIDE"} + range(-24, 24) + Texts{"+WIDE"};
        l[31] = range(-50, 50, "", " cent");
        // With plus off, the numbers above the middle carry no sign: index 65 reads "1", where the
        // other centred lists have "+1".
        l[32] = centred("OSC1", "CENTER", "OSC2", false);
        Texts right = range(1, 62, "R ");
        // The three indexes are written as positions in the finished list minus 65, the number of
        // entries that come before the right half (one word, 63 numbers, and "0"). Position 84
        // would otherwise read "R 20"; here, as at 104 and 124, the "R " is expected to be absent.
        right[84 - 65] = "20";
        right[104 - 65] = "40";
        right[124 - 65] = "60";
        // The left half keeps its minus sign after the letter, so index 1 reads "L -63", while the
        // right half counts up from "R 1" at index 65.
        l[33] = Texts{"LEFT"} + range(-63, -1, "L ") + Texts{"0"} + right + Texts{"RIGHT"};
        // The numbers fill indexes 0 to 120, which leaves "Harmonic" at 121 and "Global" at 122,
        // the top of the bend range rows that use this list.
        l[34] = range(0, 120) + Texts{"Harmonic", "Global"};
        Texts keys;
        // The steps change size along the way. Fives from -100 to 90 fill indexes 0 to 38, single
        // per cents from 91 to 110 fill 39 to 58, and fives again from 115 to 200 fill 59 to 76.
        // That is 39 + 20 + 18 = 77 entries, and each loop starts just past the end of the one
        // before, so no value appears twice.
        for (int p = -100; p <= 90; p += 5) keys.push_back(std::to_string(p) + "%");
        for (int p = 91; p <= 110; ++p) keys.push_back(std::to_string(p) + "%");
        for (int p = 115; p <= 200; p += 5) keys.push_back(std::to_string(p) + "%");
        l[35] = keys;
        l[36] = {"Off", "On"};
        // 61 numbers and three names give 64 entries, with "Triangle" at index 61.
        l[37] = range(0, 60) + Texts{"Triangle", "Square", "Sawtooth"};
        // Index 0 is a word and not an angle, so the loop starts at 1. From there 128 steps share
        // a full turn, 2.8125 degrees each, rounded to the nearest whole degree with halves going
        // up: index 64 gives 180, and index 1 gives 3.
        Texts phases{"Free"};
        for (int i = 1; i < 128; ++i)
            phases.push_back(std::to_string(static_cast<int>(std::floor(i * 2.8125 + 0.5))) + "\xC2\xB0");
        // The formula gives 203 here, as 72 * 2.8125 is 202.5 and the half goes up. The expected
        // text is 202, so the entry is set by hand after the loop.
        phases[72] = "202\xC2\xB0";
        // Here the formula gives 317.8125, rounded to 318, and the expected text is one higher.
        // Replacing the loop with a tidier formula must keep both exceptions.
        phases[113] = "319\xC2\xB0";
        l[38] = phases;
        l[39] = percent_steps();
        // This list differs from list 2 in its last entry alone. The exact value there is 63 *
        // 3.125 = 196.875, which list 2 rounds down to 196 and this one shows as 197.
        l[39][127] = "+197%";
        l[40] = {"24 dB LP", "12 dB LP", "24 dB BP", "12 dB BP", "12 dB HP", "Sin(x) > 12 dB LP",
                 "12 dB LP > Shaper", "Dual 12 dB LP/BP", "12 dB LP FM", "12 dB LP S&H", "24 dB Notch",
                 "12 dB Notch", "12 dB Band Stop"};
        l[41] = {"6 dB LP", "6 dB HP"};
        l[42] = {"Portamento", "Glissando", "Fingered Porta", "Fingered Gliss"};
        l[43] = {"Exponential", "Linear"};
        l[44] = {"Off", "On", "Hold", "Sound"};
        // Index 0 has no text, and the row that uses this list starts its range at 1. Tempos run
        // in twos from "50" at index 2 to "300" at index 127, so the tempo at index i is 46 + 2 *
        // i.
        Texts tempo{"", "External"};
        for (int b = 50; b <= 300; b += 2) tempo.push_back(std::to_string(b));
        l[45] = tempo;
        l[46] = {"1/1", "1/2 D", "1/2 T", "1/2", "1/4 D", "1/4 T", "1/4", "1/8 D",
                 "1/8 T", "1/8", "1/16 D", "1/16 T", "1/16", "1/32 D", "1/32 T", "1/32"};
        l[47] = {"Up", "Down", "Alt", "Random"};
        l[48] = {"By Note", "By Note Rev", "As Played", "Reversed"};
        l[49] = {"Root Note", "Last Note"};
        l[50] = {"Normal", "Single", "Retrigger"};
        // Two words come first, so number n stands at index n + 1 and the list ends with "126" at
        // index 127.
        l[51] = Texts{"Off", "Retrigger"} + range(1, 126);
        // List 0 means a row without value texts. It has to exist, since the lookup below throws
        // for a missing number, and being empty it makes the comparison demand that the definition
        // has no texts either.
        l[0] = {};
        return l;
    }();
    // at() throws std::out_of_range for a number without a list, so a mistyped list number in a
    // row fails the test instead of passing as an empty list.
    return lists.at(n);
}

TEST(GearParamRows, TheValueTextListsHaveTheirLengthsAndSpotTexts) {
    // the length of every list, and a few texts worked out by hand
    const std::map<int, std::size_t> sizes{
        {1, 114}, {2, 128}, {3, 15},  {4, 7},   {5, 14},  {6, 5},   {7, 5},   {8, 6},   {9, 128},
        {10, 4},  {11, 11}, {12, 128}, {13, 6},  {14, 128}, {15, 5},  {16, 40}, {17, 8},  {18, 31},
        {19, 58}, {20, 4},  {21, 17}, {22, 128}, {23, 128}, {24, 4},  {25, 6},  {26, 3},  {27, 2},
        {28, 7},  {29, 11}, {30, 51}, {31, 101}, {32, 128}, {33, 128}, {34, 123}, {35, 77}, {36, 2},
        {37, 64}, {38, 128}, {39, 128}, {40, 13}, {41, 2},  {42, 4},  {43, 2},  {44, 4},  {45, 128},
        {46, 16}, {47, 4},  {48, 4},  {49, 2},  {50, 3},  {51, 128}};
    // This guards the expected lists themselves: a word lost from one of them shows up here under
    // its own list number, before anyone has to search the row failures for it.
    for (const auto& [n, size] : sizes) EXPECT_EQ(list(n).size(), size) << "L" << n;
    struct Spot {
        int list, at;
        const char* text;
    };
    // The spots sit mostly where a slip would move things: the first and last entries, the middle,
    // both sides of a change of step, and the entries set by hand. A position past the end of a
    // list makes at() throw, which fails the test.
    for (const Spot& s : {Spot{1, 64, "0"}, Spot{1, 17, ""}, Spot{2, 0, "-200%"}, Spot{2, 1, "-197%"},
                          Spot{2, 63, "-4%"}, Spot{2, 64, "0%"}, Spot{2, 65, "+3%"}, Spot{2, 127, "+196%"},
                          Spot{9, 1, "-63"}, Spot{9, 64, "F1+F2"}, Spot{9, 126, "+62"}, Spot{14, 0, "Out 64"},
                          Spot{14, 63, "Out 1"}, Spot{14, 127, "In 63"}, Spot{22, 2, "5/192"},
                          Spot{22, 127, "130/192"}, Spot{23, 4, "5/192"}, Spot{30, 25, "0"}, Spot{30, 49, "24"},
                          Spot{31, 0, "-50 cent"}, Spot{31, 100, "50 cent"}, Spot{32, 65, "1"},
                          Spot{33, 83, "R 19"}, Spot{33, 84, "20"}, Spot{33, 85, "R 21"}, Spot{33, 64, "0"},
                          Spot{35, 38, "90%"}, Spot{35, 58, "110%"}, Spot{35, 59, "115%"}, Spot{38, 1, "3\xC2\xB0"},
                          Spot{38, 64, "180\xC2\xB0"}, Spot{38, 71, "200\xC2\xB0"}, Spot{38, 73, "205\xC2\xB0"},
                          Spot{38, 127, "357\xC2\xB0"}, Spot{39, 126, "+193%"}, Spot{39, 127, "+197%"},
                          Spot{45, 2, "50"}, Spot{45, 127, "300"}, Spot{51, 2, "1"}, Spot{51, 127, "126"}})
        EXPECT_EQ(list(s.list).at(static_cast<std::size_t>(s.at)), s.text) << "L" << s.list << " at " << s.at;
}

// ------------------------------------------------------------ the rows

// One expected definition, whatever the kind: the part of its value read
// from the patch, how an edit is sent, and what the knob shows.
struct Want {
    std::string section, name;
    // This kind decides how the value is located: Bits rows fill parts and leave byte at 0, Byte
    // rows fill byte and leave parts empty.
    gear::ValueFrom::Kind from;
    std::vector<gear::BitPart> parts;
    std::uint64_t byte = 0;
    // These three and the shift are filled by the microQ rows. The controller rows leave them at
    // zero, and the comparison checks those zeros too, so a stray address in a controller table is
    // noticed.
    std::uint16_t sysex = 0, address = 0, mask = 0;
    std::uint8_t shift = 0;
    std::int32_t min = 0, max = 0, offset = 0;
    // A number for list(), with 0 for a value that has no texts.
    int list = 0;
    // For microQ rows this is computed from the address and the lowest bit; for the other kinds it
    // is the controller number of the row.
    std::uint16_t id = 0;
};

// A microQ row: its address, range, offset, texts list and, where it does
// not fill the byte, its lowest and highest bit.
struct QRow {
    const char* name;
    // A row that leaves out low and high covers bits 0 to 7. The braces are filled by position, so
    // the columns must keep this order.
    int address, min, max, offset, list, low = 0, high = 7;
};

// The rows come out in the order in which the sections and their definitions must stand in the
// program's table, because the comparison goes by position and not by name. Blocks that repeat are
// written once and added again at a higher address.
std::vector<Want> microq_rows() {
    std::vector<Want> out;
    auto add = [&](const char* section, const std::vector<QRow>& rows, int plus = 0) {
        // The row is copied because its address is about to be moved by plus; the block itself is
        // added again for the next oscillator, filter, LFO or envelope and must keep its first
        // addresses.
        for (QRow r : rows) {
            r.address += plus;
            // The mask is as many ones as the field has bits, not yet moved to the field's place:
            // bits 4 to 6 give (1 << 3) - 1 = 7, and a whole byte gives 255. The place is kept
            // apart, in the shift.
            const auto mask = static_cast<std::uint16_t>((1u << (r.high - r.low + 1)) - 1);
            Want w{section, r.name, gear::ValueFrom::Kind::Bits, {}};
            // The value lies in the patch seven bytes after its parameter address, so address 1 is
            // read at offset 8. It is moved right by its lowest bit and needs no move to the left.
            w.parts = {gear::BitPart{static_cast<std::uint64_t>(r.address + 7), mask, static_cast<std::uint8_t>(r.low), 0}};
            w.sysex = 1;
            w.address = static_cast<std::uint16_t>(r.address);
            w.mask = mask;
            w.shift = static_cast<std::uint8_t>(r.low);
            w.min = r.min;
            w.max = r.max;
            w.offset = r.offset;
            w.list = r.list;
            // Eight ids are set aside for each address, one for each bit a field can start at, so
            // two fields in one byte get different ids: at address 58 they are 1464 for low bit 0
            // and 1468 for low bit 4. The lowest id here is 1008, well above the controller
            // numbers used by the other kinds.
            w.id = static_cast<std::uint16_t>(1000 + 8 * r.address + r.low);
            out.push_back(w);
        }
    };
    // The addresses are those of the first oscillator. The second lies 16 higher and the third 32
    // higher.
    const std::vector<QRow> osc{
        {"Octave", 1, 16, 112, 0, 1},
        {"Semi", 2, 52, 76, -64, 0},
        {"Detune", 3, 0, 127, -64, 0},
        {"Bend Range", 4, 40, 88, -64, 0},
        {"Key Track", 5, 0, 127, 0, 2},
        {"Fm Source", 6, 0, 14, 0, 3},
        {"Fm Amount", 7, 0, 127, 0, 0},
        {"Shape", 8, 0, 6, 0, 4},
        {"Pulse Width", 9, 0, 127, 0, 0},
        {"Pwm Src", 10, 0, 13, 0, 5},
        {"Pwm", 11, 0, 127, -64, 0},
        {"Sub Freq Div", 12, 0, 31, 0, 0},
        {"Sub Vol", 13, 0, 31, 0, 0},
    };
    add("Oscillator 1", osc);
    add("Oscillator 2", osc, 16);
    // This row has an address outside the repeated block, so it is added by itself. Having the
    // same title and following directly, it is counted into the same section, which then holds 14
    // definitions.
    add("Oscillator 2", {
        {"Sync", 49, 0, 1, 0, 0},
    });
    // The third oscillator takes the first eleven rows and so has neither of the two Sub rows.
    std::vector<QRow> osc3(osc.begin(), osc.begin() + 11);
    // The next two lines change row 7 by its index. If a row is ever added to or taken from the
    // block above it, this check fails instead of letting the change land on the wrong row.
    EXPECT_STREQ(osc3[7].name, "Shape");
    osc3[7].max = 4;
    osc3[7].list = 6;
    add("Oscillator 3", osc3, 32);
    add("Pitch Mod", {
        {"Src", 50, 0, 13, 0, 5},
        {"Amount", 51, 0, 127, -64, 0},
    });
    add("Glide", {
        {"Enable", 53, 0, 1, 0, 0},
        {"Mode", 56, 0, 4, 0, 7},
        {"Rate", 57, 0, 127, 0, 0},
    });
    // The first two rows share the byte at address 58: the mode has bits 0 to 2, the count bits 4
    // to 6. The count is thus expected with mask 7 and shift 4.
    add("Voice Mode", {
        {"Mode", 58, 0, 1, 0, 0, 0, 2},
        {"Unisono Coun", 58, 0, 5, 0, 8, 4, 6},
        {"Unisono Detu", 59, 0, 127, 0, 0},
    });
    // Names repeat within this section, so the rows are told apart by their order and address. The
    // last two have the very same name and differ by address 75 and 76; the names are compared
    // letter for letter, so the short forms must stay as written.
    add("Mixer", {
        {"Level", 61, 0, 127, 0, 0},
        {"Balance", 62, 0, 127, 0, 9},
        {"Level", 63, 0, 127, 0, 0},
        {"Balance", 64, 0, 127, 0, 9},
        {"Level", 65, 0, 127, 0, 0},
        {"Balance", 66, 0, 127, 0, 9},
        {"Noise Level", 67, 0, 127, 0, 0},
        {"Noise Bal", 68, 0, 127, 0, 9},
        {"Ring Mod Lev", 71, 0, 127, 0, 0},
        {"Ring Mod Bal", 72, 0, 127, 0, 9},
        {"Noise Mode F", 75, 0, 3, 0, 10},
        {"Noise Mode F", 76, 0, 3, 0, 10},
    });
    // Written for the first filter and added again 20 addresses higher for the second, whose rows
    // run from 97 to 115.
    const std::vector<QRow> filter{
        {"Type", 77, 0, 10, 0, 11},
        {"Cutoff", 78, 0, 127, 0, 0},
        {"Resonance", 80, 0, 127, 0, 0},
        {"Drive", 81, 0, 127, 0, 0},
        {"Key Track", 86, 0, 127, 0, 2},
        {"Env Mod", 87, 0, 127, -64, 0},
        {"Vel Mod", 88, 0, 127, -64, 0},
        {"Mod Src", 89, 0, 13, 0, 5},
        {"Cutoff Mod", 90, 0, 127, -64, 0},
        {"Fm Source", 91, 0, 14, 0, 3},
        {"Fm Amount", 92, 0, 127, 0, 0},
        {"Pan", 93, 0, 127, 0, 12},
        {"Pan Mod Src", 94, 0, 13, 0, 5},
        {"Pan Mod", 95, 0, 127, -64, 0},
    };
    add("Filter 1", filter);
    add("Filter 2", filter, 20);
    add("Amplifier", {
        {"Volume", 121, 0, 127, 0, 0},
        {"Velocity", 122, 0, 127, -64, 0},
        {"Mod Src", 123, 0, 13, 0, 5},
        {"Mod Amt", 124, 0, 127, -64, 0},
    });
    // The three copies lie 12 addresses apart, so the shape is at 160, 172 and 184.
    const std::vector<QRow> lfo{
        {"Shape", 160, 0, 5, 0, 13},
        {"Speed", 161, 0, 127, 0, 0},
        {"Sync", 163, 0, 1, 0, 0},
        {"Clocked", 164, 0, 1, 0, 0},
        {"Start Phase", 165, 0, 127, 0, 0},
        {"Delay", 166, 0, 127, 0, 0},
        {"Fade", 167, 0, 127, 0, 14},
        {"Key Track", 170, 0, 127, 0, 2},
    };
    add("LFO 1", lfo);
    add("LFO 2", lfo, 12);
    add("LFO 3", lfo, 24);
    // Mode and trigger share the first byte, in bits 0 to 2 and bits 3 to 4. For the first
    // envelope their ids are 2568 and 2571. The four copies lie 12 addresses apart, at 196, 208,
    // 220 and 232.
    const std::vector<QRow> env{
        {"Mode", 196, 0, 4, 0, 15, 0, 2},
        {"Trigger Mode", 196, 0, 2, 0, 0, 3, 4},
        {"Attack", 199, 0, 127, 0, 0},
        {"Att Level", 200, 0, 127, 0, 0},
        {"Decay", 201, 0, 127, 0, 0},
        {"Sustain", 202, 0, 127, 0, 0},
        {"Decay 2", 203, 0, 127, 0, 0},
        {"Sustain 2", 204, 0, 127, 0, 0},
        {"Release", 205, 0, 127, 0, 0},
    };
    add("Filter Envelope", env);
    add("Amp Envelope", env, 12);
    add("Envelope 3", env, 24);
    add("Envelope 4", env, 36);
    std::vector<std::string> names;  // kept alive for the rows' names below
    // The rows below hold pointers into these strings, so the vector must not grow past its
    // reserved room: moving the strings would leave the pointers dangling, as short texts are
    // commonly stored inside the string object itself. The room is 4 modifiers * 4 names plus 2
    // groups * 8 slots * 3 names. More names need a larger number here first.
    names.reserve(16 + 48);
    std::vector<QRow> modifiers;
    for (int n = 1; n <= 4; ++n) {
        // Each modifier takes four addresses in a row, so the second one starts at 245 + 4 = 249.
        const int a = 4 * (n - 1);
        for (const char* p : {" Src 1", " Src 2", " Operator", " Constant"}) names.push_back(std::to_string(n) + p);
        // The position of the first of the four names just added; the rows use it and the three
        // after it.
        const auto at = names.size() - 4;
        modifiers.push_back({names[at].c_str(), 245 + a, 0, 39, 0, 16});
        modifiers.push_back({names[at + 1].c_str(), 246 + a, 0, 39, 0, 16});
        modifiers.push_back({names[at + 2].c_str(), 247 + a, 0, 7, 0, 17});
        modifiers.push_back({names[at + 3].c_str(), 248 + a, 0, 127, 0, 0});
    }
    // add() copies each name into a string of its own, so the rows it returns do not depend on the
    // names vector once this function ends.
    add("Modifiers", modifiers);
    // What differs between the two groups of modulation slots: the title, the letter in the slot
    // names, the first address, and the range and texts of sources and destinations. Each maximum
    // is the last index of its list, such as 30 for the 31 texts of list 18.
    struct Slots {
        const char* title;
        const char* letter;
        int first, src_max, src_list, des_max, des_list;
    };
    // Eight slots of three addresses fill 261 to 284, so the second group starts right behind at
    // 285 and ends at 308.
    for (const Slots& s : {Slots{"Fast Modulations", " F ", 261, 13, 5, 30, 18},
                           Slots{"Standard Modulations", " S ", 285, 39, 16, 57, 19}}) {
        std::vector<QRow> slots;
        for (int n = 1; n <= 8; ++n) {
            // The letter brings its own spaces, giving names such as "Slot 1 F Src".
            for (const char* p : {"Src", "Des", "Amt"}) names.push_back("Slot " + std::to_string(n) + s.letter + p);
            const auto at = names.size() - 3;
            // Source, destination and amount follow each other, so slot 8 of the first group
            // starts at 261 + 21 = 282.
            const int a = s.first + 3 * (n - 1);
            slots.push_back({names[at].c_str(), a, 0, s.src_max, 0, s.src_list});
            slots.push_back({names[at + 1].c_str(), a + 1, 0, s.des_max, 0, s.des_list});
            slots.push_back({names[at + 2].c_str(), a + 2, 0, 127, -64, 0});
        }
        add(s.title, slots);
    }
    // Three rows here have an offset of 1 with a range starting at 0, unlike the -64 used for
    // values with a middle. The pattern range 0 to 16 fits the 17 texts of list 21.
    add("Arpeggiator", {
        {"Mode", 311, 0, 3, 0, 20},
        {"Pattern", 312, 0, 16, 0, 21},
        {"Max Notes", 313, 0, 15, 1, 0},
        {"Clock", 314, 0, 127, 0, 22},
        {"Length", 315, 0, 127, 0, 23},
        {"Octave Range", 316, 0, 9, 1, 0},
        {"Direction", 317, 0, 3, 0, 24},
        {"Sort Order", 318, 0, 5, 0, 25},
        {"Velo Mode", 319, 0, 2, 0, 26},
        {"T Factor", 320, 0, 127, 0, 0},
        {"Same Note Ov", 321, 0, 1, 0, 0},
        {"Pattern Rese", 322, 0, 1, 0, 0},
        {"Pattern Leng", 323, 0, 15, 1, 0},
    });
    // These addresses belong between those of earlier sections, yet the section is expected last:
    // the order checked is that of the table, not of the addresses.
    add("Routing & Effects", {
        {"Filter Routi", 117, 0, 1, 0, 27},
        {"FX1 Type", 128, 0, 6, 0, 28},
        {"FX1 Mix", 129, 0, 127, 0, 0},
        {"FX2 Type", 144, 0, 10, 0, 29},
        {"FX2 Mix", 145, 0, 127, 0, 0},
    });
    return out;
}

// A row of a controller kind: its id (a MIDI controller number), the byte
// its value is read from, range, offset, texts list, and for the Nord
// Lead's two switches a single bit.
struct CRow {
    const char* section;
    const char* name;
    int id, byte, min, max, offset, list;
    // Left out, this is false and the value is read in the usual way of its kind; true takes a
    // single bit from the row's byte.
    bool bit = false;
};

// How a kind stores a value: split over two bytes, in one byte found by the Byte kind, or in one
// whole byte described as a bit part.
enum class Read { Nibbles, JpByte, Byte };

// Turns the short rows into full expected definitions. Sysex, address, mask and shift keep their
// zeros, as an edit here is identified by the controller number in the id.
std::vector<Want> controller_rows(Read read, const std::vector<CRow>& rows) {
    std::vector<Want> out;
    for (const CRow& r : rows) {
        Want w{r.section, r.name, read == Read::JpByte ? gear::ValueFrom::Kind::Byte : gear::ValueFrom::Kind::Bits, {}};
        const auto o = static_cast<std::uint64_t>(r.byte);
        // The order of the cases matters: the single bit is asked for before the nibbles, because
        // the rows with a bit belong to the nibble kind. For nibbles the low half comes first and
        // the next byte is moved up by four, so the bytes 5 and 4 read as 5 + 4 * 16 = 69.
        if (read == Read::JpByte) w.byte = o;
        else if (r.bit) w.parts = {gear::BitPart{o, 1, 0, 0}};
        else if (read == Read::Nibbles) w.parts = {gear::BitPart{o, 0x0F, 0, 0}, gear::BitPart{o + 1, 0xFF, 0, 4}};
        else w.parts = {gear::BitPart{o, 0xFF, 0, 0}};
        w.min = r.min;
        w.max = r.max;
        w.offset = r.offset;
        w.list = r.list;
        w.id = static_cast<std::uint16_t>(r.id);
        out.push_back(w);
    }
    return out;
}

std::vector<Want> nord_rows() {
    // A value takes two bytes, so the byte numbers are even, except that the two single-bit rows
    // sit next to each other at 110 and 111. Reading either of those as nibbles would mix in its
    // neighbour. None of the rows has value texts.
    return controller_rows(Read::Nibbles, {
        {"Oscillator 1", "Waveform", 30, 106, 0, 3, 0, 0},
        {"Oscillator 1", "Fm Depth", 70, 20, 0, 127, 0, 0},
        {"Oscillator 2", "Pitch", 78, 6, 0, 120, -60, 0},
        {"Oscillator 2", "Pitch Fine", 33, 8, 0, 127, -64, 0},
        {"Oscillator 2", "Waveform", 31, 108, 0, 3, 0, 0},
        {"Oscillator 2", "Keytrack", 34, 114, 0, 1, 0, 0},
        {"Oscillator Common", "Pw", 79, 18, 0, 127, 0, 0},
        {"Oscillator Common", "Sync 1+2", 35, 110, 0, 1, 0, 0, true},
        {"Filter", "Cutoff", 74, 12, 0, 127, 0, 0},
        {"Filter", "Resonance", 42, 14, 0, 127, 0, 0},
        {"Filter", "Env Amt", 43, 16, 0, 127, 0, 0},
        {"Filter", "Type", 44, 112, 0, 5, 0, 0},
        {"Filter", "Keytrack", 46, 116, 0, 3, 0, 0},
        {"Filter", "Velocity", 45, 132, 0, 1, 0, 0},
        {"Filter", "Dist", 80, 111, 0, 1, 0, 0, true},
        {"Filter Env", "A", 38, 22, 0, 127, 0, 0},
        {"Filter Env", "D", 39, 24, 0, 127, 0, 0},
        {"Filter Env", "S", 40, 26, 0, 127, 0, 0},
        {"Filter Env", "R", 41, 28, 0, 127, 0, 0},
        {"Amp Env", "A", 73, 30, 0, 127, 0, 0},
        {"Amp Env", "D", 36, 32, 0, 127, 0, 0},
        {"Amp Env", "S", 37, 34, 0, 127, 0, 0},
        {"Amp Env", "R", 72, 36, 0, 127, 0, 0},
        {"Mod Env", "A", 26, 42, 0, 127, 0, 0},
        {"Mod Env", "D", 27, 44, 0, 127, 0, 0},
        {"Mod Env", "Level", 29, 46, 0, 127, -64, 0},
        {"LFO 1", "Rate", 19, 48, 0, 127, 0, 0},
        {"LFO 1", "Level", 22, 50, 0, 127, 0, 0},
        {"LFO 1", "Dest", 21, 120, 0, 4, 0, 0},
        {"LFO 1", "Waveform", 20, 118, 0, 4, 0, 0},
        {"LFO 2", "Rate", 23, 52, 0, 127, 0, 0},
        {"LFO 2", "Dest", 24, 136, 0, 8, 0, 0},
        {"LFO 2", "Arp Range", 25, 54, 0, 127, 0, 0},
        {"Modulation", "Wheel Dest", 18, 124, 0, 4, 0, 0},
        {"Modulation", "Env Dest", 28, 128, 0, 4, 0, 0},
        {"Amplifier", "Gain", 7, 40, 0, 127, 0, 0},
        {"Amplifier", "Mix", 8, 10, 0, 127, -64, 0},
        {"Patch Common", "Glide", 5, 38, 0, 127, 0, 0},
        {"Patch Common", "Voice Mode", 15, 122, 0, 2, 0, 0},
        {"Patch Common", "Unison", 16, 126, 0, 1, 0, 0},
        {"Patch Common", "Auto", 65, 130, 0, 4, 0, 0},
        {"Patch Common", "Octave", 17, 134, 0, 4, 0, 0},
    });
}

std::vector<Want> jp_rows() {
    // Two rows in the first section are both called "Rate"; they differ by controller, 16 and 17,
    // and by byte, 27 and 29. The two depth rows of the amplifier also differ on purpose in form:
    // the first uses text list 33 with no offset, the second an offset of -64 with no texts.
    return controller_rows(Read::JpByte, {
        {"LFO", "Rate", 16, 27, 0, 127, 0, 0},
        {"LFO", "Fade", 20, 28, 0, 127, 0, 0},
        {"LFO", "Rate", 17, 29, 0, 127, 0, 0},
        {"LFO", "Osc Lfo1 Dep", 18, 35, 0, 127, -64, 0},
        {"LFO", "Pitch Lfo2 D", 22, 36, 0, 127, -64, 0},
        {"Oscillator 1", "Ctrl 1", 4, 41, 0, 127, 0, 0},
        {"Oscillator 1", "Ctrl 2", 76, 42, 0, 127, 0, 0},
        {"Oscillator 2", "Range", 21, 45, 0, 50, 0, 30},
        {"Oscillator 2", "Fine", 77, 46, 0, 100, 0, 31},
        {"Oscillator 2", "Ctrl1", 78, 47, 0, 127, 0, 0},
        {"Oscillator 2", "Ctrl2", 79, 48, 0, 127, 0, 0},
        {"Osc Common", "Cross Mod De", 70, 32, 0, 127, 0, 0},
        {"Osc Common", "Balance", 8, 33, 0, 127, 0, 32},
        {"Pitch Envelope", "Depth", 25, 37, 0, 127, -64, 0},
        {"Pitch Envelope", "Attack", 26, 38, 0, 127, 0, 0},
        {"Pitch Envelope", "Decay", 27, 39, 0, 127, 0, 0},
        {"Filter", "Flt Cutoff F", 74, 51, 0, 127, 0, 0},
        {"Filter", "Flt Reso", 71, 52, 0, 127, 0, 0},
        {"Filter", "Flt Key Foll", 30, 53, 0, 127, -64, 0},
        {"Filter", "Flt Lfo1 Dep", 19, 54, 0, 127, -64, 0},
        {"Filter", "Flt Lfo2 Dep", 23, 55, 0, 127, -64, 0},
        {"Filter", "Flt Env Dept", 81, 56, 0, 127, -64, 0},
        {"Filter Envelope", "Flt Env Att", 82, 57, 0, 127, 0, 0},
        {"Filter Envelope", "Flt Env Dec", 83, 58, 0, 127, 0, 0},
        {"Filter Envelope", "Flt Env Sus", 28, 59, 0, 127, 0, 0},
        {"Filter Envelope", "Flt Env Rel", 29, 60, 0, 127, 0, 0},
        {"Amplifier", "Level", 7, 61, 0, 127, 0, 0},
        {"Amplifier", "Lfo1 Depth", 80, 62, 0, 127, 0, 33},
        {"Amplifier", "Lfo2 Depth", 24, 63, 0, 127, -64, 0},
        {"Amp Envelope", "Attack", 73, 64, 0, 127, 0, 0},
        {"Amp Envelope", "Decay", 75, 65, 0, 127, 0, 0},
        {"Amp Envelope", "Sustain", 31, 66, 0, 127, 0, 0},
        {"Amp Envelope", "Release", 72, 67, 0, 127, 0, 0},
        {"Tone Control", "Ctrl Bass", 92, 69, 0, 127, -64, 0},
        {"Tone Control", "Ctrl Treble", 95, 70, 0, 127, -64, 0},
        {"Chorus", "Multi-Fx Lev", 93, 72, 0, 127, 0, 0},
        {"Delay", "Time", 12, 74, 0, 127, 0, 0},
        {"Delay", "Feedback", 13, 75, 0, 127, 0, 0},
        {"Delay", "Level", 94, 76, 0, 127, 0, 0},
        {"Play Mode", "Glide Time", 5, 80, 0, 127, 0, 0},
    });
}

std::vector<Want> microwave_rows() {
    // Rows stand in the order of the table and not of their bytes. The free envelope has its four
    // times before its four levels, although the two alternate in the patch from byte 156 to 163,
    // and the wave at byte 32 comes last in a section of its own.
    return controller_rows(Read::Byte, {
        {"Oscillator 1", "Octave", 33, 8, 16, 112, 0, 1},
        {"Oscillator 1", "Semi", 34, 9, 52, 76, -64, 0},
        {"Oscillator 1", "Detune", 35, 10, 0, 127, -64, 0},
        {"Oscillator 1", "Bend Range", 36, 12, 0, 122, 0, 34},
        {"Oscillator 1", "Key Track", 37, 13, 0, 76, 0, 35},
        {"Oscillator 2", "Octave", 38, 19, 16, 112, 0, 1},
        {"Oscillator 2", "Semi", 39, 20, 52, 76, -64, 0},
        {"Oscillator 2", "Detune", 40, 21, 0, 127, -64, 0},
        {"Oscillator 2", "Sync", 41, 23, 0, 1, 0, 36},
        {"Oscillator 2", "Bend Range", 42, 24, 0, 122, 0, 34},
        {"Oscillator 2", "Key Track", 43, 25, 0, 76, 0, 35},
        {"Oscillator 2", "Link", 44, 26, 0, 1, 0, 36},
        {"Wave 1", "W1 Start W", 71, 33, 0, 63, 0, 37},
        {"Wave 1", "W1 Start P", 72, 34, 0, 127, 0, 38},
        {"Wave 1", "W1 Env Amt", 73, 35, 0, 127, -64, 0},
        {"Wave 1", "W1 Env Vel A", 74, 36, 0, 127, -64, 0},
        {"Wave 1", "W1 Key trk", 75, 37, 0, 127, 0, 39},
        {"Wave 1", "W1 Limit", 76, 38, 0, 1, 0, 36},
        {"Wave 2", "W2 Start W", 77, 43, 0, 63, 0, 37},
        {"Wave 2", "W2 Start P", 78, 44, 0, 127, 0, 38},
        {"Wave 2", "W2 Env Amt", 79, 45, 0, 127, -64, 0},
        {"Wave 2", "W2 Env Vel A", 80, 46, 0, 127, -64, 0},
        {"Wave 2", "W2 Key trk", 81, 47, 0, 127, 0, 39},
        {"Wave 2", "W2 Limit", 82, 48, 0, 1, 0, 36},
        {"Wave 2", "W2 Link", 83, 49, 0, 1, 0, 36},
        {"Mixer", "W1", 45, 54, 0, 127, 0, 0},
        {"Mixer", "W2", 46, 55, 0, 127, 0, 0},
        {"Mixer", "Ring Mod", 47, 56, 0, 127, 0, 0},
        {"Mixer", "Noise", 48, 57, 0, 127, 0, 0},
        {"Filter 1", "Cutoff", 50, 69, 0, 127, 0, 0},
        {"Filter 1", "Resonance", 56, 70, 0, 127, 0, 0},
        {"Filter 1", "Type", 54, 71, 0, 12, 0, 40},
        {"Filter 1", "Key Track", 51, 72, 0, 127, 0, 39},
        {"Filter 1", "Env Amt", 52, 73, 0, 127, -64, 0},
        {"Filter 1", "Env Vel Amt", 53, 74, 0, 127, -64, 0},
        {"Filter 2", "Cutoff", 60, 80, 0, 127, 0, 0},
        {"Filter 2", "Type", 61, 81, 0, 1, 0, 41},
        {"Filter 2", "Key Track", 62, 82, 0, 127, 0, 39},
        {"Effects", "Chorus Enabl", 12, 89, 0, 1, 0, 36},
        {"Amplifier", "Volume", 57, 84, 0, 127, 0, 0},
        {"Amplifier", "Velocity", 58, 86, 0, 127, -64, 0},
        {"Amplifier", "Keytrack", 55, 87, 0, 127, 0, 39},
        {"Amplifier", "Pan", 10, 91, 0, 127, 0, 12},
        {"Glide", "Type", 22, 95, 0, 3, 0, 42},
        {"Glide", "Mode", 23, 96, 0, 1, 0, 43},
        {"Arpeggiator", "Mode", 102, 99, 0, 2, 0, 44},
        {"Arpeggiator", "Tempo", 105, 100, 1, 127, 0, 45},
        {"Arpeggiator", "Clock", 104, 101, 0, 15, 0, 46},
        {"Arpeggiator", "Range", 103, 102, 1, 10, 0, 0},
        {"Arpeggiator", "Pattern", 107, 103, 0, 16, 0, 21},
        {"Arpeggiator", "Direction", 106, 104, 0, 3, 0, 47},
        {"Arpeggiator", "Note Order", 108, 105, 0, 3, 0, 48},
        {"Arpeggiator", "Velocity", 109, 106, 0, 1, 0, 49},
        {"Arpeggiator", "Reset", 110, 107, 0, 1, 0, 36},
        {"Arpeggiator", "User Pattern", 111, 108, 0, 15, 1, 0},
        {"Filter Envelope", "Env Att", 14, 120, 0, 127, 0, 0},
        {"Filter Envelope", "Env Decay", 15, 121, 0, 127, 0, 0},
        {"Filter Envelope", "Env Sus", 16, 122, 0, 127, 0, 0},
        {"Filter Envelope", "Env Rel", 17, 123, 0, 127, 0, 0},
        {"Filter Envelope", "Env Trigger", 29, 124, 0, 2, 0, 50},
        {"Amp Envelope", "Attack", 18, 126, 0, 127, 0, 0},
        {"Amp Envelope", "Decay", 19, 127, 0, 127, 0, 0},
        {"Amp Envelope", "Sustain", 20, 128, 0, 127, 0, 0},
        {"Amp Envelope", "Release", 21, 129, 0, 127, 0, 0},
        {"Amp Envelope", "Trigger", 31, 130, 0, 2, 0, 50},
        {"Free Envelope", "Time 1", 85, 156, 0, 127, 0, 0},
        {"Free Envelope", "Time 2", 87, 158, 0, 127, 0, 0},
        {"Free Envelope", "Time 3", 89, 160, 0, 127, 0, 0},
        {"Free Envelope", "Rel Time", 91, 162, 0, 127, 0, 0},
        {"Free Envelope", "Level 1", 86, 157, 0, 127, -64, 0},
        {"Free Envelope", "Level 2", 88, 159, 0, 127, -64, 0},
        {"Free Envelope", "Level 3", 90, 161, 0, 127, -64, 0},
        {"Free Envelope", "Rel Level", 92, 163, 0, 127, -64, 0},
        {"Free Envelope", "Trigger", 93, 164, 0, 2, 0, 50},
        {"LFO 1", "Rate", 24, 166, 0, 127, 0, 0},
        {"LFO 1", "Shape", 25, 167, 0, 5, 0, 13},
        {"LFO 1", "Delay", 30, 168, 0, 127, 0, 51},
        {"LFO 1", "Sync", 112, 169, 0, 3, 0, 0},
        {"LFO 1", "Symmetry", 113, 170, 0, 127, -64, 0},
        {"LFO 1", "Humanize", 114, 171, 0, 127, 0, 0},
        {"LFO 2", "Rate", 26, 173, 0, 127, 0, 0},
        {"LFO 2", "Shape", 28, 174, 0, 5, 0, 13},
        {"LFO 2", "Delay", 27, 175, 0, 127, 0, 51},
        {"LFO 2", "Sync", 115, 176, 0, 3, 0, 0},
        {"LFO 2", "Symmetry", 116, 177, 0, 127, -64, 0},
        {"LFO 2", "Humanize", 117, 178, 0, 127, 0, 0},
        {"LFO 2", "Phase", 118, 179, 0, 127, 0, 38},
        {"Oscillators & Waves", "Wave", 70, 32, 0, 127, 0, 0},
    });
}

// Writing the parts as text lets a failed comparison show the whole recipe at once, including a
// wrong number of parts. The unison count of the microQ, at address 58, reads "{65 & 7 >> 4 <<
// 0}".
std::string parts_text(const std::vector<gear::BitPart>& parts) {
    std::string s;
    for (const auto& p : parts)
        s += "{" + std::to_string(p.offset) + " & " + std::to_string(p.mask) + " >> " + std::to_string(p.right) +
             " << " + std::to_string(p.left) + "}";
    return s;
}

// Checks one kind's table against the expected rows, first the sections as a whole and then each
// definition by its position, so a row that moved is reported even when its contents are right.
void compare(Gear kind, const std::vector<Want>& want) {
    // the section titles in order, each with its number of definitions
    std::vector<std::pair<std::string, std::size_t>> want_sections, have_sections;
    // Neighbouring rows with the same title are counted as one section. A title that comes back
    // after another one starts a new entry, so each section's rows must be kept together in the
    // lists above.
    for (const Want& w : want)
        if (want_sections.empty() || want_sections.back().first != w.section) want_sections.emplace_back(w.section, 1);
        else ++want_sections.back().second;
    // The definitions are laid out flat so that they can be matched with the rows by index. The
    // pointers are used after the loop that collects them, so the table behind sections() has to
    // outlive it.
    std::vector<std::pair<std::string, const gear::ParamDef*>> have;
    for (const gear::Section& s : gear::sections(kind)) {
        have_sections.emplace_back(s.title, s.defs.size());
        for (const gear::ParamDef& d : s.defs) have.emplace_back(s.title, &d);
    }
    // A mismatch here does not stop the test, so the list of titles and counts is printed even if
    // the size check below then ends the comparison.
    EXPECT_EQ(have_sections, want_sections) << "kind " << int(kind);
    // This one has to stop: the loop below uses the same index for both lists and would run past
    // the end of the shorter one.
    ASSERT_EQ(have.size(), want.size()) << "kind " << int(kind);
    for (std::size_t i = 0; i < want.size(); ++i) {
        const Want& w = want[i];
        const gear::ParamDef& d = *have[i].second;
        // Adds the row's number and name to each failure in this turn of the loop. Without it a
        // message such as a wrong minimum would not say which row it belongs to.
        SCOPED_TRACE("kind " + std::to_string(int(kind)) + " row " + std::to_string(i) + ": " + w.section + " / " + w.name);
        EXPECT_EQ(have[i].first, w.section);
        EXPECT_EQ(d.name, w.name);
        EXPECT_EQ(d.from.kind, w.from);
        EXPECT_EQ(parts_text(d.from.parts), parts_text(w.parts));
        // The offset is checked for the Byte kind alone, since Bits rows carry their offsets in
        // the parts compared above.
        if (w.from == gear::ValueFrom::Kind::Byte) EXPECT_EQ(d.from.offset, w.byte);
        EXPECT_EQ(d.sysex, w.sysex);
        EXPECT_EQ(d.address, w.address);
        EXPECT_EQ(d.mask, w.mask);
        // Compared as int because an eight-bit value would be printed as a character in a failure
        // message.
        EXPECT_EQ(int(d.shift), int(w.shift));
        EXPECT_EQ(d.min, w.min);
        EXPECT_EQ(d.max, w.max);
        EXPECT_EQ(d.offset, w.offset);
        EXPECT_EQ(d.id, w.id);
        // The whole list is compared, including its length and the empty entries, so a text beyond
        // the row's range has to match as well.
        EXPECT_EQ(d.texts, list(w.list)) << "texts L" << w.list;
    }
}

// The row count is written out as a number besides the comparison, so that a row missing both from
// the hand-written list and from the program's table is still noticed. The other three tables are
// checked in the same way.
TEST(GearParamRows, TheMicroQTableRowByRow) {
    const auto rows = microq_rows();
    EXPECT_EQ(rows.size(), 232u);
    compare(Gear::Quillon, rows);
}

TEST(GearParamRows, TheNordLeadTableRowByRow) {
    const auto rows = nord_rows();
    EXPECT_EQ(rows.size(), 42u);
    compare(Gear::Tarnfell, rows);
}

TEST(GearParamRows, TheJp8000TableRowByRow) {
    const auto rows = jp_rows();
    EXPECT_EQ(rows.size(), 40u);
    compare(Gear::Kd7521, rows);
}

TEST(GearParamRows, TheMicrowaveTableRowByRow) {
    const auto rows = microwave_rows();
    EXPECT_EQ(rows.size(), 88u);
    compare(Gear::Pelloria, rows);
}

// This kind has no expected rows; the test makes sure that asking for its sections gives an empty
// result.
TEST(GearParamRows, TheStarwellHasNoTable) { EXPECT_TRUE(gear::sections(Gear::Starwell).empty()); }

}  // namespace gear_param_rows
