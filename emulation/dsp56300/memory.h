// The three 24-bit address spaces of one DSP: program memory P and data
// memories X and Y, each word in a 32-bit cell. Above the bridge start, X, Y
// and P all see one shared external memory. Where the host's virtual memory
// allows it, the sharing (and any mirrors of external memory into internal
// ranges) comes from mapping one memory object several times; otherwise
// addresses above the bridge start are folded onto P on every access.
// Built on the machine's thread before the DSP runs (it allocates and maps
// the memory then); afterwards read and written on the DSP thread, without
// allocating or locking. Loading a program before the DSP starts may
// allocate its symbols.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dsp56300/memory_buffer.h"

namespace dsp56k
{
    class IPeripherals;

    enum EMemArea : uint32_t
    {
        MemArea_P = 0,
        MemArea_X = 1,
        MemArea_Y = 2,
        MemArea_COUNT = 3,
    };

    extern const char g_memAreaNames[4];

    // Asked whether the DSP may read or write a word of an area. A memory
    // keeps the one it was built with (Memory::validator) for its owner to
    // ask; the memory's own reads and writes do not consult it. Answers
    // from a const object on any thread.
    class IMemoryValidator
    {
    public:
        virtual ~IMemoryValidator() = default;
        virtual bool memValidateAccess(EMemArea area, uint32_t address, bool write) const = 0;
    };

    // Accepts every access.
    class DefaultMemoryValidator final : public IMemoryValidator
    {
    public:
        bool memValidateAccess(EMemArea, uint32_t, bool) const override { return true; }
    };

    class Memory
    {
    public:
        struct SSymbol
        {
            std::set<std::string> names;
            uint32_t address = 0;
            char area = 0;
        };

        // All three areas of one size, no bridge.
        explicit Memory(uint32_t size = 0x40000);
        // P of pSize words, X and Y of xySize words, sharing external memory from bridgeStart on.
        // Mirrors make internal ranges show external words; they need the host
        // mapping and are ignored (with a log line) without it.
        Memory(uint32_t pSize, uint32_t xySize, uint32_t bridgeStart, std::vector<MemoryMirror> mirrors = {});
        // The same, keeping `validator`, which must outlive the memory; one
        // built without keeps a process-wide DefaultMemoryValidator.
        Memory(const IMemoryValidator& validator, uint32_t size);
        Memory(const IMemoryValidator& validator, uint32_t pSize, uint32_t xySize, uint32_t bridgeStart,
               std::vector<MemoryMirror> mirrors = {});
        // The same with the words in `externalBuffer` (null: the memory's
        // own), `bufferWords` of them, which the caller keeps alive as long as
        // the memory. Without the host mapping P takes the larger of the two
        // sizes (external memory folds onto it) and X and Y the words up to
        // the bridge start (all of xySize without a bridge); the smaller
        // areas come first: X, Y, then P when X and Y are the smaller, else
        // P, X, Y. With the host mapping the buffer is not used.
        Memory(const IMemoryValidator& validator, uint32_t size, uint32_t* externalBuffer);
        Memory(const IMemoryValidator& validator, uint32_t pSize, uint32_t xySize, uint32_t bridgeStart,
               uint32_t* externalBuffer, std::vector<MemoryMirror> mirrors = {});
        // The words a buffer for these sizes needs without the host mapping.
        static size_t bufferWords(uint32_t pSize, uint32_t xySize, uint32_t bridgeStart);
        ~Memory();
        Memory(const Memory&) = delete;
        Memory& operator=(const Memory&) = delete;

        uint32_t size(EMemArea area) const { return m_size[area]; }
        const IMemoryValidator& validator() const { return *m_validator; }
        uint32_t getBridgeStart() const { return m_bridgeStart; }
        // True when X, Y and P share external memory through the host mapping.
        bool hasMemoryBuffer() const { return m_memoryBuffer != nullptr; }
        const std::vector<MemoryMirror>& mirrors() const { return m_mirrors; }

        // Calls f with every other P address that shows the same word as P:address.
        template <typename F> void forEachPAlias(uint32_t address, F&& f) const
        {
            // The word's own address in external memory, then every internal
            // range that shows it (several ranges may show the same words).
            uint32_t canonical = address;
            for (const auto& m : m_mirrors)
            {
                if (address >= m.start && address - m.start < m.size)
                {
                    canonical = m.target + (address - m.start);
                    f(canonical);
                    break;
                }
            }
            for (const auto& m : m_mirrors)
            {
                if (canonical >= m.target && canonical - m.target < m.size)
                {
                    const uint32_t alias = m.start + (canonical - m.target);
                    if (alias != address)
                        f(alias);
                }
            }
        }

        // Reads a word; an address beyond the area reads 0 and is logged.
        [[gnu::always_inline]] uint32_t get(EMemArea area, uint32_t address) const
        {
            if (area < MemArea_COUNT && address < m_directLimit[area])
                return m_base[area][address];
            return getSlow(area, address);
        }
        // Writes a word (masked to 24 bits); an address beyond the area is ignored.
        // Area and address are replaced by the folded ones.
        bool dspWrite(EMemArea& area, uint32_t& address, uint32_t value);
        void set(EMemArea area, uint32_t address, uint32_t value)
        {
            dspWrite(area, address, value);
        }
        void memTranslateAddress(EMemArea& area, uint32_t address) const;

        // Opcode and the word after it; addresses beyond P read 0.
        void getOpcode(uint32_t address, uint32_t& word, uint32_t& next) const
        {
            word = address < m_size[MemArea_P] ? m_p[address] : 0;
            next = address + 1 < m_size[MemArea_P] ? m_p[address + 1] : 0;
        }

        const uint32_t* areaBase(EMemArea area) const { return m_base[area]; }
        uint32_t* areaBase(EMemArea area) { return m_base[area]; }
        // Addresses below it are plain words of the area's base.
        uint32_t directLimit(EMemArea area) const { return m_directLimit[area]; }

        // Fills every word of P, X and Y with 0xABCABCAB: a word no DSP write
        // can store (writes keep 24 bits), so one never written stands out.
        void fillWithInitPattern();

        void setSymbol(char area, uint32_t address, const std::string& name);
        const std::string& getSymbol(EMemArea area, uint32_t address) const;
        const std::map<char, std::map<uint32_t, SSymbol>>& getSymbols() const { return m_symbols; }

        // Loads a program in the text object format; false when the file cannot be opened.
        bool loadOMF(const std::string& path);

        bool save(const std::string& path, EMemArea area) const;
        bool saveAsText(const std::string& path, EMemArea area, uint32_t first, uint32_t count) const;
        // Writes a listing of program memory from address 0 up to first + count - 1,
        // only the words from first on taken from memory, named by this memory's
        // symbols and the peripheral blocks' (either may be null). False when the
        // file could not be written; an earlier file at the path is then kept.
        bool saveAssembly(const std::string& path, uint32_t first, uint32_t count, bool skipEmptyNops, bool unused,
                          const IPeripherals* peripheralsX, const IPeripherals* peripheralsY) const;

    private:
        uint32_t getSlow(EMemArea area, uint32_t address) const;

        const IMemoryValidator* m_validator;
        uint32_t m_size[3] = {0, 0, 0};
        std::vector<uint32_t> m_buffer;
        uint32_t* m_base[3] = {nullptr, nullptr, nullptr};
        uint32_t* m_p = nullptr;
        uint32_t m_bridgeStart = 0;
        // First address folded onto P: the bridge start, or never with the host mapping.
        uint32_t m_foldStart = 0;
        // Per area: addresses below it are read straight from the area's base.
        uint32_t m_directLimit[3] = {0, 0, 0};
        void updateDirectLimits()
        {
            for (uint32_t a = 0; a < MemArea_COUNT; ++a)
                m_directLimit[a] = a == MemArea_P ? m_size[a] : std::min(m_size[a], m_foldStart);
        }
        std::unique_ptr<MemoryBuffer> m_memoryBuffer;
        std::vector<MemoryMirror> m_mirrors;
        std::map<char, std::map<uint32_t, SSymbol>> m_symbols;
        mutable uint32_t m_errorLogs = 0;
    };
}
