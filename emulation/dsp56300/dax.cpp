/*
 * Sends stereo frames at a pace counted in DSP instructions. Register writes fill a pair of audio
 * words, exec compares the instruction counter with the time of the last frame, and transmitFrame
 * hands the pair to the callback and raises at most one interrupt. The two sides meet in the
 * status bits: a frame sets them, and the second word of a pair clears them. Nothing is sent until
 * a pin is enabled and the clocks give a non-zero period.
 */
#include "dsp56300/dax.h"

#include "dsp56300/disassembler.h"
#include "dsp56300/dsp.h"

namespace dsp56k
{
    // The non-audio word, the clock settings and the frame callback survive a reset.
    void DAX::reset()
    {
        resetTransmitter();
        m_running = false;
        m_pdrd = m_prrd = m_pcrd = 0;
    }

    void DAX::resetTransmitter()
    {
        m_xctr = 0;
        m_xstr = 0;
        m_frameInBlock = 0;
        m_lastFrame = 0;
        m_audioA = m_audioB = 0;
        m_sentA = m_sentB = 0;
        m_writeToB = false;
        m_bWritten = false;
    }

    uint64_t DAX::instructions() const
    {
        const DSP* dsp = m_owner.dsp();
        return dsp ? dsp->regs().instructions : 0;
    }

    void DAX::raise(uint32_t vector) const
    {
        if (DSP* dsp = m_owner.dsp())
            dsp->injectInterrupt(vector);
    }

    void DAX::updatePinsEnabled()
    {
        // A pin counts as enabled when the same bit is set in both registers: PRRD 1 with PCRD 2
        // gives 0 and leaves the transmitter off.
        const uint32_t pins = m_prrd & m_pcrd;
        if ((pins & 3) && !m_running)
        {
            m_running = true;
            m_frameInBlock = 0;
            m_lastFrame = instructions();
            // Serviced at once, so that the frames keep their spacing from the start.
            m_owner.setDelayCycles(0);
        }
        else if (!(pins & 3) && m_running)
        {
            // Switching off also clears XCTR, so the interrupt enables and the clock choice must
            // be written again after the pins come back.
            m_running = false;
            resetTransmitter();
        }
    }

    void DAX::changeClocks(uint64_t clockFrequency, uint32_t externalClock)
    {
        m_clockFrequency = clockFrequency;
        m_externalClock = externalClock;
        updateCyclesPerFrame();
    }

    uint32_t DAX::getSamplerate() const
    {
        // Clock source 0 divides the DSP clock by 1024. The others divide the external clock, so
        // 11289600 Hz with source 1 gives 11289600 / 256 = 44100. Entry 0 of the table is 0 and
        // must not be used as a divisor.
        const uint32_t xcs = (m_xctr >> XCS) & 3;
        if (xcs)
            return m_externalClock / g_aciMultiplier[xcs];
        return uint32_t(m_clockFrequency / 1024);
    }

    void DAX::updateCyclesPerFrame()
    {
        const uint32_t rate = getSamplerate();
        m_cyclesPerFrame = rate ? uint32_t(m_clockFrequency / rate) : 0;
    }

    uint32_t DAX::exec()
    {
        if (!m_running || m_cyclesPerFrame == 0)
            return 16384;
        // With a period of 1024 and the last frame at 5000, a call at 6100 is 76 late and moves
        // the mark to 6024, which keeps the average rate. A call at 7100 is 1076 late and restarts
        // from 7100.
        const uint64_t now = instructions();
        const uint64_t elapsed = now - m_lastFrame;
        if (elapsed < m_cyclesPerFrame)
            return uint32_t(m_cyclesPerFrame - elapsed);
        // A transmitter more than one frame late drops the frames it missed.
        m_lastFrame = elapsed - m_cyclesPerFrame < m_cyclesPerFrame ? m_lastFrame + m_cyclesPerFrame : now;
        transmitFrame();
        return m_cyclesPerFrame;
    }

    void DAX::transmitFrame()
    {
        if (bit(m_xctr, XSB))
        {
            m_xctr &= ~(1u << XSB);
            m_frameInBlock = 0;
        }
        if (m_bWritten)
        {
            m_bWritten = false;
            m_sentA = m_audioA;
            m_sentB = m_audioB;
        }
        else
            m_xstr |= 1u << XAUR;   // underrun: the last complete pair goes out again
        if (m_frameFunc)
            m_frameFunc(m_sentA, m_sentB, m_xnadr);
        m_xstr |= 1u << XADE;
        if (m_frameInBlock == FramesPerBlock - 1)
            m_xstr |= 1u << XBLK;

        // One interrupt at most per frame, with underrun before block end before data empty.
        if (bit(m_xstr, XAUR) && bit(m_xctr, XUIE))
            raise(VecUnderrunError);
        else if (bit(m_xstr, XBLK) && bit(m_xctr, XBIE))
            raise(VecBlockTransferred);
        else if (bit(m_xctr, XDIE))
            raise(VecAudioDataEmpty);

        m_frameInBlock = m_frameInBlock + 1 == FramesPerBlock ? 0 : m_frameInBlock + 1;
    }

    void DAX::injectInterrupt() const
    {
        if (bit(m_xstr, XAUR) && bit(m_xctr, XUIE))
            raise(VecUnderrunError);
        else if (bit(m_xstr, XADE) && bit(m_xstr, XBLK) && bit(m_xctr, XBIE))
            raise(VecBlockTransferred);
        else if (bit(m_xstr, XADE) && bit(m_xctr, XDIE))
            raise(VecAudioDataEmpty);
    }

    uint32_t DAX::read(uint32_t addr) const
    {
        switch (addr)
        {
        case XCTR: return m_xctr;
        case XSTR: return m_xstr;
        case PDRD: return m_pdrd;
        case PRRD: return m_prrd;
        case PCRD: return m_pcrd;
        default: return 0;
        }
    }

    void DAX::write(uint32_t addr, uint32_t value)
    {
        switch (addr)
        {
        case XCTR:
            m_xctr = value & 0x3F;
            updateCyclesPerFrame();
            m_owner.setDelayCycles(0);
            break;
        case XNADR: m_xnadr = value & 0xFFFFFF; break;
        // The address does not choose the channel: writes alternate between A and B whichever of
        // the two is used. The B write completes the pair, and only then are the status bits
        // cleared.
        case XADRA:
        case XADRB:
            if (!m_writeToB)
                m_audioA = value & 0xFFFFFF;
            else
            {
                m_audioB = value & 0xFFFFFF;
                m_bWritten = true;
                m_xstr &= ~((1u << XADE) | (1u << XAUR) | (1u << XBLK));
            }
            m_writeToB = !m_writeToB;
            break;
        case PDRD: m_pdrd = value & 3; break;
        case PRRD:
            m_prrd = value & 3;
            updatePinsEnabled();
            break;
        case PCRD:
            m_pcrd = value & 3;
            updatePinsEnabled();
            break;
        default: break;
        }
    }

    void DAX::setSymbols(Disassembler& d) const
    {
        d.addSymbol(Disassembler::SymbolX, XCTR, "M_XCTR");
        d.addSymbol(Disassembler::SymbolX, XNADR, "M_XNADR");
        d.addSymbol(Disassembler::SymbolX, XADRA, "M_XADRA");
        d.addSymbol(Disassembler::SymbolX, XADRB, "M_XADRB");
        d.addSymbol(Disassembler::SymbolX, XSTR, "M_XSTR");
        d.addSymbol(Disassembler::SymbolX, PDRD, "M_PDRD");
        d.addSymbol(Disassembler::SymbolX, PRRD, "M_PRRD");
        d.addSymbol(Disassembler::SymbolX, PCRD, "M_PCRD");
        d.addSymbol(Disassembler::SymbolP, VecUnderrunError, "int_dax_underrunError");
        d.addSymbol(Disassembler::SymbolP, VecBlockTransferred, "int_dax_blockTransferred");
        d.addSymbol(Disassembler::SymbolP, VecAudioDataEmpty, "int_dax_audioDataEmpty");
    }
}
