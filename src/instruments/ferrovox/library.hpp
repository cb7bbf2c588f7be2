// The generated factory patches of the Ferrovox synthesizer: one base record
// per category, a small edit and a level offset per patch. Built once per
// process by the patch library; nothing here keeps state or reads files.
//
// Runs where the patch library is first built (the GUI thread); allocates.
#pragma once

#include <cstddef>
#include <vector>

#include "instruments/ferrovox/params.hpp"

namespace synth_library {

// One generated patch: category and name (static texts) and its record.
struct Entry {
    const char* category;
    const char* name;
    synth::SynthParams params;
};

// Category texts by index: 0 Bass, 1 Lead, 2 Pad, 3 Keys, 4 Pluck,
// 5 Bell & FM, 6 Strings & Brass, 7 FX & Texture.
inline constexpr const char* category_names[8] = {"Bass",  "Lead",      "Pad",             "Keys",
                                                  "Pluck", "Bell & FM", "Strings & Brass", "FX & Texture"};
inline constexpr const char* poly_category = "Poly";
inline constexpr std::size_t category_count = 8;

// The base record of a category; an index of 7 or more gives FX & Texture.
synth::SynthParams base(unsigned category);

// Every generated patch, 576 in all: per category (in index order) its
// sixteen first-list patches and then its 48 second-list patches, then the
// 64 Poly patches.
std::vector<Entry> library();

}  // namespace synth_library

namespace synth_library_more {
// The 384 second-list patches, 48 per category in category order.
std::vector<synth_library::Entry> more();
}  // namespace synth_library_more

namespace synth_library_poly {
// The Poly base record.
synth::SynthParams base();
// The 64 Poly patches.
std::vector<synth_library::Entry> poly();
}  // namespace synth_library_poly

