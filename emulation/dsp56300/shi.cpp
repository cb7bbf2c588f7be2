/*
 * Models the DSP's serial port as register reads and writes on one side and whole-word transfers
 * on the other. A write to HTX waits until the next exchange() hands it out, while the incoming
 * word joins a FIFO that reads of HRX drain, oldest first. Both paths meet in the bits of m_hcsr,
 * which record whether each side has data and decide which interrupts are raised.
 */
#include "dsp56300/shi.h"

#include "dsp56300/disassembler.h"
#include "dsp56300/dsp.h"

namespace dsp56k
{
    void SHI::reset()
    {
        m_hckr = 0;
        // Bit 15 is HTDE, so the transmit register starts out empty.
        m_hcsr = 0x8000;
        m_hsar = 0;
        m_htx = 0;
        m_fifo.fill(0);
        m_fifoCount = 0;
    }

    void SHI::raise(uint32_t vector) const
    {
        if (DSP* dsp = m_owner.dsp())
            dsp->injectInterrupt(vector);
    }

    void SHI::updateStatus()
    {
        setBit(HRNE, m_fifoCount != 0);
        // Clearing HFIFO can shrink the size to 1 while more words are held, so the test is >= and
        // the FIFO still counts as full.
        setBit(HRFF, m_fifoCount >= fifoSize());
    }

    void SHI::injectReceiveInterrupt() const
    {
        const uint32_t mode = hrie();
        if (mode == 0)
            return;
        if (mode == 2)
        {
            if (bit(HRFF))
                raise(VecReceiveFull);
        }
        else if (bit(HRNE))
            raise(VecReceiveNotEmpty);
    }

    void SHI::injectTransmitInterrupt() const
    {
        if (transmitInterruptDue())
            raise(VecTransmitData);
    }

    uint32_t SHI::read(uint32_t addr)
    {
        switch (addr)
        {
        case HRX:
        {
            if (m_fifoCount == 0)
                return 0;
            const uint32_t w = m_fifo[0];
            // Index 0 stays the oldest word; entries at or beyond m_fifoCount are stale and
            // ignored.
            for (uint32_t i = 1; i < m_fifoCount; ++i)
                m_fifo[i - 1] = m_fifo[i];
            --m_fifoCount;
            setBit(HROE, false);
            updateStatus();
            return w;
        }
        case HCKR: return m_hckr;
        case HCSR: return m_hcsr;
        case HSAR: return m_hsar;
        default: return 0;
        }
    }

    void SHI::write(uint32_t addr, uint32_t value)
    {
        switch (addr)
        {
        case HCKR: m_hckr = value & 0xFFFFFF; break;
        case HSAR: m_hsar = value & 0xFFFFFF; break;
        case HTX:
            m_htx = value & 0xFFFFFF;
            setBit(HTDE, false);
            // A set HTUE holds back the transmit-data interrupt, so refilling after an underrun
            // must clear it too.
            setBit(HTUE, false);
            break;
        case HCSR:
        {
            const bool wasEnabled = bit(HEN);
            // Only bits 0 to 13 are writable; the status bits above keep their state. Writing
            // 0x0801 over 0x8000 gives 0x8801, which makes the transmit interrupt due at once.
            m_hcsr = (m_hcsr & ~0x3FFFu) | (value & 0x3FFF);
            if (wasEnabled && !bit(HEN))
            {
                // Disabling the interface empties it.
                m_fifoCount = 0;
                m_htx = 0;
                m_hcsr &= ~((1u << HTUE) | (1u << HTDE) | (1u << HROE) | (1u << HBER) | (1u << HEN));
                m_hcsr |= 1u << HTDE;
            }
            // HFIFO may have changed: one held word is full at size 1 but not at size 10.
            updateStatus();
            injectReceiveInterrupt();
            injectTransmitInterrupt();
            break;
        }
        default: break;
        }
    }

    uint32_t SHI::exchange(uint32_t word)
    {
        if (!bit(HEN))
            return 0;
        // After an underrun m_htx is unchanged, so the previous word goes out again.
        const uint32_t out = m_htx;
        if (bit(HTDE))
        {
            // The DSP did not refill the transmit register.
            setBit(HTUE, true);
            if (bit(HTIE))
                raise(VecTransmitUnderrun);
        }
        else
        {
            // Set before the callback, so that an HTX write made inside it clears the bit again
            // and the check below raises no transmit interrupt.
            setBit(HTDE, true);
            if (m_transmit)
                m_transmit(out);
            injectTransmitInterrupt();
        }

        if (m_fifoCount < fifoSize())
        {
            m_fifo[m_fifoCount++] = word & 0xFFFFFF;
            updateStatus();
            const uint32_t mode = hrie();
            if (mode != 0)
            {
                if (mode != 2)
                    raise(VecReceiveNotEmpty);
                else if (bit(HRFF))
                    raise(VecReceiveFull);
            }
        }
        else
        {
            // Full: the word is lost.
            setBit(HROE, true);
            if (hrie() != 0)
                raise(VecReceiveOverrun);
        }
        return out;
    }

    void SHI::setSymbols(Disassembler& d) const
    {
        d.addSymbol(Disassembler::SymbolX, HCKR, "M_HCKR");
        d.addSymbol(Disassembler::SymbolX, HCSR, "M_HCSR");
        d.addSymbol(Disassembler::SymbolX, HSAR, "M_HSAR");
        d.addSymbol(Disassembler::SymbolX, HTX, "M_HTX");
        d.addSymbol(Disassembler::SymbolX, HRX, "M_HRX");
        d.addSymbol(Disassembler::SymbolP, VecTransmitData, "int_shi_transmitData");
        d.addSymbol(Disassembler::SymbolP, VecTransmitUnderrun, "int_shi_transmitUnderrun");
        d.addSymbol(Disassembler::SymbolP, VecReceiveNotEmpty, "int_shi_receiveFifoNotEmpty");
        d.addSymbol(Disassembler::SymbolP, VecReceiveFull, "int_shi_receiveFifoFull");
        d.addSymbol(Disassembler::SymbolP, VecReceiveOverrun, "int_shi_receiveOverrun");
        d.addSymbol(Disassembler::SymbolP, VecBusError, "int_shi_busError");
    }
}
