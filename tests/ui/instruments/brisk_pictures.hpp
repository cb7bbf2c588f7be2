// What the Brisk editors' pictures draw, read back from the painter's
// calls, shared by the tests of each Brisk family's pictures.
//
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "../gui/harness.hpp"
#include "engine/offline.hpp"
#include "instruments/brisk_air/params.hpp"
#include "instruments/brisk_air/voice.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/brisk_keys/sounds.hpp"
#include "instruments/brisk_keys/voice.hpp"
#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/common/registry.hpp"
#include "null_app.hpp"
#include "ui/instruments/brisk_air/editor.hpp"
#include "ui/instruments/brisk_keys/editor.hpp"
#include "ui/instruments/brisk_strings/editor.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/sound_shell.hpp"
#include "support/project_setup.hpp"

namespace brisk_editors_tests {

using gui::Rect;
using gui::Vec2;

// The painter calls that carry a vertex of exactly this colour within
// `radius` of `at` (anywhere when radius is negative).
inline std::size_t drawn(const gui::RecordingSink& sink, gui::Rgba colour, Vec2 at = {}, float radius = -1) {
    const std::uint32_t want = gui::premultiplied(colour);
    std::size_t n = 0;
    for (const auto& e : sink.entries)
        for (const gui::Vertex& v : e.mesh.vertices)
            if (v.color == want && (radius < 0 || std::hypot(v.pos.x - at.x, v.pos.y - at.y) <= radius)) {
                ++n;
                break;
            }
    return n;
}

constexpr gui::Rgba rgb(std::uint32_t c, std::uint8_t a = 255) {
    return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), a};
}

}  // namespace brisk_editors_tests
