// Factory preset tables of the effects: base presets, each combined with
// every variation of the kind's table (the first variation is unnamed and
// changes nothing, so each base comes first under its own name).
//
// GUI thread (the preset lists); allocates.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace fx_presets {

template <class R>
struct Base {
    const char* category;
    const char* name;
    R settings;
};

template <class R>
struct Variation {
    const char* name;  // empty for the base itself
    void (*change)(R&);
};

template <class R>
struct Expanded {
    std::string category;
    std::string name;
    R settings;
};

// Base by base, variation by variation: "<base>" then "<base> <variation>".
template <class R>
std::vector<Expanded<R>> expand(std::span<const Base<R>> bases, std::span<const Variation<R>> variations) {
    std::vector<Expanded<R>> out;
    out.reserve(bases.size() * variations.size());
    for (const Base<R>& b : bases)
        for (const Variation<R>& v : variations) {
            R r = b.settings;
            v.change(r);
            std::string name = b.name;
            if (*v.name) name = name + " " + v.name;
            out.push_back({b.category, std::move(name), std::move(r)});
        }
    return out;
}

}  // namespace fx_presets
