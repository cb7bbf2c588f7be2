// Which instructions make one compiled block.
#include "dsp56300/jit/jit_block.h"

#include "dsp56300/instruction_analysis.h"
#include "dsp56300/jit/jit_ops.h"
#include "dsp56300/jit/jit_plan.h"

namespace dsp56k::jit
{
    // Walks forward from pc with p as the next undecoded address. The limits are tested before an
    // instruction is appended, so one that trips them stays out; the tests after the append end
    // the block with their instruction inside it. The result can hold no instructions, as when pc
    // is already at or beyond size, and memSize is then 0.
    BlockScan scanBlock(DSP& dsp, uint32_t pc, uint32_t size, uint32_t maxInstructions, AddressSupport support,
                        const std::unordered_set<uint32_t>* volatileP, const std::map<uint32_t, uint32_t>* loops)
    {
        const Opcodes& opcodes = dsp.opcodes();
        Memory& mem = dsp.memory();
        BlockScan scan;
        std::vector<BlockOp>& ops = scan.ops;
        JitBlockInfo& info = scan.info;
        using Reason = JitBlockInfo::TerminationReason;
        info.pc = pc;
        uint32_t p = pc;
        auto isVolatile = [volatileP](uint32_t a) { return volatileP && volatileP->count(a) != 0; };
        // What an instruction writes that the run looks at after the block.
        auto noteWrites = [&](uint32_t word, Instruction a, Instruction b) {
            RegisterMask written, read;
            Opcodes::getRegisters(written, read, word, a, b);
            // RTI pulls SR back from the stack, so the modes may differ after it although its word
            // names no mode register.
            if (writesMode(word, a) || a == Rti)
                info.flags |= JitBlockInfo::ModeChangeFlag;
            if (any(written & convert(Register::LA)) && !(Opcodes::getFlags(a, b) & Flag_Loop) && a != Enddo)
                info.flags |= JitBlockInfo::WritesLA;
        };
        for (;;)
        {
            if (p >= size)
            {
                info.terminationReason = Reason::PMemLimit;
                break;
            }
            // Counts entries, and a REP joined to its instruction is one entry: with a limit of 4,
            // a block can cover up to 8 DSP instructions.
            if (ops.size() >= maxInstructions)
            {
                info.terminationReason = Reason::InstructionLimit;
                break;
            }
            // With one-word instructions from 0x100 and 0x102 volatile, the block stops after
            // 0x101 and the next one can start at 0x102. An empty block lets the volatile
            // instruction in, otherwise nothing could ever be compiled there.
            if (!ops.empty() && isVolatile(p))
            {
                info.terminationReason = Reason::VolatileP;
                break;
            }
            uint32_t word, ext;
            mem.getOpcode(p, word, ext);
            Instruction a, b;
            opcodes.getInstructionTypes(word, a, b);
            const uint32_t len = Opcodes::getOpcodeLength(word, a, b);
            // A two-word instruction at size - 1 would need the word at size, so it is left out
            // whole.
            if (p + len > size)
            {
                info.terminationReason = Reason::PMemLimit;
                break;
            }
            ops.push_back({p, len, word, ext, a, b});
            noteWrites(word, a, b);
            ++info.instructionCount;
            p += len;
            // p already points at the word after the REP here. If the pair is refused below, the
            // REP stays as an entry of its own and p has not moved, so the repeated instruction is
            // not covered.
            if (repCountKnown(word, a, dsp.regs(), mem, support) && p < size)
            {
                // The repeated word's fields are filled in before the pair is accepted; they mean
                // something only once repeats is set.
                BlockOp& op = ops.back();
                mem.getOpcode(p, op.rword, op.rext);
                opcodes.getInstructionTypes(op.rword, op.ra, op.rb);
                op.rlen = Opcodes::getOpcodeLength(op.rword, op.ra, op.rb);
                // LC is the pass counter while a REP runs: an instruction
                // using it repeats in the interpreter.
                RegisterMask written, read;
                opcodes.getRegisters(written, read, op.rword);
                Plan plan;
                // REP X:(Rn)+ of an instruction addressing through Rn: its
                // addresses are checked before Rn is updated
                auto sharesCountRegister = [&](const Plan& rp) {
                    Plan cp;
                    // Modes 4 and 5, (Rn) and (Rn+Nn), leave Rn as it was, so sharing the register
                    // does no harm with them.
                    if (a != Rep_ea || !planRepCount(word, cp) || cp.m[0].ea.mmm == 4 || cp.m[0].ea.mmm == 5)
                        return false;
                    // REP X:(R2)+ before a move through (R2)+ is refused: the check would see R2
                    // one lower than the value the move starts from.
                    for (uint32_t i = 0; i < memoryOperands(rp); ++i)
                        if (!rp.m[i].ea.absolute && !rp.m[i].ea.immediate && rp.m[i].ea.n == cp.m[0].ea.n)
                            return true;
                    return false;
                };
                // The order matters: planWord fills the plan, routeMemory then settles where its
                // operands go, and the tests after them read the result.
                if (p + op.rlen <= size && !isVolatile(p) && !any((written | read) & convert(Register::LC)) &&
                    planWord(p, op.rword, op.rext, op.ra, op.rb, plan) &&
                    JitOps::routeMemory(plan, peripheralStart(dsp.regs().sr), support.busStart, support.busEnd) &&
                    addressModesKnown(plan, dsp.regs(), mem, support) && plan.branch == Plan::NoBranch &&
                    !plan.ifCondition &&
                    repeatableMemory(plan, dsp.regs()) &&
                    !opcodes.writesToPMemory(op.rword) && !writesMode(op.rword, op.ra) && !sharesCountRegister(plan))
                {
                    // The pair skips the ending tests below, as the conditions above have already
                    // ruled out branches, P writes and mode changes in the repeated instruction.
                    op.repeats = true;
                    noteWrites(op.rword, op.ra, op.rb);
                    ++info.instructionCount;
                    p += op.rlen;
                    continue;
                }
            }
            // Only a block's first instruction can be volatile here, since a later one stops the
            // scan before it is decoded.
            if (isVolatile(ops.back().pc))
            {
                info.terminationReason = Reason::VolatileP;
                break;
            }
            // After a mode change (a MOVEC to SR may also unmask an
            // interrupt, taken where the block ends).
            if (writesMode(word, a))
            {
                info.terminationReason = Reason::ModeChange;
                break;
            }
            const uint32_t flags = Opcodes::getFlags(a, b);
            // The write may hit the words that follow, so they are decoded only by a later scan.
            if (opcodes.writesToPMemory(word))
            {
                info.terminationReason = Reason::WritePMem;
                break;
            }
            if (flags & Flag_Loop)
            {
                // DO and DOR: the loop's first address after its body
                if (flags & Flag_DoLoop)
                {
                    info.loopBegin = ops.back().pc;
                    const bool relative = a == Dor_ea || a == Dor_aa || a == Dor_xxx || a == Dor_S || a == DorForever;
                    // The extension word gives the loop's last address, absolute for DO and
                    // relative to the instruction for DOR. At 0x100, a DO with 0x10F and a DOR
                    // with 0x00F both give 0x110.
                    info.loopEnd = ((relative ? ops.back().pc : 0) + ext + 1) & 0xFFFFFF;
                    // A DO the map does not hold is not marked; only a recorded end that differs
                    // is.
                    if (loops)
                        if (const auto known = loops->find(info.loopBegin); known != loops->end() && known->second != info.loopEnd)
                            info.flags |= JitBlockInfo::LoopEndMoved;
                }
                info.terminationReason = Reason::WritesLoopRegister;
                break;
            }
            if (flags & Flag_Return)
            {
                info.terminationReason = Reason::PopPC;
                break;
            }
            if (a == Wait)
            {
                info.terminationReason = Reason::Wait;
                break;
            }
            // A word that decodes as Illegal merely because it is undefined does not end the
            // block; the real ILLEGAL does.
            if ((flags & (Flag_Branch | Flag_Subroutine | Flag_CacheControl)) || (a == Illegal && !undefinedWord(word, a)) ||
                a == Stop || a == Reset || a == Trap || a == Trapcc || a == BRKcc || a == Rti)
            {
                info.terminationReason = a == Rti ? Reason::PopPC : Reason::Branch;
                break;
            }
        }
        scan.end = p;
        info.memSize = p - pc;
        return scan;
    }

    uint32_t dspInstructions(const BlockScan& scan)
    {
        // For a scan from scanBlock this equals info.instructionCount: three entries, one of them
        // a joined REP, give 4.
        uint32_t instructions = 0;
        for (const BlockOp& op : scan.ops)
            instructions += op.repeats ? 2 : 1;
        return instructions;
    }

    bool mayStepUnits(const BlockScan& scan, uint32_t periphStart, AddressSupport support)
    {
        // (the external bus's words are read and written without a step;
        // a routed access at an address known while compiling reaches a
        // peripheral only where routing made it one)
        auto reaches = [&](uint32_t at, uint32_t word, uint32_t ext, Instruction a, Instruction b) {
            Plan plan;
            // Plans the word afresh, as the scan keeps no plans; a word that cannot be planned or
            // routed counts as reaching nothing.
            if (!planWord(at, word, ext, a, b, plan) || !JitOps::routeMemory(plan, periphStart, support.busStart, support.busEnd))
                return false;
            for (uint32_t i = 0; i < memoryOperands(plan); ++i)
            {
                const MemMove& m = plan.m[i];
                // A routed operand through a register counts even if it ends up in plain memory,
                // because its address is unknown until it runs.
                if ((m.periph && !m.bus) || (m.routed && !m.ea.absolute && !m.ea.immediate))
                    return true;
            }
            return false;
        };
        // The repeated instruction is planned at its own address, just after the REP's words,
        // wrapped to 24 bits.
        for (const BlockOp& op : scan.ops)
            if (reaches(op.pc, op.word, op.ext, op.a, op.b) ||
                (op.repeats && reaches((op.pc + op.len) & 0xFFFFFF, op.rword, op.rext, op.ra, op.rb)))
                return true;
        return false;
    }
}
