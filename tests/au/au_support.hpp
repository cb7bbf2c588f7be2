// Shared by the plug-in host tests: installed plug-ins by URI, records of
// them, and projects that hold them.
// Thread rule: test thread only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "au/au.hpp"
#include "fx/insert.hpp"
#include "instruments/common/instrument.hpp"
#include "model/model.hpp"

namespace hosted {

inline constexpr const char* AMP = "http://plugin.org.uk/swh-plugins/amp";
inline constexpr const char* EQ = "http://gareus.org/oss/lv2/fil4#stereo";
inline constexpr const char* DELAY = "http://gareus.org/oss/lv2/nodelay";
inline constexpr const char* SYNTH = "http://synthv1.sourceforge.net/lv2";

inline void ready() {
    static bool done = [] {
        au::install();
        return true;
    }();
    (void)done;
}

// The catalogue entry of an installed plug-in; none when it is not installed.
inline std::optional<au::Found> find(const std::string& uri) {
    ready();
    for (bool inst : {true, false})
        for (const auto& f : au::installed(inst))
            if (f.uri == uri) return f;
    return std::nullopt;
}

#define TDL_NEED_PLUGIN(uri)                                                        \
    const auto found_plugin = hosted::find(uri);                                    \
    if (!found_plugin) GTEST_SKIP() << "the LV2 plug-in " << (uri) << " is not installed"

inline insert::Fx effect(const au::AuParams& p) {
    return *insert::Fx::kept("AudioUnit", au::to_value(p));
}

inline instrument::Instrument instrument_of(const au::AuParams& p) {
    instrument::Instrument i;
    i.data.kind = "AudioUnit";
    i.data.settings = au::to_value(p);
    return i;
}

// A record of the plug-in whose state holds the given control values.
inline au::AuParams with_controls(const au::Found& f, std::vector<std::pair<std::uint32_t, float>> values) {
    au::AuParams p = au::params_for(f);
    std::string error;
    auto unit = au::AuUnit::make(p, 48000, error);
    EXPECT_TRUE(unit) << error;
    if (!unit) return p;
    for (auto [id, v] : values) unit->set_param(id, v);
    auto state = unit->capture(error);
    EXPECT_TRUE(state) << error;
    p.state = state;
    return p;
}

// Adds an insert of the effect to the first track's channel; its id.
inline std::uint64_t add_insert(model::Project& p, const insert::Fx& fx) {
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = fx;
    p.tracks.front().ch.inserts.push_back(ins);
    return ins.id;
}

}  // namespace hosted
