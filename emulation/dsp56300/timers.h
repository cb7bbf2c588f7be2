// The triple timer module: three 24-bit timers and a shared prescaler, one
// timer clock per two executed instructions, caught up in batches.
// Runs on the DSP thread; counting allocates and locks nothing, a register
// write's log line builds a string and takes the log's lock.
#pragma once
#include <array>
#include <cstdint>

namespace dsp56k
{
    class Disassembler;
    class DSP;
    class IPeripherals;

    struct Timer
    {
        uint32_t tlr = 0, tcpr = 0, tcr = 0, tcsr = 0;
    };

    class Timers
    {
    public:
        enum TcsrBits : uint32_t
        {
            TE = 0, TOIE = 1, TCIE = 2, INV = 8, TRM = 9, DI = 12, PCE = 15, TOF = 20, TCF = 21,
        };

        void setSymbols(Disassembler& d) const;

        Timers(IPeripherals& owner, uint32_t vectorBase, uint32_t updateInterval = 2048)
            : m_interval(updateInterval), m_owner(owner), m_vectorBase(vectorBase)
        {
        }

        // Timer time is read from this DSP's executed-instruction counter.
        void setDSP(const DSP* dsp);
        void setTimerUpdateInterval(uint32_t n) { m_interval = n ? n : 1; }
        uint32_t exec();

        void writeTCSR(int t, uint32_t v);
        void writeTLR(int t, uint32_t v);
        void writeTCPR(int t, uint32_t v) { m_timers[t % 3].tcpr = v & 0xFFFFFF; }
        void writeTCR(int t, uint32_t v);
        void writeTPLR(uint32_t v);
        void writeTPCR(uint32_t v);
        void setInputPin(int t, bool level);
        const Timer& timer(int t) const { return m_timers[t % 3]; }
        uint32_t tplr() const { return m_tplr; }
        uint32_t tpcr() const { return m_tpcr; }

    private:
        void execTimer(Timer& t, uint32_t index, uint32_t clocks) const;
        // Raises the vector of the timer's compare (offset 0) or overflow (offset 2).
        void injectInterrupt(uint32_t offset, uint32_t timer) const;

        const uint64_t* m_timeBase = nullptr;
        uint32_t m_interval;
        IPeripherals& m_owner;
        uint32_t m_vectorBase;
        uint32_t m_tplr = 0, m_tpcr = 0, m_remainder = 0;
        uint64_t m_lastUpdate = 0;
        std::array<Timer, 3> m_timers{};
    };
}
