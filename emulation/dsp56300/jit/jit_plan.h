// What one instruction word does, decoded for the compiler: the plan of its
// parallel move, data ALU operation, bit operation, branch or loop, read from
// the word's fields once and shared by every host back end, which differ only
// in the code they write for it; and the analyses that decide whether a
// planned instruction can be compiled for the DSP's present modes.
// Used on the DSP thread while a block is compiled; allocates and locks nothing.
#pragma once
#include <algorithm>
#include <cstdint>

#include "dsp56300/dsp.h"
#include "dsp56300/opcodes.h"
#include "dsp56300/peripherals.h"
#include "dsp56300/jit/jit_registers.h"

namespace dsp56k::jit
{
    // An effective address: post-update modes 0-3, (Rn) 4, (Rn+Nn) 5,
    // -(Rn) 7, (Rn + displacement) 8 (the displacement in value, two's
    // complement); absolute or immediate from the extension word.
    enum : uint32_t { EaDisplaced = 8 };
    struct Ea
    {
        uint32_t mmm = 4, n = 0;
        bool absolute = false, immediate = false;
        uint32_t value = 0;
    };

    struct MemMove
    {
        EMemArea area = MemArea_X;
        Ea ea;
        bool load = false, routed = false;
        bool periph = false;    // a peripheral register at an absolute address: a call
        bool bus = false;       // (and periph) a word of the external bus at an absolute address: a call
        Instruction inst = InvalidInstruction;  // what the peripheral is told
        uint32_t reg = 0;   // 6-bit register code
    };

    // The register a peripheral access m reaches, where the block's code
    // reads (read) or writes it itself: dsp given (null where every access
    // calls out), the back end's temporaries for it free (tempsNeeded of
    // tempsFree) and the peripherals naming the register; kind None
    // otherwise.
    DirectRegister directRegister(DSP* dsp, const MemMove& m, bool read, uint32_t tempsFree, uint32_t tempsNeeded);

    // The register codes (as readReg takes them) of a three-bit sss source
    // field: A1, B1, X0, Y0, X1, Y1 from 2 (0 and 1 name none).
    inline constexpr uint32_t g_sssRegisterCodes[8] = {0, 0, 12, 13, 4, 6, 5, 7};
    // The same for a qqq source field (MERGE's): A0, B0, X0, Y0, X1, Y1 from 2.
    inline constexpr uint32_t g_qqqRegisterCodes[8] = {0, 0, 8, 9, 4, 6, 5, 7};

    struct Plan
    {
        // L: X and Y at one address, both halves of a register pair (dst:
        // LLL); Transfer: from memory m[0] to memory m[1]; MemReg: the
        // memory move m[0] beside a register move from src to dst, both
        // reading before either writes
        enum MoveKind { NoMove, Imm, RegReg, Update, Lua, Mem, XY, L, Transfer, MemReg } move = NoMove;
        uint32_t dst = 0, src = 0, value = 0, n = 0, mm = 0;
        bool plusValue = false;     // RegReg: value added to the source (LRA Rn: the instruction's address)
        // The move writes (a part of) the accumulator the data ALU writes
        // (d; B for MAXM): it keeps the ALU's result where the ALU changed
        // its value, else what the move wrote into the value before.
        bool moveWritesD = false;
        bool displaced = false;     // Lua: Rn plus the displacement value (two's complement), not by mm
        MemMove m[2];
        Instruction moveInst = InvalidInstruction;

        enum AluKind { NoAlu, Mul, Add, Sub, Cmp, Tst, And, Or, Eor, Asl, Asr, Lsl, Lsr, Clr, Tfr, Div, Abs, Neg, Rnd, Tcc,
                       Cmpm, Scaled, Max, Maxm, Norm, Normf, Clb, Merge, Extract, Insert, Rol, Ror, Not,
                       AndControl, OrControl, Cmpu } alu = NoAlu;
        bool d = false;
        bool carry = false;                     // ADC, SBC: C comes in
        bool subtract = false, doubled = false; // ADDL, SUBL, ADDR, SUBR
        bool signedField = false;               // EXTRACT (EXTRACTU: false)
        uint32_t width = 0, offset = 0;         // bit field of EXTRACT, EXTRACTU, INSERT #CO
        uint32_t control = 0;                   // their control word as given
        uint32_t sss = 0;                       // MERGE: its 24-bit source; the bit field's control word
        bool fieldInRegister = false;           // EXTRACT, EXTRACTU, INSERT with the control word in sss
        bool fromOther = false; // ASL, ASR #n or S1: the source is the other accumulator
        // ASL, ASR, LSL, LSR by the low six bits of the register sss
        // (A1 B1 X0 Y0 X1 Y1), else by shift
        bool shiftFromReg = false;
        bool tccAcc = false, tccR = false;  // Tcc: what moves when cc holds
        // BTST, BCLR, BSET, BCHG: of m[0] (memory) or a register
        enum BitKind { NoBit, BitTest, BitClear, BitSet, BitChange } bitOp = NoBit;
        bool bitMem = false;
        bool bitBranch = false, bitWanted = false;  // JCLR, JSET, BRCLR, BRSET: jump when the bit is bitWanted
        uint32_t bit = 0, bitReg = 0;
        uint32_t rSrc = 0, rDst = 0;
        uint32_t shift = 1;
        uint32_t jjj = 0;   // source of ADD, SUB, CMP, TFR as the interpreter reads it
        bool immediate = false;
        int64_t immValue = 0;   // accumulator form (ADD, SUB, CMP) or 24 bits (logic, ANDI, ORI)
        uint32_t qqq = 0;       // ANDI, ORI: MR 0, CCR 1, COM 2, EOM 3
        bool negate = false, accumulate = false, round = false;
        // MPY and MAC of other factors than the pairs of qqq: f1 and f2
        // (X0 0, Y0 1, X1 2, Y1 3) signed or not, f2 the value immValue
        // where f2Immediate; DMAC shifts D right by 24 bits first
        bool factors = false, f1Unsigned = false, f2Unsigned = false, f2Immediate = false, dmac = false;
        uint32_t f1 = 0, f2 = 0;

        // ReturnFromInterrupt: RTI, PC and SR from the stack; Wait: WAIT,
        // a call into the core, PC on it again while it sleeps
        // CondCall: JScc, BScc, a call when cc holds
        enum BranchKind { NoBranch, Jump, CondJump, Call, CondCall, Return, ReturnFromInterrupt, Wait } branch = NoBranch;
        uint32_t target = 0, cc = 0;
        // Call: JSR in an interrupt vector, which enters a long interrupt;
        // with longInterruptIfFast only when the DSP runs a fast interrupt
        // as the call is made (else an ordinary call)
        bool longInterrupt = false, longInterruptIfFast = false;
        // IFcc, IFcc.U: the data ALU operation only when ifCc holds, the
        // condition codes kept (IFcc) or set by it (IFcc.U: ifUpdates, which
        // the instruction's generator sets)
        bool ifCondition = false, ifUpdates = false;
        uint32_t ifCc = 0;
        // BRA, Bcc Rn: the target is the instruction's address (target)
        // plus the address register n, known only when it runs
        bool targetFromReg = false;
        // JMP, Jcc, JSR, JScc through Rn (target 0): the effective
        // address's mode, as Ea's (post-update 0-3, (Rn) 4, (Rn+Nn) 5,
        // -(Rn) 7); Rn's update is made whether or not the jump is taken
        uint32_t targetMmm = 4;

        // DO and DOR (target: LA; count immediate or from the register
        // countReg), ENDDO, BRKcc (cc)
        enum LoopKind { NoLoop, DoLoop, EndDo, Brk } loop = NoLoop;
        bool forever = false, countFromReg = false, countFromMem = false;
        bool countFromEa = false;   // DO, DOR X/Y:ea: the count is m[0], read through the routing
        uint32_t count = 0, countReg = 0;   // count: the address for a count from memory
        EMemArea countArea = MemArea_X;
    };

    // How many of m[] the plan uses.
    inline uint32_t memoryOperands(const Plan& p)
    {
        return p.move == Plan::XY || p.move == Plan::L || p.move == Plan::Transfer ? 2 : p.move == Plan::Mem || p.move == Plan::MemReg || p.bitMem ? 1 : 0;
    }
    // X or Y memory operands.
    inline bool usesMemory(const Plan& p) { return memoryOperands(p) != 0; }

    // Where ADD, SUB, CMP and TFR take their source from, as the
    // interpreter reads jjj: the immediate, the other accumulator, X or Y
    // whole (48 bits, sign-extended from A1's top), or X0, Y0, X1, Y1 (the
    // high word with upper) into the middle word, sign-extended.
    struct AccOperand
    {
        enum Kind { Immediate, Accumulator, Long, Word } kind = Immediate;
        uint32_t preg = 0;
        bool upper = false;
    };
    inline AccOperand accOperand(const Plan& p)
    {
        if (p.immediate)
            return {};
        switch (p.jjj)
        {
        case 0: case 1: return {AccOperand::Accumulator, p.d ? P_A : P_B, false};
        case 2: case 3: return {AccOperand::Long, p.jjj == 2 ? P_X : P_Y, false};
        default: return {AccOperand::Word, p.jjj & 1 ? P_Y : P_X, p.jjj >= 6};
        }
    }

    // Hands f each memory operand in P through an address register (of a
    // repeated instruction: its addresses checked once for all passes).
    template <typename F> void forEachProgramOperand(const Plan& p, F&& f)
    {
        for (uint32_t i = 0; i < memoryOperands(p); ++i)
        {
            const MemMove& m = p.m[i];
            if (!m.ea.absolute && !m.ea.immediate && m.area == MemArea_P)
                f(m);
        }
    }

    // Hands f each address register whose modifier decides the planned
    // instruction's address arithmetic: of its memory operands through Rn
    // other than (Rn), of an address register update (LUA, the parallel
    // update) and of a jump's target through Rn other than (Rn); a
    // register may come twice.
    template <typename F> void forEachModifiedAddress(const Plan& p, F&& f)
    {
        for (uint32_t i = 0; i < memoryOperands(p); ++i)
        {
            const Ea& ea = p.m[i].ea;
            if (!ea.absolute && !ea.immediate && ea.mmm != 4)
                f(ea.n);
        }
        if (p.move == Plan::Update || p.move == Plan::Lua || (p.targetFromReg && p.targetMmm != 4))
            f(p.n);
    }

    // Register codes (six bits, as the moves name them) the compiler reads and writes.
    // (A2 and B2 read sign-extended from their eight bits, written from the
    // word's low eight.) Codes 0-3 read as X0, X1, Y0 and Y1; a write to
    // them, which changes nothing, stays with the interpreter.
    inline bool readable(uint32_t code) { return code <= 31; }
    inline bool writable(uint32_t code) { return code >= 4 && code <= 31; }
    // The register a source code reads (codes 0-3 as 4-7).
    inline uint32_t sourceCode(uint32_t code) { return code < 4 ? code + 4 : code; }
    inline bool isAccCode(uint32_t code) { return code >= 8 && code <= 15; }
    // The registers moves see through their sixteen-bit views in
    // sixteen-bit arithmetic (SR's SA): X0, X1, Y0 and Y1 (codes 0-7), A0,
    // B0, A1 and B1 hold the bus's bits 15-0 in their bits 23-8. (A2 and
    // B2 move as without the mode, A and B through their limiting.)
    inline bool sixteenBitView(uint32_t code) { return code < 14 && (code >> 1) != 5; }
    // The data ALU instructions whose sixteen-bit arithmetic the core's
    // handler runs for compiled code (EXTRACT, EXTRACTU and INSERT, on the
    // accumulators' 40-bit views): their instruction.
    // The request word of the core's bit-field service: bits 1-0 the
    // operation (0 EXTRACT, 1 EXTRACTU, 2 INSERT), bit 2 the control word
    // in the register of bits 10-8, bit 3 D, bit 4 EXTRACT's source
    // accumulator, bits 7-5 INSERT's data register.
    inline uint32_t bitFieldRequest(const Plan& p)
    {
        const bool insert = p.alu == Plan::Insert;
        const uint32_t kind = insert ? 2 : p.signedField ? 0 : 1;
        return kind | (uint32_t(p.fieldInRegister) << 2) | (uint32_t(p.d) << 3) |
               (insert ? (p.qqq & 7) << 5 : (p.qqq & 1) << 4) | ((p.sss & 7) << 8);
    }
    // The 6-bit code of the control register in bits 0 to 4 of a MOVEC,
    // 0 for codes naming none.
    uint32_t controlCode(uint32_t word);
    bool controlWritable(uint32_t code);
    // A register the 6-bit fields of the moves with memory and of MOVE(C)
    // S1,D2 name: the data ALU, address and control registers (codes 32 up
    // that name one; the codes naming none stay with the interpreter).
    // The six-bit register codes that name no register (40, 41, 43-47,
    // 50-55): read as the marker $BADBAD, as the core reads them, and
    // written to nothing.
    inline bool namesNoRegister(uint32_t code) { return code >= 40 && code <= 55 && code != 42 && code != 48 && code != 49; }
    inline bool movableRead(uint32_t code) { return readable(code) || controlWritable(code) || namesNoRegister(code); }
    inline bool movableWrite(uint32_t code) { return writable(code) || controlWritable(code) || namesNoRegister(code); }

    // A MOVEC to M0-M7 (the address modes), SR (the scaling and rounding
    // modes, interrupt masks) or OMR, ANDI or ORI on MR or OMR: generated
    // code after it would be written for the old modes, so the block ends there.
    bool writesMode(uint32_t word, Instruction a);

    // PFLUSH, PLOCKR, PUNLOCK, PUNLOCKR and VSL have no translation: they
    // are generated as nothing (their extension words still count) and
    // reported once when their block is compiled.
    inline bool notImplemented(Instruction a)
    {
        return a == Pflush || a == Plockr || a == Punlock || a == Punlockr || a == Vsl;
    }
    // A word that matches no instruction decodes as ILLEGAL without being
    // ILLEGAL's own encoding: generated as nothing, reported when its block
    // is compiled, and the block goes on with the next word.
    inline bool undefinedWord(uint32_t word, Instruction a) { return a == Illegal && word != 0x000005; }

    // ---- decoding

    // The fields of the word (with its extension word ext, at pc) as a plan,
    // or false when no back end has code for it.
    bool planWord(uint32_t pc, uint32_t word, uint32_t ext, Instruction a, Instruction b, Plan& p);

    // The effective address of mode mmm and register rrr; false for the
    // absolute and immediate forms it does not know.
    bool planEa(uint32_t mmm, uint32_t rrr, uint32_t ext, bool load, Ea& ea);
    // X:aa or Y:aa from the word's short address field, else the
    // effective address of its mode and register fields.
    bool planAddress(bool shortAddress, uint32_t word, uint32_t ext, bool load, Ea& ea);
    // A bit operation on the peripheral register of its pp ($FFFFC0 up)
    // or qq ($FFFF80 up) field (or at its absolute address), as calls
    // into the units.
    bool planPeripheralBit(uint32_t word, Instruction inst, MemMove& m);
    // A move of a register with X or Y memory: an effective address goes
    // through the core's routing, at a peripheral address as a call.
    bool planRoutedAddress(bool shortAddress, uint32_t word, uint32_t ext, MemMove& m, Instruction inst);

    // What one instruction group's decoder made of an instruction: planned,
    // of its group but without generated code, or not of its group.
    enum class Planned { Yes, No, OtherGroup };
    inline Planned planned(bool ok) { return ok ? Planned::Yes : Planned::No; }

    // The parallel move of the word, alone or beside a data ALU instruction
    // (alu; InvalidInstruction when none).
    bool planParallelMove(uint32_t word, uint32_t ext, Instruction move, Instruction alu, Plan& p);
    // Data ALU instructions: arithmetic, logic, shifts, DIV, Tcc, and the
    // bit field and normalisation instructions. move is the parallel move.
    Planned planDataAlu(uint32_t word, uint32_t ext, Instruction alu, Instruction move, Plan& p);
    // Program control: jumps, branches, calls, RTS; bit tests and bit
    // changes (with their jumps); DO, DOR, ENDDO, BRKcc; MOVEC, MOVEM, MOVEP.
    Planned planProgramControl(uint32_t pc, uint32_t word, uint32_t ext, Instruction a, Instruction move, Plan& p);

    // ---- whether a planned instruction can be compiled

    // The address-register updates a block may generate beyond linear and
    // modulo arithmetic (JitConfig's supportBitreverseAddressing and
    // supportMultiWrapModulo); the others run on the interpreter.
    struct AddressSupport
    {
        bool bitReversed = false;
        bool multiWrap = true;
        // The external bus's X and Y addresses [busStart, busEnd) (busEnd
        // 0: none), which routed accesses reach through the core.
        uint32_t busStart = 0, busEnd = 0;
        // X and Y stores call the core's memory write.
        bool writesThroughCore = false;
        // The first peripheral address of the mode the block is written
        // for (peripheralStart of its SR); routed accesses from there up
        // reach the peripheral registers.
        uint32_t periphStart = 0xFFFF80;

        bool busAddress(uint32_t a) const { return a - busStart < busEnd - busStart; }
        // The first address a routed access reaches without asking the
        // external bus, of those below limit.
        uint32_t belowBus(uint32_t limit) const { return busEnd > busStart ? std::min(limit, busStart) : limit; }
        // The addresses below it are plain words of an area whose words
        // below limit are plain: for a routed access below the
        // peripherals and the external bus.
        uint32_t plainLimit(uint32_t limit, bool routed) const { return routed ? belowBus(std::min(limit, periphStart)) : limit; }
        // Whether the absolute address a is such a plain word (the external
        // bus may lie in the middle of the area).
        bool plainAt(uint32_t a, uint32_t limit, bool routed) const
        {
            return a < limit && (!routed || (a < periphStart && !busAddress(a)));
        }
    };

    // Where the peripheral registers start for routed X and Y accesses in
    // the mode of SR sr: at $FF80 in the sixteen-bit address mode (SC),
    // else at $FFFF80. Compiled code is kept per mode, SC included, so a
    // block written for one start only runs in that mode.
    constexpr uint32_t peripheralStart(uint32_t sr) { return (sr >> SR_SC) & 1 ? 0xFF80 : 0xFFFF80; }

    // Whether memory operand m is at an absolute address where memory
    // holds no word: beyond its area after the core's fold at the bridge
    // (for a routed X or Y access below the peripherals of support's mode
    // and outside the external bus). The core reads 0 there and drops a
    // write, so the back ends load 0 and store nothing.
    bool absentWord(const MemMove& m, const Memory& mem, const AddressSupport& support);
    // Registers updated in linear or modulo arithmetic, in multiple-wrap-
    // around or bit-reversed arithmetic as support allows, and absolute
    // addresses in plain memory (for routed accesses below the peripheral
    // start of r's SR and outside the external bus's range) or where
    // memory holds no word (absentWord); the rest stays with the
    // interpreter.
    bool addressModesKnown(const Plan& p, const DspRegs& r, const Memory& mem, AddressSupport support = {});
    // A repeated instruction loads no address register, and its P
    // addresses, checked once for all passes, count linearly (X and Y
    // addresses are told apart on every pass: linear or modulo).
    bool repeatableMemory(const Plan& p, const DspRegs& r);
    // The count of REP X:ea or Y:ea: a word of memory (the peripheral
    // registers are not asked) through an address register.
    bool planRepCount(uint32_t word, Plan& p);
    // REP with an immediate count, one from a register (accumulators
    // aside: their limiting sets a flag), one from plain X:aa or Y:aa,
    // or from X:ea or Y:ea through an address register (also bit-reversed).
    bool repCountKnown(uint32_t word, Instruction a, const DspRegs& r, const Memory& mem, AddressSupport support);
    // The passes of REP #xxx (a count of 0 is one pass).
    inline uint32_t repImmediateCount(uint32_t word) { return std::max<uint32_t>(1, ((word >> 8) & 0xFF) | ((word & 0xF) << 8)); }
    // REP #xxx of a DIV is written as one unit: its steps after the
    // first written out one after another up to this many passes, a
    // counted host loop of them beyond.
    constexpr uint32_t RepDivideUnrolledPasses = 24;
    // From this many passes up to RepDivideUnrolledPasses the unit first
    // tries a shortcut: where |S| is a power of two and 0 <= D < |S|, the
    // passes make a rotation of D's bits below |S|'s with C, worked out in
    // a few instructions.
    constexpr uint32_t RepDivideClosedFormFrom = 4;
    inline bool repDivideClosedForm(uint32_t passes) { return passes >= RepDivideClosedFormFrom && passes <= RepDivideUnrolledPasses; }
    enum class RepDivideShape { None, Unrolled, Loop };
    // How REP #xxx (word) of the planned instruction p is written: as a
    // division unit (p a DIV, which has no parallel move) or not (None).
    inline RepDivideShape repDivideShape(uint32_t word, const Plan& p)
    {
        if (p.alu != Plan::Div || p.move != Plan::NoMove)
            return RepDivideShape::None;
        return repImmediateCount(word) <= RepDivideUnrolledPasses ? RepDivideShape::Unrolled : RepDivideShape::Loop;
    }
    // Accumulators read with limiting, the N, U, E flags of the data ALU
    // operations and the rounding depend on the scaling mode: code for the
    // instruction is written for the scaling mode the DSP had when the
    // block was written (scalingOf), tested when it runs. A block written
    // for "no scaling" leaves the instruction to the interpreter in another
    // mode; one written for another mode is dropped, to be written again.
    bool dependsOnScaling(const Plan& p);
    // The scaling mode (S1 and S0) generated code is written for.
    inline uint32_t scalingOf(const DspRegs& r) { return (r.sr >> SR_S0) & 3; }
    // Whether the instruction reads the condition codes or writes SR, so
    // that no N, U or E stays unread after it (what a later change of the
    // scaling mode would work out again): conditions, SR pushed by calls,
    // SR read or written as a register, and the data ALU operations that
    // read the flags before they change them. (DO and DOR push SR only
    // when the loop runs: their code clears the note there itself. A call
    // on a bit pushes SR only when taken, and is left out.)
    inline bool readsConditionCodes(const Plan& p)
    {
        constexpr uint32_t srCode = 0x39;
        if (p.ifCondition || ((p.branch == Plan::CondJump || p.branch == Plan::CondCall) && !p.bitBranch) || p.branch == Plan::Call ||
            p.branch == Plan::ReturnFromInterrupt || p.loop == Plan::Brk)
            return true;
        switch (p.alu)
        {
        case Plan::Tcc: case Plan::Cmpu: case Plan::Tst: case Plan::Rol: case Plan::Ror: case Plan::Norm:
        case Plan::Normf: case Plan::Merge: case Plan::Clr:
            return true;
        case Plan::AndControl: case Plan::OrControl:
            if (p.qqq == 1)
                return true;
            break;
        default: break;
        }
        if (p.bitOp != Plan::NoBit && !p.bitMem && p.bitReg == srCode)
            return true;
        if ((p.move == Plan::RegReg || p.move == Plan::MemReg) && (p.src == srCode || p.dst == srCode))
            return true;
        if (p.move == Plan::Imm && p.dst == srCode)
            return true;
        for (uint32_t i = 0; i < memoryOperands(p); ++i)
            if (p.m[i].reg == srCode)
                return true;
        return false;
    }
    // Where rounding keeps its least significant bit, as accumulators are
    // held (shifted up by 8): bit 24 of the value, 25 scaling down, 23
    // scaling up (S1 set, whatever S0).
    // k where a multiplier constant is 2^k (up to 2^23), else -1.
    inline int32_t powerOfTwo(int64_t v)
    {
        if (v <= 0 || v > 0x800000 || (v & (v - 1)) != 0)
            return -1;
        int32_t k = 0;
        while ((int64_t(1) << k) != v)
            ++k;
        return k;
    }
    inline uint32_t roundingBit(uint32_t scaling) { return scaling == 0 ? 32 : scaling == 1 ? 33 : 31; }
    // N, U and E of the status register for an accumulator (shifted up by
    // 8) scaling down ([0]) and up ([1]), indexed by its top eleven bits:
    // N the sign, E when the bits from 48 (down) or 46 (up) of the value up
    // are not all alike, U when the lowest of them and the bit below it are
    // alike. Both S1 and S0 set give them as with no scaling.
    struct NueScaledTable
    {
        uint8_t v[2][2048];
        constexpr NueScaledTable() : v()
        {
            for (uint32_t m = 0; m < 2; ++m)
                for (uint32_t t = 0; t < 2048; ++t)
                {
                    const uint32_t low = m == 0 ? 3 : 1;    // the lowest bit of E's (bit 53 of the held value is bit 0)
                    const uint32_t top = t >> low;
                    const uint32_t e = top != 0 && top != (2047u >> low);
                    const uint32_t u = ((t >> low) ^ (t >> (low - 1)) ^ 1) & 1;
                    v[m][t] = uint8_t(((t >> 10) << SR_N) | (u << SR_U) | (e << SR_E));
                }
        }
    };
    inline constexpr NueScaledTable g_nueScaled{};
    // The rounding multiplies are written for the rounding mode (RM) the
    // DSP had when the block was written, tested when they run; RND tests
    // RM itself and rounds either way.
    inline bool needsRoundingMode(const Plan& p) { return p.round && p.alu != Plan::Rnd; }
    // The two's complement rounding (a tie rounds up), RM set.
    inline bool twosComplementRounding(const DspRegs& r) { return (r.sr >> SR_RM) & 1; }
}
