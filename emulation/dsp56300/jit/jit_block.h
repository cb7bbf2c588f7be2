// Block planning for the compiler, shared by every host back end: which
// consecutive instructions from a start address make one block, and which
// REP instructions are compiled together with the instruction they repeat;
// the boundaries between a block's instructions.
// Used on the DSP thread while a block is compiled; allocates the list of
// instructions, locks nothing.
#pragma once
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/opcodes.h"
#include "dsp56300/jit/jit_plan.h"

namespace dsp56k
{
    // What the scan found about a block: why it ends and what the run must
    // look at after it (a P write, a mode change, a loop end moved).
    struct JitBlockInfo
    {
        enum class TerminationReason : uint32_t
        {
            None,               // no scan has run
            PMemLimit,          // the next address is beyond program memory
            VolatileP,          // an instruction on a word compiled code rewrites
            WritesLoopRegister, // DO, DOR, REP a block does not hold, or LA or LC written
            Branch,             // the flow leaves the straight path
            PopPC,              // RTS, RTI
            WritePMem,
            InstructionLimit,
            ModeChange,         // SR's mode bytes, OMR or an M register written
            Wait,
        };
        enum Flags : uint32_t
        {
            ModeChangeFlag = 0x02,  // an instruction writes SR's MR or EMR byte, or M0-M7
            WritesLA = 0x20,        // an instruction other than DO, DOR and ENDDO writes LA
            LoopEndMoved = 0x40,    // a DO or DOR ends elsewhere than the loop book says for it
        };

        TerminationReason terminationReason = TerminationReason::None;
        uint32_t flags = 0;
        uint32_t pc = 0;
        uint32_t memSize = 0;           // P words covered
        uint32_t instructionCount = 0;  // a REP and its instruction are two
        // A DO or DOR of the block (the last instruction then): its address
        // and the first address after its loop (LA + 1); ~0u: none.
        uint32_t loopBegin = ~0u;
        uint32_t loopEnd = ~0u;
    };
}

namespace dsp56k::jit
{
    // One instruction of a block, as the program memory holds it.
    struct BlockOp
    {
        uint32_t pc, len, word, ext;
        Instruction a, b;
        // REP of a generated instruction (memory operands only through
        // linearly counting registers): the repeated instruction's word.
        bool repeats = false;
        uint32_t rword = 0, rext = 0, rlen = 0;
        Instruction ra = InvalidInstruction, rb = InvalidInstruction;

        // The repeated instruction's words, where this is such a REP.
        bool repeatedWords(uint32_t& w, uint32_t& e) const
        {
            if (!repeats)
                return false;
            w = rword;
            e = rext;
            return true;
        }
    };

    struct BlockScan
    {
        std::vector<BlockOp> ops;
        uint32_t end = 0;   // the P address after the block's last word
        JitBlockInfo info;
    };

    // An instruction boundary inside a block: the service count from the
    // block's start there (instructions, or cycles where the units count
    // those), and the address of the instruction after it.
    struct PassBoundary
    {
        uint64_t count = 0;
        uint32_t pc = 0;
    };

    // Consecutive instructions from pc up to the first that may leave the
    // straight path, write program memory or change the modes code is
    // written for, or up to maxInstructions, within the first size P words;
    // a REP joins the instruction it repeats where the repeated one's
    // address updates are among those support allows. An instruction at a
    // volatile address (one compiled code rewrites) is a block of its own.
    // loops: the DO loops known to compiled code, by the DO's address, to
    // their ends (a DO of the block ending elsewhere is marked LoopEndMoved).
    BlockScan scanBlock(DSP& dsp, uint32_t pc, uint32_t size, uint32_t maxInstructions, AddressSupport support,
                        const std::unordered_set<uint32_t>* volatileP = nullptr, const std::map<uint32_t, uint32_t>* loops = nullptr);

    // DSP instructions in the block: a REP and the instruction it repeats
    // are two.
    uint32_t dspInstructions(const BlockScan& scan);

    // Whether the block's code may step the peripheral units on its own:
    // one of its generated instructions (a repeated one included) reaches
    // a peripheral register, at its absolute address or at one known only
    // when it runs through the core's routing (periphStart: where the
    // peripherals begin in the block's mode), and such an access steps
    // the units first when they are due. A loop going round inside the
    // block then looks at its end whether one did (both back ends write
    // that test by this answer).
    bool mayStepUnits(const BlockScan& scan, uint32_t periphStart, AddressSupport support);
}
