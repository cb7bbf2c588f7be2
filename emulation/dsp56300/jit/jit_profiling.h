// Listings of compiled blocks for a profiler that attributes samples to
// generated code: per block the DSP instructions in the order of its host
// code, written by a thread of its own.
// The DSP thread queues listings in a ring of 128 and the writer thread of
// its own empties it to disk; each side waits only while the ring is full or
// empty; both allocate. Only used when profiling. waitsForRoom may be read
// on any thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dsp56300/ring_buffer.h"

namespace dsp56k
{
    class DSP;

    class JitProfilingSupport
    {
    public:
        // One instruction of a block, or (text not empty, pc ~0u) a stretch
        // of its host code that belongs to no instruction: "loop" (the end
        // of the hardware loop running when the block was compiled),
        // "ccrUpdate" (pending condition codes brought into SR) and
        // "release" (held registers stored back) at the block's end.
        struct Instr
        {
            uint32_t pc = 0, word = 0, ext = 0, len = 1;
            std::string text;
            static Instr section(const char* name) { return {~0u, 0, 0, 0, name}; }
        };
        // How a block ends, for its file name.
        enum class Ending
        {
            Plain,
            ProgramWrite,   // "_P": its last instruction writes program memory
            LoopEnd,        // "_L": it holds the end of the hardware loop running when compiled
        };

        // Starts the writer thread (throws the thread library's error when it cannot).
        JitProfilingSupport(DSP& dsp, std::string directory);
        // Writes every queued listing, then ends the thread.
        ~JitProfilingSupport();
        JitProfilingSupport(const JitProfilingSupport&) = delete;
        JitProfilingSupport& operator=(const JitProfilingSupport&) = delete;

        // Queues the listing of a block compiled at start over words P words;
        // waits while 128 listings wait.
        void addBlock(uint32_t start, uint32_t words, Ending ending, std::vector<Instr> instructions);
        // How many listings found the ring full and waited for the writer.
        uint64_t waitsForRoom() const { return m_waitsForRoom.load(std::memory_order_acquire); }

    private:
        struct FileInfo
        {
            std::string path;   // empty: the end
            std::vector<Instr> instructions;
        };
        void push(FileInfo info);
        void writer();

        DSP& m_dsp;
        std::map<uint32_t, uint32_t> m_listingCounts;
        RingBuffer<FileInfo, 128> m_queue;
        std::atomic<uint64_t> m_waitsForRoom{0};
        const std::string m_directory;
        std::thread m_thread;
    };
}
