// The operand of the AArch64 instruction generators: one value the generated
// code holds at run time, known while compiling as a constant (an immediate),
// a DSP register cached in the register pool (x1 to x9, x14 to x17), or a temporary host
// register a generator filled (x10 to x13, one of the pool's eight
// temporaries, or the scratch x0), each with its bit width. A value owns the temporary it borrowed and gives it back when it
// is released, reassigned or destroyed; a cached DSP register stays in the
// pool. Host forms: 8- and 24-bit values right-aligned in a 32-bit view, X and
// Y (48 bits) in a 64-bit view, accumulators (56 bits) in a 64-bit view shifted
// left by 8.
// Used on the DSP thread while a block is compiled; allocates nothing, locks
// nothing.
#pragma once
#include <cstdint>
#include <optional>

#include "dsp56300/jit/a64_emitter.h"
#include "dsp56300/jit/jit_registers.h"

namespace dsp56k::jit::aarch64
{
    // A DSP register of the pool held by a value: its host register, taken
    // with the read intent (loaded) and the write intent (marked written,
    // stored when released from the pool), and locked in the pool until
    // the value lets it go (unlocked only when this holder locked it).
    class DSPReg
    {
    public:
        DSPReg(BlockEmitter& e, int32_t p, bool read, bool write, bool acquireNow = true)
            : m_e(&e), m_p(p), m_read(read), m_write(write)
        {
            if (acquireNow)
                acquire();
        }
        DSPReg(DSPReg&& o) noexcept
            : m_e(o.m_e), m_p(o.m_p), m_read(o.m_read), m_write(o.m_write), m_held(o.m_held), m_locked(o.m_locked),
              m_reg(o.m_reg)
        {
            o.m_held = false;
            o.m_locked = false;
            o.m_p = -1;
        }
        DSPReg& operator=(DSPReg&& o) noexcept
        {
            if (this == &o)
                return *this;
            release();
            m_e = o.m_e;
            m_p = o.m_p;
            m_read = o.m_read;
            m_write = o.m_write;
            m_held = o.m_held;
            m_locked = o.m_locked;
            m_reg = o.m_reg;
            o.m_held = false;
            o.m_locked = false;
            o.m_p = -1;
            return *this;
        }
        DSPReg(const DSPReg&) = delete;
        DSPReg& operator=(const DSPReg&) = delete;
        ~DSPReg() { release(); }

        void acquire()
        {
            if (m_held || m_p < 0)
                return;
            JitDspRegPool& pool = m_e->dspPool();
            const PoolReg r = BlockEmitter::toPoolReg(uint32_t(m_p));
            bool ok = false;
            m_reg = m_e->take(r, m_read, m_write, ok);
            m_held = true;
            if (!ok)
                return;
            m_locked = !pool.isLocked(r);
            if (m_locked)
                pool.lock(r);
        }
        void release()
        {
            if (m_held && m_locked)
                m_e->unlockValue(BlockEmitter::toPoolReg(uint32_t(m_p)));
            m_held = false;
            m_locked = false;
        }
        void write()
        {
            m_write = true;
            if (m_held)
                m_e->written(uint32_t(m_p));
        }
        bool acquired() const { return m_held; }
        int32_t dspReg() const { return m_p; }
        GpX get() const { return m_reg; }

    private:
        BlockEmitter* m_e;
        int32_t m_p;
        bool m_read, m_write;
        bool m_held = false;
        bool m_locked = false;  // this holder locked it in the pool
        GpX m_reg = BlockEmitter::standIn();
    };

    // A temporary of the DSP register pool (TempH first, then TempG and
    // on): its host register is one of the pool's (x1 to x9, x14 to x17),
    // taken without loading or storing anything and locked until the
    // temporary goes back (a cached DSP register may be moved out of the
    // way for it). It leaves x10 to x13 to the instructions; a call out
    // keeps it as it keeps the pool's registers. With all eight held the
    // block is marked failed (it is written again, interpreted) and
    // BlockEmitter::standIn() stands in.
    class DSPRegTemp
    {
    public:
        explicit DSPRegTemp(BlockEmitter& e, bool acquireNow = true) : m_e(&e)
        {
            if (acquireNow)
                acquire();
        }
        DSPRegTemp(DSPRegTemp&& o) noexcept : m_e(o.m_e), m_p(o.m_p), m_reg(o.m_reg) { o.m_p = -1; }
        DSPRegTemp& operator=(DSPRegTemp&& o) noexcept
        {
            if (this == &o)
                return *this;
            release();
            m_e = o.m_e;
            m_p = o.m_p;
            m_reg = o.m_reg;
            o.m_p = -1;
            return *this;
        }
        DSPRegTemp(const DSPRegTemp&) = delete;
        DSPRegTemp& operator=(const DSPRegTemp&) = delete;
        ~DSPRegTemp() { release(); }

        void acquire()
        {
            if (m_p >= 0)
                return;
            JitDspRegPool& pool = m_e->dspPool();
            const PoolReg t = pool.aquireTemp();
            if (t == DspCount)
            {
                m_reg = BlockEmitter::standIn();
                return;
            }
            m_p = int32_t(t);
            bool ok = false;
            m_reg = m_e->take(t, false, false, ok);
            if (ok)
                pool.lock(t);
        }
        void release()
        {
            if (m_p < 0)
                return;
            JitDspRegPool& pool = m_e->dspPool();
            const PoolReg t = PoolReg(m_p);
            if (pool.isTempHeld(t))
            {
                pool.unlock(t);
                pool.releaseTemp(t);
            }
            m_p = -1;
        }
        bool acquired() const { return m_p >= 0; }
        // The pool register (TempA to TempH), -1 while none is held.
        int32_t dspReg() const { return m_p; }
        GpX get() const { return m_reg; }

    private:
        BlockEmitter* m_e;
        int32_t m_p = -1;
        GpX m_reg = BlockEmitter::standIn();
    };

    // A temporary of x10 to x13 taken on its first acquire (a second takes
    // nothing more) and given back on release, after which it holds none.
    class ShiftTemp
    {
    public:
        explicit ShiftTemp(BlockEmitter& e) : m_reg(e, false) {}
        ShiftTemp(ShiftTemp&& o) noexcept : m_reg(o.m_reg.writer(), false) { *this = std::move(o); }
        ShiftTemp& operator=(ShiftTemp&& o) noexcept
        {
            // (the scoped register moves; both bind the same writer)
            if (this != &o)
                static_cast<JitScopedReg&>(m_reg) = std::move(static_cast<JitScopedReg&>(o.m_reg));
            return *this;
        }
        ShiftTemp(const ShiftTemp&) = delete;
        ShiftTemp& operator=(const ShiftTemp&) = delete;

        void acquire() { m_reg.acquire(); }
        void release() { m_reg.release(); }
        bool acquired() const { return m_reg.isAcquired(); }
        GpX get() const { return m_reg.get(); }

    private:
        RegGP m_reg;
    };

    class DspValue
    {
    public:
        enum Type : int32_t
        {
            Invalid = -1,
            Memory,
            DspReg56,
            DspReg48,
            DspReg24,
            DspReg8,
            Immediate56,
            Immediate48,
            Immediate24,
            Immediate8,
            Temp56,
            Temp48,
            Temp24,
            Temp8,
        };

        // the register number of a value that has none assigned yet
        static constexpr uint32_t NoReg = 255;

        explicit DspValue(BlockEmitter& e, bool pooled = false, bool scratch = false, bool shift = false)
            : m_e(e), m_usePooledTemp(pooled), m_useScratchTemp(scratch), m_useShiftTemp(shift), m_gpTemp(e, false),
              m_dspRegTemp(e, false), m_shiftTemp(e), m_dspReg(e, -1, false, false, false)
        {
        }
        DspValue(BlockEmitter& e, int32_t value, Type t) : DspValue(e) { setImm(int64_t(value), t); }
        DspValue(BlockEmitter& e, uint32_t value, Type t) : DspValue(e) { setImm(int64_t(int32_t(value)), t); }
        DspValue(BlockEmitter& e, uint64_t value, Type t) : DspValue(e) { setImm(int64_t(value), t); }
        DspValue(BlockEmitter& e, uint32_t p, bool read, bool write) : DspValue(e)
        {
            m_dspReg = DSPReg(e, int32_t(p), read, write);
            bindDspReg();
        }
        // The same for a pool register named as such.
        DspValue(BlockEmitter& e, PoolReg r, bool read, bool write) : DspValue(e, poolP(r), read, write) {}
        DspValue(BlockEmitter& e, DSPReg&& r) : DspValue(e)
        {
            m_dspReg = std::move(r);
            bindDspReg();
        }
        DspValue(BlockEmitter& e, RegGP&& r, Type t) : DspValue(e)
        {
            takeGp(m_gpTemp, r);
            setType(t);
            m_reg = view(m_gpTemp.get().id(), t);
        }
        // A pool temporary taken over (the source holds none after); the
        // pooled kind from here on.
        DspValue(BlockEmitter& e, DSPRegTemp&& r, Type t) : DspValue(e, true)
        {
            m_dspRegTemp = std::move(r);
            setType(t);
            m_reg = view(m_dspRegTemp.get().id(), t);
        }
        // The scratch x0's claim taken over (the source no longer holds
        // it); the invalid register where the source held no claim.
        DspValue(BlockEmitter& e, RegScratch&& r, Type t) : DspValue(e, false, true)
        {
            const bool held = r.isAcquired();
            if (held)
            {
                r.release();
                m_scratch.emplace(e);
            }
            setType(t);
            m_reg = view(held ? RegScratch::get().id() : NoReg, t);
        }
        DspValue(DspValue&& o) noexcept : DspValue(o.m_e) { *this = std::move(o); }
        DspValue& operator=(DspValue&& o) noexcept
        {
            if (this == &o)
                return *this;
            release();
            takeGp(m_gpTemp, o.m_gpTemp);
            m_dspRegTemp = std::move(o.m_dspRegTemp);
            // (claiming the scratch writes nothing: the claim moves over)
            if (o.m_scratch)
            {
                o.m_scratch.reset();
                m_scratch.emplace(m_e);
            }
            m_shiftTemp = std::move(o.m_shiftTemp);
            m_dspReg = std::move(o.m_dspReg);
            m_reg = o.m_reg;
            m_bitCount = o.m_bitCount;
            m_type = o.m_type;
            m_immediate = o.m_immediate;
            m_usePooledTemp = o.m_usePooledTemp;
            m_useScratchTemp = o.m_useScratchTemp;
            m_useShiftTemp = o.m_useShiftTemp;
            o.m_reg.reset();
            o.m_bitCount = 0;
            return *this;
        }
        DspValue(const DspValue&) = delete;
        DspValue& operator=(const DspValue&) = delete;
        ~DspValue() { release(); }

        // ---- what the value is

        void set(int32_t v, Type t) { release(); setImm(int64_t(v), t); }
        void set(uint32_t v, Type t) { release(); setImm(int64_t(int32_t(v)), t); }
        void set(uint64_t v, Type t) { release(); setImm(int64_t(v), t); }
        void set(int64_t v, Type t) { release(); setImm(v, t); }
        // Rebinds the value to host register r (nothing given back).
        void set(const arm::Gp& r, Type t)
        {
            setType(t);
            m_reg = GpX(r.id());
        }

        // A temporary of the selected kind for type t; its content is not defined.
        void temp(Type t)
        {
            if (m_dspReg.acquired())
                m_dspReg = DSPReg(m_e, -1, false, false, false);
            acquireTemp();
            setType(t);
            m_reg = view(tempId(), t);
        }
        // Acquires the temporary of the selected kind, reg unchanged.
        void acquireTemp()
        {
            if (m_usePooledTemp)
                m_dspRegTemp.acquire();
            else if (m_useScratchTemp)
            {
                if (!m_scratch)
                    m_scratch.emplace(m_e);
            }
            else if (m_useShiftTemp)
                m_shiftTemp.acquire();
            else
                m_gpTemp.acquire();
        }
        // An immediate or DSP register turned into a temporary with the same value.
        void toTemp()
        {
            if (isTemp())
                return;
            acquireTemp();
            const uint32_t id = tempId();
            const bool wide = m_bitCount > 32;
            if (isImmediate())
            {
                if (wide)
                    m_e.mov64(GpX(id), uint64_t(m_immediate));
                else
                    m_e.mov32(GpW(id), uint32_t(m_immediate));
            }
            else if (m_dspReg.acquired())
            {
                if (wide)
                    m_e.as.mov(GpX(id), m_dspReg.get());
                else
                    m_e.as.mov(GpW(id), GpW(m_dspReg.get().id()));
                m_dspReg = DSPReg(m_e, -1, false, false, false);
            }
            m_reg = wide ? arm::Gp(GpX(id)) : arm::Gp(GpW(id));
            switch (m_bitCount)
            {
            case 8: m_type = Temp8; break;
            case 24: m_type = Temp24; break;
            case 48: m_type = Temp48; break;
            case 56: m_type = Temp56; break;
            default: break;
            }
        }
        // Without a usable register: a temporary holding the constant.
        void immToTemp()
        {
            if (hasReg())
                return;
            const int64_t v = m_immediate;
            switch (m_type)
            {
            case Immediate56: temp(Temp56); m_e.mov64(GpX(m_reg.id()), uint64_t(v)); break;
            case Immediate48: temp(Temp48); m_e.mov64(GpX(m_reg.id()), uint64_t(v)); break;
            case Immediate24: temp(Temp24); m_e.mov32(GpW(m_reg.id()), uint32_t(v)); break;
            case Immediate8: temp(Temp8); m_e.mov32(GpW(m_reg.id()), uint32_t(v)); break;
            default: temp(Invalid); break;
            }
        }
        void immToReg(const arm::Gp& dst) const { immToReg(m_type, dst); }
        void immToReg(Type t, const arm::Gp& dst) const
        {
            if (t == Immediate56 || t == Immediate48)
                m_e.mov64(GpX(dst.id()), uint64_t(m_immediate));
            else if (t == Immediate24 || t == Immediate8)
                m_e.mov32(GpW(dst.id()), uint32_t(m_immediate));
        }

        // The value into dst, as wide as the value's own bit count.
        void copyTo(const arm::Gp& dst) const
        {
            const bool wide = m_bitCount > 32;
            if (isImmediate())
            {
                if (m_immediate == 0)
                    m_e.as.mov(GpX(dst.id()), xzr);
                else if (wide)
                    m_e.mov64(GpX(dst.id()), uint64_t(m_immediate));
                else
                    m_e.mov32(GpW(dst.id()), uint32_t(m_immediate));
                return;
            }
            if (dst.id() == m_reg.id())
                return;
            if (wide)
                m_e.as.mov(GpX(dst.id()), GpX(m_reg.id()));
            else
                m_e.as.mov(GpW(dst.id()), GpW(m_reg.id()));
        }
        void copyTo(const DspValue& dst) const { copyTo(dst.m_reg); }

        // The accumulators' host form of the value (a 24-bit value into A1
        // with its sign in A2) into dst.
        void convertTo56(const GpX& dst) const
        {
            if (m_bitCount == 56)
            {
                if (isImmediate())
                    m_e.mov64(dst, uint64_t(m_immediate));
                else
                    m_e.as.mov(dst, GpX(m_reg.id()));
                return;
            }
            if (isImmediate())
            {
                m_e.mov64(dst, immediateTo56(m_immediate));
                return;
            }
            convertTo56(dst, GpX(m_reg.id()));
        }
        // A 24-bit constant in the accumulators' host form.
        static uint64_t immediateTo56(int64_t v)
        {
            return uint64_t(int64_t(int32_t(uint32_t(v) << 8) >> 8)) << 32;
        }
        void convertTo56(const GpX& dst, const GpX& src) const
        {
            m_e.as.sbfx(GpW(dst.id()), GpW(src.id()), 0, 24);
            m_e.as.lsl(dst, dst, 32);
        }
        // An 8-bit value into bits 16 to 23 of a 24-bit one.
        void convertSigned8To24()
        {
            if (m_bitCount == 24)
                return;
            if (isImmediate())
            {
                m_immediate <<= 16;
                m_type = Immediate24;
            }
            else
            {
                m_e.as.lsl(GpW(m_reg.id()), GpW(m_reg.id()), 16);
                m_type = Temp24;
            }
            m_bitCount = 24;
        }
        // An 8-bit value taken as a right-aligned 24-bit one.
        void convertUnsigned8To24()
        {
            if (m_bitCount == 24)
                return;
            m_type = isImmediate() ? Immediate24 : Temp24;
            m_bitCount = 24;
        }

        // Every register given back; type, bit count and constant stay.
        void release()
        {
            m_dspReg = DSPReg(m_e, -1, false, false, false);
            releaseTemp();
            m_reg.reset();
        }
        // The temporaries given back; the DSP register and reg stay.
        void releaseTemp()
        {
            m_shiftTemp.release();
            m_scratch.reset();
            m_dspRegTemp.release();
            m_gpTemp.release();
        }
        void write() { m_dspReg.write(); }

        bool isDspReg(uint32_t p) const { return m_dspReg.acquired() && m_dspReg.dspReg() == int32_t(p); }
        // Whether the value holds pool register r, whichever number bound it.
        bool isPoolReg(PoolReg r) const
        {
            return m_dspReg.acquired() && m_dspReg.dspReg() >= 0 && BlockEmitter::toPoolReg(uint32_t(m_dspReg.dspReg())) == r;
        }
        bool isImmediate() const { return m_type >= Immediate56 && m_type <= Immediate8; }
        bool isTemp() const { return m_type >= Temp56 && m_type <= Temp8; }
        void setUsePooledTemp(bool b) { m_usePooledTemp = b; }
        void setUseScratchTemp(bool b) { m_useScratchTemp = b; }
        void setUseShiftTemp(bool b) { m_useShiftTemp = b; }

        Type getType() const { return m_type; }
        uint32_t getBitCount() const { return m_bitCount; }
        int64_t imm() const { return m_immediate; }
        uint32_t imm24() const { return uint32_t(m_immediate) & 0xFFFFFF; }
        const arm::Gp& get() const { return m_reg; }
        // Whether the value has a host register (an immediate has none).
        bool hasReg() const { return !m_reg.isNone() && m_reg.id() != NoReg; }

        static uint32_t getBitCount(Type t)
        {
            switch (t)
            {
            case Memory: case DspReg24: case Immediate24: case Temp24: return 24;
            case DspReg56: case Immediate56: case Temp56: return 56;
            case DspReg48: case Immediate48: case Temp48: return 48;
            case DspReg8: case Immediate8: case Temp8: return 8;
            default: return 0;
            }
        }
        // A DSP register's width (p a jit::PReg or a pool register's
        // number): the accumulators and their shadows 56, X and Y 48.
        static uint32_t getBitCount(uint32_t p) { return getBitCount(BlockEmitter::toPoolReg(p)); }
        static uint32_t getBitCount(PoolReg r)
        {
            switch (r)
            {
            case DspA: case DspB: case DspAwrite: case DspBwrite: return 56;
            case DspX: case DspY: return 48;
            default: return 24;
            }
        }
        static Type getDspRegTypeFromBitSize(uint32_t bits)
        {
            return bits == 24 ? DspReg24 : bits == 56 ? DspReg56 : bits == 48 ? DspReg48 : Invalid;
        }
        static Type immTypeToTempType(Type t)
        {
            return t >= Immediate56 && t <= Immediate8 ? Type(t + 4) : Invalid;
        }

        BlockEmitter& block() const { return m_e; }

    private:
        // (RegGP keeps its writer by reference: the scoped register moves, the writer is the same)
        static void takeGp(RegGP& to, RegGP& from) { static_cast<JitScopedReg&>(to) = std::move(static_cast<JitScopedReg&>(from)); }
        static arm::Gp view(uint32_t id, Type t)
        {
            return getBitCount(t) > 32 ? arm::Gp(GpX(id)) : arm::Gp(GpW(id));
        }
        void setType(Type t)
        {
            m_type = t;
            m_bitCount = getBitCount(t);
        }
        void setImm(int64_t v, Type t)
        {
            m_reg.reset();
            m_immediate = v;
            setType(t);
        }
        void bindDspReg()
        {
            const uint32_t p = uint32_t(m_dspReg.dspReg());
            setType(getDspRegTypeFromBitSize(getBitCount(p)));
            m_reg = view(m_dspReg.get().id(), m_type);
        }
        uint32_t tempId() const
        {
            if (m_usePooledTemp)
                return m_dspRegTemp.get().id();
            if (m_useScratchTemp)
                return m_scratch ? 0u : NoReg;
            if (m_useShiftTemp)
                return m_shiftTemp.acquired() ? m_shiftTemp.get().id() : NoReg;
            return m_gpTemp.get().id();
        }

        BlockEmitter& m_e;
        bool m_usePooledTemp, m_useScratchTemp, m_useShiftTemp;
        RegGP m_gpTemp;
        DSPRegTemp m_dspRegTemp;
        std::optional<RegScratch> m_scratch;    // the scratch x0 claimed
        ShiftTemp m_shiftTemp;
        DSPReg m_dspReg;
        arm::Gp m_reg = arm::Gp(GpW(NoReg));
        uint32_t m_bitCount = 0;
        Type m_type = Invalid;
        int64_t m_immediate = 0;
    };

    inline GpX r64(DspValue& v)
    {
        if (!v.hasReg())
            v.immToTemp();
        return GpX(v.get().id());
    }
    inline GpW r32(DspValue& v)
    {
        if (!v.hasReg())
            v.immToTemp();
        return GpW(v.get().id());
    }
    inline GpX r64(const DspValue& v) { return GpX(v.get().id()); }
    inline GpW r32(const DspValue& v) { return GpW(v.get().id()); }
    inline bool isValid(const arm::Mem& m) { return m.hasBase(); }
}
