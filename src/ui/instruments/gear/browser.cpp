/*
 * Flattens bank and program into one index over all banks, steps it modulo the total, then walks
 * the banks to split it again.
 */
#include "ui/instruments/gear/browser.hpp"


namespace ui::emu {

std::optional<std::pair<std::uint32_t, std::uint32_t>> step_patch(std::span<const std::size_t> counts,
                                                                  std::uint32_t bank, std::uint32_t program,
                                                                  std::int64_t step) {
    std::int64_t total = 0, before = 0;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        if (b < bank) before += std::int64_t(counts[b]);
        total += std::int64_t(counts[b]);
    }
    if (total == 0) return std::nullopt;
    // With counts {3, 2}, bank 1, program 1 and step 1 give (3 + 1 + 1) % 5 = 0: bank 0, program
    // 0.
    std::int64_t flat = (before + std::int64_t(program) + step) % total;
    // The remainder keeps the dividend's sign: -1 becomes the last program.
    if (flat < 0) flat += total;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        if (flat < std::int64_t(counts[b])) return std::pair{std::uint32_t(b), std::uint32_t(flat)};
        flat -= std::int64_t(counts[b]);
    }
    return std::nullopt;
}

}  // namespace ui::emu
