/*
 * Picks a random sound for a musical role and genre and places it in the live set as a quick
 * sound. Category tables plus name and tag rules turn patches, user library entries, presets and
 * kits into Sound values with roles and genres, which sounds() gathers once per thread. roll()
 * filters that table with candidates(), takes one with draw(), loads it through the Source row of
 * its kind and hands it to live::land_quick. A Pick is only a kind and a key, so the key stored
 * when a Sound is made must be the one its loader later compares. The random state is one value
 * shared by the whole process, while the sound table belongs to a thread.
 */
#include "app/dice.hpp"

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "edit/live_cmd.hpp"
#include "edit/quick_cmd.hpp"
#include "instruments/brisk_air/kind.hpp"
#include "instruments/brisk_air/sounds.hpp"
#include "instruments/brisk_keys/kind.hpp"
#include "instruments/brisk_keys/sounds.hpp"
#include "instruments/brisk_strings/kind.hpp"
#include "instruments/brisk_strings/sounds.hpp"
#include "instruments/briskbeat/kind.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/padmora/kind.hpp"
#include "instruments/padmora/kits.hpp"
#include "instruments/ringmoss/kind.hpp"
#include "instruments/ringmoss/sounds.hpp"
#include "instruments/skyrell/kind.hpp"
#include "instruments/skyrell/sounds.hpp"
#include "json/json.hpp"

namespace dice {

namespace {

// Indexed by the numeric value of Role, as is LABELS, so both must stay in the order of Role's
// values. from_key() turns the position of a match straight back into a Role.
constexpr const char* KEYS[ROLE_COUNT] = {"bass", "lead", "keys", "poly", "pad", "briskbeat", "padmora", "any"};
constexpr const char* LABELS[ROLE_COUNT] = {"Bass", "Lead", "Keys", "Poly", "Pad", "Briskbeat", "Padmora", "Any sound"};

// The fourteen genres, in their order.
constexpr auto ALL = [] {
    std::array<const char*, 14> g{};
    // Entry 0 of GENRE_CHOICES is skipped: g[0] takes choice 1 and g[13] takes choice 14. This
    // runs at compile time, so a list too short for that does not build.
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = live::GENRE_CHOICES[i + 1];
    return g;
}();

using Genres = std::vector<const char*>;

// Appends in order and drops repeats. The comparison is by text, not by pointer, because equal
// literals from different tables need not share an address.
void add(Genres& to, const std::vector<const char*>& more) {
    for (const char* g : more)
        if (std::none_of(to.begin(), to.end(), [&](const char* h) { return std::string_view(h) == g; })) to.push_back(g);
}
Genres all_fourteen() { return Genres(ALL.begin(), ALL.end()); }

// Changes only the bytes A to Z, so the bytes of multi-byte UTF-8 characters pass through
// unchanged and the result does not depend on the locale.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The Ferrovox name keywords and the genres each rule adds.
using Words = std::vector<const char*>;
// A rule applies when any of its words occurs anywhere in the lowered patch name, inside a longer
// word too. The words must therefore be lower case, and a short one reaches many names. Every
// matching rule adds its genres, not just the first.
struct NameRule {
    Words words;
    Words genres;
};
const NameRule NAME_RULES[] = {
    {{"acid", "303", "rave", "warehouse", "detroit", "berlin"}, {"Techno", "House"}},
    {{"reese", "neuro", "jungle", "dnb", "roller"}, {"Drum & Bass"}},
    {{"808", "trap", "drill"}, {"Trap", "Hip-Hop"}},
    {{"lofi", "lo-fi", "dusty", "tape", "cassette", "vinyl"}, {"Lo-Fi", "Hip-Hop"}},
    {{"retro", "80s", "neon", "synthwave", "outrun", "arcade"}, {"Synthwave"}},
    {{"trance", "supersaw", "anthem", "euro", "pop", "hoover"}, {"Pop", "House"}},
    {{"funk", "disco", "soul", "clav"}, {"Funk & Soul"}},
    {{"jazz", "smoky", "lounge"}, {"Jazz"}},
    {{"wobble", "growl", "glitch", "noise", "metal"}, {"Experimental", "Drum & Bass"}},
    {{"cinema", "epic", "trailer", "drone", "dark", "horror"}, {"Cinematic"}},
    {{"ambient", "space", "air", "glass", "dream", "aurora"}, {"Ambient"}},
    {{"guitar", "rock", "fuzz"}, {"Rock"}},
};
// Unlike the name words, a tag must match whole and in the same case. A tag with no row here adds
// no genres.
struct TagRule {
    const char* tag;
    Words genres;
};
const TagRule TAG_RULES[] = {
    {"aggressive", {"Techno", "Drum & Bass", "Trap", "Experimental", "Rock"}},
    {"warm", {"Lo-Fi", "Synthwave", "Funk & Soul", "Hip-Hop", "House"}},
    {"bright", {"Pop", "House", "Synthwave"}},
    {"plucky", {"Pop", "House", "Techno"}},
    {"dark", {"Techno", "Trap", "Drum & Bass", "Cinematic"}},
    {"pad", {"Ambient", "Cinematic"}},
    {"evolving", {"Ambient", "Cinematic"}},
};

// A category's role and genres within one source; an empty category name
// is the row for every category not listed before it.
struct CatRule {
    Words cats;
    // Without a role the sound still enters the table, but only a roll for Role::Any can find it.
    std::optional<Role> role;
    Words genres;  // empty with `all`: all fourteen
    // Takes precedence over `genres`. With `all` false and `genres` empty the sound has no genre,
    // and only a roll for live::EVERYTHING accepts it.
    bool all = false;
};
using CatTable = std::vector<CatRule>;

// The first matching row wins and an empty `cats` matches at once, so the catch-all must stay last
// in its table: rows after it would never be reached. The result points into the table, which has
// to outlive it.
const CatRule* rule_of(const CatTable& table, std::string_view cat) {
    for (const CatRule& r : table) {
        if (r.cats.empty()) return &r;
        for (const char* c : r.cats)
            if (cat == c) return &r;
    }
    return nullptr;
}

const CatTable BASS_CATS = {
    {{"Pick", "Rock"}, Role::Bass, {"Rock", "Pop"}},
    {{"Slap"}, Role::Bass, {"Funk & Soul", "Pop"}},
    {{"Finger"}, Role::Bass, {"Funk & Soul", "Pop", "Rock", "Jazz", "Lo-Fi"}},
    {{"Modern"}, Role::Bass, {"Pop", "House", "Funk & Soul"}},
    {{"Vintage"}, Role::Bass, {"Funk & Soul", "Lo-Fi", "Jazz", "Hip-Hop"}},
    {{"Fretless"}, Role::Bass, {"Jazz", "Ambient", "Funk & Soul"}},
    {{}, Role::Bass, {}, true},
};
const CatTable KEYS_CATS = {
    {{"Clav"}, Role::Keys, {"Funk & Soul", "Rock"}},
    {{"Grand"}, Role::Keys, {"Pop", "Jazz", "Cinematic", "Rock", "Ambient"}},
    {{"Bells"}, Role::Keys, {"Ambient", "Cinematic", "Pop", "Lo-Fi"}},
    {{"Upright"}, Role::Keys, {"Jazz", "Rock", "Lo-Fi", "Pop"}},
    {{"Tine EP"}, Role::Keys, {"Funk & Soul", "Jazz", "Lo-Fi", "Hip-Hop", "Pop", "House"}},
    {{"Reed EP"}, Role::Keys, {"Funk & Soul", "Jazz", "Rock", "Lo-Fi"}},
    {{}, Role::Keys, {}, true},
};
// Only Lead and Crunch carry a role here. The other guitar categories are reached by rolling any
// sound: a Rhythm entry can come up for Role::Any with Rock, but not for Role::Lead with Rock.
const CatTable GUITAR_CATS = {
    {{"Lead", "Crunch"}, Role::Lead, {"Rock", "Pop"}},
    {{"Rhythm"}, std::nullopt, {"Rock", "Pop"}},
    {{"Jazz"}, std::nullopt, {"Jazz", "Lo-Fi"}},
    {{"Funk"}, std::nullopt, {"Funk & Soul", "Pop", "House"}},
    {{"Clean"}, std::nullopt, {"Pop", "Funk & Soul", "Rock", "Lo-Fi"}},
    {{"Ambient"}, std::nullopt, {"Ambient", "Cinematic"}},
    {{}, std::nullopt, {}, true},
};
const CatTable AIR_CATS = {
    {{"Reeds"}, Role::Lead, {"Jazz", "Funk & Soul", "Lo-Fi"}},
    {{"Brass"}, Role::Lead, {"Jazz", "Funk & Soul", "Cinematic", "Pop"}},
    {{"Flutes"}, Role::Lead, {"Cinematic", "Jazz", "Ambient", "Lo-Fi"}},
    {{"Ambient"}, Role::Pad, {"Ambient", "Cinematic", "Lo-Fi"}},
    {{"Ensemble"}, Role::Pad, {"Cinematic", "Funk & Soul", "Jazz"}},
    {{"World"}, std::nullopt, {"Ambient", "Cinematic", "Lo-Fi"}},
    {{}, std::nullopt, {}, true},
};
// The catch-all names three genres instead of setting `all`, so an unlisted category stays a pad
// for Ambient, Cinematic or Experimental rolls.
const CatTable SKYRELL_CATS = {
    {{"Ice Bells"}, Role::Poly, {"Ambient", "Cinematic", "Experimental"}},
    {{"Cabin Keys"}, Role::Keys, {"Ambient", "Lo-Fi", "Cinematic"}},
    {{"Starfields"}, Role::Pad, {"Ambient", "Synthwave", "Cinematic"}},
    {{}, Role::Pad, {"Ambient", "Cinematic", "Experimental"}},
};
// Categories compare whole, so "Hard Leads" and "Leads" are separate rows and their order does not
// matter. Only the catch-all depends on its place.
const CatTable RINGMOSS_CATS = {
    {{"Pads"}, Role::Pad, {"Pop", "Synthwave", "House", "Cinematic"}},
    {{"Keys"}, Role::Keys, {"Pop", "Synthwave", "House", "Cinematic"}},
    {{"Basses"}, Role::Bass, {"Techno", "House", "Experimental", "Pop"}},
    {{"Hard Leads"}, Role::Lead, {"Techno", "House", "Experimental", "Pop"}},
    {{"Leads", "Festival"}, Role::Lead, {"Pop", "House", "Techno", "Synthwave"}},
    {{"Arps", "Stabs", "Party", "Plucks", "Anthems"}, Role::Poly, {"Pop", "House", "Techno", "Synthwave"}},
    {{}, std::nullopt, {"Pop", "House", "Techno", "Synthwave"}},
};
// The catch-all gives the role but no genres, so a preset of an unlisted genre turns up only when
// the roll is for live::EVERYTHING. KIT_CATS differs: its last row grants all fourteen.
const CatTable BRISKBEAT_CATS = {
    {{"808"}, Role::Briskbeat, {"Hip-Hop", "Trap", "Synthwave", "Pop"}},
    {{"909"}, Role::Briskbeat, {"House", "Techno"}},
    {{"Trap"}, Role::Briskbeat, {"Trap", "Hip-Hop"}},
    {{"House"}, Role::Briskbeat, {"House", "Pop"}},
    {{"Lo-Fi"}, Role::Briskbeat, {"Lo-Fi", "Hip-Hop"}},
    {{"Techno"}, Role::Briskbeat, {"Techno"}},
    {{"Glitch"}, Role::Briskbeat, {"Experimental"}},
    {{"Hip-Hop"}, Role::Briskbeat, {"Hip-Hop", "Lo-Fi"}},
    {{"Electro"}, Role::Briskbeat, {"Synthwave", "Techno", "Hip-Hop"}},
    {{"Minimal"}, Role::Briskbeat, {"Techno", "House"}},
    {{"Synthwave"}, Role::Briskbeat, {"Synthwave", "Pop"}},
    {{"Cinematic"}, Role::Briskbeat, {"Cinematic"}},
    {{"Industrial"}, Role::Briskbeat, {"Techno", "Experimental", "Rock"}},
    {{"Breaks & DnB"}, Role::Briskbeat, {"Drum & Bass"}},
    {{"Experimental"}, Role::Briskbeat, {"Experimental", "Ambient"}},
    {{"World Percussion"}, Role::Briskbeat, {"Funk & Soul", "Pop", "Ambient"}},
    {{}, Role::Briskbeat, {}},
};
const CatTable KIT_CATS = {
    {{"Trap", "Crunk", "Sub & 808", "Bass Hits", "Dirty South"}, Role::Padmora, {"Trap", "Hip-Hop"}},
    {{"Lo-Fi"}, Role::Padmora, {"Lo-Fi", "Hip-Hop"}},
    {{"8-Bit"}, Role::Padmora, {"Experimental", "Synthwave"}},
    {{"Hybrid"}, Role::Padmora, {"Pop", "Cinematic", "Trap"}},
    {{"Beatbox", "Boom Bap", "East Coast", "West Coast", "Vinyl & Scratch", "Vocals & Shouts"},
     Role::Padmora,
     {"Hip-Hop", "Lo-Fi"}},
    {{"Cymbals"}, Role::Padmora, {"Rock", "Jazz"}},
    {{"Sound FX", "FX & Stabs"}, Role::Padmora, {"Experimental", "Cinematic"}},
    {{"Live Room", "Live / Acoustic"}, Role::Padmora, {"Rock", "Funk & Soul", "Jazz", "Pop"}},
    {{"Distorted"}, Role::Padmora, {"Experimental", "Techno", "Rock"}},
    {{"Percussion", "Hand Percussion"}, Role::Padmora, {"Funk & Soul", "Pop", "House", "Jazz"}},
    {{"Drum & Bass"}, Role::Padmora, {"Drum & Bass"}},
    {{"Club & House"}, Role::Padmora, {"House", "Techno", "Pop"}},
    {{"Heavy Hitters"}, Role::Padmora, {"Hip-Hop", "Rock", "Cinematic", "Trap"}},
    {{"R&B / Slow Jams"}, Role::Padmora, {"Funk & Soul", "Pop", "Hip-Hop"}},
    {{"Orchestral Hits"}, Role::Padmora, {"Cinematic"}},
    {{"Vintage Machines"}, Role::Padmora, {"Synthwave", "House", "Funk & Soul", "Pop", "Hip-Hop"}},
    {{}, Role::Padmora, {}, true},
};

// A sound of a source whose category decides role and genres.
Sound by_category(const CatTable& table, std::string_view cat, Pick pick, std::string name, const char* kind) {
    // Roles and genres start empty and are filled from the matching row. With BASS_CATS and "Pick"
    // the sound ends with the role Bass and the genres Rock and Pop; with an unlisted category it
    // is Bass with all fourteen.
    Sound s{std::move(pick), std::move(name), {}, {}, kind};
    if (const CatRule* r = rule_of(table, cat)) {
        if (r->role) s.roles.push_back(*r->role);
        if (r->all) s.genres = all_fourteen();
        else add(s.genres, r->genres);
    }
    return s;
}

template <class Lib>
std::optional<instrument::Instrument> from_library(Lib& lib, const std::string& key) {
    auto p = lib.find(key);
    if (!p) return std::nullopt;
    return instrument::Instrument::of(std::move(*p));
}

// The user sound library `User()` of one kind: its entries, and the record
// of one of them.
template <auto User>
std::shared_ptr<const patchlib::Lib> library_at() {
    // The shared pointer lets a caller hold the library while it walks the entries.
    return User().library();
}
template <auto User>
std::optional<instrument::Instrument> load_at(const std::string& key) {
    return from_library(User(), key);
}
// The name in files of the kind whose records the library keeps.
template <auto User>
const char* kind_at() {
    using Record = typename std::remove_cvref_t<decltype(*User().find(std::string_view()))>;
    // The record type is read inside decltype, which is never evaluated, so no library lookup
    // happens here. The kind name thus follows from what find() yields and needs no separate list.
    return instrument::kind_of<Record>().name;
}

// The instruments whose user sound libraries the quick sounds roll: each
// library's category table, entries and records.
struct LibSource {
    // Plain function pointers hide the different record type of each library, so all of them fit
    // one array. The category table is held by address and must have static lifetime.
    const char* (*kind)();
    const CatTable* cats;
    std::shared_ptr<const patchlib::Lib> (*library)();
    std::optional<instrument::Instrument> (*load)(const std::string& key);
};
template <auto User>
constexpr LibSource lib_source(const CatTable& cats) {
    return {kind_at<User>, &cats, library_at<User>, load_at<User>};
}
// The position in this array is the N of add_library<N>, and it also sets the order of the library
// sounds in the table. A new library needs only a category table and an entry here.
const LibSource LIBS[] = {
    lib_source<briskbass_presets::user>(BASS_CATS),   lib_source<briskkeys_presets::user>(KEYS_CATS),
    lib_source<briskguitar_presets::user>(GUITAR_CATS), lib_source<briskair_presets::user>(AIR_CATS),
    lib_source<skyrell_presets::user>(SKYRELL_CATS),  lib_source<ringmoss_presets::user>(RINGMOSS_CATS),
};
const LibSource* lib_of(std::string_view kind) {
    for (const LibSource& l : LIBS)
        if (kind == l.kind()) return &l;
    return nullptr;
}

std::optional<instrument::Instrument> load_ferrovox(const std::string& key) {
    const auto p = fvx_patches::find(key);
    if (!p) return std::nullopt;
    return instrument::Instrument::of(fvx_patches::loaded(*p));
}
// Compares params.preset, the same field briskbeat_sound() stores as the key. Changing one without
// the other would make every Briskbeat roll fail to load.
std::optional<instrument::Instrument> load_briskbeat(const std::string& key) {
    for (const auto& p : briskbeat_presets::presets())
        if (p.params.preset == key) return instrument::Instrument::of(p.params);
    return std::nullopt;
}
// A kit's sound loads as an empty kit: the roll names it and its samples
// load after the roll lands.
std::optional<instrument::Instrument> load_kit(const std::string&) {
    return instrument::Instrument::of(sampler::KitParams::defaults());
}
// A patch whose category ferrovox_sound() does not know yields nothing and is left out.
void add_ferrovox(std::vector<Sound>& t) {
    // the built-in patches only (a user's patch has no role): no wait for the user folder's read
    for (const fvx_patches::Patch& p : fvx_patches::factory())
        if (auto s = ferrovox_sound(p)) t.push_back(std::move(*s));
}
// The index is a template argument because Source::add is a bare function pointer and cannot carry
// a captured LibSource.
template <std::size_t N>
void add_library(std::vector<Sound>& t) {
    const LibSource& l = LIBS[N];
    // A null library adds nothing. Holding `lib` for the whole loop keeps its entries alive while
    // they are read.
    if (const auto lib = l.library())
        for (const patchlib::Entry& e : lib->entries)
            if (auto s = library_sound(l.kind(), e)) t.push_back(std::move(*s));
}
void add_briskbeat(std::vector<Sound>& t) {
    for (const auto& p : briskbeat_presets::presets()) t.push_back(briskbeat_sound(p));
}
void add_kits(std::vector<Sound>& t) {
    for (const auto& k : kit_presets::library()) t.push_back(kit_sound(k));
}

// Every source of quick sounds, one row per instrument kind, in table
// order: its sounds, how one of them loads, and whether a roll for any
// sound may choose it (the drum kits never: they have their own roles).
struct Source {
    const char* (*kind)();
    void (*add)(std::vector<Sound>&);
    std::optional<instrument::Instrument> (*load)(const std::string& key);
    bool any;
    // a sound that loads as an empty kit, named and filled by the roll
    bool kit = false;
};
// Expands the index sequence into one row per entry of LIBS, so the rows follow that array when it
// grows. All of them are open to a roll for any sound.
template <std::size_t... N>
std::array<Source, sizeof...(N)> library_rows(std::index_sequence<N...>) {
    return {Source{LIBS[N].kind, add_library<N>, LIBS[N].load, true}...};
}
const char* ferrovox_name() { return synth::ferrovox_kind.name; }
const char* briskbeat_name() { return briskbeat::briskbeat_kind.name; }
const char* padmora_name() { return sampler::padmora_kind.name; }
// Built on the first call and then shared; initialisation of a local static is thread-safe. The
// order is Ferrovox, the libraries, Briskbeat, then Padmora, and sounds() fills its table in that
// order.
const std::vector<Source>& sources() {
    static const std::vector<Source> rows = [] {
        std::vector<Source> out{{ferrovox_name, add_ferrovox, load_ferrovox, true}};
        for (const Source& r : library_rows(std::make_index_sequence<std::size(LIBS)>())) out.push_back(r);
        out.push_back({briskbeat_name, add_briskbeat, load_briskbeat, false});
        out.push_back({padmora_name, add_kits, load_kit, false, true});
        return out;
    }();
    return rows;
}
// Returns null for a kind with no row; callers must test for that before using it.
const Source* source_of(std::string_view kind) {
    for (const Source& r : sources())
        if (kind == r.kind()) return &r;
    return nullptr;
}

// Takes the first patch whose stored dice value equals the role. A null result means that no patch
// carries this role yet.
const live::LivePatch* role_patch(const live::LiveSet& s, Role role) {
    for (auto& p : s.patches)
        if (p.dice == role.v) return &p;
    return nullptr;
}

// A plain process-wide value: only the GUI thread draws.
std::uint64_t g_state = 0;

}  // namespace

// ------------------------------------------------------------ roles and genres

std::optional<Role> Role::from_key(std::string_view key) {
    // The match is exact and case-sensitive: "briskbeat" is found at index 5 and gives the role of
    // value 5, while "Briskbeat" gives nothing.
    for (std::size_t i = 0; i < ROLE_COUNT; ++i)
        if (key == KEYS[i]) return Role(Value(i));
    return std::nullopt;
}
// Turns a stored number back into a role. Anything from ROLE_COUNT upwards is refused, because
// key() and label() index their arrays with the value unchecked.
std::optional<Role> Role::of(std::optional<std::uint8_t> stored) {
    if (!stored || *stored >= ROLE_COUNT) return std::nullopt;
    return Role(Value(*stored));
}
const char* Role::key() const { return KEYS[v]; }
const char* Role::label() const { return LABELS[v]; }
std::string Role::lowered() const { return ascii_lower(label()); }
// Steps through the palette three entries at a time from entry 1: values 0, 1 and 2 ask for
// entries 1, 4 and 7, and the modulo wraps larger numbers into the palette.
model::Colour Role::colour() const { return live::PALETTE[(3 * std::size_t(v) + 1) % live::PALETTE.size()]; }


// ------------------------------------------------------------ the table

std::optional<Sound> ferrovox_sound(const fvx_patches::Patch& p) {
    // "FX & Texture" is listed without a role on purpose of the lookup below: it is kept for rolls
    // of any sound, whereas a category absent from this list drops the patch altogether.
    static const std::vector<std::pair<const char*, std::optional<Role>>> roles = {
        {"Bass", Role::Bass},           {"Lead", Role::Lead},           {"Keys", Role::Keys},
        {"Poly", Role::Poly},           {"Pluck", Role::Poly},          {"Bell & FM", Role::Poly},
        {"Pad", Role::Pad},             {"Strings & Brass", Role::Pad}, {"FX & Texture", std::nullopt},
    };
    const auto it = std::find_if(roles.begin(), roles.end(), [&](const auto& r) { return p.category == r.first; });
    if (it == roles.end()) return std::nullopt;
    Sound s{{synth::ferrovox_kind.name, p.key}, p.name, {}, {}, synth::ferrovox_kind.name};
    if (it->second) s.roles.push_back(*it->second);
    // Name rules run first, then tags, and add() drops repeats. "Dusty 808" meets the 808 rule
    // (Trap, Hip-Hop) and then the dusty rule, which adds only Lo-Fi. A "warm" tag would then add
    // Synthwave, Funk & Soul and House.
    const std::string name = ascii_lower(p.name);
    for (const NameRule& r : NAME_RULES)
        if (std::any_of(r.words.begin(), r.words.end(), [&](const char* w) { return name.find(w) != std::string::npos; }))
            add(s.genres, r.genres);
    for (const char* tag : p.tags)
        for (const TagRule& r : TAG_RULES)
            if (std::string_view(tag) == r.tag) add(s.genres, r.genres);
    // Reached when neither name nor tags matched. Without it the patch would fit no named genre.
    // Rock, Jazz and Funk & Soul are not in this list, so a patch needs a rule to get those.
    if (s.genres.empty())
        add(s.genres, {"Hip-Hop", "Trap", "House", "Techno", "Drum & Bass", "Lo-Fi", "Synthwave", "Pop", "Ambient",
                       "Cinematic", "Experimental"});
    return s;
}

std::optional<Sound> library_sound(std::string_view kind, const patchlib::Entry& e) {
    const LibSource* lib = lib_of(kind);
    // No category table lists "Favourites", so without this test such entries would fall to the
    // catch-all row and join the table.
    if (!lib || e.category == "Favourites") return std::nullopt;
    return by_category(*lib->cats, e.category, {lib->kind(), e.key}, e.name, lib->kind());
}

Sound briskbeat_sound(const briskbeat_presets::Preset& p) {
    return by_category(BRISKBEAT_CATS, p.genre, {briskbeat::briskbeat_kind.name, p.params.preset}, p.name, briskbeat::briskbeat_kind.name);
}

// The key is built from category and name together. roll() builds the same key for each kit to
// find the chosen one again, so both must keep using kit_key().
Sound kit_sound(const kit_presets::KitPreset& k) {
    return by_category(KIT_CATS, k.category, {sampler::padmora_kind.name, patchlib::kit_key(k.category, k.name)}, k.name, sampler::padmora_kind.name);
}

// Each thread builds its own table on its first call and keeps it, so the returned reference stays
// valid for the life of that thread. Library entries are those present at that first call.
const std::vector<Sound>& sounds() {
    thread_local std::optional<std::vector<Sound>> table;
    if (table) return *table;
    std::vector<Sound> t;
    for (const Source& r : sources()) r.add(t);
    // Stored only once complete: if a source throws while filling `t`, `table` stays empty and the
    // next call starts again.
    table = std::move(t);
    return *table;
}

std::vector<Sound> candidates(const std::vector<Sound>& table, Role role, std::string_view genre) {
    std::vector<Sound> out;
    // Skips the genre test entirely, which also lets through sounds that have no genres.
    const bool every = genre == live::EVERYTHING;
    for (const Sound& s : table) {
        // A roll for Role::Any ignores the sound's own roles and asks only whether its source
        // permits it. This admits sounds without a role and keeps out Briskbeat and Padmora.
        const Source* from = source_of(s.pick.kind);
        const bool fits = role == Role::Any ? from && from->any
                                            : std::find(s.roles.begin(), s.roles.end(), role) != s.roles.end();
        if (!fits) continue;
        if (!every && std::none_of(s.genres.begin(), s.genres.end(), [&](const char* g) { return genre == g; })) continue;
        out.push_back(s);
    }
    return out;
}

// Gives nothing both for a kind without a source and for a key its loader does not find.
std::optional<instrument::Instrument> load(const Pick& pick) {
    const Source* from = source_of(pick.kind);
    return from ? from->load(pick.key) : std::nullopt;
}

// ------------------------------------------------------------ the random choice

std::uint64_t& random_state() { return g_state; }

// Returns a number from 0 to n - 1; n = 0 is treated as 1 and gives 0. Callers must still check
// for an empty list before indexing with the result.
std::size_t draw(std::size_t n) {
    std::uint64_t& x = g_state;
    // Zero means not yet seeded, so setting random_state() to 0 makes the next draw seed from the
    // clock. Any other value gives a repeatable sequence.
    if (x == 0) {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        if (since.count() < 0) {
            // A clock set before the epoch would give a negative count, so a fixed nonzero seed is
            // used instead.
            x = 88172645463325253ull;
        } else {
            const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
            const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
            // Setting the lowest bit keeps the seed from being zero.
            x = (std::uint64_t(secs.count()) * 1000000000ull + std::uint64_t(nanos.count())) | 1u;
        }
    }
    // A xorshift step: zero would stay zero for ever, and a nonzero state never becomes zero. The
    // shifts must run in this order. From state 1 they give 8193, 8257 and 1082269761, so draw(10)
    // returns 1.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return std::size_t(x % std::max<std::size_t>(n, 1));
}

// ------------------------------------------------------------ roll and keep

Rolled roll(app::App& a, Role role, std::string_view genre) {
    std::vector<Sound> cands = candidates(sounds(), role, genre);
    if (cands.empty()) {
        if (role == Role::Any) return {false, "No sounds for " + std::string(genre)};
        return {false, "No " + role.lowered() + " sounds for " + std::string(genre)};
    }
    const live::LiveSet& ls = a.project.live;
    // The id and name are copied out of the live set here, before land_quick() is given the
    // session. The id stays empty when no patch carries the role.
    std::optional<std::uint64_t> patch_id;
    std::string patch_name;
    if (const live::LivePatch* p = role_patch(ls, role)) patch_id = p->id, patch_name = p->name;
    if (cands.size() >= 2) {
        // Pressing again never brings back the sound just rolled while
        // another exists; when every one ends the name, all stay.
        std::vector<Sound> fresh;
        // Compares the end of the name because a rolled patch is named label, dot, sound. A patch
        // called "Bass · Deep Sub" drops "Deep Sub", and also a sound named just "Sub". With a
        // single candidate this step is skipped and it may be rolled again.
        for (const Sound& s : cands)
            if (!patch_name.ends_with(s.name)) fresh.push_back(s);
        if (!fresh.empty()) cands = std::move(fresh);
    }
    const Sound chosen = cands[draw(cands.size())];
    // Loading comes before landing, so a sound that cannot be loaded returns with an error message
    // and land_quick() is never called.
    std::optional<instrument::Instrument> inst = load(chosen.pick);
    if (!inst) return {false, chosen.name + " could not be loaded"};

    // a kit is named at once and its samples load after the roll lands
    std::optional<kit_presets::KitPreset> kit_preset;
    if (const Source* from = source_of(chosen.pick.kind); from && from->kit)
        for (const auto& k : kit_presets::library())
            if (patchlib::kit_key(k.category, k.name) == chosen.pick.key) {
                if (sampler::KitParams* kit = inst->edit<sampler::KitParams>()) {
                    kit->kit = chosen.pick.key;
                    kit->name = k.name;
                    // Copied, and doubles as the sign that samples must be loaded once the track
                    // is known.
                    kit_preset = k;
                }
                break;
            }

    // The sound's name must stay at the end of this text: the next roll for the role relies on it
    // to recognise what was rolled last.
    const std::string text = std::string(role.label()) + " \u00B7 " + chosen.name;
    live::QuickSound q;
    q.role = role.v;
    q.patch = patch_id;
    q.colour = role.colour();
    q.track_name = std::string("Quick ") + role.label();
    q.name = text;
    q.note = std::string(chosen.kind) + " \u00B7 " + (genre == live::EVERYTHING ? std::string("any genre") : std::string(genre));
    q.inst = std::move(*inst);
    // Must come before the kit load, which needs the track id returned here. `q` is moved from and
    // not used again.
    const std::uint64_t track = live::land_quick(a.session, std::move(q));
    if (kit_preset) app::load_kit_preset(a, track, *kit_preset);
    return {true, text + " (" + chosen.kind + ")"};
}

// Uses the genre the project currently shows, as shown_genre() derives it from the stored one.
Rolled roll(app::App& a, Role role) { return roll(a, role, live::shown_genre(a.project.live.genre)); }

Kept keep(app::App& a, std::uint64_t patch) {
    // On success the result holds the id that keep_quick() returned; on failure it holds the id
    // passed in.
    const auto made = live::keep_quick(a.session, patch);
    return made ? Kept{true, *made} : Kept{false, patch};
}

void start_up(app::App& a, std::string_view value) {
    // The environment's bytes: text that is not UTF-8 never reaches the project.
    if (!json::valid_utf8(value)) return;
    const auto colon = value.find(':');
    // Splits at the first colon only. "bass:Techno" gives role key "bass" and genre "Techno";
    // "bass" alone gives the whole text as key and live::EVERYTHING as genre. Any later colon
    // stays in the genre.
    const std::string_view key = value.substr(0, colon);
    const std::string genre = colon == std::string_view::npos ? std::string(live::EVERYTHING) : std::string(value.substr(colon + 1));
    const auto role = Role::from_key(key);
    // Checked before the genre is set, so an unknown role key leaves the session untouched.
    if (!role) return;
    live::set_quick_genre(a.session, genre);
    // The genre is passed on directly and the result is dropped, so a roll that finds nothing at
    // start-up reports nothing here.
    roll(a, *role, genre);
}

}  // namespace dice
