// The AArch64 instruction generators' view of the DSP register file: one
// accessor per register or register group, so that a generator does not need
// to know whether a register is cached in the block's register pool (R, N, M
// and their moduli and masks, SR, LA, LC, A, B, X, Y; loaded when first read,
// stored when released), or reached in the
// register file only (OMR, SP, SC, SZ, VBA, EP and the system stack: each read
// one load and each write one store relative to x20). It also owns the rules a
// write implies: an M register's write works out the two values of its
// addressing mode, an R or N write keeps 24 bits, an accumulator written by
// the data ALU of a parallel instruction whose move uses it goes to its
// shadow until the instruction's end. The system stack's entry is
// the one SP selects (its low four bits); SSH is in bits 24 to 47 of it, SSL in
// bits 0 to 23.
// Used on the DSP thread while a block is compiled; allocates nothing, locks
// nothing.
#pragma once
#include <cstdint>
#include <functional>

#include <asmjit/arm.h>

#include "dsp56300/dsp.h"
#include "dsp56300/jit/a64_regpool.h"
#include "dsp56300/jit/jit_emitter.h"
#include "dsp56300/jit/jit_registers.h"

namespace dsp56k::jit::aarch64
{
    class BlockEmitter;
    class DspValue;
    using GpW = asmjit::arm::GpW;
    using GpX = asmjit::arm::GpX;

    // The pool registers without a jit::PReg of their own (M0-M7, their
    // moduli and masks, LA, LC, PC) as the register numbers values bind:
    // P_Pool plus the PoolReg.
    inline constexpr uint32_t P_Pool = 0x100;
    constexpr uint32_t poolP(PoolReg r) { return P_Pool + uint32_t(r); }

    class JitDspRegs
    {
    public:
        enum AccessType : uint32_t
        {
            Read = 1,
            Write = 2,
            ReadWrite = 3,
        };

        explicit JitDspRegs(BlockEmitter& block);

        // ---- address, offset and modifier registers (index 0-7), in the pool

        // dst bound to the register, read.
        void getR(DspValue& dst, uint32_t i);
        void getN(DspValue& dst, uint32_t i);
        void getM(DspValue& dst, uint32_t i);
        // A value that is the very register is only marked written; a
        // constant goes in as it is; another value's 24 bits.
        void setR(uint32_t i, DspValue& v);
        void setN(uint32_t i, DspValue& v);
        // Mn, its modulus and its mask: worked out while compiling for a
        // constant, copied from Mk for a value bound to Mk, else worked
        // out by the generated code.
        void setM(uint32_t i, DspValue& v);
        // r cut to 24 bits when mask24 (the register file's width for
        // every address register).
        GpW maskSC1624(const GpW& r, bool mask24 = true);

        // ---- status and loop registers, in the pool

        // The register's host register, taken with the access's intents.
        GpX getSR(AccessType a);
        GpX getLA(AccessType a);
        GpX getLC(AccessType a);
        // dst bound to the register, read (SR: with the pending flags
        // brought into it first; LA and LC: copied into dst's own register
        // when it has one).
        void getSR(DspValue& dst);
        void getLA(DspValue& dst);
        void getLC(DspValue& dst);
        void setSR(DspValue& v);
        void setLA(DspValue& v);
        void setLC(DspValue& v);
        // The next PC (the pool's PC register) written from v.
        void setPC(DspValue& v);

        // ---- accumulators (index 0 = A, 1 = B) and input registers (0 = X, 1 = Y)

        void getALU(const GpX& dst, uint32_t i);
        // A value bound to the accumulator, read.
        DspValue getALU(uint32_t i);
        // v copied into the accumulator (v in the accumulators' form, 56
        // bits shifted left by 8), or, in a parallel instruction whose
        // move reads or writes the accumulator, into its shadow, which is
        // locked until parallelOpEpilog moves it into the accumulator.
        // With mask the 8 bits below A0 are cleared. Returns the host
        // register written.
        GpX setALU(uint32_t i, DspValue& v, bool mask = false);
        // The accumulator (or its shadow, as for setALU) set to 0.
        void clrALU(uint32_t i);
        void mask56(const GpX& r);
        void mask48(const GpX& r);
        // X or Y whole into dst, with the halves written since merged in.
        void getXY(const GpX& dst, uint32_t i);

        // ---- registers kept in the register file only

        // A 24-bit field of the register file (32-bit word) into or from r.
        void load24(const GpW& r, uint32_t DspRegs::*field);
        void store24(uint32_t DspRegs::*field, const GpW& r);

        void getOMR(const GpW& r) { load24(r, &DspRegs::omr); }
        void setOMR(const GpW& r) { store24(&DspRegs::omr, r); }
        void getSP(const GpW& r) { load24(r, &DspRegs::sp); }
        void setSP(const GpW& r) { store24(&DspRegs::sp, r); }
        void getSZ(const GpW& r) { load24(r, &DspRegs::sz); }
        void setSZ(const GpW& r) { store24(&DspRegs::sz, r); }
        void getVBA(const GpW& r) { load24(r, &DspRegs::vba); }
        void setVBA(const GpW& r) { store24(&DspRegs::vba, r); }
        void getEP(const GpW& r) { load24(r, &DspRegs::ep); }
        void setEP(const GpW& r) { store24(&DspRegs::ep, r); }
        // SC is one byte; setSC stores the low byte of r as it is.
        void getSC(const GpW& r);
        void setSC(const GpW& r);

        // The same as values (through the pool's movDspReg): dst becomes a
        // temporary of the field's width (24 bits, SC 8) unless it has a
        // register of that width already; v stored from its register, a
        // constant through one.
        void load24(DspValue& dst, uint32_t DspRegs::*field);
        void store24(uint32_t DspRegs::*field, DspValue& v);
        void getOMR(DspValue& dst) { load24(dst, &DspRegs::omr); }
        void setOMR(DspValue& v) { store24(&DspRegs::omr, v); }
        void getSP(DspValue& dst) { load24(dst, &DspRegs::sp); }
        void setSP(DspValue& v) { store24(&DspRegs::sp, v); }
        void getSZ(DspValue& dst) { load24(dst, &DspRegs::sz); }
        void setSZ(DspValue& v) { store24(&DspRegs::sz, v); }
        void getVBA(DspValue& dst) { load24(dst, &DspRegs::vba); }
        void setVBA(DspValue& v) { store24(&DspRegs::vba, v); }
        void getEP(DspValue& dst) { load24(dst, &DspRegs::ep); }
        void setEP(DspValue& v) { store24(&DspRegs::ep, v); }
        void getSC(DspValue& dst);
        void setSC(DspValue& v);

        // LA and LC in the register file itself, for the code written where
        // everything is stored (loop ends, DO, ENDDO; the pool holds
        // nothing there).
        void loadLA(const GpW& r) { load24(r, &DspRegs::la); }
        void storeLA(const GpW& r) { store24(&DspRegs::la, r); }
        void loadLC(const GpW& r) { load24(r, &DspRegs::lc); }
        void storeLC(const GpW& r) { store24(&DspRegs::lc, r); }

        // ---- the system stack

        // The entry SP selects into (getSS) or from (setSS) the 64-bit v,
        // with index (SP's low four bits) and base (the stack's address)
        // as scratch. With haveSP, index holds SP already (as after
        // stepping it).
        void getSS(const GpX& v, const GpX& index, const GpX& base, bool haveSP = false);
        void setSS(const GpX& v, const GpX& index, const GpX& base, bool haveSP = false);
        // f given the entry SP selects in a register (index, base and
        // value scratch): loaded first with read, stored after with write.
        void modifySS(const std::function<void(const GpX&)>& f, const GpX& index, const GpX& base, const GpX& value,
                      bool read, bool write, bool haveSP = false);

        // ---- other

        // Prepared for a new block. The condition-code bits not yet in SR
        // are the block writer's pending flags, which start empty with
        // each block, so there is nothing of its own to clear.
        void reset() {}
        JitDspRegPool& pool();

        // The condition-code bits the block's pending flags have not yet
        // brought into SR.
        uint32_t ccrDirty() const;

    private:
        asmjit::arm::Mem ssEntry(const GpX& index, const GpX& base, bool haveSP);
        // An address or offset register's write (p: its jit::PReg).
        void setRN(uint32_t p, DspValue& v);
        // A pool register without a jit::PReg of its own: into dst (bound
        // to it, or copied into dst's own register), or written from v.
        void getPooled(DspValue& dst, PoolReg r);
        void setPooled(PoolReg r, DspValue& v);
        GpX take(PoolReg r, AccessType a);
        // Where the data ALU's write of accumulator i goes (see setALU),
        // and the shadow locked once written.
        PoolReg aluTarget(uint32_t i) const;
        void lockShadow(PoolReg target);

        BlockEmitter& block;
        JitEmitter& emitter;
    };
}
