// Values shared by the Nord Lead 2x machine's parts: image sizes, the board
// rate, panel button and knob codes.
// Thread rule: constants only.
#pragma once

#include <cstdint>

namespace n2x {

constexpr uint32_t g_romSize = 524288;
constexpr uint32_t g_flashSize = 65536;
constexpr uint32_t g_memorySize = 0x200000;
constexpr float g_samplerate = 98304.0f;

// (offset of the button's register from 0x202000) × 256 + bit mask
enum ButtonType : uint32_t {
  ButtonShift = 0x680,
  ButtonCombinationA = 0x240,
  ButtonCombinationB = 0x440,
};

// A knob's number in the knob messages; 56..119 are the panel's knobs
// (other numbers are kept but reach no knob).
enum class KnobType : uint32_t {};
constexpr KnobType g_firstKnob = KnobType{56};
constexpr KnobType g_lastKnob = KnobType{119};
constexpr uint32_t g_knobCount = uint32_t(g_lastKnob) - uint32_t(g_firstKnob) + 1;

}  // namespace n2x
