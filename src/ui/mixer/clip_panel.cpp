// The dock's clip page: the fields of one selected clip, the shared gain
// of several, and the lines on the clip's source and place.
#include "ui/mixer/clip_panel.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "ui/arrange/menus.hpp"
#include "ui/imgui_glue.hpp"

namespace mixer {

namespace {

constexpr float LABEL_W = 70;  // the label column; the controls start after it

// Leaves the cursor on the same line, at a fixed x past the label column, so the control it names
// has to be the next thing drawn.
void label(ui::Toolkit& kit, const theme::Theme& t, const std::string& text) {
    const gui::Rgba c = theme::shade(t, 150);
    kit.align_to_frame();
    kit.text(text, 0, &c);
    kit.same_line(LABEL_W + 12);
}

// The result is cut at 47 characters, because snprintf never writes past the buffer.
std::string fixed(double v, int decimals) {
    char b[48];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// The clip's name as typed: it follows the clip until typing starts and is
// kept until the field is left.
struct NameCopy {
    // The clip that `text` belongs to; when another clip is selected the ids differ and the copy
    // is taken afresh.
    std::uint64_t clip = 0;
    std::string text;
    bool editing = false;
};

}  // namespace

std::string clip_source_line(const model::Project& p, const model::Clip& c) {
    // a MIDI clip plays notes, no file
    if (c.is_midi()) return {};
    // An entry that exists but holds a null pointer counts as missing, just like no entry at all.
    const auto it = p.decoded_audio.find(c.source);
    if (it == p.decoded_audio.end() || !it->second) return "Source file missing";
    const model::Audio& au = *it->second;
    const double sr = double(p.sample_rate);
    // The channel count comes from `pcm` when that is set, otherwise from the separate channel
    // vectors; with no channels the length is shown as 0 s.
    const std::size_t channels = au.pcm ? au.pcm->channels : au.channels.size();
    const double frames = channels == 0 ? 0.0 : double(au.frames());
    // Both lengths are divided by the project's rate: at 48000, a clip of 96000 frames in a source
    // of 240000 reads "2.00 s of 5.00 s".
    return au.name + " \u00B7 " + fixed(double(c.len) / sr, 2) + " s of " + fixed(frames / sr, 2) + " s \u00B7 " + std::to_string(channels) + " ch";
}

std::string clip_place_line(const model::Project& p, const model::Clip& c) {
    const double sr = double(p.sample_rate);
    return "Starts at " + fixed(double(c.start) / sr, 3) + " s, offset " + fixed(double(c.offset) / sr, 3) + " s";
}

// Returns the height its content took, or 0 when the area does not show; end_window is called on
// both paths.
float clip_panel(app::App& a, gui::Context& ctx, ui::Toolkit& kit, const theme::Theme& t, const gui::Rect& area) {
    // The width is held to 210..460 whatever the dock offers, so an area 150 wide still gets a
    // panel of 210, reaching past its right edge.
    const gui::Rect r{area.min, {area.min.x + std::clamp(area.width(), 210.0f, 460.0f), area.max.y}};
    if (!kit.begin_area("##mixer-clip-panel", r, theme::grey(t, 1))) {
        kit.end_window();
        return 0;
    }
    const gui::Rgba heading = theme::shade(t, 100), weak = theme::shade(t, 150);
    kit.text("CLIP", 10.5f, &heading);
    const std::set<std::uint64_t> ids(a.selected_clips.begin(), a.selected_clips.end());
    // Filled in track order, not in the order of selection, with pointers into the project's own
    // clips.
    std::vector<const model::Clip*> sel;
    for (const auto& tr : a.project.tracks)
        for (const auto& c : tr.clips)
            if (ids.count(c.id)) sel.push_back(&c);
    auto session = [&](const std::function<void(app::Session&)>& f) { ui::arrange::with_session(a, f); };
    if (sel.empty()) {
        kit.text("Select a clip to edit it.", 0, &weak);
    } else if (sel.size() > 1) {
        kit.text("Several clips selected.", 0, &weak);
        kit.space(6);
        label(kit, t, "Gain, all");
        // The field starts from the first selected clip in track order, even where the others have
        // different gains.
        float gain = sel[0]->gain_db;
        const auto g = kit.drag_float("##clip-gain-all", gain, 0.1f, -48, 24, "%.1f dB", 150);
        if (g.changed) session([&](app::Session& s) { s.set_clip_gain_live(ids, gain); });
        if (g.ended) session([](app::Session& s) { s.end_value_gesture(); });
    } else {
        // A copy, so the fields below keep working from the values this frame began with, even
        // after a session call has edited the clip.
        const model::Clip c = *sel[0];
        const std::set<std::uint64_t> one{c.id};
        NameCopy& name = ctx.data<NameCopy>(gui::Id::root().with("mixer-clip-name"), true);
        // Until typing starts the text is reloaded every frame, so a rename made elsewhere shows
        // up; while typing, only a change of clip replaces it.
        if (name.clip != c.id || !name.editing) name = {c.id, c.name, false};
        label(kit, t, "Name");
        const auto gn = kit.line_field("##clip-name", name.text, 150);
        if (gn.changed) {
            name.editing = true;
            session([&](app::Session& s) { s.rename_clips_live(one, name.text); });
        }
        if (gn.ended) {
            name.editing = false;
            session([](app::Session& s) { s.end_value_gesture(); });
        }
        if (!c.is_midi()) {
            label(kit, t, "Gain");
            float gain = c.gain_db;
            const auto g = kit.drag_float("##clip-gain", gain, 0.1f, -48, 24, "%.1f dB", 150);
            if (g.changed) session([&](app::Session& s) { s.set_clip_gain_live(one, gain); });
            if (g.ended) session([](app::Session& s) { s.end_value_gesture(); });
            // Frames per millisecond, a float because 44100 gives 44.1.
            const float per_ms = float(a.project.sample_rate) / 1000.0f;
            const float len_ms = float(c.len) / per_ms;
            for (const bool in : {true, false}) {
                label(kit, t, in ? "Fade in" : "Fade out");
                float ms = float(in ? c.fade_in : c.fade_out) / per_ms;
                const auto gf = kit.drag_float(in ? "##clip-fade-in" : "##clip-fade-out", ms, 2, 0, len_ms, "%.0f ms", 150);
                if (gf.changed) {
                    // the fade-in up to the clip's length, then the fade-out to what is left
                    const std::int64_t frames = std::clamp<std::int64_t>(std::int64_t(ms * per_ms), 0, c.len);
                    // At a length of 48000 with a fade-in of 30000, dragging the fade-out to 24000
                    // gives 18000. Lengthening the fade-in likewise shortens the fade-out. Capping
                    // the fade-in at the length keeps the upper bound below from going negative,
                    // which std::clamp requires.
                    const std::int64_t fade_in = in ? frames : std::min(c.fade_in, c.len);
                    const std::int64_t fade_out = std::clamp<std::int64_t>(in ? c.fade_out : frames, 0, c.len - fade_in);
                    session([&](app::Session& s) { s.set_clip_fades_live(one, fade_in, fade_out); });
                }
                if (gf.ended) session([](app::Session& s) { s.end_value_gesture(); });
            }
        }
        label(kit, t, "Muted");
        bool muted = c.muted;
        if (kit.checkbox("##clip-muted", muted)) session([&](app::Session& s) { s.set_clips_muted(one, muted); });
        label(kit, t, "Colour");
        std::vector<gui::Rgba> palette;
        // Kept in the order of SWATCH_COLOURS, since the index of the swatch hit is used to look
        // up that table again.
        for (const auto rgb : ui::arrange::SWATCH_COLOURS) palette.push_back(theme::rgb(t, rgb));
        kit.push_spacing({3, 3});
        const int ringed = c.color ? ui::arrange::swatch_index(*c.color) : -1;
        const int hit = kit.swatch_grid("clip-colours", palette, 14, 150, ringed, {255, 255, 255, 255}, {2.0f, 1.5f, 1.5f});
        kit.pop_spacing();
        if (hit >= 0) {
            // The clip gets the table's design colour, not the themed one on screen, so the stored
            // value does not depend on the theme.
            const model::Colour colour = ui::arrange::design(ui::arrange::SWATCH_COLOURS[std::size_t(hit)]);
            session([&](app::Session& s) { s.set_clip_colour(one, colour); });
        }
        kit.space(6);
        const gui::Rgba dim = theme::shade(t, 100);
        if (const std::string source = clip_source_line(a.project, c); !source.empty()) kit.text(source, 10.5f, &dim);
        kit.text(clip_place_line(a.project, c), 10.5f, &dim);
    }
    // Read before end_window, while the panel is still the current window.
    const float used = kit.content_height();
    kit.end_window();
    return used;
}

}  // namespace mixer
