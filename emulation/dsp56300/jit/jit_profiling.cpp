/*
 * Writes the instruction lists of compiled blocks as disassembled text files, keeping the
 * disassembly and file work off the thread that compiles. addBlock builds the file path and pushes
 * it with the instructions into m_queue; writer, running on m_thread, takes the entries out one at
 * a time and writes them. An entry with an empty path travels through the same queue and ends the
 * writer.
 */
#include "dsp56300/jit/jit_profiling.h"

#include <cstdio>
#include <fstream>

#include "dsp56300/disassembler.h"
#include "dsp56300/dsp.h"
#include "dsp56300/opcodes.h"
#include "dsp56300/peripherals.h"
#include "dsp56300/thread_tools.h"

namespace dsp56k
{
    // m_thread is the last member of the class, so the queue is built before writer starts to use
    // it.
    JitProfilingSupport::JitProfilingSupport(DSP& dsp, std::string directory)
        : m_dsp(dsp), m_directory(std::move(directory)), m_thread([this] { writer(); })
    {
    }

    JitProfilingSupport::~JitProfilingSupport()
    {
        // The join holds back the destruction of the queue until writer has reached this end mark.
        push({});
        m_thread.join();
    }

    void JitProfilingSupport::addBlock(uint32_t start, uint32_t words, Ending ending, std::vector<Instr> instructions)
    {
        // Counted per start address, so a block compiled again gets a file of its own: the second
        // listing of 3 words at 0x100 is named 000100-000102_2.
        const uint32_t n = ++m_listingCounts[start];
        char name[64];
        std::snprintf(name, sizeof(name), "%06x-%06x_%x", unsigned(start), unsigned(start + words - 1), unsigned(n));
        const char* suffix = ending == Ending::ProgramWrite ? "_P" : ending == Ending::LoopEnd ? "_L" : "";
        std::string path = m_directory + "/" + name + suffix + ".asm";
        // Raised before push, so the count already shows a wait that is still going on.
        if (m_queue.full())
            m_waitsForRoom.fetch_add(1, std::memory_order_release);
        push({std::move(path), std::move(instructions)});
    }

    void JitProfilingSupport::push(FileInfo info)
    {
        m_queue.pushWith([&](FileInfo& slot) { slot = std::move(info); });
    }

    void JitProfilingSupport::writer()
    {
        setCurrentThreadName("jitSourceWriter");
        Opcodes opcodes;
        Disassembler dis(opcodes);
        dis.addSymbols(m_dsp.memory());
        for (const uint32_t area : {uint32_t(MemArea_X), uint32_t(MemArea_Y)})
            if (IPeripherals* p = m_dsp.getPeriph(area))
                p->setSymbols(dis);
        for (;;)
        {
            FileInfo info;
            // (the slot's copy is dropped when the slot is filled again)
            m_queue.popWith([&](const FileInfo& slot) { info = slot; });
            if (info.path.empty())
                return;
            std::ofstream out(info.path, std::ios::trunc);
            if (!out)
                continue;   // that listing is skipped
            out << "<prolog>\n";
            for (const Instr& i : info.instructions)
            {
                if (!i.text.empty())
                {
                    out << "<" << i.text << ">\n";
                    continue;
                }
                std::string text;
                dis.disassemble(text, i.word, i.ext, 0, 0, i.pc);
                out << text << "\n";
                out.flush();
                // every P word gets a line: the extension word as an instruction too
                if (i.len == 2)
                {
                    text.clear();
                    // The address wraps at 24 bits: the second word of an instruction at 0xFFFFFF
                    // is listed at 0.
                    dis.disassemble(text, i.ext, 0, 0, 0, (i.pc + 1) & 0xFFFFFF);
                    out << text << "\n";
                }
            }
            out << "<epilog>\n";
        }
    }
}
