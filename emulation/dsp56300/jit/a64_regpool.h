// The AArch64 back end's pool of DSP registers held in host registers while one
// block is written: a register is loaded from the register file (addressed from
// x20) the first time generated code reads it, stays in its host register for
// the rest of the block, is marked written when generated code changes it and
// is stored back when it is released (at the block's end, before branches and
// REP code, or when its host register is needed for another one). With every
// host register taken, the least recently used register moves into a vector
// register instead of memory; that move is taken out again afterwards, or
// turned into the store it needed anyway, when the value is never read back.
// X and Y are cached as halves beside the whole (the pairs keep the three
// consistent), and the shadows of A and B keep a parallel instruction's
// move reading the accumulator from before its data ALU operation. The pool
// can also hand out eight temporaries living in the same host registers
// (DSPRegTemp, beside x10 to x13, the instructions' own, and x0, the
// writer's scratch).
// Used by the one thread that compiles a block (the DSP thread); allocates
// (its lists, once), locks nothing.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <asmjit/arm.h>

#include "dsp56300/instruction_analysis.h"
#include "dsp56300/jit/jit_emitter.h"
#include "dsp56300/jit/jit_regpool.h"
#include "dsp56300/jit/jit_stack_helper.h"

namespace dsp56k::jit::aarch64
{
    class BlockEmitter;
    class DspValue;
}

namespace dsp56k
{
    // The registers the pool can hold.
    enum PoolReg : uint8_t
    {
        DspR0, DspR1, DspR2, DspR3, DspR4, DspR5, DspR6, DspR7,
        DspN0, DspN1, DspN2, DspN3, DspN4, DspN5, DspN6, DspN7,
        DspM0, DspM1, DspM2, DspM3, DspM4, DspM5, DspM6, DspM7,
        DspA, DspB,
        DspAwrite, DspBwrite,   // pending ALU results of a parallel instruction
        DspX, DspY,             // X and Y whole (48 bits)
        DspX0, DspX1, DspY0, DspY1,
        DspPC, DspSR, DspLC, DspLA,
        TempA, TempB, TempC, TempD, TempE, TempF, TempG, TempH,
        DspM0mod, DspM1mod, DspM2mod, DspM3mod, DspM4mod, DspM5mod, DspM6mod, DspM7mod,
        DspM0mask, DspM1mask, DspM2mask, DspM3mask, DspM4mask, DspM5mask, DspM6mask, DspM7mask,
        DspCount
    };
    static_assert(DspCount == 62);

    // One bit per PoolReg. flagSet and flagClear tell whether the set changed.
    using DspRegFlags = uint64_t;
    inline bool flagSet(DspRegFlags& f, PoolReg r)
    {
        const DspRegFlags old = f;
        f |= DspRegFlags(1) << r;
        return f != old;
    }
    inline bool flagClear(DspRegFlags& f, PoolReg r)
    {
        const DspRegFlags old = f;
        f &= ~(DspRegFlags(1) << r);
        return f != old;
    }
    inline bool flagTest(DspRegFlags f, PoolReg r) { return (f >> r) & 1; }

    // The host registers given to the pool, handed out in this order: x1
    // to x9, then x14 to x17 (x10 to x13 are the instructions' temporaries,
    // x0 the writer's scratch, x20 the register file). A called function may
    // change every one of them (x16 and x17 even on its way in), so those
    // holding a value are saved around each call; none needs a save at the
    // block's entry. x1 to x7 also carry a call's arguments: a value held
    // there is pushed before the argument is loaded over it.
    inline const std::array<asmjit::arm::GpX, 13> g_dspPoolGps = {
        asmjit::a64::x1, asmjit::a64::x2, asmjit::a64::x3, asmjit::a64::x4, asmjit::a64::x5,
        asmjit::a64::x6, asmjit::a64::x7, asmjit::a64::x8, asmjit::a64::x9,
        asmjit::a64::x14, asmjit::a64::x15, asmjit::a64::x16, asmjit::a64::x17};
    // The register file's address, for the whole block; every field is
    // reached relative to it (a called function keeps it).
    inline const asmjit::arm::GpX regDspPtr = asmjit::a64::x20;
    // The argument registers of calls out of generated code (argument 0 in
    // x0), the result's register (also the writer's scratch) and the stack.
    inline const std::array<asmjit::arm::GpX, 8> g_funcArgGPs = {
        asmjit::a64::x0, asmjit::a64::x1, asmjit::a64::x2, asmjit::a64::x3,
        asmjit::a64::x4, asmjit::a64::x5, asmjit::a64::x6, asmjit::a64::x7};
    inline const asmjit::arm::GpX regReturnVal = asmjit::a64::x0;
    inline const asmjit::arm::GpX g_stackReg = asmjit::a64::sp;
    // The temporaries of one instruction, handed out x10 first.
    inline const std::array<asmjit::arm::GpX, 4> g_regGPTemps = {
        asmjit::a64::x10, asmjit::a64::x11, asmjit::a64::x12, asmjit::a64::x13};
    // The pending flags of the last flag-setting instruction (see
    // LazyFlags): its result in v0's low 64 bits (regLastModAlu), C in
    // v30's low word, V in v31's (kept in registers of their own rather
    // than worked out of the result again, as the host's flags give them
    // at once). A called function may change all three.
    inline const asmjit::arm::VecV regLastModAlu = asmjit::a64::v0;
    // The one vector temporary (RegXMM); saved around a call while held.
    inline const asmjit::arm::VecV regXMMTempA = asmjit::a64::v1;
    inline const asmjit::arm::VecV regFlagResult = regLastModAlu;
    inline const asmjit::arm::VecV regFlagC = asmjit::a64::v30;
    inline const asmjit::arm::VecV regFlagV = asmjit::a64::v31;
    // The vector registers values are moved into when every host register is
    // taken, in this order (caller-saved first, v8 to v15, which the block
    // must save, last; v0, v30 and v31 hold the pending flags). A value
    // takes the low 64 bits.
    inline const std::array<asmjit::arm::VecV, 28> g_dspPoolXmms = {
        asmjit::a64::v2, asmjit::a64::v3, asmjit::a64::v4, asmjit::a64::v5, asmjit::a64::v6, asmjit::a64::v7,
        asmjit::a64::v16, asmjit::a64::v17, asmjit::a64::v18, asmjit::a64::v19, asmjit::a64::v20,
        asmjit::a64::v21, asmjit::a64::v22, asmjit::a64::v23, asmjit::a64::v24, asmjit::a64::v25,
        asmjit::a64::v26, asmjit::a64::v27, asmjit::a64::v28, asmjit::a64::v29,
        asmjit::a64::v8, asmjit::a64::v9, asmjit::a64::v10, asmjit::a64::v11,
        asmjit::a64::v12, asmjit::a64::v13, asmjit::a64::v14, asmjit::a64::v15};

    class JitDspRegPool;
    struct DspRegs;

    // X or Y: the whole and its two halves cached apart, kept consistent
    // with each other and with the register file's 64-bit field (low half in
    // bits 0-23, high half in bits 24-47). The whole is stored only where
    // it was written as a whole (always before its halves' stores).
    class JitRegPoolRegPair
    {
    public:
        JitRegPoolRegPair(JitDspRegPool& pool, PoolReg combined, PoolReg low, PoolReg high)
            : pool(pool), combined(combined), low(low), high(high) {}

        // The whole 48-bit value into d.
        void get(const asmjit::arm::GpX& d);
        // A half into the 32-bit d.
        void get0(const asmjit::arm::GpW& d);
        void get1(const asmjit::arm::GpW& d);
        // A value bound to a half, with the intents; a half written from
        // v (only marked written where v is that half). These need the
        // pool's block writer (see JitDspRegPool::Block::owner).
        jit::aarch64::DspValue get0(bool read, bool write);
        jit::aarch64::DspValue get1(bool read, bool write);
        void set0(jit::aarch64::DspValue& v);
        void set1(jit::aarch64::DspValue& v);
        jit::aarch64::BlockEmitter& getBlock() const;

        // The pool's load and store of the halves.
        void load0(const asmjit::arm::GpW& d);
        void load1(const asmjit::arm::GpW& d);
        void store0(const asmjit::arm::GpW& s);
        void store1(const asmjit::arm::GpW& s);
        // Both halves in one store; both are clean after it.
        void store01(const asmjit::arm::GpW& l, const asmjit::arm::GpW& h);
        // The written halves into the register file, nothing else changed.
        void debugStore();
        // The written halves into a cached whole (before they are taken
        // for stored and clean).
        void halvesStored();

        void merge(const asmjit::arm::GpX& d, const asmjit::arm::GpW& lo, const asmjit::arm::GpW& hi);
        void replaceLow(const asmjit::arm::GpX& d, const asmjit::arm::GpW& lo);
        void replaceHigh(const asmjit::arm::GpX& d, const asmjit::arm::GpW& hi);
        void extractLow(const asmjit::arm::GpW& d, const asmjit::arm::GpX& s);
        void extractHigh(const asmjit::arm::GpW& d, const asmjit::arm::GpX& s);
        void mov(const asmjit::arm::GpW& d, const asmjit::arm::GpW& s);
        void mov(const asmjit::arm::GpW& d, PoolReg r);

        // The pair's field in the register file, relative to x20.
        int32_t dspReg() const;
        JitEmitter& asm_() const;

    private:
        // After a half went into the register file: a cached whole gets
        // it too, so that a half read from the whole later is not stale.
        void wholeTakes(PoolReg half, const asmjit::arm::GpW& s);
        // Before a half's store: a written whole into the register file first.
        void wholeFirst();

        JitDspRegPool& pool;
        const PoolReg combined;
        const PoolReg low;
        const PoolReg high;
    };

    class JitDspRegPool
    {
    public:
        // What the pool writes into and reports to: the block's instruction
        // list, its stack saves, the instructions' temporaries (for the
        // halves' stores) and where a block that cannot be written is told.
        struct Block
        {
            JitEmitter& as;
            JitStackHelper& stack;
            JitRegpool& temps;
            std::function<void(const char*)> fail;
            // The block writer the pool belongs to, which the values it
            // hands out (DspValue) are bound through; none for a pool used
            // on its own, which then has no member taking or giving one.
            jit::aarch64::BlockEmitter* owner = nullptr;
        };

        struct SpillReg
        {
            asmjit::arm::VecV reg;
            uint32_t extra = 0;
        };

        // Registers handed out to PoolRegs: free ones taken from the front,
        // the holders least recently used first.
        template <typename T> class RegisterList
        {
        public:
            std::vector<T> available;
            std::vector<PoolReg> used;
            std::array<T, DspCount> usedMap{};

            bool isUsed(PoolReg r) const { return valid(usedMap[r]); }
            // r's register: the one it holds (moved to the most recently
            // used end unless front), else the first free one. False when
            // none is free.
            bool acquire(T& out, PoolReg r, bool front);
            // r's register back to the free ones (to their front with
            // front); false when r held none.
            bool release(T& out, PoolReg r, bool front);
            template <size_t N> void clear(const std::array<T, N>& regs)
            {
                available.assign(regs.begin(), regs.end());
                used.clear();
                usedMap.fill(T{});
            }
            static bool valid(const asmjit::arm::GpX& r) { return r.isGp() && r.id() != asmjit::BaseReg::kIdBad; }
            static bool valid(const SpillReg& r) { return r.reg.isVec() && r.reg.id() != asmjit::BaseReg::kIdBad; }
        };

        // The move into a spill register not needed yet: the node before
        // it, its own node, and the host register the value came from.
        struct SpillRecord
        {
            asmjit::BaseNode* before = nullptr;
            asmjit::BaseNode* move = nullptr;
            asmjit::arm::GpX from;
            bool pending() const { return move != nullptr; }
        };

        explicit JitDspRegPool(const Block& block);
        // Stores every register still marked written.
        ~JitDspRegPool();

        JitDspRegPool(const JitDspRegPool&) = delete;
        JitDspRegPool& operator=(const JitDspRegPool&) = delete;

        // ---- cached registers

        // r's host register (64-bit view); with read its value is in it,
        // with write it is marked written. A spilled r read without write
        // into a valid hint stays spilled: the hint gets the value.
        asmjit::arm::GpX get(const asmjit::arm::GpX& hint, PoolReg r, bool read, bool write);
        asmjit::arm::GpX get(PoolReg r, bool read, bool write) { return get(asmjit::arm::GpX(), r, read, write); }
        // r's value into dst.
        void read(const asmjit::arm::GpX& dst, PoolReg r);
        // A value bound to r, read (needs the block writer, Block::owner).
        jit::aarch64::DspValue read(PoolReg r);
        // r written from v: where v holds r itself only marked written,
        // else r taken for writing and v copied in, as wide as v is
        // (needs the block writer).
        void write(PoolReg r, jit::aarch64::DspValue& v);
        // r's value into dst where it is held (false when nowhere); r stays.
        bool move(const asmjit::arm::GpX& dst, PoolReg r);
        // src's value into dst's storage, both held; false otherwise.
        bool move(PoolReg dst, PoolReg src);
        bool isInUse(PoolReg r) const { return r < DspCount && (hostRegs.isUsed(r) || spillRegs.isUsed(r)); }
        bool isInUse(const asmjit::arm::GpX& r) const;
        bool isInUse(const asmjit::arm::VecV& r) const;
        void setUsed(const asmjit::arm::VecV& r);

        bool isWritten(PoolReg r) const { return flagTest(writtenDspRegs, r); }
        bool isLocked(PoolReg r) const { return flagTest(lockedDspRegs, r); }
        bool isSpilled(PoolReg r) const { return flagTest(spilledDspRegs, r); }
        bool isLoaded(PoolReg r) const { return flagTest(loadedDspRegs, r); }
        void setWritten(PoolReg r) { flagSet(writtenDspRegs, r); }
        void clearWritten(PoolReg r) { flagClear(writtenDspRegs, r); }

        // ---- locks

        void lock(PoolReg r) { flagSet(lockedDspRegs, r); }
        void unlock(PoolReg r) { flagClear(lockedDspRegs, r); }
        // Every pool register an instruction reads (read) or writes
        // (write) taken and locked; those it locked now are returned.
        std::vector<PoolReg> lock(RegisterMask read, RegisterMask write);
        void unlock(const std::vector<PoolReg>& regs);
        // The mask bits standing for r (for writing: A and B go to their
        // shadows while a parallel instruction is written).
        RegisterMask toRegisterMask(PoolReg r, bool forWriting) const;

        // ---- release and write-back

        // r stored when written and freed; false, nothing done, when locked.
        bool release(PoolReg r);
        // r freed without its store.
        void discard(PoolReg r);
        // Everything stored and freed, the spill registers nothing read
        // back taken off the stack saves, the pool cleared.
        void releaseAll();
        void releaseWritten() { releaseByFlags(writtenDspRegs); }
        void releaseLoaded() { releaseByFlags(loadedDspRegs); }
        void releaseByFlags(DspRegFlags flags);
        void releaseNonLocked();
        // The written registers stored, nothing freed, no written bit cleared.
        void debugStoreAll();

        // ---- room

        // One host register freed by moving the least recently used
        // register that may go (not excluded) into a spill register.
        void makeSpace(PoolReg excluded);
        bool canMakeSpace(PoolReg candidate, PoolReg excluded) const;
        bool canMakeSpace(PoolReg excluded) const;

        // ---- temporaries (TempH first)

        // The temporary on top (DspCount, the block failed, when all
        // eight are held); its holder takes its host register (get, no
        // read, no write) and locks it.
        PoolReg aquireTemp();
        // r back on top and its host register freed (nothing stored);
        // nothing for one the pool does not hold as taken.
        void releaseTemp(PoolReg r);
        bool isTempHeld(PoolReg r) const;
        uint32_t tempsHeld() const { return uint32_t(TempH - TempA + 1 - availableTemps.size()); }

        // ---- parallel instructions

        void setIsParallelOp(bool parallel, RegisterMask moveRegs)
        {
            isParallelOp = parallel;
            parallelOpRegs = moveRegs;
        }
        bool parallelOp() const { return isParallelOp; }
        RegisterMask parallelOpMoveRegs() const { return parallelOpRegs; }
        // The shadows' pending results into A and B.
        void parallelOpEpilog();
        void parallelOpEpilog(PoolReg acc, PoolReg shadow);

        // Inside a REP body: a register freed is the next handed out.
        void setRepeatFlag(bool f) { repeatFlag = f; }
        bool getRepeatFlag() const { return repeatFlag; }

        // ---- register-file transfers (relative to x20)

        asmjit::arm::Mem makeDspPtr(int32_t offset) const;
        // The operand of the host field at p for an access of size bytes:
        // [x20 + (p - the register file)] where that form reaches it, else
        // the invalid operand (no base). Needs the block writer, whose
        // register file x20 holds.
        asmjit::arm::Mem makeDspPtr(const void* p, uint32_t size) const;
        // The same for a field at offset from the register file.
        static asmjit::arm::Mem makeDspPtr(int32_t offset, uint32_t size);
        // Whether [x20 + d] reaches an access of size bytes: any d from
        // -256 to 255, else for 4- and 8-byte accesses a multiple of the
        // size up to 4,095 of them.
        static bool reachable(int64_t d, uint32_t size)
        {
            if (d >= -256 && d <= 255)
                return true;
            if (d < 0 || (size != 4 && size != 8))
                return false;
            return d % size == 0 && d <= int64_t(4095) * size;
        }
        // Loads and stores of 1, 4 or 8 bytes (r's 32-bit view for 1 and 4).
        void mov(const asmjit::arm::Mem& m, const asmjit::arm::GpX& r, uint32_t size);
        void mov(const asmjit::arm::GpX& r, const asmjit::arm::Mem& m, uint32_t size);
        // A spill register's low 32 (movd) or 64 (movq) bits stored or loaded.
        void movd(const asmjit::arm::Mem& m, const SpillReg& s);
        void movd(const SpillReg& s, const asmjit::arm::Mem& m);
        void movq(const asmjit::arm::Mem& m, const SpillReg& s);
        void movq(const SpillReg& s, const asmjit::arm::Mem& m);
        // Fields of the register file reached there: 24-bit registers
        // (4-byte words), X and Y (8 bytes), SC (one byte). A value read
        // becomes a temporary of the field's width unless it has a
        // register of that width already; a constant stored goes through
        // a register. The value forms need the block writer.
        void movDspReg(uint32_t DspRegs::*field, jit::aarch64::DspValue& v);
        void movDspReg(uint32_t DspRegs::*field, const asmjit::arm::GpW& r);
        void movDspReg(uint32_t DspRegs::*field, const SpillReg& s);
        void movDspReg(jit::aarch64::DspValue& v, uint32_t DspRegs::*field);
        void movDspReg(const asmjit::arm::GpW& r, uint32_t DspRegs::*field);
        void movDspReg(uint64_t DspRegs::*field, const SpillReg& s);
        void movDspReg(const asmjit::arm::GpX& r, uint64_t DspRegs::*field);
        void movDspReg(uint8_t DspRegs::*field, jit::aarch64::DspValue& v);
        void movDspReg(jit::aarch64::DspValue& v, uint8_t DspRegs::*field);
        // h's value into the spill register s, recorded nowhere: the
        // vector register is used from here on (saved where the block must).
        void spillMove(const SpillReg& s, const asmjit::arm::GpX& h);
        // r's field in the register file, and whether it is 64 bits wide;
        // -1 for the shadows' own (none), the halves and the temporaries.
        static int32_t fieldOffset(PoolReg r);
        static bool is64(PoolReg r) { return r == DspA || r == DspB || r == DspAwrite || r == DspBwrite || r == DspX || r == DspY; }
        static bool isHalf(PoolReg r) { return r >= DspX0 && r <= DspY1; }
        static bool isTemp(PoolReg r) { return r >= TempA && r <= TempH; }
        static bool isShadow(PoolReg r) { return r == DspAwrite || r == DspBwrite; }

        // ---- pairs (index 0 = X, 1 = Y)

        void getXY(const asmjit::arm::GpX& d, uint32_t index) { pair(index).get(d); }
        void getXY0(const asmjit::arm::GpW& d, uint32_t index) { pair(index).get0(d); }
        void getXY1(const asmjit::arm::GpW& d, uint32_t index) { pair(index).get1(d); }
        void setXY0(uint32_t index, jit::aarch64::DspValue& v) { pair(index).set0(v); }
        void setXY1(uint32_t index, jit::aarch64::DspValue& v) { pair(index).set1(v); }
        JitRegPoolRegPair& pair(uint32_t index) { return index ? pairY : pairX; }

        // ---- the state at one point of the code, for a path written later
        // that starts from there (a side exit, the other path of a branch)

        struct State
        {
            DspRegFlags locked = 0, written = 0, loaded = 0, spilled = 0;
            RegisterList<asmjit::arm::GpX> hostRegs;
            RegisterList<SpillReg> spillRegs;
            std::vector<PoolReg> availableTemps;
        };
        // The present state. The spill moves written so far are kept from
        // now on: a path starting here reads what they moved. With
        // storesOnly, for a path that only stores the written registers
        // and leaves, only the moves of written registers (and SR's) are.
        State capture(bool storesOnly = false);
        void restore(const State& s);
        // Which register holds what and what is written, as text: equal
        // for two points that leave the cache alike.
        std::string signature() const;
        // Every lock undone.
        void unlockAll() { lockedDspRegs = 0; }
        // Every written bit cleared (after all were stored): a cached X or
        // Y whole takes its written halves first, which it is no longer
        // told of.
        void clearWrittenAll()
        {
            pairX.halvesStored();
            pairY.halvesStored();
            writtenDspRegs = 0;
        }

        // ---- lifecycle

        // Nothing held, every flag clear, the temporaries back; emits nothing.
        void clear();
        // clear, the spill records emptied, no parallel or REP state.
        void reset();

        const SpillRecord& spillRecordOf(PoolReg r) const { return spillRecord[r]; }
        const std::vector<asmjit::arm::VecV>& usedSpills() const { return usedSpillRegs; }
        JitEmitter& asm_() const { return block.as; }
        jit::aarch64::BlockEmitter* owner() const { return block.owner; }
        JitRegpool& temps() const { return block.temps; }
        JitStackHelper& stack() const { return block.stack; }

    private:
        void load(const asmjit::arm::GpX& h, PoolReg r);
        void store(PoolReg r, const asmjit::arm::GpX& h);
        void store(PoolReg r, const SpillReg& s);
        void spillMove(PoolReg r, const SpillReg& s, const asmjit::arm::GpX& h);
        void spillMove(PoolReg r, const asmjit::arm::GpX& h, const SpillReg& s);
        void spillMove(const SpillReg& d, const SpillReg& s);
        void removeSpillMove(PoolReg r);
        void fail(const char* why) const
        {
            if (block.fail)
                block.fail(why);
        }

        Block block;
        DspRegFlags lockedDspRegs = 0;
        DspRegFlags writtenDspRegs = 0;
        DspRegFlags loadedDspRegs = 0;
        DspRegFlags spilledDspRegs = 0;
        RegisterList<asmjit::arm::GpX> hostRegs;
        RegisterList<SpillReg> spillRegs;
        std::array<SpillRecord, DspCount> spillRecord{};
        std::vector<PoolReg> availableTemps;
        std::vector<asmjit::arm::VecV> usedSpillRegs;
        bool isParallelOp = false;
        RegisterMask parallelOpRegs = RegisterMask::None;
        bool repeatFlag = false;
        JitRegPoolRegPair pairX;
        JitRegPoolRegPair pairY;

        friend class JitRegPoolRegPair;
    };
}
