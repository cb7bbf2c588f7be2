/*
 * Holds the factory sounds as a table of edits and turns them into full records on request. Each
 * record starts as a copy of base, takes its key, model, mode and player count from the row, and
 * then passes through the row's edit function. A field that no step sets keeps base's value, or
 * the struct's default where base leaves it alone. The table is built once and kept, but the
 * records are made anew at each call of presets, so callers may change or move them freely.
 */
#include "instruments/brisk_air/presets.hpp"

#include <functional>

namespace briskair {

namespace {

// The record every factory sound starts from ("Concert Flute").
BriskAirParams base() {
    // Changing a value here reaches each sound whose row does not set that field itself. The room
    // amount of 0.28, for example, is heard in Concert Flute and Brass Section, the two rows that
    // set no room of their own.
    BriskAirParams p;
    p.model = Wind::Flute;
    p.vib_depth = 18.0f;
    p.vib_delay = 0.3f;
    p.vib_breath = 0.4f;
    p.room = 0.28f;
    return p;
}

// One factory sound, described as its difference from base. Name and category point at string
// literals, so the pointers stay valid for the whole run and can be copied into a Preset.
struct Row {
    const char* name;
    const char* category;
    Wind model;
    PlayMode mode;
    std::uint8_t players;
    // Receives the record after the fields above have been applied, so it has the last word on
    // each field. It must hold a callable, even an empty one as in Concert Flute, because presets
    // calls it without a test.
    std::function<void(BriskAirParams&)> edit;
};

// The vibrato most sounds share beside the base's.
void common(BriskAirParams& p) {
    // Both values equal the struct's defaults, so this undoes base's 0.3 and 0.4. It has to run
    // first in an edit: called after the row's own assignments, it would overwrite a delay or
    // breath vibrato set there.
    p.vib_delay = 0.35f;
    p.vib_breath = 0.3f;
}

constexpr PlayMode Solo = PlayMode::Solo;
constexpr PlayMode Section = PlayMode::Section;

const std::vector<Row>& rows() {
    // Filled on the first call and then shared by reference. Row order is the order in which the
    // sounds are listed, and the first row is also the one that first returns.
    static const std::vector<Row> table{
        {"Concert Flute", "Flutes", Wind::Flute, Solo, 1, [](BriskAirParams&) {}},
        {"Breathy Flute", "Flutes", Wind::Flute, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             // The commas join separate assignments into one statement, evaluated from left to
             // right.
             p.breath = 0.4f, p.tone = 0.4f, p.noise = 0.55f, p.attack_ms = 70.0f, p.vib_depth = 14.0f,
             p.room = 0.3f;
         }},
        {"Alto Flute", "Flutes", Wind::AltoFlute, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             // The delay goes from base's 0.3 to 0.35 in common and ends at 0.4 here.
             p.tone = 0.45f, p.noise = 0.32f, p.vib_depth = 14.0f, p.vib_delay = 0.4f, p.room = 0.3f;
         }},
        {"Bright Piccolo", "Flutes", Wind::Piccolo, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.tone = 0.6f, p.noise = 0.22f, p.vib_depth = 12.0f, p.vib_rate = 5.8f, p.room = 0.25f;
         }},
        {"Wooden Recorder", "Flutes", Wind::Recorder, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.noise = 0.12f, p.attack_ms = 15.0f, p.tongue = 0.75f, p.vib_depth = 6.0f, p.vib_delay = 0.6f,
             p.room = 0.2f;
         }},
        {"Flutter Flute", "Flutes", Wind::Flute, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             // Zero depth has to be written out, since base brings 18 cents. The flutter of 0.6 is
             // above the summary's 0.05 limit, so the sound is labelled "Flute · Flutter".
             p.noise = 0.4f, p.flutter = 0.6f, p.vib_depth = 0.0f, p.room = 0.25f;
         }},
        {"Clarinet", "Reeds", Wind::Clarinet, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.noise = 0.1f, p.attack_ms = 30.0f, p.vib_depth = 0.0f, p.room = 0.22f;
         }},
        {"Bass Clarinet", "Reeds", Wind::BassClarinet, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.tone = 0.45f, p.noise = 0.12f, p.vib_depth = 0.0f, p.room = 0.22f;
         }},
        {"Oboe", "Reeds", Wind::Oboe, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.noise = 0.08f, p.vib_depth = 14.0f, p.vib_rate = 5.6f, p.vib_delay = 0.25f, p.room = 0.25f;
         }},
        {"Soprano Sax", "Reeds", Wind::SopranoSax, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.noise = 0.14f, p.vib_depth = 20.0f, p.vib_delay = 0.4f, p.scoop = 0.4f, p.scoop_ms = 70.0f,
             p.room = 0.25f;
         }},
        {"Smooth Alto", "Reeds", Wind::AltoSax, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.breath = 0.45f, p.tone = 0.42f, p.noise = 0.24f, p.vib_depth = 22.0f, p.vib_delay = 0.45f,
             p.scoop = 0.6f, p.room = 0.3f;
         }},
        {"Tenor Growl", "Reeds", Wind::TenorSax, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             // Vibrato depth is not set, so base's 18 cents remain. The summary reads "Tenor sax ·
             // Growl · Scoop · Fall".
             p.breath = 0.8f, p.tone = 0.6f, p.noise = 0.18f, p.growl = 0.55f, p.scoop = 1.0f, p.fall = 2.0f,
             p.room = 0.2f;
         }},
        {"Baritone Sax", "Reeds", Wind::BaritoneSax, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.breath = 0.7f, p.tone = 0.55f, p.noise = 0.18f, p.attack_ms = 25.0f, p.tongue = 0.7f,
             p.vib_depth = 12.0f, p.room = 0.18f;
         }},
        {"Trumpet", "Brass", Wind::Trumpet, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.breath = 0.6f, p.noise = 0.06f, p.attack_ms = 25.0f, p.tongue = 0.7f, p.vib_depth = 12.0f,
             p.vib_delay = 0.5f, p.room = 0.22f;
         }},
        {"Soft Trumpet", "Brass", Wind::Trumpet, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.breath = 0.25f, p.tone = 0.35f, p.noise = 0.06f, p.attack_ms = 60.0f, p.tongue = 0.35f,
             p.vib_depth = 10.0f, p.bright = -0.3f, p.room = 0.3f;
         }},
        {"Mellow Flugel", "Brass", Wind::Flugel, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.breath = 0.4f, p.noise = 0.08f, p.attack_ms = 45.0f, p.vib_depth = 12.0f, p.vib_delay = 0.4f,
             p.room = 0.3f;
         }},
        {"Trombone", "Brass", Wind::Trombone, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             // The one row with a glide; the other sounds keep the default of 0 ms.
             p.noise = 0.06f, p.vib_depth = 8.0f, p.glide_ms = 120.0f, p.room = 0.24f;
         }},
        {"French Horn", "Brass", Wind::Horn, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.breath = 0.45f, p.tone = 0.4f, p.noise = 0.06f, p.attack_ms = 55.0f, p.vib_depth = 0.0f,
             p.room = 0.4f, p.room_size = 0.6f;
         }},
        {"Tuba", "Brass", Wind::Tuba, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.noise = 0.06f, p.vib_depth = 0.0f, p.room = 0.2f;
         }},
        {"Brass Fall", "Brass", Wind::Trumpet, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             // Attack and tongue stay at the defaults of 40 ms and 0.5, while the release is
             // lengthened from the default 120 ms to 450 ms.
             p.breath = 0.8f, p.tone = 0.65f, p.noise = 0.06f, p.release_ms = 450.0f, p.vib_depth = 16.0f,
             p.scoop = 1.5f, p.scoop_ms = 110.0f, p.fall = 5.0f, p.room = 0.22f;
         }},
        {"Pan Pipes", "World", Wind::PanPipes, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.noise = 0.45f, p.attack_ms = 35.0f, p.vib_depth = 10.0f, p.vib_delay = 0.25f, p.room = 0.35f,
             p.room_size = 0.6f;
         }},
        {"Vessel Flute", "World", Wind::Vessel, Solo, 1,
         [](BriskAirParams& p) {
             // Without the call to common, the delay stays at base's 0.3 s; only the breath
             // vibrato is brought to 0.3 by hand.
             p.noise = 0.25f, p.vib_depth = 12.0f, p.vib_breath = 0.3f, p.room = 0.35f;
         }},
        {"Shakuhachi Breath", "World", Wind::EndBlown, Solo, 1,
         [](BriskAirParams& p) {
             // Sets both vibrato fields that common would touch, so it has no need to call it.
             p.noise = 0.7f, p.attack_ms = 90.0f, p.vib_depth = 24.0f, p.vib_rate = 4.4f, p.vib_delay = 0.6f,
             p.vib_breath = 0.6f, p.scoop = 0.8f, p.scoop_ms = 160.0f, p.room = 0.4f, p.room_size = 0.65f;
         }},
        {"Bamboo Pipe", "World", Wind::EndBlown, Solo, 1,
         [](BriskAirParams& p) {
             common(p);
             p.tone = 0.6f, p.noise = 0.45f, p.tongue = 0.7f, p.vib_depth = 10.0f, p.room = 0.3f;
         }},
        {"Flute Choir", "Ensemble", Wind::Flute, Section, 3,
         [](BriskAirParams& p) {
             common(p);
             p.vib_depth = 14.0f, p.spread = 0.5f, p.width = 0.8f, p.room = 0.35f, p.room_size = 0.6f;
         }},
        {"Clarinet Choir", "Ensemble", Wind::Clarinet, Section, 2,
         [](BriskAirParams& p) {
             common(p);
             // Spread is left at the default 0.4, unlike the flute choir above, which widens it to
             // 0.5.
             p.noise = 0.1f, p.vib_depth = 16.0f, p.width = 0.6f, p.room = 0.32f;
         }},
        {"Sax Section", "Ensemble", Wind::AltoSax, Section, 3,
         [](BriskAirParams& p) {
             common(p);
             p.noise = 0.16f, p.vib_depth = 16.0f, p.scoop = 0.5f, p.spread = 0.45f, p.width = 0.75f,
             p.room = 0.26f;
         }},
        {"Brass Section", "Ensemble", Wind::Trumpet, Section, 3,
         [](BriskAirParams& p) {
             common(p);
             // No room is set, so base's 0.28 applies, and the room size stays at the default
             // 0.45.
             p.breath = 0.65f, p.noise = 0.06f, p.attack_ms = 25.0f, p.tongue = 0.75f, p.vib_depth = 8.0f,
             p.width = 0.8f;
         }},
        {"Horn Section", "Ensemble", Wind::Horn, Section, 4,
         [](BriskAirParams& p) {
             common(p);
             // With four players this row sits at the highest count the summary shows, so a larger
             // number in the row would still read ×4.
             p.breath = 0.45f, p.noise = 0.06f, p.attack_ms = 70.0f, p.vib_depth = 0.0f, p.spread = 0.35f,
             p.width = 0.7f, p.room = 0.45f, p.room_size = 0.7f;
         }},
        {"Low Brass", "Ensemble", Wind::Trombone, Section, 2,
         [](BriskAirParams& p) {
             common(p);
             p.breath = 0.5f, p.noise = 0.06f, p.vib_depth = 16.0f, p.spread = 0.35f, p.width = 0.6f,
             p.room = 0.3f;
         }},
        {"Breath Pad", "Ambient", Wind::Flute, Section, 4,
         [](BriskAirParams& p) {
             common(p);
             // The times stay inside the automation ranges, which end at 2000 ms for the attack
             // and 3000 ms for the release. The vibrato rate of 3.5 is likewise above its lower
             // bound of 3.
             p.breath = 0.3f, p.noise = 0.75f, p.attack_ms = 380.0f, p.tongue = 0.0f, p.release_ms = 900.0f,
             p.vib_depth = 8.0f, p.vib_rate = 3.5f, p.spread = 0.7f, p.width = 1.0f, p.room = 0.6f,
             p.room_size = 0.9f;
         }},
        {"Glass Pipes", "Ambient", Wind::PanPipes, Section, 2,
         [](BriskAirParams& p) {
             common(p);
             p.tone = 0.7f, p.noise = 0.45f, p.attack_ms = 220.0f, p.tongue = 0.1f, p.release_ms = 800.0f,
             p.vib_depth = 16.0f, p.spread = 0.5f, p.width = 0.9f, p.bright = 0.3f, p.room = 0.6f,
             p.room_size = 0.85f;
         }},
        {"Distant Horns", "Ambient", Wind::Horn, Section, 3,
         [](BriskAirParams& p) {
             common(p);
             // Bright runs from -1 to 1 with 0 as its default, so -0.4 lies on the opposite side
             // from the 0.3 of Glass Pipes.
             p.breath = 0.3f, p.noise = 0.06f, p.attack_ms = 300.0f, p.tongue = 0.1f, p.release_ms = 900.0f,
             p.vib_depth = 16.0f, p.spread = 0.5f, p.width = 0.9f, p.bright = -0.4f, p.room = 0.65f,
             p.room_size = 0.95f;
         }},
        {"Ocarina Mist", "Ambient", Wind::Vessel, Section, 2,
         [](BriskAirParams& p) {
             common(p);
             // Tongue keeps its default of 0.5 here, whereas the other three ambient sounds lower
             // it to 0.1 or less.
             p.noise = 0.45f, p.attack_ms = 160.0f, p.release_ms = 700.0f, p.vib_depth = 10.0f, p.spread = 0.6f,
             p.width = 0.8f, p.room = 0.55f, p.room_size = 0.8f;
         }},
    };
    return table;
}

}  // namespace

std::vector<Preset> presets() {
    std::vector<Preset> out;
    out.reserve(rows().size());
    for (const Row& r : rows()) {
        // A new copy for each row keeps one sound's edits from leaking into the next.
        BriskAirParams p = base();
        // The key is built from the name, as in "Factory/Tuba". Two rows with the same name would
        // share a key, and renaming a row changes the key that saved records carry in their patch
        // field.
        p.patch = std::string("Factory/") + r.name;
        p.model = r.model;
        p.mode = r.mode;
        p.players = r.players;
        // Runs after the row's columns are applied, so an edit can rely on model, mode and players
        // being in place.
        r.edit(p);
        // The record is moved because p is not used again in this pass.
        out.push_back(Preset{r.name, r.category, std::move(p)});
    }
    return out;
}

// Builds the whole list to take one record, so it costs as much as presets. Moving out of the
// front element is fine because the vector is a temporary, and the table must keep at least one
// row for front to be valid.
BriskAirParams first() { return std::move(presets().front().params); }

}  // namespace briskair
