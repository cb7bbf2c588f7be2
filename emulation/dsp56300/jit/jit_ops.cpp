// The dispatch of one instruction to its generator: the words decoded through
// the core's opcode tables, the generator table by instruction type, and the
// generators of the instructions the compiler leaves to the core or does not
// translate.
#include "dsp56300/jit/jit_ops.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "dsp56300/logging.h"

namespace dsp56k
{
    // The callDSP functions and callNativeDebugBreak share one signature, DSP and one 32-bit
    // argument, so that coreCall can hand any of them to the block writer. Here the argument is
    // the opcode word itself, which op_Debug and op_Debugcc pass on.
    void callDSPDebug(DSP* dsp, uint32_t op) { dsp->execDebug(op); }
    void callDSPReset(DSP* dsp, uint32_t) { dsp->resetSW(); }
    // PFLUSHUN has no effect on the core's state: the body is empty, yet the instruction still
    // takes the coreCall path, which sets its size like that of its neighbours.
    void callDSPPflushun(DSP*, uint32_t) {}
    void callDSPPfree(DSP* dsp, uint32_t) { dsp->getInstructionCache().pfree(); }
    // Unlike its neighbours it gets an address instead of the opcode: op_Plock hands the writer
    // the addressing fields through writeCoreCallAt.
    void callDSPPlock(DSP* dsp, uint32_t address) { dsp->cachePlock(address); }
    // Does nothing with the DSP; TRAP, TRAPcc and the ILLEGAL word $000005 are written as calls to
    // it.
    void callNativeDebugBreak(DSP*, uint32_t) {}

    namespace
    {
        // The flags of the ESAI status register its polling loops wait for:
        // receive frame sync, receive data full, transmit frame sync,
        // transmit data empty.
        constexpr uint32_t M_RFS = 6, M_RDF = 8, M_TFS = 13, M_TDE = 15;
    }

    // Advances both counters by the same n, as if n instructions of one cycle each had run; no
    // other DSP state is touched.
    void skipToFrameSync(DSP* dsp, uint32_t n)
    {
        dsp->regs().instructions += n;
        dsp->regs().cycles += n;
    }

    // The awaited level and the bit are template parameters, so each combination is a function of
    // its own that takes only the DSP. That lets plain function pointers fill the SpinSkip tables
    // below, with nothing else to pass at run time.
    template <bool WaitForSet, uint32_t Bit> void callDspSkipToEsaiSlot(DSP* dsp)
    {
        dsp->serialSpinSkip(DSP::SerialSpin::Esai, Bit, WaitForSet);
    }

    template <bool WaitForSet, uint32_t Essi, uint32_t Bit> void callDspSkipToEssiSlot(DSP* dsp)
    {
        // Any nonzero Essi picks the second port; the tables instantiate it with 0 and 1 only.
        dsp->serialSpinSkip(Essi ? DSP::SerialSpin::Essi1 : DSP::SerialSpin::Essi0, Bit, WaitForSet);
    }

    namespace
    {
        // The skips by the bit they wait for: the ESAI's from bit 6, the
        // ESSIs' from bit 2; null for the bits no loop waits for.
        constexpr SpinSkip g_esaiSkipSet[10] = {&callDspSkipToEsaiSlot<true, M_RFS>, nullptr, &callDspSkipToEsaiSlot<true, M_RDF>,
                                                nullptr, nullptr, nullptr, nullptr, &callDspSkipToEsaiSlot<true, M_TFS>,
                                                nullptr, &callDspSkipToEsaiSlot<true, M_TDE>};
        // Same layout as the table above, for loops that wait for the bit to become clear. The
        // index is the bit less 6: bit 13 is found at 7 and bit 15 at 9, so both tables must keep
        // their null gaps.
        constexpr SpinSkip g_esaiSkipClear[10] = {&callDspSkipToEsaiSlot<false, M_RFS>, nullptr, &callDspSkipToEsaiSlot<false, M_RDF>,
                                                  nullptr, nullptr, nullptr, nullptr, &callDspSkipToEsaiSlot<false, M_TFS>,
                                                  nullptr, &callDspSkipToEsaiSlot<false, M_TDE>};
        // The index is the bit less 2: bits 2 and 3 are at 0 and 1, bits 6 and 7 at 4 and 5, and
        // the two nulls stand for bits 4 and 5. One template gives four tables, by awaited level
        // and port.
        template <bool WaitForSet, uint32_t Essi> constexpr SpinSkip g_essiSkip[6] = {
            &callDspSkipToEssiSlot<WaitForSet, Essi, 2>, &callDspSkipToEssiSlot<WaitForSet, Essi, 3>, nullptr, nullptr,
            &callDspSkipToEssiSlot<WaitForSet, Essi, 6>, &callDspSkipToEssiSlot<WaitForSet, Essi, 7>};
    }

    // Picks the skip function for a polled status bit, or null when the core does not recognise
    // address and bit as a serial status. waitForSet is the level that ends the loop, not the
    // level that keeps it going.
    SpinSkip serialStatusSpin(DSP& dsp, uint32_t address, uint32_t bit, bool waitForSet)
    {
        switch (dsp.serialSpinSource(address, bit))
        {
        // The subtraction has no range check of its own: it relies on serialSpinSource naming the
        // ESAI only for bits 6 to 15, and an ESSI only for bits 2 to 7. A new bit there needs its
        // table extended first, as a smaller bit would wrap round to a huge index.
        case DSP::SerialSpin::Esai: return (waitForSet ? g_esaiSkipSet : g_esaiSkipClear)[bit - M_RFS];
        case DSP::SerialSpin::Essi0: return (waitForSet ? g_essiSkip<true, 0> : g_essiSkip<false, 0>)[bit - 2];
        case DSP::SerialSpin::Essi1: return (waitForSet ? g_essiSkip<true, 1> : g_essiSkip<false, 1>)[bit - 2];
        default: return nullptr;
        }
    }

    // A BTST only copies the bit, so the loop is made by the branch behind it. The skip is given
    // only when the tested address is a serial status and the instruction after the BTST (pc and
    // len locate it) closes the loop.
    SpinSkip btstSerialStatusSpin(DSP& dsp, EMemArea area, uint32_t address, uint32_t bit, uint32_t pc, uint32_t len,
                                  uint32_t periphStart)
    {
        if (area != MemArea_X)
            return nullptr;
        // The address is converted with the current start of the peripherals before it is looked
        // up; the lookup and the final choice below must both use the converted value.
        address = DSP::serialSpinAddress(address, periphStart);
        bool waitForSet;
        // waitForSet has no value until btstSpinBranch succeeds. The order of the two tests
        // matters little to that, but a false from either returns before the variable is read.
        if (dsp.serialSpinSource(address, bit) == DSP::SerialSpin::None || !dsp.btstSpinBranch(pc, len, waitForSet))
            return nullptr;
        return serialStatusSpin(dsp, address, bit, waitForSet);
    }

    // Recognises a polling loop from its first instruction and returns its skip, or null when the
    // instruction is to run as usual. BTST forms need the following branch checked; the bit
    // branches and jumps are a loop by themselves when they go to their own address.
    SpinSkip btstSerialStatusSpinloop(DSP& dsp, Instruction inst, uint32_t pc, uint32_t len, uint32_t word, uint32_t ext,
                                      uint32_t periphStart)
    {
        // Fields shared by the forms below: the bit number is in bits 0 to 4 and the memory space
        // in bit 6. Only the BTST cases use the space.
        const uint32_t bit = word & 0x1F;
        const EMemArea area = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
        switch (inst)
        {
        // The six-bit field counts up from $FFFF80, so the reach is $FFFF80 to $FFFFBF: a field of
        // $13 gives $FFFF93.
        case Btst_qq: return btstSerialStatusSpin(dsp, area, 0xFFFF80 + ((word >> 8) & 0x3F), bit, pc, len, periphStart);
        case Btst_ea:
            // Field $30 is binary 110 000, mode 6 with register 0: the address is the extension
            // word and so known now. The other modes are turned down, because their address is not
            // a constant in the instruction words.
            if (((word >> 8) & 0x3F) != 0x30)
                return nullptr;
            return btstSerialStatusSpin(dsp, area, ext & 0xFFFFFF, bit, pc, len, periphStart);
        // the bit branches poll the status whichever space they name
        case Brclr_qq: case Brset_qq:
            // The extension word is a displacement from the instruction, so zero means that it
            // branches to itself. Any other target runs further code in each round, which a skip
            // would leave out.
            if ((ext & 0xFFFFFF) != 0)
                return nullptr;
            // The awaited level is the opposite of the branch condition: BRCLR goes round while
            // the bit is clear, so its loop ends when the bit is set.
            return serialStatusSpin(dsp, 0xFFFF80 + ((word >> 8) & 0x3F), bit, inst == Brclr_qq);
        case Jclr_qq: case Jset_qq:
            // Here the extension word is an absolute address, so the loop on itself shows as a
            // target equal to pc, where the relative forms above have zero.
            if ((ext & 0xFFFFFF) != pc)
                return nullptr;
            return serialStatusSpin(dsp, 0xFFFF80 + ((word >> 8) & 0x3F), bit, inst == Jclr_qq);
        default: return nullptr;
        }
    }

    // Keeps references to the opcode tables, the writer and the mode registers without owning
    // them, so they must outlive this object. mode may be null, in which case getPeriphStartAddr
    // falls back to a fixed start. busStart is inside the external bus's range and busEnd is the
    // first address after it.
    JitOps::JitOps(const Opcodes& opcodes, jit::OpsWriter& writer, const DspRegs* mode, uint32_t busStart, uint32_t busEnd,
                   FastInterruptMode fastInterruptMode)
        : m_opcodes(&opcodes), m_writer(writer), m_mode(mode), m_busStart(busStart), m_busEnd(busEnd),
          m_fastInterruptMode(fastInterruptMode)
    {
    }

    // Works out which registers the instruction reads and writes, and flags writes to LC, LA and
    // program memory separately. It reads m_a and m_b, so these must be set before the call; the
    // results replace those of the instruction before.
    void JitOps::recordRegisters(uint32_t word)
    {
        m_writtenRegs = RegisterMask{};
        m_readRegs = RegisterMask{};
        Opcodes::getRegisters(m_writtenRegs, m_readRegs, word, m_a, m_b);
        m_resultFlags = ResultNone;
        if (any(m_writtenRegs & convert(Register::LC)))
            m_resultFlags |= ResultWriteLC;
        if (any(m_writtenRegs & convert(Register::LA)))
            m_resultFlags |= ResultWriteLA;
        // Word 0 is the NOP and skips the lookup in the opcode tables.
        if (word && m_opcodes->writesToPMemory(word))
            m_resultFlags |= ResultWritePMem;
    }

    // Entry point for one instruction: resets the per-instruction state, decodes the word and
    // calls its generator, which writes through m_writer. Afterwards the size, register masks,
    // result flags and the interpreted mark describe this instruction, until the next emit.
    void JitOps::emit(uint32_t pc, uint32_t word, uint32_t ext)
    {
        m_pcCurrentOp = pc;
        // DSP words are 24 bits wide; the upper byte is cut off so that lookups and comparisons
        // see only the word.
        m_opWordA = word & 0xFFFFFF;
        m_opWordB = ext & 0xFFFFFF;
        // One word is the starting assumption. Generators that go through generate, coreCall or
        // repExec set the real length; a NOP keeps this value.
        m_opSize = 1;
        m_interpreted = false;
        // Cleared here too, since a parallel word with nothing to do ends in op_Nop without
        // calling recordRegisters and would otherwise keep the masks of the instruction before.
        m_writtenRegs = m_readRegs = RegisterMask{};
        m_resultFlags = ResultNone;
        if (m_opWordA == 0)
        {
            // The all-zero word is settled before the decoding, with the instruction types set
            // first because recordRegisters reads them.
            m_a = m_instruction = Nop;
            m_b = InvalidInstruction;
            recordRegisters(0);
            op_Nop(0);
            return;
        }
        if (!isParallelOpcode(m_opWordA))
        {
            emit(m_opcodes->findNonParallelOpcodeInfo(m_opWordA)->instruction, m_opWordA);
            return;
        }
        // One parallel word holds two instructions: the lookup returns the move and fills alu with
        // the data ALU part. alu stays null when there is none, which is passed on as
        // InvalidInstruction.
        const OpcodeInfo* alu = nullptr;
        const OpcodeInfo* move = m_opcodes->findParallelOpcodeInfo(m_opWordA, alu);
        emit(move->instruction, alu ? alu->instruction : InvalidInstruction, m_opWordA);
    }

    // Fetches the word and the one after it, whether or not the instruction has an extension word;
    // only the generator's length tells if the second belongs to it.
    void JitOps::emit(const Memory& mem, uint32_t pc)
    {
        uint32_t word = 0, ext = 0;
        mem.getOpcode(pc, word, ext);
        emit(pc, word, ext);
    }

    // For an instruction that stands alone: m_a holds it and m_b is invalid. The generator is
    // found by using the instruction type as the index, so the table must keep the order of the
    // enumeration.
    void JitOps::emit(Instruction inst, uint32_t word)
    {
        m_instruction = m_a = inst;
        m_b = InvalidInstruction;
        recordRegisters(word);
        (this->*g_opcodeFuncs[inst])(word);
    }

    // Sorts a parallel word into four cases: a conditional ALU operation, a move alone, an ALU
    // operation alone, or both together. The case decides m_instruction, m_a and m_b, which the
    // length lookup, the register masks and planWord later go by.
    void JitOps::emit(Instruction move, Instruction alu, uint32_t word)
    {
        if (move == Ifcc || move == Ifcc_U)
        {
            // without a data ALU part there is nothing to do under the condition
            if (alu == InvalidInstruction)
            {
                m_a = m_instruction = Nop;
                m_b = InvalidInstruction;
                op_Nop(word);
                return;
            }
            // The condition is dispatched first, but m_a is the ALU operation: ifExec looks up the
            // second generator by m_a. Swapping m_a and m_b would make op_Ifcc call itself.
            m_instruction = move;
            m_a = alu;
            m_b = move;
            recordRegisters(word);
            (this->*g_opcodeFuncs[move])(word);
            return;
        }
        if (alu == InvalidInstruction)
        {
            // a move alone, or MOVE S,D with nothing to move (nothing at all)
            if (move == Move_Nop)
            {
                m_a = m_instruction = Nop;
                m_b = InvalidInstruction;
                op_Nop(word);
                return;
            }
            emit(move, word);
            return;
        }
        if (move == Move_Nop)
        {
            // the data ALU operation alone
            m_instruction = m_a = alu;
            // Move_Nop, not InvalidInstruction, marks a parallel word whose move half is empty.
            m_b = Move_Nop;
            recordRegisters(word);
            (this->*g_opcodeFuncs[alu])(word);
            return;
        }
        // The data ALU operation with its move: one plan holds both, the
        // move reading its registers before the operation changes them.
        m_instruction = Parallel;
        // The generator called is the ALU one; the move is not dispatched by itself but reaches
        // the plan through m_b, which generate passes to planWord.
        m_a = alu;
        m_b = move;
        recordRegisters(word);
        (this->*g_opcodeFuncs[alu])(word);
    }

    // Decodes the word afresh and changes no member, so it can be asked about any address without
    // disturbing the instruction being emitted.
    uint32_t JitOps::calcCycles(const Memory& mem, uint32_t pc) const
    {
        uint32_t word = 0, ext = 0;
        mem.getOpcode(pc, word, ext);
        if (word == 0)
            return 1;
        Instruction a = InvalidInstruction, b = InvalidInstruction;
        if (!isParallelOpcode(word))
            a = m_opcodes->findNonParallelOpcodeInfo(word)->instruction;
        else
        {
            const OpcodeInfo* alu = nullptr;
            b = m_opcodes->findParallelOpcodeInfo(word, alu)->instruction;
            if (alu)
                a = alu->instruction;
        }
        const uint32_t c = dsp56k::calcCycles(a, b, word);
        // Kept within 1 to 255: a result of 0 counts as 1 and one of 300 as 255, so every
        // instruction advances the count.
        return c < 1 ? 1 : (c > 255 ? 255 : c);
    }

    // Generator for instructions that are passed over: they get an empty plan and are reported
    // only when m_reporting is set.
    void JitOps::errNotImplemented(uint32_t op)
    {
        if (m_reporting)
        {
            std::fprintf(stderr, "*** JIT errNotImplemented: opcode=$%06X\n", unsigned(op));
            std::fflush(stderr);
        }
        // The full length is taken so that an extension word is passed over together with its
        // opcode and is not decoded as an instruction of its own.
        m_opSize = Opcodes::getOpcodeLength(op, m_a, m_b);
        // no code: the block goes on after its words
        jit::Plan nothing;
        // If the writer refuses even the empty plan, the instruction is handed to the interpreter
        // path.
        if (!m_writer.writePlanned(nothing))
            m_writer.writeInterpreted();
    }

    // Returns the extension word that emit already stored and counts it in the size. Each call
    // adds one, so a generator may call it once at most for a two-word instruction.
    uint32_t JitOps::getOpWordB()
    {
        ++m_opSize;
        return m_opWordB;
    }

    uint32_t JitOps::getPeriphStartAddr() const
    {
        // The start depends on the status register of the mode the code is compiled for; without a
        // mode it is $FFFF80.
        return m_mode ? jit::peripheralStart(m_mode->sr) : 0xFFFF80;
    }
    bool JitOps::isPeriphAddress(uint32_t addr) const { return addr >= getPeriphStartAddr(); }
    // True for the addresses that plain memory does not serve. The bus range is half open, so
    // equal start and end mean no bus, and an address equal to busEnd is outside.
    bool JitOps::isCppHandledAddress(uint32_t addr) const
    {
        return isPeriphAddress(addr) || (addr >= m_busStart && addr < m_busEnd);
    }

    namespace
    {
        // One X or Y access: the external bus's range before the
        // peripherals (the bus may lie above them).
        bool routeAccess(jit::MemMove& m, uint32_t periphStart, uint32_t busStart, uint32_t busEnd)
        {
            // Only an absolute address can be sorted while compiling. Operands addressed through
            // registers, those not marked as routed and those in program memory are left as they
            // are.
            if (!m.ea.absolute || !m.routed || m.area == MemArea_P)
                return true;
            if (m.ea.value >= busStart && m.ea.value < busEnd)
            {
                // A bus access sets both marks: periph takes it off the plain memory path and bus
                // tells it apart from the on-chip peripherals. Testing this range first matters
                // where it lies above periphStart, since the test below would claim the address
                // without setting bus.
                m.bus = m.periph = true;
                return true;
            }
            // A mark already set by the planner stays; an address below the start is plain memory
            // and stays unmarked.
            if (m.periph || m.ea.value < periphStart)
                return true;
            m.periph = true;
            return true;
        }
    }

    // Reads and writes are sorted by the same ranges, those of this object's mode and bus.
    bool JitOps::readMemOrPeriph(jit::MemMove& m, bool) const
    {
        return routeAccess(m, getPeriphStartAddr(), m_busStart, m_busEnd);
    }

    bool JitOps::writeMemOrPeriph(jit::MemMove& m, bool) const
    {
        return routeAccess(m, getPeriphStartAddr(), m_busStart, m_busEnd);
    }

    bool JitOps::routeMemory(jit::Plan& p) const
    {
        return routeMemory(p, getPeriphStartAddr(), m_busStart, m_busEnd);
    }

    // Works on its arguments alone, so that a plan can be routed for a mode other than the one
    // held here. Only the operands the plan really has are looked at; the rest of p.m is not
    // touched.
    bool JitOps::routeMemory(jit::Plan& p, uint32_t periphStart, uint32_t busStart, uint32_t busEnd)
    {
        for (uint32_t i = 0; i < jit::memoryOperands(p); ++i)
            if (!routeAccess(p.m[i], periphStart, busStart, busEnd))
                return false;
        return true;
    }

    namespace
    {
        // An M register written with a constant (MOVEC #xx or #xxxx, MOVE
        // #xxxx): its value, or false for any other move.
        bool constantModifierWrite(const jit::Plan& p, uint32_t& value)
        {
            // Registers 32 to 39 are the eight M registers in the plan's numbering. This is the
            // form where the constant is part of the move itself.
            if (p.move == jit::Plan::Imm && p.dst >= 32 && p.dst < 40)
            {
                value = p.value;
                return true;
            }
            // The other form: the constant is the extension word, planned as a load whose address
            // mode is immediate, so the value sits in ea.value.
            if (p.move == jit::Plan::Mem && p.m[0].load && p.m[0].ea.immediate && p.m[0].reg >= 32 && p.m[0].reg < 40)
            {
                value = p.m[0].ea.value;
                return true;
            }
            return false;
        }

        // A multiple-wrap-around size is a power of two: w + 1 with the
        // bits of w smeared downwards equal to w.
        bool wrapSizeIsPowerOfTwo(uint32_t w)
        {
            // Each pass copies the bits down by 1, 2, 4, 8 and 16 places, until every bit below
            // the highest set one is set. 31 stays 31 and passes, as the size is 32; 20 (binary
            // 10100) becomes 31 and fails. Zero passes, for a size of 1.
            uint32_t smeared = w;
            for (uint32_t s = 1; s < 32; s <<= 1)
                smeared |= smeared >> s;
            return smeared == w;
        }
    }

    // The common path of the planned instructions: set the length, build a plan from the words,
    // route its memory operands, complete the fields that depend on this object, then offer it to
    // the writer. Whenever a step refuses, the instruction is left to the interpreter.
    void JitOps::generate()
    {
        m_opSize = Opcodes::getOpcodeLength(m_opWordA, m_a, m_b);
        jit::Plan plan;
        if (jit::planWord(m_pcCurrentOp, m_opWordA, m_opWordB, m_a, m_b, plan) && routeMemory(plan))
        {
            // said once per compilation (by the pass that reports): the
            // size is used as it is, as the core does
            uint32_t m = 0;
            // Bit 15 selects the multiple wrap-around mode and the low 14 bits hold the size less
            // one. A value of $801F gives $1F and is silent; $8014 gives $14 and is logged.
            if (m_reporting && constantModifierWrite(plan, m) && (m & 0x8000) && !wrapSizeIsPowerOfTwo(m & 0x3FFF))
                logLine("setM", 130, "Configured multiple-wrap-around mode with non power-of-two size!" + hex6(m & 0x3FFF));
            // IFcc's operation leaves the condition codes as they were,
            // IFcc.U's sets them
            if (plan.ifCondition)
                plan.ifUpdates = !noCCRUpdate;
            // a JSR in an interrupt vector turns the fast interrupt into a
            // long one
            plan.longInterrupt = plan.branch == jit::Plan::Call && m_fastInterruptMode != FastInterruptMode::None;
            // In Dynamic mode both marks are set, so the change to a long interrupt is tied to a
            // condition; in the other interrupt modes longInterrupt stands alone, and outside an
            // interrupt neither is set.
            plan.longInterruptIfFast = plan.longInterrupt && m_fastInterruptMode == FastInterruptMode::Dynamic;
            // a repeated copy goes on in the block: no jump, loop or
            // condition of its own
            const bool repeatable = plan.branch == jit::Plan::NoBranch && plan.loop == jit::Plan::NoLoop && !plan.ifCondition;
            // Outside a REP any plan may be written. Under a REP a plan that branches, loops or
            // has a condition is not even offered, and the fall through marks the instruction as
            // interpreted, which repExec checks.
            if ((repMode == 0 || repeatable) && m_writer.writePlanned(plan))
                return;
        }
        m_interpreted = true;
        m_writer.writeInterpreted();
    }

    namespace
    {
        // Keeps the plan of a repeated instruction for the REP that writes it.
        class PlanCapture final : public jit::OpsWriter
        {
        public:
            // Holds only a reference, so the plan must live longer than the capture; repExec
            // declares the two in that order.
            explicit PlanCapture(jit::Plan& out) : m_out(out) {}
            bool writePlanned(jit::Plan& plan) override
            {
                // Copied, because the plan offered is a local of the generator and is gone when it
                // returns.
                m_out = plan;
                planned = true;
                return true;
            }
            void writeInterpreted() override { planned = false; }
            // Core calls are refused: a call is not a plan that REP could repeat. coreCall then
            // marks the instruction as interpreted, and so the REP before it is not written as a
            // planned repeat.
            bool writeCoreCall(CoreCall, uint32_t, int32_t) override { return false; }
            bool writeCoreCallAt(CoreCall, uint32_t, uint32_t, uint32_t) override { return false; }
            bool planned = false;

        private:
            jit::Plan& m_out;
        };
    }

    // Writes REP and the instruction after it as one unit. A second JitOps decodes the repeated
    // instruction into a captured plan instead of code, and writeRepeat then gets that plan. If
    // the words are not available, the plan is not captured or the writer refuses, the REP goes to
    // the interpreter.
    void JitOps::repExec()
    {
        m_opSize = Opcodes::getOpcodeLength(m_opWordA, m_a, m_b);
        uint32_t word = 0, ext = 0;
        if (m_writer.repeatedWords(word, ext))
        {
            jit::Plan repeated;
            PlanCapture capture(repeated);
            // A separate object keeps the decoding of the repeated word from overwriting this
            // REP's own words, types and masks. It shares the mode and ranges, so its operands are
            // routed alike.
            JitOps copy(*m_opcodes, capture, m_mode, m_busStart, m_busEnd, m_fastInterruptMode);
            // Must be set before emit: it makes generate turn down plans that cannot be repeated
            // in place.
            copy.repMode = 1;
            // The repeated instruction follows the REP's own words; the address wraps at 24 bits,
            // so after $FFFFFF comes 0.
            copy.emit((m_pcCurrentOp + m_opSize) & 0xFFFFFF, word, ext);
            if (capture.planned && !copy.interpreted())
            {
                // On success the block goes on behind both instructions: a one-word REP with a
                // two-word instruction gives a size of 3.
                m_opSize += copy.opSize();
                if (m_writer.writeRepeat(repeated))
                    return;
            }
        }
        m_interpreted = true;
        m_writer.writeInterpreted();
    }

    void JitOps::ifExec()
    {
        (this->*g_opcodeFuncs[m_a])(m_opWordA);
        // Put back after the ALU generator has run, since the flag is a member and would otherwise
        // reach a later conditional instruction. IFcc.U relies on finding it false.
        noCCRUpdate = false;
    }

    // For instructions that run as a function of the core: sets the length, then asks the writer
    // for a call to fn with arg. cc is the condition to test first, given by the conditional
    // forms. A refused call becomes an interpreted instruction.
    void JitOps::coreCall(CoreCall fn, uint32_t arg, int32_t cc)
    {
        m_opSize = Opcodes::getOpcodeLength(m_opWordA, m_a, m_b);
        if (m_writer.writeCoreCall(fn, arg, cc))
            return;
        m_interpreted = true;
        m_writer.writeInterpreted();
    }

    // ---- the generators

#define PLANNED(name) \
    void JitOps::op_##name(uint32_t) { generate(); }
    // data ALU arithmetic, logic, shifts, multiplies, bit fields
    // (MAC, MACR, MPY, MPYR #n, MACsu and MPYsu decode with their plan)
    PLANNED(Abs) PLANNED(ADC) PLANNED(Add_SD) PLANNED(Add_xx) PLANNED(Add_xxxx) PLANNED(Addl) PLANNED(Addr)
    PLANNED(And_SD) PLANNED(And_xx) PLANNED(And_xxxx) PLANNED(Andi) PLANNED(Asl_D) PLANNED(Asl_ii)
    PLANNED(Asl_S1S2D) PLANNED(Asr_D) PLANNED(Asr_ii) PLANNED(Asr_S1S2D) PLANNED(Clb) PLANNED(Clr)
    PLANNED(Cmp_S1S2) PLANNED(Cmp_xxS2) PLANNED(Cmp_xxxxS2) PLANNED(Cmpm_S1S2) PLANNED(Cmpu_S1S2) PLANNED(Dec)
    PLANNED(Div) PLANNED(Dmac) PLANNED(Eor_SD) PLANNED(Eor_xx) PLANNED(Eor_xxxx) PLANNED(Extract_S1S2)
    PLANNED(Extract_CoS2) PLANNED(Extractu_S1S2) PLANNED(Extractu_CoS2) PLANNED(Inc) PLANNED(Insert_S1S2)
    PLANNED(Insert_CoS2) PLANNED(Lsl_D) PLANNED(Lsl_ii) PLANNED(Lsl_SD) PLANNED(Lsr_D) PLANNED(Lsr_ii)
    PLANNED(Lsr_SD) PLANNED(Mac_S1S2) PLANNED(Mac_S) PLANNED(Maci_xxxx) PLANNED(Macsu) PLANNED(Macr_S1S2)
    PLANNED(Macr_S) PLANNED(Macri_xxxx) PLANNED(Max) PLANNED(Maxm) PLANNED(Merge) PLANNED(Mpy_S1S2D)
    PLANNED(Mpy_SD) PLANNED(Mpy_su) PLANNED(Mpyi) PLANNED(Mpyr_S1S2D) PLANNED(Mpyr_SD) PLANNED(Mpyri) PLANNED(Neg)
    PLANNED(Norm) PLANNED(Normf) PLANNED(Not) PLANNED(Or_SD) PLANNED(Or_xx) PLANNED(Or_xxxx) PLANNED(Ori)
    PLANNED(Rnd) PLANNED(Rol) PLANNED(Ror) PLANNED(Sbc) PLANNED(Sub_SD) PLANNED(Sub_xx) PLANNED(Sub_xxxx)
    PLANNED(Subl) PLANNED(Subr) PLANNED(Tcc_S1D1) PLANNED(Tcc_S1D1S2D2) PLANNED(Tcc_S2D2) PLANNED(Tfr) PLANNED(Tst)
    // bit tests and changes, with their jumps and calls
    PLANNED(Bchg_ea) PLANNED(Bchg_aa) PLANNED(Bchg_pp) PLANNED(Bchg_qq) PLANNED(Bchg_D) PLANNED(Bclr_ea)
    PLANNED(Bclr_aa) PLANNED(Bclr_pp) PLANNED(Bclr_qq) PLANNED(Bclr_D) PLANNED(Bset_ea) PLANNED(Bset_aa)
    PLANNED(Bset_pp) PLANNED(Bset_qq) PLANNED(Bset_D) PLANNED(Btst_ea) PLANNED(Btst_aa) PLANNED(Btst_pp)
    PLANNED(Btst_qq) PLANNED(Btst_D) PLANNED(Brclr_ea) PLANNED(Brclr_aa) PLANNED(Brclr_pp) PLANNED(Brclr_qq)
    PLANNED(Brclr_S) PLANNED(Brset_ea) PLANNED(Brset_aa) PLANNED(Brset_pp) PLANNED(Brset_qq) PLANNED(Brset_S)
    PLANNED(Bsclr_ea) PLANNED(Bsclr_aa) PLANNED(Bsclr_pp) PLANNED(Bsclr_qq) PLANNED(Bsclr_S) PLANNED(Bsset_ea)
    PLANNED(Bsset_aa) PLANNED(Bsset_pp) PLANNED(Bsset_qq) PLANNED(Bsset_S) PLANNED(Jclr_ea) PLANNED(Jclr_aa)
    PLANNED(Jclr_pp) PLANNED(Jclr_qq) PLANNED(Jclr_S) PLANNED(Jset_ea) PLANNED(Jset_aa) PLANNED(Jset_pp)
    PLANNED(Jset_qq) PLANNED(Jset_S) PLANNED(Jsclr_ea) PLANNED(Jsclr_aa) PLANNED(Jsclr_pp) PLANNED(Jsclr_qq)
    PLANNED(Jsclr_S) PLANNED(Jsset_ea) PLANNED(Jsset_aa) PLANNED(Jsset_pp) PLANNED(Jsset_qq) PLANNED(Jsset_S)
    // moves
    PLANNED(Move_Nop) PLANNED(Move_xx) PLANNED(Mover) PLANNED(Move_ea) PLANNED(Movex_ea) PLANNED(Movex_aa)
    PLANNED(Movex_Rnxxxx) PLANNED(Movex_Rnxxx) PLANNED(Movexr_ea) PLANNED(Movexr_A) PLANNED(Movey_ea)
    PLANNED(Movey_aa) PLANNED(Movey_Rnxxxx) PLANNED(Movey_Rnxxx) PLANNED(Moveyr_ea) PLANNED(Moveyr_A)
    PLANNED(Movel_ea) PLANNED(Movel_aa) PLANNED(Movexy) PLANNED(Movec_ea) PLANNED(Movec_aa) PLANNED(Movec_S1D2)
    PLANNED(Movec_xx) PLANNED(Movem_ea) PLANNED(Movem_aa) PLANNED(Movep_ppea) PLANNED(Movep_Xqqea)
    PLANNED(Movep_Yqqea) PLANNED(Movep_eapp) PLANNED(Movep_eaqq) PLANNED(Movep_Spp) PLANNED(Movep_SXqq)
    PLANNED(Movep_SYqq) PLANNED(Lra_Rn) PLANNED(Lra_xxxx)
    // jumps, branches, calls and returns
    PLANNED(Bcc_xxxx) PLANNED(Bcc_xxx) PLANNED(Bcc_Rn) PLANNED(Bra_xxxx) PLANNED(Bra_xxx) PLANNED(Bra_Rn)
    PLANNED(BScc_xxxx) PLANNED(BScc_xxx) PLANNED(BScc_Rn) PLANNED(Bsr_xxxx) PLANNED(Bsr_xxx) PLANNED(Bsr_Rn)
    PLANNED(Jcc_xxx) PLANNED(Jcc_ea) PLANNED(Jmp_ea) PLANNED(Jmp_xxx) PLANNED(Jscc_xxx) PLANNED(Jscc_ea)
    PLANNED(Jsr_ea) PLANNED(Jsr_xxx) PLANNED(Rti) PLANNED(Rts)
    // hardware loops, repeats, address loads
    PLANNED(Do_ea) PLANNED(Do_aa) PLANNED(Do_xxx) PLANNED(Do_S) PLANNED(DoForever) PLANNED(Dor_ea) PLANNED(Dor_aa)
    PLANNED(Dor_xxx) PLANNED(Dor_S) PLANNED(DorForever) PLANNED(Enddo) PLANNED(BRKcc) PLANNED(Lua_ea) PLANNED(Lua_Rn)
    // STOP halts the DSP in the core; WAIT is planned (its call into the
    // core needs the instruction's address, which PC goes back to)
    PLANNED(Stop) PLANNED(Wait)
#undef PLANNED

    void JitOps::op_Rep_ea(uint32_t) { repExec(); }
    // The REP forms differ only in where the count comes from, so all of them share repExec.
    void JitOps::op_Rep_aa(uint32_t) { repExec(); }
    void JitOps::op_Rep_xxx(uint32_t) { repExec(); }
    void JitOps::op_Rep_S(uint32_t) { repExec(); }

    // IFcc and IFcc.U: the data ALU part under the condition
    void JitOps::op_Ifcc(uint32_t)
    {
        // Set before ifExec, because generate reads it while the ALU part is being planned and
        // turns it into plan.ifUpdates.
        noCCRUpdate = true;
        ifExec();
    }
    void JitOps::op_Ifcc_U(uint32_t) { ifExec(); }

    // Writes a default plan and leaves m_opSize as emit set it, at one word. It also serves
    // parallel words that turn out to have neither a move nor an operation.
    void JitOps::op_Nop(uint32_t)
    {
        jit::Plan nothing;
        if (!m_writer.writePlanned(nothing))
            m_writer.writeInterpreted();
    }

    void JitOps::op_Debug(uint32_t op) { coreCall(&callDSPDebug, op); }
    // The condition is in the low four bits of the word: $00030A gives condition 10.
    void JitOps::op_Debugcc(uint32_t op) { coreCall(&callDSPDebug, op, int32_t(op & 15)); }
    void JitOps::op_Trap(uint32_t op) { coreCall(&callNativeDebugBreak, op); }
    void JitOps::op_Trapcc(uint32_t op) { coreCall(&callNativeDebugBreak, op, int32_t(op & 15)); }
    void JitOps::op_Reset(uint32_t op) { coreCall(&callDSPReset, op); }
    void JitOps::op_Pflushun(uint32_t op) { coreCall(&callDSPPflushun, op); }
    void JitOps::op_Pfree(uint32_t op) { coreCall(&callDSPPfree, op); }

    // PLOCK needs an effective address worked out, so the writer gets the mode from bits 11 to 13,
    // the register from bits 8 to 10 and the extension word. $0BF081 gives mode 6 and register 0,
    // the absolute address in the extension word.
    void JitOps::op_Plock(uint32_t op)
    {
        m_opSize = Opcodes::getOpcodeLength(m_opWordA, m_a, m_b);
        if (m_writer.writeCoreCallAt(&callDSPPlock, (op >> 11) & 7, (op >> 8) & 7, m_opWordB))
            return;
        m_interpreted = true;
        m_writer.writeInterpreted();
    }

    // Handles two cases: the real ILLEGAL word $000005 becomes a core call, while any other word
    // that ends here gets an empty plan.
    void JitOps::op_Illegal(uint32_t op)
    {
        if (op == 0x000005)
        {
            coreCall(&callNativeDebugBreak, op);
            return;
        }
        // a word that matches no instruction: reported, no code
        if (m_reporting)
            logLine("op_Illegal", 687, "Undefined opcode " + hex6(op) + " at " + hex6(m_pcCurrentOp) + " runs as ILLEGAL");
        // No length can be looked up for a word that matches nothing, so it counts as one word and
        // decoding goes on at the very next one.
        m_opSize = 1;
        jit::Plan nothing;
        if (!m_writer.writePlanned(nothing))
            m_writer.writeInterpreted();
    }

    // PFLUSH and the instructions below are passed over through errNotImplemented: their words are
    // counted, and no operation is planned for them.
    void JitOps::op_Pflush(uint32_t op) { errNotImplemented(op); }
    void JitOps::op_Plockr(uint32_t op) { errNotImplemented(op); }
    void JitOps::op_Punlockr(uint32_t op) { errNotImplemented(op); }
    void JitOps::op_Vsl(uint32_t op) { errNotImplemented(op); }
    // (the core's PUNLOCK leaves the address register of its effective
    // address as it is, in every mode: nothing to run either)
    void JitOps::op_Punlock(uint32_t op) { errNotImplemented(op); }

    // By instruction type (the order of the opcode table).
    const JitOps::OpFunc g_opcodeFuncs[JitOps::OpFuncCount] = {
        &JitOps::op_Abs, &JitOps::op_ADC, &JitOps::op_Add_SD, &JitOps::op_Add_xx, &JitOps::op_Add_xxxx,
        &JitOps::op_Addl, &JitOps::op_Addr, &JitOps::op_And_SD, &JitOps::op_And_xx, &JitOps::op_And_xxxx,
        &JitOps::op_Andi, &JitOps::op_Asl_D, &JitOps::op_Asl_ii, &JitOps::op_Asl_S1S2D, &JitOps::op_Asr_D,
        &JitOps::op_Asr_ii, &JitOps::op_Asr_S1S2D, &JitOps::op_Bcc_xxxx, &JitOps::op_Bcc_xxx, &JitOps::op_Bcc_Rn,
        &JitOps::op_Bchg_ea, &JitOps::op_Bchg_aa, &JitOps::op_Bchg_pp, &JitOps::op_Bchg_qq, &JitOps::op_Bchg_D,
        &JitOps::op_Bclr_ea, &JitOps::op_Bclr_aa, &JitOps::op_Bclr_pp, &JitOps::op_Bclr_qq, &JitOps::op_Bclr_D,
        &JitOps::op_Bra_xxxx, &JitOps::op_Bra_xxx, &JitOps::op_Bra_Rn, &JitOps::op_Brclr_ea, &JitOps::op_Brclr_aa,
        &JitOps::op_Brclr_pp, &JitOps::op_Brclr_qq, &JitOps::op_Brclr_S, &JitOps::op_BRKcc, &JitOps::op_Brset_ea,
        &JitOps::op_Brset_aa, &JitOps::op_Brset_pp, &JitOps::op_Brset_qq, &JitOps::op_Brset_S, &JitOps::op_BScc_xxxx,
        &JitOps::op_BScc_xxx, &JitOps::op_BScc_Rn, &JitOps::op_Bsclr_ea, &JitOps::op_Bsclr_aa, &JitOps::op_Bsclr_pp,
        &JitOps::op_Bsclr_qq, &JitOps::op_Bsclr_S, &JitOps::op_Bset_ea, &JitOps::op_Bset_aa, &JitOps::op_Bset_pp,
        &JitOps::op_Bset_qq, &JitOps::op_Bset_D, &JitOps::op_Bsr_xxxx, &JitOps::op_Bsr_xxx, &JitOps::op_Bsr_Rn,
        &JitOps::op_Bsset_ea, &JitOps::op_Bsset_aa, &JitOps::op_Bsset_pp, &JitOps::op_Bsset_qq, &JitOps::op_Bsset_S,
        &JitOps::op_Btst_ea, &JitOps::op_Btst_aa, &JitOps::op_Btst_pp, &JitOps::op_Btst_qq, &JitOps::op_Btst_D,
        &JitOps::op_Clb, &JitOps::op_Clr, &JitOps::op_Cmp_S1S2, &JitOps::op_Cmp_xxS2, &JitOps::op_Cmp_xxxxS2,
        &JitOps::op_Cmpm_S1S2, &JitOps::op_Cmpu_S1S2, &JitOps::op_Debug, &JitOps::op_Debugcc, &JitOps::op_Dec,
        &JitOps::op_Div, &JitOps::op_Dmac, &JitOps::op_Do_ea, &JitOps::op_Do_aa, &JitOps::op_Do_xxx, &JitOps::op_Do_S,
        &JitOps::op_DoForever, &JitOps::op_Dor_ea, &JitOps::op_Dor_aa, &JitOps::op_Dor_xxx, &JitOps::op_Dor_S,
        &JitOps::op_DorForever, &JitOps::op_Enddo, &JitOps::op_Eor_SD, &JitOps::op_Eor_xx, &JitOps::op_Eor_xxxx,
        &JitOps::op_Extract_S1S2, &JitOps::op_Extract_CoS2, &JitOps::op_Extractu_S1S2, &JitOps::op_Extractu_CoS2,
        &JitOps::op_Ifcc, &JitOps::op_Ifcc_U, &JitOps::op_Illegal, &JitOps::op_Inc, &JitOps::op_Insert_S1S2,
        &JitOps::op_Insert_CoS2, &JitOps::op_Jcc_xxx, &JitOps::op_Jcc_ea, &JitOps::op_Jclr_ea, &JitOps::op_Jclr_aa,
        &JitOps::op_Jclr_pp, &JitOps::op_Jclr_qq, &JitOps::op_Jclr_S, &JitOps::op_Jmp_ea, &JitOps::op_Jmp_xxx,
        &JitOps::op_Jscc_xxx, &JitOps::op_Jscc_ea, &JitOps::op_Jsclr_ea, &JitOps::op_Jsclr_aa, &JitOps::op_Jsclr_pp,
        &JitOps::op_Jsclr_qq, &JitOps::op_Jsclr_S, &JitOps::op_Jset_ea, &JitOps::op_Jset_aa, &JitOps::op_Jset_pp,
        &JitOps::op_Jset_qq, &JitOps::op_Jset_S, &JitOps::op_Jsr_ea, &JitOps::op_Jsr_xxx, &JitOps::op_Jsset_ea,
        &JitOps::op_Jsset_aa, &JitOps::op_Jsset_pp, &JitOps::op_Jsset_qq, &JitOps::op_Jsset_S, &JitOps::op_Lra_Rn,
        &JitOps::op_Lra_xxxx, &JitOps::op_Lsl_D, &JitOps::op_Lsl_ii, &JitOps::op_Lsl_SD, &JitOps::op_Lsr_D,
        &JitOps::op_Lsr_ii, &JitOps::op_Lsr_SD, &JitOps::op_Lua_ea, &JitOps::op_Lua_Rn, &JitOps::op_Mac_S1S2,
        &JitOps::op_Mac_S, &JitOps::op_Maci_xxxx, &JitOps::op_Macsu, &JitOps::op_Macr_S1S2, &JitOps::op_Macr_S,
        &JitOps::op_Macri_xxxx, &JitOps::op_Max, &JitOps::op_Maxm, &JitOps::op_Merge, &JitOps::op_Move_Nop,
        &JitOps::op_Move_xx, &JitOps::op_Mover, &JitOps::op_Move_ea, &JitOps::op_Movex_ea, &JitOps::op_Movex_aa,
        &JitOps::op_Movex_Rnxxxx, &JitOps::op_Movex_Rnxxx, &JitOps::op_Movexr_ea, &JitOps::op_Movexr_A,
        &JitOps::op_Movey_ea, &JitOps::op_Movey_aa, &JitOps::op_Movey_Rnxxxx, &JitOps::op_Movey_Rnxxx,
        &JitOps::op_Moveyr_ea, &JitOps::op_Moveyr_A, &JitOps::op_Movel_ea, &JitOps::op_Movel_aa, &JitOps::op_Movexy,
        &JitOps::op_Movec_ea, &JitOps::op_Movec_aa, &JitOps::op_Movec_S1D2, &JitOps::op_Movec_xx, &JitOps::op_Movem_ea,
        &JitOps::op_Movem_aa, &JitOps::op_Movep_ppea, &JitOps::op_Movep_Xqqea, &JitOps::op_Movep_Yqqea,
        &JitOps::op_Movep_eapp, &JitOps::op_Movep_eaqq, &JitOps::op_Movep_Spp, &JitOps::op_Movep_SXqq,
        &JitOps::op_Movep_SYqq, &JitOps::op_Mpy_S1S2D, &JitOps::op_Mpy_SD, &JitOps::op_Mpy_su, &JitOps::op_Mpyi,
        &JitOps::op_Mpyr_S1S2D, &JitOps::op_Mpyr_SD, &JitOps::op_Mpyri, &JitOps::op_Neg, &JitOps::op_Nop,
        &JitOps::op_Norm, &JitOps::op_Normf, &JitOps::op_Not, &JitOps::op_Or_SD, &JitOps::op_Or_xx, &JitOps::op_Or_xxxx,
        &JitOps::op_Ori, &JitOps::op_Pflush, &JitOps::op_Pflushun, &JitOps::op_Pfree, &JitOps::op_Plock,
        &JitOps::op_Plockr, &JitOps::op_Punlock, &JitOps::op_Punlockr, &JitOps::op_Rep_ea, &JitOps::op_Rep_aa,
        &JitOps::op_Rep_xxx, &JitOps::op_Rep_S, &JitOps::op_Reset, &JitOps::op_Rnd, &JitOps::op_Rol, &JitOps::op_Ror,
        &JitOps::op_Rti, &JitOps::op_Rts, &JitOps::op_Sbc, &JitOps::op_Stop, &JitOps::op_Sub_SD, &JitOps::op_Sub_xx,
        &JitOps::op_Sub_xxxx, &JitOps::op_Subl, &JitOps::op_Subr, &JitOps::op_Tcc_S1D1, &JitOps::op_Tcc_S1D1S2D2,
        &JitOps::op_Tcc_S2D2, &JitOps::op_Tfr, &JitOps::op_Trap, &JitOps::op_Trapcc, &JitOps::op_Tst, &JitOps::op_Vsl,
        &JitOps::op_Wait,
    };
    static_assert(std::size(g_opcodeFuncs) == JitOps::OpFuncCount);
}
