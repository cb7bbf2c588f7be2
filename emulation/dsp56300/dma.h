// The six-channel DMA controller: words move at once between X, Y, P and the
// peripherals, in block, word and line transfers started by the DE bit or by
// a peripheral's request line; completion may be delayed to a plausible time.
// Runs on the DSP thread, from register accesses and the service step; arming
// a channel may grow the list of channels waiting on its request line. Locks
// nothing.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dsp56300/memory.h"

namespace dsp56k
{
    class DSP;
    class IPeripherals;
    class Dma;

    class DmaChannel
    {
    public:
        DmaChannel(Dma& dma, IPeripherals& block, uint32_t index) : m_dma(dma), m_block(block), m_index(index) {}

        void setDSR(uint32_t v);
        void setDDR(uint32_t v);
        void setDCO(uint32_t v);
        void setDCR(uint32_t v);
        uint32_t getDSR() const { return m_dsr; }
        uint32_t getDDR() const { return m_ddr; }
        uint32_t getDCO() const { return m_dco; }
        uint32_t getDCR() const { return m_dcr; }
        uint32_t getRequestSource() const { return (m_dcr >> 11) & 0x1F; }
        uint32_t getTransferMode() const { return (m_dcr >> 19) & 7; }
        bool enabled() const { return (m_dcr >> 23) & 1; }

        // One request of the channel's source; true when the transfer completed.
        void triggerByRequest();
        uint32_t exec();

    private:
        void arm();
        bool execTransfer();
        void finishTransfer();
        void move(EMemArea srcArea, uint32_t src, EMemArea dstArea, uint32_t dst);
        bool counterStep();

        Dma& m_dma;
        IPeripherals& m_block;
        uint32_t m_index;
        uint32_t m_dsr = 0, m_ddr = 0, m_dco = 0, m_dcr = 0;
        uint32_t m_dcoAtArm = 0;
        bool m_dsrWritten = false, m_ddrWritten = false, m_armed = false;
        // DRS before the last DCR write
        uint32_t m_previousSource = 0;
        uint32_t m_h = 0, m_l = 0, m_h0 = 0, m_l0 = 0;
        // The middle counter of three-dimensional mode.
        uint32_t m_m = 0, m_m0 = 0;
        bool execTransfer3D(EMemArea src, EMemArea dst);
        int64_t m_delay = 0;
        bool m_complete = false;
        // inside finishTransfer, requesting the channels on its done line
        bool m_finishing = false;
        uint64_t m_lastInstructions = 0;
    };

    class Dma
    {
    public:
        explicit Dma(IPeripherals& block);

        DmaChannel& channel(uint32_t i) { return m_channels[i % 6]; }
        uint32_t getDSTR() const { return m_dstr; }
        uint32_t getDOR(uint32_t i) const { return m_dor[i & 3]; }
        void setDOR(uint32_t i, uint32_t v) { m_dor[i & 3] = v & 0xFFFFFF; }

        // A peripheral's request line fired; true when a channel waits on it.
        bool trigger(uint32_t source);
        bool hasTrigger(uint32_t source) const { return !m_triggers[source & 31].empty(); }
        void addTriggerTarget(DmaChannel* c);
        void removeTriggerTarget(DmaChannel* c);
        void setActiveChannel(uint32_t n) { m_dstr = (m_dstr & ~0xF00u) | (1u << 8) | ((n & 7) << 9); }
        void clearActiveChannel();
        uint32_t exec();
        void setDelayPending(uint32_t channel, bool pending) { m_delayPending[channel % 6] = pending; }

    private:
        std::array<DmaChannel, 6> m_channels;
        std::array<uint32_t, 4> m_dor{};
        std::array<std::vector<DmaChannel*>, 32> m_triggers;
        std::array<bool, 6> m_delayPending{};
        uint32_t m_dstr = 0x3F;
    };
}
