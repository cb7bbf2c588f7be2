// General-purpose pins of a peripheral port: direction, which pins are GPIO,
// the data the DSP wrote and the levels the board presents.
// Read and written on the DSP thread; the board's functions run there too.
// Allocates and locks nothing.
#pragma once
#include <cstdint>
#include <functional>

namespace dsp56k
{
    class Gpio
    {
    public:
        virtual ~Gpio() = default;

        virtual void setDirection(uint32_t v)
        {
            if (v == m_direction)
                return;
            m_direction = v;
            m_callbackConfigChanged();
        }
        virtual uint32_t* getControl() { return &m_control; }
        virtual void setControl(uint32_t v)
        {
            if (v == m_control)
                return;
            m_control = v;
            m_callbackConfigChanged();
        }

        void dspWrite(uint32_t v)
        {
            if (v == m_dspData)
                return;
            m_dspData = v;
            m_callbackDspWrite();
        }
        // Outputs read back what the DSP wrote, inputs the board's levels; non-GPIO pins read 0.
        uint32_t read() const { return ((m_external & ~m_direction) | (m_direction & m_dspData)) & m_control; }

        uint32_t getDirection() const { return m_direction; }
        uint32_t getDspData() const { return m_dspData; }
        uint32_t getGpioMask() const { return m_control; }
        void setExternalInput(uint32_t levels) { m_external = levels; }

        // Board code replaces these; they run on the DSP thread.
        void setCallbackDspWrite(std::function<void()> f) { m_callbackDspWrite = f ? std::move(f) : [] {}; }
        void setCallbackConfigChanged(std::function<void()> f) { m_callbackConfigChanged = f ? std::move(f) : [] {}; }

    protected:
        uint32_t m_direction = 0;
        uint32_t m_control = 0;
        uint32_t m_dspData = 0;
        uint32_t m_external = 0;
        std::function<void()> m_callbackDspWrite = [] {};
        std::function<void()> m_callbackConfigChanged = [] {};
    };

    // The ESAI's port: a pin is GPIO when its control and direction bits differ,
    // so the effective mask is the raw control word XOR the direction.
    class EsaiPortC : public Gpio
    {
    public:
        void setControl(uint32_t v) override
        {
            m_rawControl = v;
            updateMask();
        }
        void setDirection(uint32_t v) override
        {
            m_direction = v;
            updateMask();
        }
        uint32_t* getControl() override { return &m_rawControl; }
        uint32_t getRawControl() const { return m_rawControl; }

    private:
        void updateMask()
        {
            const uint32_t mask = m_rawControl ^ m_direction;
            if (mask == m_control)
                return;
            m_control = mask;
            m_callbackConfigChanged();
        }

        uint32_t m_rawControl = 0;
    };
}
