// The Panel page of a library emulator's editor: the kind's front panel
// over a host that reads and writes the record's edits by the Parameters
// page's text keys, sends the panel's own buttons and encoders to the
// running machine and shows its LEDs and display through the front-panel
// relay.
//
// GUI thread only; the record is the caller's working copy. Allocates.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "instruments/gear/banks.hpp"
#include "instruments/gear/record.hpp"
#include "ui/kit/hwpanel.hpp"

namespace zorerodov_panel {
class Panel;
using Messages = std::vector<std::vector<std::uint8_t>>;
}

namespace gear_ui {

class GHost final : public hwpanel::Host {
public:
    // `patch`: the base patch's messages (null: none).
    GHost(gear::GearParams& record, const std::vector<std::vector<std::uint8_t>>* patch) : record_(record), patch_(patch) {}
    std::optional<hwpanel::PVal> param(const std::string& key) override;
    void set(const std::string& key, std::int32_t value) override;
    std::string text(const std::string& key, std::int32_t value) override;
    std::string name(const std::string& key) override;
    std::vector<std::string> keys_in(const std::string& group) override;
    std::optional<hwpanel::Lcd> lcd() override;
    bool led(unsigned index) override;
    void hw_button(std::int32_t index, std::int32_t value) override;
    void hw_encoder(std::int32_t index, std::int32_t delta) override;

private:
    gear::GearParams& record_;
    const std::vector<std::vector<std::uint8_t>>* patch_;
};

// The panel of kinds 0 to 3 (the Starwell draws nothing): the patch step
// its program buttons ask for, 0 when none. A program slot picked on the
// panel is applied to the record here.
int hw_panel(gui::Ui& ui, gear::GearParams& record, std::span<const gear::Bank> banks, gear::Gear kind,
             std::uint64_t track, bool& live, bool& commit);

// The Starwell II's own panel for the track `track`: its screen and LEDs
// from the running machine, its buttons and encoders sent to it, its
// parameter edits and program changes made on the record. Knobs turned set
// `live` each frame and `commit` once no button is held. What its keyboard
// and wheels play (note on and off, pitch bend, the modulation wheel) is
// added to `played`, for the track's instrument.
void starwell_panel(gui::Ui& ui, gear::GearParams& record, std::uint64_t track, bool& live, bool& commit,
                    zorerodov_panel::Messages* played = nullptr);
// Whether a message of the Starwell panel is played rather than an edit:
// a note on or off, a pitch bend or the modulation wheel's controller.
bool starwell_played(const std::vector<std::uint8_t>& m);
// The track's Starwell panel as its last frame left it (none before its first).
const zorerodov_panel::Panel* starwell_panel_of(std::uint64_t track);
// The record's bank and program for the panel's program changes: bank
// selects 5 to 8 pick banks 0 to 3, 9 to 12 refuse the change, any other
// keeps the bank; none when the messages change nothing.
std::optional<std::pair<std::uint32_t, std::uint32_t>> starwell_program(
    const std::vector<std::vector<std::uint8_t>>& messages, std::uint32_t bank);

// The hardware a kind emulates ("Waldorf microQ", …).
const char* hardware_name(gear::Gear kind);

}  // namespace gear_ui
