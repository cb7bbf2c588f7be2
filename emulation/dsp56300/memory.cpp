#include "dsp56300/memory.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "dsp56300/disassembler.h"
#include "dsp56300/logging.h"
#include "dsp56300/omf_loader.h"
#include "dsp56300/opcodes.h"
#include "dsp56300/peripherals.h"

namespace dsp56k
{
    const char g_memAreaNames[4] = {'P', 'X', 'Y', 0};

    namespace
    {
        // A program that runs wild may read outside memory millions of times;
        // the log shows the first few of them.
        constexpr uint32_t MaxErrorLogs = 16;
    }

    namespace
    {
        const DefaultMemoryValidator g_defaultValidator;
    }

    Memory::Memory(uint32_t size) : Memory(g_defaultValidator, size, size, size)
    {
    }

    Memory::Memory(uint32_t pSize, uint32_t xySize, uint32_t bridgeStart, std::vector<MemoryMirror> mirrors)
        : Memory(g_defaultValidator, pSize, xySize, bridgeStart, std::move(mirrors))
    {
    }

    Memory::Memory(const IMemoryValidator& validator, uint32_t size) : Memory(validator, size, nullptr)
    {
    }

    Memory::Memory(const IMemoryValidator& validator, uint32_t size, uint32_t* externalBuffer)
        : Memory(validator, size, size, size, externalBuffer)
    {
    }

    Memory::Memory(const IMemoryValidator& validator, uint32_t pSize, uint32_t xySize, uint32_t bridgeStart,
                   std::vector<MemoryMirror> mirrors)
        : Memory(validator, pSize, xySize, bridgeStart, nullptr, std::move(mirrors))
    {
    }

    namespace
    {
        // The words of P and of each of X and Y without the host mapping.
        struct Layout
        {
            uint32_t p, xy;
        };
        Layout layoutOf(uint32_t pSize, uint32_t xySize, uint32_t bridgeStart)
        {
            if (bridgeStart == 0)
                return {pSize, xySize};
            return {std::max(pSize, xySize), bridgeStart};
        }
    }

    size_t Memory::bufferWords(uint32_t pSize, uint32_t xySize, uint32_t bridgeStart)
    {
        const Layout l = layoutOf(pSize, xySize, bridgeStart);
        return size_t(l.p) + 2 * size_t(l.xy);
    }

    Memory::Memory(const IMemoryValidator& validator, uint32_t pSize, uint32_t xySize, uint32_t bridgeStart,
                   uint32_t* externalBuffer, std::vector<MemoryMirror> mirrors)
        : m_validator(&validator)
    {
        const Layout words = layoutOf(pSize, xySize, bridgeStart);
        const uint32_t p = words.p;
        const uint32_t xy = bridgeStart != 0 ? std::min(bridgeStart, xySize) : xySize;
        m_bridgeStart = bridgeStart ? bridgeStart : xy;
        m_foldStart = m_bridgeStart;

        if (bridgeStart != 0)
        {
            auto buffer = std::make_unique<MemoryBuffer>(p, bridgeStart, bridgeStart, mirrors);
            if (buffer->isValid())
            {
                // Every address up to the end of external memory is backed in each area,
                // and each area is as large: compiled code reaches any of them with a
                // plain load, so the interpreter takes the same words (a P area only
                // pSize words long would refuse program words that the mapping backs
                // and the compiled program reads).
                m_size[MemArea_P] = p;
                m_size[MemArea_X] = p;
                m_size[MemArea_Y] = p;
                m_base[MemArea_P] = buffer->m_p;
                m_base[MemArea_X] = buffer->m_x;
                m_base[MemArea_Y] = buffer->m_y;
                m_p = m_base[MemArea_P];
                m_foldStart = ~0u;
                m_memoryBuffer = std::move(buffer);
                m_mirrors = std::move(mirrors);
                updateDirectLimits();
                return;
            }
        }
        if (!mirrors.empty())
            DSP56K_LOG("Memory mirrors are not available without the host MMU, they are ignored");

        // P as large as external memory here too, so that what folds onto P above
        // the bridge is kept as with the mapping (a machine whose program memory is
        // smaller than its external data memory would lose that memory otherwise).
        uint32_t* w = externalBuffer;
        if (!w)
        {
            m_buffer.assign(size_t(p) + 2 * size_t(words.xy), 0);
            w = m_buffer.data();
        }
        m_size[MemArea_P] = p;
        m_size[MemArea_X] = xy;
        m_size[MemArea_Y] = xy;
        if (words.xy < p)
        {
            m_base[MemArea_X] = w;
            m_base[MemArea_Y] = w + words.xy;
            m_base[MemArea_P] = w + 2 * size_t(words.xy);
        }
        else
        {
            m_base[MemArea_P] = w;
            m_base[MemArea_X] = w + p;
            m_base[MemArea_Y] = w + p + words.xy;
        }
        m_p = m_base[MemArea_P];
        updateDirectLimits();
    }

    Memory::~Memory() = default;

    void Memory::memTranslateAddress(EMemArea& area, uint32_t address) const
    {
        if (address >= m_foldStart && area != MemArea_P)
            area = MemArea_P;
    }

    uint32_t Memory::getSlow(EMemArea area, uint32_t address) const
    {
        if (area >= MemArea_COUNT)
            return 0;
        memTranslateAddress(area, address);
        if (address < m_size[area])
            return m_base[area][address];
        if (m_errorLogs < MaxErrorLogs)
        {
            ++m_errorLogs;
            DSP56K_LOG("DSP 56300 ERROR: Memory Read: " + hex6(address));
        }
        return 0;
    }

    bool Memory::dspWrite(EMemArea& area, uint32_t& address, uint32_t value)
    {
        if (area < MemArea_COUNT && address < m_directLimit[area])
        {
            m_base[area][address] = value & 0xFFFFFF;
            return true;
        }
        if (area >= MemArea_COUNT)
            return true;
        memTranslateAddress(area, address);
        if (address < m_size[area])
            m_base[area][address] = value & 0xFFFFFF;
        return true;
    }

    void Memory::fillWithInitPattern()
    {
        for (uint32_t a = 0; a < 3; ++a)
            std::fill(m_base[a], m_base[a] + m_size[a], 0xABCABCABu);   // wider than any word the DSP writes
    }

    void Memory::setSymbol(char area, uint32_t address, const std::string& name)
    {
        auto& s = m_symbols[area][address];
        s.address = address;
        s.area = area;
        s.names.insert(name);
    }

    const std::string& Memory::getSymbol(EMemArea area, uint32_t address) const
    {
        static const std::string empty;
        if (area >= MemArea_COUNT)
            return empty;
        auto it = m_symbols.find(g_memAreaNames[area]);
        if (it == m_symbols.end())
            return empty;
        auto it2 = it->second.find(address);
        if (it2 == it->second.end() || it2->second.names.empty())
            return empty;
        return *it2->second.names.begin();
    }

    bool Memory::loadOMF(const std::string& path)
    {
        OMFLoader loader;
        return loader.load(path, *this);
    }

    bool Memory::save(const std::string& path, EMemArea area) const
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        // in pieces, so that a large memory is not written three bytes at a time
        std::vector<unsigned char> piece;
        piece.reserve(3 * 4096);
        bool ok = true;
        for (uint32_t i = 0; i < m_size[area] && ok; i += 4096)
        {
            piece.clear();
            for (uint32_t j = i; j < std::min<uint32_t>(m_size[area], i + 4096); ++j)
            {
                const uint32_t w = get(area, j);
                piece.insert(piece.end(), {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
            }
            ok = std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
        }
        return std::fclose(f) == 0 && ok;
    }

    bool Memory::saveAsText(const std::string& path, EMemArea area, uint32_t first, uint32_t count) const
    {
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f)
            return false;
        for (uint32_t i = 0; i < count; i += 8)
        {
            std::fprintf(f, "0x%06x:", first + i);
            for (uint32_t j = i; j < std::min(count, i + 8); ++j)
                std::fprintf(f, " %06x", get(area, first + j));
            std::fprintf(f, "\n");
            std::fflush(f);
        }
        std::fclose(f);
        return true;
    }

    bool Memory::saveAssembly(const std::string& path, uint32_t first, uint32_t count, bool skipEmptyNops, bool,
                              const IPeripherals* peripheralsX, const IPeripherals* peripheralsY) const
    {
        Opcodes opcodes;
        Disassembler dis(opcodes);
        dis.addSymbols(*this);
        if (peripheralsX)
            peripheralsX->setSymbols(dis);
        if (peripheralsY)
            peripheralsY->setSymbols(dis);

        // The listing starts at address 0; the words before the first one are
        // zero and the range ends where program memory does.
        const uint64_t end = std::min<uint64_t>(uint64_t(first) + count, m_size[MemArea_P]);
        std::vector<uint32_t> words(end > first ? size_t(end) : 0, 0);
        for (uint64_t a = first; a < end; ++a)
            words[size_t(a)] = get(MemArea_P, uint32_t(a));
        std::string text;
        dis.disassembleMemoryBlock(text, words, 0, skipEmptyNops, true, true);

        // Written beside the target and moved over it, so that a failed write
        // leaves any earlier listing whole.
        const std::string tmp = path + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f)
        {
            DSP56K_LOG("Cannot write the listing " + path);
            return false;
        }
        bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fflush(f) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
        if (ok && std::rename(tmp.c_str(), path.c_str()) == 0)
            return true;
        DSP56K_LOG("Cannot write the listing " + path);
        std::remove(tmp.c_str());
        return false;
    }
}
