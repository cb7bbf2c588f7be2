// The DSP56300 compiler: turns program memory into host code (AArch64 or
// x86-64) one block of consecutive instructions at a time and runs it in place
// of the interpreter.
// Runs on the DSP thread, in place of the interpreter. Compiling a block
// allocates (code buffer, block tables); running compiled code allocates and
// locks nothing.
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp56300/dsp.h"
#include "dsp56300/jit/jit_block.h"
#include "dsp56300/jit/jit_dsp_mode.h"
#include "dsp56300/jit/jit_trampoline.h"

namespace dsp56k
{
    class Jit;
    class JitCode;
    class JitProfilingSupport;
    namespace jit
    {
        struct BlockScan;
        struct BlockOp;
        struct BlockCode;
        struct BlockLinks;
        class WorkspacePool;
    }

    // What every P address of the table holds: the code of the block that
    // starts there, or the function that compiles it on first use, called
    // with the DSP's register file and the address.
    using JitRunFunc = DspRunFunc;

    // The instruction groups a host's back end may still hand to the
    // interpreter whole: peripheral registers (MOVEP, X/Y:pp and :qq,
    // absolute peripheral addresses, bit operations on them); X and Y
    // words beyond plain memory reached through an address register;
    // SSH, SSL and M0-M7 by MOVEC; writes of P memory; the extension
    // words A2 and B2; REP with a count from a register or memory, or of
    // a memory move.
    enum class JitGroup
    {
        Peripherals,
        BeyondMemory,
        StackAndModifiers,
        ProgramWrites,
        ExtensionWords,
        Repeats,
    };

    // Whether the host's back end generates the group (both do, each).
    constexpr bool jitGenerates(JitGroup) { return true; }

    // Whether it generates every group the compiler plans: the machines
    // run on the compiler then (DSP::runBatch), else on the interpreter.
    inline constexpr bool JitGeneratesAllGroups =
        jitGenerates(JitGroup::Peripherals) && jitGenerates(JitGroup::BeyondMemory) && jitGenerates(JitGroup::StackAndModifiers) &&
        jitGenerates(JitGroup::ProgramWrites) && jitGenerates(JitGroup::ExtensionWords) && jitGenerates(JitGroup::Repeats);

    struct JitConfig
    {
        // Address-register updates in bit-reversed arithmetic (M = 0) are
        // generated; off, an instruction making one runs on the interpreter.
        bool supportBitreverseAddressing = false;
        // Updates in multiple-wrap-around modulo arithmetic are generated;
        // off, such an instruction runs on the interpreter.
        bool supportMultiWrapModulo = true;
        // A block of one instruction dropped because P changed under it is
        // kept by its words, and put back when they come back.
        bool cacheSingleOpBlocks = true;
        // A block whose end goes to a known address (a jump, a call, the
        // next instruction) jumps straight into the code of the block there
        // where the run loop has nothing to do before it (no service due,
        // nothing dropped, the same mode), counted as one of the run's
        // blocks; off, every block returns to the run loop.
        bool linkBlocks = true;
        // A NOP before and after each instruction's code in the block.
        bool emitNopMarkers = false;
        // An access through an address register is told apart at run time
        // (plain memory, the peripheral registers, memory beyond, the
        // external bus) whatever this says: the address may point anywhere,
        // and the interpreter routes it by its value.
        bool runtimePeripheralCheck = false;
        // Most DSP instructions in one block (0: no limit); an interrupt
        // vector's block holds its one instruction (or a fast interrupt's
        // two) whatever this says. The units and interrupts are served
        // between blocks, so the machines need a limit: without one a
        // stretch of straight code (a P memory of NOPs) runs as a single
        // block of up to millions of instructions.
        uint32_t maxInstructionsPerBlock = 64;
        // Every X and Y word compiled code stores goes through the DSP core's
        // memory write (a call each) instead of a store of the block's own.
        bool memoryWritesThroughDsp = false;
        // Kept for machines that set it: the sixteen-bit address mode
        // (SR.SC) is always tested at run time.
        bool supportSixteenBitMode = false;
        // Kept for machines that set it: a jump or call ending a loop's body
        // is always compiled, the loop going round or ending where it lands
        // at the address after the body (as the interpreter has it), on or off.
        bool supportBranchAtLoopEnd = false;
        // A hardware loop going round inside its block (not a FOREVER loop)
        // returns to the run instead where its new count LC is a multiple of
        // this power of two (0: only when a service is due).
        uint32_t loopExitPeriod = 0;
        // Kept for machines that set it: a loop going round inside its block
        // always returns to the run when an interrupt waits (outside a long
        // interrupt, where waiting interrupts wait for its end), on or off.
        bool loopExitOnInterrupt = false;
        // A subroutine call in the blocks of the interrupt vector table's
        // addresses (the vectors' own and those the program's flow runs
        // there) reads the processing mode when it runs: it enters a long
        // interrupt in a fast one, else it is an ordinary call. Off, a
        // vector's call always enters one (a vector's block runs only as a
        // fast interrupt) and the program's flow makes ordinary calls.
        bool dynamicFastInterrupts = false;
        // A P word that compiled code rewrites while a block covers it is
        // marked volatile: from then on its instruction is compiled as a
        // block of its own, so that rewriting it again drops only that.
        bool trackVolatilePMemory = true;
        // AsmJit validates every instruction of a block as it is written.
        bool codegenDiagnostics = false;
        // Each block's host code is folded, propagated and pruned before it
        // becomes machine code (AArch64).
        bool optimizeBlocks = true;
        // The X and Y addresses from externalBusStart up to (not including)
        // externalBusEnd that the DSP's external bus serves (DSP::
        // setExternalBus): routed accesses there reach the bus instead of
        // memory or the peripheral registers. Empty (the default, or no bus
        // installed): nothing changes.
        uint32_t externalBusStart = 0;
        uint32_t externalBusEnd = 0;
        // Per block start address: a configuration of its own for the block
        // compiled there, or none (the compiler's own then).
        std::function<std::optional<JitConfig>(uint32_t)> getBlockConfig;

        // Executable memory the compiler may take in all (0: no limit). When a
        // block does not fit, the DSP goes on with the interpreter.
        size_t maxCodeBytes = 0;
        // Where the listing of every compiled block goes, for a profiler of
        // generated code (empty: none written).
        std::string listingDirectory;
        // A hardware loop or a jump back to the block's start that finds a
        // service due steps the units from inside the block and goes round
        // again when that is all the service does (no interrupt waits),
        // counted as one of the run's blocks, as a return to the run and
        // a new start of the block would be (x86-64).
        bool serviceLoopsInPlace = true;
        // The registers a peripheral block names for it (IPeripherals::
        // directRead and directWrite: the ESAI's data and status registers
        // the serial services reach every slot) read and written by the
        // block itself, calling out only when the units are due, instead
        // of through a call on every access.
        bool directPeripherals = true;
        // The units step at the instruction boundary where the interpreter
        // steps them also where they come due inside a block's run or a
        // loop's pass: the instructions up to there run as a block of their
        // own first. Off, a block runs whole and the units step at its end
        // (or where a loop goes round); on, each service inside a block
        // costs two more block runs (the machines' busy firmware ran up to
        // a tenth slower), so it is off for them for now.
        bool unitsAtEveryBoundary = false;
        // For the tests: a repeated division that takes its shortcut for a
        // divisor of a power of two counts the runs it took it in
        // JitStats::closedFormDivisions (off: the code has no count).
        bool countClosedFormDivisions = false;
    };

    // One compiled block: the P words it was compiled from and its code.
    struct JitBlockRuntimeData
    {
        uint32_t start = 0;
        uint32_t words = 0;         // P words covered, extension words included
        uint32_t instructions = 0;
        uint32_t nativeInstructions = 0;    // generated here; the others call the interpreter
        size_t codeBytes = 0;
        JitRunFunc func = nullptr;
        // What the scan found (the run function chosen for the block by it).
        JitBlockInfo info;
        // The last instruction's length and its two words: a block of one
        // instruction is kept by them when dropped (getSingleOpCacheKey).
        uint32_t lastOpSize = 0;
        uint32_t lastOpWords[2]{};
        // The starts of the blocks its exit jumps straight into (~0u: none),
        // and of the blocks that jump straight into it: those go with it
        // when it is dropped.
        uint32_t childPC = ~0u, secondChildPC = ~0u;
        std::set<uint32_t> parents;

        static uint64_t getSingleOpCacheKey(uint32_t word, uint32_t ext) { return (uint64_t(word) << 32) | ext; }
    };

    // Written by generated code: the P word the block changed last (~0u:
    // none) and the value it stored there, looked at after the block.
    struct JitRuntimeData
    {
        uint32_t pMemWriteAddress = ~0u;
        uint32_t pMemWriteValue = 0;
    };

    // A table by P address that grows on demand: new entries take the fill
    // value, and every growth is announced (the run reads the table of the
    // current chain through the address and length last announced).
    template <typename T> class MmuArray
    {
    public:
        explicit MmuArray(T fill) : m_fill(fill) {}
        // Grown to cover index; whether it grew.
        bool ensureBlockForIndex(size_t index)
        {
            if (index < m_storage.size())
                return false;
            m_storage.resize(index + 1, m_fill);
            if (onMove)
                onMove();
            return true;
        }
        bool ensureBlocksForRange(size_t first, size_t last) { return first <= last && ensureBlockForIndex(last); }
        T* data() { return m_storage.data(); }
        size_t size() const { return m_storage.size(); }
        T& operator[](size_t i) { return m_storage[i]; }
        const T& operator[](size_t i) const { return m_storage[i]; }
        void fill() { std::fill(m_storage.begin(), m_storage.end(), m_fill); }
        std::function<void()> onMove;

    private:
        std::vector<T> m_storage;
        T m_fill;
    };

    // Per P address of a chain: the block that starts there (null: none).
    struct JitCacheEntry
    {
        JitBlockRuntimeData* block = nullptr;
    };

    // The instruction boundaries inside the run or the loop pass of a block,
    // and the blocks of its first instructions compiled so far.
    struct JitPassInfo
    {
        std::vector<jit::PassBoundary> boundaries;
        std::vector<JitRunFunc> bounded;    // the blocks of the first 1, 2, ... instructions, once compiled
    };

    // The blocks compiled for one DSP mode: every block is written for the
    // mode's sixteen-bit arithmetic, and tests at run time only what the mode
    // word does not hold (a modulus, the scaling a block was written for).
    struct JitBlockChain
    {
        JitBlockChain(JitDspMode m, JitRunFunc create) : mode(m), funcs(create) {}

        JitDspMode mode;
        // The run function of every P address (the compiling one where no
        // block starts), and the block starting at each.
        MmuArray<JitRunFunc> funcs;
        MmuArray<JitCacheEntry> cache{JitCacheEntry{}};
        // Only the words code was compiled from have entries (a DSP may have
        // many P words): the blocks by start address (func null once
        // dropped), and per word the starts of blocks compiled from it.
        std::unordered_map<uint32_t, JitBlockRuntimeData> blocks;
        std::unordered_map<uint32_t, std::vector<uint32_t>> coveredBy;
        // The blocks of a loop pass's first instructions (Jit::runBounded)
        // are in blocks too, by the start and the number of instructions
        // above the P addresses; the passes of the blocks that start one, by
        // start, with their boundaries (BlockCode::passBoundaries).
        std::unordered_map<uint32_t, JitPassInfo> passBoundaries;
        // By P address, the entry of passBoundaries of the block that starts
        // there (null: none), looked up at every service inside a pass
        // without hashing (the map's entries stay where they are).
        std::vector<JitPassInfo*> passAt;
        // By P address, of the block that starts there: the count at the
        // last boundary inside its run or its loop's pass (0: none), which
        // the run looks at before it enters the block.
        std::vector<uint32_t> entryAhead;
        // By P address, the blocks of one instruction dropped there because
        // P changed, by their words (JitBlockRuntimeData::getSingleOpCacheKey).
        std::unordered_map<uint32_t, std::map<uint64_t, JitBlockRuntimeData>> singleOps;
        // The ends (and DO addresses) of loops that joined the book while a
        // block whose child was being compiled was still open: that block,
        // installed after its child, may cover such an end without ending
        // with it; forgotten once the outermost compilation is done.
        std::vector<std::pair<uint32_t, uint32_t>> deferredLoopEnds;
        // The blocks neither writing could make, by start, with the end of
        // the words they were scanned from: their instructions run on the
        // interpreter, without another try, until one of those words changes.
        std::map<uint32_t, uint32_t> failed;
    };

    struct JitDspModeHash
    {
        size_t operator()(const JitDspMode& m) const { return m.word; }
    };

    struct JitStats
    {
        // Of the blocks that start at a P address, as the run enters them
        // (those of a pass's first instructions are counted apart below).
        uint64_t blocksCompiled = 0;
        uint64_t instructionsCompiled = 0;
        uint64_t nativeInstructions = 0;
        uint64_t wordsCompiled = 0;
        uint64_t blocksDiscarded = 0;
        uint64_t compileNanoseconds = 0;
        uint64_t hostInstructions = 0;  // in the installed blocks' code
        uint64_t optimizerChanges = 0;  // host instructions the optimizer rewrote or removed
        // DSP instructions run by the interpreter while the compiler ran the
        // DSP: those the blocks hand to it, the interrupt vectors, and where
        // no code could be written (not the steps a WAIT sleeps through).
        uint64_t interpretedInstructions = 0;
        // Instructions of interrupt vectors run as generated code (a fast
        // interrupt's, and the call that enters a long interrupt).
        uint64_t vectorInstructions = 0;
        // Fast interrupts whose two instructions ran as one block.
        uint64_t vectorPairs = 0;
        // Services a block's loop took in place (see JitConfig).
        uint64_t servicesInPlace = 0;
        // Blocks of the instructions from a loop's start up to where the
        // units came due inside a pass (not among blocksCompiled, nor their
        // instructions and words among the counts above), the times they
        // ran, and those dropped (with their block, or where P changed).
        uint64_t boundedBlocks = 0;
        uint64_t boundedRuns = 0;
        uint64_t boundedDiscarded = 0;
        // Kept single instructions put back in service instead of compiled.
        uint64_t singleOpsReused = 0;
        // Block ends that went straight into the next block's code.
        uint64_t linkedJumps = 0;
        // Blocks run on top of the run loop's steps, as a step runs several:
        // the jumps into children and the blocks a service taken in place
        // stands for (each where a block would have returned for a step of
        // its own).
        uint64_t blocksOnTop = 0;
        // Peripheral reads and writes compiled code handed to the DSP's
        // (every access to a register it does not reach itself; one it
        // reaches itself only where the units are due at it).
        uint64_t peripheralCalls = 0;
        // X and Y words compiled code wrote through the DSP core's memory
        // write (every store with memoryWritesThroughDsp; else those beyond
        // plain memory).
        uint64_t coreMemoryWrites = 0;
        // Blocks the generators could not write, written again with every
        // instruction through the interpreter (one log line each).
        uint64_t blocksRewritten = 0;
        // Blocks neither writing could make (one FATAL log line each); their
        // words run on the interpreter until one of them changes.
        uint64_t blocksFailed = 0;
        // The most temporary host registers one instruction's code held at
        // once, by the instruction's type (a parallel move with a data ALU
        // operation under the operation's type; 0: none written). Counted
        // by the back ends that hand out temporaries from a pool.
        std::array<uint8_t, InstructionCount> tempsHeld{};
        // Runs of REP #n DIV that took the shortcut of a divisor of a power
        // of two (counted with JitConfig::countClosedFormDivisions only).
        uint64_t closedFormDivisions = 0;
    };

    class Jit final : public ProgramObserver
    {
    public:
        explicit Jit(DSP& dsp, const JitConfig& config = {});
        ~Jit() override;
        Jit(const Jit&) = delete;
        Jit& operator=(const Jit&) = delete;

        // Runs the given number of steps of the trampoline's run loop, each
        // the DSP's per-step hook where it has work (the due interrupt and
        // peripheral services, as the interpreter's exec() has them per
        // instruction, and what a block left for the time between blocks),
        // then the run function of PC, which may run several linked blocks.
        // The services the blocks take in place come on top of the steps (at
        // most one fewer than the steps). Returns the number of steps run (0
        // once the DSP is terminated).
        uint64_t run(uint64_t steps);
        // The DSP's batch: passes of eight steps of the run loop, as run().
        uint64_t runBatch(uint32_t passes);
        // The last block stepped the units in place and returned before the
        // rest of that service (an interrupt to start, code the units
        // rewrote), which the next step's hook takes.
        bool serviceUnfinished() const { return m_unitsServed; }

        // Program memory changed: code compiled from the word is dropped.
        // The DSP reports every P word it writes (and every other address
        // showing the same word); notifyProgramMemWrite also drops the code
        // of the word's mirror aliases itself.
        void onProgramWrite(uint32_t addr) override;
        void notifyProgramMemWrite(uint32_t addr);
        // After a block that may have written P memory: the code of the word
        // it changed is dropped (the word marked volatile where a block
        // covered it), the interpreter's decoded word too.
        void checkPMemWrite();
        void onProgramReset() override;
        // An interrupt vector's instruction as a block of its own, compiled
        // on first use, a JSR or BSR to a fixed address included (the long
        // interrupt's entry); those that branch, loop, repeat or change
        // modes stay with the interpreter, and so does one ending a
        // hardware loop.
        bool runVectorInstruction(uint32_t pc) override;

        // Frees code dropped while compiled code was running; only when no
        // compiled code runs.
        void releaseRetiredCode();

        // The configuration; a new one serves the blocks compiled after it
        // (the listing directory and the units' step at every boundary are
        // those given at construction).
        const JitConfig& config() const { return m_config; }
        void setConfig(const JitConfig& config);
        // The configuration of the block that starts at pc: what the
        // configuration's getBlockConfig answers for it, else a copy of the
        // configuration.
        JitConfig getConfig(uint32_t pc) const;

        bool interpreterOnly() const { return m_interpreterOnly; }
        const JitStats& stats() const { return m_stats; }
        // For the tests of the failure path: blocks starting where `refuse`
        // answers true are taken as ones neither writing can make (an empty
        // function: none).
        void refuseBlocks(std::function<bool(uint32_t)> refuse) { m_refuse = std::move(refuse); }
        size_t retiredCount() const { return m_retired.size(); }
        // The workspaces (code holder and builder) blocks were written in,
        // built so far: reused from block to block, so their number stays
        // at the most that one compilation takes at once.
        size_t workspacesBuilt() const;
        // The bytes of the tables kept by P word for the units' step at
        // every boundary (none without that step).
        size_t boundaryTableBytes() const
        {
            return m_chain ? m_chain->passAt.size() * sizeof(JitPassInfo*) + m_chain->entryAhead.size() * sizeof(uint32_t) : 0;
        }
        // The block that starts at pc in the current mode's chain, else in
        // another chain (null: none).
        const JitBlockRuntimeData* blockAt(uint32_t pc) const;
        // Makes the chain of the DSP's present mode current (built when the
        // mode is new) and publishes its run functions; the DSP calls it
        // where it changed M registers, SR or the processing state. The mode
        // word of SR and M0-M7 against the current chain's: unchanged, it
        // costs the compare (M0-M7's part is worked out again only where
        // they differ from those it was worked out from).
        void checkModeChange()
        {
            m_modeCheck = false;
            const DspRegs& r = *m_regs;
            if (m_chain && !srModeChanged() && sameModifiers(r))
                return;
            switchMode();
        }
        // The same where only SR can have changed the mode (an interrupt's
        // entry, RTI, a write of SR's mode byte): only SR's part of the word.
        void checkSrModeChange()
        {
            if (!m_chain || srModeChanged())
                switchMode();
        }
        // The book of DO loops compiled code met: by the DO's address, the
        // first address after the loop (LA + 1). A loop joins it when the
        // block of its DO is compiled and leaves it with that block.
        void addLoop(const JitBlockInfo& info);
        void addLoop(uint32_t begin, uint32_t end);
        void removeLoop(const JitBlockInfo& info);
        void removeLoop(uint32_t begin);
        // After LA was written (by compiled code or by the core): the
        // innermost loop of the system stack the book knows moves to end at
        // LA + 1.
        void checkLoopEnd() override;
        void moveLoopEnd(uint32_t begin, uint32_t end);
        const std::map<uint32_t, uint32_t>& loops() const { return m_loops; }
        // After a reset of the DSP: the chain of its reset mode.
        void resetHW();
        // A debugger was attached to the DSP: every block compiled so far is
        // reported to it once per chain, in address order, with the chain's
        // mode.
        void onDebuggerAttached(DebuggerInterface& debugger) const;
        // Drops the code compiled from the P word in every mode.
        void destroy(uint32_t addr);
        // Drops every block of every mode (and the modes' tables); the
        // present mode's chain is built anew.
        void destroyAllBlocks();
        // The chain of the present mode (null before the first check) and
        // the number of chains built.
        const JitBlockChain* currentChain() const { return m_chain; }
        size_t chainCount() const { return m_chains.size(); }
        DSP& dsp() { return m_dsp; }
        // The compiler of a register file (the DSP keeps it right before it).
        static Jit* toJitPtr(DspRegs* regs)
        {
            return *reinterpret_cast<Jit**>(reinterpret_cast<char*>(regs) - sizeof(Jit*));
        }

    private:
        // One instruction on the interpreter, counted in the statistics.
        void interpret();
        // The sixteen-bit modes (SR bits SA, arithmetic, and SC, where the
        // peripheral registers start): the blocks of a chain are written
        // for those of its mode; the interrupt vectors' blocks, kept apart
        // from the chains, test them when they run.
        uint32_t sixteenBitModes() const { return m_dsp.regs().sr & ((1u << SR_SA) | (1u << SR_SC)); }
        // The current chain's table grown to cover pc (its new place published).
        void ensureFuncSize(uint32_t pc);
        void publishFuncs();
        // After a block that may change the mode (its run function's check):
        // M0-M7 are looked at too only where the block wrote one (the MOVEC
        // is a call out) or had an instruction interpreted, which note it in
        // m_modeCheck; otherwise only SR can have changed it (RTI, a write of
        // SR's mode byte).
        void afterModeBlock()
        {
            if (m_modeCheck)
                checkModeChange();
            else
                checkSrModeChange();
        }
        // Whether M0-M7 are those the mode's part of them was worked out from.
        bool sameModifiers(const DspRegs& r) const
        {
#if defined(__SSE2__)
            // (two 16-byte compares where a plain compare takes eight loads)
            const __m128i lo = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.m)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_checkedM)));
            const __m128i hi = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.m + 4)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_checkedM + 4)));
            return _mm_movemask_epi8(_mm_and_si128(lo, hi)) == 0xFFFF;
#else
            return std::memcmp(r.m, m_checkedM, sizeof(m_checkedM)) == 0;
#endif
        }
        // Whether SR's mode bits differ from the current chain's mode.
        bool srModeChanged() const { return ((JitDspMode::srBits(m_regs->sr) ^ m_chain->mode.word) & JitDspMode::SrPart) != 0; }
        // checkModeChange where M0-M7 or SR's mode bits changed.
        void switchMode();
        JitBlockChain& newChain(JitDspMode mode);
        // Drops the block keyed key of chain c.
        // mayKeep: dropped because its words changed (a single instruction
        // is kept then, JitConfig::cacheSingleOpBlocks).
        void discard(JitBlockChain& c, uint32_t key, bool mayKeep);
        // The single instruction kept at pc for the words P holds there now
        // back in service; false when none is kept for them.
        bool reuseSingleOp(uint32_t pc);
        // The run functions: compile and run; run the block and then look
        // at what it did.
        static void funcCreate(DspRegs* regs, unsigned int pc) noexcept;
        static void funcRunCheckModeChange(DspRegs* regs, unsigned int pc) noexcept;
        static void funcRunCheckPMemWrite(DspRegs* regs, unsigned int pc) noexcept;
        static void funcRunCheckPMemWriteAndModeChange(DspRegs* regs, unsigned int pc) noexcept;
        static void funcRunCheckLoopEnd(DspRegs* regs, unsigned int pc) noexcept;
        // The block starting at pc in the current chain.
        void runBlockAt(uint32_t pc) { m_chain->cache[pc].block->func(m_regs, pc); }
        void callRunFunc(JitRunFunc f, uint32_t pc) { f(m_regs, pc); }
        void create(uint32_t pc);
        void runCheckModeChange(uint32_t pc);
        void runCheckPMemWrite(uint32_t pc);
        void runCheckPMemWriteAndModeChange(uint32_t pc);
        void runCheckLoopEnd(uint32_t pc);
        // The run function of the entry's block, by what its scan found.
        static JitRunFunc updateRunFunc(const JitCacheEntry& entry);
        // One interpreted instruction inside a block; false when the block
        // must return (flow left the block, code changed, a service is due
        // or the sixteen-bit mode changed).
        static uint32_t stepInterpreted(Jit* jit, uint32_t expectedNext);
        // After a generated instruction where a hardware loop may end, or a
        // generated branch back to the block's start: 1 when the block may go
        // round again at once (no service due, nothing changed).
        static uint32_t loopEndFromCode(Jit* jit, uint32_t opPc, uint32_t opLen, uint32_t start);
        // A loop's end in generated code with a service due, its registers in
        // the register file: the units' step when that is all the service
        // does and the run has a block left for it; 1 when the block goes
        // round again, 0 when it returns (the run loop serves what is left).
        // last: the count at the last boundary inside the loop's next pass;
        // where the units come due there, 0, and the block's entry has the
        // instructions up to that boundary run as a block of their own.
        static uint32_t serviceInLoopFromCode(Jit* jit, uint32_t last);
        // At the entry of a block that starts a pass of a loop, the units due
        // at a boundary inside the pass: 0 when the block returns, the run
        // then running the instructions up to there as a block of their own
        // (1: they were asked for later meanwhile, the block goes on).
        static uint32_t boundFromCode(Jit* jit, uint32_t start);
        // The first ops instructions of the block at pc as a block of their
        // own, compiled on first use, so that the units' service comes at
        // the boundary after them.
        void runBounded(uint32_t pc, uint32_t ops);
        // The instructions from the start of the block at start up to the
        // first boundary inside its loop's pass where the units are due (0:
        // none, or the block starts no such pass).
        uint32_t boundedOps(uint32_t start);
        // From generated code that finds its block no longer fits the machine's state.
        static void discardFromCode(Jit* jit, uint32_t start);
        // A MOVEC to M0-M7 from generated code.
        static void setModifierFromCode(Jit* jit, uint32_t n, uint32_t value);
        // An M register written by generated code itself (its mode's values
        // worked out in place): the modes are looked at after the block.
        static void modeCheckFromCode(Jit* jit);
        // Peripheral registers read and written from generated code, the
        // units run first when due.
        static uint32_t peripheralReadFromCode(Jit* jit, uint32_t area, uint32_t addr, uint32_t inst);
        static void peripheralWriteFromCode(Jit* jit, uint32_t area, uint32_t addr, uint32_t value);
        // Before a peripheral access of compiled code: the units' step when
        // due, noted for the loops' heads (m_unitsSteppedByAccess).
        void peripheralsIfDue();
        // X and Y words beyond plain memory from generated code, as the core
        // reads and writes them (external memory folded, the rest read as 0).
        static uint32_t memoryReadFromCode(Jit* jit, uint32_t area, uint32_t addr);
        static void memoryWriteFromCode(Jit* jit, uint32_t area, uint32_t addr, uint32_t value);
        // X and Y words of the external bus's range from generated code, as
        // the interpreter routes them (without a bus installed: memory or
        // the peripheral registers).
        static uint32_t externalBusReadFromCode(Jit* jit, uint32_t area, uint32_t addr);
        static void externalBusWriteFromCode(Jit* jit, uint32_t area, uint32_t addr, uint32_t value);
        // JSR or BSR in an interrupt vector from generated code: the long
        // interrupt's entry (the interrupted program's PC and SR pushed).
        static uint32_t longInterruptFromCode(Jit* jit, uint32_t ifFast);
        // WAIT from generated code, PC past it.
        static void waitFromCode(Jit* jit, uint32_t pc);
        // MOVEM into program memory from generated code (compiled code may be dropped).
        static void programWriteFromCode(Jit* jit, uint32_t addr, uint32_t value);

        // Plans the block at pc, has the host's back end write it and
        // installs it; false when no code could be written.
        bool compile(uint32_t pc);
        // The host's code for scan (blocks at pc), or null when none could
        // be written (the compiler may have fallen back to the interpreter).
        // With tooFar given, a block of more than one instruction whose
        // branches do not reach as far as its code grew is not written
        // again all interpreted: null, and tooFar set.
        JitRunFunc generate(uint32_t pc, const JitConfig& config, const jit::BlockScan& scan, jit::BlockCode& written, size_t& bytes,
                            bool vector = false, bool* tooFar = nullptr, const jit::BlockLinks* links = nullptr);
        void dropVector(uint32_t pc);
        void install(uint32_t key, const jit::BlockScan& scan, const jit::BlockCode& written, JitRunFunc fn, size_t bytes,
                     const jit::BlockLinks* links = nullptr);
        // The block at target of the current chain that a block being
        // compiled may jump into (compiled now when allowCreate and none
        // starts there); null when there is none or it may not be entered
        // that way (a checking run function, a volatile word).
        JitBlockRuntimeData* getChildBlock(uint32_t target, bool allowCreate);
        // The children the block of scan may jump into, looked up or
        // compiled (their starts and code in links); false: none.
        bool findChildren(uint32_t pc, const JitConfig& config, const jit::BlockScan& scan, jit::BlockLinks& links);
        // Drops the blocks of chain c that jump into b, and the kept single
        // instructions that do.
        void destroyParents(JitBlockChain& c, JitBlockRuntimeData& b);
        // The starts of the blocks being compiled (a child compiled for its
        // parent may ask for the parent), and how deep children are
        // compiled for their parents at most.
        std::set<uint32_t> m_generating;
        uint32_t m_childDepth = 0;
        static constexpr uint32_t MaxChildDepth = 8;
        void discard(uint32_t start);
        void retire(JitRunFunc f);
        void fallBack(const std::string& why);

        DSP& m_dsp;
        DspRegs* m_regs;
        JitConfig m_config;
        std::unique_ptr<JitCode> m_code;
        std::unique_ptr<jit::WorkspacePool> m_workspaces;
        std::unique_ptr<JitProfilingSupport> m_profiling;
        // One chain of blocks per DSP mode met so far, and the one of the
        // present mode (null until the first run); the run reads the run
        // functions through m_runFuncs, the current chain's table.
        std::unordered_map<JitDspMode, std::unique_ptr<JitBlockChain>, JitDspModeHash> m_chains;
        JitBlockChain* m_chain = nullptr;
        JitBlockChain* m_previousChain = nullptr;   // the current one before the last switch
        uint32_t m_checkedM[8]{};
        uint32_t m_checkedAddressing = 0;   // the mode word's part of m_checkedM
        JitRunFunc* m_runFuncs = nullptr;
        size_t m_runFuncCount = 0;
        // Set where M0-M7 may have changed besides SR (an interpreted
        // instruction, a MOVEC to M0-M7 from generated code): the whole mode
        // is checked after the block, or by the run before the next one.
        bool m_modeCheck = true;
        // The highest P address reported written: a chain that becomes
        // current covers it.
        uint64_t m_pMemHighWater = 0;
        uint32_t m_pSize = 0;
        // The P words compiled code rewrote while a block covered them
        // (JitConfig::trackVolatilePMemory).
        std::unordered_set<uint32_t> m_volatileP;
        std::map<uint32_t, uint32_t> m_loops;
        std::set<uint32_t> m_loopEnds;
        // Drops chain c's code that covers a new loop's last word without
        // ending there, and the single instructions kept next to it.
        void forgetLoopEnd(JitBlockChain& c, uint32_t end, uint32_t begin);
        // The current chain's deferred loop ends forgotten (after the
        // outermost compilation).
        void forgetDeferredLoopEnds();
        void releaseSingleOpCache(JitBlockChain& c, uint32_t addr);
        // A key holds up to 255 instructions above the 24-bit address: the
        // units due past a pass's 255th boundary step at the block's end
        // (boundedOps finds no boundary there).
        static constexpr uint32_t BoundedShift = 24;
        static constexpr uint32_t MaxBoundedOps = (1u << (32 - BoundedShift)) - 1;
        static_assert(MaxBoundedOps == 255, "the key's count above the P address is eight bits");
        static uint32_t boundedKey(uint32_t pc, uint32_t ops) { return pc | (ops << BoundedShift); }
        using PassInfo = JitPassInfo;
        PassInfo* m_boundInfo = nullptr;    // boundedOps' block, for runBounded
        // Set by boundFromCode: the run goes on, right after the block that
        // left at its entry, with the first ops instructions from pc, the
        // instruction count still at (ops 0: none).
        struct Bound
        {
            uint32_t pc = 0, ops = 0;
            uint64_t at = 0;
        };
        Bound m_bound;
        std::vector<JitRunFunc> m_retired;
        // The interrupt vectors' one-instruction blocks by address (func null
        // where the interpreter runs the instruction).
        struct VectorBlock
        {
            JitRunFunc func = nullptr;
            uint32_t words = 0;
            size_t codeBytes = 0;
            // Where a fast interrupt starts here and both its instructions
            // run straight through: the two as one block (null if not).
            JitRunFunc pairFunc = nullptr;
            uint32_t pairWords = 0;
            size_t pairBytes = 0;
            uint32_t sixteenBitModes = 0;   // SR's SA and SC when they were written
        };
        std::unordered_map<uint32_t, VectorBlock> m_vectors;
        // The vectors met last, by the address's low bits (every interrupt
        // looks its one or two instructions up here before the map): a
        // vector table of up to 128 slots fits without two sharing an entry.
        struct VectorSlot
        {
            uint32_t pc = ~0u;
            VectorBlock* block = nullptr;
        };
        static constexpr uint32_t VectorSlots = 256;
        std::array<VectorSlot, VectorSlots> m_vectorSlots{};
        VectorBlock& vectorAt(uint32_t pc)
        {
            VectorSlot& slot = m_vectorSlots[pc % VectorSlots];
            return slot.pc == pc ? *slot.block : newVectorAt(pc);
        }
        VectorBlock& newVectorAt(uint32_t pc);
        // Whether the instruction may run as a vector's block of its own
        // (a long interrupt's entry tells itself by `entry`).
        bool straightVectorOp(const jit::BlockOp& op, bool& entry) const;
        // Runs a vector's block, counted as the vectors' instructions.
        void runVectorFunc(JitRunFunc f, uint32_t pc);
        // One step of the run loop in C++, as the trampoline's loop has it.
        void prepareTrampoline();
        // The DSP's per-step hook while the compiler runs it (both of the
        // core's hooks hand over to it): the service between blocks, the
        // checks a block asked for, and the choice of the next step's run
        // where it is not the table's (a block of the one instruction after
        // RTI where an interrupt waits, the instructions up to where the
        // units come due): the table is then published empty for that step,
        // so that the run loop calls the DSP's function for a PC past it,
        // runBeyond.
        static void stepFromLoop(DSP* dsp);
        void betweenBlocks();
        static void beyondFromLoop(DSP* dsp);
        void runBeyond();
        enum class StepKind : uint8_t
        {
            Table,      // the table's run function (or the interpreter past it)
            Skip,       // nothing: the DSP was terminated
            One,        // the one instruction after RTI, as a block of its own
            Bounded,    // the instructions up to where the units come due
        };
        void setStep(StepKind kind, uint32_t ops = 0);
        StepKind m_stepKind = StepKind::Table;
        uint32_t m_stepOps = 0;
        // Work a block leaves for the time between blocks: the next step
        // calls the hook.
        void wantModeCheck()
        {
            m_modeCheck = true;
            m_dsp.requestStep();
        }
        void codeChanged()
        {
            m_codeChanged = true;
            m_dsp.requestStep();
        }
        void unitsServed(bool served)
        {
            m_unitsServed = served;
            if (served)
                m_dsp.requestStep();
        }
        std::unique_ptr<JitTrampoline> m_trampoline;
        const uint64_t* m_trampolineCounter = nullptr;   // the count its code compares with
        uint64_t m_vectorRun = 0;   // instructions the vector blocks ran, ever
        uint32_t m_runDepth = 0;    // compiled code running (it may be entered again from inside)
        uint64_t m_inPlaceLeft = 0; // blocks the running block may still take as services in place
        bool m_codeChanged = false;
        bool m_unitsServed = false; // a block stepped the units in place and returned before the rest of that service
        // A peripheral access of compiled code stepped the units: the head of
        // a loop going round in its block takes that pass as one with a
        // service due (their target has moved on past its count by then),
        // so that such a loop takes no more services in place than its run
        // allows, or returns. What takes it so clears it.
        bool m_unitsSteppedByAccess = false;
        bool m_interpreterOnly = false;
        std::function<bool(uint32_t)> m_refuse;
        size_t m_codeBytes = 0;
        JitStats m_stats;
        // (last: generated code reaches it next to the registers it holds)
        JitRuntimeData m_runtimeData;
    };
}
