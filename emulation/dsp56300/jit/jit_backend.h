// What the compiler asks of a host back end: to write the machine code of one
// planned block into an AsmJit code holder, calling back into the compiler
// through the entry points given. Each host's back end (a64_* for AArch64,
// x64_* for x86-64, one of them built, by the target) provides the same
// writeBlock in a namespace of its own and shares the decoding, block planning
// and register pool state (jit_plan, jit_block, jit_registers).
// Used on the DSP thread while a block is compiled; allocates (AsmJit's
// instruction list), locks nothing.
#pragma once
#include <asmjit/core.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/jit/jit_block.h"
#include "dsp56300/jit/jit_workspace.h"

namespace dsp56k::jit
{
    // Collects AsmJit's errors instead of letting it abort.
    class ErrorCollector : public asmjit::ErrorHandler
    {
    public:
        void handleError(asmjit::Error err, const char* message, asmjit::BaseEmitter*) override
        {
            error = err;
            text = message;
        }
        asmjit::Error error = asmjit::kErrorOk;
        std::string text;
    };

    // Logs the line of an AsmJit error (err, message) that writing the block
    // of scan at pc met, naming the block: its first address, the P words
    // it covers and its instructions as text.
    void logBlockError(const DSP& dsp, const BlockScan& scan, uint32_t pc, asmjit::Error err, const char* message);

    // The compiler's functions generated code calls (see Jit's *FromCode and
    // stepInterpreted), as addresses.
    struct Helpers
    {
        uint64_t stepInterpreted = 0;
        uint64_t loopEnd = 0;
        uint64_t discard = 0;
        uint64_t setModifier = 0;
        uint64_t peripheralRead = 0;
        uint64_t peripheralWrite = 0;
        uint64_t programWrite = 0;
        uint64_t memoryRead = 0;
        uint64_t memoryWrite = 0;
        uint64_t wait = 0;
        uint64_t longInterrupt = 0;
        uint64_t serviceInLoop = 0;  // 0: a loop's end with a service due returns
        uint64_t bound = 0;          // 0: a loop's pass runs whole where the units come due inside it
        uint64_t externalBusRead = 0;
        uint64_t externalBusWrite = 0;
        uint64_t modeCheck = 0;     // an M register written in place: the modes looked at after the block
    };

    // The blocks a block may jump straight into at its end, instead of
    // returning to the run loop, and what the run loop would look at
    // before starting the next block: the jump is taken only where the PC
    // is a child's start, no service is due, the run has a block left for
    // it (budget, taken down by one per jump, as the run counts its
    // blocks), nothing was dropped or needs a mode check, and SR's mode
    // bits are those of the chain the children belong to.
    struct BlockLink
    {
        uint32_t pc = ~0u;
        uint64_t func = 0;
    };
    struct BlockLinks
    {
        BlockLink child[2];
        uint64_t* budget = nullptr;
        const bool* modeCheck = nullptr;
        const bool* unitsServed = nullptr;
        const bool* interpreterOnly = nullptr;
        uint64_t* count = nullptr;  // jumps taken
        uint32_t srBits = 0, srExpected = 0;
        bool any() const { return child[0].func || child[1].func; }
    };

    // What a block is written for.
    struct BlockTarget
    {
        DSP& dsp;
        const Helpers& helpers;
        const bool* codeChanged;    // set when code was dropped while compiled code ran
        bool* unitsStepped;         // set when a peripheral access stepped the units; cleared where a loop takes it
        bool optimize;              // JitConfig::optimizeBlocks
        bool vector = false;        // an interrupt vector's instruction: a call enters a long interrupt
        bool directPeripherals = true;  // JitConfig::directPeripherals
        AddressSupport addressing{};    // JitConfig::supportBitreverseAddressing, supportMultiWrapModulo
        bool nopMarkers = false;        // JitConfig::emitNopMarkers
        bool validate = false;          // JitConfig::codegenDiagnostics
        uint32_t loopExitPeriod = 0;    // JitConfig::loopExitPeriod
        const BlockLinks* links = nullptr;  // none: the block always returns
        bool dynamicFastInterrupts = false; // JitConfig::dynamicFastInterrupts
        bool peripheralAccess = false;  // mayStepUnits of the block: a loop going round in it looks for a units' step
        uint64_t* closedFormDivisions = nullptr;    // JitConfig::countClosedFormDivisions: counted there (none: not counted)
    };

    // A written block, not yet in executable memory.
    struct BlockCode
    {
        bool failed = false;            // written wrong: the block is written again, all interpreted
        const char* failReason = nullptr;   // why (the first cause), and the instruction's address
        uint32_t failedAt = 0;
        uint32_t nativeInstructions = 0;
        uint32_t hostInstructions = 0;
        uint32_t optimizerChanges = 0;
        // The most temporaries each generated instruction held at once:
        // (instruction type, count), as JitStats::tempsHeld.
        std::vector<std::pair<Instruction, uint8_t>> tempsHeld;
        // The boundaries inside the block's run, or inside the pass of a
        // loop going round in it, with the service counts from its start
        // there (instructions, or cycles where the units count those); up
        // to the first instruction whose counts are known only when run.
        std::vector<PassBoundary> passBoundaries;
    };
}

// Writes and finalises the block of scan (starting at pc) into the workspace
// (scratch writings, where a block is written twice, take workspaces of
// their own from pool); with allowNative false, every instruction runs
// through the interpreter.
namespace dsp56k::jit::aarch64
{
    BlockCode writeBlock(Workspace& ws, WorkspacePool& pool, const ErrorCollector& errors, const BlockTarget& target,
                         const BlockScan& scan, uint32_t pc, bool allowNative);
}
namespace dsp56k::jit::x64
{
    BlockCode writeBlock(Workspace& ws, WorkspacePool& pool, const ErrorCollector& errors, const BlockTarget& target,
                         const BlockScan& scan, uint32_t pc, bool allowNative);
}

namespace dsp56k::jit
{
    // The back end of the host the compiler is built for.
    inline BlockCode writeHostBlock(Workspace& ws, WorkspacePool& pool, const ErrorCollector& errors, const BlockTarget& target,
                                    const BlockScan& scan, uint32_t pc, bool allowNative)
    {
#if defined(__x86_64__)
        return x64::writeBlock(ws, pool, errors, target, scan, pc, allowNative);
#else
        return aarch64::writeBlock(ws, pool, errors, target, scan, pc, allowNative);
#endif
    }
}
