// One emulated DSP56300-family core: the register file, the interpreter with
// its per-address decode cache, hardware loops, interrupts and cycle counting.
// The core runs on its DSP thread only, which alone reads and writes its
// registers and memory; other threads inject interrupts through
// injectExternalInterrupt() and ask for a peripheral service through
// requestPeripheralService(), both lock-free. Construction (memory, caches)
// allocates; a batch of instructions waits only on the peripherals' rings, and
// allocates only to log a fault.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dsp56300/instruction_cache.h"
#include "dsp56300/memory.h"
#include "dsp56300/opcodes.h"
#include "dsp56300/peripherals.h"

namespace dsp56k
{
    class Jit;
    struct JitConfig;

    // The instructions every DSP of this copy of the core has run in its
    // batches (DSP::runBatch) since it was loaded: as generated code and on
    // the interpreter. Any thread may read them; each batch adds to them.
    struct BatchInstructionCounts
    {
        uint64_t generated = 0;
        uint64_t interpreted = 0;
    };
    BatchInstructionCounts batchInstructionCounts();

    // A machine's external bus: the X and Y words of the address range the
    // compiler's configuration names (JitConfig::externalBusStart up to
    // externalBusEnd) that the core's routed accesses (effective addresses,
    // absolute addresses, the peripheral forms) reach instead of memory or
    // the peripheral registers, in the interpreter and in compiled code
    // alike. Called on the DSP thread only; both spaces share it.
    class IExternalBus
    {
    public:
        virtual ~IExternalBus() = default;
        virtual uint32_t read(uint32_t address) = 0;
        virtual void write(uint32_t address, uint32_t value) = 0;
    };

    // The low 24 bits of v in reverse order (bit 0 to bit 23): how
    // bit-reversed addressing adds, both terms reversed and the sum
    // reversed back.
    constexpr uint32_t bitrev24(uint32_t v)
    {
        uint32_t r = 0;
        for (int i = 0; i < 24; ++i)
            r |= ((v >> i) & 1) << (23 - i);
        return r;
    }

    // Status register bits.
    enum SRBit : uint32_t
    {
        SR_C = 0, SR_V = 1, SR_Z = 2, SR_N = 3, SR_U = 4, SR_E = 5, SR_L = 6, SR_S = 7,
        SR_I0 = 8, SR_I1 = 9, SR_S0 = 10, SR_S1 = 11, SR_SC = 13, SR_DM = 14, SR_LF = 15, SR_FV = 16,
        SR_SA = 17, SR_CE = 19, SR_SM = 20, SR_RM = 21, SR_CP0 = 22, SR_CP1 = 23,
    };

    // The register file. Accumulators hold the 56-bit value shifted left by 8;
    // X and Y hold X1:X0 and Y1:Y0 in their low 48 bits.
    struct DspRegs
    {
        uint64_t x = 0, y = 0;
        int64_t a = 0, b = 0;
        uint32_t r[8]{}, n[8]{}, m[8]{};
        uint32_t addressMask[8]{};
        int32_t modulus[8]{};
        uint32_t sr = 0, omr = 0, pc = 0, la = 0, lc = 0, sp = 0;
        uint8_t sc = 0;
        uint64_t ss[16]{};
        uint32_t sz = 0, vba = 0, ep = 0;
        uint64_t instructions = 0;
        uint64_t cycles = 0;
        // N, U and E of the last data ALU result are taken as unread while
        // their bits (SR positions) are in ccrDirty: SR holds them as worked
        // out under the scaling mode in force, and a change of that mode by
        // ANDI or ORI on MR works them out again from lastAluResult (an
        // accumulator-form value), as a later read would.
        int64_t lastAluResult = 0;
        uint32_t ccrDirty = 0;
    };

    // What the compiler's run-function table holds for every P address: the
    // host function that runs the code there, called with the register file
    // and the address.
    using DspRunFunc = void (*)(DspRegs*, unsigned int) noexcept;

    enum class EReg
    {
        x, y, a, b, x0, x1, y0, y1, a0, a1, a2, b0, b1, b2, pc, sr, omr, la, lc, ssh, ssl, sp, ep, sz, sc, vba,
        iprc, iprp, bcr, dcr, aar0, aar1, aar2, aar3, r0, r1, r2, r3, r4, r5, r6, r7, n0, n1, n2, n3, n4, n5, n6,
        n7, m0, m1, m2, m3, m4, m5, m6, m7, hit, miss, replace, cyc, ictr, cnt1, cnt2, cnt3, cnt4, Count
    };
    extern const char* const g_regNames[int(EReg::Count)];
    // The width in bits of each register of EReg.
    extern const uint8_t g_regBitCount[int(EReg::Count)];

    // A register value of Bits bits carried in a T, for access by
    // enumerator: 24-bit registers in an int, the accumulators (56) and X and
    // Y (48) in a long long, A2 and B2 (8) and SC (5) in an unsigned char.
    template <typename T, unsigned Bits>
    struct RegType
    {
        static constexpr unsigned bitCount = Bits;
        T var{};
        RegType() = default;
        explicit RegType(T v) : var(v) {}
    };

    // N, U and E of the status register for an accumulator (shifted left by 8)
    // without scaling, indexed by its top ten bits.
    struct NueTable
    {
        uint8_t v[1024];
        constexpr NueTable() : v()
        {
            for (uint32_t t = 0; t < 1024; ++t)
            {
                const uint32_t n = t >> 9;
                const uint32_t top = t >> 1;    // bits 63..55
                const uint32_t e = top != 0 && top != 0x1FF;
                const uint32_t u = ((t ^ (t >> 1)) & 1) ^ 1;
                v[t] = uint8_t((n << 3) | (u << 4) | (e << 5));
            }
        }
        constexpr uint8_t operator[](uint64_t i) const { return v[i]; }
    };
    inline constexpr NueTable g_nueNoScaling{};

    class DSP;

    // One register whose value changed between two looks of the debug dump.
    struct SRegChange
    {
        uint32_t reg;   // index in EReg
        uint32_t prev;
        uint32_t next;
        uint32_t pc;    // the instruction being executed
        uint32_t ictr;  // low 24 bits of the instruction count
    };

    // Every register of EReg, for an attached debugger.
    struct SRegs
    {
        uint64_t x, y, a, b;
        uint32_t x0, x1, y0, y1, a0, a1;
        uint8_t a2;
        uint32_t b0, b1;
        uint8_t b2;
        uint32_t pc, sr, omr, la, lc, ssh, ssl, sp, ep, sz;
        uint8_t sc;
        uint32_t vba, iprc, iprp, bcr, dcr, aar0, aar1, aar2, aar3;
        uint32_t r[8], n[8], m[8];
        uint32_t hit, miss, replace, cyc, ictr, cnt1, cnt2, cnt3, cnt4;
    };

    class DSPThread;

    // What a debugger attached to a core is told. The thread a debugger is
    // attached to (DSPThread::setDebugger) keeps itself in it while attached.
    class DebuggerInterface
    {
    public:
        virtual ~DebuggerInterface() = default;
        virtual void onAttach(DSP& dsp) = 0;
        virtual void onDetach(DSP& dsp) = 0;
        // Right after the attach notification, once for every block of code
        // the compiler holds for the DSP, per mode it compiled for: the P
        // address the block starts at and the mode's word (SR's mode bits and
        // the kinds of M0-M7).
        virtual void onCodeBlock(DSP&, uint32_t startAddress, uint32_t modeWord)
        {
            (void)startAddress;
            (void)modeWord;
        }
        // A DEBUG instruction has run (PC is past it); the core goes on after the call.
        virtual void onDebugInstruction(DSP&) {}

        DSPThread* dspThread() const { return m_dspThread; }
        void setDspThread(DSPThread* thread) { m_dspThread = thread; }

    private:
        DSPThread* m_dspThread = nullptr;
    };

    enum class ProcessingMode
    {
        Default,
        DefaultPreventInterrupt,
        FastInterrupt,
        LongInterrupt,
    };

    // Told of every change of program memory that invalidates decoded
    // instructions (the compiler drops its code there).
    class ProgramObserver
    {
    public:
        virtual ~ProgramObserver() = default;
        virtual void onProgramWrite(uint32_t addr) = 0;
        virtual void onProgramReset() = 0;
        // After the core wrote LA (a register write from outside or an
        // instruction it ran): the loop that ends there may have moved.
        virtual void checkLoopEnd() {}
        // Runs the one instruction at pc of an interrupt vector as the
        // interpreter would (PC past it); false leaves it to the interpreter.
        virtual bool runVectorInstruction(uint32_t pc)
        {
            (void)pc;
            return false;
        }
    };

    class DSP
    {
    public:
        using Handler = void (DSP::*)(uint32_t op);
        // A per-step hook of the compiler's run loop (see stepFunc()).
        using StepFunc = void (*)(DSP*);

        DSP(Memory& memory, IPeripherals* x, IPeripherals* y);
        DSP(const DSP&) = delete;
        DSP& operator=(const DSP&) = delete;
        ~DSP();

        void resetHW();
        void resetSW();
        void terminate();
        // After terminate() and the end of its thread: the core as after a
        // hardware reset, no interrupt pending, its peripherals' rings empty
        // and usable again. Memory keeps its contents.
        void restart();
        bool isTerminated() const { return m_terminated.load(std::memory_order_relaxed); }
        // Any thread: f runs on the thread that calls terminate(), once the
        // core counts as terminated, at every termination until it is
        // removed (for whoever waits on the DSP from another thread). Removal
        // waits for a call of f under way to end; f must not terminate the
        // DSP nor add or remove listeners.
        uint32_t addTerminationListener(std::function<void()> f);
        void removeTerminationListener(uint32_t id);

        // Runs at most maxInstructions steps (fewer when terminated). Returns the
        // number of steps taken; a REP counts as one step.
        uint64_t run(uint64_t maxInstructions);
        // One step: the interrupt and peripheral hook, then one instruction.
        void exec();
        // The two halves of exec(), for compiled code that runs many
        // instructions between services.
        void serviceIfDue()
        {
            if (serviceDue())
                hook();
            m_servedAt = m_regs.instructions;
        }
        // True when hook() has work: in a long interrupt only the units'
        // step (new interrupts wait for RTI), so that a service routine
        // runs on between the units' steps as it would one instruction at
        // a time.
        bool serviceDue() const
        {
            const bool unitsDue = serviceCount() >= m_periphTarget.load(std::memory_order_relaxed);
            if (m_mode == ProcessingMode::LongInterrupt)
                return unitsDue;
            return m_mode != ProcessingMode::Default || unitsDue || m_pendingWrite != m_pendingRead;
        }
        // What the peripherals' distances count: instructions (the default),
        // or clock cycles, so that a serial clock timed in cycles is served
        // once per frame at the first instruction boundary on or after its
        // frame sync instead of converging on it through estimates of the
        // instructions left. Units that count instructions still run at the
        // same instruction: a cycle distance of n ends no later than n
        // instructions would. Set before the first instruction runs.
        void setServiceInCycles(bool cycles) { m_serviceInCycles = cycles; }
        bool serviceInCycles() const { return m_serviceInCycles; }
        uint64_t serviceCount() const { return m_serviceInCycles ? m_regs.cycles : m_regs.instructions; }
        void execInstruction() { step(); }
        // Runs the service of vector to its end (to its RTI when it turns
        // into a long interrupt) at once on the calling thread, for a core
        // whose own thread is parked where it touches nothing meanwhile.
        // The units are not stepped. Afterwards PC, the instruction and
        // cycle counts, the processing mode and WAIT or STOP are as they
        // were: the service leaves no trace in the core's position or
        // timing. False when it had not ended after maxSteps instructions.
        bool serviceInterruptNow(uint32_t vector, uint64_t maxSteps = 1u << 20);
        // DSP thread: takes vector now, past the queue and the mask.
        void execInterrupt(uint32_t vector) { takeVector(vector); }
        // DSP thread: runs the interrupt of vector to its end now and the
        // one instruction of the interrupted program that follows it (after
        // a long interrupt, the one after its RTI). False, and nothing run,
        // when the vector is masked.
        bool injectInterruptImmediate(uint32_t vector);
        // For compiled code before it reaches a peripheral in the middle of
        // its run: the units advance when due, as the service between
        // instructions would have them (interrupts wait for that service).
        // Once an instruction boundary, and not at one whose service has
        // run: the interpreter runs the instruction after a service (after
        // the vector a service starts, a long interrupt's JSR among it, and
        // after RTI) with no service before it, and a second access of one
        // instruction finds the units as the first left them. True where
        // the units stepped.
        bool peripheralsIfDue()
        {
            if (m_mode == ProcessingMode::FastInterrupt || m_regs.instructions == m_servedAt)
                return false;
            m_servedAt = m_regs.instructions;
            if (serviceCount() < m_periphTarget.load(std::memory_order_relaxed))
                return false;
            peripheralStep();
            return true;
        }
        // The rest of a service whose units' step compiled code took in
        // place at this same instruction: waiting interrupts start, the
        // units are not stepped again.
        void interruptsIfDue()
        {
            if (m_mode == ProcessingMode::Default && m_pendingWrite != m_pendingRead)
                execInterrupts();
            m_servedAt = m_regs.instructions;
        }
        // Where serviceDue() looks, for compiled code that tests it in place.
        struct ServiceWatch
        {
            const ProcessingMode* mode;
            const std::atomic<uint64_t>* periphTarget;
            const uint64_t* pendingWrite;
            const uint64_t* pendingRead;
            const std::atomic<bool>* terminated;
            bool cycles;  // the target counts cycles, not instructions
            // the instruction whose units peripheralsIfDue looked at last,
            // which compiled code that looks at them itself notes there too
            uint64_t* servedAt;
            // the per-step hook, which compiled code that leaves an
            // interrupt sets to serviceStep with the mode
            StepFunc* stepFunc;
            StepFunc serviceStep;
        };
        ServiceWatch serviceWatch()
        {
            return {&m_mode, &m_periphTarget, &m_pendingWrite, &m_pendingRead, &m_terminated, m_serviceInCycles, &m_servedAt,
                    &m_stepFunc, m_serviceFunc};
        }
        // After an instruction run by compiled code (PC already past it): a
        // hardware loop ending there goes round again or ends, as step() does.
        void loopEndAfter(uint32_t opPc, uint32_t opLen)
        {
            if ((m_regs.sr & (1u << SR_LF)) && m_regs.pc == ((m_regs.la + 1) & 0xFFFFFF))
            {
                m_pcCurrentOp = opPc;
                m_opLen = opLen;
                checkLoopEnd();
            }
        }
        // The per-step hook of the compiler's run loop, called with the DSP
        // before a block: the default one (stepPeripherals) the loop calls
        // only when the units are due (the service count has reached the
        // target), any other one before every block. The core sets the other
        // one (stepService) while an interrupt waits or the processing mode
        // has work for the hook, and the default one again when that ends.
        static void stepPeripherals(DSP* dsp);
        static void stepService(DSP* dsp);
        StepFunc stepFunc() const { return m_stepFunc; }
        StepFunc defaultStepFunc() const { return m_periphFunc; }
        void setStepFunc(StepFunc f) { m_stepFunc = f; }
        // The compiler's work between blocks, which both hooks hand over to
        // where it is set: the service, and what the compiler checks after
        // the blocks that asked for it (null: the core's own service only).
        void setCompilerStep(StepFunc f) { m_compilerStep = f; }
        // The hook for steps with work (stepService by default; the
        // compiler's own while it runs the DSP, saving stepService's call
        // of it).
        void setServiceStepFunc(StepFunc f)
        {
            m_serviceFunc = f ? f : &DSP::stepService;
            updateStepFunc();
        }
        StepFunc serviceStepFunc() const { return m_serviceFunc; }
        // Has the next step call the hook (stepService) whatever the units
        // and interrupts want, once: for the compiler, whose block left work
        // for the time between blocks. The hook clears it.
        void requestStep()
        {
            m_stepRequested = true;
            m_stepFunc = m_serviceFunc;
        }
        void clearStepRequest() { m_stepRequested = false; }
        // The per-step hook for the state now: stepService while an
        // interrupt waits, the processing mode has work for the hook or a
        // step was asked for, else the default one.
        void updateStepFunc()
        {
            // as serviceDue() finds work besides the units' step
            const bool work = m_mode == ProcessingMode::FastInterrupt || m_mode == ProcessingMode::DefaultPreventInterrupt ||
                              (m_mode == ProcessingMode::Default && m_pendingWrite != m_pendingRead) || m_stepRequested;
            m_stepFunc = work ? m_serviceFunc : m_periphFunc;
        }
        bool stepRequested() const { return m_stepRequested; }
        // Where the run loop finds them (its code holds these addresses).
        const StepFunc* stepFuncAddress() const { return &m_stepFunc; }
        const std::atomic<uint64_t>* peripheralTargetAddress() const { return &m_periphTarget; }
        // The count the target is compared with: instructions, or cycles
        // when the units count those (setServiceInCycles).
        const uint64_t* serviceCountAddress() const { return m_serviceInCycles ? &m_regs.cycles : &m_regs.instructions; }
        // The compiler's current run-function table, indexed by PC, with
        // its number of entries (none until the compiler publishes one),
        // and what the run loop calls, with the DSP, for a PC past its end:
        // by default one instruction on the interpreter (stepBeyondTable).
        struct RunFuncTable
        {
            DspRunFunc* funcs = nullptr;
            uint32_t count = 0;
            StepFunc beyond = &DSP::stepBeyondTable;
        };
        static void stepBeyondTable(DSP* dsp);
        DspRunFunc* runFuncTable() const { return m_runFuncs.funcs; }
        uint32_t runFuncCount() const { return m_runFuncs.count; }
        // (count 0: every PC counts as past the end)
        void setRunFuncTable(DspRunFunc* table, uint32_t count = 0)
        {
            m_runFuncs.funcs = table;
            m_runFuncs.count = table ? count : 0;
        }
        void setBeyondTableFunc(StepFunc f) { m_runFuncs.beyond = f; }
        const RunFuncTable* runFuncTableAddress() const { return &m_runFuncs; }

        // The DSP thread's batch: count steps of the interpreter, or where the
        // compiler is built, count passes of eight compiled blocks.
        uint64_t runBatch(uint64_t count);
        // The configuration the compiler of runBatch is built with (see
        // dsp56300/jit/jit.h): the machine reads it, changes it and stores it
        // back before the DSP runs; stored later, it serves the blocks
        // compiled after it. (Kept, and unused, where the core is built
        // without the compiler.)
        JitConfig jitConfig() const;
        void setJitConfig(const JitConfig& config);
        void setProgramObserver(ProgramObserver* o) { m_programObserver = o; }

        // The reference path: decodes every instruction afresh instead of using
        // the per-address cache. For checking the cache only.
        void setUseDecodeCache(bool use)
        {
            m_useCache = use;
            updateCacheView();
        }

        DspRegs& regs() { return m_regs; }
        // The compiler that runs the DSP (set by it), kept in the word right
        // before the register file (compilerSlot).
        void setCompiler(Jit* jit) { m_compiler = jit; }
        Jit* compiler() const { return m_compiler; }
        const void* compilerSlot() const { return &m_compiler; }
        const DspRegs& regs() const { return m_regs; }
        Memory& memory() { return m_memory; }
        IPeripherals* getPeriph(uint32_t area) const { return area == MemArea_Y ? m_periphY : m_periphX; }
        const Opcodes& opcodes() const { return m_opcodes; }
        // Polling loops on a serial interface's status flag (a BTST with a
        // Bcc or Jcc back to it on the carry, BRCLR, BRSET, JCLR or JSET on
        // itself) skip ahead to the next frame sync instead of spinning: the
        // one decoding of them, for this core's handlers and the compiler.
        enum class SerialSpin : uint8_t { None, Esai, Essi0, Essi1 };
        // The interface whose status register is X:addr (24 bits) where bit
        // is one of the flags its polling loops wait for; None where these
        // peripherals have no such register or flag.
        SerialSpin serialSpinSource(uint32_t addr, uint32_t bit) const;
        // The address a bit test names, as the status registers are known:
        // below $10000 from periphStart up (sixteen-bit mode), the
        // peripheral's of the top page.
        static uint32_t serialSpinAddress(uint32_t addr, uint32_t periphStart)
        {
            return addr < 0x10000 && addr >= periphStart ? addr | 0xFF0000 : addr;
        }
        // Whether the instruction after the bit test at pc (len words long)
        // branches back to it on the carry: BTST puts the bit into C, so a CC
        // branch waits for the bit set (waitForSet), a CS branch for it clear.
        bool btstSpinBranch(uint32_t pc, uint32_t len, bool& waitForSet);
        // One pass of such a loop: where the flag of source does not have the
        // awaited value yet, the instruction and cycle counters move on by
        // the instructions up to its clock's next frame sync.
        void serialSpinSkip(SerialSpin source, uint32_t bit, bool waitForSet);
        ProcessingMode getProcessingMode() const { return m_mode; }
        // Any thread: the processing mode, whether an interrupt waits and
        // whether the first one waiting is held by the mask, as the DSP
        // thread published them together at the end of its last batch
        // (runBatch). An interrupt the core took from the cross-thread queue
        // counts as waiting from then until the next publication, so that
        // another thread that sees the queue empty still sees it waiting.
        // Held: the first waiting interrupt is masked (I1:I0 at 3) and has
        // not been taken while the DSP ran HeldInstructions instructions or
        // more, its mask found raised at every publication meanwhile; until
        // the program lowers its mask neither it nor any queued behind it
        // starts, and a program that keeps its interrupts masked holds them
        // for good. The count (2^23, about 0.08 s of a 100 MHz DSP) is far
        // beyond any masked stretch a program makes while the host waits on
        // it, so that only a program that never lowers its mask is treated
        // so, never one that is merely busy.
        static constexpr uint64_t HeldInstructions = 1u << 23;
        struct PublishedState
        {
            ProcessingMode mode = ProcessingMode::Default;
            bool pending = false;
            bool held = false;
        };
        PublishedState publishedState() const
        {
            const uint32_t s = m_published.load(std::memory_order_relaxed);
            return {ProcessingMode(s & PublishedModeMask), (s & PublishedPending) != 0, (s & PublishedHeld) != 0};
        }
        ProcessingMode publishedProcessingMode() const { return publishedState().mode; }
        bool publishedInterruptsPending() const { return publishedState().pending; }
        bool publishedInterruptsHeld() const { return publishedState().held; }
        // Any thread: the executed-instruction count as the DSP thread
        // published it with the state (a wait on the DSP measures by it how
        // long the DSP ran meanwhile).
        uint64_t publishedInstructions() const { return m_publishedInstructions.load(std::memory_order_relaxed); }
        // DSP thread: publishes the mode, the pending queue and the watched
        // word (watchWord) as they are now.
        void publishState();
        // Any thread, one at a time: asks the DSP thread to publish the word
        // at area:address at the end of each batch from now on, in place of
        // the one watched before; returns the request's number for
        // watchedWord.
        uint64_t watchWord(EMemArea area, uint32_t address);
        // Any thread: the watched word as the DSP thread published it at the
        // end of a batch that ended after the request was made; nothing
        // before that, nor once a newer request has been answered.
        std::optional<uint32_t> watchedWord(uint64_t request) const
        {
            const uint64_t v = m_watchPublished.load(std::memory_order_acquire);
            if ((v >> 32) != request)
                return std::nullopt;
            return uint32_t(v);
        }
        // The vector of the fast interrupt being taken.
        uint32_t fastInterruptVector() const { return m_fastInterruptVector; }
        bool isWaiting() const { return m_waiting; }
        bool isStopped() const { return m_stopped; }

        // Register access by enumerator (24-bit registers; accumulators and X/Y by their own forms).
        bool readReg(EReg reg, uint32_t& value) const;
        bool writeReg(EReg reg, uint32_t value);
        bool readRegToInt(EReg reg, int64_t& value) const;
        // The same by the register's own width: false, and nothing done, where
        // the enumerator names no register of that width. Accumulators are
        // the 56-bit value (not sign-extended), X and Y the 48-bit one; a
        // write of SC keeps its low five bits.
        bool readReg(EReg reg, RegType<int, 24u>& value) const;
        bool writeReg(EReg reg, const RegType<int, 24u>& value);
        bool readReg(EReg reg, RegType<long long, 56u>& value) const;
        bool writeReg(EReg reg, const RegType<long long, 56u>& value);
        bool readReg(EReg reg, RegType<long long, 48u>& value) const;
        bool writeReg(EReg reg, const RegType<long long, 48u>& value);
        bool readReg(EReg reg, RegType<unsigned char, 8u>& value) const;
        bool writeReg(EReg reg, const RegType<unsigned char, 8u>& value);
        bool readReg(EReg reg, RegType<unsigned char, 5u>& value) const;
        bool writeReg(EReg reg, const RegType<unsigned char, 5u>& value);
        void set_m(uint32_t n, uint32_t value);
        // SP and SC one up or down, nothing else (no stack error: the slot
        // in use is SP's low four bits).
        void incSP()
        {
            ++m_regs.sp;
            m_regs.sc = uint8_t((m_regs.sc + 1) & 0x1F);
        }
        void decSP()
        {
            --m_regs.sp;
            m_regs.sc = uint8_t((m_regs.sc - 1) & 0x1F);
        }

        // Memory access as the core sees it.
        uint32_t memRead(EMemArea area, uint32_t addr) const { return m_memory.get(area, addr); }
        // The program word at addr and the one after it.
        void memReadOpcode(uint32_t addr, uint32_t& opcode, uint32_t& next) const { m_memory.getOpcode(addr, opcode, next); }
        void memWrite(EMemArea area, uint32_t addr, uint32_t value) { m_memory.dspWrite(area, addr, value); }
        // Program-memory write that invalidates decoded instructions at that address.
        void memWriteP(uint32_t addr, uint32_t value);
        uint32_t memReadPeriph(EMemArea area, uint32_t addr, Instruction inst)
        {
            if (isExternalBusAddress(addr))
                return m_externalBus->read(addr) & 0xFFFFFF;
            IPeripherals* p = getPeriph(area);
            return p ? (p->read(addr | 0xFF0000, inst) & 0xFFFFFF) : 0;
        }
        void memWritePeriph(EMemArea area, uint32_t addr, uint32_t value)
        {
            if (isExternalBusAddress(addr))
                m_externalBus->write(addr, value & 0xFFFFFF);
            else if (IPeripherals* p = getPeriph(area))
                p->write(addr | 0xFF0000, value & 0xFFFFFF);
        }
        // The short peripheral addresses: qq (offset 0-63 from $FFFF80) and
        // pp (from $FFFFC0).
        uint32_t memReadPeriphFFFF80(EMemArea area, uint32_t offset, Instruction inst)
        {
            return memReadPeriph(area, 0xFFFF80 + (offset & 0x3F), inst);
        }
        void memWritePeriphFFFF80(EMemArea area, uint32_t offset, uint32_t value)
        {
            memWritePeriph(area, 0xFFFF80 + (offset & 0x3F), value);
        }
        uint32_t memReadPeriphFFFFC0(EMemArea area, uint32_t offset, Instruction inst)
        {
            return memReadPeriph(area, 0xFFFFC0 + (offset & 0x3F), inst);
        }
        void memWritePeriphFFFFC0(EMemArea area, uint32_t offset, uint32_t value)
        {
            memWritePeriph(area, 0xFFFFC0 + (offset & 0x3F), value);
        }
        // An X or Y access as the interpreter routes an effective address:
        // the external bus, a peripheral register or memory.
        uint32_t memReadRouted(EMemArea area, uint32_t addr, Instruction inst) { return readMemRouted(area, addr, inst); }
        void memWriteRouted(EMemArea area, uint32_t addr, uint32_t value) { writeMemRouted(area, addr, value); }

        // The external bus (null: none). Its range comes from the
        // compiler's configuration (setJitConfig) and is served only while
        // a bus is installed; without one the range is empty.
        void setExternalBus(IExternalBus* bus)
        {
            m_externalBus = bus;
            updateExternalBusRange();
        }
        IExternalBus* externalBus() const { return m_externalBus; }
        bool isExternalBusAddress(uint32_t addr) const { return addr - m_busStart < m_busSize; }

        // The model of the chip's instruction cache (PLOCK, PFREE).
        InstructionCache& getInstructionCache() { return m_icache; }
        void cachePlock(uint32_t address) { m_icache.plock(address); }

        // Decode cache.
        void clearOpcodeCache();
        void clearOpcodeCache(uint32_t addr);
        // The P word at addr changed (written past memWriteP): its decoded
        // instruction, the one before it (a two-word instruction may end
        // there) and those of every other address showing the word dropped,
        // with the compiled code of each.
        void notifyProgramMemWrite(uint32_t addr);
        uint32_t getOpcodeCycles(uint32_t addr);

        // Interrupts. Vectors are P addresses (VBA already added); 256 and up
        // run registered functions on the DSP thread.
        uint32_t registerInterruptFunc(std::function<void()> f);
        bool injectInterrupt(uint32_t vector);
        void queueInterrupt(uint32_t vector);
        // The entries for other threads, one producer thread at a time (the
        // board's host side): waits while 32 are queued.
        void injectExternalInterrupt(uint32_t vector);
        // The same without waiting: false (and nothing queued) when 32 are
        // queued already, as before a boot, when nothing takes them.
        bool tryInjectExternalInterrupt(uint32_t vector);
        // Injected interrupts the core has not taken yet (any thread).
        size_t externalInterruptsQueued() const
        {
            return size_t(m_externalWrite.load(std::memory_order_acquire) - m_externalRead.load(std::memory_order_acquire));
        }
        // Any thread: true while the cross-thread queue holds its 32 vectors.
        bool externalInterruptsFull() const { return externalInterruptsQueued() >= 32; }
        bool isInterruptMasked(uint32_t vector) const { return vector >= 0x10 && vector < 256 && ((m_regs.sr >> SR_I0) & 3) == 3; }
        bool hasPendingInterrupts() const { return m_pendingWrite != m_pendingRead; }
        // A subroutine call in an interrupt vector (the interpreter's JSR
        // there, or compiled code before its PC is set): the long
        // interrupt's entry.
        void longInterruptFromJsr();
        // WAIT at pc from compiled code, PC already past it: as the
        // interpreter runs it (PC back on it while it sleeps).
        void waitAt(uint32_t pc)
        {
            m_pcCurrentOp = pc;
            op_Wait(0);
        }
        // DEBUG from compiled code, PC already past it: as the interpreter
        // runs it (the line in the log, the debugger's and callback's turn).
        void execDebug(uint32_t op) { op_Debug(op); }
        // Of the instruction count, the steps WAIT slept through to the
        // peripherals' next event (no instruction ran in them).
        uint64_t waitedInstructions() const { return m_waitedInstructions; }
        // True when a vector from first to last waits among the queued interrupts.
        bool hasPendingInterrupt(uint32_t first, uint32_t last) const
        {
            for (uint64_t i = m_pendingRead; i != m_pendingWrite; ++i)
                if (m_pending[i % m_pending.size()] >= first && m_pending[i % m_pending.size()] <= last)
                    return true;
            return false;
        }
        void processExternalInterrupts();

        // The service count (serviceCount()) at which the units next run.
        uint64_t getPeripheralTarget() const { return m_periphTarget.load(std::memory_order_relaxed); }
        void setPeripheralTarget(uint64_t t) { m_periphTarget.store(t, std::memory_order_relaxed); }
        // Any thread: the peripherals run at the core's next check. The DSP
        // thread may give a distance in the units of serviceCount() instead.
        void requestPeripheralService(uint32_t delay = 0)
        {
            const uint64_t t = delay ? serviceCount() + delay : 0;
            uint64_t cur = m_periphTarget.load(std::memory_order_relaxed);
            // (release: the units' step that takes the request in sees what
            // the asking thread wrote before)
            while (t < cur && !m_periphTarget.compare_exchange_weak(cur, t, std::memory_order_release, std::memory_order_relaxed))
            {
            }
        }

        uint32_t getPcCurrentOp() const { return m_pcCurrentOp; }

        // Called when a DEBUG instruction is reached.
        void setDebugCallback(std::function<void()> f) { m_debugCallback = std::move(f); }

        // Condition code test (0-15 as in Bcc).
        bool decode_cccc(uint32_t cc);

        // ---- debug output (nothing here runs unless called)
        // Sixteen lines of every register; values changed since the last update in braces.
        void dumpRegisters(std::ostream& out) const;
        void dumpRegisters() const;
        void updatePreviousRegisterStates();
        const std::vector<SRegChange>& getRegChanges() const { return m_regChanges; }
        void readDebugRegs(SRegs& regs) const;
        // One trace line of an instruction (to the file log).
        void traceOp(uint32_t addr, uint32_t op, uint32_t ext, uint32_t wordCount);
        void traceOp() {}
        // Bit 1: dump the registers after each trace line; bit 2: indent by the stack depth.
        void setTraceOptions(int options) { m_traceOptions = options; }
        void coreDump(std::ostream& out);
        void coreDump();
        void dumpCCCC() const;
        // Eight letters S L E U N Z V C, upper case when set; buf holds at least 9 chars.
        void sr_debug(char* buf) const;
        void logSC(const char* func) const;
        std::string getSSindent() const;
        const char* getASM(uint32_t, uint32_t) const { return m_asm.c_str(); }
        void setDebugger(DebuggerInterface* debugger);
        DebuggerInterface* getDebugger() const { return m_debugger; }
        // The core's disassembler, holding the peripheral blocks' register and vector names.
        Disassembler& disassembler() { return *m_disasm; }

        // Data ALU helpers exposed for tests of the register forms.
        uint32_t getA24() { return readAcc24(m_regs.a); }
        uint32_t getB24() { return readAcc24(m_regs.b); }

    private:
        // One decoded program word: its handlers, the word and the one after it
        // (kept here, so a cached instruction does not touch memory), its cycles.
        // An entry not decoded yet holds the resolving handler, so running it
        // needs no check.
        struct CacheEntry
        {
            Handler handler = &DSP::op_ResolveCache;
            Handler move = nullptr;
            Handler alu = nullptr;
            uint32_t op = 0;
            uint32_t ext = 0;
            uint8_t cycles = 0;
        };

        // ---- execution
        void step();
        // One step from the decode cache, for the run loop between services.
        [[gnu::always_inline]] void stepCached()
        {
            auto& r = m_regs;
            const uint32_t pc = r.pc;
            if (pc >= m_cacheLimit)
            {
                step();
                return;
            }
            CacheEntry& e = m_cacheBase[pc];
            m_pcCurrentOp = pc;
            r.pc = (pc + 1) & 0xFFFFFF;
            m_opLen = 1;
            m_opWordB = e.ext;
            m_currentEntry = &e;
            const uint8_t c = e.cycles;
            (this->*e.handler)(e.op);
            r.cycles += c;
            ++r.instructions;
            if ((r.sr & (1u << SR_LF)) && r.pc == ((r.la + 1) & 0xFFFFFF))
                checkLoopEnd();
        }
        static bool isUnresolved(const CacheEntry& e) { return e.handler == &DSP::op_ResolveCache; }
        void updateCacheView()
        {
            m_cacheBase = m_cache.data();
            m_cacheLimit = m_useCache ? uint32_t(m_cache.size()) : 0;
        }
        void resolveEntry(CacheEntry& e, uint32_t op) const;
        void checkLoopEnd();
        void hook();
        void execInterrupts();
        void takeVector(uint32_t v);
        void peripheralStep();
        uint32_t consumeExt()
        {
            ++m_opLen;
            ++m_regs.pc;
            return m_opWordB;
        }

        // ---- status register
        void setFlag(SRBit bit, bool v) { m_regs.sr = (m_regs.sr & ~(1u << bit)) | (uint32_t(v) << bit); }
        bool flag(SRBit bit) const { return (m_regs.sr >> bit) & 1; }
        static constexpr uint32_t CcrNUE = (1u << SR_N) | (1u << SR_U) | (1u << SR_E);
        // N, U and E of a result under the scaling mode in force.
        uint32_t nueOf(int64_t r) const
        {
            // Extension and unnormalised bits depend on the scaling mode.
            static constexpr uint8_t eShift[4] = {55, 56, 54, 55};
            const uint32_t s = (m_regs.sr >> SR_S0) & 3;
            if (s == 0)
                // No scaling, the usual case: N, U and E from the top ten bits by table.
                return g_nueNoScaling[uint64_t(r) >> 54];
            const uint32_t es = eShift[s];
            const uint64_t top = uint64_t(r >> es);
            const uint32_t e = (top + 1) > 1;
            const uint32_t u = uint32_t(((uint64_t(r) >> (es - 1)) ^ (uint64_t(r) >> es)) & 1) ^ 1;
            const uint32_t n = uint32_t(uint64_t(r) >> 63);
            return (n << SR_N) | (u << SR_U) | (e << SR_E);
        }
        // The flags in mask become the unread ones of the result v.
        void setCCRDirty(int64_t v, uint32_t mask)
        {
            m_regs.lastAluResult = v;
            m_regs.ccrDirty |= mask;
        }
        // Before SR or CCR is read: the unread flags count as read, so a
        // later change of the scaling mode leaves them as they are.
        void updateDirtyCCR() { m_regs.ccrDirty = 0; }
        // After ANDI or ORI on MR: the unread flags worked out again where
        // the scaling mode changed.
        void rescaleDirtyCCR(uint32_t oldSr);
        void setNZUE(int64_t r)
        {
            m_regs.sr = (m_regs.sr & ~0x3Cu) | nueOf(r) | (uint32_t(r == 0) << SR_Z);
            m_regs.lastAluResult = r;
            m_regs.ccrDirty = CcrNUE;
        }
        void setCV_L(bool c, bool v);

        // ---- operands
        // Accumulators read onto the data bus: scaled and limited (L set when
        // limited), and S set when the data shows growth.
        uint32_t readAcc24(int64_t acc);
        void readAcc48(int64_t acc, uint32_t& hi, uint32_t& lo);
        void noteGrowth(int64_t acc);
        static int64_t acc24(uint32_t v) { return int64_t(int32_t(v << 8)) << 24; }
        // Sixteen-bit arithmetic (SR bit SA): the data ALU registers hold
        // their datum in bits 23-8, the data bus carries it in bits 15-0.
        bool sixteenBit() const { return (m_regs.sr >> SR_SA) & 1; }
        static uint32_t regToBus16(uint32_t v) { return (v >> 8) & 0xFFFF; }
        static uint32_t busToReg16(uint32_t v) { return (v & 0xFFFF) << 8; }
        // A bus word written to an accumulator in sixteen-bit arithmetic: the
        // datum in A1 bits 23-8, its sign through A2, A0 clear.
        static int64_t acc16(uint32_t v) { return int64_t(int16_t(uint16_t(v))) << 40; }
        // The accumulator written from a bus word, in the current mode.
        int64_t accFromBus(uint32_t v) const { return sixteenBit() ? acc16(v) : acc24(v); }
        uint32_t readReg6Sixteen(uint32_t code);
        int64_t& acc(bool b) { return b ? m_regs.b : m_regs.a; }
        uint32_t reg_x0() const { return uint32_t(m_regs.x) & 0xFFFFFF; }
        uint32_t reg_x1() const { return uint32_t(m_regs.x >> 24) & 0xFFFFFF; }
        uint32_t reg_y0() const { return uint32_t(m_regs.y) & 0xFFFFFF; }
        uint32_t reg_y1() const { return uint32_t(m_regs.y >> 24) & 0xFFFFFF; }
        void set_x0(uint32_t v) { m_regs.x = (m_regs.x & 0xFFFFFF000000ull) | (v & 0xFFFFFF); }
        void set_x1(uint32_t v) { m_regs.x = (m_regs.x & 0xFFFFFFull) | (uint64_t(v & 0xFFFFFF) << 24); }
        void set_y0(uint32_t v) { m_regs.y = (m_regs.y & 0xFFFFFF000000ull) | (v & 0xFFFFFF); }
        void set_y1(uint32_t v) { m_regs.y = (m_regs.y & 0xFFFFFFull) | (uint64_t(v & 0xFFFFFF) << 24); }

        uint32_t readReg6(uint32_t code);
        void writeReg6(uint32_t code, uint32_t value);
        uint32_t readRegPCR(uint32_t code);
        void writeRegPCR(uint32_t code, uint32_t value);
        void writeReg5Imm8(uint32_t code, uint32_t imm);
        void readLLL(uint32_t lll, uint32_t& hi, uint32_t& lo);
        void writeLLL(uint32_t lll, uint32_t hi, uint32_t lo);
        int64_t readJJJ(uint32_t jjj, bool d);
        uint32_t readJJ(uint32_t jj) const;
        uint32_t readSSS(uint32_t sss);
        uint32_t readQQQ1(uint32_t qqq, uint32_t& second) const
        {
            switch (qqq & 7)
            {
            case 0: second = reg_x0(); return reg_x0();
            case 1: second = reg_y0(); return reg_y0();
            case 2: second = reg_x0(); return reg_x1();
            case 3: second = reg_y0(); return reg_y1();
            case 4: second = reg_y1(); return reg_x0();
            case 5: second = reg_x0(); return reg_y0();
            case 6: second = reg_y0(); return reg_x1();
            default: second = reg_x1(); return reg_y1();
            }
        }
        uint32_t readQQQQ(uint32_t qqqq, uint32_t& second) const;

        [[gnu::always_inline]] uint32_t updateAddr(uint32_t n, uint32_t r, int32_t offset, bool offsetIsN) const
        {
            const uint32_t mask = m_regs.addressMask[n];
            const int32_t mod = m_regs.modulus[n];
            if (mod == 0 && mask == 0xFFFFFF)
                return uint32_t(int32_t(r) + offset) & 0xFFFFFF;
            if (mod > 0 && mask != 0)
            {
                // Modulo buffer: one correction at most in each direction; an
                // offset that is a multiple of the buffer size moves linearly.
                const uint32_t absO = uint32_t(offset < 0 ? -offset : offset);
                int32_t nn = int32_t(r) + offset;
                if (absO & mask)
                {
                    const int32_t base = int32_t(r & ~mask);
                    if (nn < base)
                        nn += mod;
                    if (nn > base + int32_t(m_regs.m[n]))
                        nn -= mod;
                }
                return uint32_t(nn) & 0xFFFFFF;
            }
            return updateAddrModified(n, r, offset, offsetIsN);
        }
        uint32_t updateAddrModified(uint32_t n, uint32_t r, int32_t offset, bool offsetIsN) const;
        uint32_t decode_MMMRRR(uint32_t mmm, uint32_t rrr);
        uint32_t decode_MMMRRR_peek(uint32_t mmm, uint32_t rrr) const;
        [[gnu::always_inline]] uint32_t decode_XMove_MMRRR(uint32_t mm, uint32_t rrr)
        {
            auto& r = m_regs;
            const uint32_t rn = r.r[rrr];
            switch (mm)
            {
            case 0: return rn;
            case 1: r.r[rrr] = updateAddr(rrr, rn, int32_t(r.n[rrr] << 8) >> 8, true); return rn;
            case 2: r.r[rrr] = updateAddr(rrr, rn, -1, false); return rn;
            default: r.r[rrr] = addrPlusOne(rrr, rn); return rn;
            }
        }
        // (Rn)+: the commonest update, with the lower wrap of a modulo buffer left out.
        [[gnu::always_inline]] uint32_t addrPlusOne(uint32_t n, uint32_t r) const
        {
            const uint32_t mask = m_regs.addressMask[n];
            const int32_t mod = m_regs.modulus[n];
            if (mod == 0 && mask == 0xFFFFFF)
                return (r + 1) & 0xFFFFFF;
            if (mod > 0 && mask != 0)
            {
                int32_t nn = int32_t(r) + 1;
                if ((mask & 1) && nn > int32_t(r & ~mask) + int32_t(m_regs.m[n]))
                    nn -= mod;
                return uint32_t(nn) & 0xFFFFFF;
            }
            return updateAddrModified(n, r, 1, false);
        }
        [[gnu::always_inline]] uint32_t postIncrement(uint32_t n)
        {
            const uint32_t rn = m_regs.r[n];
            m_regs.r[n] = addrPlusOne(n, rn);
            return rn;
        }
        bool isImmediate(uint32_t mmm, uint32_t rrr) const { return mmm == 6 && rrr == 4; }

        uint32_t ioThreshold() const { return flag(SR_SC) ? 0xFF7F : 0xFFFF7F; }
        uint32_t readMemRouted(EMemArea area, uint32_t addr, Instruction inst);
        void writeMemRouted(EMemArea area, uint32_t addr, uint32_t value);

        // ---- stack
        void pushPCSR(uint32_t pc, uint32_t sr);
        void push(uint32_t ssh, uint32_t ssl);
        void pop() { --m_regs.sp; --m_regs.sc; m_regs.sc &= 0x1F; }
        uint32_t ssh() const { return uint32_t(m_regs.ss[m_regs.sp & 15] >> 24) & 0xFFFFFF; }
        uint32_t ssl() const { return uint32_t(m_regs.ss[m_regs.sp & 15]) & 0xFFFFFF; }
        void setSSH(uint32_t v) { auto& s = m_regs.ss[m_regs.sp & 15]; s = (s & 0xFFFFFF) | (uint64_t(v & 0xFFFFFF) << 24); }
        void setSSL(uint32_t v) { auto& s = m_regs.ss[m_regs.sp & 15]; s = (s & 0xFFFFFF000000ull) | (v & 0xFFFFFF); }

        // ---- program flow
        void jumpTo(uint32_t target) { m_regs.pc = target & 0xFFFFFF; }
        void jsrTo(uint32_t target);
        void doStart(uint32_t count, uint32_t la, bool forever);
        void doCounted(uint32_t count, uint32_t la);
        void doEnd();
        void repExec(uint32_t count);

        // ---- moves shared by the X and Y forms
        template <EMemArea Area, Instruction Inst> void moveXY_ea(uint32_t op);
        template <EMemArea Area> void moveXY_aa(uint32_t op);
        // The same with the direction (W) and the addressing mode (MMM) given,
        // known at build time in the specialised handlers.
        template <EMemArea Area, Instruction Inst> void moveXY_ea(uint32_t op, bool load, uint32_t m);
        template <EMemArea Area> void moveXY_aa(uint32_t op, bool load);
        void moveClassI(EMemArea area, Instruction inst, uint32_t op, bool d, uint32_t regTarget, uint32_t ffReg);
        void moveRelative(EMemArea area, uint32_t op, int32_t disp, bool load, uint32_t reg);
        void movepQqEa(EMemArea periph, Instruction inst, uint32_t op);
        void movepRegQq(EMemArea periph, Instruction inst, uint32_t op);
        void movepProgram(EMemArea periph, uint32_t periphAddr, bool toPeripheral, Instruction inst, uint32_t op);

        // ---- bit instructions
        enum class BitOp { Test, Clear, Set, Change };
        // A loop that polls a serial status flag and branches back to itself
        // skips ahead to the next frame sync instead of spinning.
        void serialStatusSpin(uint32_t addr, uint32_t bit, bool waitForSet)
        {
            serialSpinSkip(serialSpinSource(addr, bit), bit, waitForSet);
        }
        // (addr as the instruction names it)
        void btstSpinCheck(uint32_t addr, uint32_t bit);
        bool bitOnTarget(Instruction inst, uint32_t op, BitOp bop);

        // ---- ALU building blocks
        void alu_add(bool d, int64_t s, bool withCarry);
        void alu_sub(bool d, int64_t s, bool withBorrow);
        void alu_cmp(bool d, int64_t s, bool magnitude);
        void alu_logic24(bool d, uint32_t result);
        void alu_addSubScaled(bool d, bool subtract, bool doubled);
        void alu_absNeg(bool d, bool negate);
        // The instructions of the same name on accumulator d (false A, true B).
        void alu_cmpu(bool d, int64_t s);
        void alu_and(bool d, uint32_t s);
        void alu_or(bool d, uint32_t s);
        void alu_eor(bool d, uint32_t s);
        void alu_addl(bool d) { alu_addSubScaled(d, false, true); }
        void alu_addr(bool d) { alu_addSubScaled(d, false, false); }
        void alu_abs(bool d) { alu_absNeg(d, false); }
        void alu_neg(bool d) { alu_absNeg(d, true); }
        void alu_rol(bool d);
        void alu_clr(bool d);
        void alu_not(bool d);
        void alu_tst(bool d);
        void alu_tfr(bool d, int64_t s) { acc(d) = s; }
        // An overflow of the accumulation sets V (and L) only in saturation
        // mode; outside it V is cleared and L kept, whatever the signs.
        void alu_mpy(bool d, int64_t product, bool accumulate, bool round)
        {
            int64_t& D = acc(d);
            bool v = false;
            int64_t r = product;
            if (accumulate)
            {
                r = int64_t(uint64_t(D) + uint64_t(product));
                // Signed overflow of the 56-bit (here 64-bit) sum.
                v = ((D ^ r) & (product ^ r)) < 0 && flag(SR_SM);
            }
            if (round)
                r = rounded(r);
            D = r;
            m_regs.sr = (m_regs.sr & ~(1u << SR_V)) | (uint32_t(v) << SR_V) | (uint32_t(v) << SR_L);
            setNZUE(r);
        }
        int64_t rounded(int64_t v) const;
        void alu_multiply(uint32_t op);
        void alu_mpyImmediate(uint32_t op, bool accumulate, bool round);
        void alu_mpysuuu(bool d, uint32_t s1, uint32_t s2, bool negate, bool accumulate, bool uu);
        void alu_mac(bool d, uint32_t s1, uint32_t s2, bool negate, bool uu);
        void alu_dmac(bool d, uint32_t s1, uint32_t s2, bool negate, bool s1Unsigned, bool s2Unsigned);
        void alu_rnd(bool d);
        void alu_mulShifted(uint32_t op, bool accumulate, bool round);
        void alu_asl(bool dst, int64_t src, uint32_t n);
        void alu_asr(bool dst, int64_t src, uint32_t n);
        void alu_lsl(bool d, uint32_t n);
        void alu_lsr(bool d, uint32_t n);
        void alu_insertExtract(Instruction inst, uint32_t op, uint32_t control);
        void alu_insertExtractSixteen(Instruction inst, uint32_t op, uint32_t control);
        // The word INSERT puts into the field (its SSS source).
        uint32_t insertSource(uint32_t op);
        void errNotImplemented(const char* name);

    public:
        // Specialised handlers with the register fields fixed at build time.
        // Inc: both address updates are (Rn)+, known when the word is decoded.
        template <uint32_t W, uint32_t w, uint32_t ee, uint32_t ff, bool Inc = false> void opCE_Movexy(uint32_t op);
        template <uint32_t QQQ, uint32_t D, uint32_t K, bool Accumulate, bool Round> void opCE_Mul(uint32_t op);
        template <uint32_t D> void opCE_Abs(uint32_t op);
        template <uint32_t D, uint32_t JJ> void opCE_And_SD(uint32_t op);
        template <uint32_t W, uint32_t MMM> void opCE_Movex_ea(uint32_t op);
        template <uint32_t W> void opCE_Movex_aa(uint32_t op);
        template <uint32_t W, uint32_t MMM> void opCE_Movey_ea(uint32_t op);
        template <uint32_t W> void opCE_Movey_aa(uint32_t op);
        void op_ParallelPlain(uint32_t op);
        // A multiply and an XY load of X0/X1 and Y0/Y1 in one handler: the
        // inner loop of every filter.
        template <uint32_t QQQ, uint32_t D, uint32_t K, bool Accumulate, bool Round, uint32_t ee, uint32_t ff, bool Inc>
        void opCE_MulMovexy(uint32_t op);

        // EXTRACT, EXTRACTU or INSERT as its handler runs it, for compiled
        // code in sixteen-bit arithmetic. The request word: bits 1-0 the
        // operation (0 EXTRACT, 1 EXTRACTU, 2 or 3 INSERT); bit 2 set when
        // the control word is read from the register of bits 10-8 (sss
        // codes), clear when it is control; bit 3 D; bit 4 EXTRACT's source
        // accumulator; bits 7-5 INSERT's data register (qqq codes).
        void saBitfield(uint32_t control, uint32_t request)
        {
            const uint32_t kind = request & 3;
            const bool fromRegister = (request >> 2) & 1;
            const uint32_t sss = (request >> 8) & 7;
            const bool insert = kind >= 2;
            const Instruction inst = insert ? (fromRegister ? Insert_S1S2 : Insert_CoS2)
                                     : kind == 0 ? (fromRegister ? Extract_S1S2 : Extract_CoS2)
                                                 : (fromRegister ? Extractu_S1S2 : Extractu_CoS2);
            const uint32_t op = ((request >> 3) & 1) | (sss << 1) | (insert ? ((request >> 5) & 7) << 4 : ((request >> 4) & 1) << 4);
            alu_insertExtract(inst, op, fromRegister ? readSSS(sss) : control & 0xFFFFFF);
        }

        // Interpreter handlers, one per instruction row.
#define ROW(name, mn, pat, syn, ext, flags) void op_##name(uint32_t op);
#include "dsp56300/opcode_rows.inc"
#undef ROW

    private:
        Memory& m_memory;
        IPeripherals* m_periphX;
        IPeripherals* m_periphY;
        // the external bus and the range it serves (size 0: none)
        IExternalBus* m_externalBus = nullptr;
        uint32_t m_busStart = 0, m_busSize = 0;
        void updateExternalBusRange();
        // The compiler running this DSP, right before the register file:
        // compiled code, given the register file, finds it there.
        Jit* m_compiler = nullptr;
        DspRegs m_regs;
        Opcodes m_opcodes;

        uint32_t m_pcCurrentOp = 0xFFFFFF;
        uint32_t m_opWordB = 0;
        uint32_t m_opLen = 1;
        const CacheEntry* m_currentEntry = nullptr;
        CacheEntry m_scratchEntry;
        std::vector<CacheEntry> m_cache;
        // The cache as the run loop reads it; the limit is 0 while it is off.
        CacheEntry* m_cacheBase = nullptr;
        uint32_t m_cacheLimit = 0;
        bool m_useCache = true;

        std::atomic<bool> m_terminated{false};
        std::mutex m_terminationMutex;
        std::vector<std::pair<uint32_t, std::function<void()>>> m_terminationListeners;
        uint32_t m_nextTerminationListener = 0;
        ProcessingMode m_mode = ProcessingMode::Default;
        // published: the mode in the low bits, then PublishedPending and PublishedHeld
        static constexpr uint32_t PublishedModeMask = 0xFF, PublishedPending = 0x100, PublishedHeld = 0x200;
        std::atomic<uint32_t> m_published{uint32_t(ProcessingMode::Default)};
        std::atomic<uint64_t> m_publishedInstructions{0};
        // DSP thread: the first waiting interrupt found masked (its place in
        // the queue) and the instruction count when it was found so.
        bool m_maskedHeadSeen = false;
        uint64_t m_maskedHead = 0;
        uint64_t m_maskedSince = 0;
        // the watched word: request number (from 1) in the high half, area
        // in bits 24-31 and address in the low bits; published: the number
        // of the request it answers in the high half, the word in the low
        std::atomic<uint64_t> m_watchRequest{0};
        std::atomic<uint64_t> m_watchPublished{0};
        uint32_t m_fastInterruptReturn = 0;
        uint32_t m_fastInterruptVector = 0;
        bool m_waiting = false;
        uint64_t m_waitedInstructions = 0;
        // The instruction count of the last boundary whose service ran (the
        // hook, or its finding nothing due); compiled code steps the units
        // there no more.
        uint64_t m_servedAt = ~0ull;
        bool m_stopped = false;
        std::atomic<uint64_t> m_periphTarget{0};
        bool m_serviceInCycles = false;

        std::array<uint32_t, 1024> m_pending{};
        uint64_t m_pendingWrite = 0;
        uint64_t m_pendingRead = 0;
        std::array<uint32_t, 32> m_external{};
        std::atomic<uint64_t> m_externalWrite{0};
        std::atomic<uint64_t> m_externalRead{0};
        std::vector<std::function<void()>> m_interruptFuncs;
        std::function<void()> m_debugCallback;
        class Peripherals56362* m_esaiBlock = nullptr;
        class Peripherals56303* m_essiBlock = nullptr;
        bool m_periphYSteps = false;  // the Y block has units to service
        InstructionCache m_icache;

        uint64_t debugRegValue(EReg reg) const;
        // Tells the debugger of the code blocks compiled so far (none where
        // the core is built without the compiler, or before its first batch).
        void reportCompiledBlocks(DebuggerInterface& debugger) const;
        std::array<uint64_t, size_t(EReg::Count)> m_prevRegStates{};
        std::vector<SRegChange> m_regChanges;
        int m_traceOptions = 0;
        DebuggerInterface* m_debugger = nullptr;
        ProgramObserver* m_programObserver = nullptr;
        StepFunc m_periphFunc = &DSP::stepPeripherals;
        StepFunc m_stepFunc = &DSP::stepPeripherals;
        StepFunc m_compilerStep = nullptr;
        StepFunc m_serviceFunc = &DSP::stepService;
        bool m_stepRequested = false;
        RunFuncTable m_runFuncs;
        // The compiler, made on the first batch where the core is built with
        // it. Deleted where it is defined, so that this layout is the same
        // in the builds with and without it.
        struct JitDeleter
        {
            void operator()(Jit* jit) const;
        };
        std::unique_ptr<Jit, JitDeleter> m_jit;
        struct JitConfigDeleter
        {
            void operator()(JitConfig* config) const;
        };
        std::unique_ptr<JitConfig, JitConfigDeleter> m_jitConfig;
        std::string m_asm;
        // Knows the names of both peripheral pages, for traces and dumps.
        std::unique_ptr<Disassembler> m_disasm;
    };
}
