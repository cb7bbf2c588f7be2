// ESSI: the DSP56303's synchronous serial audio interface, three transmitters
// and one receiver, exchanging whole frames like the ESAI.
// Runs on the DSP thread like the ESAI; only the register dumps for debugging
// allocate strings. Frames wait on the rings as in the ESAI.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "dsp56300/esai.h"

namespace dsp56k
{
    class Dma;
    class IPeripherals;

    class Essi : public Esxi
    {
    public:
        // SSISR bits
        static constexpr uint32_t TFS = 0x4, RFS = 0x8, TUE = 0x10, ROE = 0x20, TDE = 0x40, RDF = 0x80;
        // CRB bits
        static constexpr uint32_t CRB_TE2 = 14, CRB_TE1 = 15, CRB_TE0 = 16, CRB_RE = 17, CRB_TIE = 18, CRB_RIE = 19,
                                  CRB_TLIE = 20, CRB_TEIE = 22, CRB_REIE = 23;
        static constexpr uint32_t TEMask = 0x1C000, REMask = 0x20000;
        // Interrupt vectors of unit 0; unit 1 adds 0x10.
        static constexpr uint32_t VecRxData = 0x30, VecRxException = 0x32, VecRxLastSlot = 0x34, VecTxData = 0x36,
                                  VecTxException = 0x38, VecTxLastSlot = 0x3A;
        // DMA request sources of unit 0; unit 1 adds 2.
        static constexpr uint32_t DmaRx = 10, DmaTx = 11;

        Essi(IPeripherals& owner, EsxiClock& clock, Dma& dma, uint32_t index)
            : m_owner(owner), m_clock(clock), m_dma(dma), m_index(index)
        {
        }

        void execTX() override;
        void execRX() override;
        void execRxOff() override;
        bool hasEnabledTransmitters() const override { return m_crb & TEMask; }
        bool hasEnabledReceivers() const override { return m_crb & REMask; }

        uint32_t index() const { return m_index; }
        void setSymbols(Disassembler& d) const;
        // One of this unit's interrupts waits to be served.
        bool hasPendingInterrupts() const override;
        void writeTX(uint32_t i, uint32_t v);
        uint32_t readTX(uint32_t i) const;
        void writeTSR(uint32_t v);
        uint32_t readTSR() const;
        uint32_t readRX();
        void writeRX(uint32_t v);
        uint32_t& readSR() { return m_sr; }
        void writeSR(uint32_t v);
        uint32_t readCRA() const;
        void writeCRA(uint32_t v);
        uint32_t readCRB() const;
        void writeCRB(uint32_t v);
        // Time-slot masks TSMA, TSMB, RSMA, RSMB: stored and read back only.
        uint32_t readSlotMask(uint32_t i) const;
        void writeSlotMask(uint32_t i, uint32_t v);

        uint32_t getTxWordCount() const { return (m_cra >> 12) & 0x1F; }
        uint32_t getRxWordCount() const { return (m_cra >> 12) & 0x1F; }
        uint32_t transmitFrameCounter() const { return m_txFrameCounter; }
        uint32_t receiveFrameCounter() const { return m_rxFrameCounter; }

        std::string getCraAsString() const;
        std::string getCrbAsString() const;

    private:
        void injectInterrupt(uint32_t vector);
        void dmaTrigger(uint32_t source);
        void writeSlotToFrame();
        void readSlotFromFrame();
        std::string name() const { return "ESSI" + std::to_string(m_index) + " "; }
        // "ESSIn Read <register>, returning <value>"
        std::string readText(const char* what, uint32_t v) const;

        IPeripherals& m_owner;
        EsxiClock& m_clock;
        Dma& m_dma;
        uint32_t m_index;
        std::array<uint32_t, 6> m_tx{};
        uint32_t m_tsr = 0;
        std::array<uint32_t, 4> m_rx{};
        uint32_t m_sr = 0, m_cra = 0, m_crb = 0;
        std::array<uint32_t, 4> m_slotMasks{};
        uint32_t m_rxSlot = 0, m_rxFrameCounter = 0;
        uint32_t m_txSlot = 0, m_txFrameCounter = 0;
        uint32_t m_rxUnread = 0;
        uint32_t m_txWritten = 0;
        TxFrame m_txFrame;
        RxFrame m_rxFrame;
    };
}
