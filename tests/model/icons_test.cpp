// The icon a track shows while it stores none comes from its instrument
// kind's entry in the registry.
#include <gtest/gtest.h>

#include <string_view>

#include "instruments/kinds.hpp"
#include "model/model.hpp"

namespace {

using trackicon::TrackIcon;

TEST(AutomaticIcon, EachKindShowsItsOwnIcon) {
    struct Case {
        std::string_view kind;
        TrackIcon icon;
    };
    static constexpr Case cases[]{
        {"", TrackIcon::Wave},           {"Ferrovox", TrackIcon::Synth},     {"Plyra", TrackIcon::Sampler},
        {"Padmora", TrackIcon::Pads},    {"Kestrin", TrackIcon::Synth},      {"Gear", TrackIcon::Synth},
        {"External", TrackIcon::Synth},  {"Tutora", TrackIcon::Note},        {"AudioUnit", TrackIcon::Note},
        {"Briskbeat", TrackIcon::Drums}, {"BriskBass", TrackIcon::Bass},     {"BriskKeys", TrackIcon::Keys},
        {"BriskGuitar", TrackIcon::Guitar}, {"BriskAir", TrackIcon::Brass},  {"Skyrell", TrackIcon::Synth},
        {"Ringmoss", TrackIcon::Synth},  {"NoSuchKind", TrackIcon::Note},    {"ferrovox", TrackIcon::Note},
    };
    for (const Case& c : cases) EXPECT_EQ(model::automatic_icon(c.kind), c.icon) << c.kind;
    // The table covers every kind, so a new kind shows up here.
    std::size_t known = 0;
    for (const instrument::InstrumentKind* k : instrument::kinds)
        for (const Case& c : cases) known += c.kind == k->name;
    EXPECT_EQ(known, instrument::kinds.size());
}

// A kind's entry names an icon that exists, and one a user may pick.
TEST(AutomaticIcon, EveryKindNamesAPickableIcon) {
    for (const instrument::InstrumentKind* k : instrument::kinds) {
        SCOPED_TRACE(k->name);
        const auto icon = trackicon::named(k->icon);
        ASSERT_TRUE(icon.has_value());
        EXPECT_TRUE(trackicon::pickable(*icon));
    }
}

}  // namespace
