// The digital audio transmitter of the DSP56362: one frame (two audio words
// and a non-audio word) at the DAX sample rate, 192 frames to a block, timed
// from the DSP clock of the serial audio clock.
// Runs on the DSP thread, from the core's register accesses and the
// peripherals' service step; allocates and locks nothing.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

namespace dsp56k
{
    class IPeripherals;
    class Disassembler;

    class DAX
    {
    public:
        // Registers (X space).
        static constexpr uint32_t XCTR = 0xFFFFD0, XNADR = 0xFFFFD1, XADRA = 0xFFFFD2, XADRB = 0xFFFFD3, XSTR = 0xFFFFD4,
                                  PDRD = 0xFFFFD5, PRRD = 0xFFFFD6, PCRD = 0xFFFFD7;
        // XCTR bits.
        static constexpr uint32_t XDIE = 0, XUIE = 1, XBIE = 2, XCS = 3, XSB = 5;
        // XSTR bits.
        static constexpr uint32_t XADE = 0, XAUR = 1, XBLK = 2;
        // Vectors.
        static constexpr uint32_t VecUnderrunError = 0x28, VecBlockTransferred = 0x2A, VecAudioDataEmpty = 0x2E;
        static constexpr uint32_t FramesPerBlock = 192;
        // Clock multipliers of the external clock, by XCS.
        static constexpr std::array<uint32_t, 4> g_aciMultiplier = {0, 256, 384, 512};

        using FrameFunc = std::function<void(uint32_t a, uint32_t b, uint32_t nonAudio)>;

        explicit DAX(IPeripherals& owner) : m_owner(owner) {}

        void reset();
        void resetTransmitter();
        void updatePinsEnabled();
        // Cheap when nothing changed (the block calls it every step).
        void setClocks(uint64_t clockFrequency, uint32_t externalClock)
        {
            if (clockFrequency != m_clockFrequency || externalClock != m_externalClock)
                changeClocks(clockFrequency, externalClock);
        }
        void updateCyclesPerFrame();
        uint32_t getSamplerate() const;
        uint32_t getCyclesPerFrame() const { return m_cyclesPerFrame; }
        // Services the transmitter; returns the instructions until it is due again.
        uint32_t exec();
        void transmitFrame();
        void injectInterrupt() const;

        uint32_t read(uint32_t addr) const;
        void write(uint32_t addr, uint32_t value);
        void setSymbols(Disassembler& d) const;

        void setFrameFunc(FrameFunc f) { m_frameFunc = std::move(f); }
        bool isRunning() const { return m_running; }
        uint32_t getXSTR() const { return m_xstr; }
        uint32_t getFrameInBlock() const { return m_frameInBlock; }

    private:
        void changeClocks(uint64_t clockFrequency, uint32_t externalClock);
        bool bit(uint32_t reg, uint32_t b) const { return (reg >> b) & 1; }
        uint64_t instructions() const;
        void raise(uint32_t vector) const;

        IPeripherals& m_owner;
        uint32_t m_xctr = 0;
        uint32_t m_xstr = 0;
        uint32_t m_xnadr = 0;
        uint32_t m_pdrd = 0, m_prrd = 0, m_pcrd = 0;
        uint32_t m_audioA = 0, m_audioB = 0;
        // The pair of the last frame, sent again on an underrun.
        uint32_t m_sentA = 0, m_sentB = 0;
        bool m_writeToB = false;
        bool m_bWritten = false;
        uint32_t m_cyclesPerFrame = 0;
        uint64_t m_clockFrequency = 0;
        uint32_t m_externalClock = 0;
        uint64_t m_lastFrame = 0;
        uint32_t m_frameInBlock = 0;
        bool m_running = false;
        FrameFunc m_frameFunc;
    };
}
