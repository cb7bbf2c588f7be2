// The banks of patches an emulated instrument offers: the presets stored in
// a KD-7521 ROM, the Starwell's programs (names from its ROM and flash file),
// and the banks of the instrument's bank files; built once per instrument
// configuration (kind, ROM, bank files) and shared.
//
// Any thread but the audio thread (reads files, calls the library); the
// built list never changes and the audio thread reads it through its
// state's reference.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "instruments/gear/banks.hpp"
#include "instruments/gear/record.hpp"

namespace gear {

struct PatchLib {
    std::vector<Bank> banks;
};

std::shared_ptr<const PatchLib> library(const GearParams& params);

// The Starwell's four program banks as (letter, bank-select number).
inline constexpr std::pair<char, std::uint8_t> STARWELL_BANKS[] = {{'A', 5}, {'B', 6}, {'C', 7}, {'D', 8}};

// The Starwell's four banks of 128 programs, named from the ROM's program
// table (a name in the flash file first), the rest by bank letter and
// number; none when the ROM could not be read (`rom` none).
std::vector<Bank> starwell_banks(std::optional<std::span<const std::uint8_t>> rom,
                                 std::optional<std::span<const std::uint8_t>> flash);

}  // namespace gear
