// The registry of effect kinds: each kind's entry agrees with its name, its
// record, its parameter table, its running state and its presets, so that a
// kind added with a slip in its entry shows here.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "fx/dynamics/comp.hpp"
#include "fx/registry.hpp"
#include "fx/space/insert.hpp"

namespace {

constexpr std::uint32_t REGISTRY_RATE = 48000;

TEST(EffectKinds, EachKindIsNamedOnceAndFoundByItsName) {
    const auto kinds = insert::effect_kinds();
    ASSERT_EQ(kinds.size(), insert::kind_names.size());
    ASSERT_EQ(kinds.size(), params_gen::fx_tables().size());
    std::set<std::string_view> names, displays;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const insert::EffectKind* k = kinds[i];
        SCOPED_TRACE(k->name);
        EXPECT_TRUE(names.insert(k->name).second);
        EXPECT_TRUE(displays.insert(k->display).second);
        EXPECT_EQ(insert::effect_kind(k->name), k);
        EXPECT_STREQ(insert::kind_names[i], k->name);
        // The parameter table is the kind's own, listed in the same place.
        ASSERT_NE(k->params, nullptr);
        EXPECT_EQ(k->params->kind, k->name);
        EXPECT_EQ(params_gen::fx_tables()[i].kind, k->name);
        EXPECT_EQ(params_gen::fx_tables()[i].rows.data(), k->params->rows.data());
        // A new insert of a typed kind holds the kind's own record.
        const auto fx = insert::Fx::of_kind(k->name);
        ASSERT_TRUE(fx.has_value());
        EXPECT_EQ(fx->kind(), k->name);
        EXPECT_EQ(fx->name(), k->display);
    }
    EXPECT_EQ(insert::effect_kind("EQ"), nullptr);  // a display name is no kind name
    EXPECT_EQ(insert::effect_kind(""), nullptr);
}

TEST(EffectKinds, TheMenuOffersEveryTypedKindAtAPlaceOfItsOwn) {
    std::set<int> places;
    for (const insert::EffectKind* k : insert::effect_kinds()) {
        SCOPED_TRACE(k->name);
        EXPECT_EQ(k->menu >= 0, insert::is_typed_kind(k->name));
        if (k->menu >= 0) {
            EXPECT_TRUE(places.insert(k->menu).second);
        }
    }
    const auto menu = insert::Fx::all();
    ASSERT_EQ(menu.size(), places.size());
    auto place = places.begin();
    for (const insert::Fx& fx : menu) EXPECT_EQ(insert::effect_kind(fx.kind())->menu, *place++);
}

// The engine routes a side-chain key to the kinds whose entry reads one:
// the compressor alone, which names the track and the pad of its key.
TEST(EffectKinds, OnlyTheCompressorTakesASideChainAndNamesItsKey) {
    for (const insert::EffectKind* k : insert::effect_kinds()) {
        SCOPED_TRACE(k->name);
        EXPECT_EQ(k->side_chain != nullptr, std::string_view(k->name) == "Comp");
    }
    const insert::EffectKind* comp_kind = insert::effect_kind("Comp");
    ASSERT_NE(comp_kind, nullptr);
    ASSERT_NE(comp_kind->side_chain, nullptr);
    insert::Fx fx = *insert::Fx::of_kind("Comp");
    comp::Comp* c = fx.get<comp::Comp>();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(comp_kind->side_chain(fx).source.has_value());
    c->sidechain = 42;
    c->sc_pad = 7;
    const insert::SideChainKey key = comp_kind->side_chain(fx);
    EXPECT_EQ(key.source, std::optional<std::uint64_t>(42));
    EXPECT_EQ(key.pad, std::optional<std::uint8_t>(7));
    // Settings of another kind under the compressor's entry give no key.
    EXPECT_FALSE(comp_kind->side_chain(*insert::Fx::of_kind("Eq")).source.has_value());
}

TEST(EffectKinds, EachTypedKindBuildsItsOwnRunningState) {
    const insert::ImpulseLoader loader = [](const insert::ImpulseSource& s) { return space::load_impulse(s, REGISTRY_RATE); };
    for (const insert::EffectKind* k : insert::effect_kinds()) {
        SCOPED_TRACE(k->name);
        if (!insert::is_typed_kind(k->name)) continue;
        const auto st = insert::build_state(*insert::Fx::of_kind(k->name), REGISTRY_RATE, loader);
        ASSERT_NE(st, nullptr);
        EXPECT_STREQ(st->kind(), k->name);
    }
}

TEST(EffectKinds, EachKindsFactoryPresetsHoldItsOwnSettings) {
    std::size_t kinds_with_presets = 0;
    for (const insert::EffectKind* k : insert::effect_kinds()) {
        SCOPED_TRACE(k->name);
        if (!k->presets) continue;
        ++kinds_with_presets;
        const auto list = k->presets();
        EXPECT_FALSE(list.empty());
        std::set<std::string> seen;
        for (const insert::FactoryPreset& p : list) {
            EXPECT_EQ(p.settings.kind(), k->name) << p.name;
            EXPECT_FALSE(p.category.empty()) << p.name;
            EXPECT_TRUE(seen.insert(p.category + "/" + p.name).second) << p.name;
        }
    }
    EXPECT_GT(kinds_with_presets, 0u);
}

}  // namespace
