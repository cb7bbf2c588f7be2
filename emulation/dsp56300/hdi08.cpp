/*
 * Passes words and flags between the DSP program and the host thread through two rings, and turns
 * their state into interrupts and DMA requests. Register accesses update the rings, the status
 * bits and a count of pending transmit events; exec() later looks at that state and raises the
 * events. Transmit has two modes: with buffering, HTDE comes back without waiting for the host,
 * and without it HTDE comes back once the host has taken the word. Receive events are spaced by a
 * minimum number of instructions and held back until the DSP reads HRX.
 */
#include "dsp56300/hdi08.h"

#include "dsp56300/dma.h"
#include "dsp56300/dsp.h"
#include "dsp56300/logging.h"

#include <chrono>
#include <thread>

namespace dsp56k
{
    // HSR starts as 0x2, transmit empty and no host flags. Words in the rings, the pending
    // transmit count and the receive event flag are left as they are.
    void HDI08::reset()
    {
        m_hcr = 0;
        m_hpcr = 0;
        m_hsr = 1u << HSR_HTDE;
        m_hddr = 0;
    }

    uint32_t HDI08::readStatusRegister()
    {
        // Written only where HRDF changes: a service that polls the status
        // at every slot then only reads the register's line, which the
        // 68k's side reads as often for the control register beside it,
        // rather than taking it from that core each time.
        const bool full = !m_rx.empty();
        const uint32_t hsr = m_hsr.load(std::memory_order_acquire);
        if (((hsr >> HSR_HRDF) & 1) == uint32_t(full))
            return hsr;
        setHsrBit(HSR_HRDF, full);
        return m_hsr.load(std::memory_order_acquire);
    }

    void HDI08::writeControlRegister(uint32_t v)
    {
        // The new value is stored before the callback runs, so a callback that calls hf2() or
        // hf3() sees it.
        const uint32_t old = m_hcr.exchange(v, std::memory_order_acq_rel);
        if (m_callbackHostStateChanged)
            m_callbackHostStateChanged();
        const bool htieRaised = !((old >> HCR_HTIE) & 1) && ((v >> HCR_HTIE) & 1);
        // Enabling the interrupt while HTDE is already set must still raise one. Buffered mode
        // counts an event for exec(); unbuffered mode clears HTDE so that exec() sees it rise
        // again once the ring is empty.
        if (htieRaised && ((m_hsr.load() >> HSR_HTDE) & 1))
        {
            if (m_immediateTxEmpty)
                ++m_pendingTxEmpty;
            else
                setHsrBit(HSR_HTDE, false);
        }
        m_block.setDelayCycles(0);
    }

    void HDI08::writePortControlRegister(uint32_t v)
    {
        DSP56K_LOG("Write HDI08 HPCR " + hex6(v));
        m_hpcr = v;
        m_block.setDelayCycles(0);
    }

    uint32_t HDI08::readRX(Instruction inst)
    {
        m_block.setDelayCycles(0);
        if (m_rx.empty())
        {
            if (m_emptyReadLogs < 16)
            {
                ++m_emptyReadLogs;
                const DSP* dsp = m_block.dsp();
                DSP56K_LOG("Empty read, PC=" + hex6(dsp ? dsp->regs().pc : 0) +
                           ", processingMode=" + std::to_string(dsp ? int(dsp->getProcessingMode()) : 0));
            }
            // The event may find its word gone, for instance after clearRX(). Without this, exec()
            // would wait for a read that has already happened and raise no further receive event.
            m_rxEventOutstanding = false;
            return 0;
        }
        // A bit test looks at the word without taking it.
        if (inst == Btst_ea || inst == Btst_aa || inst == Btst_pp || inst == Btst_qq || inst == Btst_D)
            return m_rx.front();
        const uint32_t v = m_rx.pop();
        // Lets exec() raise the next event for words still in the ring. The bit tests above skip
        // this, because their word has not been taken.
        m_rxEventOutstanding = false;
        if (m_callbackRx)
            m_callbackRx();
        return v;
    }

    void HDI08::writeTX(uint32_t v)
    {
        if (!m_immediateTxEmpty && !m_tx.empty())
        {
            // Unbuffered: the word not yet read by the host is replaced.
            uint32_t& waiting = m_tx.front();
            if (waiting != v)
                DSP56K_LOG("Write HDI08 HOTX: Discarding " + hex6(waiting) + ", HOTX is full, replacing with " + hex6(v));
            waiting = v;
            return;
        }
        m_tx.push(v);
        setHsrBit(HSR_HTDE, false);
        // Three writes in a row leave a count of 3, which exec() works off one per call while HTIE
        // is set or a DMA channel takes the request.
        if (m_immediateTxEmpty)
            ++m_pendingTxEmpty;
        if (m_txListener)
            m_txListener();
        m_block.setDelayCycles(0);
    }

    uint32_t HDI08::readHDDR() const
    {
        DSP56K_LOG("Read HDDR: " + hex6(m_hddr));
        return m_hddr;
    }

    void HDI08::writeHDDR(uint32_t v)
    {
        DSP56K_LOG("Write HDDR: " + hex6(v));
        m_hddr = v;
    }

    void HDI08::writeHDR(uint32_t v)
    {
        m_hdr = v;
        if (m_hdrListener)
            m_hdrListener(v);
    }

    // Raises at most one receive or one transmit event per call. A receive event, or the wait for
    // its interval, returns before the transmit half is reached. The result is 0 after a receive
    // event, the instructions left while one is held back, and otherwise 0x4000.
    uint32_t HDI08::exec()
    {
        DSP* dsp = m_block.dsp();
        if (!((m_hpcr >> HPCR_HEN) & 1) || !dsp)
            return 0x4000;

        const bool dmaRx = m_dma && m_dma->hasTrigger(m_dmaRx);
        if (!m_rxEventOutstanding && !m_rx.empty() && (hcrBit(HCR_HRIE) || dmaRx))
        {
            const uint64_t now = dsp->regs().instructions;
            const uint64_t elapsed = now - m_lastRxEventInstructions;
            // With the interval at 200, the last event at instruction 1000 and now at 1150, the
            // result is 50.
            if (elapsed < m_rxMinInterval)
                return uint32_t(m_rxMinInterval - elapsed);
            if (hcrBit(HCR_HRIE))
                dsp->injectInterrupt(VectorReceive);
            m_lastRxEventInstructions = now;
            // Set before the DMA trigger: if the transfer reads HRX at once, readRX() clears the
            // flag, and setting it afterwards would block the next event.
            m_rxEventOutstanding = true;
            if (dmaRx)
                m_dma->trigger(m_dmaRx);
            return 0;
        }

        if (m_immediateTxEmpty)
        {
            if (m_pendingTxEmpty.load() > 0)
            {
                const bool dmaTx = m_dma && m_dma->trigger(m_dmaTx);
                if (hcrBit(HCR_HTIE) || dmaTx)
                {
                    --m_pendingTxEmpty;
                    setHsrBit(HSR_HTDE, true);
                    if (hcrBit(HCR_HTIE))
                        dsp->injectInterrupt(VectorTransmit);
                }
                else
                {
                    // A program that polls HTDE instead of taking the interrupt.
                    m_pendingTxEmpty = 0;
                    setHsrBit(HSR_HTDE, true);
                }
            }
        }
        else if (m_tx.empty())
        {
            // HTDE stays set while the ring is empty, so only its rise raises the interrupt and
            // the DMA request, once per emptied ring.
            const bool was = (m_hsr.load() >> HSR_HTDE) & 1;
            setHsrBit(HSR_HTDE, true);
            if (!was)
            {
                if (hcrBit(HCR_HTIE))
                    dsp->injectInterrupt(VectorTransmit);
                if (m_dma)
                    m_dma->trigger(m_dmaTx);
            }
        }
        return 0x4000;
    }

    void HDI08::writeRX(const uint32_t* words, size_t count)
    {
        // Words are cut to 24 bits, so 0x1234567 arrives as 0x234567. When a push fails, the
        // remaining words are dropped.
        for (size_t i = 0; i < count; ++i)
            if (!m_rx.push(words[i] & 0xFFFFFF))
                break;
        m_block.setDelayCycles(0);
    }

    uint32_t HDI08::readTX()
    {
        if (!m_immediateTxEmpty)
            m_block.setDelayCycles(0);
        const uint32_t v = m_tx.pop();
        // The pop may have emptied the ring, which is what exec() needs to set HTDE in unbuffered
        // mode. In buffered mode it goes by its count instead.
        if (!m_immediateTxEmpty)
            m_block.setDelayCycles(0);
        return v;
    }

    void HDI08::clearRX()
    {
        while (!m_rx.empty())
            m_rx.pop();
        m_block.setDelayCycles(0);
    }

    void HDI08::setHostFlags(bool hf0, bool hf1)
    {
        uint32_t cur = m_hsr.load();
        uint32_t next;
        // Both flags change in one exchange, so the DSP cannot see one new and one old, and a
        // status bit it changes meanwhile is kept, because a failed exchange reloads cur. From
        // 0x0A, flags (false, true) give 0x12.
        do
        {
            next = (cur & ~((1u << HSR_HF0) | (1u << HSR_HF1))) | (uint32_t(hf0) << HSR_HF0) | (uint32_t(hf1) << HSR_HF1);
        } while (!m_hsr.compare_exchange_weak(cur, next));
        m_block.setDelayCycles(0);
    }

    bool HDI08::needsToWaitForHostFlags(bool hf0, bool hf1) const
    {
        const uint32_t h = m_hsr.load();
        if (bool((h >> HSR_HF0) & 1) == hf0 && bool((h >> HSR_HF1) & 1) == hf1)
            return false;
        // Unread words were sent under the old flags, so a change has to wait for them.
        return !m_rx.empty();
    }

    void HDI08::injectHostCommand(uint32_t vector)
    {
        if (DSP* dsp = m_block.dsp())
            dsp->injectExternalInterrupt(vector);
    }

    void HDI08::setHostFlagsWithWait(bool hf0, bool hf1)
    {
        const uint32_t h = m_hsr.load();
        if (bool((h >> HSR_HF0) & 1) == hf0 && bool((h >> HSR_HF1) & 1) == hf1)
            return;
        waitUntilBufferEmpty();
        setHostFlags(hf0, hf1);
    }

    void HDI08::waitUntilBufferEmpty() const
    {
        while (!m_rx.empty() && !m_rx.released())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    bool HDI08::hostCommandsFull() const
    {
        // Without a DSP this is false, matching injectHostCommand(), which then drops the command
        // without waiting.
        const DSP* dsp = m_block.dsp();
        return dsp && dsp->externalInterruptsFull();
    }

    bool HDI08::hasDmaReceiveTrigger() const { return m_dma && m_dma->hasTrigger(m_dmaRx); }

    void HDI08::dmaTriggerReceive()
    {
        if (m_dma)
            m_dma->trigger(m_dmaRx);
    }

    void HDI08::dmaTriggerTransmit()
    {
        if (m_dma)
            m_dma->trigger(m_dmaTx);
    }
}
