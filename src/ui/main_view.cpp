#include "ui/main_view.hpp"

#include <cmath>
#include <cstdio>

#include "base/tempo.hpp"
#include "ui/browser_view.hpp"

namespace ui {

std::string time_text(const model::Project& p, std::int64_t frame) {
    const double beats = p.tempo_view().beat_at(static_cast<double>(frame));
    const int per_bar = std::max<int>(1, static_cast<int>(p.beats_per_bar));
    const auto whole = static_cast<long long>(std::floor(beats));
    const int ticks = static_cast<int>(std::floor((beats - static_cast<double>(whole)) * 960.0));
    const double secs = static_cast<double>(frame) / std::max<std::uint32_t>(1, p.sample_rate);
    char b[64];
    std::snprintf(b, sizeof b, "%lld.%lld.%03d   %d:%04.1f", whole / per_bar + 1, whole % per_bar + 1, ticks,
                  static_cast<int>(secs / 60), std::fmod(secs, 60.0));
    return b;
}

void main_view(app::App& app, gui::Ui& ui, const theme::Theme& t) {
    const gui::Rect all = ui.max_rect();
    const gui::Painter& p = ui.painter();
    p.rect_filled(all, {}, theme::grey(t, 0));

    // ---- transport bar
    const gui::Rect bar{all.min, {all.max.x, all.min.y + 48}};
    p.rect_filled(bar, {}, theme::grey(t, 2));
    p.line({bar.min.x, bar.max.y - 0.5f}, {bar.max.x, bar.max.y - 0.5f}, {1.0f, theme::grey(t, 11)});
    ui.child(bar.shrink(8), "bar", [&](gui::Ui& b) {
        theme::control_bar_fonts(b.style(), t);
        b.horizontal([&](gui::Ui& row) {
            const bool playing = app.shared->playing.load();
            if (row.button(playing ? "Pause" : "Play").clicked) app.toggle_play();
            if (row.button("Stop").clicked) app.stop();
            row.scope([&](gui::Ui& s) {
                if (app.recording) s.style().widget = theme::rgba(t.alert);
                if (s.button("Record").clicked) app.toggle_record();
            });
            row.scope([&](gui::Ui& s) {
                bool on = app.keyboard_play;
                const auto keys = s.toggle("KEYS", on);
                if (keys.changed) app.keyboard_play = on;
                s.ctx().hover_text(keys,
                                   "Play the selected instrument from the computer keyboard: A\u2013K are the notes, "
                                   "Z/X change octave");
            });
            row.add_space(12);
            row.scope([&](gui::Ui& s) {
                s.style().family = "monospace";
                s.style().text_size = 16;
                const gui::Rect lcd = s.allocate_space({220, 30});
                s.painter().rect_filled(lcd, gui::Corners::same(t.widget_radius), theme::grey(t, 11));
                s.text_at(lcd.min + gui::Vec2{10, 5}, time_text(app.project, app.shared->position.load()),
                          theme::rgba(t.display_override.value_or(t.accent)));
            });
            row.add_space(12);
            row.vertical([&](gui::Ui& col) {
                col.add_space(7);
                if (!app.status.empty()) col.label(app.status);
            });
        });
    });
    ui.child(bar.shrink(8), "bar-right", [&](gui::Ui& b) {
        theme::control_bar_fonts(b.style(), t);
        b.right_to_left([&](gui::Ui& r) {
            r.vertical([&](gui::Ui& col) {
                col.add_space(7);
                const auto out = app.output_device_name();
                if (out) col.weak("Output: " + *out);
                else col.weak(app.output_error.value_or("No audio output"));
            });
        });
    });

    // ---- tracks
    const gui::Rect list{{all.min.x, bar.max.y}, {all.max.x, all.max.y - 24}};
    // the arrangement as the start screen's picture of this song shows it
    app.arrange_rect = {list.min.x, list.min.y, list.max.x, list.max.y};
    ui.child(list.shrink(10), "tracks", [&](gui::Ui& l) {
        if (app.project.tracks.empty()) l.weak("No tracks yet.");
        for (std::size_t i = 0; i < app.project.tracks.size(); ++i) {
            const model::Track& tr = app.project.tracks[i];
            const gui::Rect row = l.allocate_space({l.available().x, 52});
            l.painter().rect_filled(row, gui::Corners::same(t.widget_radius), theme::grey(t, i % 2 ? 3 : 4));
            // a sample dragged out of the browser lands on this track at the marker
            if (auto path = dropped_sample(l, l.interact(l.make_id("drop" + std::to_string(tr.id)), row, gui::Sense::Hover)))
                place_sample(app, *path, i);
            l.painter().rect_filled({row.min, {row.min.x + 5, row.max.y}}, {static_cast<float>(t.widget_radius), 0, 0,
                                                                             static_cast<float>(t.widget_radius)},
                                    gui::Rgba{tr.color[0], tr.color[1], tr.color[2], 255});
            const gui::Rect inner{{row.min.x + 14, row.min.y + 8}, {row.max.x - 8, row.max.y - 4}};
            const std::string key = "track" + std::to_string(tr.id);
            l.child(inner, key, [&](gui::Ui& r) {
                r.horizontal([&](gui::Ui& h) {
                    bool arm = tr.arm;
                    h.scope([&](gui::Ui& s) {
                        s.style().accent = theme::rgba(t.alert);
                        if (s.toggle("R", arm).changed) app.toggle_arm(i, false);
                    });
                    h.vertical([&](gui::Ui& v) {
                        v.add_space(4);
                        v.label(tr.name.empty() ? "Track" : tr.name);
                    });
                });
            });
            l.child({{inner.min.x, row.min.y + 8}, {inner.max.x, row.max.y}}, key + "-right", [&](gui::Ui& r) {
                r.right_to_left([&](gui::Ui& h) {
                    float vol = tr.ch.volume_db;
                    const auto k = h.knob("volume", vol, -60.0f, 6.0f, 0.0f, 36.0f);
                    if (k.changed) {
                        app.project.tracks[i].ch.volume_db = vol;
                        app.commit();
                    }
                    h.vertical([&](gui::Ui& v) {
                        v.add_space(10);
                        char b[32];
                        std::snprintf(b, sizeof b, "%+.1f dB", static_cast<double>(vol));
                        v.weak(b);
                    });
                    h.add_space(16);
                    h.vertical([&](gui::Ui& v) {
                        v.add_space(10);
                        v.weak(tr.instrument ? "Instrument" : "Audio");
                    });
                });
            });
        }
    });

    // ---- status line
    const gui::Rect foot{{all.min.x, all.max.y - 24}, all.max};
    p.rect_filled(foot, {}, theme::grey(t, 1));
    ui.child(foot.shrink(4), "foot", [&](gui::Ui& f) {
        char b[160];
        std::snprintf(b, sizeof b, "%s  \xC2\xB7  %zu tracks  \xC2\xB7  %u Hz  \xC2\xB7  %s", app.project.name.c_str(),
                      app.project.tracks.size(), app.project.sample_rate,
                      app.project_path ? app.project_path->c_str() : "not saved");
        f.weak(b);
    });
    if (app.shared->playing.load()) ui.ctx().request_repaint_after(1.0 / 30.0);
}

void blend_probe(gui::Ui& ui) {
    const gui::Rect all = ui.max_rect();
    ui.painter().rect_filled(all, {}, {0, 0, 0, 255});
    const gui::Rect probe{{all.min.x + 20, all.min.y + 20}, {all.min.x + 220, all.min.y + 120}};
    ui.painter().rect_filled(probe, {}, {255, 255, 255, 128});
    const gui::Rect half{{all.min.x + 240, all.min.y + 20}, {all.min.x + 440, all.min.y + 120}};
    ui.painter().with_opacity(0.5f).rect_filled(half, {}, {255, 0, 0, 255});
}

}  // namespace ui
