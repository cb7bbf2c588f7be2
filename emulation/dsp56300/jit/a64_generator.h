// The AArch64 back end's code for one planned instruction: its mode and
// address checks, then the parallel move's reads, the data ALU or bit
// operation, and the move's writes, in the order the interpreter runs them
// (a data ALU operation beside a move comes before the move, which still
// reads the accumulators from before it through their shadows).
// The methods are defined by instruction group: a64_generator.cpp (the
// instruction's steps, conditions), a64_moves.cpp (registers, addresses, X, Y,
// L and P memory, peripherals), a64_alu.cpp (the data ALU), a64_ops.cpp
// (branches, bit operations, REP counts, the system stack).
// Used on the DSP thread while a block is compiled; allocates (through the
// block writer), locks nothing.
#pragma once
#include <cstdint>

#include "dsp56300/jit/a64_dsp_value.h"
#include "dsp56300/jit/a64_emitter.h"
#include "dsp56300/jit/a64_mem.h"
#include "dsp56300/jit/jit_dispatch.h"
#include "dsp56300/jit/jit_plan.h"

namespace dsp56k::jit::aarch64
{
    // Generates one planned instruction.
    class Generator
    {
    public:
        Generator(BlockEmitter& e, uint32_t pc, uint32_t next)
            : e(e), as(e.as), m_loaded(e), m_pc(pc), m_next(next), m_memory(e), m_bitValue(e)
        {
        }

        // The tests of the modes the instruction's code is written for
        // (scaling and rounding, the address registers' arithmetic);
        // each is made once per stretch of generated code.
        void checkModes(const Plan& p);
        // The scaling mode (and with rounding, the rounding mode) the block
        // is written for, tested once per stretch of code: "no scaling" and
        // the convergent rounding leave the instruction to the interpreter
        // otherwise; another mode drops the block.
        void checkScaling(bool rounding);
        // The whole instruction: its checks, the move's reads, the ALU or
        // bit operation, the move's writes.
        void run(const Plan& p);
        // REP #passes of the DIV p as one unit: every step the one before,
        // with V of the last and L of them all.
        void repeatDivide(const Plan& p, uint32_t passes);
        // The shortcut of repeatDivide for a divisor of a power of two
        // (|S| in s, a, t and v its temporaries), going on at general where
        // it does not apply and at end after it.
        void closedFormDivide(uint32_t passes, const DspValue& sr, const DspValue& d, const DspValue& s,
                              const DspValue& a, const DspValue& t, const DspValue& v, const Label& general,
                              const Label& end);

        // The PC after a branch, in a temporary of its own.
        DspValue branch(const Plan& p);
        // A jump's or branch's target into out's register (Rn plus the
        // address where given so, or Rn's effective address, Rn updated as
        // its mode says).
        void target(const Plan& p, const DspValue& out);
        void target(const Plan& p, const GpW& out) { target(p, held(out)); }
        // 1 when the condition code cc holds, in a temporary of its own.
        DspValue conditionHolds(uint32_t cc) { return condition(cc); }
        // A bit jump's or call's test run: 1 where it goes to its target.
        DspValue bitCondition(const Plan& p)
        {
            run(p);
            if (!p.bitWanted)
                as.eor(r32(m_bitValue), r32(m_bitValue), 1);
            return std::move(m_bitValue);
        }
        // The instruction called out to the peripherals.
        bool calledOut() const { return m_calledOut; }
        // It may have, on a side path that asks the block to look for
        // due services after it (BlockEmitter::leaveIfFlagged).
        bool mayLeave() const { return m_mayLeave; }
        // The count a DO read from memory or a peripheral register.
        DspValue loaded() { return std::move(m_loaded); }

        // The count of REP X:ea or Y:ea from memory; the update of the
        // address register waits for commitRepCount, after the last test
        // that may still send the REP to the interpreter.
        DspValue repCount(const Plan& p);
        void commitRepCount();
        // Calls out of the instruction leave the block's state as it
        // was (the passes of a REP all start alike).
        bool preserveState = false;
        // A register by its 6-bit code: bound to its pool register, or in
        // a temporary held for the instruction.
        DspValue registerValue(uint32_t code) { return readReg(code, true, true); }
        // A 24-bit word in a temporary of the instruction (x10 to x13, held
        // until the next instruction starts or tmpRelease, also across
        // a write-back of the whole pool); the value gives nothing back.
        DspValue instructionWord()
        {
            DspValue v(e);
            v.set(e.tmp(), DspValue::Temp24);
            return v;
        }
        // The same register's host register (held for the instruction).
        GpW registerWord(uint32_t code)
        {
            DspValue v = registerValue(code);
            return r32(v);
        }
        // A register a move reader filled (held for the instruction, or a
        // pool register), as a value that gives nothing back.
        DspValue held(const GpW& r) const
        {
            DspValue v(e);
            v.set(r, DspValue::Temp24);
            return v;
        }

        // Before a repeated access of P memory: leaves for the
        // interpreter (which runs the whole REP) unless the addresses of
        // every pass stay in plain memory. passes holds the passes after
        // the first; the address registers count linearly (checked when
        // compiling). X and Y addresses are told apart on every pass.
        void repAddressesInside(const Plan& p, const GpX& passes);

    private:
        template <typename G> friend void jit::dispatchAlu(G& g, const Plan& p);

        // ---- the steps of one instruction (a64_generator.cpp)

        // The memory operands' addresses, the moves' reads, their values.
        struct Operands
        {
            explicit Operands(BlockEmitter& e)
                : addrTemp{DspValue(e), DspValue(e)}, updatedTemp(e), movedTemp{DspValue(e), DspValue(e)}
            {
            }
            struct Addr
            {
                GpW addr, newR;
                bool update = false;
                bool deferred = false;  // the update's new Rn not yet worked out (runUpdates)
                bool late = false;      // the address not yet worked out (placeAddresses)
                bool constant = false;  // an absolute address below the plain limit:
                uint32_t value = 0;     // this one, addressed while compiling (addr unset)
                bool absent = false;    // an absolute address where memory holds no word:
                                        // reads 0, takes no write (addr unset)
            } addr[2];
            // an L move's Y half at its X half's address
            void yAtXAddress()
            {
                addr[1].addr = addr[0].addr;
                addr[1].constant = addr[0].constant;
                addr[1].value = addr[0].value;
                addr[1].absent = addr[0].absent;
            }
            // the host address the accesses of the instruction hand on
            Jitmem::MemoryRef ref;
            bool dynamic[2] = {false, false};   // told apart when running (dynamicBegin)
            // beside a data ALU operation: the addresses tested when running
            // and the update of Rn (Update, LUA) left to placeAddresses
            bool lateAddresses = false;
            // (Rn)+, (Rn)-, (Rn)+Nn, (Rn)-Nn: the new Rn left to runUpdates
            bool lateUpdates = false;
            uint32_t memCount = 0;
            GpW updated;    // the new Rn of a register update or LUA
            GpW moved[2];   // what the move writes
            // the temporaries the steps took for addr, updated and moved
            // (the move's readers hand out registers of their own): the
            // instruction's, held until it ends (or the steps' tmpRelease),
            // since they live across the data ALU's part, the calls the
            // move may make and, for a DO's count, the pool's write-back
            DspValue addrTemp[2], updatedTemp, movedTemp[2];
        };
        // slot's temporary (taken once) for a 24-bit word of the steps.
        GpW own(DspValue& slot)
        {
            if (!slot.hasReg())
                slot = instructionWord();
            return r32(slot);
        }
        // The address of memory operand i, and its register's update.
        void operandAddress(const Plan& p, uint32_t i, Operands& o);
        // o's words and addresses in x10 to x13 moved into pool temporaries
        // (held by parked), those since stepsMark given back.
        void parkAcrossAlu(Operands& o, uint32_t stepsMark, std::vector<DSPRegTemp>& parked);
        // The memory operands' count, and which addresses are told apart
        // when running.
        void classifyOperands(const Plan& p, Operands& o);
        // The addresses, and the checks that may send the instruction to
        // the interpreter, before anything changes.
        void runAddresses(const Plan& p, Operands& o);
        // The addresses runAddresses left for later, and the new Rn of an
        // Update or LUA.
        void placeAddresses(const Plan& p, Operands& o);
        void placeUpdated(const Plan& p, Operands& o);
        // The new Rn of the updates operandAddress left for later (the
        // address is Rn itself, which nothing changes before the move's
        // writes).
        void runUpdates(const Plan& p, Operands& o);
        // What the move reads, before the ALU changes anything.
        void runReads(const Plan& p, Operands& o);
        // The move's writes: address registers, memory, registers.
        void runWrites(const Plan& p, Operands& o);

        // The interpreter runs the instruction, then the block returns.
        Label side();
        // 1 when the condition code cc holds.
        DspValue condition(uint32_t cc);

        // ---- registers, addresses, memory and peripherals (a64_moves.cpp)

        // The address of mode mmm of Rn and its new Rn; modulo buffers
        // wrap, other address modes go to the interpreter.
        void address(uint32_t n, uint32_t mmm, GpW& addrOut, GpW& newR, bool& updates);
        // Rn updated by mm: (Rn)-Nn, (Rn)+Nn, (Rn)-, (Rn)+.
        void update(uint32_t n, uint32_t mm, const GpW& out);
        // out = Rn + offset in the register's arithmetic; kind 0: +1,
        // 1: +Nn, 2: -Nn, 3: -1. The code is written for the mode the
        // register had when the block was compiled (linear, a modulo
        // buffer or bit-reversed); once per stretch of generated code a check drops the
        // block when the mode changed since.
        void checkAddressMode(uint32_t n);
        void modified(uint32_t n, uint32_t kind, const GpW& out);
        // Rn plus a constant in Rn's mode, into out (a temporary), Rn unchanged.
        void displaced(uint32_t n, int32_t disp, const GpW& out);
        // A bit-reversed step, into out: Rn's 24 bits reversed to the top
        // of the word (the bits above them fall out), so that the carry
        // runs from the address's top bit down and leaves at bit 31; `by`
        // (reversed to the top as well) added there, or taken away when
        // down, and the sum reversed back. Without `by`, a step of one
        // either way: the top bit flips.
        void reversedStep(const GpW& out, const GpW& r, const GpW* by, bool down);
        // Words outside plain memory (peripherals, folded external
        // memory) go to the interpreter.
        void checkAddress(const GpW& addr, EMemArea area, bool routed);

        // A register by its 6-bit code, as the interpreter's moves read it:
        // in sixteen-bit arithmetic the data ALU registers through their
        // sixteen-bit views (busView false: as held, for the data ALU's
        // own sources).
        // The word: R0-R7 and N0-N7 their pool registers, the others in a
        // temporary of the value's own (a general one given back with the
        // value). With forInstruction, always in one of the instruction's
        // temporaries (held until it ends, for a register that holds the
        // word past the value).
        DspValue readReg(uint32_t code, bool busView = true, bool forInstruction = false);
        // busView false: X0 to Y1, A and B take v as without the
        // sixteen-bit mode (the immediate of MOVE #xx, a fraction already).
        // A value that is the very register written (R0-R7, N0-N7) is
        // only marked written.
        void writeReg(uint32_t code, DspValue& v, bool busView = true);
        void writeReg(uint32_t code, const GpW& v, bool busView = true);
        // An accumulator's middle word (and with lo its low word), shifted
        // for the scaling mode the block is written for and limited to the
        // largest value of the sign when it does not fit; L then set. S is
        // set when the two bits below the moved data's top differ (the data
        // grew). In sixteen-bit arithmetic the words' sixteen bits, limited
        // to sixteen.
        void readLimited(const GpX& acc, const GpW& hi, const GpW* lo);
        // EXTRACT, EXTRACTU and INSERT in sixteen-bit arithmetic: a call
        // of the core's handler.
        void bitFieldCall(const Plan& p);
        // A register pair by its LLL code: A10, B10, X, Y, A, B (limited
        // to 48 bits), AB, BA.
        void readLLL(uint32_t lll, GpW& hi, GpW& lo);
        void writeLLL(uint32_t lll, const GpW& hi, const GpW& lo);
        void store(EMemArea area, const GpW& addr, const GpW& v);

        // A peripheral register through the core, which sees the
        // register file and the counters as before this instruction.
        GpW peripheralRead(const MemMove& m);
        // The core's read of m's register called with its arguments (the
        // DSP, the area, the address, the instruction): the word in w0.
        void callPeripheralRead(const MemMove& m);
        // Through the core, which drops the code compiled from the word.
        void programWrite(const GpW& addr, const GpW& v);
        void peripheralWrite(const MemMove& m, const GpW& v);
        // What read() gives of d into t, or what write() does with v (its
        // 24 bits); s, and a temporary of their own, scratch.
        void directRead(const DirectRegister& d, const GpW& t);
        void directWrite(const DirectRegister& d, const GpW& v, const GpW& s);

        // A run-time X or Y address: plain memory below the smaller of
        // the area's plain words and (where the core routes the move) the
        // peripheral start of the block's mode and the external bus,
        // tested in line. Beyond, on a side path: the external bus, a
        // peripheral register (from $FFFF80, or $FF80 in the sixteen-bit
        // mode) for a routed move, plain memory up to the area's end, or
        // a word the core reads and writes itself (memory beyond the
        // area, folded external memory). Both paths end with the same
        // registers.
        struct Dynamic
        {
            Label cold, mem, join;
            GpW addr;
            uint32_t limit = 0;
            MemMove m;
        };
        Dynamic dynamicBegin(const MemMove& m, const GpW& addr);
        // The side path's choice: to mem, to periph, to external (the
        // external bus), or falls through to the core's memory.
        static void dynamicClassify(BlockEmitter& e, const Dynamic& d, const Label& periph, const Label& external);
        GpW dynamicLoad(const MemMove& m, const GpW& addr) { return dynamicAccess(m, addr, nullptr); }
        void dynamicStore(const MemMove& m, const GpW& addr, const GpW& v) { dynamicAccess(m, addr, &v); }
        // A load (value null; the word is returned in a temporary) or a
        // store of value.
        GpW dynamicAccess(const MemMove& m, const GpW& addr, const GpW* value);
        // On a side path that called out: asks the block to look for due
        // services after the instruction.
        static void flagLeave(BlockEmitter& e);

        // ---- bit operations and the system stack (a64_ops.cpp)

        // C the bit as it was; v changed as the operation says.
        // The tested bit is kept in m_bitValue.
        void bitOperation(const Plan& p, const DspValue& v);
        // The system stack entry SP points at, in a temporary of the
        // instruction.
        GpX stackEntry();
        void storeStackEntry(const GpX& entry);
        // SP and SC one up or down, in temporaries.
        void stepStack(bool up);

        // ---- the data ALU (a64_alu.cpp)

        // The SR bits N, Z, U and E.
        static constexpr uint32_t nzue = 0x3C;

        // The ALU operation of the plan, on D (dp: P_A or P_B).
        void alu(const Plan& p);
        // A data ALU operation beside a move (not one writing D): the ALU
        // first, writing an accumulator the move reads into its shadow,
        // then the move's reads and writes, which see the registers as
        // they were, then the shadows into the accumulators. False (and
        // nothing written) for any other instruction.
        bool aluThenMove(const Plan& p, Operands& o);
        // Whether aluThenMove writes p.
        static bool aluBesideMove(const Plan& p);
        // MPY and MAC of the plan's factors (immediate, unsigned, DMAC)
        void aluMultiplyFactors(const Plan& p, uint32_t dp);
        // CMPU: the 48 bits of D against those of S, unsigned
        void aluCompareUnsigned(const Plan& p, uint32_t dp);
        void aluMultiply(const Plan& p, uint32_t dp);
        void aluAddSubtract(const Plan& p, uint32_t dp);
        void aluTest(const Plan& p, uint32_t dp);
        void aluCompareMagnitude(const Plan& p, uint32_t dp);
        void aluScaled(const Plan& p, uint32_t dp);
        void aluMax(const Plan& p, uint32_t dp);
        void aluNormalise(const Plan& p, uint32_t dp);
        void aluNormaliseFast(const Plan& p, uint32_t dp);
        void aluCountLeadingBits(const Plan& p, uint32_t dp);
        void aluMerge(const Plan& p, uint32_t dp);
        void aluExtract(const Plan& p, uint32_t dp);
        void aluInsert(const Plan& p, uint32_t dp);
        void aluTransfer(const Plan& p, uint32_t dp);
        void aluClear(const Plan& p, uint32_t dp);
        void aluLogic(const Plan& p, uint32_t dp);
        void aluShiftLeft(const Plan& p, uint32_t dp);
        void aluShiftRight(const Plan& p, uint32_t dp);
        void aluRound(const Plan& p, uint32_t dp);
        void aluTransferIf(const Plan& p, uint32_t dp);
        void aluAbsNegate(const Plan& p, uint32_t dp);
        void aluDivide(const Plan& p, uint32_t dp);
        // LSL and LSR (by 1, #n or a register), ROL, ROR and NOT of A1 or B1
        void aluLogicalShift(const Plan& p, uint32_t dp);
        // ASL and ASR by the low six bits of a register
        void aluShiftByRegister(const Plan& p, uint32_t dp);
        // ANDI and ORI on MR, CCR or OMR's two bytes
        void aluControlLogic(const Plan& p);

        // ADD, SUB, CMP and TFR sources as the interpreter reads them.
        DspValue accSource(const Plan& p);
        // 24-bit operand of the logic instructions.
        DspValue logicSource(const Plan& p);
        // SR without the bits of clear, then N, U, E and Z of r (no
        // scaling), V and L from v when given, C from c when given; left
        // pending until something reads them.
        void setFlags(const DspValue& r, uint32_t clear, const DspValue* c, const DspValue* v);
        void smOnly(const DspValue& v);
        // The flags of the 24-bit logic results, left pending: V cleared,
        // N and Z of the result, C from c when given.
        void setLogicFlags(const DspValue& r, const DspValue* c);
        // d rounded to nearest at the kept bit of the block's scaling mode
        // (bit 32 with no scaling): a tie to even (convergent), up (two's
        // complement), or either as SR's RM says when it runs (k scratch).
        enum class Rounding { Convergent, TwosComplement, WhenRun };
        void round(const DspValue& d, const DspValue& k, Rounding how);
        // The rounding of the multiplies, the mode the block is written for.
        Rounding roundingWritten() const;
        // The width (bits 12 to 17) and offset (bits 0 to 5) of a bit
        // field's control word from a register.
        void fieldControl(const Plan& p, const DspValue& width, const DspValue& offset);
        // EXTRACT, EXTRACTU: the field of S's 56 bits into D, sign-extended
        // or not; 0 for a width of 0 or above 56 or an offset above 55.
        void extractByRegister(const Plan& p, const DspValue& s, const DspValue& d);
        // INSERT: the low bits of s into D's 56 bits at the field (bits
        // of the field above the 56 fall away: an offset above 55 leaves
        // D as it was).
        void insertByRegister(const Plan& p, const DspValue& s, const DspValue& d);
        // ADC and SBC: X or Y with C added or taken away as one unit of the lowest bit.
        void addWithCarry(const Plan& p);

        BlockEmitter& e;
        JitEmitter& as;
        bool m_calledOut = false;
        bool m_mayLeave = false;
        DspValue m_loaded;
        GpW m_countR;
        uint32_t m_countN = 0;
        bool m_countUpdates = false;
        uint32_t m_pc, m_next;
        Jitmem m_memory;
        DspValue m_bitValue; // the tested bit of a bit operation
    };
}
