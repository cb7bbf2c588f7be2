// The saved settings of a Virus track (the Kestrin instrument, shown as
// KesTIrin for the TI family): the ROM, the preset (bank, program), the
// parameter edits on top of it, the output gain and the user patch it came
// from; read from the settings the Kestrin kind keeps as read. And the text
// shown for a raw Virus parameter value by its display kind.
//
// Any thread; the readers allocate (never on the audio thread).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace json {
struct Value;
}

namespace kestrin {

struct Edit {
    std::uint8_t param = 0;
    std::uint8_t value = 0;
    bool operator==(const Edit&) const = default;
};

struct KestrinParams {
    std::string rom;
    std::uint32_t bank = 0;
    std::uint32_t program = 0;
    std::vector<Edit> edits;
    float gain_db = 0.0f;
    std::string user;
    bool operator==(const KestrinParams&) const = default;
};

// `edits` in ascending parameter order with one edit per parameter, the
// last given for it winning (as on the machine, which is sent them in turn).
// Edits read from a file may come in any order and more than once; the
// editor finds and inserts them by bisection.
void tidy_edits(std::vector<Edit>& edits);

// The record in a settings object, its edits tidied; a plain sentence when
// a member is not what it must be.
struct ReadResult {
    std::optional<KestrinParams> params;
    std::string error;
};
ReadResult read_params(const json::Value& settings);
// The six members in their order.
json::Value to_value(const KestrinParams& p);

enum class ValueKind { Number, Signed, Semitones, OnOff, SustainSlope, LfoShape, OscShape, Named };
std::string value_text(ValueKind kind, std::uint8_t v, const std::vector<std::string>& names = {});

}  // namespace kestrin
