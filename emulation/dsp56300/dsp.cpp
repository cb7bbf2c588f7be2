/*
 * Interprets DSP56300 code one instruction at a time: step() takes the decoded entry for pc, or
 * decodes the word into it, and calls its handler. Before an instruction the service path may run:
 * it lets the peripheral units catch up, moves vectors queued by other threads into the core's own
 * queue and takes the first one if it is not masked. The processing mode, the pending queue and
 * the service target tie these parts together, so whoever changes mode or queue also has the step
 * function chosen again. Program writes must pass through memWriteP(), or be followed by a cache
 * clear, because decoded entries are kept until then. The rest reads and writes registers, with
 * the limiting, scaling and sixteen-bit rules of the data bus, and works out modified addresses.
 */
#include "dsp56300/dsp.h"

#include <sched.h>
#include <typeinfo>

#include "dsp56300/disassembler.h"
#include "dsp56300/dsp_special.h"
#include "dsp56300/logging.h"

namespace dsp56k
{
    // Indexed by int(EReg), as is the width table below, so both lists must keep the order of the
    // enum. A register added in the middle needs an entry at the same place in each, or the ones
    // after it take on a wrong name and width.
    const char* const g_regNames[int(EReg::Count)] = {
        "x", "y", "a", "b", "x0", "x1", "y0", "y1", "a0", "a1", "a2", "b0", "b1", "b2", "pc", "sr", "omr", "la",
        "lc", "ssh", "ssl", "sp", "ep", "sz", "sc", "vba", "iprc", "iprp", "bcr", "dcr", "aar0", "aar1", "aar2",
        "aar3", "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7",
        "m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "hit", "miss", "replace", "cyc", "ictr", "cnt1", "cnt2",
        "cnt3", "cnt4"};

    // The width also decides which readReg() and writeReg() overload accepts a register: the
    // 24-bit pair refuses those whose entry is not 24, such as sc with its 5 bits.
    const uint8_t g_regBitCount[int(EReg::Count)] = {
        48, 48, 56, 56, 24, 24, 24, 24, 24, 24, 8, 24, 24, 8,          // x y a b x0 x1 y0 y1 a0 a1 a2 b0 b1 b2
        24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 5, 24,                 // pc sr omr la lc ssh ssl sp ep sz sc vba
        24, 24, 24, 24, 24, 24, 24, 24,                                // iprc iprp bcr dcr aar0-aar3
        24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, // r0-r7 n0-n7
        24, 24, 24, 24, 24, 24, 24, 24,                                // m0-m7
        24, 24, 24, 24, 24, 24, 24, 24, 24};                           // hit miss replace cyc ictr cnt1-cnt4

    namespace
    {
        // The answer for register and address codes that select nothing, and the value sz takes at
        // reset.
        constexpr uint32_t BadBad = 0xBADBAD;

        // Sets every bit below the highest set one: 0x14 becomes 0x1E after the first step and
        // 0x1F after the second. The shifts add up to 15 places, which fills a 16-bit value.
        uint32_t smear(uint32_t v)
        {
            v |= v >> 1;
            v |= v >> 2;
            v |= v >> 4;
            v |= v >> 8;
            return v;
        }
    }

    // Lets a unit move its next service closer than the distance it last returned from exec().
    // Without an attached core there is nothing to tell.
    void IPeripherals::setDelayCycles(uint32_t n)
    {
        if (m_dsp)
            m_dsp->requestPeripheralService(n);
    }

    // The order matters: the blocks learn of the core first, the cache gets its size and the
    // disassembler its symbols, and only then does resetHW() reset the blocks and write their
    // registers.
    DSP::DSP(Memory& memory, IPeripherals* x, IPeripherals* y) : m_memory(memory), m_periphX(x), m_periphY(y)
    {
        if (m_periphX)
            m_periphX->setDSP(this);
        // One object may serve as both X and Y block. This test, repeated in the resets, keeps it
        // from being set up or reset twice.
        if (m_periphY && m_periphY != m_periphX)
            m_periphY->setDSP(this);
        // One entry for each word of program memory. updateCacheView() has to follow whenever the
        // storage is assigned anew, as clearOpcodeCache() does too.
        m_cache.resize(m_memory.size(MemArea_P));
        updateCacheView();
        m_disasm = std::make_unique<Disassembler>(m_opcodes);
        // the names the memory holds already (a program loaded before the core)
        m_disasm->addSymbols(m_memory);
        if (m_periphX)
            m_periphX->setSymbols(*m_disasm);
        if (m_periphY && m_periphY != m_periphX)
            m_periphY->setSymbols(*m_disasm);
        // Each cast gives null if the X block is of another kind. serialSpinSource() relies on
        // that to recognise status registers only where the matching serial unit exists.
        m_esaiBlock = dynamic_cast<Peripherals56362*>(m_periphX);
        m_essiBlock = dynamic_cast<Peripherals56303*>(m_periphX);
        // A block with no units has nothing to service: its step is skipped.
        m_periphYSteps = m_periphY && m_periphY != m_periphX && typeid(*m_periphY) != typeid(PeripheralsNop);
        resetHW();
    }

    DSP::~DSP() = default;

    // Puts the blocks back first and the core's registers after them, then makes the first service
    // due at once. Vectors already waiting in the queues are not dropped here; restart() does that
    // before it calls this.
    void DSP::resetHW()
    {
        if (m_periphX)
            m_periphX->reset();
        if (m_periphY && m_periphY != m_periphX)
            m_periphY->reset();
        for (uint32_t i = 0; i < 8; ++i)
        {
            // Linear addressing, written out as set_m() would derive it from 0xFFFFFF: a full mask
            // and modulus 0. The three arrays must agree, since updateAddrModified() reads the
            // derived two.
            m_regs.m[i] = 0xFFFFFF;
            m_regs.addressMask[i] = 0xFFFFFF;
            m_regs.modulus[i] = 0;
            m_regs.r[i] = 0;
            m_regs.n[i] = 0;
        }
        if (m_periphX)
        {
            // These two addresses are the interrupt priority registers, the same ones that
            // readReg() uses for iprc and iprp.
            m_periphX->write(0xFFFFFF, 0);
            m_periphX->write(0xFFFFFE, 0);
        }
        m_regs.sp = 0;
        m_regs.sc = 0;
        m_regs.sz = BadBad;
        // Some bits of the old status survive the reset. Both interrupt mask bits (0x300) come up
        // set, so the program starts at the highest mask level.
        m_regs.sr = (m_regs.sr & 0xFF0410F0) | 0xC00300;
        m_regs.sr &= ~(1u << SR_CE);
        // Flags still to be worked out from an earlier ALU result are forgotten, or they would
        // later be written over the fresh status.
        m_regs.ccrDirty = 0;
        m_regs.vba = 0;
        m_regs.omr = 0;
        m_regs.pc = 0;
        m_regs.instructions = 0;
        m_regs.cycles = 0;
        // The instruction count has reached a target of 0 already, so the units run at the next
        // hook and give their real distance then.
        m_periphTarget = 0;
        m_servedAt = ~0ull;
        m_waiting = false;
        m_stopped = false;
        m_icache.reset();
    }

    // Resets the blocks alone; the core's registers, stack and decode cache are not touched here.
    void DSP::resetSW()
    {
        if (m_periphX)
            m_periphX->reset();
        if (m_periphY && m_periphY != m_periphX)
            m_periphY->reset();
    }

    // Ends run() from any thread and wakes whoever waits. Listeners are called with the mutex
    // held, so another thread's removeTerminationListener() returns only when they are done. A
    // listener must not add or remove one itself, because that changes the list being walked.
    void DSP::terminate()
    {
        // Set before service is requested: the request breaks the inner loop of run(), and the
        // outer loop then has to find the flag.
        m_terminated = true;
        requestPeripheralService();
        if (m_periphX)
            m_periphX->terminate();
        if (m_periphY)
            m_periphY->terminate();
        std::lock_guard lock(m_terminationMutex);
        for (const auto& [id, f] : m_terminationListeners)
            f();
    }

    // The id is what removal needs, and the counter gives each listener a new one. A listener
    // added after terminate() has gone through the list is not called for that termination.
    uint32_t DSP::addTerminationListener(std::function<void()> f)
    {
        std::lock_guard lock(m_terminationMutex);
        const uint32_t id = m_nextTerminationListener++;
        m_terminationListeners.emplace_back(id, std::move(f));
        return id;
    }

    // An id that is not in the list removes nothing.
    void DSP::removeTerminationListener(uint32_t id)
    {
        std::lock_guard lock(m_terminationMutex);
        std::erase_if(m_terminationListeners, [id](const auto& l) { return l.first == id; });
    }

    // Makes a terminated core ready to run again from address 0, with empty interrupt queues.
    void DSP::restart()
    {
        if (m_periphX)
            m_periphX->restart();
        if (m_periphY && m_periphY != m_periphX)
            m_periphY->restart();
        // The indices only count upwards, so a queue is emptied by letting the reader catch up
        // with the writer.
        m_pendingRead = m_pendingWrite;
        m_externalRead.store(m_externalWrite.load());
        m_mode = ProcessingMode::Default;
        updateStepFunc();
        m_fastInterruptReturn = m_fastInterruptVector = 0;
        m_pcCurrentOp = 0xFFFFFF;
        resetHW();
        // Published once by hand, so that threads watching the core see the reset state and not
        // the one it stopped in.
        publishState();
        // Cleared last, because run() leaves at once while the flag is set and so cannot start on
        // half-reset state.
        m_terminated = false;
    }

    // ---------------------------------------------------------------- execution

    uint64_t DSP::run(uint64_t maxInstructions)
    {
        // Counts steps, which is not the same as m_regs.instructions: a REP with its repeated
        // instruction is one step here, but adds one instruction for the REP and one for each
        // pass.
        uint64_t i = 0;
        while (i < maxInstructions)
        {
            if (m_terminated.load(std::memory_order_relaxed))
                break;
            exec();
            ++i;
            // Until the units want service, an interrupt waits or the mode
            // changes, instructions run back to back from the decode cache.
            // terminate() asks for service, which ends this loop too.
            while (i < maxInstructions && m_mode == ProcessingMode::Default && m_pendingWrite == m_pendingRead &&
                   serviceCount() < m_periphTarget.load(std::memory_order_relaxed))
            {
                stepCached();
                ++i;
            }
        }
        return i;
    }

    // Service comes before the instruction, so if an interrupt turns into a long one, step()
    // already finds pc in its service routine.
    void DSP::exec()
    {
        serviceIfDue();
        step();
    }

    // An installed compiler step replaces the whole step. Otherwise due service is given, and the
    // step function is chosen anew, since the service may have changed the mode or the queue.
    void DSP::stepPeripherals(DSP* dsp)
    {
        if (dsp->m_compilerStep)
            return dsp->m_compilerStep(dsp);
        dsp->serviceIfDue();
        dsp->updateStepFunc();
    }

    void DSP::stepService(DSP* dsp)
    {
        if (dsp->m_compilerStep)
            return dsp->m_compilerStep(dsp);
        // Cleared before the service, so a request made while it runs stays set for the next step.
        dsp->m_stepRequested = false;
        dsp->serviceIfDue();
        dsp->updateStepFunc();
    }

    void DSP::stepBeyondTable(DSP* dsp) { dsp->step(); }

    // What may happen between two instructions depends on the mode. The state after an interrupt
    // lets one instruction pass with neither service nor interrupt and then becomes the default;
    // the words of a fast interrupt are not disturbed at all.
    void DSP::hook()
    {
        switch (m_mode)
        {
        case ProcessingMode::DefaultPreventInterrupt:
            m_mode = ProcessingMode::Default;
            updateStepFunc();
            return;
        case ProcessingMode::FastInterrupt:
            return;
        case ProcessingMode::LongInterrupt:
            // The units keep running while a service routine runs (it may well
            // poll one of them); only new interrupts wait for RTI.
            if (serviceCount() >= m_periphTarget.load(std::memory_order_relaxed))
                peripheralStep();
            return;
        case ProcessingMode::Default:
            break;
        }
        // The units go first, so a vector they queue in this very step can be taken just below.
        if (serviceCount() >= m_periphTarget)
            peripheralStep();
        if (m_pendingWrite != m_pendingRead)
            execInterrupts();
    }

    // Runs the units and sets the count at which they want to run again: the least distance a
    // block returns.
    void DSP::peripheralStep()
    {
        // A request for service made while the units run (by another thread,
        // or by a unit itself, as a DMA transfer into the host port does) must
        // survive: the target stays out of reach until the units are done,
        // and then the nearer of the request and their distance is kept.
        // A request that lands just before (after the units came due) is
        // served by this step: the exchange takes it in, and with it what
        // its thread wrote before asking (the units read it below).
        m_periphTarget.exchange(~0ull, std::memory_order_acquire);
        uint64_t n = 16384;
        if (m_periphX)
            n = m_periphX->exec();
        if (m_periphYSteps)
        {
            const uint64_t ny = m_periphY->exec();
            if (ny < n)
                n = ny;
        }
        else if (m_periphY && m_periphY != m_periphX && n > 16384)
            n = 16384;  // what a block with no units asks for
        // Keeps at least one count between the present and the next service.
        if (n == 0)
            n = 1;
        const uint64_t next = serviceCount() + n;
        uint64_t cur = m_periphTarget.load(std::memory_order_relaxed);
        // Keeps the nearer of the two targets. At count 1000 with n = 200, next is 1200: it
        // replaces the unreachable target, but gives way to a request that meanwhile set 1050. A
        // failed exchange reloads cur, so the comparison is made again with the newer value.
        while (next < cur && !m_periphTarget.compare_exchange_weak(cur, next, std::memory_order_relaxed))
        {
        }
        // Done in each service step, so a vector from another thread waits for the next service at
        // the latest; hook() looks at the queue right after this.
        processExternalInterrupts();
    }

    // Fills an entry for one opcode word: which handler runs it, the separate move and ALU
    // handlers if it is a parallel word, and its cycles. The word 0 is a NOP and keeps the
    // defaults set first.
    void DSP::resolveEntry(CacheEntry& e, uint32_t op) const
    {
        e.move = nullptr;
        e.alu = nullptr;
        e.handler = &DSP::op_Nop;
        e.cycles = 1;
        if (op == 0)
            return;
        Instruction a, b;
        // The plain path (no cache) uses only the generic handlers, so that
        // running both side by side also checks the specialised ones.
        const bool special = m_useCache;
        auto handlerOf = [op, special](Instruction i) {
            if (!special)
                return genericHandler(i);
            // The handler made for this very word is preferred; if there is none, the jump table
            // picks the permutation that fits.
            const Handler h = specialisedHandler(i, op);
            return h ? h : g_jumptable.resolvePermutation(i, op);
        };
        if (!isParallelOpcode(op))
        {
            const auto* oi = m_opcodes.findNonParallelOpcodeInfo(op);
            a = oi->instruction;
            b = InvalidInstruction;
            e.handler = handlerOf(a);
        }
        else
        {
            const OpcodeInfo* alu;
            const auto* move = m_opcodes.findParallelOpcodeInfo(op, alu);
            const Instruction m = move->instruction;
            a = alu ? alu->instruction : InvalidInstruction;
            b = m;
            if (m == Move_Nop)
            {
                // With no move beside it the ALU handler runs alone and needs no help from
                // op_Parallel(). If the ALU part is missing too, the entry stays a NOP.
                if (alu)
                    e.handler = handlerOf(a);
            }
            else if (m == Ifcc || m == Ifcc_U)
            {
                // IFcc only decides whether the ALU part takes place. The ALU handler is kept in
                // e.alu for it, and without an ALU part nothing is left to do.
                if (alu)
                {
                    e.handler = g_jumptable.handler(m);
                    e.alu = handlerOf(a);
                }
            }
            else if (alu)
            {
                // op_Parallel() saves and restores both accumulators around the move. If the move
                // touches neither, that work can be left out. A fused handler, if one exists,
                // replaces either, while e.move and e.alu stay filled.
                e.handler = special && !moveTouchesAccumulators(m, op) ? &DSP::op_ParallelPlain : &DSP::op_Parallel;
                e.move = handlerOf(m);
                e.alu = handlerOf(a);
                if (special)
                    if (const Handler fused = fusedParallelHandler(a, m, op))
                        e.handler = fused;
            }
            else
                e.handler = handlerOf(m);
        }
        uint32_t c = calcCycles(a, b, op);
        // Fitted to the byte of the entry: 0 becomes 1 and 300 becomes 255.
        e.cycles = uint8_t(c < 1 ? 1 : (c > 255 ? 255 : c));
    }

    uint32_t DSP::getOpcodeCycles(uint32_t addr)
    {
        // The cycles resolveEntry gives the word, without choosing its handlers
        // (the compiler asks for every instruction it compiles).
        uint32_t op, next;
        m_memory.getOpcode(addr, op, next);
        if (op == 0)
            return 1;
        Instruction a = InvalidInstruction, b = InvalidInstruction;
        if (!isParallelOpcode(op))
            a = m_opcodes.findNonParallelOpcodeInfo(op)->instruction;
        else
        {
            const OpcodeInfo* alu;
            b = m_opcodes.findParallelOpcodeInfo(op, alu)->instruction;
            if (alu)
                a = alu->instruction;
        }
        const uint32_t c = calcCycles(a, b, op);
        // The same limits as in resolveEntry(). Both places must pick the same instruction pair
        // and limits, or compiled and interpreted code would count cycles differently.
        return c < 1 ? 1 : (c > 255 ? 255 : c);
    }

    // Runs the instruction at pc. The pc is moved on before the handler is called, so a jump
    // simply overwrites it and a call saves the address that follows.
    void DSP::step()
    {
        auto& r = m_regs;
        const uint32_t pc = r.pc;
        m_pcCurrentOp = pc;
        r.pc = (pc + 1) & 0xFFFFFF;
        // One word to begin with; checkLoopEnd() uses the final length to find where the
        // instruction ended.
        m_opLen = 1;
        if (pc < m_cache.size() && m_useCache)
        {
            CacheEntry& e = m_cache[pc];
            // Decoding happens once, on the first run or after the word changed; from then on the
            // entry is used as it is.
            if (isUnresolved(e))
            {
                m_memory.getOpcode(pc, e.op, e.ext);
                resolveEntry(e, e.op);
            }
            m_opWordB = e.ext;
            m_currentEntry = &e;
            // Read before the handler runs: an instruction that writes its own program word clears
            // this entry through clearOpcodeCache(), and its cycle count would be lost.
            const uint8_t c = e.cycles;
            (this->*e.handler)(e.op);
            r.cycles += c;
        }
        else
        {
            // Outside the cached range, or with the cache switched off, the word is decoded on
            // each run into a local entry. The pointer to it is cleared below because the entry
            // ends with this block.
            CacheEntry e;
            m_memory.getOpcode(pc, e.op, e.ext);
            resolveEntry(e, e.op);
            m_opWordB = e.ext;
            m_currentEntry = &e;
            (this->*e.handler)(e.op);
            r.cycles += e.cycles;
            m_currentEntry = nullptr;
        }
        ++r.instructions;
        // A cheap test that fails for nearly all instructions; checkLoopEnd() makes the exact one.
        // The words of an interrupt vector do not count as the end of the interrupted loop.
        if ((r.sr & (1u << SR_LF)) && r.pc == ((r.la + 1) & 0xFFFFFF) && m_mode != ProcessingMode::FastInterrupt)
            checkLoopEnd();
    }

    // With LA = 0x105, a one-word instruction at 0x105 ends at 0x106 and closes a pass. A jump
    // from 0x200 to 0x106 leaves the same pc, but its own end is 0x201, so it does not count.
    void DSP::checkLoopEnd()
    {
        auto& r = m_regs;
        // A loop ends when the instruction just run ends at LA and did not jump
        // away. Loops that share their end address end one after the other.
        while ((r.sr & (1u << SR_LF)) && r.pc == ((r.la + 1) & 0xFFFFFF) &&
               ((m_pcCurrentOp + m_opLen) & 0xFFFFFF) == ((r.la + 1) & 0xFFFFFF))
        {
            if (r.sr & (1u << SR_FV))
            {
                // The top stack entry holds the loop's first address in SSH since doStart(). An
                // endless loop goes back there without touching LC.
                r.pc = ssh();
                return;
            }
            // LC = 1 means that the last pass has just ended. A count of 3 goes through 3, 2 and
            // 1, which gives three passes.
            if (r.lc > 1)
            {
                --r.lc;
                r.pc = ssh();
                return;
            }
            // Brings back the LA and flags of the enclosing loop, which the condition above then
            // tests in turn.
            doEnd();
        }
    }

    // Both halves of a parallel instruction see the registers as they were before it. The ALU part
    // goes first and so reads X and Y before the move loads them; the move then gets the old
    // accumulators back, to store them unchanged. If both write the same accumulator, the changed
    // ALU result replaces what the move left.
    void DSP::op_Parallel(uint32_t op)
    {
        const CacheEntry& e = *m_currentEntry;
        const int64_t a0 = m_regs.a, b0 = m_regs.b;
        (this->*e.alu)(op);
        const int64_t a1 = m_regs.a, b1 = m_regs.b;
        // The ALU part changed neither accumulator (a compare, for example), so nothing needs to
        // be put back.
        if (a1 == a0 && b1 == b0)
        {
            (this->*e.move)(op);
            return;
        }
        m_regs.a = a0;
        m_regs.b = b0;
        (this->*e.move)(op);
        if (a1 != a0)
            m_regs.a = a1;
        if (b1 != b0)
            m_regs.b = b1;
    }

    void DSP::op_ResolveCache(uint32_t)
    {
        // First run of a cache entry (or after its word changed): decode, then run it.
        auto& e = const_cast<CacheEntry&>(*m_currentEntry);
        m_memory.getOpcode(m_pcCurrentOp, e.op, e.ext);
        resolveEntry(e, e.op);
        m_opWordB = e.ext;
        const uint8_t c = e.cycles;
        (this->*e.handler)(e.op);
        m_regs.cycles += c;
    }

    // Forgets all decoded words and fits the cache to the present size of program memory. Needed
    // when program words were changed without memWriteP().
    void DSP::clearOpcodeCache()
    {
        m_cache.assign(m_memory.size(MemArea_P), CacheEntry{});
        updateCacheView();
        if (m_programObserver)
            m_programObserver->onProgramReset();
    }

    // The observer is told even of an address that has no cache entry.
    void DSP::clearOpcodeCache(uint32_t addr)
    {
        if (addr < m_cache.size())
            m_cache[addr] = CacheEntry{};
        if (m_programObserver)
            m_programObserver->onProgramWrite(addr);
    }

    void DSP::memWriteP(uint32_t addr, uint32_t value)
    {
        EMemArea area = MemArea_P;
        uint32_t a = addr;
        if (addr >= m_cache.size())
        {
            // Beyond program memory: the memory ignores the word, so no
            // decoded or compiled instruction can have changed.
            m_memory.dspWrite(area, a, value);
            return;
        }
        // Read before the write, to tell a real change from the same word written again, which
        // leaves decoded and compiled code valid.
        const uint32_t old = m_memory.get(MemArea_P, addr);
        m_memory.dspWrite(area, a, value);
        if ((value & 0xFFFFFF) == old)
            return;
        notifyProgramMemWrite(addr);
    }

    // A write to 0x200 drops the entries 0x200 and 0x1FF, and the same pair at every alias of the
    // address.
    void DSP::notifyProgramMemWrite(uint32_t addr)
    {
        auto invalidate = [this](uint32_t a) {
            clearOpcodeCache(a);
            // A two-word instruction before it may use this word as its extension.
            if (a > 0)
                clearOpcodeCache(a - 1);
        };
        invalidate(addr);
        // The same word may also be seen at other program addresses through a mirror.
        m_memory.forEachPAlias(addr, invalidate);
    }

    // An address that belongs to the external bus goes there even if it also lies above the I/O
    // threshold. writeMemRouted() has to test in the same order, or reads and writes would reach
    // different places.
    uint32_t DSP::readMemRouted(EMemArea area, uint32_t addr, Instruction inst)
    {
        if (isExternalBusAddress(addr))
            return m_externalBus->read(addr) & 0xFFFFFF;
        if (addr > ioThreshold())
            return memReadPeriph(area, addr, inst);
        return m_memory.get(area, addr);
    }

    void DSP::writeMemRouted(EMemArea area, uint32_t addr, uint32_t value)
    {
        if (isExternalBusAddress(addr))
            m_externalBus->write(addr, value & 0xFFFFFF);
        else if (addr > ioThreshold())
            memWritePeriph(area, addr, value);
        else
            m_memory.dspWrite(area, addr, value);
    }

    // ---------------------------------------------------------------- interrupts

    uint32_t DSP::registerInterruptFunc(std::function<void()> f)
    {
        // Functions share the queue with real vectors and are told apart by numbers from 256 up:
        // the first gets 256, the third 258. execInterrupts() subtracts 256 again, so the order of
        // this list must not change.
        m_interruptFuncs.push_back(std::move(f));
        return 256 + uint32_t(m_interruptFuncs.size() - 1);
    }

    // A masked vector that is already waiting is not queued a second time, so a source that keeps
    // asking while masked takes one place. An unmasked one is queued at each call. The result is
    // true in all cases.
    bool DSP::injectInterrupt(uint32_t vector)
    {
        if (isInterruptMasked(vector))
        {
            for (uint64_t i = m_pendingRead; i != m_pendingWrite; ++i)
                if (m_pending[i & 1023] == vector)
                    return true;
        }
        queueInterrupt(vector);
        return true;
    }

    // The indices grow without wrapping to zero and are masked on use, so their difference is the
    // number of waiting vectors. This is the core's own end of the queue; other threads use the
    // external functions below.
    void DSP::queueInterrupt(uint32_t vector)
    {
        if (m_pendingWrite - m_pendingRead >= m_pending.size())
            return; // never overwrite waiting vectors
        m_pending[m_pendingWrite & 1023] = vector;
        ++m_pendingWrite;
        // A waiting vector is work for the hook, except in a long interrupt,
        // where it waits for RTI and the hook stays what it is.
        if (m_mode != ProcessingMode::LongInterrupt)
            m_stepFunc = m_serviceFunc;
    }

    // Waits while all 32 places are taken and gives up, without queueing, once the core is
    // terminated. The write index is read and stored without a compare, so only one thread at a
    // time may be the sender.
    void DSP::injectExternalInterrupt(uint32_t vector)
    {
        while (m_externalWrite.load(std::memory_order_acquire) - m_externalRead.load(std::memory_order_acquire) >= 32)
        {
            if (m_terminated.load(std::memory_order_relaxed))
                return;
            sched_yield();
        }
        const uint64_t w = m_externalWrite.load(std::memory_order_relaxed);
        m_external[w & 31] = vector;
        // Stored after the vector, with release order: a core that sees the new index also sees
        // the vector.
        m_externalWrite.store(w + 1, std::memory_order_release);
    }

    // As injectExternalInterrupt(), but a full ring gives false at once, and the caller may try
    // again later.
    bool DSP::tryInjectExternalInterrupt(uint32_t vector)
    {
        const uint64_t w = m_externalWrite.load(std::memory_order_relaxed);
        if (w - m_externalRead.load(std::memory_order_acquire) >= 32)
            return false;
        m_external[w & 31] = vector;
        m_externalWrite.store(w + 1, std::memory_order_release);
        return true;
    }

    void DSP::processExternalInterrupts()
    {
        while (true)
        {
            const uint64_t rd = m_externalRead.load(std::memory_order_relaxed);
            if (rd == m_externalWrite.load(std::memory_order_acquire))
                return;
            // With 32 vectors waiting in the core, the others stay in the ring, which fills up and
            // holds back the sender.
            if (m_pendingWrite - m_pendingRead >= 32)
                return;
            queueInterrupt(m_external[rd & 31]);
            // (before the queue lets go of it: another thread sees it queued or waiting)
            m_published.store(m_published.load(std::memory_order_relaxed) | PublishedPending, std::memory_order_relaxed);
            m_externalRead.store(rd + 1, std::memory_order_release);
        }
    }

    // Gives other threads a view of the core, from the DSP thread: mode, waiting interrupts and
    // instruction count. It also answers a request to read a memory word.
    void DSP::publishState()
    {
        const bool pending = m_pendingWrite != m_pendingRead;
        bool held = false;
        // (the core takes waiting interrupts in order: a masked one holds the rest)
        if (pending && isInterruptMasked(m_pending[m_pendingRead % m_pending.size()]))
        {
            // The wait is timed anew if a different queue entry has come to the head, or if the
            // instruction count went back, as after a reset. The second test also keeps the
            // subtraction below from going under zero.
            if (!m_maskedHeadSeen || m_maskedHead != m_pendingRead || m_regs.instructions < m_maskedSince)
            {
                m_maskedHeadSeen = true;
                m_maskedHead = m_pendingRead;
                m_maskedSince = m_regs.instructions;
            }
            // Held means that the same masked vector has blocked the queue for at least
            // HeldInstructions instructions.
            held = m_regs.instructions - m_maskedSince >= HeldInstructions;
        }
        else
        {
            m_maskedHeadSeen = false;
        }
        m_published.store(uint32_t(m_mode) | (pending ? PublishedPending : 0) | (held ? PublishedHeld : 0),
                          std::memory_order_relaxed);
        m_publishedInstructions.store(m_regs.instructions, std::memory_order_relaxed);
        const uint64_t request = m_watchRequest.load(std::memory_order_acquire);
        // The upper half is the request's number, and 0 there means that nothing was asked yet.
        // The answer keeps the number and puts the word in the lower half, so the asker can tell
        // its own answer from an older one.
        if (request >> 32)
        {
            const uint32_t word = m_memory.get(EMemArea((request >> 24) & 0xFF), uint32_t(request & 0xFFFFFF));
            m_watchPublished.store((request & ~0xFFFFFFFFull) | word, std::memory_order_release);
        }
    }

    // Asks for a word and returns the number to look for in the answer. Request 5 for area 1,
    // address 0x1234 is packed as 0x501001234; if the word there is 0xABCDEF, the answer reads
    // 0x500ABCDEF. A later request replaces one not yet answered.
    uint64_t DSP::watchWord(EMemArea area, uint32_t address)
    {
        const uint64_t number = (m_watchRequest.load(std::memory_order_relaxed) >> 32) + 1;
        m_watchRequest.store(number << 32 | uint64_t(area & 0xFF) << 24 | (address & 0xFFFFFF), std::memory_order_release);
        return number;
    }

    void DSP::execInterrupts()
    {
        const uint32_t v = m_pending[m_pendingRead & 1023];
        if (v >= 256)
        {
            // Taken off the queue before the call, so the function may queue interrupts itself and
            // is not run twice for one entry.
            ++m_pendingRead;
            updateStepFunc();
            const uint32_t idx = v - 256;
            if (idx < m_interruptFuncs.size() && m_interruptFuncs[idx])
                m_interruptFuncs[idx]();
            return;
        }
        // A masked vector stays at the head, and the ones behind it wait too, whatever their own
        // priority.
        if (isInterruptMasked(v))
            return;
        ++m_pendingRead;
        takeVector(v);
    }

    // Runs the vector's words right here. If they contain a call, the core is left in long
    // interrupt mode at the start of the service routine; otherwise the program goes on where it
    // was and the hardware stack is not used for the return.
    void DSP::takeVector(uint32_t v)
    {
        auto& r = m_regs;
        uint32_t ret = r.pc;
        // While waiting, pc still stands on the waiting instruction, so the return address is the
        // word after it.
        if (m_waiting)
        {
            ret = (r.pc + 1) & 0xFFFFFF;
            m_waiting = false;
        }
        m_stopped = false;
        m_fastInterruptReturn = ret;
        m_fastInterruptVector = v;
        m_mode = ProcessingMode::FastInterrupt;
        r.pc = v & 0xFFFFFF;
        auto vectorStep = [this] {
            if (!m_programObserver || !m_programObserver->runVectorInstruction(m_regs.pc))
                step();
        };
        // A vector has two words. With v = 0x20, a one-word instruction leaves pc at 0x21 and the
        // second word runs too; a two-word instruction leaves 0x22 and is the whole interrupt.
        vectorStep();
        if (m_mode == ProcessingMode::FastInterrupt && r.pc == ((v + 1) & 0xFFFFFF))
            vectorStep();
        // Still in fast mode, so no call was made: pc returns to the interrupted program, whatever
        // the vector's words did to it.
        if (m_mode == ProcessingMode::FastInterrupt)
        {
            r.pc = ret;
            m_mode = ProcessingMode::Default;
        }
        updateStepFunc();
    }

    // Runs one interrupt to its end outside the normal flow, then puts back pc, counters, mode and
    // the waiting and stopped states, as if no time had passed. What the routine did to memory and
    // other registers remains. False means that the routine was still running after maxSteps steps
    // or at termination.
    bool DSP::serviceInterruptNow(uint32_t vector, uint64_t maxSteps)
    {
        const uint32_t pc = m_regs.pc;
        const uint64_t instructions = m_regs.instructions, cycles = m_regs.cycles;
        const ProcessingMode mode = m_mode;
        const bool waiting = m_waiting, stopped = m_stopped;
        // Otherwise takeVector() would take the core as waiting and return one word too far.
        m_waiting = false;
        m_mode = ProcessingMode::Default;
        takeVector(vector);
        uint64_t steps = 0;
        while (m_mode == ProcessingMode::LongInterrupt && steps < maxSteps && !isTerminated())
        {
            // Uses step() and not exec(), so neither the units nor other interrupts are served in
            // between.
            step();
            ++steps;
        }
        // Has to be noted before the saved mode is put back below.
        const bool ended = m_mode != ProcessingMode::LongInterrupt;
        m_regs.pc = pc;
        m_regs.instructions = instructions;
        m_regs.cycles = cycles;
        m_mode = mode;
        updateStepFunc();
        m_waiting = waiting;
        m_stopped = stopped;
        return ended;
    }

    bool DSP::injectInterruptImmediate(uint32_t vector)
    {
        // Vectors from 0x10 up can be masked and are refused when both mask bits are set; the ones
        // below get through at any level.
        if (vector >= 0x10 && ((m_regs.sr >> SR_I0) & 3) == 3)
            return false;
        takeVector(vector);
        // Uses exec(), so the units keep running during the routine, unlike in
        // serviceInterruptNow().
        while (m_mode == ProcessingMode::LongInterrupt && !isTerminated())
            exec();
        // the step after the interrupt takes none: after RTI the hook only
        // returns to the default mode
        if (m_mode == ProcessingMode::DefaultPreventInterrupt)
            exec();
        else
            step();
        return true;
    }

    void DSP::longInterruptFromJsr()
    {
        // A subroutine call in an interrupt vector turns it into a long
        // interrupt: the interrupted program's address and status are kept and
        // the service routine starts outside any hardware loop, with no
        // scaling and in 24-bit arithmetic.
        pushPCSR(m_fastInterruptReturn, m_regs.sr);
        // Only after the push: the saved status still has its loop and scaling bits, so that RTI
        // can bring them back.
        m_regs.sr &= ~((3u << SR_S0) | (1u << SR_SA) | (1u << SR_LF) | (1u << SR_FV));
        m_mode = ProcessingMode::LongInterrupt;
        updateStepFunc();
    }

    // ---------------------------------------------------------------- stack & flow

    void DSP::push(uint32_t sshValue, uint32_t sslValue)
    {
        // The pointer moves first, so the first push after a reset fills slot 1. An entry holds
        // SSH in bits 47-24 and SSL in bits 23-0, and the lowest four bits of sp choose among 16
        // slots.
        ++m_regs.sp;
        m_regs.sc = (m_regs.sc + 1) & 0x1F;
        m_regs.ss[m_regs.sp & 15] = (uint64_t(sshValue & 0xFFFFFF) << 24) | (sslValue & 0xFFFFFF);
    }

    void DSP::pushPCSR(uint32_t pc, uint32_t sr)
    {
        updateDirtyCCR();
        push(pc, sr);
    }

    // A call inside a vector must return to the interrupted program and not to the vector, so it
    // saves a different address.
    void DSP::jsrTo(uint32_t target)
    {
        if (m_mode == ProcessingMode::FastInterrupt)
            longInterruptFromJsr();
        else
            pushPCSR(m_regs.pc, m_regs.sr);
        jumpTo(target);
    }

    // Uses two stack entries: LA and LC of the enclosing loop, and above them the address of the
    // first body word with the status. The order is fixed, as checkLoopEnd() finds the loop start
    // in the top entry and doEnd() unpacks them in reverse.
    void DSP::doStart(uint32_t count, uint32_t la, bool forever)
    {
        auto& r = m_regs;
        push(r.la, r.lc);
        r.la = la & 0xFFFFFF;
        if (!forever)
            r.lc = count & 0xFFFFFF;
        // The flags have to be worked out before the status is saved, or the stack would hold old
        // ones.
        updateDirtyCCR();
        push(r.pc, r.sr);
        r.sr |= 1u << SR_LF;
        if (forever)
            r.sr |= 1u << SR_FV;
        else
            r.sr &= ~(1u << SR_FV);
    }

    void DSP::doCounted(uint32_t count, uint32_t la)
    {
        count &= 0xFFFFFF;
        if (count == 0)
        {
            // A count of 0 means 65536 passes in sixteen-bit compatibility mode; otherwise the
            // body is skipped and the program goes on behind LA.
            if (flag(SR_SC))
                count = 65536;
            else
            {
                jumpTo(la + 1);
                return;
            }
        }
        doStart(count, la, false);
    }

    // Undoes doStart(). Only the two loop flags come back from the saved status; whatever else the
    // body changed in SR, such as condition codes, stays.
    void DSP::doEnd()
    {
        auto& r = m_regs;
        const uint32_t savedSR = ssl();
        r.sr = (r.sr & ~((1u << SR_LF) | (1u << SR_FV))) | (savedSR & ((1u << SR_LF) | (1u << SR_FV)));
        pop();
        r.la = ssh();
        r.lc = ssl();
        pop();
    }

    // Runs the next instruction count times within the step of the REP, counting LC down as it
    // goes, and gives LC its old value at the end.
    void DSP::repExec(uint32_t count)
    {
        auto& r = m_regs;
        if (m_mode == ProcessingMode::FastInterrupt && r.pc != m_fastInterruptVector + 1)
        {
            // A REP as the last word of an interrupt vector has nothing to repeat.
            return;
        }
        const uint32_t savedLC = r.lc;
        r.lc = count & 0xFFFFFF;
        // Counts the first pass; the loop below counts the others and step() the REP itself. A
        // count of 5 adds 6 in all.
        ++r.instructions;

        // From here the repeated instruction is the current one, so a hardware loop that ends on
        // it is still recognised by checkLoopEnd().
        m_pcCurrentOp = r.pc;
        uint32_t op;
        m_memory.getOpcode(r.pc, op, m_opWordB);
        r.pc = (r.pc + 1) & 0xFFFFFF;
        r.lc = (r.lc - 1) & 0xFFFFFFFF;
        m_opLen = 1;

        CacheEntry local;
        const CacheEntry* e;
        if (m_useCache && m_pcCurrentOp < m_cache.size())
        {
            CacheEntry& ce = m_cache[m_pcCurrentOp];
            if (isUnresolved(ce))
            {
                ce.op = op;
                ce.ext = m_opWordB;
                resolveEntry(ce, op);
            }
            op = ce.op;
            m_opWordB = ce.ext;
            e = &ce;
        }
        else
        {
            resolveEntry(local, op);
            e = &local;
        }
        // A REP cannot repeat another REP: that would nest without end.
        if (e->handler == &DSP::op_Rep_xxx || e->handler == &DSP::op_Rep_S || e->handler == &DSP::op_Rep_ea ||
            e->handler == &DSP::op_Rep_aa)
        {
            r.lc = savedLC;
            return;
        }
        // Copied out for the same reason as in step(): a repeated write to program memory may
        // clear the entry between passes.
        const Handler h = e->handler;
        const uint8_t c = e->cycles;
        m_currentEntry = e;
        (this->*h)(op);
        r.cycles += c;
        const uint32_t pcAfter = r.pc;
        const uint32_t len = m_opLen;
        // The count bounds the passes: an instruction that writes LC cannot
        // keep the repeat going past it (a raised LC would otherwise never
        // run out).
        uint32_t n = 0;
        const uint32_t passes = count & 0xFFFFFF;
        while (int32_t(r.lc) >= 1 && n + 1 < passes)
        {
            --r.lc;
            // Each pass starts again as a one-word instruction, in case the handler adds to the
            // length.
            m_opLen = 1;
            m_currentEntry = e;
            (this->*h)(op);
            ++r.instructions;
            r.cycles += c;
            // A long repeat would otherwise hold up termination, so the flag is looked at every
            // 65536 passes.
            if ((++n & 0xFFFF) == 0 && m_terminated.load(std::memory_order_relaxed))
                break;
        }
        m_opLen = len;
        // Later passes may have moved pc further. The value after the first pass is the one that
        // lies just behind the instruction.
        r.pc = pcAfter;
        r.lc = savedLC;
    }

    // ---------------------------------------------------------------- registers

    void DSP::set_m(uint32_t n, uint32_t value)
    {
        // Derives the mask and modulus that address updates use from the low 16 bits of the
        // modifier. 0 selects reverse carry (mask 0), 0xFFFF linear, a set bit 15 multiple
        // wrap-around (modulus -1), and the rest modulo. 0x000B gives mask 0xF and modulus 12;
        // 0x801F gives mask 0x1F. Writing m[] without this leaves the other two stale.
        auto& r = m_regs;
        value &= 0xFFFFFF;
        r.m[n] = value;
        const uint32_t low = value & 0xFFFF;
        if (low == 0)
        {
            r.addressMask[n] = 0;
        }
        else if (low == 0xFFFF)
        {
            r.modulus[n] = 0;
            r.addressMask[n] = 0xFFFFFF;
        }
        else if (value & 0x8000)
        {
            r.addressMask[n] = value & 0x3FFF;
            r.modulus[n] = -1;
            // The wrap is done by masking alone, which works only if the mask is an unbroken run
            // of ones.
            if (smear(r.addressMask[n]) != r.addressMask[n])
                DSP56K_LOG("Configured multiple-wrap-around mode with non power-of-two size!" + hex6(r.addressMask[n]));
        }
        else
        {
            r.addressMask[n] = smear(value);
            r.modulus[n] = int32_t(value + 1);
        }
    }

    void DSP::noteGrowth(int64_t v)
    {
        // S is sticky: set when the two bits below the top of the moved data
        // differ, bits 46/45 of the accumulator with no scaling, 47/46 when
        // scaling down and 45/44 when scaling up (S1 set, as the read scales).
        static constexpr uint8_t bit[4] = {8 + 45, 8 + 46, 8 + 44, 8 + 44};
        const uint32_t s = (m_regs.sr >> SR_S0) & 3;
        // Accumulators are kept 8 bits up in the 64-bit word, so accumulator bit 45 is bit 53. Bit
        // 54 of v ^ (v << 1) then compares accumulator bits 46 and 45. The result is ORed in, so a
        // set S stays set.
        m_regs.sr |= uint32_t((uint64_t(v ^ (v << 1)) >> (bit[s] + 1)) & 1) << SR_S;
    }

    // An accumulator as a move over the data bus sees it: scaled by S1 and S0, then limited. A
    // value too large for the 48 bits below the extension gives the largest datum of its sign and
    // sets L. With A2 = 1 and the rest 0 the result is 0x7FFFFF.
    uint32_t DSP::readAcc24(int64_t v)
    {
        noteGrowth(v);
        const uint32_t s = (m_regs.sr >> SR_S0) & 3;
        if (s & 2)
        {
            // Tested before doubling, because the shift would push the true sign out of the word.
            if ((v ^ (v << 1)) < 0)
            {
                m_regs.sr |= 1u << SR_L;
                if (sixteenBit())
                    return v < 0 ? 0xFF8000 : 0x007FFF;
                return v < 0 ? 0x800000 : 0x7FFFFF;
            }
            v <<= 1;
        }
        else if (s == 1)
            v >>= 1;
        // Keeps the extension byte and bit 47. These nine bits are all equal, giving 0 or -1,
        // exactly when the extension carries nothing but the sign.
        const int64_t top = v >> 55;
        if (top != 0 && top != -1)
        {
            m_regs.sr |= 1u << SR_L;
            if (sixteenBit())
                return v < 0 ? 0xFF8000 : 0x007FFF;
            return v < 0 ? 0x800000 : 0x7FFFFF;
        }
        // (sixteen-bit: bits 47-32 of the value, sign-extended)
        if (sixteenBit())
            return uint32_t(v >> 40) & 0xFFFFFF;
        return uint32_t(v >> 32) & 0xFFFFFF;
    }

    // The long-word form of readAcc24(): both halves come from one scaled value and are limited
    // together, to 7FFFFF:FFFFFF or 800000:000000.
    void DSP::readAcc48(int64_t v, uint32_t& hi, uint32_t& lo)
    {
        if (sixteenBit())
        {
            // scaled and limited as the 24-bit read; the two 16-bit data
            // are bits 47-32 and 31-16 of the value
            const uint32_t limitedL = m_regs.sr & (1u << SR_L);
            // L is cleared for a moment so that it tells whether this read was limited. The
            // earlier sticky L is ORed back in afterwards.
            m_regs.sr &= ~(1u << SR_L);
            hi = readAcc24(v);
            const bool limited = m_regs.sr & (1u << SR_L);
            m_regs.sr |= limitedL;
            const uint32_t s = (m_regs.sr >> SR_S0) & 3;
            const int64_t scaled = (s & 2) ? int64_t(uint64_t(v) << 1) : s == 1 ? v >> 1 : v;
            // The lower half follows the limit of the upper: 0 below a negative one and 0xFFFF
            // below a positive one.
            lo = limited ? (hi & 0x800000 ? 0 : 0xFFFF) : uint32_t(scaled >> 24) & 0xFFFF;
            return;
        }
        noteGrowth(v);
        const uint32_t s = (m_regs.sr >> SR_S0) & 3;
        if (s & 2)
        {
            // doubled: a value whose top two bits differ is beyond 48 bits,
            // limited by its own sign (which its doubling in 64 bits loses)
            if ((v ^ (v << 1)) < 0)
            {
                m_regs.sr |= 1u << SR_L;
                hi = v < 0 ? 0x800000 : 0x7FFFFF;
                lo = v < 0 ? 0 : 0xFFFFFF;
                return;
            }
            v = int64_t(uint64_t(v) << 1);
        }
        else if (s == 1)
            v >>= 1;
        const int64_t top = v >> 55;
        if (top != 0 && top != -1)
        {
            m_regs.sr |= 1u << SR_L;
            hi = v < 0 ? 0x800000 : 0x7FFFFF;
            lo = v < 0 ? 0 : 0xFFFFFF;
            return;
        }
        hi = uint32_t(v >> 32) & 0xFFFFFF;
        lo = uint32_t(v >> 8) & 0xFFFFFF;
    }

    // Callers pass only the codes of X, Y and the low and middle parts of the accumulators, so the
    // default is B1.
    uint32_t DSP::readReg6Sixteen(uint32_t code)
    {
        const int64_t a = m_regs.a, b = m_regs.b;
        switch (code)
        {
        case 0: case 4: return regToBus16(reg_x0());
        case 1: case 5: return regToBus16(reg_x1());
        case 2: case 6: return regToBus16(reg_y0());
        case 3: case 7: return regToBus16(reg_y1());
        case 8: return regToBus16(uint32_t(a >> 8));
        case 9: return regToBus16(uint32_t(b >> 8));
        case 12: return regToBus16(uint32_t(a >> 32));
        default: return regToBus16(uint32_t(b >> 32));
        }
    }

    // Reads a register by its 6-bit code, with the side effects of an instruction: A and B are
    // scaled and limited and may set S and L, and SSH pops the stack. For a look without the pop
    // and the limiting there is readReg().
    uint32_t DSP::readReg6(uint32_t code)
    {
        auto& r = m_regs;
        // the data ALU registers but A2, B2, A and B, in sixteen-bit arithmetic
        if (code < 14 && (code >> 1) != 5 && sixteenBit())
            return readReg6Sixteen(code);
        switch (code)
        {
        case 0: case 4: return reg_x0();
        case 1: case 5: return reg_x1();
        case 2: case 6: return reg_y0();
        case 3: case 7: return reg_y1();
        case 8: return uint32_t(r.a >> 8) & 0xFFFFFF;
        case 9: return uint32_t(r.b >> 8) & 0xFFFFFF;
        // The extension byte is sign-extended to the 24-bit bus: 0x80 is read as 0xFFFF80.
        case 10: return uint32_t(int32_t(int8_t(r.a >> 56))) & 0xFFFFFF;
        case 11: return uint32_t(int32_t(int8_t(r.b >> 56))) & 0xFFFFFF;
        case 12: return uint32_t(r.a >> 32) & 0xFFFFFF;
        case 13: return uint32_t(r.b >> 32) & 0xFFFFFF;
        case 14: return readAcc24(r.a);
        case 15: return readAcc24(r.b);
        case 42: return r.ep;
        case 48: return r.vba;
        case 49: return r.sc;
        case 56: return r.sz;
        case 57: updateDirtyCCR(); return r.sr;
        case 58: return r.omr;
        case 59: return r.sp & 0xFFFFFF;
        case 60:
        {
            // The value is fetched before the pop, which moves the top of the stack down. Reading
            // SSL below leaves the stack as it is.
            const uint32_t v = ssh();
            pop();
            return v;
        }
        case 61: return ssl();
        case 62: return r.la;
        case 63: return r.lc;
        default:
            if (code >= 16 && code < 24)
                return r.r[code - 16];
            if (code >= 24 && code < 32)
                return r.n[code - 24];
            if (code >= 32 && code < 40)
                return r.m[code - 32];
            return BadBad;
        }
    }

    // The counterpart of readReg6(). Codes 8 to 13 replace just one part of an accumulator, while
    // 14 and 15 set the whole of it from the bus word. Codes without a register to write, 0 to 3
    // among them, are ignored.
    void DSP::writeReg6(uint32_t code, uint32_t v)
    {
        auto& r = m_regs;
        v &= 0xFFFFFF;
        // the data ALU registers but A2, B2, A and B, in sixteen-bit
        // arithmetic: the word's sixteen bits land in bits 23-8
        if (code >= 4 && code < 14 && (code >> 1) != 5 && sixteenBit())
            v = busToReg16(v);
        switch (code)
        {
        case 4: set_x0(v); return;
        case 5: set_x1(v); return;
        case 6: set_y0(v); return;
        case 7: set_y1(v); return;
        case 8: r.a = (r.a & ~int64_t(0xFFFFFF00ll)) | (int64_t(v) << 8); return;
        case 9: r.b = (r.b & ~int64_t(0xFFFFFF00ll)) | (int64_t(v) << 8); return;
        case 10: r.a = int64_t((uint64_t(r.a) & 0x00FFFFFFFFFFFFFFull) | (uint64_t(v & 0xFF) << 56)); return;
        case 11: r.b = int64_t((uint64_t(r.b) & 0x00FFFFFFFFFFFFFFull) | (uint64_t(v & 0xFF) << 56)); return;
        case 12: r.a = int64_t((uint64_t(r.a) & ~0x00FFFFFF00000000ull) | (uint64_t(v) << 32)); return;
        case 13: r.b = int64_t((uint64_t(r.b) & ~0x00FFFFFF00000000ull) | (uint64_t(v) << 32)); return;
        case 14: r.a = accFromBus(v); return;
        case 15: r.b = accFromBus(v); return;
        case 42: r.ep = v; return;
        case 48: r.vba = v; return;
        case 49: r.sc = uint8_t(v & 0x1F); return;
        case 56: r.sz = v; return;
        // The written flags count from now on, so those still pending from an ALU result are
        // dropped.
        case 57: r.sr = v; r.ccrDirty = 0; return;
        case 58: r.omr = v; return;
        case 59: r.sp = v; return;
        case 60:
            // a push that sets only SSH: the new top slot keeps the SSL it
            // held, so a pop and push through SSH (BSET #n,SSH) leaves the
            // entry's SSL alone
            ++r.sp;
            r.sc = uint8_t((r.sc + 1) & 0x1F);
            setSSH(v);
            return;
        case 61: setSSL(v); return;
        case 62:
            r.la = v;
            // Moving LA changes where the current loop ends, so the observer gets to check that
            // again.
            if (m_programObserver)
                m_programObserver->checkLoopEnd();
            return;
        case 63: r.lc = v; return;
        default:
            if (code >= 16 && code < 24)
                r.r[code - 16] = v;
            else if (code >= 24 && code < 32)
                r.n[code - 24] = v;
            else if (code >= 32 && code < 40)
                set_m(code - 32, v);
            return;
        }
    }

    namespace
    {
        // Program-control register code of MOVEC to the 6-bit register code.
        uint32_t pcrTo6(uint32_t code)
        {
            if (code < 8)
                return 32 + code;
            switch (code)
            {
            case 10: return 42;
            case 16: return 48;
            case 17: return 49;
            case 24: return 56;
            case 25: return 57;
            case 26: return 58;
            case 27: return 59;
            case 28: return 60;
            case 29: return 61;
            case 30: return 62;
            case 31: return 63;
            // Marks a code without a register: reads of it give BadBad and writes do nothing.
            default: return 0xFF;
            }
        }
    }

    // Goes through readReg6() and so shares its side effects: code 28 is SSH and pops the stack.
    uint32_t DSP::readRegPCR(uint32_t code)
    {
        const uint32_t c = pcrTo6(code);
        return c == 0xFF ? BadBad : readReg6(c);
    }

    void DSP::writeRegPCR(uint32_t code, uint32_t value)
    {
        const uint32_t c = pcrTo6(code);
        if (c != 0xFF)
            writeReg6(c, value);
    }

    // An 8-bit immediate is a fraction for X, Y, A and B and goes to the top byte, but an integer
    // for the other registers. 0x40 becomes 0x400000 in X0 and 0x000040 in R0.
    void DSP::writeReg5Imm8(uint32_t code, uint32_t imm)
    {
        auto& r = m_regs;
        imm &= 0xFF;
        switch (code)
        {
        case 4: set_x0(imm << 16); return;
        case 5: set_x1(imm << 16); return;
        case 6: set_y0(imm << 16); return;
        case 7: set_y1(imm << 16); return;
        case 14: r.a = acc24(imm << 16); return;
        case 15: r.b = acc24(imm << 16); return;
        default: writeReg6(code, imm); return;
        }
    }

    // The two words of a long move. Codes 0 to 3 give the bare registers A10, B10, X and Y; 4 and
    // 5 give an accumulator limited as 48 bits; 6 and 7 give A and B as two words, each limited by
    // itself.
    void DSP::readLLL(uint32_t lll, uint32_t& hi, uint32_t& lo)
    {
        auto& r = m_regs;
        if ((lll & 7) < 4 && sixteenBit())
        {
            static constexpr uint8_t codes[4][2] = {{12, 8}, {13, 9}, {5, 4}, {7, 6}};
            hi = readReg6Sixteen(codes[lll & 3][0]);
            lo = readReg6Sixteen(codes[lll & 3][1]);
            return;
        }
        switch (lll & 7)
        {
        case 0: hi = uint32_t(r.a >> 32) & 0xFFFFFF; lo = uint32_t(r.a >> 8) & 0xFFFFFF; return;
        case 1: hi = uint32_t(r.b >> 32) & 0xFFFFFF; lo = uint32_t(r.b >> 8) & 0xFFFFFF; return;
        case 2: hi = reg_x1(); lo = reg_x0(); return;
        case 3: hi = reg_y1(); lo = reg_y0(); return;
        case 4: readAcc48(r.a, hi, lo); return;
        case 5: readAcc48(r.b, hi, lo); return;
        case 6: hi = readAcc24(r.a); lo = readAcc24(r.b); return;
        default: hi = readAcc24(r.b); lo = readAcc24(r.a); return;
        }
    }

    // Codes 0 and 1 leave the extension byte alone, while 4 and 5 fill it with the sign of the
    // upper word: hi = 0x800000 sets A2 to 0xFF. Codes 6 and 7 load each accumulator from a word
    // of its own.
    void DSP::writeLLL(uint32_t lll, uint32_t hi, uint32_t lo)
    {
        auto& r = m_regs;
        hi &= 0xFFFFFF;
        lo &= 0xFFFFFF;
        const bool sixteen = sixteenBit();
        // (sixteen-bit: A10, B10, X and Y take each word's sixteen bits in their bits 23-8)
        if ((lll & 7) < 4 && sixteen)
        {
            hi = busToReg16(hi);
            lo = busToReg16(lo);
        }
        // (sixteen-bit: the two data at bits 47-32 and 31-16 of the value)
        const int64_t both = sixteen ? acc16(hi) | (int64_t(lo & 0xFFFF) << 24)
                                     : (int64_t(int32_t(hi << 8)) << 24) | (int64_t(lo) << 8);
        switch (lll & 7)
        {
        case 0: r.a = (r.a & int64_t(0xFF00000000000000ull)) | (int64_t(hi) << 32) | (int64_t(lo) << 8); return;
        case 1: r.b = (r.b & int64_t(0xFF00000000000000ull)) | (int64_t(hi) << 32) | (int64_t(lo) << 8); return;
        case 2: set_x1(hi); set_x0(lo); return;
        case 3: set_y1(hi); set_y0(lo); return;
        case 4: r.a = both; return;
        case 5: r.b = both; return;
        case 6: r.a = accFromBus(hi); r.b = accFromBus(lo); return;
        default: r.b = accFromBus(hi); r.a = accFromBus(lo); return;
        }
    }

    // The source operand of an ALU instruction, aligned like an accumulator and neither scaled nor
    // limited.
    int64_t DSP::readJJJ(uint32_t jjj, bool d)
    {
        if (jjj >= 2 && sixteenBit())
        {
            // only the upper sixteen bits of each input register count (X
            // and Y: the two data side by side at bits 47-16)
            switch (jjj)
            {
            case 2: return int64_t(((uint64_t(reg_x1() >> 8) << 32) | (uint64_t(reg_x0() >> 8) << 16)) << 16) >> 8;
            case 3: return int64_t(((uint64_t(reg_y1() >> 8) << 32) | (uint64_t(reg_y0() >> 8) << 16)) << 16) >> 8;
            case 4: return acc24(reg_x0() & 0xFFFF00);
            case 5: return acc24(reg_y0() & 0xFFFF00);
            case 6: return acc24(reg_x1() & 0xFFFF00);
            default: return acc24(reg_y1() & 0xFFFF00);
            }
        }
        switch (jjj)
        {
        case 0:
        // The source is the accumulator that is not the destination: d set, for B, gives A.
        case 1: return d ? m_regs.a : m_regs.b;
        // Shifted up to the top of the word and back down by 8 with the sign: X = 0x800000000000
        // becomes 0xFF80000000000000.
        case 2: return int64_t(m_regs.x << 16) >> 8;
        case 3: return int64_t(m_regs.y << 16) >> 8;
        case 4: return acc24(reg_x0());
        case 5: return acc24(reg_y0());
        case 6: return acc24(reg_x1());
        default: return acc24(reg_y1());
        }
    }

    uint32_t DSP::readJJ(uint32_t jj) const
    {
        switch (jj & 3)
        {
        case 0: return reg_x0();
        case 1: return reg_y0();
        case 2: return reg_x1();
        default: return reg_y1();
        }
    }

    // The middle parts of the accumulators are taken bare, without limiting. Codes 0 and 1 select
    // no register.
    uint32_t DSP::readSSS(uint32_t sss)
    {
        switch (sss & 7)
        {
        case 2: return uint32_t(m_regs.a >> 32) & 0xFFFFFF;
        case 3: return uint32_t(m_regs.b >> 32) & 0xFFFFFF;
        case 4: return reg_x0();
        case 5: return reg_y0();
        case 6: return reg_x1();
        case 7: return reg_y1();
        default: return BadBad;
        }
    }

    // Gives the two factors of a multiply, one as the result and one in second. The codes from 8
    // up add the squares of X1 and Y1 and further pairs to those of readQQQ1().
    uint32_t DSP::readQQQQ(uint32_t qqqq, uint32_t& second) const
    {
        if (qqqq < 8)
            return readQQQ1(qqqq, second);
        switch (qqqq)
        {
        case 8: second = reg_x1(); return reg_x1();
        case 9: second = reg_y1(); return reg_y1();
        case 10: second = reg_x1(); return reg_x0();
        case 11: second = reg_y1(); return reg_y0();
        case 12: second = reg_x0(); return reg_y1();
        case 13: second = reg_y0(); return reg_x0();
        case 14: second = reg_x1(); return reg_y0();
        default: second = reg_y1(); return reg_x1();
        }
    }

    // Looks at a 24-bit register without the effects that an instruction's read has: SSH does not
    // pop and the accumulator parts come as they stand. Registers of other widths give false and
    // have their own overloads.
    bool DSP::readReg(EReg reg, uint32_t& value) const
    {
        auto& self = const_cast<DSP&>(*this);
        const auto& r = m_regs;
        const int i = int(reg);
        if (reg >= EReg::r0 && reg <= EReg::r7) { value = r.r[i - int(EReg::r0)]; return true; }
        if (reg >= EReg::n0 && reg <= EReg::n7) { value = r.n[i - int(EReg::n0)]; return true; }
        if (reg >= EReg::m0 && reg <= EReg::m7) { value = r.m[i - int(EReg::m0)]; return true; }
        switch (reg)
        {
        case EReg::x0: value = reg_x0(); return true;
        case EReg::x1: value = reg_x1(); return true;
        case EReg::y0: value = reg_y0(); return true;
        case EReg::y1: value = reg_y1(); return true;
        case EReg::a0: value = uint32_t(r.a >> 8) & 0xFFFFFF; return true;
        case EReg::a1: value = uint32_t(r.a >> 32) & 0xFFFFFF; return true;
        case EReg::b0: value = uint32_t(r.b >> 8) & 0xFFFFFF; return true;
        case EReg::b1: value = uint32_t(r.b >> 32) & 0xFFFFFF; return true;
        case EReg::pc: value = r.pc; return true;
        // The flags are worked out late, so they are brought up to date first. That writes to SR
        // although the method is const, but does not change what the program would read.
        case EReg::sr: self.updateDirtyCCR(); value = r.sr; return true;
        case EReg::omr: value = r.omr; return true;
        case EReg::la: value = r.la; return true;
        case EReg::lc: value = r.lc; return true;
        case EReg::ssh: value = self.ssh(); return true;
        case EReg::ssl: value = self.ssl(); return true;
        case EReg::sp: value = r.sp & 0xFFFFFF; return true;
        case EReg::ep: value = r.ep; return true;
        case EReg::sz: value = r.sz; return true;
        case EReg::vba: value = r.vba; return true;
        case EReg::iprc: value = m_periphX ? m_periphX->read(0xFFFFFF, Nop) : 0; return true;
        case EReg::iprp: value = m_periphX ? m_periphX->read(0xFFFFFE, Nop) : 0; return true;
        case EReg::bcr: value = m_periphX ? m_periphX->read(0xFFFFFB, Nop) : 0; return true;
        case EReg::dcr: value = m_periphX ? m_periphX->read(0xFFFFFA, Nop) : 0; return true;
        case EReg::aar0: case EReg::aar1: case EReg::aar2: case EReg::aar3:
            // The four registers lie downwards in memory: aar0 at 0xFFFFF9 and aar3 at 0xFFFFF6.
            // Their enum values have to be consecutive for this.
            value = m_periphX ? m_periphX->read(0xFFFFF9 - (i - int(EReg::aar0)), Nop) : 0;
            return true;
        case EReg::ictr: value = uint32_t(r.instructions) & 0xFFFFFF; return true;
        case EReg::hit: case EReg::miss: case EReg::replace: case EReg::cyc:
        case EReg::cnt1: case EReg::cnt2: case EReg::cnt3: case EReg::cnt4:
            value = 0;
            return true;
        default: return false;
        }
    }

    // Takes the same registers as the 24-bit readReg(), except the instruction, cache and event
    // counters, for which it returns false.
    bool DSP::writeReg(EReg reg, uint32_t value)
    {
        auto& r = m_regs;
        const int i = int(reg);
        value &= 0xFFFFFF;
        if (reg >= EReg::r0 && reg <= EReg::r7) { r.r[i - int(EReg::r0)] = value; return true; }
        if (reg >= EReg::n0 && reg <= EReg::n7) { r.n[i - int(EReg::n0)] = value; return true; }
        if (reg >= EReg::m0 && reg <= EReg::m7) { set_m(uint32_t(i - int(EReg::m0)), value); return true; }
        switch (reg)
        {
        case EReg::x0: set_x0(value); return true;
        case EReg::x1: set_x1(value); return true;
        case EReg::y0: set_y0(value); return true;
        case EReg::y1: set_y1(value); return true;
        // The parts of an accumulator as they stand, whatever the arithmetic
        // mode: this is a register access, not a move over the data bus.
        case EReg::a0: r.a = int64_t((uint64_t(r.a) & ~0xFFFFFF00ull) | (uint64_t(value) << 8)); return true;
        case EReg::a1: r.a = int64_t((uint64_t(r.a) & ~0x00FFFFFF00000000ull) | (uint64_t(value) << 32)); return true;
        case EReg::b0: r.b = int64_t((uint64_t(r.b) & ~0xFFFFFF00ull) | (uint64_t(value) << 8)); return true;
        case EReg::b1: r.b = int64_t((uint64_t(r.b) & ~0x00FFFFFF00000000ull) | (uint64_t(value) << 32)); return true;
        case EReg::pc: r.pc = value; return true;
        case EReg::sr: r.sr = value; r.ccrDirty = 0; return true;
        case EReg::omr: r.omr = value; return true;
        // Goes through writeReg6() so that the observer hears of the new loop end.
        case EReg::la: writeReg6(62, value); return true;
        case EReg::lc: r.lc = value; return true;
        case EReg::ssh: setSSH(value); return true;
        case EReg::ssl: setSSL(value); return true;
        case EReg::sp: r.sp = value; return true;
        case EReg::ep: r.ep = value; return true;
        case EReg::sz: r.sz = value; return true;
        case EReg::vba: r.vba = value; return true;
        case EReg::iprc: if (m_periphX) m_periphX->write(0xFFFFFF, value); return true;
        case EReg::iprp: if (m_periphX) m_periphX->write(0xFFFFFE, value); return true;
        case EReg::bcr: if (m_periphX) m_periphX->write(0xFFFFFB, value); return true;
        case EReg::dcr: if (m_periphX) m_periphX->write(0xFFFFFA, value); return true;
        case EReg::aar0: case EReg::aar1: case EReg::aar2: case EReg::aar3:
            if (m_periphX)
                m_periphX->write(0xFFFFF9 - (i - int(EReg::aar0)), value);
            return true;
        default: return false;
        }
    }

    bool DSP::readReg(EReg reg, RegType<int, 24u>& value) const
    {
        uint32_t v = 0;
        if (g_regBitCount[int(reg)] != 24 || !readReg(reg, v))
            return false;
        value.var = int(v);
        return true;
    }

    bool DSP::writeReg(EReg reg, const RegType<int, 24u>& value)
    {
        return g_regBitCount[int(reg)] == 24 && writeReg(reg, uint32_t(value.var));
    }

    bool DSP::readReg(EReg reg, RegType<long long, 56u>& value) const
    {
        if (reg != EReg::a && reg != EReg::b)
            return false;
        // The 8 unused low bits are shifted out without the sign, so an accumulator of -1 reads as
        // 0x00FFFFFFFFFFFFFF. Writing shifts back up and drops whatever lies above 56 bits.
        value.var = (long long)(uint64_t(reg == EReg::a ? m_regs.a : m_regs.b) >> 8);
        return true;
    }

    bool DSP::writeReg(EReg reg, const RegType<long long, 56u>& value)
    {
        if (reg != EReg::a && reg != EReg::b)
            return false;
        (reg == EReg::a ? m_regs.a : m_regs.b) = int64_t(uint64_t(value.var) << 8);
        return true;
    }

    bool DSP::readReg(EReg reg, RegType<long long, 48u>& value) const
    {
        if (reg != EReg::x && reg != EReg::y)
            return false;
        value.var = (long long)(reg == EReg::x ? m_regs.x : m_regs.y);
        return true;
    }

    bool DSP::writeReg(EReg reg, const RegType<long long, 48u>& value)
    {
        if (reg != EReg::x && reg != EReg::y)
            return false;
        (reg == EReg::x ? m_regs.x : m_regs.y) = uint64_t(value.var);
        return true;
    }

    bool DSP::readReg(EReg reg, RegType<unsigned char, 8u>& value) const
    {
        if (reg != EReg::a2 && reg != EReg::b2)
            return false;
        value.var = (unsigned char)(uint64_t(reg == EReg::a2 ? m_regs.a : m_regs.b) >> 56);
        return true;
    }

    bool DSP::writeReg(EReg reg, const RegType<unsigned char, 8u>& value)
    {
        if (reg != EReg::a2 && reg != EReg::b2)
            return false;
        int64_t& acc = reg == EReg::a2 ? m_regs.a : m_regs.b;
        acc = int64_t((uint64_t(acc) & 0x00FFFFFFFFFFFFFFull) | (uint64_t(value.var) << 56));
        return true;
    }

    bool DSP::readReg(EReg reg, RegType<unsigned char, 5u>& value) const
    {
        if (reg != EReg::sc)
            return false;
        value.var = m_regs.sc;
        return true;
    }

    bool DSP::writeReg(EReg reg, const RegType<unsigned char, 5u>& value)
    {
        if (reg != EReg::sc)
            return false;
        m_regs.sc = uint8_t(value.var & 0x1F);
        return true;
    }

    // Reads registers of all widths into one type, without sign extension. Those not named here go
    // through the 24-bit readReg(), and a register unknown there gives false.
    bool DSP::readRegToInt(EReg reg, int64_t& value) const
    {
        switch (reg)
        {
        case EReg::x: value = int64_t(m_regs.x); return true;
        case EReg::y: value = int64_t(m_regs.y); return true;
        case EReg::a: value = int64_t(uint64_t(m_regs.a) >> 8); return true;
        case EReg::b: value = int64_t(uint64_t(m_regs.b) >> 8); return true;
        case EReg::a2: value = int64_t(uint64_t(m_regs.a) >> 56); return true;
        case EReg::b2: value = int64_t(uint64_t(m_regs.b) >> 56); return true;
        case EReg::sc: value = m_regs.sc; return true;
        default:
        {
            uint32_t v;
            if (!readReg(reg, v))
                return false;
            value = v;
            return true;
        }
        }
    }

    // ---------------------------------------------------------------- addressing

    uint32_t DSP::updateAddrModified(uint32_t n, uint32_t r, int32_t o, bool offsetIsN) const
    {
        // Adds offset o to address r under the modifier of address register n. The mask and
        // modulus from set_m() tell the modes apart, so the order of the tests below matters: mask
        // 0 is reverse carry and modulus -1 is multiple wrap-around.
        const uint32_t mask = m_regs.addressMask[n];
        const int32_t mod = m_regs.modulus[n];
        if (mask == 0xFFFFFF && mod == 0)
            return uint32_t(int32_t(r) + o) & 0xFFFFFF;
        if (mask == 0)
        {
            const uint32_t mag = offsetIsN ? (m_regs.n[n] & 0xFFFFFF) : uint32_t(o < 0 ? -o : o);
            // The caller passes N or -N in o. If o differs from the sign-extended N, this is a
            // step back.
            const bool negative = offsetIsN ? (o != int32_t(((int32_t(m_regs.n[n] << 8)) >> 8))) : o < 0;
            // Reverse carry is done by mirroring the bits, adding and mirroring back. With N = 8,
            // the address goes 0, 8, 4, 0xC, the bit-reversed order of a 16-point FFT.
            const uint32_t rr = bitrev24(r), oo = bitrev24(mag);
            return bitrev24((negative ? rr - oo : rr + oo) & 0xFFFFFF);
        }
        if (mod == -1)
            return ((r & ~mask) | ((uint32_t(int32_t(r & mask) + o)) & mask)) & 0xFFFFFF;
        // A modulo buffer starts where the masked bits are zero. With M = 0xB, 0x10A + 3 gives
        // 0x10D, which is past 0x10B, so 12 is taken off and 0x101 remains; 0x101 - 2 gives 0xFF
        // and becomes 0x10B.
        const uint32_t base = r & ~mask;
        int32_t nn = int32_t(r) + o;
        const uint32_t absO = uint32_t(o < 0 ? -o : o);
        // An offset that is a multiple of mask + 1 moves to the same place in another buffer and
        // is not wrapped.
        if ((absO & mask) != 0)
        {
            if (nn < int32_t(base))
                nn += mod;
            if (nn > int32_t(base + m_regs.m[n]))
                nn -= mod;
        }
        return uint32_t(nn) & 0xFFFFFF;
    }

    // Returns the effective address and updates Rn as the mode asks, so it must be called just
    // once for an operand. Modes 0 to 3 return the address before the update and 7 the one after
    // it; 4 and 5 leave Rn alone.
    uint32_t DSP::decode_MMMRRR(uint32_t mmm, uint32_t rrr)
    {
        auto& r = m_regs;
        const uint32_t rn = r.r[rrr];
        const int32_t nn = int32_t(r.n[rrr] << 8) >> 8;
        switch (mmm)
        {
        case 0: r.r[rrr] = updateAddr(rrr, rn, -nn, true); return rn;
        case 1: r.r[rrr] = updateAddr(rrr, rn, nn, true); return rn;
        case 2: r.r[rrr] = updateAddr(rrr, rn, -1, false); return rn;
        case 3: r.r[rrr] = updateAddr(rrr, rn, 1, false); return rn;
        case 4: return rn;
        case 5: return updateAddr(rrr, rn, nn, true);
        case 6:
            // Mode 6 takes the instruction's second word, as an absolute address for rrr = 0 and
            // as immediate data for 4. The caller has to know which of the two it got.
            if (rrr == 0 || rrr == 4)
                return consumeExt();
            return BadBad;
        default: r.r[rrr] = updateAddr(rrr, rn, -1, false); return r.r[rrr];
        }
    }

    // ---------------------------------------------------------------- conditions & flags

    bool DSP::decode_cccc(uint32_t cc)
    {
        // The flags of the last ALU result may still be pending, and the tests below need them in
        // SR.
        updateDirtyCCR();
        const uint32_t sr = m_regs.sr;
        const bool c = sr & 1, v = (sr >> 1) & 1, z = (sr >> 2) & 1, n = (sr >> 3) & 1, u = (sr >> 4) & 1,
                   e = (sr >> 5) & 1, l = (sr >> 6) & 1;
        // Codes 8 to 15 are the opposites of 0 to 7: 2 is "not equal" and 10 "equal". A change to
        // one case needs the same change to its partner.
        switch (cc & 15)
        {
        case 0: return !c;
        case 1: return (n ^ v) == 0;
        case 2: return !z;
        case 3: return !n;
        case 4: return !(z || (!u && !e));
        case 5: return !e;
        case 6: return !l;
        case 7: return !(z || (n ^ v));
        case 8: return c;
        case 9: return n ^ v;
        case 10: return z;
        case 11: return n;
        case 12: return z || (!u && !e);
        case 13: return e;
        case 14: return l;
        default: return z || (n ^ v);
        }
    }

    // Acts only if one of the N, U and E flags is pending and the scaling bits differ from those
    // in oldSr.
    void DSP::rescaleDirtyCCR(uint32_t oldSr)
    {
        const uint32_t mask = m_regs.ccrDirty & CcrNUE;
        if (mask && (((oldSr ^ m_regs.sr) >> SR_S0) & 3))
            m_regs.sr = (m_regs.sr & ~mask) | (nueOf(m_regs.lastAluResult) & mask);
    }

    // C and V are replaced, but L is only ever set here: it keeps an overflow until something else
    // clears it.
    void DSP::setCV_L(bool c, bool v)
    {
        uint32_t sr = m_regs.sr & ~3u;
        sr |= uint32_t(c) | (uint32_t(v) << 1);
        if (v)
            sr |= 1u << SR_L;
        m_regs.sr = sr;
    }

    DSP::SerialSpin DSP::serialSpinSource(uint32_t addr, uint32_t bit) const
    {
        // The status registers a polling loop may wait on: the ESAI's (receive
        // frame sync, receive data full, transmit frame sync, transmit data
        // empty) and each ESSI's (the same flags of its own register).
        if (m_esaiBlock && addr == 0xFFFFB3 && (bit == 6 || bit == 8 || bit == 13 || bit == 15))
            return SerialSpin::Esai;
        if (m_essiBlock && (addr == 0xFFFFB7 || addr == 0xFFFFA7) && (bit == 2 || bit == 3 || bit == 6 || bit == 7))
            return addr == 0xFFFFB7 ? SerialSpin::Essi0 : SerialSpin::Essi1;
        return SerialSpin::None;
    }

    // Spares the core a polling loop on a serial flag: if the flag is not yet as awaited, both
    // counters jump ahead by the distance to the next frame sync. No instruction is run for that
    // time, and the loop then polls again.
    void DSP::serialSpinSkip(SerialSpin source, uint32_t bit, bool waitForSet)
    {
        uint32_t sr;
        EsxiClock* clock;
        switch (source)
        {
        case SerialSpin::Esai:
            sr = m_esaiBlock->getEsai().readStatusRegister();
            clock = &m_esaiBlock->getEsaiClock();
            break;
        case SerialSpin::Essi0:
        case SerialSpin::Essi1:
            sr = m_essiBlock->getEssi(source == SerialSpin::Essi0 ? 0 : 1).readSR();
            clock = &m_essiBlock->getEssiClock();
            break;
        default: return;
        }
        if (((sr >> bit) & 1) == uint32_t(waitForSet))
            return;
        // the skip in the service's own count, taken as that many of both
        const uint32_t n = clock->getRemainingInstructionsForFrameSync();
        m_regs.instructions += n;
        m_regs.cycles += n;
    }

    // Looks at the instruction behind a BTST and tells whether it branches back to that BTST
    // depending on carry, into which BTST copies the bit. Looping on carry clear (0) waits for the
    // bit to be set, looping on carry set (8) for it to be cleared. Any other condition or target
    // is no plain polling loop.
    bool DSP::btstSpinBranch(uint32_t pc, uint32_t len, bool& waitForSet)
    {
        const uint32_t next = (pc + len) & 0xFFFFFF;
        uint32_t op, ext;
        m_memory.getOpcode(next, op, ext);
        Instruction a, b;
        m_opcodes.getInstructionTypes(op, a, b);
        uint32_t target, cond;
        switch (a)
        {
        case Bcc_xxxx: target = next + ext; cond = op & 15; break;
        case Bcc_xxx:
        {
            // The 9-bit displacement is split in the opcode and counts from the branch itself. For
            // a one-word BTST at 0x100 with the branch at 0x101 it is 0x1FF, or -1.
            const uint32_t v = (((op >> 6) & 0xF) << 5) | (op & 0x1F);
            target = next + uint32_t(int32_t(v << 23) >> 23);
            cond = (op >> 12) & 15;
            break;
        }
        case Jcc_xxx: target = op & 0xFFF; cond = (op >> 12) & 15; break;
        case Jcc_ea:
            // Only the absolute address form has a target that can be read from the code; the
            // other forms depend on an address register.
            if (((op >> 8) & 0x3F) != 0x30)
                return false;
            target = ext;
            cond = op & 15;
            break;
        default: return false;
        }
        if ((target & 0xFFFFFF) != pc || (cond != 0 && cond != 8))
            return false;
        waitForSet = cond == 0;
        return true;
    }

    // Must run after the BTST has taken any extension word, because m_opLen tells where the next
    // instruction starts. The quick test of address and bit comes first, so the following
    // instruction is decoded only for serial flags.
    void DSP::btstSpinCheck(uint32_t addr, uint32_t bit)
    {
        addr = serialSpinAddress(addr, ioThreshold() + 1);
        const SerialSpin source = serialSpinSource(addr, bit);
        bool waitForSet;
        if (source != SerialSpin::None && btstSpinBranch(m_pcCurrentOp, m_opLen, waitForSet))
            serialSpinSkip(source, bit, waitForSet);
    }

}
