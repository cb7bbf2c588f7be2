/*
 * Moves one time slot per call between the data registers and a frame, execTX outward and execRX
 * inward, and hands whole frames over through the Audio base. Both sides keep their own slot
 * counter and share one status register, whose flags the register accessors clear as the program
 * reads or writes data. Each served slot also triggers DMA and may raise an interrupt. Changing
 * the enable bits in CRB restarts the frame-sync clock, so slot timing starts afresh from that
 * write.
 */
#include "dsp56300/essi.h"

#include "dsp56300/dma.h"
#include "dsp56300/dsp.h"
#include "dsp56300/logging.h"
#include "dsp56300/peripherals.h"

namespace dsp56k
{
    namespace
    {
        const char* const SlotMaskNames[4] = {"TSMA", "TSMB", "RSMA", "RSMB"};

        // Appends to what out already holds, with a blank only between entries. The value is
        // shifted down and masked: lowBit 12 and bits 5 give (reg >> 12) & 0x1F.
        void field(std::string& out, const char* name, uint32_t reg, uint32_t lowBit, uint32_t bits)
        {
            if (!out.empty())
                out += ' ';
            out += name;
            out += '=';
            out += std::to_string((reg >> lowBit) & ((1u << bits) - 1));
        }
    }

    void Essi::injectInterrupt(uint32_t vector)
    {
        // Without a DSP the request is dropped, not kept for later. Each interface's vectors lie
        // 16 above those of the one before.
        if (DSP* dsp = m_owner.dsp())
            dsp->injectInterrupt(vector + 16 * m_index);
    }

    bool Essi::hasPendingInterrupts() const
    {
        const DSP* dsp = m_owner.dsp();
        return dsp && dsp->hasPendingInterrupt(VecRxData + 16 * m_index, VecTxLastSlot + 16 * m_index);
    }

    void Essi::dmaTrigger(uint32_t source)
    {
        m_dma.trigger(source + 2 * m_index);
    }

    // The data registers are not cleared here, so a transmitter that was not fed sends its
    // previous word again.
    void Essi::writeSlotToFrame()
    {
        m_txFrame.slots[m_txSlot] = m_tx;
        // An enabled transmitter that was not fed since the last slot underruns.
        if ((m_crb & TEMask) & ~m_txWritten)
            m_sr |= TUE;
        m_sr |= TDE;
        // Cleared after the underrun test, which needs it, and before the DMA trigger, so that a
        // word written in response to the trigger counts for the next slot.
        m_txWritten = 0;
        dmaTrigger(DmaTx);
    }

    void Essi::execTX()
    {
        if (!(m_crb & TEMask))
            return;
        writeSlotToFrame();
        const uint32_t s = m_txSlot;
        m_sr = s == 0 ? (m_sr | TFS) : (m_sr & ~TFS);
        const uint32_t dc = getTxWordCount();
        // The word count is the index of the last slot: with dc = 1, slot 0 moves the counter to 1
        // and slot 1 moves it to 2, which publishes a frame of 2 slots.
        if (++m_txSlot > dc)
        {
            m_txFrame.slotCount = dc + 1;
            publishTx(m_txFrame);
            m_txFrame.slotCount = 0;
            m_txSlot = 0;
            ++m_txFrameCounter;
            if (m_crb & (1u << CRB_TLIE))
                injectInterrupt(VecTxLastSlot);
        }
        // An underrun with its interrupt enabled replaces the data interrupt for this slot. With
        // TEIE off, TUE stays set and the data interrupt is still raised.
        if ((m_sr & TUE) && (m_crb & (1u << CRB_TEIE)))
        {
            injectInterrupt(VecTxException);
            m_sr &= ~TUE;
        }
        else if (m_crb & (1u << CRB_TIE))
            injectInterrupt(VecTxData);
    }

    void Essi::readSlotFromFrame()
    {
        // Words still unread from the slot before are about to be overwritten, so this test must
        // precede receiveSlot, which at slot 0 may also wait for the machine's next frame.
        if (m_rxUnread)
            m_sr |= ROE;
        receiveSlot(m_rxSlot, getRxWordCount(), m_rxFrame, m_rx);
        m_rxUnread = m_crb & REMask;
        m_sr |= RDF;
        dmaTrigger(DmaRx);
    }

    void Essi::execRX()
    {
        if (!(m_crb & REMask))
            return;
        readSlotFromFrame();
        const bool overrun = m_sr & ROE;
        m_sr = m_rxSlot == 0 ? (m_sr | RFS) : (m_sr & ~RFS);
        if (overrun && (m_crb & (1u << CRB_REIE)))
        {
            injectInterrupt(VecRxException);
            m_sr &= ~ROE;
        }
        else if (m_crb & (1u << CRB_RIE))
            injectInterrupt(VecRxData);
        if (++m_rxSlot > getRxWordCount())
        {
            m_rxSlot = 0;
            ++m_rxFrameCounter;
        }
    }

    // The slot counter is the one execRX uses, so receivers turned on partway through a frame go
    // on at the current slot. No status flag, interrupt or DMA request comes from here.
    void Essi::execRxOff()
    {
        const uint32_t last = getRxWordCount();
        passRxSlot(m_rxSlot, last, m_rxFrame, hasEnabledTransmitters());
        if (++m_rxSlot > last)
            m_rxSlot = 0;
    }

    void Essi::writeTX(uint32_t i, uint32_t v)
    {
        i %= 3;
        m_tx[i] = v;
        // Register 0 has the highest enable bit, and the others follow downwards. The flags drop
        // only once the written set equals the enabled set: with two transmitters on, the first
        // write leaves TDE set and the second clears it.
        m_txWritten |= 1u << (CRB_TE0 - i);
        if (m_txWritten == (m_crb & TEMask))
            m_sr &= ~(TUE | TDE);
    }

    std::string Essi::readText(const char* what, uint32_t v) const
    {
        return name() + "Read " + what + ", returning " + hex6(v);
    }

    uint32_t Essi::readTX(uint32_t i) const
    {
        DSP56K_LOG(readText("TX", m_tx[i % 3]));
        return m_tx[i % 3];
    }

    void Essi::writeTSR(uint32_t v)
    {
        DSP56K_LOG(name() + "Write TSR = " + hex6(v));
        m_tsr = v;
    }

    uint32_t Essi::readTSR() const
    {
        DSP56K_LOG(readText("TSR", m_tsr));
        return m_tsr;
    }

    uint32_t Essi::readRX()
    {
        // With every receiver off, the read gives 0 and leaves the flags and the unread state
        // alone.
        if (!(m_crb & REMask))
            return 0;
        m_rxUnread = 0;
        m_sr &= ~(RDF | ROE);
        return m_rx[0];
    }

    void Essi::writeRX(uint32_t v)
    {
        DSP56K_LOG(name() + "Write RX = " + hex6(v));
        m_rx[0] = v;
    }

    void Essi::writeSR(uint32_t v)
    {
        DSP56K_LOG(name() + "Write SR = " + hex6(v));
        m_sr = v;
    }

    uint32_t Essi::readCRA() const
    {
        DSP56K_LOG(readText("CRA", m_cra));
        return m_cra;
    }

    void Essi::writeCRA(uint32_t v)
    {
        DSP56K_LOG(name() + "Write CRA = " + hex6(v));
        m_cra = v;
    }

    uint32_t Essi::readCRB() const
    {
        DSP56K_LOG(readText("CRB", m_crb));
        return m_crb;
    }

    void Essi::writeCRB(uint32_t v)
    {
        DSP56K_LOG(name() + "Write CRB = " + hex6(v));
        const uint32_t changed = m_crb ^ v;
        // Stored before execTX runs, since that tests the new enable bits: turning transmitters on
        // sends a slot at once, while turning the last one off makes the call return without
        // effect.
        m_crb = v;
        if (!(changed & (TEMask | REMask)))
            return;
        m_clock.restartClock();
        if (changed & TEMask)
            execTX();
    }

    uint32_t Essi::readSlotMask(uint32_t i) const
    {
        DSP56K_LOG(readText(SlotMaskNames[i & 3], m_slotMasks[i & 3]));
        return m_slotMasks[i & 3];
    }

    void Essi::writeSlotMask(uint32_t i, uint32_t v)
    {
        DSP56K_LOG(name() + "Write " + SlotMaskNames[i & 3] + " = " + hex6(v));
        m_slotMasks[i & 3] = v;
    }

    // For example, 0x101000 reads "CRA_SSC1=0 CRA_WL=2 CRA_ALC=0 CRA_DC=1 CRA_PM=0".
    std::string Essi::getCraAsString() const
    {
        std::string s;
        field(s, "CRA_SSC1", m_cra, 22, 1);
        field(s, "CRA_WL", m_cra, 19, 3);
        field(s, "CRA_ALC", m_cra, 18, 1);
        field(s, "CRA_DC", m_cra, 12, 5);
        field(s, "CRA_PM", m_cra, 0, 8);
        return s;
    }

    std::string Essi::getCrbAsString() const
    {
        std::string s;
        field(s, "CRB_REIE", m_crb, 23, 1);
        field(s, "CRB_TEIE", m_crb, 22, 1);
        field(s, "CRB_RLIE", m_crb, 21, 1);
        field(s, "CRB_TLIE", m_crb, 20, 1);
        field(s, "CRB_RIE", m_crb, 19, 1);
        field(s, "CRB_RE", m_crb, 17, 1);
        // The three transmit enables print as one number, so bit 16 alone shows as 4.
        field(s, "CRB_TE", m_crb, 14, 3);
        field(s, "CRB_MOD", m_crb, 13, 1);
        field(s, "CRB_SYN", m_crb, 12, 1);
        field(s, "CRB_CKP", m_crb, 11, 1);
        field(s, "CRB_FSP", m_crb, 10, 1);
        field(s, "CRB_FSR", m_crb, 9, 1);
        field(s, "CRB_FSL", m_crb, 7, 2);
        field(s, "CRB_SHFD", m_crb, 6, 1);
        field(s, "CRB_SCKD", m_crb, 5, 1);
        field(s, "CRB_SCD", m_crb, 2, 3);
        field(s, "CRB_OF", m_crb, 0, 2);
        return s;
    }
}
