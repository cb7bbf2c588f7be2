// The frame the editors of the sound-library instruments share: the library
// bar in one row, then either the library browser (with the shared sound
// menu on the user's sounds) or the instrument's own face, and what the bar,
// browser and menu ask for carried out through the instrument's library:
// load, back to the sound as saved, save and rename, each with its status
// message. The browsing flag is kept per track in the toolkit's memory.
//
// GUI thread only; loading, saving and renaming read and write files inside
// the frame that asks for them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/midi.hpp"

#include "instruments/common/sound_library.hpp"
#include "ui/instruments/library.hpp"
#include "ui/kit/sound_menu.hpp"

namespace instrument_ui {

// What sets one instrument's editor apart.
template <class P>
struct SoundEditor {
    sound_library::Sounds<P>& library;
    std::string_view browsing_key;  // the memory of the browsing flag, with the track id
    std::string_view word;          // "Saved <word> sound …"
    std::span<const char* const> categories;
    std::string_view default_category;
    float browser_height = 380;
    bool (*menu)(gui::Ui&, const patchlib::Entry&, sound_menu::Cell&) = nullptr;
    // Loading or going back replaces the record; this keeps what the track keeps.
    void (*keep)(const P& before, P& loaded) = nullptr;
};

// The part of a key after its last "/".
inline std::string shown_name(const std::string& key) {
    const std::size_t at = key.rfind('/');
    return at == std::string::npos ? key : key.substr(at + 1);
}

template <class P>
void sound_editor(gui::Ui& ui, std::string& status, P& p, std::uint64_t track, bool& committed, const SoundEditor<P>& e,
                  const std::function<void(gui::Ui&)>& face) {
    const std::shared_ptr<const patchlib::Lib> entries = e.library.library();
    gui::Context& ctx = ui.ctx();
    const gui::Id browse_id = gui::Id::root().with(e.browsing_key).with(track);
    bool browse = ctx.data<bool>(browse_id);
    const std::string shown = p.patch.empty() ? std::string("New sound") : shown_name(p.patch);
    LibAct act;
    ui.horizontal([&](gui::Ui& row) {
        act = lib_bar(row, track, *entries, p.patch, shown, !p.patch.empty() && e.library.edited(p), browse, e.categories, shown,
                      e.default_category);
    });
    ui.add_space(6);
    sound_menu::Cell rename;
    if (browse) {
        const LibPick pick = lib_browser(
            ui, track, *entries, p.patch,
            [&e](const std::string& file) {
                e.library.remove(file);
                e.library.refresh();
            },
            std::min(ui.available().x, 1240.0f), e.browser_height,
            [&e, &rename](gui::Ui& m, const patchlib::Entry& entry) { return e.menu && e.menu(m, entry, rename); });
        if (pick.key) act = LibLoad{*pick.key};
        if (pick.close) browse = false;
    }
    ctx.data<bool>(browse_id) = browse;

    auto take = [&](const std::string& key) {
        std::optional<P> found = e.library.find(key);
        if (!found) return false;
        if (e.keep) e.keep(p, *found);
        p = std::move(*found);
        committed = true;
        return true;
    };
    if (const auto* load = std::get_if<LibLoad>(&act)) {
        if (take(load->key)) status = "Loaded " + shown_name(load->key);
    } else if (std::holds_alternative<LibRevert>(act)) {
        take(p.patch);
    } else if (const auto* save = std::get_if<LibSave>(&act)) {
        const sound_library::Result r = e.library.save(save->name, save->category, p);
        if (r) {
            p.patch = r.key;
            committed = true;
            status = "Saved " + std::string(e.word) + " sound " + shown_name(r.key);
        } else {
            status = "Could not save the sound: " + r.error;
        }
    }
    if (rename && sound_menu::apply(e.library.store(), *rename, p.patch, status)) committed = true;
    if (!browse) face(ui);
}

// For the scripted scenes and benchmarks: notes struck at once, as an
// engine's event list holds them.
inline std::vector<midi::Ev> struck(const std::vector<int>& keys) {
    std::vector<midi::Ev> on;
    for (int k : keys) on.push_back({midi::NOTE_ON, std::uint8_t(k), 110, 0, 0.0f, 0});
    return on;
}
// Runs `block(index, left, right, frames)` on silent 256-frame buffers for
// `seconds` at 48 kHz.
template <class F>
void run_blocks(double seconds, F&& block) {
    constexpr std::size_t FRAMES = 256;
    std::vector<float> left(FRAMES), right(FRAMES);
    const auto blocks = std::size_t(seconds * 48000 / FRAMES);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        block(b, left.data(), right.data(), FRAMES);
    }
}
// Draws `draw()` as at the clock time `at`: a scripted picture's fixed moment.
template <class F>
void at_moment(gui::Context& ctx, double at, F&& draw) {
    const double real = ctx.input().time;
    ctx.input_to_take().time = at;
    draw();
    ctx.input_to_take().time = real;
}

}  // namespace instrument_ui
