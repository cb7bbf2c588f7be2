// The x86-64 back end's code for one planned instruction: its mode and
// address checks, then the parallel move's reads, its address register and
// memory writes (which the data ALU does not read), the data ALU or bit
// operation, and the move's register writes. covers() says
// which plans it has code for; the others go to the interpreter. The methods
// are defined by instruction group: x64_generator.cpp (the instruction's
// steps, conditions and branches, what is covered), x64_moves.cpp (registers,
// addresses, X, Y and P memory, peripherals), x64_alu.cpp (the data ALU).
// Used on the DSP thread while a block is compiled; allocates (through the
// block writer), locks nothing.
#pragma once
#include <cstdint>

#include "dsp56300/jit/jit_dispatch.h"
#include "dsp56300/jit/jit_plan.h"
#include "dsp56300/jit/x64_emitter.h"
#include "dsp56300/jit/x64_mem.h"

namespace dsp56k::jit::x64
{
    // Whether the x86-64 back end generates the planned instruction (the
    // rest runs on the interpreter).
    bool covers(const Plan& p);
    // Whether it reads a control register (LC and SR change while a REP
    // repeats it, which the generated passes do not keep).
    bool readsControl(const Plan& p);

    class Generator
    {
    public:
        Generator(BlockEmitter& e, uint32_t pc, uint32_t next) : e(e), as(e.as), m_pc(pc), m_next(next), m_memory(e) {}

        // The whole instruction: its checks, the move's reads, the ALU
        // operation, the move's writes.
        void run(const Plan& p);
        // REP #passes of the DIV p as one unit: every
        // step the one before, with V of the last and L of them all.
        void repeatDivide(const Plan& p, uint32_t passes);
        // The shortcut of repeatDivide for a divisor of a power of two
        // (|S| in s, cx rcx), going on at general where it does not apply
        // and at end after it.
        void closedFormDivide(uint32_t passes, const Gp& sr, const Gp& d, const Gp& s, const Gp& cx, const Gp& t,
                              const Gp& u, const Label& general, const Label& end);
        // The PC after a jump or branch, in a temporary; onCondition sees
        // a conditional jump's condition (1 when it holds) before.
        Gp branch(const Plan& p, const std::function<void(const Gp&)>& onCondition = nullptr);
        // A register by its 6-bit code, in a temporary.
        Gp registerValue(uint32_t code) { return readReg(code); }
        // 1 when the condition code cc holds, in a temporary.
        Gp conditionHolds(uint32_t cc) { return condition(cc); }
        // A bit jump's or call's test run: 1 where it goes to its target.
        Gp bitCondition(const Plan& p)
        {
            run(p);
            if (!p.bitWanted)
                as.xor_(m_bitValue, 1);
            return m_bitValue;
        }
        // A jump's or branch's target into pcReg (Rn plus the address where
        // given so, or Rn's effective address, Rn updated as its mode says).
        void target(const Plan& p, const Gp& pcReg);
        // The count DO X/Y:ea read from memory, after run().
        Gp loaded() const { return m_loaded; }
        // The instruction called out to the peripherals or wrote program
        // memory (the block looks for due services and changed code after it).
        bool calledOut() const { return m_calledOut; }
        // It may have, on a side path that asks the block to look for due
        // services after it (BlockEmitter::leaveIfFlagged).
        bool mayLeave() const { return m_mayLeave; }

        // The tests of the modes the code is written for (no scaling,
        // the address registers' arithmetic), once per stretch of
        // generated code.
        void checkModes(const Plan& p);
        // The same tests where a hardware loop's head takes them as done:
        // the address modes of the registers marked, the scaling (and
        // rounding) modes.
        // The scaling mode (and with rounding, the rounding mode) the block
        // is written for, tested once per stretch of code: "no scaling" and
        // the convergent rounding leave the instruction to the interpreter
        // otherwise; another mode drops the block.
        void checkScaling(bool rounding);
        // Compares SR's scaling (and, with rounding, its rounding) mode with
        // the one the block was written for, leaving "not equal" where they
        // differ; the modes written for (0: a plain test of the bits).
        uint32_t compareModes(bool rounding);
        // The head's tests go on at other where they fail: the block
        // written again after its first copy, where nothing is known of
        // them (the registers the head loaded as the register file holds them).
        void checkLoopHeadModes(const bool (&addressModes)[8], bool scaling, bool rounding, const Label& other);
        // The address registers the head takes as below their limits,
        // tested.
        void checkLoopHeadAddresses(const uint32_t (&below)[8], const Label& other);
        // LA that of the loop the block was written for.
        void checkLoopHeadEnd(uint32_t la, const Label& other);
        // No hardware loop ends between the block's start and end: LF
        // clear or LA outside.
        void checkLoopHeadNoLoop(uint32_t end, const Label& other);
        // The count of REP X:ea or Y:ea from memory; the update of the
        // address register waits for commitRepCount, after the last test
        // that may still send the REP to the interpreter.
        Gp repCount(const Plan& p);
        void commitRepCount();
        // Before a repeated access of P memory: leaves for the
        // interpreter (which runs the whole REP) unless the addresses of
        // every pass stay in plain memory. passes holds the passes after
        // the first; the address registers count linearly (checked when
        // compiling). X and Y addresses are told apart on every pass.
        void repAddressesInside(const Plan& p, const Gp& passes);
        // The address registers of a repeated X or Y access that step by
        // one round a modulo buffer lying whole in plain memory where the
        // register points into it: below[n] the limit of plain memory to
        // test Rn against once for all passes (their modes tested and the
        // registers in the pool, before the caller's test parts the
        // paths); false where there is none, or where the block's
        // repeatsTestedOnceOnly is set: then tested here, the interpreter
        // running the instruction where one points elsewhere.
        bool repAddressesOnce(const Plan& p, uint32_t (&below)[8]);
        // Calls out of the instruction leave the block's state as it was
        // (the passes of a REP all start alike).
        bool preserveState = false;
        // The instruction is repeated (REP).
        bool repeated = false;

    private:
        template <typename G> friend void jit::dispatchAlu(G& g, const Plan& p);

        // ---- the steps of one instruction (x64_generator.cpp)

        struct Operands
        {
            struct Addr
            {
                Gp addr;
                bool update = false;        // Rn changes after the access,
                bool preDecrement = false;  // to the address, or
                uint32_t kind = 0;          // by this kind of modified()
                int reg = -1;               // the address is Rn itself
                bool constant = false;      // an absolute address below the plain limit:
                uint32_t value = 0;         // this one, addressed while compiling (addr unset)
                bool absent = false;        // an absolute address where memory holds no word:
                                            // reads 0, takes no write (addr unset)
            } addr[2];
            // the host address the accesses of the instruction hand on
            Jitmem::MemoryRef ref;
            bool dynamic[2] = {false, false};   // told apart when running (dynamicAccess)
            uint32_t memCount = 0;
            Gp moved[2];    // what the move writes
            bool clean[2] = {false, false}; // a word read from plain memory (24 bits)
        };
        void runAddresses(const Plan& p, Operands& o);
        void runReads(const Plan& p, Operands& o);
        // Address register updates and memory writes; then the values the
        // move writes to registers kept in the temporaries from mark on.
        void runStores(const Plan& p, Operands& o, uint32_t mark);
        // The address registers the accesses update, in place.
        void updateAddresses(const Plan& p, const Operands& o);
        // A bit test or change of v: C (or, for a jump on the bit,
        // m_bitValue) the bit as it was.
        void bitOperation(const Plan& p, const Gp& v);
        void runWrites(const Plan& p, Operands& o);
        // The interpreter runs the instruction, then the block returns.
        Label side() { return e.sideExit(m_pc, m_next); }
        // 1 when the condition code cc holds, in a temporary.
        Gp condition(uint32_t cc);

        // ---- registers, addresses and memory (x64_moves.cpp)

        // out = Rn + offset in the register's arithmetic; kind 0: +1,
        // 1: +Nn, 2: -Nn, 3: -1 (out may be Rn's pool register). The code is written for the mode the
        // register had when the block was compiled (linear, a modulo
        // buffer or bit-reversed; addressModesKnown sends the others to the
        // interpreter).
        void modified(uint32_t n, uint32_t kind, const Gp& out);
        // v's low 24 bits in reverse order (the bits above fall out).
        void reverse24(const Gp& v);
        // out (24 bits) stepped by amount (a register or a constant, both
        // already reversed) with the carry running from the top bit down:
        // reversed, added or taken away, reversed back.
        void reversedStep(const Gp& out, bool subtract, const asmjit::Operand& amount);
        // Rn plus a constant in Rn's mode, into out (a temporary), Rn unchanged.
        void displaced(uint32_t n, int32_t disp, const Gp& out);
        // out moved back into Rn's modulo buffer, whose lowest address is in
        // base (base is clobbered): once up when below it (if it can be),
        // once down when above its top; ends by binding done.
        void wrapModulo(uint32_t n, const Gp& out, const Gp& base, int32_t mod, bool below, const Label& done);
        // Once per stretch of generated code: the block is dropped when
        // Rn's mode changed since it was written.
        void checkAddressMode(uint32_t n);
        // Words outside plain memory go to the interpreter. n: the
        // address register addr is (-1: a temporary), whose test is left
        // out where it is known to point below the limit, and known after.
        void checkAddress(const Gp& addr, EMemArea area, bool routed, int n = -1);
        // Whether Rn stepped by kind (see modified) stays inside its
        // modulo buffer, and so below a limit that is a multiple of the
        // buffer's power of two.
        bool staysBelow(uint32_t n, uint32_t kind, uint32_t limit) const;
        // A register by its 6-bit code, in a temporary (24 bits), as the
        // interpreter's moves read and write it: in sixteen-bit arithmetic
        // the data ALU registers through their sixteen-bit views (busView
        // false: as held, for the data ALU's own sources).
        Gp readReg(uint32_t code, bool busView = true);
        // clean: v holds 24 bits only (read from plain memory). busView
        // false: X0 to Y1, A and B take v as without the sixteen-bit mode
        // (the immediate of MOVE #xx, a fraction already).
        void writeReg(uint32_t code, const Gp& v, bool clean = false, bool busView = true);
        // An accumulator's middle word, shifted for the scaling mode the
        // block is written for and limited to the largest value of its
        // sign when it does not fit (L then set); S set when the two bits
        // below the moved data's top differ. In sixteen-bit arithmetic the
        // word's sixteen bits (and lo's), limited to sixteen.
        void readLimited(const Gp& acc, const Gp& hi, const Gp* lo = nullptr);
        // v (a 24-bit bus word) as the sixteen-bit view holds it: its
        // bits 15-0 in bits 23-8, in a temporary (v itself when it is one).
        Gp busToView(const Gp& v);
        // The accumulator acc from the bus word v in sixteen-bit
        // arithmetic: its sixteen bits in A1's bits 23-8, the sign above,
        // zeros below.
        void accFromBus16(const Gp& acc, const Gp& v);
        // A register pair by its LLL code: A10, B10, X, Y, A, B (limited
        // to 48 bits), AB, BA.
        void readLLL(uint32_t lll, Gp& hi, Gp& lo);
        void writeLLL(uint32_t lll, const Gp& hi, const Gp& lo);
        // X or Y memory's word at addr through the area's address in a
        // pool register, or the other area's at their distance; false
        // when neither is there.
        bool pooledWord(EMemArea area, const Gp& addr, Mem& word);
        Gp load(EMemArea area, const Gp& addr);
        void store(EMemArea area, const Gp& addr, const Gp& v);
        // A peripheral register through the core, which sees the register
        // file and the counters as before this instruction.
        Gp peripheralRead(const MemMove& m);
        void peripheralWrite(const MemMove& m, const Gp& v);
        // What read() gives of d into t, or what write() does with v (24
        // bits); s, s1 and s2 scratch.
        void directRead(const DirectRegister& d, const Gp& t, const Gp& s);
        void directWrite(const DirectRegister& d, const Gp& v, const Gp& s1, const Gp& s2);
        // Through the core, which drops the code compiled from the word.
        void programWrite(const Gp& addr, const Gp& v);
        // A run-time X or Y address: plain memory below the smaller of the
        // area's plain words and (where the core routes the move) the
        // peripheral start of the block's mode and the external bus,
        // tested in line. Beyond, on a side path: the external bus, a
        // peripheral register (from $FFFF80, or $FF80 in the sixteen-bit
        // mode) for a routed move, plain memory up to the area's end, or a word the core
        // reads and writes itself (memory beyond the area, folded external
        // memory). A load (value null; the word is returned in a
        // temporary) or a store of value.
        // n: the address register addr is (-1: a temporary); where it is
        // known to point below the limit, only the access in line.
        Gp dynamicAccess(const MemMove& m, const Gp& addr, const Gp* value, int n = -1);
        // Whether memory operand i of p has its address told apart when running.
        static bool dynamicOperand(const Plan& p, uint32_t i);
        // The access of operand i: dynamic, or plain memory checked before.
        Gp loadOperand(const Plan& p, Operands& o, uint32_t i);
        void storeOperand(const Plan& p, Operands& o, uint32_t i, const Gp& v);
        // The system stack entry SP points at, in a temporary (64 bits).
        Gp stackEntry();
        void storeStackEntry(const Gp& entry);
        // SP and SC one up or down.
        void stepStack(bool up);
        // bits [shift, shift + 24) of the 64-bit r replaced by v's low 24
        // bits (one temporary)
        void insert24(const Gp& r, const Gp& v, uint32_t shift, bool clean = false);
        // Operand i of p is read from plain memory without a test (its
        // address register known to point below the limit).
        bool knownPlain(const MemMove& m, int n) const;
        // The addresses below it are plain memory for an access of the area
        // (routed: below the peripheral registers and the external bus).
        uint32_t plainLimit(EMemArea area, bool routed) const;

        // ---- the data ALU (x64_alu.cpp)

        static constexpr uint32_t nzue = 0x3C;
        // What a 24-bit logic result sets: N, Z and V, and C with carry.
        static constexpr uint32_t logicFlags(bool carry) { return 0x0Eu | (carry ? 1u : 0u); }
        void alu(const Plan& p);
        // ADD, SUB, CMP and TFR sources as the interpreter reads them.
        Gp accSource(const Plan& p);
        // SR without the bits of clear, then N, U, E and Z of r (no
        // scaling), and (with c, v) C, V and L from r10, left pending;
        // after beginFlags, which comes before r10 is set.
        void setFlags(const Gp& r, uint32_t clear, bool c, bool v);
        // After an add or subtract whose V goes to r10's bit 1 (cleared
        // before): on an overflow, V there and L in SR, out of line.
        // onlyInSaturation: an overflow counts only while SM is set
        void overflowSetsVAndL(bool onlyInSaturation = false);
        // MPY and MAC of the plan's factors (immediate, unsigned, DMAC)
        void aluMultiplyFactors(const Plan& p, uint32_t dp);
        // CMPU: the 48 bits of D against those of S, unsigned
        void aluCompareUnsigned(const Plan& p, uint32_t dp);
        void aluMultiply(const Plan& p, uint32_t dp);
        void aluAddSubtract(const Plan& p, uint32_t dp);
        void aluLogic(const Plan& p, uint32_t dp);
        void aluClear(const Plan& p, uint32_t dp);
        void aluTest(const Plan& p, uint32_t dp);
        void aluTransfer(const Plan& p, uint32_t dp);
        void aluRound(const Plan& p, uint32_t dp);
        // ASL and ASR: flags begun, the source and destination
        // accumulators; true when the shift is by 0, d then the source
        // and C and V clear.
        bool shiftOperands(const Plan& p, uint32_t dp, Gp& src, Gp& d);
        void aluShiftLeft(const Plan& p, uint32_t dp);
        void aluShiftRight(const Plan& p, uint32_t dp);
        // ASL and ASR by the low six bits of a register
        void aluShiftByRegister(const Plan& p, uint32_t dp);
        // ANDI and ORI on MR, CCR or OMR's two bytes
        void aluControlLogic(const Plan& p);
        void aluTransferIf(const Plan& p, uint32_t dp);
        void aluAbsNegate(const Plan& p, uint32_t dp);
        void addWithCarry(const Plan& p, uint32_t dp);
        void aluCompareMagnitude(const Plan& p, uint32_t dp);
        void aluScaled(const Plan& p, uint32_t dp);
        void aluMax(const Plan& p, uint32_t dp);
        // LSL and LSR (by 1, #n or a register), ROL, ROR and NOT of A1 or B1
        void aluLogicalShift(const Plan& p, uint32_t dp);
        void aluDivide(const Plan& p, uint32_t dp);
        void aluCountLeadingBits(const Plan& p, uint32_t dp);
        void aluNormalise(const Plan& p, uint32_t dp);
        void aluNormaliseFast(const Plan& p, uint32_t dp);
        // x shifted by count's low six bits (left, right, arithmetic right)
        // through CL, whichever temporaries x and count are (not one another)
        enum class Shift { Left, Right, Arithmetic };
        void shiftBy(Shift kind, const Gp& x, const Gp& count);
        void aluMerge(const Plan& p, uint32_t dp);
        // EXTRACT, EXTRACTU and INSERT with the field from the extension
        // word or a register (its width in bits 12 to 17, offset in 0 to 5)
        void aluExtract(const Plan& p, uint32_t dp);
        void aluInsert(const Plan& p, uint32_t dp);
        // The two in sixteen-bit arithmetic: a call of the core's handler.
        void bitFieldCall(const Plan& p);
        void fieldControl(const Plan& p, const Gp& width, Gp& offset);
        // The flags of a 24-bit logic result left pending: V cleared, N
        // and Z of r, C from c when given (after beginFlags(logicFlags()));
        // with atTop, r holds the word in its top 24 bits, the rest 0.
        void setLogicFlags(const Gp& r, const Gp* c, bool atTop = false);
        // d rounded to nearest at the kept bit of the block's scaling mode
        // (bit 32 with no scaling): a tie to even (convergent), up (two's
        // complement), or either as SR's RM says when it runs.
        enum class Rounding { Convergent, TwosComplement, WhenRun };
        void round(const Gp& d, Rounding how);
        // The rounding of the multiplies, the mode the block is written for.
        Rounding roundingWritten() const;

        BlockEmitter& e;
        Builder& as;
        uint32_t m_pc, m_next;
        Jitmem m_memory;
        Gp m_bitValue;
        Gp m_loaded;
        bool m_calledOut = false;
        bool m_mayLeave = false;
        Gp m_countR;    // REP X/Y:ea: the count's address register, updated
        uint32_t m_countN = 0;
        bool m_countUpdates = false;
    };
}
