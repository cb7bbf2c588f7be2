// The built-in front panels: the Virus's look (its colours by model) and
// its layout, the host that puts a Virus record behind that panel, and the
// helpers the layouts are written with.
//
// GUI thread only. Layouts are built once and read-only afterwards; faces
// are made by value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "instruments/gear/record.hpp"
#include "kestrin/record.hpp"
#include "ui/kit/hwpanel.hpp"

namespace hw_layouts {

// The Virus face for a model text ("Virus C", …) and whether it is a TI.
hwpanel::Face virus_look(std::string_view model, bool ti);
// The Virus front panel, its keys the Virus's controller numbers in decimal.
const hwpanel::Layout& virus();

// The face and layout of a library emulator's panel (Quillon, Tarn Fell,
// KD-7521, Pelloria; the Starwell has a panel of its own and gets the
// Pelloria's here), and the Doriv leveller's.
const hwpanel::Face& face(gear::Gear kind);
const hwpanel::Layout& layout(gear::Gear kind);
const hwpanel::Face& doriv_look();
const hwpanel::Layout& doriv();
// The Nord Lead 2x's painted ground under its sections and its printing
// over them, and the microQ's printing.
void nord_under(const hwpanel::Deco& d);
void nord_deco(const hwpanel::Deco& d);
void q_deco(const hwpanel::Deco& d);

// The Doriv's gain reduction in dB (0: none, negative while it reduces),
// set on the GUI thread before its panel is shown; its meter reads it.
extern thread_local float DORIV_GR;
// The meter's colour at `x` (0 cyan … 1 magenta) with `alpha`, and its readout.
gui::Rgba doriv_hue(std::uint8_t alpha, float x);
std::string doriv_readout(float gr_db);
// The Doriv's face picture under its controls, and its legends and meter.
void doriv_under(const hwpanel::Deco& d);
void doriv_deco(const hwpanel::Deco& d);

// Control makers for layouts.
hwpanel::Control knob(std::string key, std::string label);
hwpanel::Control big_knob(std::string key, std::string label);
hwpanel::Control stepper(std::string key, std::string label);
hwpanel::Control toggle(std::string key, std::string label);
hwpanel::Control choice(std::string key, std::string title, std::vector<hwpanel::Option> options);

}  // namespace hw_layouts

namespace kestrin_ui {

// The host of the Virus panel: a record's edits over a ROM patch's bytes.
class VHost final : public hwpanel::Host {
public:
    VHost(kestrin::KestrinParams& record, const std::array<std::uint8_t, 256>& patch) : record_(record), patch_(patch) {}
    std::optional<hwpanel::PVal> param(const std::string& key) override;
    void set(const std::string& key, std::int32_t value) override;
    std::string text(const std::string& key, std::int32_t value) override;
    std::string name(const std::string& key) override;

private:
    kestrin::KestrinParams& record_;
    std::array<std::uint8_t, 256> patch_;
};

}  // namespace kestrin_ui
