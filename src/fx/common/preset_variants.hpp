// Built-in effect settings made of base settings, each in a fixed list of
// variations: for every base in order, one preset per variation in order,
// named by the base name, or the base name, a space and the variation's
// suffix; all in the base's category.
//
// GUI thread (the preset lists); allocates.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace preset_variants {

template <class R>
struct Preset {
    std::string category;
    std::string name;
    R settings;
};

template <class R>
struct Variant {
    const char* suffix;  // empty: the base as it is
    void (*change)(R&);
};

// `bases` are (category, name, settings) rows.
template <class R, class Base, std::size_t B, std::size_t V>
std::vector<Preset<R>> expand(const Base (&bases)[B], const Variant<R> (&variants)[V]) {
    std::vector<Preset<R>> out;
    out.reserve(B * V);
    for (const Base& b : bases)
        for (const Variant<R>& v : variants) {
            R r = b.settings;
            if (v.change) v.change(r);
            std::string name = b.name;
            if (*v.suffix) name = name + " " + v.suffix;
            out.push_back({b.category, std::move(name), r});
        }
    return out;
}

}  // namespace preset_variants
