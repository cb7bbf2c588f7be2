/*
 * Lays out, tests and paints widgets in one call each, frame by frame. begin_frame compares the
 * new input with the last to find presses and releases, widgets then pass through allocate and
 * interact, and end_frame lets go of a released widget and returns the output. What outlasts a
 * frame, such as the held widget, the focus and scroll offsets, is kept by Id, so a widget needs
 * the same id in each frame. Scrolling relies on content sizes from the pass before: begin_scroll
 * uses them, end_scroll measures again and asks for another pass when they differ.
 */
#include "ui/gui/ui.hpp"

#include <algorithm>

namespace gui {

namespace {

// The order of the arguments matters: a key under a parent gives another id than the parent under
// the key.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    // splitmix64 of the combination: ids spread over all 64 bits
    std::uint64_t z = h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr float DRAG_THRESHOLD = 3.0f;   // points before a press becomes a drag
constexpr double DOUBLE_CLICK = 0.3;     // seconds between the clicks of a double click

}  // namespace

// Hashes the key's bytes and mixes the result into this id, so the same key under two parents
// gives two ids. The same parent and key give the same id in each frame, which is what lets state
// be found again.
Id Id::with(std::string_view key) const {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return {mix(value, h)};
}

Id Id::with(std::uint64_t key) const { return {mix(value, key ^ 0xA5A5A5A5A5A5A5A5ull)}; }

// ------------------------------------------------------------ context

Context::Context() : fonts_(std::make_unique<Fonts>(textures_)) {
    // the plain white texel that untextured meshes sample
    textures_.set("white", 1, 1, {0xFFFFFFFFu}, false);
}

// Has to run before any widget of the frame: it keeps the old input for comparison and empties
// what the last frame collected.
void Context::begin_frame(const Input& in) {
    prev_ = input_;
    input_ = in;
    out_ = Output{};
    ++pass_;
    // Claims made during a frame are only complete at its end, so they move to the previous slot
    // here and this frame gathers new ones.
    wheel_prev_ = wheel_now_;
    wheel_now_.reset();
    zoom_prev_ = zoom_now_;
    zoom_now_.reset();
    text_prev_ = text_now_;
    text_now_ = false;
    // Only the change of the button counts: a button held over several frames is a press in the
    // first of them and a release in the first frame it is up.
    pressed_ = !prev_.down[0] && in.down[0];
    released_ = prev_.down[0] && !in.down[0];
    // With the pointer gone, a widget still held while the button is up is let go too, so a hold
    // can't stay behind.
    if (!in.pointer) released_ = released_ || (active_ && !in.down[0]);
    // a popup not drawn in the last frame has gone with its view
    cover_prev_ = std::move(cover_now_);
    // A moved-from vector has no promised contents, so it is emptied explicitly.
    cover_now_.clear();
    // The popup closes only if it was already open when the last frame began and nothing recorded
    // an area for it. One opened during that frame differs from popup_began_ and gets a frame to
    // draw itself.
    if (cover_prev_.empty() && popup_ == popup_began_) popup_.reset();  // (one opened between frames stays)
    popup_began_ = popup_;
    const bool any_press = pressed_ || (!prev_.down[1] && in.down[1]) || (!prev_.down[2] && in.down[2]);
    // A press outside an open popup sets the flag, and pointer_over then answers no for all
    // panels, so the press doesn't also reach a control underneath. It stays set until every
    // button is up. The popup's area comes from the last frame, as this one has drawn nothing yet.
    if (any_press && popup_ && !(in.pointer && over_popup(*in.pointer))) dismiss_ = true;
    else if (!in.down[0] && !in.down[1] && !in.down[2] && !any_press) dismiss_ = false;
    popup_layer_.entries.clear();
    popup_out_.reset();
    frame_out_.reset();
    in_popup_ = false;
    popup_tip_ = false;
}

// Popups paint into a layer of their own, which end_frame replays after everything else, so they
// lie on top however early they were drawn. The target is chosen once a frame, from the frame's
// first Ui where there is one, so every popup of the frame shares it.
Painter Context::popup_painter(const Painter& base) {
    if (!popup_out_) popup_out_ = frame_out_ ? *frame_out_ : base.unmoved();
    return popup_out_->to(popup_layer_);
}

// Looks at the areas of both the last frame and this one: widgets drawn before the popup know only
// the old area, while a popup that has just opened or moved is covered by the new one.
bool Context::over_popup(Vec2 p) const {
    for (const Rect& r : cover_prev_)
        if (r.contains(p)) return true;
    for (const Rect& r : cover_now_)
        if (r.contains(p)) return true;
    return false;
}

Output Context::end_frame() {
    if (popup_out_) popup_out_->replay(std::move(popup_layer_));
    // a hover text of the panels would lie over the open popup
    if (popup_ && !popup_tip_) out_.tooltip.clear();
    // The hold ends here and not in begin_frame, because widgets must still find themselves active
    // in the release frame to report a click or the end of a drag.
    if (released_) {
        active_.reset();
        payload_.reset();
    }
    {
        // The wanted time is taken and reset under one lock, so a request from another thread
        // falls either into this output or the next and is not lost.
        std::lock_guard lock(repaint_lock_);
        out_.repaint_at = repaint_at_;
        repaint_at_ = INFINITY;
    }
    // A held widget keeps frames coming without pause.
    if (active_) out_.repaint_at = std::min(out_.repaint_at, input_.time);
    return out_;
}

// Called in each frame for the widget. The wait starts when the pointer comes onto it and starts
// over after any button is down or the pointer leaves.
void Context::hover_text(const Response& r, std::string text) {
    if (!r.hovered || input_.down[0] || input_.down[1] || input_.down[2]) {
        // Cleared only by its owner: other widgets that aren't hovered also come through here and
        // must not reset its timer.
        if (hover_id_ == r.id) hover_id_.reset();
        return;
    }
    if (hover_id_ != r.id) {
        hover_id_ = r.id;
        hover_since_ = input_.time;
    }
    // The repaint is requested for the rest of the wait, since a resting pointer may bring no
    // input that would cause a frame.
    const double wait = hover_since_ + HOVER_DELAY - input_.time;
    if (wait <= 0) tooltip(std::move(text));
    else request_repaint_after(wait);
}

// The earliest request wins: at time 10, requests for 0.5 and 0.2 seconds leave 10.2. A negative
// delay counts as now.
void Context::request_repaint_after(double seconds) {
    std::lock_guard lock(repaint_lock_);
    repaint_at_ = std::min(repaint_at_, input_.time + std::max(0.0, seconds));
}

// The first test holds for popups and panels alike, the second only for panels.
bool Context::blocks(Vec2 p) const { return (blocked && blocked(p)) || (!in_popup_ && panels_blocked && panels_blocked(p)); }

// A widget inside the popup skips the popup tests, or the popup's own area would shut it out.
bool Context::pointer_over(const Rect& r) const {
    return input_.pointer && r.contains(*input_.pointer) && !blocks(*input_.pointer) &&
           (in_popup_ || (!dismiss_ && !over_popup(*input_.pointer)));
}

// The offset is stored unchecked; begin_scroll brings it into range once it knows the viewport.
void Context::scroll_to(Id area, Vec2 offset) {
    data<ScrollState>(area).offset = offset;
    request_repaint();
}

bool Context::repaint_pending() const {
    std::lock_guard lock(repaint_lock_);
    return repaint_at_ <= input_.time;
}

// Tests one widget against the frame's input. The rectangle is in screen coordinates, already
// clipped; layer serves only to turn drag distances back into the widget's own units. Without a
// pointer only the id, enabled and focus are filled in.
Response Context::interact(Id id, const Rect& r, Sense sense, const Transform& layer, bool enabled) {
    Response out;
    out.id = id;
    out.enabled = enabled;
    if (interactions) interactions->push_back({r, sense, enabled, in_popup_});
    const bool senses = sense != Sense::Hover && enabled;
    if (input_.pointer) {
        const Vec2 p = *input_.pointer;
        const bool over = pointer_over(r);
        // While one widget is held the others don't light up, except during a drag with a payload,
        // where possible targets must show that they are hovered.
        out.hovered = over && (!active_ || *active_ == id || payload_.has_value());
        if (over)
            for (const auto& d : input_.drops)
                if (r.contains(d.pos)) out.dropped_paths.insert(out.dropped_paths.end(), d.paths.begin(), d.paths.end());
        out.secondary_clicked = out.hovered && senses && prev_.down[1] && !input_.down[1];
        // The first widget to ask gets the press, as active_ is set from then on. Where widgets
        // overlap, the one that should win has to call interact earlier.
        if (out.hovered && pressed_ && senses && !active_) {
            active_ = id;
            focus_ = id;
            press_pos_ = p;
            drag_moved_ = false;
            out.pressed = true;
        }
        if (active_ && *active_ == id) {
            // Without a last position the movement counts as zero, so a pointer that has just
            // appeared doesn't make the value jump.
            const Vec2 prev = prev_.pointer.value_or(p);
            const Vec2 delta = p - prev;
            const bool drags = sense == Sense::Drag || sense == Sense::ClickAndDrag;
            // Once passed, the threshold stays passed for the whole hold, so dragging away and
            // back is not a click. A move by (2, 2) is about 2.8 points and still a click; (3, 0)
            // is a drag.
            if (!drag_moved_ && (p - press_pos_).length() >= DRAG_THRESHOLD) {
                drag_moved_ = true;
                out.drag_started = drags;
            }
            if (drags && drag_moved_) {
                out.dragged = input_.down[0] || released_;
                // Screen movement divided by the layer's scale: 10 points at scale 2 are 5 units
                // of the widget.
                out.drag_delta = delta * (1.0f / layer.scale);
            }
            if (released_) {
                if (drag_moved_) {
                    out.drag_stopped = drags;
                } else if (r.contains(p)) {
                    out.clicked = sense != Sense::Drag;
                    // Clicks at 5.0, 5.2 and 5.4 seconds give single, double, single: the double
                    // click sets the time to -1, so the third begins a new pair. A double click
                    // reports clicked as well.
                    if (out.clicked && last_click_id_ == id && input_.time - last_click_time_ <= DOUBLE_CLICK) {
                        out.double_clicked = true;
                        last_click_time_ = -1;
                    } else if (out.clicked) {
                        last_click_id_ = id;
                        last_click_time_ = input_.time;
                    }
                }
            }
        }
    }
    out.has_focus = focus_ && *focus_ == id;
    return out;
}

// ------------------------------------------------------------ placer

Ui::Ui(Context& ctx, Painter painter, Rect max_rect, Id id, Style style)
    : ctx_(&ctx), painter_(std::move(painter)), max_(max_rect), cursor_(max_rect.min), id_(id), style_(std::move(style)),
      unique_(id) {
    // The first Ui of a frame leaves its painter for popup_painter, which needs one that isn't
    // bound to a panel's transform.
    if (!ctx.frame_out_) ctx.frame_out_ = painter_.unmoved();
}

// When placing leftwards the cursor is the right edge of the free space, so the width is measured
// from the left border.
Vec2 Ui::available() const {
    if (dir_ == Dir::Left) return {cursor_.x - max_.min.x, max_.max.y - cursor_.y};
    return {max_.max.x - cursor_.x, max_.max.y - cursor_.y};
}

// Places a box at the cursor and moves the cursor past it and the spacing. Going down from y = 10,
// a height of 20 with a spacing of 4 leaves the cursor at 34. The box is not limited to the
// available space.
Rect Ui::allocate_space(Vec2 size) {
    Rect r;
    switch (dir_) {
        case Dir::Down:
            r = Rect::from_size(cursor_, size);
            cursor_.y += size.y + style_.spacing.y;
            break;
        case Dir::Right: {
            // In a row with a centre line the box is centred on it: centre 50 and height 20 give a
            // top of 40.
            const float top = centre_y_ ? *centre_y_ - size.y * 0.5f : cursor_.y;
            r = Rect::from_size({cursor_.x, top}, size);
            cursor_.x += size.x + style_.spacing.x;
            break;
        }
        case Dir::Left: {
            const float top = centre_y_ ? *centre_y_ - size.y * 0.5f : cursor_.y;
            r = {{cursor_.x - size.x, top}, {cursor_.x, top + size.y}};
            cursor_.x -= size.x + style_.spacing.x;
            break;
        }
    }
    // The union of all boxes is the space taken up; add_space moves the cursor without adding to
    // it.
    used_ = used_.unite(r);
    return r;
}

void Ui::add_space(float amount) {
    switch (dir_) {
        case Dir::Down: cursor_.y += amount; break;
        case Dir::Right: cursor_.x += amount; break;
        case Dir::Left: cursor_.x -= amount; break;
    }
}

Response Ui::interact(Id id, const Rect& rect, Sense sense) {
    const Transform& xf = painter_.transform();
    // Clipping first means that a part scrolled out of view can't be hovered or pressed.
    const Rect screen = xf.apply(rect).intersect(painter_.clip());
    Response r = ctx_->interact(id, screen, sense, xf, enabled_);
    // Callers paint with the response's rectangle, so it goes back to the layer's coordinates,
    // unclipped.
    r.rect = rect;
    return r;
}

// ------------------------------------------------------------ scrolling

namespace {

constexpr float BAR = Ui::SCROLL_BAR;
constexpr float MIN_THUMB = 18.0f;  // the shortest thumb

// Axis 0 is vertical and 1 horizontal throughout the scrolling code, the same order as in bar[].
float& along(Vec2& v, int axis) { return axis == 0 ? v.y : v.x; }
float along(const Vec2& v, int axis) { return axis == 0 ? v.y : v.x; }
float low(const Rect& r, int axis) { return axis == 0 ? r.min.y : r.min.x; }
float high(const Rect& r, int axis) { return axis == 0 ? r.max.y : r.max.x; }
bool scrolls(std::uint8_t axes, int axis) { return (axes & (axis == 0 ? Vertical : Horizontal)) != 0; }

// How far the content can move along each axis.
Vec2 most_offset(const ScrollState& st, std::uint8_t axes) {
    Vec2 m;
    for (int a = 0; a < 2; ++a)
        if (scrolls(axes, a)) along(m, a) = std::max(0.0f, along(st.content, a) - along(st.viewport, a));
    return m;
}

// Needs limits that aren't negative, as std::clamp requires; most_offset makes sure of that.
Vec2 held(Vec2 off, Vec2 most) { return {std::clamp(off.x, 0.0f, most.x), std::clamp(off.y, 0.0f, most.y)}; }

}  // namespace

Rect Ui::bar_track(const ScrollPass& s, int axis) {
    const Rect& v = s.viewport;
    // beside the other bar when both show
    if (axis == 0) return {{v.max.x - BAR, v.min.y}, {v.max.x, v.max.y - (s.bar[1] ? BAR : 0.0f)}};
    return {{v.min.x, v.max.y - BAR}, {v.max.x - (s.bar[0] ? BAR : 0.0f), v.max.y}};
}

// The thumb takes the share of the track that the viewport takes of the content. Track and
// viewport 200, content 800: the thumb is 50 long, the offset goes to 600, and at offset 300 the
// thumb starts at 0 + 150 * 300 / 600 = 75.
Rect Ui::bar_thumb(const ScrollPass& s, const ScrollState& st, int axis) {
    const Rect track = bar_track(s, axis);
    const float len = high(track, axis) - low(track, axis);
    const float content = std::max(along(st.content, axis), 1.0f);
    // The shortest length keeps the thumb easy to grab in long content, yet it never exceeds the
    // track.
    const float thumb = std::min(len, std::max(MIN_THUMB, len * along(st.viewport, axis) / content));
    const float most = along(most_offset(st, s.axes), axis);
    const float at = low(track, axis) + (most > 0 ? (len - thumb) * along(st.offset, axis) / most : 0.0f);
    if (axis == 0) return {{track.min.x + 1, at}, {track.max.x - 1, at + thumb}};
    return {{at, track.min.y + 1}, {at + thumb, track.max.y - 1}};
}

// Settles the offset before the content is placed, in this order: a pending reveal, the wheel, the
// bars, then the limits. Must be paired with end_scroll, which measures the content and paints the
// bars.
Ui::ScrollPass Ui::begin_scroll(const Rect& r, std::string_view key, std::uint8_t axes) {
    ScrollPass s;
    s.id = id_.with(key);
    s.axes = axes;
    ScrollState& st = ctx_->data<ScrollState>(s.id);
    // The bars float over the content's edge, so the content keeps its
    // width; one shows along an axis whose content (as the last pass
    // measured it) is larger than the area.
    s.viewport = r;
    st.viewport = r.size();
    // Half a point of tolerance keeps rounding from showing a bar.
    s.bar[0] = scrolls(axes, 0) && st.content.y > r.height() + 0.5f;
    s.bar[1] = scrolls(axes, 1) && st.content.x > r.width() + 0.5f;
    Vec2 off = st.offset;
    if (st.reveal) {
        for (int a = 0; a < 2; ++a) {
            if (!scrolls(axes, a)) continue;
            const float lo = low(*st.reveal, a), hi = high(*st.reveal, a), view = along(st.viewport, a);
            float& o = along(off, a);
            // Moves as little as needed. With a view of 100 at offset 0, a target from 150 to 170
            // gives offset 70; a target taller than the view is aligned at its start.
            if (hi - lo >= view || lo < o) o = lo;
            else if (hi > o + view) o = hi - view;
        }
        st.reveal.reset();
    }
    const Vec2 most = most_offset(st, axes);
    if (enabled_) {
        const Transform& xf = painter_.transform();
        const Rect screen = xf.apply(s.viewport).intersect(painter_.clip());
        Vec2 wheel = ctx_->input().wheel;
        // Ctrl + wheel under a view that zooms with it (the last pass's claim) zooms that view and
        // scrolls no area around it, even while the view itself has nothing to scroll
        const bool zooms = (ctx_->input().mods & Ctrl) && ctx_->zoom_wheel_elsewhere(s.id);
        if ((wheel.x != 0 || wheel.y != 0) && !zooms && ctx_->wheel_target(s.id) && ctx_->pointer_over(screen)) {
            // Shift turns the wheel sideways, as does an area that only scrolls sideways
            if (wheel.x == 0 && ((ctx_->input().mods & Shift) || axes == Horizontal)) wheel = {wheel.y, 0};
            // Dividing by the scale makes a wheel step cover the same distance on the screen at
            // any zoom.
            off = off - wheel * (Context::WHEEL_STEP / xf.scale);
        }
        for (int a = 0; a < 2; ++a) {
            if (!s.bar[a]) continue;
            // The thumb is computed from a copy with an offset within limits, since the reveal or
            // the wheel may have pushed off past the end.
            ScrollState now = st;
            now.offset = held(off, most);
            const Rect track = bar_track(s, a), thumb = bar_thumb(s, now, a);
            // The bars ask for the press before the content does, so a press on a bar doesn't go
            // to the widget it floats over.
            const Response b = interact(s.id.with(a == 0 ? "vbar" : "hbar"), track, Sense::ClickAndDrag);
            const float room = (high(track, a) - low(track, a)) - (high(thumb, a) - low(thumb, a));
            if (b.dragged && room > 0) {
                // The thumb's free way stands for the whole offset range: with 150 of room and a
                // range of 600, dragging by 10 scrolls by 40.
                along(off, a) += along(b.drag_delta, a) * along(most, a) / room;
            } else if (b.clicked && ctx_->input().pointer) {
                // a click beside the thumb moves a page towards the pointer
                const float p = along(xf.invert(*ctx_->input().pointer), a);
                // A page is a little less than the view, so some content stays visible for
                // orientation: 180 of 200.
                const float page = along(st.viewport, a) * 0.9f;
                if (p < low(thumb, a)) along(off, a) -= page;
                else if (p >= high(thumb, a)) along(off, a) += page;
            }
        }
    }
    st.offset = held(off, most);
    // The content starts shifted back by the offset and has no end along a scrolled axis, so its
    // full size can be measured.
    s.inner = {s.viewport.min - st.offset,
               {scrolls(axes, 1) ? INFINITY : s.viewport.max.x, scrolls(axes, 0) ? INFINITY : s.viewport.max.y}};
    return s;
}

// Measures from the shifted start, so the offset cancels out: a start at -300 and an end at 500
// are 800 of content.
void Ui::end_scroll(const ScrollPass& s, const Rect& used) {
    ScrollState& st = ctx_->data<ScrollState>(s.id);
    const Vec2 content = used.empty() ? Vec2{}
                                      : Vec2{std::max(0.0f, used.max.x - s.inner.min.x), std::max(0.0f, used.max.y - s.inner.min.y)};
    if (content != st.content) {
        // the bars and the limits follow in the next pass
        st.content = content;
        ctx_->request_repaint();
    }
    const Vec2 most = most_offset(st, s.axes);
    // Content that has become shorter may leave the offset past its end, so it is limited again.
    const Vec2 off = held(st.offset, most);
    if (off != st.offset) {
        st.offset = off;
        ctx_->request_repaint();
    }
    const Rect screen = painter_.transform().apply(s.viewport).intersect(painter_.clip());
    // Claimed after the content has run, so nested areas make their claims before the one around
    // them. An area with nothing to scroll makes none.
    if ((most.x > 0 || most.y > 0) && ctx_->pointer_over(screen)) ctx_->claim_wheel(s.id);
    for (int a = 0; a < 2; ++a) {
        if (!s.bar[a]) continue;
        const Id bar = s.id.with(a == 0 ? "vbar" : "hbar");
        const bool active = ctx_->active() && *ctx_->active() == bar;
        // Painted last, so the thumb lies over the content.
        painter_.rect_filled(bar_thumb(s, st, a), Corners::same(BAR * 0.5f - 1.0f),
                             active ? style_.widget_active : style_.widget_hover);
    }
}

void Ui::scroll_to_rect(const Rect& r) {
    if (!scroll_) return;
    // Kept relative to the content's origin, so it stays right if the offset changes before the
    // next begin_scroll reads it.
    ctx_->data<ScrollState>(*scroll_).reveal = Rect{r.min - scroll_origin_, r.max - scroll_origin_};
    ctx_->request_repaint();
}

Response Ui::allocate(Id id, Vec2 size, Sense sense) { return interact(id, allocate_space(size), sense); }

// Laid out at the size in real pixels and scaled back, so the measure matches the glyphs text_at
// draws. At 2 pixels per point, 100 pixels of width are 50 points.
Vec2 Ui::text_size(std::string_view text) const {
    const float ppp = ctx_->input().pixels_per_point * painter_.transform().scale;
    auto g = ctx_->fonts().layout(text, style_.family, style_.text_size * ppp);
    return g->size * (1.0f / ppp);
}

void Ui::text_at(Vec2 at, std::string_view text, Rgba color) const {
    const float ppp = ctx_->input().pixels_per_point;
    auto g = ctx_->fonts().layout(text, style_.family, style_.text_size * ppp * painter_.transform().scale);
    paint_galley(painter_, at, *g, color, ppp);
}

Response Ui::label(std::string_view text) {
    const Vec2 size = text_size(text);
    Response r = allocate(id_.with(text), size, Sense::Hover);
    text_at(r.rect.min, text, style_.text);
    return r;
}

Response Ui::weak(std::string_view text) {
    const Vec2 size = text_size(text);
    Response r = allocate(id_.with(text), size, Sense::Hover);
    text_at(r.rect.min, text, style_.weak_text);
    return r;
}

float Ui::interact_height(float text_height) const {
    return std::max(text_height + style_.button_padding.y * 2.0f, style_.interact_height);
}

Vec2 Ui::text_in(const Rect& r, Vec2 text) const {
    return {r.min.x + style_.button_padding.x, r.min.y + (r.height() - text.y) * 0.5f};
}

// The id comes from the text, so two buttons with equal texts in one Ui share their state and need
// different parent ids.
Response Ui::button(std::string_view text) {
    const Vec2 ts = text_size(text);
    const Vec2 size{ts.x + style_.button_padding.x * 2.0f, interact_height(ts.y)};
    Response r = allocate(id_.with(text), size, Sense::Click);
    const bool active = ctx_->active() && *ctx_->active() == r.id;
    const Rgba fill = active ? style_.widget_active : r.hovered ? style_.widget_hover : style_.widget;
    painter_.rect_filled(r.rect, Corners::same(style_.rounding), fill);
    // An edge colour with zero alpha means that the style has no outline.
    if (const Rgba edge = style_.outline(r.hovered && r.enabled); edge.a)
        painter_.rect_stroke(r.rect, Corners::same(style_.rounding), {1.0f, edge});
    text_at(text_in(r.rect, ts), text, style_.widget_ink());
    if (r.hovered && r.enabled) ctx_->set_cursor(Cursor::Hand);
    return r;
}

Response Ui::toggle(std::string_view text, bool& on) {
    const Vec2 ts = text_size(text);
    Response r = allocate(id_.with(text), {ts.x + style_.button_padding.x * 2.0f, interact_height(ts.y)}, Sense::Click);
    // Flipped before painting, so the new state shows in the same frame.
    if (r.clicked) {
        on = !on;
        r.changed = true;
    }
    const Rgba fill = on ? style_.accent : r.hovered ? style_.widget_hover : style_.widget;
    painter_.rect_filled(r.rect, Corners::same(style_.rounding), fill);
    if (const Rgba edge = style_.outline(r.hovered && r.enabled); edge.a)
        painter_.rect_stroke(r.rect, Corners::same(style_.rounding), {1.0f, edge});
    text_at(text_in(r.rect, ts), text, style_.widget_ink());
    return r;
}

Response Ui::selectable(std::string_view text, bool selected) {
    const Vec2 ts = text_size(text);
    const float w = dir_ == Dir::Down ? std::max(ts.x + style_.button_padding.x * 2.0f, available().x) : ts.x + style_.button_padding.x * 2.0f;
    // The extra key keeps the id apart from that of a button or label with the same text.
    Response r = allocate(id_.with("selectable").with(text), {w, interact_height(ts.y)}, Sense::Click);
    // With the focus, Enter and Space act as a click; a press gives the focus.
    if (!r.clicked && r.has_focus && r.enabled)
        for (const auto& k : ctx_->input().keys)
            if (k.down && (k.key == Key::Enter || k.key == Key::Space)) r.clicked = true;
    if (selected) painter_.rect_filled(r.rect, Corners::same(style_.rounding), style_.selection_fill());
    else if (r.hovered && r.enabled) painter_.rect_filled(r.rect, Corners::same(style_.rounding), style_.widget_hover);
    if (const Rgba edge = style_.outline(r.hovered && r.enabled); edge.a && (selected || (r.hovered && r.enabled)))
        painter_.rect_stroke(r.rect, Corners::same(style_.rounding), {1.0f, edge});
    text_at(text_in(r.rect, ts), text, selected ? style_.selection_text.value_or(style_.widget_ink()) : style_.widget_ink());
    if (r.hovered && r.enabled) ctx_->set_cursor(Cursor::Hand);
    return r;
}

// The line sits in the middle of its box: spacing 4 gives a height of 9 and a line at 4.5.
void Ui::separator(float spacing) {
    const float w = available().x;
    const Rect r = allocate_space({w, spacing * 2.0f + 1.0f});
    painter_.line({r.min.x, r.min.y + spacing + 0.5f}, {r.max.x, r.min.y + spacing + 0.5f}, {1.0f, style_.widget_hover});
}

Response Ui::knob(std::string_view key, float& value, float lo, float hi, float reset, float diameter) {
    Response r = allocate(id_.with(key), {diameter, diameter}, Sense::ClickAndDrag);
    const float before = value;
    if (r.dragged && hi > lo) {
        const bool fine = (ctx_->input().mods & Shift) != 0;
        const float per_point = (hi - lo) / (fine ? 2000.0f : 200.0f);
        // Screen y grows downwards, so dragging up raises the value. On a range of 0 to 1, 20
        // points add 0.1, or 0.01 with Shift.
        value = std::clamp(value - r.drag_delta.y * per_point, lo, hi);
    }
    if (r.double_clicked) value = reset;
    // Compared with the value at the start, so dragging against an end reports no change.
    r.changed = value != before;
    // the dial: a ring from 7 to 5 o'clock, the value's arc, a pointer
    const Vec2 c = r.rect.center();
    const float rad = diameter * 0.5f - 2.0f;
    constexpr float a0 = 0.75f * 3.14159265f, sweep = 1.5f * 3.14159265f;
    // An empty range draws as the lowest position instead of dividing by zero.
    const float t = hi > lo ? (value - lo) / (hi - lo) : 0.0f;
    painter_.circle_filled(c, rad - 3.0f, r.hovered ? style_.widget_hover : style_.widget);
    std::vector<Vec2> track, arc;
    for (int i = 0; i <= 32; ++i) {
        const float a = a0 + sweep * static_cast<float>(i) / 32.0f;
        track.push_back({c.x + std::cos(a) * rad, c.y + std::sin(a) * rad});
        // The arc reuses the ring's points up to the value: at t = 0.5 these are points 0 to 16,
        // the last straight up.
        if (static_cast<float>(i) / 32.0f <= t) arc.push_back(track.back());
    }
    painter_.polyline(track, {2.0f, style_.widget_active});
    // Close to the minimum only the first point is there, which makes no line.
    if (arc.size() >= 2) painter_.polyline(arc, {2.5f, style_.accent});
    const float a = a0 + sweep * t;
    painter_.line(c, {c.x + std::cos(a) * (rad - 4), c.y + std::sin(a) * (rad - 4)}, {2.0f, style_.widget_ink()});
    if (r.hovered || r.dragged) ctx_->set_cursor(r.dragged ? Cursor::Grabbing : Cursor::Grab);
    return r;
}

}  // namespace gui
