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
        // Every mode but a block started by DE (DTM 3) waits for its request source.
        bool isRequestTrigger() const { return getTransferMode() != 3; }
        uint32_t getSourceAddressGenMode() const { return (m_dcr >> 4) & 7; }
        uint32_t getDestinationAddressGenMode() const { return (m_dcr >> 7) & 7; }
        uint32_t getPriority() const { return (m_dcr >> 17) & 3; }
        uint32_t getDAM() const { return (m_dcr >> 4) & 0x3F; }
        EMemArea getSourceSpace() const { return convertMemArea(m_dcr & 3); }
        EMemArea getDestinationSpace() const { return convertMemArea((m_dcr >> 2) & 3); }
        // Modes 0-3 (DTM bit 21 clear) clear DE when the transfer ends.
        bool isDEClearedAfterTransfer() const { return !((m_dcr >> 21) & 1); }

        // Space code 0, 1, 2 to X, Y, P; the reserved code (and anything else) to no area.
        static EMemArea convertMemArea(uint32_t code)
        {
            switch (code)
            {
            case 0: return MemArea_X;
            case 1: return MemArea_Y;
            case 2: return MemArea_P;
            default: return MemArea_COUNT;
            }
        }
        // The three-dimensional counters held in dco for the split code of
        // DCR bits 5-4; false for split 3, which keeps the previous counters.
        static bool extractDCOHML(uint32_t dco, uint32_t split, uint32_t& h, uint32_t& m, uint32_t& l)
        {
            switch (split)
            {
            case 0: h = (dco >> 12) & 0xFFF; m = (dco >> 6) & 0x3F; l = dco & 0x3F; return true;
            case 1: h = (dco >> 18) & 0x3F; m = (dco >> 6) & 0xFFF; l = dco & 0x3F; return true;
            case 2: h = (dco >> 18) & 0x3F; m = (dco >> 12) & 0x3F; l = dco & 0xFFF; return true;
            default: return false;
            }
        }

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
