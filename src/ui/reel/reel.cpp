/*
 * Plays a scripted tour of the app and records it when TDL_REEL names a folder: window images
 * become numbered PNG files, and a text list gives each one's time. The tick function runs once
 * per frame, derives the tour's position from the clock, and applies the matching edits to the
 * app. Images go through a locked queue to a writer thread, so drawing doesn't wait for the disk.
 * The curve functions depend on time alone, while a step counter keeps single actions from
 * repeating. The finish function must run before the program ends, because destroying a thread
 * that was not joined terminates the process.
 */
#include "ui/reel/reel.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "fx/dynamics/comp.hpp"
#include "ui/studio.hpp"

namespace reel {

std::atomic<float> BOTTOM{0.0f};

namespace {

// The frames on their way to the writer.
struct Queue {
    // Guards both `items` and `closed`. A closed queue takes no new frames, but those already in
    // it are still written.
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::pair<std::uint32_t, platform::window::Image>> items;
    bool closed = false;
};

struct State {
    enum class Phase : std::uint8_t { NotStarted, Waiting, Running } phase = Phase::NotStarted;
    double start = 0;
    std::string folder;
    std::vector<std::pair<std::uint32_t, double>> frames;
    std::uint32_t next = 0;
    // Counts the single actions done so far: 1 after the compressor, 2 after the sidechain, 3
    // after the return to the mix. Each one requires the count before it, so none runs twice or
    // out of order.
    int step = 0;
    // Ids rather than pointers, because edits to the project can move or remove tracks and inserts
    // between frames.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> target;  // (track, insert)
    std::shared_ptr<Queue> queue;
    std::thread writer;
};

// Taken before the queue's lock where both are held. The writer uses only the queue's lock, which
// is why finish can wait for it while holding this one.
std::mutex state_lock;
State& state() {
    static State s;
    return s;
}

void write_frames(std::shared_ptr<Queue> q, std::string folder) {
    for (;;) {
        std::pair<std::uint32_t, platform::window::Image> item;
        {
            std::unique_lock hold(q->lock);
            // The condition is tested before sleeping and after each wake-up, so a notification
            // sent early or a spurious wake-up does no harm.
            q->ready.wait(hold, [&] { return q->closed || !q->items.empty(); });
            // Awake with nothing queued can only mean closed, so the remaining frames are written
            // before the thread ends.
            if (q->items.empty()) return;
            item = std::move(q->items.front());
            q->items.pop_front();
        }
        if (const std::string stop = write_frame(folder, item.first, item.second); !stop.empty()) {
            std::fprintf(stderr, "%s\n", stop.c_str());
            return;  // later frames are dropped
        }
    }
}

}  // namespace

// Returns an empty string on success, otherwise the name of the step that failed.
std::string write_frame(const std::string& folder, std::uint32_t number, const platform::window::Image& image) {
    char name[32];
    // Zero padding keeps the files in order when sorted by name: 7 becomes f00007.png.
    std::snprintf(name, sizeof name, "f%05u.png", unsigned(number));
    switch (platform::window::write_png_steps((std::filesystem::path(folder) / name).string(), image)) {
        case platform::window::PngStep::None: return {};
        case platform::window::PngStep::File: return "frame file";
        case platform::window::PngStep::Header: return "png";
        case platform::window::PngStep::Data: return "png data";
    }
    return "png data";
}

namespace {

const model::Track* named(const model::Project& p, std::string_view name) {
    for (const auto& t : p.tracks)
        if (t.name == name) return &t;
    return nullptr;
}

// A copy of the compressor the tour turns, read from the project: the tour
// changes it through the session's live insert edits, as a knob would.
std::optional<insert::Fx> target_fx(const app::App& a, const State& s) {
    if (!s.target) return std::nullopt;
    const model::Track* t = std::as_const(a.project).track(s.target->first);
    if (!t) return std::nullopt;
    // An insert that was removed or now holds another effect gives none, and the tour then skips
    // its edits. This test also lets tick dereference the compressor without checking again.
    for (const auto& ins : t->ch.inserts)
        if (ins.id == s.target->second && ins.fx.get<comp::Comp>()) return ins.fx;
    return std::nullopt;
}

void draw_caption(gui::Ui& ui, const theme::Theme& th, float t, float tour) {
    // The caption fades in once, over the tour's first 0.4 seconds, and not at each change of
    // text. Halfway, at 0.2, the factor is 0.5 and an alpha of 225 becomes 112.
    const float f = smooth(tour / 0.4f);
    const char* text = caption(t);
    const gui::Painter top = ui.painter().with_clip(ui.max_rect());
    const gui::Vec2 measured = studio::measure(ui.ctx(), text, "proportional", 17);
    const gui::Vec2 size{measured.x + 36, measured.y + 20};
    const gui::Rect screen = ui.max_rect();
    const gui::Rect box{{screen.min.x + 24, screen.max.y - 34 - size.y}, {screen.min.x + 24 + size.x, screen.max.y - 34}};
    const auto alpha = [&](float v) { return std::uint8_t(std::clamp(v * f, 0.0f, 255.0f)); };
    top.rect_filled({{box.min.x, box.min.y + 4}, {box.max.x, box.max.y + 4}}, gui::Corners::same(10), {0, 0, 0, alpha(90)});
    top.rect_filled(box, gui::Corners::same(10), {16, 16, 20, alpha(225)});
    top.rect_stroke(box, gui::Corners::same(10), {1.0f, {255, 138, 74, alpha(200)}});
    const studio::Canvas cv{top, ui.ctx(), th};
    studio::text(cv, {box.min.x + 18, box.min.y + 10}, {}, text, "proportional", 17, {255, 255, 255, alpha(255)});
}

}  // namespace

// Eases from 0 to 1 with no slope at either end. The clamp makes the curves below hold their
// values before and after their span.
float smooth(float x) {
    const float y = std::clamp(x, 0.0f, 1.0f);
    return y * y * (3 - 2 * y);
}

// Stays at 440 until 4 s, reaches 620 at 5.6 s, starts down at 5.9 s and rests at 500 from 7.4 s.
float dock_height(float t) { return 440 + 180 * smooth((t - 4) / 1.6f) - 120 * smooth((t - 5.9f) / 1.5f); }

const char* caption(float t) {
    if (t < 4) return "Arrange and mix while the song plays";
    if (t < 7.6f) return "Resize the mixer";
    if (t < 9) return "Add a compressor to the lead";
    if (t < 12.4f) return "Set the threshold and the ratio";
    if (t < 15.8f) return "Sidechain it from the drums";
    return "Back to the mix";
}

// Goes from -6 to -28 between 9 and 11 s, and the ratio from 2 to 6 between 10 and 12 s. Both end
// before tick stops applying them at 12.4 s, so the final values are reached.
float threshold_at(float t) { return -6 - 22 * smooth((t - 9) / 2); }
float ratio_at(float t) { return 2 + 4 * smooth((t - 10) / 2); }
float key_hpf_at(float t) { return 120 * smooth((t - 13) / 2); }

Step tick(app::App& a, gui::Ui& ui, const theme::Theme& th, double now, std::vector<platform::window::Image>& shots) {
    Step out;
    const char* folder = std::getenv("TDL_REEL");
    if (!folder) return out;
    const std::lock_guard hold(state_lock);
    State& s = state();
    if (s.phase == State::Phase::NotStarted) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        s.folder = folder;
        s.queue = std::make_shared<Queue>();
        s.writer = std::thread(write_frames, s.queue, s.folder);
        s.phase = State::Phase::Waiting;
        s.frames.clear();
        s.next = 0;
        BOTTOM = 440;
        a.dock_open = true;
        a.dock_view = 0;
    }
    ui.ctx().request_repaint();
    if (s.phase == State::Phase::Waiting) {
        // The tour's clock starts only once `now` reaches 1.5; times in the script count from that
        // frame.
        if (now < 1.5) return out;
        s.phase = State::Phase::Running;
        s.start = now;
        a.toggle_play();
    }
    const double t = now - s.start;
    const float tf = float(t);
    // Images that arrive in one call share its time but get separate numbers, the same in the list
    // and in the file names.
    for (auto& img : shots) {
        s.frames.emplace_back(s.next, t);
        {
            const std::lock_guard q(s.queue->lock);
            s.queue->items.emplace_back(s.next, std::move(img));
        }
        s.queue->ready.notify_one();
        ++s.next;
    }
    shots.clear();
    out.want_shot = true;

    const model::Track* lead = named(a.project, "Lead");
    if (!lead && a.project.tracks.size() >= 4) lead = &a.project.tracks[3];
    const model::Track* drums = named(a.project, "Drums");
    // Ids are taken here because the pointers into the track list may not outlive the insert added
    // below.
    const std::optional<std::uint64_t> lead_id = lead ? std::optional(lead->id) : std::nullopt;
    const std::optional<std::uint64_t> drums_id = drums ? std::optional(drums->id) : std::nullopt;

    if (a.dock_view == 0) BOTTOM = dock_height(tf);
    if (t >= 8 && s.step == 0) {
        // Advanced before the attempt, so a failure is not retried each frame. Without a target,
        // steps 2 and 3 never come, but the recording still ends at 19 s.
        s.step = 1;
        if (auto fx = insert::Fx::by_name("Compressor"); fx && lead_id) {
            a.add_insert(model::NodeTrack{*lead_id}, *fx);
            if (const model::Track* l = a.project.track(*lead_id); l && !l->ch.inserts.empty())
                s.target = {{*lead_id, l->ch.inserts.back().id}};
        }
        a.dock_open = true;
        BOTTOM = 560;
    }
    if (std::optional<insert::Fx> fx = target_fx(a, s)) {
        // A reference into the local copy: a change reaches the project only through
        // set_insert_live.
        comp::Comp& c = *fx->get<comp::Comp>();
        const std::uint64_t insert = s.target->second;
        if (t >= 9 && t < 12.4) {
            c.threshold_db = threshold_at(tf);
            c.ratio = ratio_at(tf);
            a.session.set_insert_live(insert, *fx);
        }
        if (t >= 12.5 && s.step == 1) {
            s.step = 2;
            // the moving threshold and ratio and the new key are one undo step
            c.sidechain = drums_id;
            c.sc_hpf_hz = 0;
            a.session.set_insert_live(insert, *fx);
            a.session.end_value_gesture();
        }
        if (t >= 13 && t < 15.5) {
            c.sc_hpf_hz = key_hpf_at(tf);
            a.session.set_insert_live(insert, *fx);
        }
    }
    if (t >= 16 && s.step == 2) {
        s.step = 3;
        // Closes the sweep of the key filter, which began after the previous gesture had ended.
        a.session.end_value_gesture();
        a.dock_view = 0;
        BOTTOM = 470;
    }
    draw_caption(ui, th, tf, tf);
    if (t >= 19) {
        std::string list;
        char line[64];
        for (const auto& [n, at] : s.frames) {
            std::snprintf(line, sizeof line, "%u %.4f\n", unsigned(n), at);
            list += line;
        }
        // If the list can't be opened, it is skipped and the app is still asked to close.
        if (FILE* f = std::fopen((std::filesystem::path(s.folder) / "frames.txt").c_str(), "w")) {
            std::fwrite(list.data(), 1, list.size(), f);
            std::fclose(f);
        }
        out.close = true;
    }
    return out;
}

void finish() {
    const std::lock_guard hold(state_lock);
    State& s = state();
    // True when no tour ran or when finish has already joined the writer, so calling it again does
    // nothing.
    if (!s.writer.joinable()) return;
    {
        const std::lock_guard q(s.queue->lock);
        // Set under the lock, so the writer can't test the condition just before and then sleep
        // through the notification.
        s.queue->closed = true;
    }
    s.queue->ready.notify_all();
    s.writer.join();
}

}  // namespace reel
