/*
 * Lays out the three 24-bit DSP areas in host memory so that shared words are shared by the page
 * tables. One span of addresses is reserved, one memory file is created, and pieces of that file
 * are mapped over the span, external memory once per area. The build checks the sizes and mirrors
 * first, then reserves, creates, maps and at last tests the result by writing through one area and
 * reading through the others. Any failure gives everything back and leaves the buffer invalid. The
 * record of live mappings drives the release, which must run before the span itself is freed.
 */
#include "dsp56300/memory_buffer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "dsp56300/logging.h"

namespace dsp56k
{
    namespace
    {
        // Keeps the names of stores made by one process apart. It is atomic so that helpers built
        // on different threads draw different numbers.
        std::atomic<uint32_t> g_storeCounter{0};

        // The longest result is 16 digits and a terminator, which fits the 24 bytes. The cast
        // matches %llx on hosts where uint64_t is a different type from unsigned long long.
        std::string hexStr(uint64_t v)
        {
            char buf[24];
            std::snprintf(buf, sizeof(buf), "%llx", static_cast<unsigned long long>(v));
            return buf;
        }

        std::string ptrStr(const void* p)
        {
            return "0x" + hexStr(reinterpret_cast<uintptr_t>(p));
        }

        // Page size in 32-bit cells: 4096 bytes give 1024 words, 16384 bytes give 4096. When the
        // system does not answer, 4096-byte pages are assumed.
        size_t pageWords()
        {
            const long page = sysconf(_SC_PAGESIZE);
            return page > 0 ? size_t(page) / sizeof(uint32_t) : 1024;
        }
    }

    // Runs after a failed MemoryBuffer constructor body as well, when everything was already
    // released; the second pass then finds no mappings, no base and no descriptor.
    MmuHelper::~MmuHelper()
    {
        releaseAll();
    }

    void* MmuHelper::reserveAddressRange(size_t bytes)
    {
        // Inaccessible and not backed until regions are mapped into it.
        void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
        {
            DSP56K_LOG("MmuHelper: mmap failed to reserve address range");
            return nullptr;
        }
        m_base = p;
        m_length = bytes;
        return p;
    }

    // Sets m_fd only once the file has its full size, so a failed call leaves no descriptor
    // behind. The file starts out as zeros, which is why unwritten DSP words read 0.
    bool MmuHelper::createBackingStore(size_t bytes)
    {
        const std::string name = "dsp_" + hexStr(uint64_t(getpid())) + "_" + hexStr(reinterpret_cast<uintptr_t>(this)) +
                                 "_" + hexStr(g_storeCounter.fetch_add(1));
        // An anonymous memory file: nothing to remove, it lives through the descriptor only.
        const int fd = memfd_create(name.c_str(), MFD_CLOEXEC);
        if (fd < 0)
        {
            DSP56K_LOG("MmuHelper: shm_open failed, err " + std::to_string(errno));
            return false;
        }
        if (ftruncate(fd, off_t(bytes)) != 0)
        {
            DSP56K_LOG("MmuHelper: Failed to ftruncate to size of " + std::to_string(bytes));
            close(fd);
            return false;
        }
        m_fd = fd;
        return true;
    }

    // Needs an open store and a page-aligned offset and address. MAP_FIXED replaces whatever lies
    // at the address, so the target must be inside the reserved span or it would overwrite foreign
    // memory. MAP_SHARED is what makes two mappings of one offset show the same words; private
    // ones would split into copies at the first write.
    void* MmuHelper::mapRegion(size_t offset, size_t bytes, void* address)
    {
        void* p = mmap(address, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, m_fd, off_t(offset));
        if (p == MAP_FAILED || p != address)
        {
            DSP56K_LOG("MmuHelper: Failed to create memory mapping, err " + std::to_string(errno) + ", ptr=" + ptrStr(p) +
                       " but requested " + ptrStr(address));
            return nullptr;
        }
        // Keeping the pages resident is a wish, not a need: over the lock limit it is skipped.
        mlock(p, bytes);
        m_mappings[reinterpret_cast<uintptr_t>(p)] = bytes;
        return p;
    }

    // Takes exactly an address that mapRegion returned; the length comes from the record. The
    // record is erased before the remapping, so even a failed call shortens the list and the loop
    // in releaseAll ends.
    bool MmuHelper::unmapRegion(void* address)
    {
        const auto it = m_mappings.find(reinterpret_cast<uintptr_t>(address));
        if (it == m_mappings.end())
        {
            DSP56K_LOG("MmuHelper: Failed to unmap memory, pointer not found");
            return false;
        }
        const size_t bytes = it->second;
        munlock(address, bytes);
        m_mappings.erase(it);
        // The range stays reserved, inaccessible.
        void* p = mmap(address, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        if (p == MAP_FAILED || p != address)
        {
            DSP56K_LOG("MmuHelper: Failed to unmap memory, err " + std::to_string(errno));
            return false;
        }
        return true;
    }

    // Drops the whole span at once but leaves m_mappings as it is, so the regions have to be
    // unmapped first. Returns 0 when nothing is reserved.
    int MmuHelper::freeAddressRange()
    {
        if (!m_base)
            return 0;
        const int r = munmap(m_base, m_length);
        m_base = nullptr;
        m_length = 0;
        return r;
    }

    int MmuHelper::closeBackingStore()
    {
        if (m_fd < 0)
            return -1;
        const int r = close(m_fd);
        if (r != 0)
            DSP56K_LOG("MmuHelper: Failed to close file descriptor " + std::to_string(m_fd));
        // Forgotten even when close reports an error: Linux has released the descriptor by then,
        // and a second close could hit a number already reused elsewhere.
        m_fd = -1;
        return r;
    }

    // The order matters. Unmapping puts inaccessible pages back at fixed addresses, which is
    // correct only while the span is still reserved.
    void MmuHelper::releaseAll()
    {
        while (!m_mappings.empty())
            unmapRegion(reinterpret_cast<void*>(m_mappings.begin()->first));
        freeAddressRange();
        closeBackingStore();
    }

    MemoryBuffer::MemoryBuffer(uint32_t pSize, uint32_t xySize, uint32_t bridgeStart,
                               const std::vector<MemoryMirror>& mirrors)
    {
        m_valid = build(pSize, xySize, bridgeStart, mirrors);
        // Steps that succeeded before the failure are undone here. The area pointers may already
        // be set by then, so callers must go by isValid() and not by a non-null pointer.
        if (!m_valid)
            releaseAll();
    }

    bool MemoryBuffer::build(uint32_t pSize, uint32_t xySize, uint32_t bridgeStart,
                             const std::vector<MemoryMirror>& mirrors)
    {
        const size_t end = std::max(pSize, xySize);
        // Needs at least one internal and one external word, and an end within the 24-bit space.
        if (bridgeStart == 0 || bridgeStart >= end || end > WindowWords)
            return false;

        // Mappings are made page by page: every boundary must fall on a page.
        const size_t page = pageWords();
        auto aligned = [page](size_t words) { return words % page == 0; };
        if (!aligned(bridgeStart) || !aligned(end))
            return false;

        // Mirrors must come in ascending order without overlap: after one at 0x1000 of 0x1000
        // words the next may start at 0x2000 or later. Starting at 1 refuses a mirror at address
        // 0, which keeps internal words in front of the first mirror for the self-test. The sums
        // are 64 bits wide so that a large size cannot wrap past the checks.
        uint64_t lowest = 1;
        for (const auto& m : mirrors)
        {
            if (m.size == 0 || m.start < lowest || uint64_t(m.start) + m.size > bridgeStart || m.target < bridgeStart ||
                uint64_t(m.target) + m.size > end)
                return false;
            if (!aligned(m.start) || !aligned(m.size) || !aligned(m.target))
                return false;
            lowest = uint64_t(m.start) + m.size;
        }

        constexpr size_t W = WindowWords;
        // Three windows of 2^24 words of 4 bytes, 192 MiB of addresses. This costs no memory until
        // regions are mapped.
        auto* base = static_cast<uint32_t*>(reserveAddressRange(3 * W * sizeof(uint32_t)));
        if (!base)
            return false;
        // The store holds internal X, Y and P, then external memory, then scratch. With a bridge
        // at 0x20000 and an end of 0x80000, external memory starts at word 0x60000, scratch at
        // 0xC0000, and the total is 0x1C0000 words.
        const size_t storeWords = end + 2 * size_t(bridgeStart) + ScratchWords;
        if (!createBackingStore(storeWords * sizeof(uint32_t)))
            return false;

        // This order differs from EMemArea, where P is 0, so an index into it is not an area
        // number.
        uint32_t* windows[3] = {base, base + W, base + 2 * W};  // X, Y, P
        const size_t externalWord = 3 * size_t(bridgeStart);
        const size_t scratchWord = externalWord + (end - bridgeStart);

        auto map = [&](size_t storeWord, size_t words, uint32_t* at) {
            return mapRegion(storeWord * sizeof(uint32_t), words * sizeof(uint32_t), at) != nullptr;
        };

        uint32_t* areaPtr[3] = {nullptr, nullptr, nullptr};
        for (size_t a = 0; a < 3; ++a)
        {
            const size_t internalWord = a * bridgeStart;
            bool ok = true;
            size_t addr = 0;
            // Internal pieces and mirrors alternate. With a bridge at 0x4000 and a mirror of
            // 0x1000 words at 0x1000, internal words fill 0 to 0xFFF and 0x2000 to 0x3FFF, and
            // external words the gap. The mirrors apply to X, Y and P alike; internal store words
            // behind a mirror stay unreachable.
            for (const auto& m : mirrors)
            {
                if (m.start > addr)
                    ok = ok && map(internalWord + addr, m.start - addr, windows[a] + addr);
                ok = ok && map(externalWord + (m.target - bridgeStart), m.size, windows[a] + m.start);
                addr = size_t(m.start) + m.size;
            }
            if (addr < bridgeStart)
                ok = ok && map(internalWord + addr, bridgeStart - addr, windows[a] + addr);
            if (ok)
                areaPtr[a] = windows[a];
        }
        m_x = areaPtr[0];
        m_y = areaPtr[1];
        m_p = areaPtr[2];
        if (!m_x || !m_y || !m_p)
            return false;

        for (auto* w : windows)
            if (!map(externalWord, end - bridgeStart, w + bridgeStart))
                return false;

        // Everything above external memory lands in one shared scratch block, so
        // every 24-bit address of every area is backed.
        for (size_t addr = end; addr < W; addr += ScratchWords)
        {
            // The last block is cut at the end of the window: from an end of 0x80000, fifteen full
            // blocks are followed by one of 0x80000 words at 0xF80000. Addresses ScratchWords
            // apart up here show the same word.
            const size_t words = std::min(ScratchWords, W - addr);
            for (auto* w : windows)
                if (!map(scratchWord, words, w + addr))
                    return false;
        }

        const uint32_t internalEnd = mirrors.empty() ? bridgeStart : mirrors.front().start;
        return selfTest(internalEnd, bridgeStart);
    }

    // Proves both halves of the layout: internal words must differ between areas, external ones
    // must agree. It needs one internal word below internalEnd and three external words, which the
    // page alignment checked in build provides.
    bool MemoryBuffer::selfTest(uint32_t internalEnd, uint32_t ext)
    {
        const uint32_t i = internalEnd - 1;
        m_x[i] = 0x111111;
        m_y[i] = 0x222222;
        m_p[i] = 0x333333;
        // The other two areas get a wrong value first and the third writes the right one last.
        // Without real sharing, 0xABCDEF would remain in the first two and fail the check.
        m_y[ext] = m_p[ext] = 0xABCDEF;
        m_x[ext + 1] = m_p[ext + 1] = 0xABCDEF;
        m_x[ext + 2] = m_y[ext + 2] = 0xABCDEF;
        m_x[ext] = 0x444444;
        m_y[ext + 1] = 0x555555;
        m_p[ext + 2] = 0x666666;

        struct Check
        {
            const char* text;
            uint32_t value;
            uint32_t expected;
        };
        // The values are copied into the table here, so the words can be cleared below and still
        // be logged on failure.
        const Check checks[] = {
            {"m_x[internalEnd-1] == 0x111111 ? = ", m_x[i], 0x111111},
            {"m_y[internalEnd-1] == 0x222222 ? = ", m_y[i], 0x222222},
            {"m_p[internalEnd-1] == 0x333333 ? = ", m_p[i], 0x333333},
            {"m_x[_externalMemAddress+0] == 0x444444 ? = ", m_x[ext], 0x444444},
            {"m_y[_externalMemAddress+0] == 0x444444 ? = ", m_y[ext], 0x444444},
            {"m_p[_externalMemAddress+0] == 0x444444 ? = ", m_p[ext], 0x444444},
            {"m_x[_externalMemAddress+1] == 0x555555 ? = ", m_x[ext + 1], 0x555555},
            {"m_y[_externalMemAddress+1] == 0x555555 ? = ", m_y[ext + 1], 0x555555},
            {"m_p[_externalMemAddress+1] == 0x555555 ? = ", m_p[ext + 1], 0x555555},
            {"m_x[_externalMemAddress+2] == 0x666666 ? = ", m_x[ext + 2], 0x666666},
            {"m_y[_externalMemAddress+2] == 0x666666 ? = ", m_y[ext + 2], 0x666666},
            {"m_p[_externalMemAddress+2] == 0x666666 ? = ", m_p[ext + 2], 0x666666},
        };
        const bool pass = std::all_of(std::begin(checks), std::end(checks),
                                      [](const Check& c) { return c.value == c.expected; });
        // The test words must not show up in the program's memory.
        m_x[i] = m_y[i] = m_p[i] = 0;
        // Clearing through X is enough for all areas when the sharing works, and 0 is what the
        // fresh store held.
        m_x[ext] = m_x[ext + 1] = m_x[ext + 2] = 0;

        if (pass)
        {
            DSP56K_LOG("MMU based DSP memory setup successful");
            return true;
        }
        DSP56K_LOG("MMU based DSP memory setup FAILED, test has failed:");
        for (const auto& c : checks)
            DSP56K_LOG(std::string(c.text) + hex6(c.value));
        uintptr_t prev = 0;
        // The map is sorted by address, so each difference is the distance from the mapping below;
        // the first one is the full address.
        for (const auto& [addr, len] : mappings())
        {
            DSP56K_LOG("Mapped: at " + ptrStr(reinterpret_cast<void*>(addr)) + ", size " + std::to_string(len) +
                       ", ptrDiff " + std::to_string(addr - prev));
            prev = addr;
        }
        return false;
    }
}
