// The generator of one instruction: JitOps decodes an instruction's words
// through the core's opcode tables, records the registers it reads and writes
// and calls its generator from a table indexed by instruction type. Each
// generator plans its instruction and hands the plan to the host's block
// writer (an OpsWriter), or, for the instructions the compiler leaves to the
// core, has the writer call into the DSP core; the instructions without a
// translation generate nothing. Also the peripheral-address predicates of the
// block's mode, and the core entry points generated code calls.
// Used on the DSP thread while a block is compiled (the entry points while it
// runs); allocates (the plan's block writer may), locks nothing.
#pragma once
#include <cstdint>

#include "dsp56300/dsp.h"
#include "dsp56300/opcodes.h"
#include "dsp56300/instruction_analysis.h"
#include "dsp56300/jit/jit_plan.h"

namespace dsp56k
{
    // Entry points of the core that generated code calls: the DSP object
    // and one word (the opcode word, PLOCK's effective address).
    void callDSPDebug(DSP* dsp, uint32_t op);
    void callDSPReset(DSP* dsp, uint32_t op);
    void callDSPPflushun(DSP* dsp, uint32_t op);
    void callDSPPfree(DSP* dsp, uint32_t op);
    void callDSPPlock(DSP* dsp, uint32_t address);
    // An empty hook in which a host debugger break can be placed (TRAP,
    // TRAPcc, ILLEGAL).
    void callNativeDebugBreak(DSP* dsp, uint32_t op);

    using CoreCall = void (*)(DSP*, uint32_t);

    // Loops polling a flag of a serial interface's status register (the
    // ESAI's of a 56362, an ESSI's of a 56303) and branching back to
    // themselves: generated code calls a skip before each poll, which moves
    // the DSP's instruction and cycle counters on to the next frame sync
    // of the interface's clock where the flag does not yet have the awaited
    // value, so that the loop costs one pass per frame.
    using SpinSkip = void (*)(DSP*);
    // Adds n to the DSP's instruction and cycle counters.
    void skipToFrameSync(DSP* dsp, uint32_t n);
    template <bool WaitForSet, uint32_t Bit> void callDspSkipToEsaiSlot(DSP* dsp);
    template <bool WaitForSet, uint32_t Essi, uint32_t Bit> void callDspSkipToEssiSlot(DSP* dsp);
    // The skip for a loop polling bit of X:address until it is set
    // (waitForSet) or clear; null where dsp's peripherals have no such
    // status register or flag.
    SpinSkip serialStatusSpin(DSP& dsp, uint32_t address, uint32_t bit, bool waitForSet);
    // The skip for BTST on area:address (the address as the instruction
    // names it; below $10000 from periphStart up, the peripheral's) at pc,
    // len words long: where the instruction after it branches back to it on
    // the carry (Bcc, Jcc to an absolute address; CC waits for the bit set,
    // CS for it clear); else null.
    SpinSkip btstSerialStatusSpin(DSP& dsp, EMemArea area, uint32_t address, uint32_t bit, uint32_t pc, uint32_t len,
                                  uint32_t periphStart);
    // The skip to call before the instruction of inst at pc (word, its
    // extension word ext, len words): BTST on a qq address or an absolute
    // one, and BRCLR, BRSET, JCLR and JSET on a qq address branching to
    // themselves; null for every other instruction.
    SpinSkip btstSerialStatusSpinloop(DSP& dsp, Instruction inst, uint32_t pc, uint32_t len, uint32_t word, uint32_t ext,
                                      uint32_t periphStart);

    namespace jit
    {
        // What a host's block writer does for the generator of one
        // instruction. The writer knows the instruction's place in the
        // block (address, length, cycles, whether it is the last).
        class OpsWriter
        {
        public:
            virtual ~OpsWriter() = default;
            // Writes the planned instruction (its accesses routed as the
            // back end reaches them); false where the back end has no code
            // for it in the DSP's present modes.
            virtual bool writePlanned(Plan& plan) = 0;
            // The instruction through the interpreter's step.
            virtual void writeInterpreted() = 0;
            // fn(dsp, arg) with every cached register stored first; only
            // when the condition cc (0-15) holds where cc >= 0. False where
            // the back end writes no code (the interpreter then runs it).
            virtual bool writeCoreCall(CoreCall fn, uint32_t arg, int32_t cc) = 0;
            // fn(dsp, effective address) of the MMM and RRR fields, the
            // address register updated as the mode says (the address an
            // immediate where it is absolute). False as above.
            virtual bool writeCoreCallAt(CoreCall fn, uint32_t mmm, uint32_t rrr, uint32_t ext) = 0;
            // The words of the instruction a REP repeats, where the block
            // writes the two together; false where the interpreter runs them.
            virtual bool repeatedWords(uint32_t& word, uint32_t& ext)
            {
                (void)word;
                (void)ext;
                return false;
            }
            // Writes the REP, its repeated instruction planned as repeated;
            // false where the back end has no code for it.
            virtual bool writeRepeat(Plan& repeated)
            {
                (void)repeated;
                return false;
            }
        };
    }

    class JitOps
    {
    public:
        // How a block's subroutine calls treat a fast interrupt: None, an
        // ordinary call; Static, the block runs as a fast interrupt (an
        // interrupt vector's), a call enters a long interrupt; Dynamic, the
        // call reads the processing mode when it runs and enters a long
        // interrupt only in a fast one.
        enum class FastInterruptMode : uint32_t { None = 0, Dynamic = 1, Static = 2 };
        // The mode of a block at blockStart: vector, an interrupt vector's
        // block; dynamic, JitConfig::dynamicFastInterrupts, which also gives
        // the blocks of the vector table's addresses run in the program's
        // flow the run-time test (without it they are None: the program's
        // flow never runs as a fast interrupt).
        static FastInterruptMode fastInterruptModeFor(uint32_t blockStart, bool vector, bool dynamic)
        {
            if (dynamic && (vector || blockStart < 0x100))
                return FastInterruptMode::Dynamic;
            return vector ? FastInterruptMode::Static : FastInterruptMode::None;
        }
        enum ResultFlags : uint32_t { ResultNone = 0, ResultWritePMem = 1, ResultWriteLC = 2, ResultWriteLA = 4 };

        // (mode: the DSP mode the block is written for, null where it has
        // none; busStart and busEnd the external bus's X and Y range)
        JitOps(const Opcodes& opcodes, jit::OpsWriter& writer, const DspRegs* mode, uint32_t busStart, uint32_t busEnd,
               FastInterruptMode fastInterruptMode = FastInterruptMode::None);

        // Generates the instruction at pc of the word and its extension word.
        void emit(uint32_t pc, uint32_t word, uint32_t ext);
        // The same with the words read from memory.
        void emit(const Memory& mem, uint32_t pc);
        // An already decoded non-parallel instruction, or a parallel one
        // (its move type and ALU type, InvalidInstruction for none).
        void emit(Instruction inst, uint32_t word);
        void emit(Instruction move, Instruction alu, uint32_t word);

        // Cycles of the instruction at pc.
        uint32_t calcCycles(const Memory& mem, uint32_t pc) const;

        // The line on the standard error stream for an instruction without a
        // translation; its words counted, no code.
        void errNotImplemented(uint32_t op);
        // The extension word, counted into the instruction's length.
        uint32_t getOpWordB();

        uint32_t getPeriphStartAddr() const;
        bool isPeriphAddress(uint32_t addr) const;
        bool isCppHandledAddress(uint32_t addr) const;

        // Where a planned X or Y read (readMemOrPeriph) or write
        // (writeMemOrPeriph) m goes, for both hosts' block writers: a routed
        // access at an absolute address in the external bus's range is a
        // call to the bus (m.bus and m.periph set), one at or above the
        // peripheral start of the block's mode a call to the peripherals
        // (m.periph), any other absolute address plain memory. An access
        // through an address register is told apart when it runs, against
        // the same peripheral start and bus range (the back ends' address
        // checks). bitOperation: m is the operand of a bit operation (routed
        // as any other access).
        bool readMemOrPeriph(jit::MemMove& m, bool bitOperation = false) const;
        bool writeMemOrPeriph(jit::MemMove& m, bool bitOperation = false) const;
        // The two for every memory operand of p (a read-modify-write as a
        // read); false where the interpreter is to run p.
        bool routeMemory(jit::Plan& p) const;
        // The same rule where no generator is at hand (the block scan
        // deciding which REPs repeat a generated instruction), for the
        // peripheral start periphStart and the bus range [busStart, busEnd).
        static bool routeMemory(jit::Plan& p, uint32_t periphStart, uint32_t busStart, uint32_t busEnd);

        uint32_t pcCurrentOp() const { return m_pcCurrentOp; }
        uint32_t opWordA() const { return m_opWordA; }
        uint32_t opWordB() const { return m_opWordB; }
        uint32_t opSize() const { return m_opSize; }
        Instruction instruction() const { return m_instruction; }
        uint32_t resultFlags() const { return m_resultFlags; }
        RegisterMask writtenRegs() const { return m_writtenRegs; }
        RegisterMask readRegs() const { return m_readRegs; }
        // The instruction was left to the interpreter.
        bool interpreted() const { return m_interpreted; }
        // The diagnostics of instructions without a translation and of words
        // matching none are written (by the one pass over a block that
        // reports them, once per compilation); off by default.
        void setReporting(bool on) { m_reporting = on; }

        // Which copy of a repeated instruction is generated: 0 none, 1 the
        // first, 2 the second and looping ones, 3 the last. Every copy is
        // written from the plan of the first: a plan is the same for all.
        uint32_t repMode = 0;
        // Never set: a loop's end is not written ahead of a jump or call
        // ending its body (the loop goes round or ends after it, where it
        // lands at the address after the body, and a call there pushes that
        // address), so every call pushes the address after it.
        bool loopEndBeforeBranch = false;
        bool noCCRUpdate = false;           // an IFcc's data ALU part: CCR left alone

        // The generators, one per instruction type.
#define ROW(name, mn, pat, syn, ext, flags) void op_##name(uint32_t op);
#include "dsp56300/opcode_rows.inc"
#undef ROW

        using OpFunc = void (JitOps::*)(uint32_t);
        // Entries for every instruction type but ResolveCache and Parallel.
        static constexpr uint32_t OpFuncCount = ResolveCache;

    private:
        // The instruction of the decoded words planned and written; left to
        // the interpreter where nothing plans it or the writer has no code.
        void generate();
        // fn called by the writer (under cc where cc >= 0), else interpreted.
        void coreCall(CoreCall fn, uint32_t arg, int32_t cc = -1);
        // REP (any count form): the instruction after it generated through
        // the dispatcher as a repeated copy, and the two written together;
        // both left to the interpreter otherwise.
        void repExec();
        // IFcc and IFcc.U: the data ALU part's generator, planned to run
        // under the condition (noCCRUpdate set for IFcc).
        void ifExec();
        void recordRegisters(uint32_t word);

        const Opcodes* m_opcodes;
        jit::OpsWriter& m_writer;
        const DspRegs* m_mode;
        uint32_t m_busStart, m_busEnd;
        uint32_t m_ccrRead = 0, m_ccrWritten = 0;
        uint32_t m_pcCurrentOp = 0;
        uint32_t m_opWordA = 0, m_opWordB = 0;
        uint32_t m_opSize = 0;
        Instruction m_instruction = InstructionCount;
        uint32_t m_resultFlags = ResultNone;
        RegisterMask m_writtenRegs{}, m_readRegs{};
        FastInterruptMode m_fastInterruptMode;
        // The word's types as the plans take them: the data ALU part (or the
        // only instruction) and the move part.
        Instruction m_a = InvalidInstruction, m_b = InvalidInstruction;
        bool m_interpreted = false;
        bool m_reporting = false;
    };

    // The generator of each instruction type 0 to 235.
    extern const JitOps::OpFunc g_opcodeFuncs[JitOps::OpFuncCount];
}
