/*
 * Keeps sector tags, locks and replacement order in step as sectors are claimed, locked and
 * emptied. Claiming goes through createSectorForAddress, which tries the tags first, falls back on
 * findLRUSector and moves the sector it settles on to the front; plock then sets the lock. m_lru
 * holds every sector number once: reset establishes this and setSectorMRU preserves it.
 */
#include "dsp56300/instruction_cache.h"

#include "dsp56300/memory.h"

namespace dsp56k
{
    void InstructionCache::reset()
    {
        for (uint32_t s = 0; s < SectorCount; ++s)
        {
            clearSector(s);
            m_tags[s] = NoTag;
            m_locked[s] = 0;
            // Sector 0 is the first to be replaced.
            m_lru[s] = uint8_t(SectorCount - 1 - s);
        }
    }

    void InstructionCache::clearSector(uint32_t sector)
    {
        m_words[sector].fill(EmptyWord);
        m_valid[sector].fill(0);
    }

    uint32_t InstructionCache::fetch(const Memory& memory, uint32_t address, bool) const
    {
        return memory.get(MemArea_P, address);
    }

    uint32_t InstructionCache::findLRUSector() const
    {
        for (uint32_t i = SectorCount; i-- > 0;)
            if (!m_locked[m_lru[i]])
                return m_lru[i];
        return NoSector;
    }

    void InstructionCache::setSectorMRU(uint32_t sector)
    {
        uint32_t pos = 0;
        while (pos < SectorCount && m_lru[pos] != sector)
            ++pos;
        if (pos == SectorCount)
            return;
        // Entries ahead of the sector move back one place: 7, 6, 5 becomes 5, 7, 6 when sector 5
        // is used.
        for (; pos > 0; --pos)
            m_lru[pos] = m_lru[pos - 1];
        m_lru[0] = uint8_t(sector);
    }

    uint32_t InstructionCache::createSectorForAddress(uint32_t address)
    {
        // NoTag doubles as the block mask: address 0x000123 gives tag 0x000100.
        const uint32_t t = address & NoTag;
        for (uint32_t s = 0; s < SectorCount; ++s)
        {
            if (m_tags[s] == t)
            {
                setSectorMRU(s);
                return s;
            }
        }
        const uint32_t victim = findLRUSector();
        if (victim == NoSector)
            return NoSector;
        setSectorMRU(victim);
        m_tags[victim] = t;
        clearSector(victim);
        return victim;
    }

    // A block that already has a sector can be locked even when all sectors are, since only a miss
    // needs a victim.
    bool InstructionCache::plock(uint32_t address)
    {
        const uint32_t s = createSectorForAddress(address);
        if (s == NoSector)
            return false;
        m_locked[s] = 1;
        return true;
    }

    void InstructionCache::pfree()
    {
        m_locked.fill(0);
    }

    void InstructionCache::flushSector(uint32_t sector)
    {
        if (sector >= SectorCount)
            return;
        // m_lru is untouched, so the emptied sector keeps its place in the replacement order.
        m_locked[sector] = 0;
        m_tags[sector] = NoTag;
        clearSector(sector);
    }

    bool InstructionCache::initializeSector(uint32_t sector, uint32_t address)
    {
        if (sector >= SectorCount)
            return true;
        m_tags[sector] = address & NoTag;
        clearSector(sector);
        return true;
    }
}
