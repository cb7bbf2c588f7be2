/*
 * Builds a fixed list of drum presets by crossing every genre in a table with its four grooves and
 * eight words, and offers lookup by key. Each preset starts from defaults, takes the genre's pads
 * and bus settings, then gets step patterns, a groove-dependent flavour, a word-dependent
 * colouring and two random passes. The order matters, because later steps add to, cap or overwrite
 * what earlier ones wrote, and the random steps share one seeded sequence. Pad and lane indices
 * are the common language: the kits, patterns, flavour and word steps all address the same sixteen
 * positions by number.
 */
#include "instruments/briskbeat/presets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

// All sums and products below are single precision and kept in the order
// they are written: the kits must come out bit for bit the same everywhere.

namespace briskbeat_presets {

using briskbeat::BriskParams;
using briskbeat::Model;
using briskbeat::Pad;

namespace {

// ------------------------------------------------------------- pad edits

using Field = float Pad::*;
// Pointers to members, so a kit can list its edits as data such as {decay, 0.5f} and one loop in
// at() can apply them to whichever pad it is given.
constexpr Field level = &Pad::level, pan = &Pad::pan, tune = &Pad::tune, decay = &Pad::decay, tone = &Pad::tone,
                snap = &Pad::snap, color = &Pad::color, sweep = &Pad::sweep, drive = &Pad::drive,
                crush = &Pad::crush, filter = &Pad::filter, verb = &Pad::verb, delay = &Pad::delay;

// One edit: which float of the pad to overwrite, and with what. The value replaces the field, it
// is not added to it.
struct Set {
    Field field;
    float value;
};
// Three states are needed because kits build on other kits: keep leaves whatever the parent kit
// chose, while on and off force it.
enum class Poly { keep, on, off };

// Renames pad i and sets the listed fields; every other field stays.
void at(std::vector<Pad>& k, std::size_t i, const char* name, std::initializer_list<Set> sets, Poly poly = Poly::keep) {
    // The index is not checked, so k must already hold pad i. base_kit() makes sixteen pads and
    // the kits built on it edit in place, which keeps 0 to 15 valid.
    Pad& p = k[i];
    p.name = name;
    // Edits run in list order with no range check, so a field listed twice ends with its last
    // value, and limits are up to the values in the tables.
    for (const Set& s : sets) p.*s.field = s.value;
    if (poly != Poly::keep) p.poly = poly == Poly::on;
}
// The same with a new model (only the model changes besides the fields).
void at(std::vector<Pad>& k, std::size_t i, const char* name, Model m, std::initializer_list<Set> sets,
        Poly poly = Poly::keep) {
    // Fields left out of the list are not reset to the new model's own defaults. They stay as the
    // previous model or parent kit left them, so a model swap should list every field whose old
    // value would not suit.
    k[i].model = m;
    at(k, i, name, sets, poly);
}

// Short names for the tables below. They also let a kit line choose the at() overload: with a
// model after the name the model changes, without one it stays.
constexpr Model Kick = Model::Kick, FmKick = Model::FmKick, Snare = Model::Snare, Clap = Model::Clap,
                ClosedHat = Model::ClosedHat, OpenHat = Model::OpenHat, Cymbal = Model::Cymbal, Tom = Model::Tom,
                Cowbell = Model::Cowbell, Rim = Model::Rim, Clave = Model::Clave, Zap = Model::Zap,
                Noise = Model::Noise, FmPerc = Model::FmPerc, Modal = Model::Modal, Shaker = Model::Shaker;

// Limits only the top. Callers use it after adding a positive amount, where the lower end is not
// at stake.
float cap1(float x) { return std::min(x, 1.0f); }

// ------------------------------------------------------------- grooves

constexpr LanePattern g1[] = {{0, "x.....x...x....."}, {1, "....X.......X..."}, {3, "x.x.x.x.x.x.x.x."},
                              {4, "..............o."}, {8, ".......o........"}};
// Each entry is a lane number and its steps, one character per step, decoded in groove(). The
// length of the text also becomes the length of the lane, so a dropped or extra dot changes the
// loop and not just the spacing.
constexpr LanePattern g2[] = {{0, "x......xx.x....."}, {1, "....X..o....X..."}, {3, "x.xxx.x.x.xxx.x."},
                              {9, "..o.......o....."}, {11, "o.o.o.o.o.o.o.o."}};
constexpr LanePattern g3[] = {{0, "x.....x...x....."}, {2, "....X.......X..."}, {3, "x.x.x.x.x.x.x.x."},
                              {9, "..x...x...x..x.."}, {14, "..........x....."}};
constexpr LanePattern g4[] = {{0, "x.....x.....x..."}, {1, "....X.......X.o."}, {2, "....x.......x..."},
                              {3, "x.x.x.x.x.x.x.x."}, {5, "..............xx"}};
constexpr LanePattern g5[] = {{0, "x...x...x...x..."}, {2, "....x.......x..."}, {3, "..x...x...x...x."},
                              {4, "......o.......x."}, {11, "x.xxx.xxx.xxx.xx"}};
constexpr LanePattern g6[] = {{0, "x...x...x...x..o"}, {1, "....x.......x..."}, {3, "xxxxxxxxxxxxxxxx"},
                              {4, "..x...x...x...x."}, {8, "...x.....x..x..."}, {9, "......x.......x."}};
constexpr LanePattern g7[] = {{0, "x...x...x...x..."},  {2, "....x...o...x..."}, {3, "x.x.x.x.x.x.x.xr"},
                              {4, "..x...x...x...x."},  {12, "x..x..x..x..x..."}, {13, "......x.....x.x."}};
constexpr LanePattern g8[] = {{0, "x...x...x...x...x...x...x...x.ox"},
                              {1, "....x.......x.......x.......x.xx"},
                              {3, "..x...x...x...x...x...x...x...x."},
                              {7, "x..............................."},
                              {14, "........x...............x......."}};
// Lanes may differ in length: here lane 3 has 32 steps against 16 for the others, so its pattern
// spans two passes of the kick lane if they step together.
constexpr LanePattern g9[] = {{0, "x.......x..x...."}, {2, "........X......."},
                              {3, "x.x.x.xtx.x.r.x.x.x.xtx.x.x.r.x."}, {12, "x......x..x....."}};
constexpr LanePattern g10[] = {{0, "x.....x...x....."},
                               {1, "........X......."},
                               {3, "x.xrx.x.x.x.xtx.x.x.x.rrx.x.x.t."},
                               {4, "..............x."},
                               {13, "...x......x....."}};
constexpr LanePattern g11[] = {{0, "x..x......x.x..."}, {2, "........X......."}, {3, "xxxxx.x.xxxxrrrr"},
                               {8, ".....x.....x...."}};
// Lanes 1 and 2 carry the same single accent on step 8 (counting from 0), which layers two pads on
// one hit.
constexpr LanePattern g12[] = {{0, "x.........x....x"},
                               {1, "........X......."},
                               {2, "........X......."},
                               {3, "x.x.t.x.x.x.rrx.x.r.x.x.t.x.ttx."},
                               {14, "..............x."}};
constexpr LanePattern g13[] = {{0, "x..x..x...x..x.."}, {1, "....X.......X..o"}, {3, "xxoxxxoxxxoxxxox"},
                               {4, "......x........."}};
// Three lengths in one groove: lane 0 has 32 steps, lane 1 has 20, and lanes 3 and 10 have 16.
constexpr LanePattern g14[] = {{0, "x..x..x.x.......x..x..x.x...x..."}, {1, "....X.......X......."},
                               {3, "xxxxxxxxxxxxxxxx"}, {10, "...x.....x..x..."}};
// The short texts matter: lanes 8, 12 and 13 are 15, 13 and 10 steps long against 16 for lanes 0
// and 3. Padding them to 16 would line the loops up and change the groove.
constexpr LanePattern g15[] = {{0, "x...x...x...x..."}, {3, "..x...x...x...x."}, {8, "...x.....x...x."},
                               {12, "..o.....o...."},    {13, "......x..."}};
constexpr LanePattern g16[] = {{0, "x...x...x...x..."}, {2, "........o......."}, {3, "..xo..x...xo..x."},
                               {10, "x..x..x..x..x.."}, {14, ".........x...."}};
constexpr LanePattern g17[] = {{0, "x.........xx...."}, {1, "....X......o.X.."}, {3, "xxxxxxxxxxxxxxxx"},
                               {4, "..........x....."}, {7, "x..............."}};
constexpr LanePattern g18[] = {{0, "x.........x....."}, {1, "....X..o.o..X..o"}, {3, "x.x.x.x.x.x.x.x."}};
constexpr LanePattern g19[] = {{0, "x.........x....."}, {1, "....X.......X..."}, {3, "x.x.x.x.x.x.x.x."},
                               {11, "xxxxxxxxxxxxxxxx"}};
constexpr LanePattern g20[] = {{0, "x.........x..x.."}, {1, "....X..o....X.o."}, {3, "x.xxx.x.x.xxx.xr"},
                               {7, "x..............................."}};
constexpr LanePattern g21[] = {{0, "x..o..x...t..x.."},  {1, "....X..r....X..t"},  {3, "otxo.rx.oxr..x.t"},
                               {14, ".x....o..x...o.."}, {15, "...t......r....."}, {12, "o.....o.....o.."}};
// Lane 13 is 17 steps, one longer than the other lanes, so it would slip by one step on each pass
// of a 16-step lane.
constexpr LanePattern g22[] = {{0, "x.ox...x..x.o..."}, {2, "....X..t.....X.r"}, {3, "rrrrxxxxttttxxxx"},
                               {13, "..o...o...o...o.."}, {15, "x...........t..."}};
constexpr LanePattern g23[] = {{12, "x..x..x...x.x..."}, {13, "..x...x...x...x."}, {14, "x.ox.x.ox.x.ox.x"},
                               {10, "x..x..x...x.x..."}, {11, "xxxxxxxxxxxxxxxx"}, {9, "x...x...x...x..."}};
constexpr LanePattern g24[] = {{12, "x.....x.x......."}, {13, "...x.....x..x..."}, {14, "x.x.x.xxx.x.x.xx"},
                               {10, "x..x..x.x..x.x.."}, {5, "x.......x..x...."}};
constexpr LanePattern g25[] = {{12, "x..x.x..x..x.x.."}, {14, "..xx..xx..xx..xx"}, {13, "x...x...x...x.."},
                               {11, "x.xxx.xxx.xxx.xx"}, {6, "......x.......x."}};
// All four lanes are 12 steps long. Lanes not named here still get the length 16 from groove(),
// but hold no active steps.
constexpr LanePattern g26[] = {{12, "x.x..x.x..x."}, {13, "..x..x..x..x"}, {14, "xxoxxoxxoxxo"}, {10, "x..x..x..x.."}};
// Lengths of 20, 13, 9, 15, 16 and 15 steps, so the lanes rarely start together.
constexpr LanePattern g27[] = {{0, "x....x....x....x...."}, {12, "x..o..x..o..x"}, {13, "..x...x.."},
                               {14, "x.o.x.o.x.o.x.o"},      {15, "o.......o......."}, {3, "xoxoxoxoxoxoxox"}};
constexpr LanePattern g28[] = {{0, "x...x...x..."}, {12, "x.x.xx.x.x.xx"}, {13, "x..x..x..x.."}, {15, ".t...r.."}};
constexpr LanePattern g29[] = {{0, "x...............x..............."},
                               {5, "x.......x.......x.....x.x.x.x.x."},
                               {6, "....x.......x.......x..........."},
                               {7, "x..............................."},
                               {12, "x.......x......."}};
constexpr LanePattern g30[] = {{0, "x.......x.......x.......x...x.x."},
                               {13, "x..............................."},
                               {5, "..x.x...x.x...x.x...x.x...x.x.xx"},
                               {15, "............................x..."}};

// ------------------------------------------------------------- bus presets

// Adds the volume change and sets punch, tape, reverb type and size, and the
// delay division (a negative division keeps the record's).
void bus(BriskParams& p, float volume, float punch, float tape, std::uint8_t verb_type, float verb_size,
         int delay_div = -1) {
    // Volume is relative to whatever the record already has, while the other values replace it.
    // Calling this twice would therefore shift the volume twice. The punch, tape and reverb size
    // written here are the starting points that word() later scales or raises.
    briskbeat::Master& m = p.master;
    m.volume_db += volume;
    m.punch = punch;
    m.tape = tape;
    m.verb_type = verb_type;
    m.verb_size = verb_size;
    // Zero is a real division, which bus_glitch passes, so the "leave it" mark has to be negative
    // and the test has to accept 0.
    if (delay_div >= 0) m.delay_div = static_cast<std::uint8_t>(delay_div);
}

// ------------------------------------------------------------- the genre table

struct Genre {
    // One row of the table. grooves and defs run in parallel: entry n of one names the pattern in
    // entry n of the other, and n is also the index given to flavour(). Each word should be one
    // that word() knows, since an unknown one only changes the name and the random draws.
    const char* name;
    std::array<const char*, 8> words;
    std::array<const char*, 4> grooves;
    std::vector<Pad> (*kit)();
    void (*bus)(BriskParams&);
    std::array<std::span<const LanePattern>, 4> defs;
    float amount;
};

// The position of a row, word or groove goes into the random seed as well as the list order.
// Moving an entry therefore changes how its presets come out, even if its text and numbers stay
// the same.
const std::array<Genre, 16>& genres() {
    // Built on the first call and kept for the life of the program. The spans in it point at the
    // constexpr pattern arrays, which live just as long.
    static const std::array<Genre, 16> table{{
        {"808", {"Warm", "Deep", "Round", "Dusty", "Plushen", "Late", "Rubber", "Soft"},
         {"Boom", "Box", "Groove", "Machine"}, kit_808, bus_808, {g1, g2, g3, g4}, 0.06f},
        {"909", {"Crisp", "Punchy", "Bright", "Tight", "Classic", "Hard", "Shiny", "Wide"},
         {"Floor", "Club", "Jack", "Drive"}, kit_909, bus_909, {g5, g6, g7, g8}, 0.06f},
        {"Techno", {"Dark", "Dirty", "Big", "Hypnotic", "Cold", "Driving", "Wet", "Heavy"},
         {"Warehouse", "Pulse", "Tunnel", "Engine"}, kit_techno, bus_techno, {g8, g7, g6, g5}, 0.08f},
        {"House", {"Warm", "Deep", "Sunny", "Soulful", "Bright", "Loose", "Wet", "Crisp"},
         {"Garage", "Jackin", "Disco", "Loft"}, kit_house, bus_house, {g6, g5, g7, g8}, 0.06f},
        {"Trap", {"Hard", "Dark", "Icy", "Heavy", "Bright", "Dirty", "Punchy", "Deep"},
         {"Drill", "Trap", "Bounce", "Rattle"}, kit_trap, bus_trap, {g9, g10, g11, g12}, 0.06f},
        {"Hip-Hop", {"Dusty", "Boom", "Warm", "Tape", "Hard", "Loose", "Soft", "Dirty"},
         {"Bap", "Crate", "Block", "Cipher"}, kit_hiphop, bus_hiphop, {g2, g1, g13, g4}, 0.07f},
        {"Electro", {"Robotic", "Bright", "Crisp", "Cold", "Tight", "Wide", "Metallic", "Punchy"},
         {"Funk", "Pop", "Grid", "Signal"}, kit_electro, bus_electro, {g3, g14, g1, g3}, 0.07f},
        {"Minimal", {"Tight", "Dry", "Clicky", "Soft", "Thin", "Spacey", "Wet", "Crisp"},
         {"Microhouse", "Dot", "Pattern", "Loop"}, kit_minimal, bus_minimal, {g15, g16, g15, g16}, 0.09f},
        {"Industrial", {"Dirty", "Heavy", "Cold", "Crushed", "Big", "Dark", "Hard", "Metallic"},
         {"Foundry", "Steel", "Factory", "Rust"}, kit_industrial, bus_industrial, {g8, g17, g7, g13}, 0.10f},
        {"Lo-Fi", {"Dusty", "Soft", "Warm", "Tape", "Hazy", "Crushed", "Mellow", "Dark"},
         {"Study", "Rainy", "Cassette", "Bedroom"}, kit_lofi, bus_lofi, {g2, g1, g4, g13}, 0.07f},
        {"Synthwave", {"Big", "Neon", "Wide", "Wet", "Bright", "Retro", "Spacey", "Punchy"},
         {"Drive", "Night", "Arcade", "Sunset"}, kit_synthwave, bus_synthwave, {g1, g4, g5, g2}, 0.06f},
        {"Breaks & DnB", {"Punchy", "Tight", "Dirty", "Crisp", "Hard", "Rolling", "Bright", "Heavy"},
         {"Break", "Jungle", "Roller", "Step"}, kit_breaks, bus_breaks, {g18, g17, g19, g20}, 0.07f},
        {"Glitch", {"Crushed", "Broken", "Tiny", "Bright", "Wet", "Clicky", "Metallic", "Spacey"},
         {"Error", "Circuit", "Stutter", "Byte"}, kit_glitch, bus_glitch, {g21, g22, g21, g22}, 0.14f},
        {"World Percussion", {"Warm", "Wooden", "Bright", "Deep", "Soft", "Lively", "Wet", "Round"},
         {"Circle", "Market", "Village", "Festival"}, kit_world, bus_world, {g23, g24, g25, g26}, 0.07f},
        {"Experimental", {"Strange", "Wet", "Metallic", "Hollow", "Spacey", "Broken", "Deep", "Wide"},
         {"Lab", "Orbit", "Ritual", "Machine"}, kit_exp, bus_exp, {g27, g28, g22, g27}, 0.18f},
        {"Cinematic", {"Epic", "Big", "Dark", "Wide", "Heavy", "Distant", "Hollow", "Deep"},
         {"Trailer", "War", "Pursuit", "Titan"}, kit_cine, bus_cine, {g29, g30, g29, g30}, 0.07f},
    }};
    return table;
}

// ------------------------------------------------------------- random passes

// Nudges every pad's tune, decay, tone, color, snap, sweep and EQ by the
// genre's amount, eight draws per pad.
void humanise(BriskParams& p, float amount, const Random& next) {
    // Scales the genre's amount into a working spread with a ceiling: 0.06 gives 0.15, while 0.18
    // would give 0.45 and is held at 0.35.
    const float a = std::min(amount * 2.5f, 0.35f);
    // Tune spread for each pad index, smaller for the first pads, so a kick moves less than a
    // percussion pad for the same draw.
    static constexpr std::array<float, 16> T{5, 6, 6, 7, 7, 10, 10, 7, 10, 10, 10, 10, 10, 10, 10, 10};
    for (std::size_t j = 0; j < briskbeat::pad_count; ++j) {
        Pad& d = p.pads[j];
        // Rounding keeps tune a whole number. With a = 0.15 on pad 0, a draw of 0.8 gives 0.65 *
        // (5 * 0.8) = 2.6, so a tune of 0 becomes 3. The grouping of the product is part of the
        // result in single precision.
        d.tune = std::round(d.tune + (a + 0.5f) * (T[j] * next()));
        // The floor is 0.02 and not 0, so no pad ends up with a decay of zero. One draw per
        // statement keeps the order of draws fixed; swapping these lines would hand each field
        // another's number.
        d.decay = std::clamp(d.decay + a * next() * 1.2f, 0.02f, 1.0f);
        d.tone = std::clamp(d.tone + a * next() * 1.4f, 0.0f, 1.0f);
        d.color = std::clamp(d.color + a * next() * 1.6f, 0.0f, 1.0f);
        d.snap = std::clamp(d.snap + a * next() * 1.2f, 0.0f, 1.0f);
        d.sweep = std::clamp(d.sweep + a * next(), 0.0f, 1.0f);
        // The two EQ spreads, 2.0 here and 2.5 for high, are constants and do not scale with a.
        // The clamp also bounds what flavour() and word() added to these fields before.
        d.low = std::clamp(d.low + 2.0f * next(), -12.0f, 12.0f);
        d.high = std::clamp(d.high + 2.5f * next(), -12.0f, 12.0f);
        // Takes no draw. It bounds the noise that flavour() and word() may both have raised
        // without a limit of their own.
        d.noise = std::clamp(d.noise, 0.0f, 0.6f);
        // Only fills a gap; names given by the kits stay.
        if (d.name.empty()) d.name = briskbeat::display_name(d.model);
    }
}

// Each of the last four pads may become a random percussion pad that keeps
// only the old pad's level, pan and sends to reverb and delay.
void extra_pads(BriskParams& p, const Random& next) {
    static constexpr std::array<Model, 7> models{FmPerc, Modal, Zap, Noise, Clave, Cowbell, Rim};
    for (std::size_t j = 12; j < 16; ++j) {
        // A pad that stays uses one draw, a replaced one uses five. The number of draws thus
        // varies between presets, which disturbs nothing else because this is the last pass to use
        // the sequence.
        if (next() <= 0.55f) continue;
        // Four separate declarations run from left to right, so each number always reaches the
        // same use. Drawing them inside one call's arguments would leave the order open.
        const float r2 = next(), r3 = next(), r4 = next(), r5 = next();
        // Maps a draw from -1..1 onto 0..7 and cuts it to an index: 0.2 gives 0.6 * 7 = 4.2, so 4,
        // which is Clave. A draw of exactly 1 gives 7, and the remainder brings it back to 0. A
        // draw below -1 would be out of range for the cast.
        const Model m = models[static_cast<std::size_t>(std::trunc((r2 * 0.5f + 0.5f) * 7.0f)) % 7];
        // Refers to the slot itself, not a copy, so everything needed from it must be read before
        // n is moved into that slot below.
        const Pad& old = p.pads[j];
        // Starting from fresh model defaults drops what the kit, flavour(), word() and humanise()
        // did to this pad, including its EQ and drive.
        Pad n = Pad::for_model(m);
        n.name = briskbeat::display_name(m);
        n.level = old.level;
        n.pan = old.pan;
        n.verb = old.verb;
        n.delay = old.delay;
        // Replaces the tune instead of nudging it: a whole number within -12..12 for draws within
        // -1..1.
        n.tune = std::round(r3 * 12.0f);
        n.decay = std::clamp(n.decay + r4 * 0.2f, 0.05f, 1.0f);
        n.color = std::clamp(n.color + r5 * 0.4f, 0.0f, 1.0f);
        p.pads[j] = std::move(n);
    }
}

std::vector<Preset> build() {
    std::vector<Preset> list;
    // 16 genres * 4 grooves * 8 words = 512 entries, so the vector never has to grow while it is
    // filled.
    list.reserve(512);
    const auto& table = genres();
    for (std::uint32_t g = 0; g < table.size(); ++g) {
        const Genre& genre = table[g];
        for (std::uint32_t n = 0; n < 4; ++n) {
            for (std::uint32_t w = 0; w < 8; ++w) {
                BriskParams p = BriskParams::defaults();
                // The kit is built anew for every preset, so edits made for one word cannot leak
                // into the next.
                p.pads = genre.kit();
                // Called on the plain kit, before the bus, groove and random steps. Values that
                // those steps write have to be kept in range by the steps themselves.
                p.sane();
                genre.bus(p);
                groove(p, genre.defs[n]);
                // Since n stays below 4 and w below 8, the sum differs for every combination, and
                // the exclusive-or keeps it so. Genre 1, groove 0, word 1 gives 65536 + 0 + 1 =
                // 65537 before mixing. Each preset has its own generator, so it does not depend on
                // how many draws the others used.
                Xorshift rng{0x51ED270Bu ^ (g * 65536u + n * 256u + w)};
                // The passes receive the same generator by reference and continue where the
                // previous one stopped. One more draw in flavour() would shift every number that
                // humanise() and extra_pads() get.
                const Random next = std::ref(rng);
                // Runs before word(), which may overwrite its work: a word like "Punchy" sets
                // transient outright, and the amount added here for groove 0 is gone.
                flavour(static_cast<int>(n), p, next);
                word(genre.words[w], p);
                // Comes after word() so that its clamps also catch sums that word() left open,
                // such as high or noise.
                humanise(p, genre.amount, next);
                extra_pads(p, next);
                Preset e;
                e.name = std::string(genre.words[w]) + " " + genre.grooves[n];
                // This is the key that find() compares, for example "909/Punchy Floor". It has to
                // be stored before p is moved into the entry on the next line.
                p.preset = std::string(genre.name) + "/" + e.name;
                e.params = std::move(p);
                e.genre = genre.name;
                list.push_back(std::move(e));
            }
        }
    }
    return list;
}

// Exact comparison, upper and lower case included. "warm" would not match "Warm".
bool one_of(std::string_view w, std::initializer_list<std::string_view> group) {
    return std::find(group.begin(), group.end(), w) != group.end();
}

}  // namespace

// ------------------------------------------------------------- the list

const std::vector<Preset>& presets() {
    // Built once, on first use, so the first caller pays for all 512 presets. The list is const
    // and never resized afterwards, so pointers handed out by find() stay valid until the program
    // ends.
    static const std::vector<Preset> list = build();
    return list;
}

const Preset* find(std::string_view key) {
    // Plain scan in list order that returns the first match. The key needs the genre part as well
    // as the name; a bare "Punchy Floor" is not found.
    for (const Preset& e : presets())
        if (e.params.preset == key) return &e;
    // An unknown key gives null, so callers must test the result.
    return nullptr;
}

// Returns a copy that the caller can edit without touching the shared list. The key is text, so
// renaming the genre, word or groove in the table would quietly switch new tracks to the plain
// defaults.
BriskParams new_track_kit() {
    const Preset* e = find("909/Punchy Floor");
    return e ? e->params : BriskParams::defaults();
}

// ------------------------------------------------------------- kits

std::vector<Pad> base_kit() {
    // Only what differs from the model's defaults: the name, level, pan and tune.
    struct Row {
        const char* name;
        Model model;
        float level, pan, tune;
    };
    // Row order fixes the meaning of every pad index used elsewhere: 0 kick, 1 snare, 2 clap, 3
    // and 4 hats, 5 and 6 toms, and so on. Kits and word() address pads by these numbers, so rows
    // must not be moved.
    static constexpr std::array<Row, 16> rows{{
        {"Kick", Kick, 0, 0, 0},          {"Snare", Snare, 0, 0, 0},       {"Clap", Clap, 0, 0, 0},
        {"Closed hat", ClosedHat, 0, 0, 0}, {"Open hat", OpenHat, 0, 0, 0}, {"Low tom", Tom, 0, -0.3f, -5},
        {"High tom", Tom, 0, 0.3f, 4},    {"Cymbal", Cymbal, -4, 0, 0},    {"Rim", Rim, 0, 0, 0},
        {"Cowbell", Cowbell, -3, 0, 0},   {"Clave", Clave, -3, 0, 0},      {"Shaker", Shaker, -6, 0, 0},
        {"FM perc", FmPerc, -4, 0, 0},    {"Wood", Modal, -3, 0, 0},       {"Zap", Zap, -5, 0, 0},
        {"Noise", Noise, -8, 0, 0},
    }};
    std::vector<Pad> k;
    k.reserve(rows.size());
    for (const Row& r : rows) {
        // Everything not set below, such as decay and tone, comes from the model, and this is what
        // a kit inherits when it leaves a field out.
        Pad p = Pad::for_model(r.model);
        p.name = r.name;
        p.level = r.level;
        p.pan = r.pan;
        p.tune = r.tune;
        k.push_back(std::move(p));
    }
    return k;
}

std::vector<Pad> kit_808() {
    auto k = base_kit();
    at(k, 0, "Boom", Kick, {{decay, 0.72f}, {tone, 0.12f}, {snap, 0.15f}, {color, 0.35f}, {sweep, 0.35f}});
    at(k, 1, "Snare", {{tune, -1}, {decay, 0.38f}, {tone, 0.45f}, {snap, 0.55f}, {color, 0.55f}});
    at(k, 2, "Clap", {{decay, 0.42f}, {tone, 0.45f}, {color, 0.4f}, {sweep, 0.45f}});
    at(k, 3, "Closed hat", {{decay, 0.25f}, {tone, 0.55f}, {snap, 0.05f}, {color, 0.35f}});
    at(k, 4, "Open hat", {{decay, 0.4f}, {tone, 0.55f}, {snap, 0.05f}, {color, 0.35f}});
    at(k, 5, "Low conga", Tom, {{tune, -7}, {decay, 0.5f}, {sweep, 0.3f}});
    at(k, 6, "Hi conga", Tom, {{tune, 2}, {decay, 0.4f}, {sweep, 0.3f}});
    at(k, 9, "Cowbell", {{level, 0}, {decay, 0.32f}, {tone, 0.45f}});
    // Turns the FM percussion pad into a second, longer kick. Kits built on this one inherit its
    // Poly::off unless they ask for something else.
    at(k, 12, "808 long", Kick,
       {{level, -2}, {tune, -5}, {decay, 0.92f}, {tone, 0.35f}, {snap, 0.05f}, {color, 0.5f}, {sweep, 0.25f}},
       Poly::off);
    at(k, 13, "Maraca", Clave,
       {{level, -6}, {tune, -3}, {decay, 0.25f}, {tone, 0.5f}, {snap, 0.3f}, {color, 0.5f}, {sweep, 0.1f}},
       Poly::off);
    return k;
}

std::vector<Pad> kit_909() {
    auto k = base_kit();
    at(k, 0, "Kick", FmKick,
       {{decay, 0.4f}, {tone, 0.45f}, {snap, 0.55f}, {color, 0}, {sweep, 0.6f}, {drive, 0.15f}});
    at(k, 1, "Snare", {{tune, 1}, {decay, 0.42f}, {tone, 0.7f}, {snap, 0.75f}, {color, 0.62f}, {sweep, 0.4f}});
    at(k, 2, "Clap", {{decay, 0.48f}, {tone, 0.55f}, {snap, 0.7f}});
    at(k, 3, "Closed hat", {{decay, 0.2f}, {tone, 0.75f}, {snap, 0.55f}, {color, 0.55f}});
    at(k, 4, "Open hat", {{decay, 0.42f}, {tone, 0.75f}, {snap, 0.5f}, {color, 0.55f}});
    at(k, 7, "Ride", Cymbal, {{level, -6}, {decay, 0.62f}, {tone, 0.65f}, {snap, 0.55f}, {color, 0.25f}});
    // Takes over the slot of the FM percussion pad and lists level, decay and tone itself; tune
    // and pan stay at the base row's 0.
    at(k, 12, "Crash", Cymbal,
       {{level, -5}, {decay, 0.75f}, {tone, 0.6f}, {snap, 0.6f}, {color, 0.6f}, {sweep, 0.5f}});
    return k;
}

std::vector<Pad> kit_techno() {
    auto k = kit_909();
    // No model is given, so the pad stays the FmKick from kit_909, and so does its color of 0.
    at(k, 0, "Kick", {{tune, -2}, {decay, 0.5f}, {tone, 0.3f}, {snap, 0.45f}, {sweep, 0.55f}, {drive, 0.45f}});
    at(k, 12, "Rumble", Kick,
       {{level, -4}, {tune, -12}, {decay, 0.62f}, {tone, 0.3f}, {snap, 0}, {color, 0.4f}, {sweep, 0.15f},
        {filter, -0.35f}, {verb, 0.55f}},
       Poly::off);
    at(k, 13, "Metal stab", FmPerc,
       {{level, -6}, {tune, -5}, {decay, 0.3f}, {tone, 0.75f}, {snap, 0.2f}, {color, 0.75f}, {sweep, 0.2f},
        {delay, 0.4f}});
    at(k, 14, "Sweep", Noise, {{level, -8}, {tone, 0.8f}, {snap, 0.8f}, {color, 0.3f}, {sweep, 0.8f}, {delay, 0.3f}});
    return k;
}

std::vector<Pad> kit_house() {
    auto k = kit_909();
    // Names Kick to leave the FmKick of the parent kit, and lists drive because 0.15 would carry
    // over otherwise.
    at(k, 0, "Kick", Kick, {{decay, 0.5f}, {tone, 0.25f}, {snap, 0.35f}, {color, 0.3f}, {sweep, 0.45f}, {drive, 0.1f}});
    at(k, 2, "Clap", {{decay, 0.55f}, {snap, 0.6f}, {color, 0.55f}, {verb, 0.25f}});
    at(k, 11, "Shaker", {{level, -4}, {decay, 0.25f}, {snap, 0.6f}, {color, 0.6f}});
    at(k, 12, "Marimba", Modal,
       {{tune, 5}, {decay, 0.35f}, {tone, 0.4f}, {snap, 0.5f}, {color, 0.65f}, {sweep, 0}, {delay, 0.25f}});
    at(k, 13, "Bongo", Tom, {{level, -4}, {tune, 7}, {decay, 0.3f}, {tone, 0.2f}, {snap, 0.2f}, {sweep, 0.2f}},
       Poly::off);
    return k;
}

std::vector<Pad> kit_trap() {
    auto k = kit_808();
    at(k, 0, "808", Kick,
       {{tune, -2}, {decay, 0.85f}, {tone, 0.4f}, {snap, 0.45f}, {color, 0.3f}, {sweep, 0.4f}, {drive, 0.25f}});
    at(k, 1, "Snare", {{tune, 3}, {decay, 0.3f}, {tone, 0.75f}, {snap, 0.8f}, {color, 0.75f}});
    at(k, 2, "Clap", {{decay, 0.4f}, {tone, 0.6f}, {snap, 0.8f}, {color, 0.65f}, {sweep, 0.4f}, {verb, 0.2f}});
    at(k, 3, "Hat", ClosedHat, {{decay, 0.15f}, {tone, 0.8f}, {snap, 0.35f}, {color, 0.55f}});
    // Only the listed fields change: this pad keeps the color of 0.5 and the Poly::off of the "808
    // long" it replaces.
    at(k, 12, "Snap rim", Rim, {{level, -3}, {tune, -2}, {decay, 0.4f}, {tone, 0.5f}, {snap, 0.4f}, {sweep, 0.2f}});
    // Poly::on is needed because the maraca in kit_808 turned it off. The maraca's level of -6 is
    // not listed and so still applies.
    at(k, 13, "Bell", FmPerc,
       {{tune, 7}, {decay, 0.4f}, {tone, 0.4f}, {snap, 0.2f}, {color, 0.3f}, {sweep, 0.4f}, {delay, 0.35f}},
       Poly::on);
    at(k, 14, "Laser", Zap, {{level, -6}, {tune, -12}, {decay, 0.5f}, {tone, 0.8f}, {sweep, 0.6f}});
    return k;
}

std::vector<Pad> kit_hiphop() {
    auto k = base_kit();
    at(k, 0, "Kick", {{tone, 0.4f}, {snap, 0.5f}, {color, 0.3f}, {sweep, 0.4f}, {drive, 0.2f}});
    at(k, 1, "Snare", {{tune, -2}, {tone, 0.45f}, {snap, 0.65f}, {color, 0.55f}, {drive, 0.2f}});
    at(k, 3, "Hat", ClosedHat, {{decay, 0.22f}, {tone, 0.5f}, {snap, 0.5f}, {color, 0.3f}});
    at(k, 11, "Shaker", {{level, -5}, {decay, 0.2f}, {tone, 0.45f}});
    at(k, 13, "Woodblock", Modal, {{level, -4}, {tune, -5}, {decay, 0.3f}, {tone, 0.5f}, {color, 0.35f}});
    return k;
}

std::vector<Pad> kit_electro() {
    auto k = kit_808();
    at(k, 0, "Kick", Kick, {{decay, 0.55f}, {tone, 0.2f}, {snap, 0.45f}, {color, 0.25f}, {sweep, 0.6f}});
    // A tune of 0 is not redundant here: it cancels the -1 that kit_808 gave the snare. The zeros
    // on pads 12 and 13 below do the same for -5 and -3.
    at(k, 1, "Snare", {{tune, 0}, {decay, 0.32f}, {tone, 0.7f}, {snap, 0.7f}, {color, 0.7f}});
    at(k, 12, "Zap", Zap, {{level, -4}, {tune, 0}, {decay, 0.3f}, {tone, 0.85f}, {snap, 0.2f}, {color, 0.1f}});
    at(k, 13, "Blip", FmPerc, {{tune, 0}, {tone, 0.9f}, {snap, 0.2f}, {color, 0.55f}, {sweep, 0.15f}}, Poly::on);
    at(k, 14, "Snare noise", Noise,
       {{level, -6}, {decay, 0.2f}, {tone, 0.9f}, {snap, 0.7f}, {color, 0.3f}, {sweep, 0.7f}});
    return k;
}

std::vector<Pad> kit_minimal() {
    auto k = base_kit();
    at(k, 0, "Kick", {{decay, 0.38f}, {tone, 0.15f}, {snap, 0.45f}, {color, 0.2f}, {sweep, 0.5f}});
    at(k, 2, "Clap", {{decay, 0.35f}, {tone, 0.6f}, {color, 0.3f}, {verb, 0.35f}});
    at(k, 3, "Tick", ClosedHat, {{decay, 0.12f}, {tone, 0.85f}, {snap, 0.2f}, {color, 0.7f}});
    at(k, 8, "Rim", {{decay, 0.25f}, {tone, 0.6f}, {color, 0.6f}, {delay, 0.3f}});
    at(k, 10, "Clave", {{level, 0}, {decay, 0.3f}, {tone, 0.4f}, {delay, 0.25f}});
    at(k, 12, "Pluck", Modal,
       {{level, -3}, {tune, 2}, {decay, 0.3f}, {tone, 0.55f}, {snap, 0.5f}, {color, 0.45f}, {sweep, 0},
        {delay, 0.3f}});
    at(k, 13, "Click", FmPerc,
       {{level, -5}, {tune, -3}, {decay, 0.2f}, {tone, 0.6f}, {snap, 0.2f}, {color, 0.85f}, {sweep, 0.4f}});
    at(k, 14, "Blip", Zap, {{level, -8}, {tune, 12}, {decay, 0.15f}, {tone, 0.9f}, {sweep, 0.1f}});
    return k;
}

std::vector<Pad> kit_industrial() {
    auto k = kit_techno();
    // Runs before the named edits, so pads that list a drive of their own end with that value,
    // while the rest keep the raised one. After the edits it would push the hammer's 0.8 to the
    // limit of 1.
    for (Pad& p : k) p.drive = std::min(p.drive + 0.45f, 1.0f);
    at(k, 0, "Hammer", FmKick,
       {{tune, -3}, {decay, 0.45f}, {tone, 0.7f}, {snap, 0.7f}, {color, 0.5f}, {sweep, 0.6f}, {drive, 0.8f}});
    at(k, 1, "Slam", Noise,
       {{tune, 0}, {decay, 0.35f}, {tone, 0.6f}, {snap, 0.6f}, {color, 0.2f}, {sweep, 0.3f}, {drive, 0.6f}});
    // filter 0 and Poly::on undo the rumble's -0.35 and Poly::off from kit_techno; its level of -4
    // is kept.
    at(k, 12, "Pipe", Modal,
       {{tune, -10}, {decay, 0.6f}, {tone, 0.2f}, {snap, 0.5f}, {color, 1}, {sweep, 0}, {drive, 0.5f}, {filter, 0},
        {verb, 0.4f}},
       Poly::on);
    // delay 0 removes the 0.4 that the metal stab brought along, while level -6 and snap 0.2 still
    // come from it.
    at(k, 13, "Grind", FmPerc,
       {{tune, -12}, {decay, 0.5f}, {tone, 1}, {color, 0.95f}, {sweep, 0.4f}, {drive, 0.6f}, {delay, 0}});
    at(k, 14, "Steam", Noise,
       {{level, -6}, {decay, 0.6f}, {tone, 0.3f}, {snap, 0.9f}, {sweep, 0.9f}, {drive, 0.7f}, {verb, 0.4f},
        {delay, 0}});
    return k;
}

std::vector<Pad> kit_lofi() {
    auto k = kit_hiphop();
    // Tone is scaled, so the differences between pads survive (the kick's 0.4 becomes 0.32), but
    // crush and filter are set to the same value everywhere.
    for (Pad& p : k) {
        p.tone = p.tone * 0.8f;
        p.crush = 0.18f;
        p.filter = -0.15f;
    }
    // Has to follow the loop: its tone, crush and filter would be scaled or overwritten if it came
    // first.
    at(k, 11, "Vinyl", Shaker,
       {{level, -9}, {decay, 0.15f}, {tone, 0.3f}, {color, 0.3f}, {crush, 0.3f}, {filter, 0}});
    return k;
}

std::vector<Pad> kit_synthwave() {
    auto k = base_kit();
    at(k, 0, "Kick", {{snap, 0.4f}, {color, 0.3f}, {sweep, 0.5f}});
    at(k, 1, "Gated snare", Snare, {{decay, 0.6f}, {tone, 0.5f}, {snap, 0.7f}, {color, 0.6f}, {verb, 0.6f}});
    at(k, 5, "Syn tom low", Tom, {{pan, -0.4f}, {decay, 0.6f}, {tone, 0.4f}, {sweep, 0.55f}, {verb, 0.35f}});
    // Replaces the base row's tune of 4 with 3. The low tom above lists no tune and keeps -5.
    at(k, 6, "Syn tom high", Tom,
       {{pan, 0.4f}, {tune, 3}, {decay, 0.55f}, {tone, 0.4f}, {sweep, 0.55f}, {verb, 0.35f}});
    at(k, 12, "Pew", Zap, {{level, -6}, {color, 0.2f}, {sweep, 0.5f}}, Poly::off);
    return k;
}

std::vector<Pad> kit_breaks() {
    auto k = kit_hiphop();
    at(k, 0, "Kick", {{decay, 0.35f}, {tone, 0.45f}, {snap, 0.65f}, {color, 0.25f}, {sweep, 0.5f}, {drive, 0.3f}});
    // Tune goes from the -2 of kit_hiphop to 2; nothing is added, the value is replaced.
    at(k, 1, "Snare", {{tune, 2}, {decay, 0.35f}, {tone, 0.6f}, {snap, 0.7f}, {color, 0.5f}, {drive, 0.35f}});
    at(k, 7, "Ride", Cymbal, {{level, -6}, {decay, 0.5f}, {tone, 0.6f}, {color, 0.3f}});
    at(k, 12, "Sub", Kick, {{level, -3}, {tune, -12}, {decay, 0.8f}, {tone, 0.1f}, {snap, 0}, {sweep, 0.2f}},
       Poly::off);
    return k;
}

std::vector<Pad> kit_glitch() {
    auto k = base_kit();
    at(k, 0, "Kick", {{decay, 0.3f}, {tone, 0.4f}, {snap, 0.7f}, {color, 0.15f}, {sweep, 0.7f}, {crush, 0.2f}});
    at(k, 1, "Crackle", Noise, {{decay, 0.2f}, {tone, 0.9f}, {color, 0}, {sweep, 0.6f}, {crush, 0.4f}});
    at(k, 2, "Bits", Clap, {{decay, 0.25f}, {tone, 0.8f}, {color, 1}, {sweep, 0.1f}, {crush, 0.35f}});
    at(k, 3, "Tick", ClosedHat, {{decay, 0.08f}, {tone, 1}, {snap, 0.8f}, {color, 0.9f}, {crush, 0.5f}});
    at(k, 12, "Blip", FmPerc, {{tune, 12}, {decay, 0.12f}, {tone, 0.9f}, {color, 0.9f}});
    at(k, 13, "Chirp", Zap,
       {{level, -6}, {tune, 24}, {decay, 0.12f}, {tone, 1}, {snap, 0.2f}, {color, 0.1f}, {sweep, 0.05f}},
       Poly::off);
    at(k, 14, "Glass", Modal,
       {{level, -4}, {tune, 7}, {decay, 0.2f}, {tone, 0.2f}, {snap, 0.5f}, {color, 0.95f}, {sweep, 0},
        {crush, 0.3f}},
       Poly::on);
    at(k, 15, "Zip", Noise,
       {{level, -5}, {decay, 0.15f}, {tone, 0.5f}, {snap, 0.95f}, {color, 0.2f}, {sweep, 0.95f}});
    return k;
}

std::vector<Pad> kit_world() {
    auto k = base_kit();
    at(k, 5, "Surdo", Modal,
       {{pan, -0.2f}, {tune, -12}, {decay, 0.5f}, {tone, 0.35f}, {snap, 0.6f}, {color, 0}, {sweep, 0}}, Poly::on);
    at(k, 6, "Conga", Modal,
       {{pan, 0.25f}, {tune, -2}, {decay, 0.35f}, {tone, 0.45f}, {snap, 0.5f}, {color, 0.05f}, {sweep, 0}},
       Poly::on);
    at(k, 9, "Agogo low", Cowbell, {{level, 0}, {tune, -4}, {decay, 0.4f}, {tone, 0.4f}, {color, 0.3f}});
    at(k, 10, "Clave", {{level, 0}, {decay, 0.3f}, {tone, 0.45f}});
    at(k, 11, "Shekere", Shaker, {{level, 0}, {decay, 0.25f}, {tone, 0.55f}, {color, 0.7f}, {sweep, 0.4f}});
    // Lists no tune, decay or tone, so these stay as the FM percussion pad had them, with a tune
    // of 0 from the base row.
    at(k, 12, "Djembe tone", Modal, {{level, -1}, {snap, 0.7f}, {color, 0.05f}, {sweep, 0}});
    at(k, 13, "Djembe slap", Modal,
       {{level, -2}, {pan, 0.3f}, {tune, 9}, {decay, 0.25f}, {tone, 0.6f}, {snap, 0.9f}, {color, 0}});
    at(k, 14, "Woodblock", Modal,
       {{level, -3}, {pan, -0.3f}, {tune, 12}, {decay, 0.3f}, {tone, 0.4f}, {snap, 0.5f}, {color, 0.4f}, {sweep, 0}},
       Poly::on);
    at(k, 15, "Bell", FmPerc,
       {{level, -7}, {tune, 19}, {tone, 0.3f}, {snap, 0.2f}, {color, 0.2f}, {sweep, 0.4f}, {verb, 0.3f}}, Poly::on);
    return k;
}

std::vector<Pad> kit_exp() {
    // Builds on the glitch kit, so pads 0 to 11 are taken over as they are, crushed kick and ticks
    // included. Only the last four are redone.
    auto k = kit_glitch();
    at(k, 12, "Gong", Modal,
       {{level, -3}, {tune, -7}, {decay, 0.8f}, {tone, 0.1f}, {snap, 0.5f}, {sweep, 0}, {verb, 0.5f}, {delay, 0.3f}});
    at(k, 13, "Drone hit", FmPerc,
       {{level, -5}, {tune, -19}, {decay, 0.7f}, {tone, 0.8f}, {color, 0.6f}, {sweep, 0.8f}, {verb, 0.4f}},
       Poly::on);
    // Clears what the "Glass" pad left behind: its tune of 7, crush of 0.3 and Poly::on would
    // otherwise carry into this sound.
    at(k, 14, "Wind", Noise,
       {{level, -7}, {tune, 0}, {decay, 0.75f}, {tone, 0.7f}, {snap, 0.9f}, {color, 0.6f}, {sweep, 0.85f},
        {crush, 0}, {delay, 0.5f}},
       Poly::off);
    at(k, 15, "Dive", Zap,
       {{level, -6}, {tune, -24}, {decay, 0.6f}, {tone, 1}, {snap, 0.2f}, {color, 0.9f}, {sweep, 0.9f}});
    return k;
}

std::vector<Pad> kit_cine() {
    auto k = base_kit();
    at(k, 0, "Impact", Kick,
       {{tune, -7}, {decay, 0.85f}, {tone, 0.35f}, {snap, 0.6f}, {color, 0.6f}, {sweep, 0.5f}, {drive, 0.25f},
        {verb, 0.45f}});
    at(k, 1, "Big snare", Snare, {{tune, -5}, {decay, 0.6f}, {tone, 0.4f}, {snap, 0.7f}, {verb, 0.5f}});
    at(k, 5, "Taiko low", Tom, {{tune, -12}, {decay, 0.7f}, {tone, 0.5f}, {color, 0.4f}, {sweep, 0.3f}, {verb, 0.5f}});
    at(k, 6, "Taiko high", Tom, {{tune, -5}, {decay, 0.6f}, {tone, 0.5f}, {color, 0.4f}, {sweep, 0.3f}, {verb, 0.5f}});
    at(k, 7, "Swell crash", Cymbal, {{level, -5}, {decay, 0.9f}, {tone, 0.5f}, {color, 0.3f}, {verb, 0.5f}});
    // The strong reverb amounts in this kit meet a size of 0.9 from bus_cine, so words that
    // enlarge the room soon reach the limit of 1.
    at(k, 12, "Boom drum", Modal,
       {{level, -1}, {tune, -17}, {decay, 0.85f}, {tone, 0.3f}, {snap, 0.5f}, {color, 0}, {sweep, 0}, {verb, 0.6f}});
    at(k, 13, "Riser hit", Noise,
       {{level, -7}, {decay, 0.85f}, {tone, 0.5f}, {color, 0.8f}, {sweep, 0.4f}, {verb, 0.6f}}, Poly::off);
    at(k, 14, "Braam", FmPerc,
       {{tune, -24}, {decay, 0.85f}, {tone, 0.9f}, {color, 0.7f}, {sweep, 0.9f}, {verb, 0.5f}}, Poly::on);
    at(k, 15, "Anvil", Modal,
       {{level, -5}, {tune, -5}, {decay, 0.9f}, {tone, 0.2f}, {color, 1}, {sweep, 0}, {verb, 0.6f}}, Poly::on);
    return k;
}

// ------------------------------------------------------------- buses

void bus_808(BriskParams& p) { bus(p, -2.5f, 0.2f, 0.25f, 0, 0.3f); }
void bus_909(BriskParams& p) { bus(p, 0.5f, 0.4f, 0.2f, 0, 0.35f); }
void bus_techno(BriskParams& p) { bus(p, -2.5f, 0.55f, 0.35f, 2, 0.55f, 3); }
void bus_house(BriskParams& p) {
    bus(p, -1.5f, 0.4f, 0.2f, 1, 0.4f);
    // Set outright, as the base that words add to: "Soulful" turns 0.18 into 0.23.
    p.seq.swing = 0.18f;
}
void bus_trap(BriskParams& p) {
    bus(p, -5.5f, 0.45f, 0.15f, 1, 0.35f);
    // The one bus preset that touches the sequencer rate; the others leave it at the record's
    // default.
    p.seq.rate = 1;
}
void bus_hiphop(BriskParams& p) {
    bus(p, -2.5f, 0.45f, 0.45f, 0, 0.25f);
    p.seq.swing = 0.32f;
}
void bus_electro(BriskParams& p) { bus(p, -0.5f, 0.35f, 0.2f, 1, 0.3f, 1); }
void bus_minimal(BriskParams& p) {
    bus(p, 0.5f, 0.3f, 0.15f, 1, 0.45f, 3);
    p.seq.swing = 0.1f;
}
void bus_industrial(BriskParams& p) { bus(p, -2.5f, 0.7f, 0.65f, 2, 0.65f); }
void bus_lofi(BriskParams& p) {
    bus(p, -2.5f, 0.35f, 0.7f, 0, 0.3f);
    // "Wide" would overwrite a width set by a bus preset, because word() runs later and assigns
    // 1.5.
    p.master.width = 0.8f;
    p.seq.swing = 0.38f;
}
void bus_synthwave(BriskParams& p) {
    bus(p, -0.5f, 0.35f, 0.25f, 1, 0.7f);
    p.master.width = 1.3f;
}
void bus_breaks(BriskParams& p) {
    bus(p, -1.5f, 0.6f, 0.4f, 0, 0.25f);
    p.seq.swing = 0.12f;
}
void bus_glitch(BriskParams& p) {
    // The final 0 selects delay division 0. Leaving it out would keep the record's division
    // instead.
    bus(p, -1.5f, 0.4f, 0.2f, 1, 0.4f, 0);
    p.master.delay_fb = 0.45f;
}
void bus_world(BriskParams& p) {
    bus(p, 1.5f, 0.2f, 0.15f, 0, 0.4f);
    p.seq.swing = 0.2f;
}
void bus_exp(BriskParams& p) {
    bus(p, -2.5f, 0.3f, 0.3f, 2, 0.85f, 5);
    p.master.delay_fb = 0.55f;
    p.master.width = 1.5f;
}
void bus_cine(BriskParams& p) {
    bus(p, -5.5f, 0.5f, 0.3f, 2, 0.9f);
    p.master.width = 1.4f;
}

// ------------------------------------------------------------- groove, flavour, word

void groove(BriskParams& p, std::span<const LanePattern> lanes) {
    // Every lane is wiped first, so nothing from the defaults plays in lanes that the groove does
    // not name.
    for (briskbeat::Lane& l : p.seq.lanes) {
        l.steps.assign(briskbeat::step_count, briskbeat::Step{});
        l.len = 16;
    }
    for (const LanePattern& lp : lanes) {
        // at() throws for a lane number out of range, so a typo in a pattern table stops the build
        // of the list instead of writing past the lanes.
        briskbeat::Lane& l = p.seq.lanes.at(lp.lane);
        // An empty text still gives a length of 1, so a lane never has length 0. A text longer
        // than step_count is cut to it.
        l.len = static_cast<std::uint8_t>(std::clamp<std::size_t>(lp.text.size(), 1, briskbeat::step_count));
        const std::size_t n = std::min(lp.text.size(), briskbeat::step_count);
        for (std::size_t j = 0; j < n; ++j) {
            briskbeat::Step s;
            // 'X' differs from 'x' only in the second flag. 'o' writes 50 where the others write
            // 100, and 'r' and 't' write 2 and 3 as the last value where the rest have 1.
            switch (lp.text[j]) {
                case 'X': s = {true, true, 100, 1}; break;
                case 'x': s = {true, false, 100, 1}; break;
                case 'o': s = {true, false, 50, 1}; break;
                case 'r': s = {true, false, 100, 2}; break;
                case 't': s = {true, false, 100, 3}; break;
                // Any other character, the dot included, leaves the default step, so a mistyped
                // letter becomes a silent gap.
                default: break;
            }
            l.steps[j] = s;
        }
    }
}

void flavour(int groove_index, BriskParams& p, const Random& next) {
    // Each case uses its own number of draws: none for 0, four for 1 and eight each for 2 and 3.
    // The random passes that follow thus start at different points of the sequence.
    auto& pads = p.pads;
    switch (groove_index) {
        case 0:
            for (std::size_t i : {0, 1, 2}) pads[i].transient = pads[i].transient + 0.25f;
            break;
        case 1:
            for (std::size_t i : {0, 1, 3, 4}) {
                pads[i].shape = 3;
                // The absolute value makes the random part only ever add: 0.15 with a draw of -0.4
                // gives 0.15 + 0.2 + 0.06 = 0.41. The limit also pulls down a pad that came in
                // above 0.8.
                pads[i].drive = std::min(pads[i].drive + 0.2f + std::abs(next()) * 0.15f, 0.8f);
            }
            pads[0].low = pads[0].low + 2.0f;
            p.master.tape = p.master.tape + 0.1f;
            break;
        case 2:
            for (Pad& d : pads) d.high = d.high + 2.0f;
            // Width ends between 0.35 and 0.55 for draws within -1..1. "Wide" later replaces it
            // with 0.5 on all these pads.
            for (std::size_t i : {3, 4, 7, 9, 10, 11, 12, 13}) pads[i].width = std::abs(next()) * 0.2f + 0.35f;
            pads[1].noise = pads[1].noise + 0.15f;
            break;
        case 3:
            for (std::size_t i : {8, 9, 12, 13}) {
                // ring takes its draw before ring_hz, pad by pad, and swapping the two lines would
                // exchange their numbers. "Robotic" and "Metallic" overwrite both on pads 8, 9 and
                // 12.
                pads[i].ring = std::abs(next()) * 0.3f + 0.25f;
                pads[i].ring_hz = std::abs(next()) * 0.5f + 0.3f;
            }
            pads[1].noise = pads[1].noise + 0.25f;
            pads[1].shape = 2;
            pads[1].drive = std::min(pads[1].drive + 0.3f, 0.8f);
            pads[2].attack = 0.05f;
            pads[0].transient = pads[0].transient + 0.35f;
            break;
        // Other indices change nothing and use no draws.
        default: break;
    }
}

void word(std::string_view w, BriskParams& p) {
    auto& pads = p.pads;
    briskbeat::Master& m = p.master;
    // The groups do not overlap, so a word takes at most one branch. Words in the same group, like
    // "Warm" and "Plushen", differ only in name and in the draws of the random passes.
    if (one_of(w, {"Warm", "Plushen", "Mellow"})) {
        for (Pad& d : pads) {
            d.tone = d.tone * 0.85f;
            d.low = d.low + 2.5f;
            d.high = d.high - 3.0f;
        }
        m.tape = m.tape + 0.15f;
    } else if (one_of(w, {"Deep", "Distant"})) {
        for (Pad& d : pads) {
            d.tune = d.tune - 3.0f;
            // decay is capped right here, while tune and low are left open: tune has no limit in
            // these steps, and low is clamped in humanise().
            d.decay = cap1(d.decay + 0.1f);
            d.low = d.low + 2.0f;
        }
    } else if (one_of(w, {"Round", "Rubber"})) {
        pads[0].tone = pads[0].tone * 0.6f;
        pads[0].sweep = pads[0].sweep * 0.8f;
        pads[0].decay = cap1(pads[0].decay + 0.05f);
    } else if (one_of(w, {"Dusty", "Tape", "Crushed", "Hazy"})) {
        for (Pad& d : pads) {
            // The ceiling of 0.6 matters in the glitch kit, where the tick's 0.5 would reach 0.65.
            // A lo-fi pad goes from 0.18 to 0.33.
            d.crush = std::min(d.crush + 0.15f, 0.6f);
            d.noise = d.noise + 0.12f;
            d.high = d.high - 4.0f;
        }
        m.tape = m.tape + 0.25f;
    } else if (w == "Late") {
        p.seq.swing = p.seq.swing + 0.12f;
    } else if (one_of(w, {"Soft", "Loose"})) {
        for (Pad& d : pads) {
            d.snap = d.snap * 0.7f;
            d.vel = 0.85f;
            d.attack = 0.08f;
            // An assignment, so it discards the boost that flavour() gave the first pads; attack
            // likewise replaces the clap's 0.05 from groove 3.
            d.transient = -0.35f;
        }
        m.punch = m.punch * 0.6f;
    } else if (one_of(w, {"Crisp", "Bright", "Shiny", "Sunny", "Icy", "Neon"})) {
        for (Pad& d : pads) {
            d.tone = cap1(d.tone + 0.15f);
            d.high = d.high + 3.5f;
        }
    } else if (one_of(w, {"Punchy", "Hard", "Driving"})) {
        for (Pad& d : pads) {
            d.snap = cap1(d.snap + 0.15f);
            d.transient = 0.45f;
        }
        m.punch = m.punch + 0.2f;
    } else if (one_of(w, {"Tight", "Dry", "Clicky", "Thin", "Tiny"})) {
        for (Pad& d : pads) {
            d.decay = d.decay * 0.75f;
            d.verb = d.verb * 0.5f;
        }
        m.verb = m.verb * 0.6f;
    } else if (one_of(w, {"Classic", "Soulful", "Retro"})) {
        m.tape = m.tape + 0.1f;
        p.seq.swing = p.seq.swing + 0.05f;
    } else if (w == "Wide") {
        for (std::size_t i = 3; i < briskbeat::pad_count; ++i) {
            // Odd pads go to 0.45 and even ones to -0.45, which replaces the pans set by the kit,
            // toms included. The loop starts at 3, so kick, snare and clap stay where they were.
            pads[i].pan = i % 2 == 1 ? 0.45f : -0.45f;
            pads[i].width = 0.5f;
        }
        m.width = 1.5f;
    } else if (one_of(w, {"Dark", "Cold"})) {
        for (Pad& d : pads) {
            d.tone = d.tone * 0.75f;
            // Only pads with no filter setting are darkened this way. The lo-fi pads at -0.15 and
            // the techno rumble at -0.35 keep their own value.
            if (d.filter == 0.0f) d.filter = -0.2f;
        }
    } else if (one_of(w, {"Dirty", "Heavy", "Boom"})) {
        for (Pad& d : pads) {
            // May go past the 0.8 that flavour() allows, since the limit here is 1: a drive of 0.8
            // ends at 1.
            d.drive = cap1(d.drive + 0.3f);
            d.shape = 3;
        }
        m.tape = m.tape + 0.1f;
    } else if (one_of(w, {"Big", "Epic"})) {
        for (Pad& d : pads) d.verb = cap1(d.verb + 0.15f);
        m.punch = m.punch + 0.15f;
        m.verb_size = cap1(m.verb_size + 0.25f);
    } else if (one_of(w, {"Hypnotic", "Rolling"})) {
        pads[3].delay = 0.25f;
        pads[8].delay = 0.35f;
        m.delay_fb = m.delay_fb + 0.1f;
    } else if (one_of(w, {"Wet", "Spacey", "Lively"})) {
        for (Pad& d : pads) d.verb = cap1(d.verb + 0.25f);
        m.verb_size = cap1(m.verb_size + 0.2f);
    } else if (one_of(w, {"Robotic", "Metallic"})) {
        for (Pad& d : pads) d.color = cap1(d.color + 0.25f);
        for (std::size_t i : {8, 9, 10, 12}) {
            pads[i].ring = 0.45f;
            pads[i].ring_hz = 0.6f;
        }
        // Swaps the model alone, after the color change above; the pad's name and other fields
        // stay. In the glitch kit, "Chirp" keeps its name while turning from Zap to FmPerc.
        pads[13].model = FmPerc;
    } else if (one_of(w, {"Broken", "Strange"})) {
        for (Pad& d : pads) {
            d.sweep = cap1(d.sweep + 0.3f);
            // Raises quiet drives to 0.25 but leaves stronger ones alone.
            d.drive = std::max(d.drive, 0.25f);
            d.shape = 2;
        }
        // Caps the chance of active steps at 80: those at 100 drop to 80, those at 50 stay. It
        // needs the pattern in place already, so groove() must have run before.
        for (briskbeat::Lane& l : p.seq.lanes)
            for (briskbeat::Step& s : l.steps)
                if (s.on) s.prob = std::min<std::uint8_t>(s.prob, 80);
    } else if (one_of(w, {"Wooden", "Hollow"})) {
        pads[1].ring = 0.2f;
        pads[1].ring_hz = 0.35f;
        pads[1].low = pads[1].low - 3.0f;
        // Pads that are Modal already, as in the world kit, do not change here; elsewhere the toms
        // and pad 13 take the new model with their old settings.
        for (std::size_t i : {5, 6, 13}) pads[i].model = Modal;
    }
    // These run for every word, matched or not. They also bound earlier steps: lo-fi tape of 0.7,
    // plus 0.1 from groove 1 and 0.25 from "Dusty", makes 1.05 and ends at 1.
    m.punch = std::clamp(m.punch, 0.0f, 1.0f);
    m.tape = std::clamp(m.tape, 0.0f, 1.0f);
    p.seq.swing = std::clamp(p.seq.swing, 0.0f, 0.6f);
}

}  // namespace briskbeat_presets
