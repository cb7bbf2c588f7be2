// The Starwell II's front panel: the model of its 191 controls (what each
// does in the panel's own record of values and selections, and which button
// of the machine's matrix it stands for), the input operations that turn
// clicks, drags, the wheel and the keyboard into MIDI messages and events
// for the machine's own panel, and the frame that paints it and runs its
// interaction in a zoomable scroll area.
//
// GUI thread only: a panel is kept by its host between frames and never
// shared. Messages and hardware events of a frame are collected in lists the
// host drains after it. Allocates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "instruments/gear/zorerodov_params.hpp"
#include "ui/gui/ui.hpp"

namespace hwpanel {
struct Gfx;
}

namespace zorerodov_panel {

using Messages = std::vector<std::vector<std::uint8_t>>;

enum class ControlKind : std::uint8_t { Knob, Encoder, Slider, Button, NumberKey, ArrowKey };

struct Control {
    std::string id, label;
    float x = 0, y = 0;  // the centre, in panel units
    ControlKind kind = ControlKind::Button;
};

struct HwEvent {
    enum class Type : std::uint8_t { Button, Encoder, Knob };
    Type type = Type::Button;
    std::uint8_t index = 0;  // matrix number, encoder or hardware knob
    bool down = false;       // Button
    std::int32_t amount = 0; // Encoder: whole steps; Knob: 0 … 1023
};

struct Popup {
    std::string label, value;
    double until = 0;
};

struct KnobView {
    float position = 0;  // 0 at the minimum, 1 at the maximum
    std::string text;
};

enum class SelectTarget : std::uint8_t { Osc, ModDest, ModSource, FilterModSource, Lfo, Env, Part };

struct Binding {
    enum class Type : std::uint8_t {
        Param, OscTune, SetValue, Cycle, Toggle, Latch, Select, Octave, Tens, Units, Bank, Mode, Data, ArpPattern, Unbound
    };
    Type type = Type::Unbound;
    std::string name;          // Param, SetValue, Cycle, Toggle, Latch
    std::int32_t a = 0, b = 0; // SetValue value; Cycle first, last; Toggle on value; Select index; steps and digits
    SelectTarget target = SelectTarget::Osc;
    friend bool operator==(const Binding&, const Binding&) = default;
};

struct State {
    std::unordered_map<std::string, std::int32_t> values;  // by parameter key ("cc71", "n0.2", "p0.0:Osc 1 wave")
    float zoom = 1;
    std::uint16_t program_slot = 0;
    bool keyboard = true;
    // osc, modulation destination, modulation source, filter modulation source, LFO, envelope, part
    std::array<std::uint8_t, 7> sel{0, 0, 0, 2, 0, 0, 0};
    std::uint8_t mode = 0;  // 0 program, 1 performance, 2 favourites
    std::uint8_t bank = 0, tens = 0, units = 0;
    std::int8_t octave = 0;
    std::uint8_t arp_pattern = 0;
    std::uint8_t channel = 0;
    std::uint8_t& select(SelectTarget t) { return sel[std::size_t(t)]; }
    std::uint8_t select(SelectTarget t) const { return sel[std::size_t(t)]; }
};

// The matrix number of a control's hardware button; none for other ids.
std::optional<std::uint8_t> matrix_button(std::string_view id);
// The index of a control in the machine's table of knobs and faders.
std::optional<std::uint8_t> hardware_knob(std::string_view id);
// The bank name and bank-select value of bank `bank` in mode `mode`.
std::pair<char, std::uint8_t> bank_of(std::uint8_t mode, std::uint8_t bank);

class Panel {
public:
    Panel();

    State state;
    params::Map params;
    std::vector<Control> controls;
    std::vector<HwEvent> hw_events;
    std::vector<std::string> held_buttons;
    std::optional<Popup> popup;
    std::array<bool, 128> keys_down{};
    std::unordered_map<std::string, float> step_remainders, encoder_remainders, turns;
    std::optional<std::string> last_touched;
    gui::Rect view_rect = gui::Rect::nothing();
    gui::Vec2 scroll_offset;
    std::optional<gui::Vec2> pending_scroll;
    float drawn_zoom = 1;  // the zoom the scroll area's content was last drawn at
    float bend = 0, modulation = 0;
    std::optional<std::uint8_t> held_note;
    bool leds_known = false;
    std::array<std::uint8_t, 17> leds{};
    std::uint8_t hardware_mode = 0;

    Binding bind_for(std::string_view id, const State& s) const;
    std::int32_t value(const params::Param& p) const;
    void set(const params::Param& p, std::int32_t v, Messages& out, double now);
    std::optional<KnobView> knob_value(const Binding& b) const;
    std::int32_t osc_tune() const;
    void set_osc_tune(std::int32_t semitones, Messages& out, double now);

    void press(const Binding& b, Messages& out, double now);
    // `shift` and `wheel` as the frame's input has them; the wheel is used up when it moved the knob.
    void knob_input(const std::string& id, const Binding& b, const gui::Response& r, bool shift, float& wheel,
                    Messages& out, double now);
    void slider_input(const std::string& id, const Binding& b, const gui::Response& r, std::optional<gui::Vec2> pointer,
                      float top, float bottom, Messages& out, double now);
    void send_bend(Messages& out) const;

    // The panel at the cursor of `ui`, `width` points wide before zoom, in a
    // scroll area; `display` is the machine's 80 characters (none: the
    // panel's own rows).
    void ui_sized(gui::Ui& ui, std::optional<std::string_view> display, Messages& out, float width);
    void zoom_controls(gui::Ui& ui);
    // One frame of painting and interaction at `width` points.
    void draw(gui::Ui& ui, std::optional<std::string_view> display, Messages& out, float width);

    // The two rows the display shows now.
    std::pair<std::string, std::string> display_rows(std::optional<std::string_view> display, double now) const;
    // Whether a button of binding `b` is lit by the panel's own record.
    bool lit(const Binding& b) const;

private:
    // The map's parameters by their name in lower case (the first of a name).
    std::unordered_map<std::string, std::size_t> by_name_;
    const params::Param* find_param(std::string_view name) const;
    std::optional<params::Param> find(std::string_view name) const;
    void program_change(Messages& out, double now);
    void apply_zoom(float to, gui::Vec2 keep);
    // The passes of `draw`, over one frame's painter and input.
    struct DrawFrame;
    std::string tooltip_of(const Binding& b, const std::optional<KnobView>& v) const;
    void draw_knob(const DrawFrame& f, const Control& c, const Binding& b, Messages& out);
    void draw_slider(const DrawFrame& f, const Control& c, const Binding& b, Messages& out);
    void draw_button(const DrawFrame& f, const Control& c, const Binding& b, Messages& out);
    void draw_display(const hwpanel::Gfx& g, std::optional<std::string_view> display, double now) const;
    void play_keys(const DrawFrame& f, Messages& out);
    void paint_keys(const hwpanel::Gfx& g) const;
    void draw_wheels(const DrawFrame& f, Messages& out);
};

// The zoom a zoom button steps to (`dir` −1 or +1).
float zoom_step(float zoom, int dir);

}  // namespace zorerodov_panel
