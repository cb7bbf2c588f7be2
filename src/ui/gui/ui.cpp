#include "ui/gui/ui.hpp"

#include <algorithm>

namespace gui {

namespace {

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

void Context::begin_frame(const Input& in) {
    prev_ = input_;
    input_ = in;
    out_ = Output{};
    ++pass_;
    pressed_ = !prev_.down[0] && in.down[0];
    released_ = prev_.down[0] && !in.down[0];
    if (!in.pointer) released_ = released_ || (active_ && !in.down[0]);
}

Output Context::end_frame() {
    if (released_) {
        active_.reset();
        payload_.reset();
    }
    {
        std::lock_guard lock(repaint_lock_);
        out_.repaint_at = repaint_at_;
        repaint_at_ = INFINITY;
    }
    if (active_) out_.repaint_at = std::min(out_.repaint_at, input_.time);
    return out_;
}

void Context::hover_text(const Response& r, std::string text) {
    if (!r.hovered || input_.down[0] || input_.down[1] || input_.down[2]) {
        if (hover_id_ == r.id) hover_id_.reset();
        return;
    }
    if (hover_id_ != r.id) {
        hover_id_ = r.id;
        hover_since_ = input_.time;
    }
    const double wait = hover_since_ + HOVER_DELAY - input_.time;
    if (wait <= 0) tooltip(std::move(text));
    else request_repaint_after(wait);
}

void Context::request_repaint_after(double seconds) {
    std::lock_guard lock(repaint_lock_);
    repaint_at_ = std::min(repaint_at_, input_.time + std::max(0.0, seconds));
}

bool Context::repaint_pending() const {
    std::lock_guard lock(repaint_lock_);
    return repaint_at_ <= input_.time;
}

Response Context::interact(Id id, const Rect& r, Sense sense, const Transform& layer, bool enabled) {
    Response out;
    out.id = id;
    out.enabled = enabled;
    const bool senses = sense != Sense::Hover && enabled;
    if (input_.pointer) {
        const Vec2 p = *input_.pointer;
        const bool over = r.contains(p) && !(blocked && blocked(p));
        out.hovered = over && (!active_ || *active_ == id || payload_.has_value());
        if (over)
            for (const auto& d : input_.drops)
                if (r.contains(d.pos)) out.dropped_paths.insert(out.dropped_paths.end(), d.paths.begin(), d.paths.end());
        if (out.hovered && pressed_ && senses && !active_) {
            active_ = id;
            focus_ = id;
            press_pos_ = p;
            drag_moved_ = false;
            out.pressed = true;
        }
        if (active_ && *active_ == id) {
            const Vec2 prev = prev_.pointer.value_or(p);
            const Vec2 delta = p - prev;
            const bool drags = sense == Sense::Drag || sense == Sense::ClickAndDrag;
            if (!drag_moved_ && (p - press_pos_).length() >= DRAG_THRESHOLD) {
                drag_moved_ = true;
                out.drag_started = drags;
            }
            if (drags && drag_moved_) {
                out.dragged = input_.down[0] || released_;
                out.drag_delta = delta * (1.0f / layer.scale);
            }
            if (released_) {
                if (drag_moved_) {
                    out.drag_stopped = drags;
                } else if (r.contains(p)) {
                    out.clicked = sense != Sense::Drag;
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
    : ctx_(&ctx), painter_(std::move(painter)), max_(max_rect), cursor_(max_rect.min), id_(id), style_(std::move(style)) {}

Vec2 Ui::available() const {
    if (dir_ == Dir::Left) return {cursor_.x - max_.min.x, max_.max.y - cursor_.y};
    return {max_.max.x - cursor_.x, max_.max.y - cursor_.y};
}

Rect Ui::allocate_space(Vec2 size) {
    Rect r;
    switch (dir_) {
        case Dir::Down:
            r = Rect::from_size(cursor_, size);
            cursor_.y += size.y + style_.spacing.y;
            break;
        case Dir::Right:
            r = Rect::from_size(cursor_, size);
            cursor_.x += size.x + style_.spacing.x;
            break;
        case Dir::Left:
            r = {{cursor_.x - size.x, cursor_.y}, {cursor_.x, cursor_.y + size.y}};
            cursor_.x -= size.x + style_.spacing.x;
            break;
    }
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
    const Rect screen = xf.apply(rect).intersect(painter_.clip());
    Response r = ctx_->interact(id, screen, sense, xf, enabled_);
    r.rect = rect;
    return r;
}

Response Ui::allocate(Id id, Vec2 size, Sense sense) { return interact(id, allocate_space(size), sense); }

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

Response Ui::button(std::string_view text) {
    const Vec2 ts = text_size(text);
    const Vec2 size = ts + style_.button_padding * 2.0f;
    Response r = allocate(id_.with(text), size, Sense::Click);
    const bool active = ctx_->active() && *ctx_->active() == r.id;
    const Rgba fill = active ? style_.widget_active : r.hovered ? style_.widget_hover : style_.widget;
    painter_.rect_filled(r.rect, Corners::same(style_.rounding), fill);
    text_at(r.rect.min + style_.button_padding, text, style_.text);
    if (r.hovered && r.enabled) ctx_->set_cursor(Cursor::Hand);
    return r;
}

Response Ui::toggle(std::string_view text, bool& on) {
    const Vec2 ts = text_size(text);
    Response r = allocate(id_.with(text), ts + style_.button_padding * 2.0f, Sense::Click);
    if (r.clicked) {
        on = !on;
        r.changed = true;
    }
    const Rgba fill = on ? style_.accent : r.hovered ? style_.widget_hover : style_.widget;
    painter_.rect_filled(r.rect, Corners::same(style_.rounding), fill);
    text_at(r.rect.min + style_.button_padding, text, style_.text);
    return r;
}

Response Ui::knob(std::string_view key, float& value, float lo, float hi, float reset, float diameter) {
    Response r = allocate(id_.with(key), {diameter, diameter}, Sense::ClickAndDrag);
    const float before = value;
    if (r.dragged && hi > lo) {
        const bool fine = (ctx_->input().mods & Shift) != 0;
        const float per_point = (hi - lo) / (fine ? 2000.0f : 200.0f);
        value = std::clamp(value - r.drag_delta.y * per_point, lo, hi);
    }
    if (r.double_clicked) value = reset;
    r.changed = value != before;
    // the dial: a ring from 7 to 5 o'clock, the value's arc, a pointer
    const Vec2 c = r.rect.center();
    const float rad = diameter * 0.5f - 2.0f;
    constexpr float a0 = 0.75f * 3.14159265f, sweep = 1.5f * 3.14159265f;
    const float t = hi > lo ? (value - lo) / (hi - lo) : 0.0f;
    painter_.circle_filled(c, rad - 3.0f, r.hovered ? style_.widget_hover : style_.widget);
    std::vector<Vec2> track, arc;
    for (int i = 0; i <= 32; ++i) {
        const float a = a0 + sweep * static_cast<float>(i) / 32.0f;
        track.push_back({c.x + std::cos(a) * rad, c.y + std::sin(a) * rad});
        if (static_cast<float>(i) / 32.0f <= t) arc.push_back(track.back());
    }
    painter_.polyline(track, {2.0f, style_.widget_active});
    if (arc.size() >= 2) painter_.polyline(arc, {2.5f, style_.accent});
    const float a = a0 + sweep * t;
    painter_.line(c, {c.x + std::cos(a) * (rad - 4), c.y + std::sin(a) * (rad - 4)}, {2.0f, style_.text});
    if (r.hovered || r.dragged) ctx_->set_cursor(r.dragged ? Cursor::Grabbing : Cursor::Grab);
    return r;
}

}  // namespace gui
