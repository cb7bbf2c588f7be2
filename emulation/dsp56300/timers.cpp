/*
 * Advances three timers in batches instead of clock by clock. exec() turns the instructions
 * executed since the last batch into clocks, runs them through the shared prescaler where a timer
 * asks for it, and lets execTimer work out the new count and whether an overflow or compare fell
 * inside the batch. Those events become status flags or interrupts injected into the DSP. Register
 * writes and pin changes edit the same timer state between batches, and no time passes until
 * setDSP has supplied an instruction counter.
 */
#include "dsp56300/timers.h"

#include "dsp56300/dsp.h"
#include "dsp56300/logging.h"

namespace dsp56k
{
    namespace
    {
        constexpr uint64_t Range = 1ull << 24;
        uint32_t mode(const Timer& t) { return (t.tcsr >> 4) & 0xF; }
        // Measurement and capture modes count freely and never compare.
        bool isMeasurement(const Timer& t)
        {
            const uint32_t m = mode(t);
            return m == 4 || m == 5 || m == 6;
        }
    }

    void Timers::setDSP(const DSP* dsp)
    {
        // Keeps a pointer into the DSP's registers, so the DSP must outlive this object or be
        // detached with null.
        m_timeBase = dsp ? &dsp->regs().instructions : nullptr;
    }

    void Timers::injectInterrupt(uint32_t offset, uint32_t timer) const
    {
        // Four vector addresses per timer: the overflow of timer 1 goes to the base plus 6.
        // Without a DSP the request is dropped.
        if (DSP* dsp = m_owner.dsp())
            dsp->injectInterrupt(m_vectorBase + 4 * timer + offset);
    }

    uint32_t Timers::exec()
    {
        if (!m_timeBase)
            return m_interval;
        const uint64_t now = *m_timeBase;
        // A counter that went backwards restarts the measurement; the unsigned subtraction below
        // would otherwise give a huge elapsed time.
        if (now < m_lastUpdate)
            m_lastUpdate = now;
        const uint64_t elapsed = now - m_lastUpdate;
        // Too early for a batch: m_lastUpdate stays, so these instructions still count in the next
        // one.
        if (elapsed < m_interval)
            return uint32_t(m_interval - elapsed);
        // Two instructions make one clock, so an odd one is carried over: 2049 elapsed give 1024
        // clocks and leave one instruction for the next batch.
        m_lastUpdate = now - (elapsed & 1);
        const uint64_t clocks = elapsed / 2;

        bool prescalerUsed = false;
        for (const auto& t : m_timers)
            prescalerUsed |= ((t.tcsr >> TE) & 1) && ((t.tcsr >> PCE) & 1);
        uint64_t prescaled = 0;
        if (prescalerUsed)
        {
            // With TPLR 3 the divider is 4: a remainder of 1 plus 10 clocks makes 11, so 2
            // prescaled clocks, a new remainder of 3 and TPCR 0. The remainder carries partial
            // periods between batches.
            const uint64_t div = uint64_t(m_tplr & 0x1FFFFF) + 1;
            const uint64_t total = m_remainder + clocks;
            prescaled = total / div;
            m_remainder = uint32_t(total % div);
            m_tpcr = (m_tplr & 0x1FFFFF) - m_remainder;
        }
        for (uint32_t i = 0; i < 3; ++i)
        {
            const uint64_t n = ((m_timers[i].tcsr >> PCE) & 1) ? prescaled : clocks;
            execTimer(m_timers[i], i, uint32_t(n > 0xFFFFFFFF ? 0xFFFFFFFF : n));
        }
        // The overshoot is taken off the returned wait: at an interval of 2048, 2100 elapsed
        // return 1996.
        return elapsed > 2ull * m_interval ? 0 : uint32_t(2ull * m_interval - elapsed);
    }

    void Timers::execTimer(Timer& t, uint32_t index, uint32_t clocks) const
    {
        if (clocks == 0 || !((t.tcsr >> TE) & 1))
            return;
        uint64_t n = clocks;
        bool overflow = false, compare = false;
        const bool measure = isMeasurement(t);
        if (!((t.tcsr >> TRM) & 1) || measure)
        {
            const uint64_t nw = uint64_t(t.tcr) + n;
            // A count below TCPR compares on reaching it; one at or past it must wrap first. From
            // 0xFFFFF0 with TCPR 0x10, 0x30 clocks end at 0x20 with both overflow and compare.
            // TCPR 0 does not compare.
            if (!measure)
                compare = t.tcr < t.tcpr ? nw >= t.tcpr : (t.tcpr != 0 && nw >= Range && (nw % Range) >= t.tcpr);
            overflow = nw >= Range;
            t.tcr = uint32_t(nw % Range);
        }
        else
        {
            const bool pwm = mode(t) == 7;
            // The reload cycle includes both ends: TLR 10 and TCPR 14 give 5 positions, so 4
            // clocks from 13 end at 12. In mode 7 it runs on through 0xFFFFFF to 0 before
            // reloading.
            const uint64_t period = pwm ? Range + 1 - t.tlr : ((uint64_t(t.tcpr) - t.tlr) % Range) + 1;
            uint64_t pos = (uint64_t(t.tcr) - t.tlr) % Range;
            bool done = false;
            // The count lies outside the cycle, for example after a TCR write, and must first run
            // to the cycle's last value. With TLR 10 and TCPR 14, 11 clocks from 5 take 9 to reach
            // 14 and 2 more to end at 11.
            if (pos >= period)
            {
                const uint64_t distance = ((pwm ? 0 : uint64_t(t.tcpr)) - t.tcr) % Range;
                const uint64_t nw = t.tcr + (n < distance ? n : distance);
                overflow = nw >= Range;
                compare = t.tcpr != 0 && (t.tcr >= t.tcpr ? (nw >= Range && (nw % Range) >= t.tcpr) : nw >= t.tcpr);
                if (n < distance)
                {
                    t.tcr = uint32_t(nw % Range);
                    done = true;
                }
                else
                {
                    pos = period - 1;
                    n -= distance;
                }
            }
            if (!done)
            {
                const uint64_t wrap = Range - t.tlr;
                // The cycle crosses zero. If this pass is already beyond that position, the next
                // crossing is one period later; the compare below uses the same rule.
                if (wrap < period)
                    overflow = overflow || pos + n >= (pos < wrap ? wrap : wrap + period);
                const uint64_t offset = (uint64_t(t.tcpr) - t.tlr) % Range;
                if (t.tcpr != 0 && offset < period)
                    compare = compare || pos + n >= (pos < offset ? offset : offset + period);
                t.tcr = uint32_t((t.tlr + (pos + n) % period) % Range);
            }
        }
        // One event per batch, however many times the count crossed the point.
        if (overflow)
        {
            if ((t.tcsr >> TOIE) & 1)
                injectInterrupt(2, index);
            else
                t.tcsr |= 1u << TOF;
        }
        if (compare)
        {
            if ((t.tcsr >> TCIE) & 1)
                injectInterrupt(0, index);
            t.tcsr |= 1u << TCF;
        }
    }

    void Timers::writeTCSR(int index, uint32_t v)
    {
        Timer& t = m_timers[index % 3];
        const bool wasOn = (t.tcsr >> TE) & 1;
        const bool on = (v >> TE) & 1;
        const uint32_t oldMode = mode(t);
        // Enabling reloads the count in these modes, judged by the mode held before this write.
        if (!wasOn && on && (oldMode <= 3 || oldMode == 9 || oldMode == 10))
            t.tcr = t.tlr;
        const uint32_t flags = (1u << TOF) | (1u << TCF);
        uint32_t keptFlags;
        if (wasOn && !on)
            keptFlags = 0;
        else
            keptFlags = t.tcsr & flags & ~v;
        t.tcsr = (v & ~flags & ~(1u << DI)) | keptFlags | (t.tcsr & (1u << DI));
    }

    void Timers::writeTLR(int t, uint32_t v)
    {
        m_timers[t % 3].tlr = v & 0xFFFFFF;
        DSP56K_LOG("Write Timer " + std::to_string(t) + " TLR: " + hex6(v));
    }

    void Timers::writeTCR(int t, uint32_t v)
    {
        m_timers[t % 3].tcr = v & 0xFFFFFF;
        DSP56K_LOG("Write Timer " + std::to_string(t) + " TCR: " + hex6(v));
    }

    void Timers::writeTPLR(uint32_t v)
    {
        // All 24 bits are stored but exec() divides by the low 21; TPCR keeps its old value until
        // the next prescaled batch.
        m_tplr = v & 0xFFFFFF;
        DSP56K_LOG("Write Timer TPLR : " + hex6(v));
    }

    void Timers::writeTPCR(uint32_t v)
    {
        DSP56K_LOG("Write Timer TPCR : " + hex6(v) + ", ignored, the register is read only");
    }


    void Timers::setInputPin(int index, bool level)
    {
        Timer& t = m_timers[index % 3];
        const bool old = (t.tcsr >> DI) & 1;
        t.tcsr = (t.tcsr & ~(1u << DI)) | (uint32_t(level) << DI);
        const bool active = ((t.tcsr >> INV) & 1) ? !level : level;
        // Mode 6 reacts to an edge, not a level: rising with INV clear, falling with INV set. DI
        // is updated above in any mode, even while the timer is off.
        if (old != level && ((t.tcsr >> TE) & 1) && mode(t) == 6 && active)
        {
            if ((t.tcsr >> TCIE) & 1)
                injectInterrupt(0, uint32_t(index % 3));
            t.tcsr |= 1u << TCF;
        }
    }
}
