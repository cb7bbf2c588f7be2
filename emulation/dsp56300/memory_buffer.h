// Host virtual memory for the DSP's memory areas: one shared-memory object
// mapped several times into one reserved address range, so that X, Y and P
// share external memory (and mirrored internal ranges) through the page
// tables instead of an address translation on every access.
// Created and destroyed on the machine's thread (reserving and mapping
// memory); the words are then touched by the DSP thread without locks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace dsp56k
{
    struct MemoryMirror
    {
        uint32_t start;     // first internal address showing external words
        uint32_t size;      // number of words
        uint32_t target;    // external address shown at start
    };

    class MmuHelper
    {
    public:
        MmuHelper() = default;
        MmuHelper(const MmuHelper&) = delete;
        MmuHelper& operator=(const MmuHelper&) = delete;
        ~MmuHelper();

        void* reserveAddressRange(size_t bytes);
        bool createBackingStore(size_t bytes);
        void* mapRegion(size_t offset, size_t bytes, void* address);
        bool unmapRegion(void* address);
        int freeAddressRange();
        int closeBackingStore();
        void releaseAll();

        const std::map<uintptr_t, size_t>& mappings() const { return m_mappings; }

    private:
        int m_fd = -1;
        void* m_base = nullptr;
        size_t m_length = 0;
        std::map<uintptr_t, size_t> m_mappings;
    };

    class MemoryBuffer : public MmuHelper
    {
    public:
        // pSize and xySize are the effective sizes (external memory ends at the larger one).
        MemoryBuffer(uint32_t pSize, uint32_t xySize, uint32_t bridgeStart, const std::vector<MemoryMirror>& mirrors);

        bool isValid() const { return m_valid; }

        uint32_t* m_x = nullptr;
        uint32_t* m_y = nullptr;
        uint32_t* m_p = nullptr;

        // Words per area window: the whole 24-bit address space.
        static constexpr size_t WindowWords = size_t(1) << 24;
        static constexpr size_t ScratchWords = size_t(1) << 20;

    private:
        bool build(uint32_t pSize, uint32_t xySize, uint32_t bridgeStart, const std::vector<MemoryMirror>& mirrors);
        bool selfTest(uint32_t internalEnd, uint32_t external);

        bool m_valid = false;
    };
}
