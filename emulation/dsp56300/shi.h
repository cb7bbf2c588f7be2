// The serial host interface of the DSP56362: a transmit register and a
// receive FIFO of up to ten words; the outside side exchanges one word per
// transfer through exchange().
// Not shared between threads: the DSP side and exchange() run on the DSP
// thread (board code in its callbacks) or while the DSP is halted. Allocates
// and locks nothing.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

namespace dsp56k
{
    class IPeripherals;
    class Disassembler;

    class SHI
    {
    public:
        // Registers (X space).
        static constexpr uint32_t HCKR = 0xFFFF90, HCSR = 0xFFFF91, HSAR = 0xFFFF92, HTX = 0xFFFF93, HRX = 0xFFFF94;
        // HCSR bits.
        static constexpr uint32_t HEN = 0, HFIFO = 5, HTIE = 11, HRIE = 12, HTUE = 14, HTDE = 15, HRNE = 17, HRFF = 19,
                                  HROE = 20, HBER = 21;
        // Vectors.
        static constexpr uint32_t VecTransmitData = 0x40, VecTransmitUnderrun = 0x42, VecReceiveNotEmpty = 0x44,
                                  VecReceiveFull = 0x48, VecReceiveOverrun = 0x4A, VecBusError = 0x4C;
        static constexpr uint32_t FifoCapacity = 10;

        using TransmitFunc = std::function<void(uint32_t word)>;

        explicit SHI(IPeripherals& owner) : m_owner(owner) {}

        void reset();
        void updateStatus();
        void injectReceiveInterrupt() const;
        void injectTransmitInterrupt() const;
        uint32_t read(uint32_t addr);
        void write(uint32_t addr, uint32_t value);
        // One transferred word: takes the outside's word, returns the DSP's.
        uint32_t exchange(uint32_t word);
        void setSymbols(Disassembler& d) const;

        void setTransmitFunc(TransmitFunc f) { m_transmit = std::move(f); }
        uint32_t getHCSR() const { return m_hcsr; }
        uint32_t fifoCount() const { return m_fifoCount; }

    private:
        bool bit(uint32_t b) const { return (m_hcsr >> b) & 1; }
        void setBit(uint32_t b, bool v) { m_hcsr = (m_hcsr & ~(1u << b)) | (uint32_t(v) << b); }
        uint32_t fifoSize() const { return bit(HFIFO) ? FifoCapacity : 1; }
        uint32_t hrie() const { return (m_hcsr >> HRIE) & 3; }
        bool transmitInterruptDue() const { return (m_hcsr & 0xC801) == 0x8801; }
        void raise(uint32_t vector) const;

        IPeripherals& m_owner;
        uint32_t m_hckr = 0;
        uint32_t m_hcsr = 0x8000;
        uint32_t m_hsar = 0;
        uint32_t m_htx = 0;
        std::array<uint32_t, FifoCapacity> m_fifo{};
        uint32_t m_fifoCount = 0;
        TransmitFunc m_transmit;
    };
}
