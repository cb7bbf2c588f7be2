// The Ferrovox patch library: the built-in patches (made once per process)
// joined with the user's own patches (JSON files in the Ferrovox preset
// folder, read again on a worker of its own), with tags, favourites,
// search, stepping, and the patch tools morph and mutate.
//
// Everything here runs on the interface thread or a worker; nothing on the
// audio thread. Only `all`, `favourites` and `toggle_favourite` touch the
// disk on the caller's thread; the list, search and lookup use the list last read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/ferrovox/params.hpp"

namespace json {
struct Value;
}

namespace fvx_patches {

// The preset kind word of the Ferrovox synthesizer.
inline constexpr const char* kind = "Ferrovox";
// The favourites file in the preset folder: one patch key per line.
inline constexpr const char* favourites_file = "favourites.txt";

// One library entry. Copies share the parameter record, which never changes
// once the entry is made.
struct Patch {
    std::string key;       // "<category>/<name>", e.g. "Showcase/Belliverse"; user patches "Yours/<name>"
    std::string category;  // a browser category
    std::string name;
    std::vector<const char*> tags;  // tag words, in the order of `tags_of`
    std::optional<std::string> file;  // the user patch file; none for built-in patches
    std::shared_ptr<const synth::SynthParams> params;

    Patch clone() const { return *this; }
};

// The descriptive tag words of a patch, each at most once, in this order:
// "bright", "dark", "warm", "plucky", "pad", "evolving", "aggressive",
// "wide", "mono", "fm", "lo-fi", "spacey", "arp", "expressive".
std::vector<const char*> tags_of(const synth::SynthParams& p);

// The patch with four standard macros (Brightness, Grit, Motion, and Space
// or Body) and two standard routes, unless it already has a linked macro or
// an active modulation slot.
synth::SynthParams with_default_macros(synth::SynthParams p);

// The 607 built-in patches in library order (576 generated, 15 showcase,
// 16 classics), made on first use.
const std::vector<Patch>& factory();

// Every patch: the built-in ones, then the user's (by file name), as last
// read. Never reads the disk: a read of the user's folder is queued on the
// library's worker when the list is older than two seconds or was
// refreshed, and when it brings a different list the last `wake` given is
// called from the worker. Before the first read, the built-in patches only.
std::shared_ptr<const std::vector<Patch>> current(std::function<void()> wake = {});
// The same, waiting for a read of the folder when the list is due for one:
// for callers off the interface thread.
std::vector<Patch> all();
// Forgets the user patches read: the next `current` or `all` reads the folder again.
void refresh();
// A user patch just saved under `name`: listed at once, then the folder read again.
void saved(std::string_view name, const synth::SynthParams& params);
// Deletes a user patch file on the worker; it leaves the list at once.
void remove_user(const std::string& file);
// Waits until every user patch removed has been deleted from the disk (the
// studio closing).
void settle();
// The user's patches in the preset folder, by file name: what the worker
// reads unless `read_with` gave it another reader (tests hold reads so).
// Reads the disk on the caller's thread.
std::vector<Patch> read_folder();
void read_with(std::function<std::vector<Patch>()> reader);

// The browser's categories: "All", "Favourites", "Yours", "Showcase", the
// generated categories (with "Poly" after "Keys") and "Classics".
std::vector<std::string> categories();

// The patches of a category ("All", "Favourites" by the given keys, or a
// category name) whose name, category and tags contain every word of the
// search (case-blind; leading "#" of a word ignored), in library order.
std::vector<Patch> filtered(std::string_view category, std::string_view search,
                            const std::vector<std::string>& favourites);

// The patch with exactly this key; none for an empty or unknown key.
std::optional<Patch> find(std::string_view key);

// True when `p` differs from the patch named by its `patch` key, leaving the
// side-chain source and pad and the key itself out of the comparison. False
// when the key names no patch.
bool edited(const synth::SynthParams& p);

// A copy of the patch's record stamped with its key.
synth::SynthParams loaded(const Patch& patch);

// The patch `step` places away from `key` in `list`, wrapping around; from a
// key not in the list, the last patch for a negative step and the first
// otherwise. None for an empty list.
std::optional<Patch> step(const std::vector<Patch>& list, std::string_view key, std::int32_t step);

// The favourite keys in file order; none when the file is missing.
std::vector<std::string> favourites();

// Adds the key to the favourites, or removes its first occurrence, and
// rewrites the file (through a temporary file). Returns the file system's
// message when the folder or the file cannot be written.
std::optional<std::string> toggle_favourite(std::string_view key);

// A patch between `a` (amount 0) and `b` (amount 1): reals are interpolated,
// whole numbers interpolated and rounded, everything else taken from the
// nearer patch; the key from the nearer patch and the side-chain source and
// pad always from `a`.
synth::SynthParams morph(const synth::SynthParams& a, const synth::SynthParams& b, float amount);

// The tree blend behind `morph`: numbers mixed (integers rounded half away
// from zero, non-finite results null), lists of equal length and objects
// mixed member by member (keys of `a`), anything else taken from `a` below
// 0.5 and from `b` from 0.5 on.
json::Value morph_mix(const json::Value& a, const json::Value& b, double t);

// A random variation of up to thirty sound-shaping fields, each kept inside
// a fixed range; the same record, seed and strength (0 … 1) always give the
// same result.
synth::SynthParams mutate(const synth::SynthParams& p, std::uint64_t seed, float strength);

}  // namespace fvx_patches
