// DSP side of the 8-bit host interface: words and flags exchanged with a host
// processor running on another thread, receive and transmit interrupts and
// host commands.
// The DSP side runs on the DSP thread; the host side on one host thread (the
// machine's), through rings and atomic flags. Writing to a full ring or reading
// an empty one waits on the ring's lock; nothing allocates once built.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "dsp56300/opcodes.h"
#include "dsp56300/ring_buffer.h"

namespace dsp56k
{
    class IPeripherals;
    class Dma;

    class HDI08
    {
    public:
        enum HsrBits : uint32_t { HSR_HRDF = 0, HSR_HTDE = 1, HSR_HCP = 2, HSR_HF0 = 3, HSR_HF1 = 4 };
        enum HcrBits : uint32_t { HCR_HRIE = 0, HCR_HTIE = 1, HCR_HCIE = 2, HCR_HF2 = 3, HCR_HF3 = 4 };
        static constexpr uint32_t HPCR_HEN = 6;
        static constexpr uint32_t VectorReceive = 0x60;
        static constexpr uint32_t VectorTransmit = 0x62;
        static constexpr uint32_t VectorHostCommand = 0x64;
        static constexpr size_t RingSize = 8192;

        explicit HDI08(IPeripherals& block) : m_block(block) { reset(); }

        // ---- DSP side
        uint32_t readStatusRegister();
        uint32_t readControlRegister() const { return m_hcr.load(std::memory_order_relaxed); }
        void writeControlRegister(uint32_t v);
        uint32_t readPortControlRegister() const { return m_hpcr; }
        void writePortControlRegister(uint32_t v);
        uint32_t readRX(Instruction inst);
        void writeTX(uint32_t v);
        uint32_t readHDR() const { return m_hdr; }
        void writeHDR(uint32_t v);
        uint32_t readHDDR() const;
        void writeHDDR(uint32_t v);
        void reset();
        uint32_t exec();

        // ---- host side (one host thread)
        void writeRX(const uint32_t* words, size_t count);
        uint32_t readTX();
        bool hasTX() const { return !m_tx.empty(); }
        bool dataRXFull() const { return m_rx.full(); }
        // Words written by the host that the DSP has not read yet.
        bool hasRX() const { return !m_rx.empty(); }
        size_t rxCount() const { return m_rx.size(); }
        void clearRX();
        void setHostFlags(bool hf0, bool hf1);
        bool needsToWaitForHostFlags(bool hf0, bool hf1) const;
        // Sets HF0/HF1 only once the DSP has read every word sent before
        // (sleeping 10 ms at a time); at once when they already match. The
        // host's thread, never the audio thread: it sleeps.
        void setHostFlagsWithWait(bool hf0, bool hf1);
        // Sleeps 10 ms at a time until the DSP has read every word sent, or
        // the DSP is shut down (terminate()). The host's thread, never the
        // audio thread.
        void waitUntilBufferEmpty() const;
        void injectHostCommand(uint32_t vector);
        // True while the core's cross-thread interrupt queue is full, so that
        // a host command would make its sender wait.
        bool hostCommandsFull() const;
        // DMA channels waiting on the receive request, and firing the ones
        // waiting on either request (nothing without a DMA controller).
        bool hasDmaReceiveTrigger() const;
        void dmaTriggerReceive();
        void dmaTriggerTransmit();
        void injectTXInterrupt() { ++m_pendingTxEmpty; }
        // Host flags HF2 and HF3 as set by the DSP.
        bool hf2() const { return (m_hcr.load(std::memory_order_acquire) >> HCR_HF2) & 1; }
        bool hf3() const { return (m_hcr.load(std::memory_order_acquire) >> HCR_HF3) & 1; }

        void setDma(Dma* dma, uint32_t rxSource, uint32_t txSource)
        {
            m_dma = dma;
            m_dmaRx = rxSource;
            m_dmaTx = txSource;
        }
        void setRxMinInterval(uint32_t n) { m_rxMinInterval = n; }
        void setBufferedTransmit(bool b) { m_immediateTxEmpty = b; }
        void setTransmitListener(std::function<void()> f) { m_txListener = std::move(f); }
        void setRxCallback(std::function<void()> f) { m_callbackRx = std::move(f); }
        void setHostStateCallback(std::function<void()> f) { m_callbackHostStateChanged = std::move(f); }
        void setHdrListener(std::function<void(uint32_t)> f) { m_hdrListener = std::move(f); }

        // Ends every wait on the rings (DSP shutdown).
        void terminate()
        {
            m_rx.release();
            m_tx.release();
        }
        // Empties both rings and undoes terminate(); only while the DSP does not run.
        void restart()
        {
            m_rx.restart();
            m_tx.restart();
        }

    private:
        void setHsrBit(uint32_t bit, bool v)
        {
            if (v)
                m_hsr.fetch_or(1u << bit, std::memory_order_acq_rel);
            else
                m_hsr.fetch_and(~(1u << bit), std::memory_order_acq_rel);
        }
        bool hcrBit(uint32_t bit) const { return (m_hcr.load(std::memory_order_relaxed) >> bit) & 1; }

        IPeripherals& m_block;
        std::atomic<uint32_t> m_hsr{0};
        std::atomic<uint32_t> m_hcr{0};
        uint32_t m_hpcr = 0;
        RingBuffer<uint32_t, RingSize> m_rx;
        RingBuffer<uint32_t, RingSize> m_tx;
        std::atomic<int32_t> m_pendingTxEmpty{0};
        // Reads of an empty HRX logged so far (a polling program would flood the log).
        uint32_t m_emptyReadLogs = 0;
        uint64_t m_lastRxEventInstructions = 0;
        uint32_t m_hdr = 0, m_hddr = 0;
        bool m_immediateTxEmpty = true;
        std::function<void()> m_txListener;
        std::function<void()> m_callbackRx;
        std::function<void()> m_callbackHostStateChanged;
        std::function<void(uint32_t)> m_hdrListener;
        uint32_t m_rxMinInterval = 200;
        Dma* m_dma = nullptr;
        uint32_t m_dmaRx = 16, m_dmaTx = 17;
        bool m_rxEventOutstanding = false;
    };
}
