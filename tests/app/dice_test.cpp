// Quick sounds: the table's roles and genres by source, the candidates a
// role and genre find, and rolls and keeps over a headless studio (the
// patch, the track, the undo step, the seeded choice, the failures and the
// start-up switch).
#include <gtest/gtest.h>

#include <sndfile.h>

#include <set>
#include <thread>

#include "app/dice.hpp"
#include "edit/live_cmd.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/padmora/kits.hpp"
#include "instruments/padmora/params.hpp"
#include "live_state.hpp"
#include "null_app.hpp"
#include "signal.hpp"
#include "tone_files.hpp"
#include "support/project_setup.hpp"

namespace {

using livefix::Fresh;

// Copies the pointers into strings, so that a comparison of two lists goes by the text and not by
// the addresses of the literals.
std::vector<std::string> genre_names(const std::vector<const char*>& g) { return {g.begin(), g.end()}; }

// The key is built from category and name before both are moved from; set any later, it would be
// made of emptied strings.
fvx_patches::Patch fvx_patch(std::string category, std::string name, std::vector<const char*> tags = {}) {
    fvx_patches::Patch p;
    p.key = category + "/" + name;
    p.category = std::move(category);
    p.name = std::move(name);
    p.tags = std::move(tags);
    return p;
}

// A seed and the draws it gives, stepped by the documented xorshift.
std::uint64_t xorshift_step(std::uint64_t x) {
    // The stepped value is both the draw and the next state. Zero steps to zero, so a chain
    // started from it would never leave it.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

// Gives the first patch whose dice field names the role, or null. A kept copy has that field empty
// and is passed over. The pointer leads into the project's patch list, so the tests look it up
// again after each roll instead of holding on to it.
const live::LivePatch* rolled_patch(const app::App& a, dice::Role r) {
    for (const auto& p : a.project.live.patches)
        if (p.dice == r.v) return &p;
    return nullptr;
}

}  // namespace

TEST(QuickSounds, RolesKeysAndColours) {
    for (std::size_t i = 0; i < dice::ROLE_COUNT; ++i) {
        const dice::Role r{dice::Role::Value(i)};
        // Key and role must map back to each other, since a role is also looked up from text.
        EXPECT_EQ(dice::Role::from_key(r.key()), r) << r.key();
        // The step of 3 through twelve palette entries gives 1, 4, 7, 10 and then 1 again, so
        // roles four apart share a colour.
        EXPECT_EQ(r.colour(), live::PALETTE[(3 * i + 1) % 12]) << r.label();
    }
    const std::pair<const char*, const char*> labels[] = {{"bass", "Bass"}, {"pad", "Pad"}, {"any", "Any sound"}};
    for (const auto& [key, label] : labels) EXPECT_STREQ(dice::Role::from_key(key)->label(), label);
    EXPECT_NE(dice::Role(dice::Role::Bass), dice::Role(dice::Role::Pad));
    EXPECT_EQ(dice::Role(dice::Role::Bass).colour(), dice::Role(dice::Role::Pad).colour()) << "four colours for eight roles";
    // Keys match exactly: a capital letter, a trailing blank or an added colon is enough to find
    // no role.
    for (const char* bad : {"Bass", "", "bass ", "keys:", "anything"}) EXPECT_FALSE(dice::Role::from_key(bad)) << bad;
    EXPECT_EQ((dice::Role{dice::Role::Pad}.colour()), (model::Colour{236, 132, 52}));
    EXPECT_EQ((dice::Role{dice::Role::Any}.colour()), (model::Colour{226, 84, 150}));
    // Eight is one past the last role, and an index that is absent is taken as no role too.
    EXPECT_FALSE(dice::Role::of(8));
    EXPECT_FALSE(dice::Role::of(std::nullopt));
}

TEST(QuickSounds, FerrovoxGenresFromNameAndTags) {
    // The genres a patch gets when neither its name nor its tags say anything. Three of the
    // fourteen are left out on purpose: Rock, Funk & Soul and Jazz are found through a keyword, a
    // tag or a category. The order counts, as the lists are compared element by element.
    const std::vector<std::string> fallback{"Hip-Hop", "Trap",  "House",   "Techno",    "Drum & Bass", "Lo-Fi",
                                            "Synthwave", "Pop", "Ambient", "Cinematic", "Experimental"};
    struct Case {
        fvx_patches::Patch patch;
        std::optional<dice::Role> role;
        std::vector<std::string> genres;
        const char* what;
    };
    // Each case gives a patch, its expected role and its genres in order. The name's genres come
    // first and the tags add theirs behind, skipping what is already there: "ACID Line" starts
    // with Techno and House, and the tag "dark" brings the list to five.
    const Case cases[] = {
        {fvx_patch("Bass", "Acid Line"), dice::Role::Bass, {"Techno", "House"}, "a keyword of the first rule"},
        {fvx_patch("Bass", "ACID Line", {"dark"}), dice::Role::Bass, {"Techno", "House", "Trap", "Drum & Bass", "Cinematic"},
         "upper case counts; the tag adds, Techno once"},
        {fvx_patch("Lead", "Plain Saw"), dice::Role::Lead, fallback, "no keyword and no listed tag: the eleven"},
        {fvx_patch("Pluck", "Lollipop"), dice::Role::Poly, {"Pop", "House"}, "a keyword inside a longer word"},
        {fvx_patch("Bell & FM", "Chime", {"wide", "warm"}), dice::Role::Poly, {"Lo-Fi", "Synthwave", "Funk & Soul", "Hip-Hop", "House"},
         "an unlisted tag adds nothing"},
        {fvx_patch("Strings & Brass", "Epic Horns", {"evolving", "pad"}), dice::Role::Pad, {"Cinematic", "Ambient"},
         "name rule first, then the tags in their order"},
        {fvx_patch("FX & Texture", "Riser"), std::nullopt, fallback, "a sound without a role"},
    };
    for (const Case& c : cases) {
        const auto s = dice::ferrovox_sound(c.patch);
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(genre_names(s->genres), c.genres) << c.what;
        // A missing role must come out as an empty list of roles, while the sound itself is still
        // returned with its genres.
        EXPECT_EQ(s->roles, c.role ? std::vector<dice::Role>{*c.role} : std::vector<dice::Role>{}) << c.what;
        EXPECT_EQ(s->pick, (dice::Pick{"Ferrovox", c.patch.key})) << c.what;
        EXPECT_STREQ(s->kind, "Ferrovox");
        // The names are compared as string views because the genres are plain character pointers,
        // which would otherwise be compared by address. The check applies to the cases that expect
        // the fallback.
        for (const char* never : {"Rock", "Funk & Soul", "Jazz"})
            if (c.genres == fallback) {
                EXPECT_EQ(std::count(s->genres.begin(), s->genres.end(), std::string_view(never)), 0);
            }
    }
    // This differs from "FX & Texture" above, which has no role but still gives a sound: here
    // there is no result at all.
    EXPECT_FALSE(dice::ferrovox_sound(fvx_patch("Showcase", "Belliverse"))) << "a category outside the nine is left out";
}

TEST(QuickSounds, LibraryKitAndDrumCategories) {
    // Builds a library entry with a key of the form category/name, again before the two strings
    // are moved away.
    const auto entry = [](std::string cat, std::string name) {
        patchlib::Entry e;
        e.key = cat + "/" + name;
        e.category = std::move(cat);
        e.name = std::move(name);
        return e;
    };
    // Only the number of genres and the first of them are held here, enough to tell which row of
    // the category table was used.
    struct Case {
        std::string_view kind;
        const char* category;
        std::optional<dice::Role> role;
        std::size_t genres;
        const char* first;
    };
    // The role follows from kind and category together, so one instrument can serve several roles:
    // BriskGuitar's "Crunch" is a lead while its "Clean" has no role. "Factory" says nothing about
    // style and gets all fourteen genres.
    const Case cases[] = {
        {"BriskBass", "Slap", dice::Role::Bass, 2, "Funk & Soul"},   {"BriskBass", "Factory", dice::Role::Bass, 14, "Hip-Hop"},
        {"BriskKeys", "Tine EP", dice::Role::Keys, 6, "Funk & Soul"}, {"BriskGuitar", "Clean", std::nullopt, 4, "Pop"},
        {"BriskGuitar", "Crunch", dice::Role::Lead, 2, "Rock"},       {"BriskAir", "World", std::nullopt, 3, "Ambient"},
        {"BriskAir", "Ensemble", dice::Role::Pad, 3, "Cinematic"},    {"Skyrell", "Cabin Keys", dice::Role::Keys, 3, "Ambient"},
        {"Skyrell", "Mine", dice::Role::Pad, 3, "Ambient"},           {"Ringmoss", "Anthems", dice::Role::Poly, 4, "Pop"},
        {"Ringmoss", "Other", std::nullopt, 4, "Pop"},          {"Ringmoss", "Hard Leads", dice::Role::Lead, 4, "Techno"},
    };
    for (const Case& c : cases) {
        const auto s = dice::library_sound(c.kind, entry(c.category, "S"));
        ASSERT_TRUE(s) << c.category;
        EXPECT_EQ(s->roles, c.role ? std::vector<dice::Role>{*c.role} : std::vector<dice::Role>{}) << c.category;
        // Stops the test on a wrong count, so that the first element is not read from an empty
        // list below.
        ASSERT_EQ(s->genres.size(), c.genres) << c.category;
        EXPECT_STREQ(s->genres[0], c.first) << c.category;
        EXPECT_EQ(s->pick.kind, c.kind);
        EXPECT_EQ(s->kind, c.kind);
        EXPECT_EQ(s->pick.key, std::string(c.category) + "/S");
    }
    EXPECT_FALSE(dice::library_sound("Skyrell", entry("Favourites", "S"))) << "favourites are skipped";
    EXPECT_STREQ(dice::library_sound("BriskAir", entry("Reeds", "S"))->kind, "BriskAir");

    // A drum preset is kept even when its genre is unknown. Its genre list stays empty, so no
    // search for a named genre can match it, but it still has its role and a key to load it by.
    briskbeat_presets::Preset odd;
    odd.name = "Odd";
    odd.genre = "Polka";
    odd.params.preset = "Polka/Odd";
    const auto drum = dice::briskbeat_sound(odd);
    EXPECT_TRUE(drum.genres.empty()) << "an unlisted category: no genre";
    EXPECT_EQ(drum.roles, std::vector<dice::Role>{dice::Role::Briskbeat});
    EXPECT_EQ(drum.pick, (dice::Pick{"Briskbeat", "Polka/Odd"}));

    // A kit's genres come from its category, and its pick key joins category and name.
    kit_presets::KitPreset kit;
    kit.name = "Dusty";
    kit.category = "Boom Bap";
    const auto k = dice::kit_sound(kit);
    EXPECT_EQ(genre_names(k.genres), (std::vector<std::string>{"Hip-Hop", "Lo-Fi"}));
    EXPECT_EQ(k.pick, (dice::Pick{"Padmora", "Boom Bap/Dusty"}));
    // A user's own kit says nothing about style, so it counts for all fourteen genres, like the
    // "Factory" basses above.
    kit.category = "User";
    EXPECT_EQ(dice::kit_sound(kit).genres.size(), 14u);
}

TEST(QuickSounds, CandidatesByRoleAndGenre) {
    const auto& table = dice::sounds();
    ASSERT_FALSE(table.empty());
    // Compares addresses, not contents: a second call on this thread must hand out the same table.
    // The kit test at the end needs a thread of its own for just this reason.
    EXPECT_EQ(&table, &dice::sounds()) << "built once";
    for (const dice::Sound& s : dice::candidates(table, dice::Role::Any, "Everything"))
        EXPECT_TRUE(s.pick.kind != "Briskbeat" && s.pick.kind != "Padmora") << "Any never yields a drum kit: " << s.name;
    const auto drums = dice::candidates(table, dice::Role::Briskbeat, "Everything");
    // The equal counts show that no preset is dropped for its genre when the search is for
    // Everything.
    EXPECT_EQ(drums.size(), briskbeat_presets::presets().size()) << "Everything finds every Briskbeat kit";
    const auto jazz = dice::candidates(table, dice::Role::Bass, "Jazz");
    ASSERT_FALSE(jazz.empty());
    for (const dice::Sound& s : jazz) {
        EXPECT_NE(std::find(s.genres.begin(), s.genres.end(), std::string_view("Jazz")), s.genres.end()) << s.name;
        // The jazz basses must have Bass as their single role, so a sound of another role that
        // slipped in would show here.
        EXPECT_EQ(s.roles, std::vector<dice::Role>{dice::Role::Bass});
    }
    // sounds without a role are found through Any only
    std::size_t roleless = 0;
    for (const dice::Sound& s : dice::candidates(table, dice::Role::Any, "Everything"))
        if (s.roles.empty()) {
            ++roleless;
            // Goes through the roles except the last one, which is Any, and looks for the same
            // pick in what each of them finds.
            for (std::size_t r = 0; r + 1 < dice::ROLE_COUNT; ++r) {
                const auto c = dice::candidates(table, dice::Role{dice::Role::Value(r)}, "Everything");
                EXPECT_TRUE(std::none_of(c.begin(), c.end(), [&](const dice::Sound& x) { return x.pick == s.pick; })) << s.name;
            }
        }
    // Without this the loop above would pass when no sound lacks a role, having checked nothing.
    EXPECT_GT(roleless, 0u) << "the guitar's clean sounds, the wind's world sounds, Ferrovox FX";

    // the first sound of each instrument loads that instrument
    std::set<std::string_view> tags;
    for (const dice::Sound& s : table) {
        // The insert reports false for a kind already seen, so one sound per kind is loaded and
        // not the whole table.
        if (!tags.insert(s.pick.kind).second) continue;
        const auto inst = dice::load(s.pick);
        ASSERT_TRUE(inst) << s.name;
        EXPECT_EQ(inst->kind(), s.kind) << s.name;
    }
    // The eight are Ferrovox, the six library instruments and Briskbeat. Padmora would be the
    // ninth, once a kit exists.
    EXPECT_EQ(tags.size(), 8u) << "every source but the (empty) kit library";
    // A known kind with an unknown or empty key gives an empty result, not some default
    // instrument.
    EXPECT_FALSE(dice::load({"Ringmoss", "Factory/No Such Sound"}));
    EXPECT_FALSE(dice::load({"Briskbeat", "808/No Such Kit"}));
    EXPECT_FALSE(dice::load({"Ferrovox", ""}));
}

TEST(QuickSounds, DrawsFollowTheXorshiftFromTheSeed) {
    auto& state = dice::random_state();
    // The state is shared by whatever draws in this process, so the test puts back what it found.
    const std::uint64_t saved = state;
    state = 12345;
    std::uint64_t x = 12345;
    for (std::size_t n : {1u, 7u, 100u, 3u}) {
        // The state is stepped first and the draw is then the remainder by n. The state keeps the
        // full value, so the size asked for has no effect on the draws that follow.
        x = xorshift_step(x);
        EXPECT_EQ(dice::draw(n), x % n);
        EXPECT_EQ(state, x);
    }
    // Zero stands for "not seeded yet". It has to be replaced before the first step, as the
    // xorshift would stay at zero and pick the first candidate for ever.
    state = 0;
    dice::draw(5);
    EXPECT_NE(state, 0u) << "seeded from the clock";
    state = saved;
}

TEST(QuickSounds, RollMakesThePatchAndTrackOnceThenReusesThem) {
    Fresh fresh;
    nullapp::Scope scope("dice-roll");
    app::App a(scope.quiet());
    // Set before the roll, so that the expected candidate can be worked out below from the same
    // number.
    dice::random_state() = 99;
    const auto before = a.revision;
    const std::size_t tracks = a.project.tracks.size();

    // the choice is the seed's: the candidate the first draw picks
    const auto cands = dice::candidates(dice::sounds(), dice::Role::Keys, "Jazz");
    // With a single candidate the choice would not depend on the seed and the check would prove
    // nothing.
    ASSERT_GE(cands.size(), 2u);
    // No sound has been rolled yet that would have to be avoided, so the first draw decides alone:
    // one step from 99, modulo the number of candidates.
    const dice::Sound& want = cands[xorshift_step(99) % cands.size()];
    const dice::Rolled first = dice::roll(a, dice::Role::Keys, "Jazz");
    ASSERT_TRUE(first.ok) << first.text;
    EXPECT_EQ(first.text, "Keys \u00B7 " + want.name + " (" + want.kind + ")");
    // Adding the track, loading the instrument and making the patch count as one revision
    // together, so one undo takes the whole roll back.
    EXPECT_EQ(a.revision, before + 1) << "one undo step";
    ASSERT_EQ(a.project.tracks.size(), tracks + 1);
    const model::Track& t = a.project.tracks.back();
    EXPECT_EQ(t.name, "Quick Keys");
    EXPECT_EQ(t.color, dice::Role(dice::Role::Keys).colour());
    ASSERT_TRUE(t.instrument);
    EXPECT_EQ(t.instrument->kind(), want.kind);
    const live::LivePatch* p = rolled_patch(a, dice::Role::Keys);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Keys \u00B7 " + want.name);
    EXPECT_EQ(p->note, std::string(want.kind) + " \u00B7 Jazz");
    EXPECT_EQ(p->color, t.color);
    EXPECT_EQ(p->layers, std::vector<live::Layer>{live::Layer{t.id}});
    EXPECT_FALSE(p->tempo);
    EXPECT_EQ(a.project.live.current, p->id);
    // The ids are copied out because the references above point into lists that later rolls and
    // the deletion below change.
    const std::uint64_t pid = p->id, tid = t.id;

    // again: the same track and patch, never the sound just rolled
    std::set<std::string> seen{want.name};
    for (int i = 0; i < 6; ++i) {
        const std::string last = rolled_patch(a, dice::Role::Keys)->name;
        const dice::Rolled again = dice::roll(a, dice::Role::Keys, "Everything");
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(a.project.tracks.size(), tracks + 1);
        // The loop reads the list's first patch, so a second patch made by mistake must stop the
        // test here.
        ASSERT_EQ(a.project.live.patches.size(), 1u);
        const live::LivePatch& q = a.project.live.patches[0];
        EXPECT_EQ(q.id, pid);
        EXPECT_NE(q.name, last) << "pressing again brings another sound";
        EXPECT_EQ(q.layers.front().track, tid);
        // The last nine bytes are the words "any genre", which the note shows in place of
        // "Everything".
        EXPECT_EQ(q.note.substr(q.note.size() - 9), "any genre");
        seen.insert(q.name);
    }
    // One revision for the first roll and one for each of the six in the loop.
    EXPECT_EQ(a.revision, before + 7);
    // Taken before the poly track is added. From here the count goes up by one for poly, down by
    // one for the deleted keys track and up by one for its replacement, hence the one more
    // expected below.
    const std::size_t made_tracks = a.project.tracks.size();

    // one candidate: it comes back
    const auto only = dice::candidates(dice::sounds(), dice::Role::Poly, "Jazz");
    ASSERT_EQ(only.size(), 1u) << "the one jazz poly sound";
    // The second pass is the one that matters: the sound just rolled is normally ruled out, but
    // here nothing else is left, and the roll must still succeed.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(dice::roll(a, dice::Role::Poly, "Jazz").ok);
        EXPECT_EQ(rolled_patch(a, dice::Role::Poly)->name, "Poly \u00B7 " + only[0].name);
    }
    // The poly rolls have made their own patch current, so this shows a later keys roll taking the
    // selection back.
    ASSERT_TRUE(dice::roll(a, dice::Role::Keys, "Everything").ok);
    EXPECT_EQ(a.project.live.current, pid) << "a roll selects its role's patch";

    // its track deleted: the next roll adds a new one
    setup::project(a).tracks.erase(setup::project(a).tracks.begin() + setup::project(a).track_index(tid));
    ASSERT_TRUE(dice::roll(a, dice::Role::Keys, "Everything").ok);
    EXPECT_EQ(a.project.tracks.size(), made_tracks + 1) << "the poly track, and a new keys track for the deleted one";
    EXPECT_NE(a.project.tracks.back().id, tid);
    // The role's patch must point to the new track. A layer still holding the deleted id would
    // leave it without a sound.
    EXPECT_EQ(rolled_patch(a, dice::Role::Keys)->layers.front().track, a.project.tracks.back().id);
    // a rolled patch deleted: a new patch for the role
    live::delete_patch(a.session, pid);
    // The role is found again through its patch, so once that is deleted the roll has to make one
    // with a new id.
    ASSERT_TRUE(dice::roll(a, dice::Role::Keys, "Everything").ok);
    ASSERT_TRUE(rolled_patch(a, dice::Role::Keys));
    EXPECT_NE(rolled_patch(a, dice::Role::Keys)->id, pid);
}

TEST(QuickSounds, TheSameSeedRollsTheSameSounds) {
    Fresh fresh;
    nullapp::Scope scope("dice-seed");
    std::vector<std::string> runs[2];
    for (auto& run : runs) {
        // Each run gets a new app as well as the seed, since the choice also depends on the sound
        // a role rolled before.
        app::App a(scope.quiet());
        dice::random_state() = 4242;
        for (dice::Role r : {dice::Role::Bass, dice::Role::Lead, dice::Role::Any, dice::Role::Bass, dice::Role::Briskbeat}) run.push_back(dice::roll(a, r, "House").text);
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Entries 0 and 3 are both Bass rolls for House within one run, and the second must avoid the
    // sound of the first.
    EXPECT_NE(runs[0][0], runs[0][3]);
}

TEST(QuickSounds, FailuresChangeNothing) {
    Fresh fresh;
    nullapp::Scope scope("dice-fail");
    app::App a(scope.quiet());
    const auto before = a.revision;
    const auto tracks = a.project.tracks.size();
    // no Padmora kit exists in an empty home and the program's folder has none
    const dice::Rolled none = dice::roll(a, dice::Role::Padmora, "Jazz");
    EXPECT_FALSE(none.ok);
    // The message names the role in small letters. For Any the role is left out, as the "Polka"
    // line shows.
    EXPECT_EQ(none.text, "No padmora sounds for Jazz");
    EXPECT_EQ(dice::roll(a, dice::Role::Briskbeat, "Jazz").text, "No briskbeat sounds for Jazz");
    EXPECT_EQ(dice::roll(a, dice::Role::Any, "Polka").text, "No sounds for Polka");
    // A failed roll must leave no undo step behind, and no track or patch made before the failure
    // was noticed.
    EXPECT_EQ(a.revision, before);
    EXPECT_EQ(a.project.tracks.size(), tracks);
    EXPECT_TRUE(a.project.live.patches.empty());

    // keep refuses what is not a rolled sound with an instrument
    live::LivePatch bare;
    // Ids 499 to 502 cover four cases in turn: no such patch, a patch without layers, a layer
    // whose track 777 does not exist, and a layer on a track that has no instrument.
    bare.id = 500;
    bare.name = "Bass \u00B7 Gone";
    live::LivePatch dangling = bare;
    dangling.id = 501;
    dangling.layers = {live::Layer{777}};
    const auto audio = setup::project(a).add_track();
    live::LivePatch silent = bare;
    silent.id = 502;
    silent.layers = {live::Layer{audio}};
    setup::project(a).live.patches = {bare, dangling, silent};
    // Read after the set-up, so that any difference at the end comes from the calls to keep.
    const auto edits = a.revision;
    for (std::uint64_t id : {499u, 500u, 501u, 502u}) {
        const dice::Kept k = dice::keep(a, id);
        EXPECT_FALSE(k.kept) << id;
        // On refusal the caller gets back the id it passed in, so the result always names a
        // definite id.
        EXPECT_EQ(k.id, id);
    }
    EXPECT_EQ(a.revision, edits);
    EXPECT_EQ(a.project.live.patches.size(), 3u);
}

TEST(QuickSounds, KeepCopiesTheSoundToAPatchOfItsOwn) {
    Fresh fresh;
    nullapp::Scope scope("dice-keep");
    app::App a(scope.quiet());
    dice::random_state() = 7;
    setup::project(a).live.setlists.push_back(live::Setlist{900, "Gig", {}});
    // Makes the new setlist the one shown, which is where a kept patch is expected to be added.
    setup::project(a).live.setlist = 900;
    ASSERT_TRUE(dice::roll(a, dice::Role::Keys, "Everything").ok);
    // A copy by value, taken before the layer is edited below: it serves to compare name, note and
    // colour, while the changed range and transpose are checked against written-out numbers.
    const live::LivePatch rolled = *rolled_patch(a, dice::Role::Keys);
    const std::uint64_t quick = rolled.layers[0].track;
    // Volume, key range and transpose are moved to values of their own, so that the copy has to
    // carry over the mixer and layer settings and not just the instrument.
    setup::project(a).track(quick)->ch.volume_db = -7.5f;
    live::LivePatch& r = setup::project(a).live.patches[0];
    r.layers[0].lo = 36;
    r.layers[0].transpose = -12;
    // Cuts the role and the separator off the front, leaving the bare sound name that the kept
    // patch and its track should bear.
    const std::string sound = rolled.name.substr(std::string("Keys \u00B7 ").size());
    const auto before = a.revision;

    const dice::Kept k = dice::keep(a, rolled.id);
    ASSERT_TRUE(k.kept);
    EXPECT_EQ(a.revision, before + 1);
    const live::LivePatch* made = live::patch(a.project.live, k.id);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, sound);
    // With no role set, the next roll cannot find this patch and overwrite it.
    EXPECT_FALSE(made->dice);
    EXPECT_EQ(made->note, rolled.note);
    EXPECT_EQ(made->color, rolled.color);
    ASSERT_EQ(made->layers.size(), 1u);
    EXPECT_EQ(made->layers[0].lo, 36);
    EXPECT_EQ(made->layers[0].transpose, -12);
    const model::Track* copy = a.project.track(made->layers[0].track);
    ASSERT_TRUE(copy);
    // The copy needs a track of its own: on a shared one the next roll would change the kept sound
    // too.
    EXPECT_NE(copy->id, quick);
    EXPECT_EQ(copy->name, sound);
    EXPECT_EQ(copy->ch.volume_db, -7.5f);
    EXPECT_EQ(copy->color, rolled.color);
    EXPECT_TRUE(copy->instrument == a.project.track(rolled.layers[0].track)->instrument);
    EXPECT_EQ(a.project.live.current, k.id);
    EXPECT_EQ(a.project.live.setlists[0].patches, std::vector<std::uint64_t>{k.id}) << "into the setlist shown";
    EXPECT_EQ(rolled_patch(a, dice::Role::Keys)->name, rolled.name) << "the rolled patch keeps its name";

    // the next roll changes the rolled patch and its track, not the kept copy
    const instrument::Instrument kept_sound = *copy->instrument;
    ASSERT_TRUE(dice::roll(a, dice::Role::Keys, "Everything").ok);
    EXPECT_NE(rolled_patch(a, dice::Role::Keys)->name, rolled.name);
    EXPECT_EQ(live::patch(a.project.live, k.id)->name, sound);
    EXPECT_TRUE(*a.project.track(live::patch(a.project.live, k.id)->layers[0].track)->instrument == kept_sound);

    // a name without the separator is taken whole; a second separator ends it
    live::LivePatch& again = setup::project(a).live.patches[0];
    // The role before the first separator and the text after the second one both go, leaving
    // "Velvet". The list's first patch is still the rolled one, as kept patches are separate
    // entries.
    again.name = "Keys \u00B7 Velvet \u00B7 extra";
    EXPECT_EQ(live::patch(a.project.live, dice::keep(a, again.id).id)->name, "Velvet");
}

TEST(QuickSounds, StartUpRollsOnceWithTheGivenGenre) {
    Fresh fresh;
    nullapp::Scope scope("dice-start");
    struct Case {
        const char* value;
        const char* genre;  // stored afterwards
        const char* note_end;  // of the lead patch; null: none made
    };
    // The value is a role key, optionally followed by a colon and a genre. "Everything" is stored
    // as an empty genre, the same as none given. An unknown role or a byte that is not valid UTF-8
    // makes nothing and stores nothing. That literal is split in two because the hex escape would
    // otherwise swallow the following "c" as another digit.
    const Case cases[] = {
        {"lead:Rock", "Rock", " \u00B7 Rock"},
        {"lead", "", " \u00B7 any genre"},
        {"lead:Everything", "", " \u00B7 any genre"},
        {"nobody:Rock", "", nullptr},
        {"lead:Ro\xFF" "ck", "", nullptr},
    };
    for (const Case& c : cases) {
        // A new app for each value, so that neither a patch nor a genre from the case before can
        // be taken for this one's result.
        app::App a(scope.quiet());
        dice::start_up(a, c.value);
        EXPECT_EQ(a.project.live.genre, c.genre) << c.value;
        const live::LivePatch* p = rolled_patch(a, dice::Role::Lead);
        // Both sides are turned into yes or no: a patch must exist exactly when the case names a
        // note ending.
        ASSERT_EQ(p != nullptr, c.note_end != nullptr) << c.value;
        if (p) {
            EXPECT_TRUE(p->note.ends_with(c.note_end)) << p->note;
            EXPECT_EQ(a.project.live.patches.size(), 1u);
        }
    }
}

// A kit of the user's library rolled for Padmora on a thread of its own (its
// table is built there, after the kit was saved): the track names the kit
// at once, the status says it is loading, and its pads arrive from the worker.
TEST(QuickSounds, PadmoraLoadsTheRolledKit) {
    Fresh fresh;
    nullapp::Scope scope("dice-kit");
    const auto wav = scope.dir / "kick.wav";
    tone_files::write_frames(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, sig::sine(60, 48000, 4800, 0.5));
    sampler::Pad pad;
    pad.name = "Kick";
    // Saving gives either a path or something else in a variant, and the path means the kit was
    // written. The pad is saved under note 36.
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(kit_presets::save_user_kit("Quick Kit", {{36, wav, pad}})));
    // Reads the kit library anew, so that the kit just saved is in it before the table is built.
    kit_presets::refresh();
    app::App a(scope.quiet());
    dice::Rolled r;
    // The table is built once per thread, and this thread may have built its own before the kit
    // existed. The join comes before the result is read, so the two threads never touch it at
    // once.
    std::thread([&] { r = dice::roll(a, dice::Role::Padmora, "Everything"); }).join();
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "Padmora \u00B7 Quick Kit (Padmora)");
    const model::Track& t = a.project.tracks.back();
    const auto* kit = t.instrument->held<sampler::KitParams>();
    ASSERT_TRUE(kit);
    EXPECT_EQ(kit->name, "Quick Kit");
    EXPECT_EQ(kit->kit, patchlib::kit_key(kit_presets::library()[0].category, "Quick Kit"));
    EXPECT_EQ(a.status, "Loading kit Quick Kit\u2026");
    // The pads arrive through update, so waiting alone would not help. The 500 rounds of 2 ms
    // bound the wait at about a second of sleep, and a load that never ends shows as a missing
    // sample below.
    for (int i = 0; i < 500 && a.loading > 0; ++i) {
        a.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Fetched again, since the updates may have replaced the instrument the earlier pointer led
    // to.
    kit = a.project.tracks.back().instrument->held<sampler::KitParams>();
    ASSERT_TRUE(kit);
    EXPECT_TRUE(kit->pads[36].source) << "the pad's sample arrived";
    kit_presets::refresh();
}
