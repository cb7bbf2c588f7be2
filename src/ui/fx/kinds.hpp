// The effect kinds' GUI entries: what each kind's GUI folder declares once
// (`ui/fx/<family>/kinds.cpp`) beside the engine's entry of the kind: its
// editor, the heading of that editor, the category and subtitle the
// add-effect menu files it under, whether it is a hosted plug-in and what
// the gallery feeds it. The
// one list of the entries is `ui/fx/kinds.cpp`; the editor lookup, the
// editors' frame, the mixer's add-effect menu and the gallery iterate it or
// look a kind up instead of naming kinds.
//
// Any thread may read the entries: they are constants. `Registered` adds
// an entry the list does not name (a test's kind) while the program starts,
// before anything looks a kind up; nothing adds one after that.
#pragma once

#include <span>
#include <string_view>

#include "ui/fx/editors.hpp"

namespace fxui {

struct KindUi {
    // The heading of the kind's editor; `look.kind` is the kind's name in
    // files ("Eq"), as its engine entry names it.
    Look look;
    // The kind's editor; null: the rows of its parameter table, where it has one.
    Editor editor = nullptr;
    // Where the add-effect menu files the kind and what it says it does.
    const char* category = "Other";
    const char* subtitle = "";
    // A hosted plug-in: its settings name the plug-in it runs.
    bool hosted = false;
    // Drawn on a page of its own in the editors' gallery (its editor is too
    // large to sit among the others).
    bool own_gallery_page = false;
    // What the gallery runs through it before drawing its editor: a tone a
    // little sharp of A4 (a tuner or pitch effect) rather than a pulsing
    // chord, for how many seconds (enough to fill its screen's history),
    // and whether its limiter meters are kept every 50 ms as it runs.
    bool gallery_tone = false;
    unsigned gallery_seconds = 1;
    bool gallery_history = false;
};

// Every entry: the list's, then those registered, in the order they were.
std::span<const KindUi* const> kind_uis();
// The entry of the kind of that name in files; null for a name no entry has.
const KindUi* kind_ui(std::string_view kind);

// Whether the kind of that name is a hosted plug-in.
bool hosted(std::string_view kind);

// Adds `entry` to the entries while the program starts: a namespace-scope
// object of this type in the file that defines the entry.
struct Registered {
    explicit Registered(const KindUi& entry);
};

}  // namespace fxui
