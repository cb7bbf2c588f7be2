// The bookkeeping of the DSP56300 instruction cache: eight sectors of 128
// program words with tags, locks and a least-recently-used order, so that
// PLOCK and PFREE behave consistently. Fetches never go through it: program
// memory is always read directly.
// Runs on the DSP thread; allocates and locks nothing.
#pragma once
#include <array>
#include <cstdint>

namespace dsp56k
{
    class Memory;

    class InstructionCache
    {
    public:
        static constexpr uint32_t SectorCount = 8;
        static constexpr uint32_t SectorSize = 128;
        // Sector number meaning "no sector".
        static constexpr uint32_t NoSector = SectorCount;
        // Tag of a sector that holds nothing.
        static constexpr uint32_t NoTag = 0xFFFF80;
        static constexpr uint32_t EmptyWord = 0xFFABCABC;

        InstructionCache() { reset(); }

        void reset();
        uint32_t fetch(const Memory& memory, uint32_t address, bool) const;

        // The sector holding the 128-word block of address, taking the least
        // recently used unlocked one when none does; NoSector when all are locked.
        uint32_t createSectorForAddress(uint32_t address);
        uint32_t findLRUSector() const;
        void setSectorMRU(uint32_t sector);

        // Locks the sector of address; false when every sector is locked.
        bool plock(uint32_t address);
        void pfree();
        void flushSector(uint32_t sector);
        bool initializeSector(uint32_t sector, uint32_t address);

        uint32_t tag(uint32_t sector) const { return m_tags[sector]; }
        bool isLocked(uint32_t sector) const { return m_locked[sector] != 0; }
        // Entry 0 the most recently used.
        const std::array<uint8_t, SectorCount>& lruList() const { return m_lru; }

    private:
        void clearSector(uint32_t sector);

        std::array<std::array<uint32_t, SectorSize>, SectorCount> m_words{};
        std::array<std::array<uint8_t, SectorSize>, SectorCount> m_valid{};
        std::array<uint32_t, SectorCount> m_tags{};
        std::array<uint8_t, SectorCount> m_locked{};
        std::array<uint8_t, SectorCount> m_lru{};
    };
}
