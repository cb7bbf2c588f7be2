// The guitar amp's editor: the model, the tone stack (its response drawn),
// the cabinet and the output.
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fx/amp/amp.hpp"
#include "fx/insert.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

// The look of the Amp entry in kinds.cpp holds the same numbers; a change of colour has to be made
// in both places.
constexpr gui::Rgba AMP_ACCENT{255, 150, 60, 255};  // the amp kind's editor accent
constexpr gui::Rgba AMP_OUT{70, 210, 240, 255};

}  // namespace

// The Gate dial starts at -100, so its lowest 10 dB all read "Off"; -72 reads "-72 dB".
std::string gate_text(float v) { return v <= -90.0f ? std::string("Off") : text_of("%.0f dB", v); }
// The ends of the range are named and the rest is a percentage: 0.1 is on-axis, 0.3 reads "30%",
// 0.9 is off-axis.
std::string mic_text(float v) {
    if (v < 0.15f) return "on-axis";
    if (v > 0.85f) return "off-axis";
    return text_of("%.0f%%", double(v * 100.0f));
}

// Returns a linear gain for the frequency f in Hz. Each control scales its own curve in decibels
// and the four are summed before the conversion: a low shelf around 200 Hz, a bell at 700 Hz, a
// high shelf around 2500 Hz and a steeper one around 5000 Hz.
double tone_stack_gain(float bass, float mid, float treble, float presence, double f) {
    const double low = 1.0 / std::sqrt(1.0 + (f / 200.0) * (f / 200.0));
    const double bell = std::exp(-1.4 * std::log(f / 700.0) * std::log(f / 700.0));
    const double high = 1.0 - 1.0 / std::sqrt(1.0 + (f / 2500.0) * (f / 2500.0));
    const double pres = 1.0 - 1.0 / std::sqrt(1.0 + std::pow(f / 5000.0, 4.0));
    // A control at its centre adds nothing: 0.5 for the first three, 0.4 for presence. Bass at 1
    // adds 18 * 0.5 = 9 dB far below 200 Hz, a gain of about 2.8, and about 6.4 dB at 200 Hz
    // itself. Presence at 0.5 already lifts the top by up to 1 dB.
    const double db = 18.0 * (bass - 0.5) * low + 14.0 * (mid - 0.5) * bell + 16.0 * (treble - 0.5) * high +
                      10.0 * (presence - 0.4) * pres;
    return std::pow(10.0, db / 20.0);
}

void amp_editor(gui::Ui& ui, Panel& p) {
    fx_amp::AmpParams* e = p.fx.get<fx_amp::AmpParams>();
    // An insert that holds no amp parameters gets no editor at all, not even the frame.
    if (!e) return;
    // This order is the order of the buttons. Their names are looked up by the enumerator's number
    // and not by the position here, so the buttons can be reordered without touching the names.
    static constexpr std::array<fx_amp::AmpModel, 5> MODELS{fx_amp::AmpModel::Clean, fx_amp::AmpModel::Crunch,
                                                           fx_amp::AmpModel::Lead, fx_amp::AmpModel::Modern,
                                                           fx_amp::AmpModel::Bass};
    static constexpr std::array<fx_amp::AmpStereo, 3> STEREO{fx_amp::AmpStereo::Mono, fx_amp::AmpStereo::Stereo,
                                                            fx_amp::AmpStereo::Double};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "AMP", AMP_ACCENT, 352, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "bright"), e->bright, "Bright", AMP_ACCENT)) clicked(p);
                const float W = b.available().x;
                bool pick = false;
                device::segmented(b, device::key(p.insert, "model"), e->model, std::span<const fx_amp::AmpModel>(MODELS),
                                  [](fx_amp::AmpModel m) { return fx_amp::amp_model_names[std::size_t(m)]; }, nullptr, AMP_ACCENT,
                                  W, pick);
                if (pick) clicked(p);
                // The curve is computed from the parameters themselves, so it takes in the four
                // tone controls but neither Gain nor Master, which would shift the level and not
                // the shape.
                response(b, AMP_ACCENT,
                         [&](double f) { return tone_stack_gain(e->bass, e->mid, e->treble, e->presence, f); }, "tone stack",
                         W, 40);
                device::dials(b, device::key(p.insert, "amp"), AMP_ACCENT, p.changed, p.finished,
                              {{"Gain", e->gain, percent_text, 0, 1, 0.5f, false},
                               {"Bass", e->bass, percent_text, 0, 1, 0.5f, false},
                               {"Mid", e->mid, percent_text, 0, 1, 0.5f, false},
                               {"Treble", e->treble, percent_text, 0, 1, 0.5f, false},
                               {"Presence", e->presence, percent_text, 0, 1, 0.5f, false},
                               {"Master", e->master, percent_text, 0, 1, 0.5f, false}});
            });
            device::module(row, "CABINET", AMP_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                const float W = b.available().x;
                // Built on the first call and kept, since the chooser wants a vector of strings.
                // The picked index is cast straight to fx_amp::Cab, so the labels must stand in
                // the order of that enum.
                static const std::vector<std::string> cabs(fx_amp::cab_labels.begin(), fx_amp::cab_labels.end());
                // The test is on the optional and not on the index, so that picking the first row,
                // index 0, counts too.
                if (const auto pick = device::chooser(b, device::key(p.insert, "cab"), std::size_t(e->cab), cabs, W - 4)) {
                    e->cab = fx_amp::Cab(*pick);
                    clicked(p);
                }
                bool pick = false;
                device::segmented(b, device::key(p.insert, "st"), e->stereo, std::span<const fx_amp::AmpStereo>(STEREO),
                                  [](fx_amp::AmpStereo s) { return fx_amp::amp_stereo_names[std::size_t(s)]; }, nullptr, AMP_OUT,
                                  W, pick);
                if (pick) clicked(p);
                const device::Dial gate{"Gate", e->gate_db, gate_text, -100, -20, -72, false};
                const device::Dial level{"Level", e->level_db, signed_db_text, -24, 12, 0, false};
                // Without a cabinet there is no microphone to place, so the Mic dial is left out.
                // e->mic is not touched, and the dial returns with its old value once a cabinet is
                // chosen.
                if (e->cab == fx_amp::Cab::Off) {
                    device::dials(b, device::key(p.insert, "cab"), AMP_OUT, p.changed, p.finished, {gate, level});
                } else {
                    device::dials(b, device::key(p.insert, "cab"), AMP_OUT, p.changed, p.finished,
                                  {{"Mic", e->mic, mic_text, 0, 1, 0.3f, false}, gate, level});
                }
            });
        });
    });
}

}  // namespace fxui
