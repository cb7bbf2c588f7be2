/*
 * Times the frame syncs of a DSP's serial audio units and moves one slot of audio per sync in and
 * out of the registers the DSP program sees. The clock derives a frame length from PLL settings or
 * an override, and its exec counts down to the next sync, then steps the units that are due,
 * transmitters before receivers. Each unit fills or reads a slot, updates its status flags,
 * triggers DMA and injects interrupts; register reads and writes by the program clear those flags
 * again. Changing which transmitters or receivers are enabled restarts the clock's frame, so units
 * and clock call each other.
 */
#include "dsp56300/esai.h"

#include <algorithm>

#include "dsp56300/dma.h"
#include "dsp56300/dsp.h"
#include "dsp56300/logging.h"

namespace dsp56k
{
    // ---------------------------------------------------------------- clock

    void EsxiClock::setDSP(DSP* dsp)
    {
        // Attaching a DSP goes back to counting instructions, whatever source was set before; the
        // overload of setClockSource that takes a DSP is the way to attach one and choose the
        // source together.
        m_dsp = dsp;
        m_source = ClockSource::Instructions;
        m_countsCycles = false;
    }

    void EsxiClock::setClockSource(ClockSource s)
    {
        m_source = s;
        // another value is kept, the counter followed stays as it was
        if (s == ClockSource::Instructions || s == ClockSource::Cycles)
            m_countsCycles = s == ClockSource::Cycles;
    }

    void EsxiClock::setClockSource(DSP* dsp, ClockSource s)
    {
        m_dsp = dsp;
        setClockSource(s);
    }

    // The time base of all frame arithmetic here, in instructions or cycles. Without a DSP it
    // stands at 0, so the setters can be used before one is attached.
    uint64_t EsxiClock::now() const
    {
        if (!m_dsp)
            return 0;
        return m_countsCycles ? m_dsp->regs().cycles : m_dsp->regs().instructions;
    }

    void EsxiClock::setPCTL(uint32_t v)
    {
        // An unchanged value must return here: updateCyclesPerSample starts a new frame, so a
        // program rewriting the same setting would otherwise keep pushing the next sync away. The
        // other setters below do the same.
        if (v == m_pctl)
            return;
        m_pctl = v;
        updateCyclesPerSample();
    }

    void EsxiClock::setSamplerate(uint32_t hz)
    {
        if (hz == m_samplerate)
            return;
        m_samplerate = hz;
        updateCyclesPerSample();
    }

    void EsxiClock::setExternalClockFrequency(uint32_t hz)
    {
        if (hz == m_extal)
            return;
        m_extal = hz;
        updateCyclesPerSample();
    }

    void EsxiClock::setCyclesPerSample(uint32_t c)
    {
        if (c == m_override)
            return;
        m_override = c;
        updateCyclesPerSample();
    }

    // Zero is refused and the old speed stays, as it would leave no frame length to count. The
    // percentage scales the length of a frame: at 200 a frame lasts twice as many counts, which
    // gives the DSP twice the work time per sample.
    bool EsxiClock::setSpeedPercent(uint32_t p)
    {
        if (p == m_speedPercent)
            return true;
        if (p == 0)
            return false;
        m_speedPercent = p;
        updateCyclesPerSample();
        return true;
    }

    // Works out the frame length from the override if there is one, else from PCTL, then starts a
    // fresh frame. Both paths multiply in 64 bits before dividing by 100, so large values don't
    // overflow on the way.
    void EsxiClock::updateCyclesPerSample()
    {
        uint32_t cps;
        if (m_override)
            cps = uint32_t(uint64_t(m_override) * m_speedPercent / 100);
        else
        {
            // Until PCTL is written there is nothing to derive from: the settings are kept for
            // later, and the frame length and the running frame stay as they are.
            if (m_pctl == 0)
                return;
            const uint32_t mf = (m_pctl & 0xFFF) + 1;
            const uint32_t pd = ((m_pctl >> 20) & 0xF) + 1;
            const uint32_t dfShift = (m_pctl >> 12) & 7;
            // With EXTAL at 12,000,000 and PCTL at 0x000009, mf is 10, pd is 1 and the shift 0,
            // giving 120,000,000 Hz. At a samplerate of 48,000 that is 2,500 clocks, halved to a
            // base of 1,250; with no samplerate set the base is 10 * 128 / 1 = 1,280.
            m_clockFrequency = uint64_t(m_extal) * mf / (uint64_t(pd) << dfShift);
            const uint32_t base = m_samplerate ? uint32_t((m_clockFrequency / m_samplerate) / 2) : mf * 128 / pd;
            cps = uint32_t(uint64_t(base) * m_speedPercent / 100);
            char line[256];
            std::snprintf(line, sizeof(line),
                          "Clock speed changed to: %f Mhz, EXTAL=%u Hz, PCTL=%06x, mf=%06x, pd=%06x, df=%06x => cycles per "
                          "sample=%u, predefined samplerate=%u",
                          double(m_clockFrequency) / 1e6 * m_speedPercent / 100, m_extal, m_pctl, mf, pd, 1u << dfShift,
                          cps, m_samplerate);
            DSP56K_LOG(line);
        }
        // A frame shorter than one instruction would stop the DSP.
        m_cyclesPerSample = cps ? cps : 1;
        // The old sync time belongs to the old frame length, so the new one counts from now.
        // Clearing the delay drops the wait that was computed from the old length.
        m_lastSync = now();
        m_owner.setDelayCycles(0);
    }

    // Begins a full frame from this moment without touching the units' divider counters. The units
    // call it when their enabled transmitters or receivers change.
    void EsxiClock::restartClock()
    {
        m_lastSync = now();
        m_owner.setDelayCycles(0);
    }

    // Converts a distance on this clock into the unit the core schedules its services by. The
    // ratio is measured from the DSP's own counters and kept between calls as a 16-bit fraction,
    // instructions per cycle times 65536.
    uint32_t EsxiClock::instructionsForCycles(uint32_t n)
    {
        // A core whose service distances count cycles takes the cycles as they are.
        if (m_source == ClockSource::Instructions || !m_dsp || m_dsp->serviceInCycles())
            return n;
        const uint64_t ins = m_dsp->regs().instructions, cyc = m_dsp->regs().cycles;
        // The counter went backwards, as after a reset. Measuring starts anew, since the unsigned
        // difference below would wrap to a huge number.
        if (ins < m_ratioInstructions)
        {
            m_ratioInstructions = ins;
            m_ratioCycles = cyc;
        }
        // At least 16 instructions are gathered before the ratio is renewed, so one slow
        // instruction doesn't sway it much; until then the last ratio serves.
        if (ins - m_ratioInstructions >= 16)
        {
            // The cycles an instruction took, rounded up (at least 1): a few
            // at most, counted up rather than divided for.
            const uint64_t di = ins - m_ratioInstructions, dc = cyc - m_ratioCycles;
            // For 16 instructions in 40 cycles the loop stops at 3, as 2 * 16 is below 40 and 3 *
            // 16 is not. The table then gives 21845, and 300 cycles become 99 instructions.
            // Rounding the ratio up and the result down makes the estimate err towards an early
            // service, which exec answers with the distance still left.
            uint64_t ratio = 1;
            if (dc <= 8 * di)
                while (ratio * di < dc)
                    ++ratio;
            else
                ratio = (dc + di - 1) / di;
            // Entry r is 65536 / r rounded down. Entry 0 is never read, as the ratio starts at 1.
            static constexpr uint32_t perCycle[9] = {0, 65536, 32768, 21845, 16384, 13107, 10922, 9362, 8192};
            m_instructionsPerCycle = ratio <= 8 ? perCycle[ratio] : uint32_t(65536 / ratio);
            m_ratioInstructions = ins;
            m_ratioCycles = cyc;
        }
        return uint32_t((uint64_t(n) * m_instructionsPerCycle) >> 16);
    }

    bool EsxiClock::dspHasInterruptWork() const
    {
        return m_dsp && (m_dsp->getProcessingMode() != ProcessingMode::Default || m_dsp->hasPendingInterrupts() ||
                         m_dsp->externalInterruptsQueued() != 0);
    }

    // Runs at most one frame sync per call and returns the distance to the next, 0 when one is
    // already due. Called early, it changes no unit and returns what is left of the frame.
    uint32_t EsxiClock::exec()
    {
        const uint64_t t = now();
        // A counter that was set back would make the elapsed time wrap, so the frame starts over
        // from the present count.
        if (t < m_lastSync)
            m_lastSync = t;
        const uint64_t elapsed = t - m_lastSync;
        if (elapsed < m_cyclesPerSample)
            return instructionsForCycles(uint32_t(m_cyclesPerSample - elapsed));

        // A unit whose own interrupt still waits (raised by the frame sync
        // before, a DSP running ahead getting its syncs back to back) holds
        // the next sync back until the DSP served it, for a frame at most.
        const bool checked = dspHasInterruptWork();
        // Looking through the units is only worth it when the DSP has some interrupt work at all;
        // with none, no unit can have an interrupt waiting.
        if (checked)
        {
            bool holdBack = false;
            for (EsaiEntry& u : m_units)
            {
                u.hadPending = u.esxi->hasPendingInterrupts();
                // pendingCheck marks the sync from which the wait is measured. Once a whole frame
                // has passed since, the sync goes ahead even with the interrupt unserved, so a
                // program that leaves it pending can't stop the audio clock.
                if (u.hadPending && t - u.pendingCheck < m_cyclesPerSample)
                    holdBack = true;
            }
            if (holdBack)
                return 0;
        }

        // Advancing by one frame length, not to the present count, keeps late calls from shifting
        // later syncs. With a length of 1,000 and 1,300 elapsed, the next sync is 2,000 - 1,300 =
        // 700 away.
        m_lastSync += m_cyclesPerSample;
        // A side's counter advances only while it is enabled: divider d
        // serves it on every (d + 1)-th frame sync it is enabled for.
        auto due = [](uint32_t& counter, uint32_t divider) {
            // A divider of 0 is due on each sync. With a divider of 1 the counter goes from 0 to 1
            // without service, and the next sync serves it and returns it to 0.
            if (counter >= divider)
            {
                counter = 0;
                return true;
            }
            ++counter;
            return false;
        };
        // What is due is settled for all units before any slot is sent or received. execRxOff also
        // has to run in this pass, ahead of execTX, because it reads the transmit slot that is
        // about to go out.
        for (EsaiEntry& u : m_units)
        {
            const bool sends = u.esxi->hasEnabledTransmitters();
            u.txDue = sends && due(u.txCounter, u.txDivider);
            const bool listens = u.esxi->hasEnabledReceivers();
            u.rxDue = listens && due(u.rxCounter, u.rxDivider);
            if (listens)
                continue;
            // Receivers that are off let their slots pass unread: in step
            // with the transmitters while those run (the frames the machine
            // reads are theirs, and receivers turned on join them), else on
            // their own count.
            if (sends)
            {
                u.rxCounter = u.txCounter;
                if (u.txDue)
                    u.esxi->execRxOff();
            }
            else if (due(u.rxOffCounter, u.rxDivider))
                u.esxi->execRxOff();
        }
        // All units send before any receives, so a transfer between units at one sync doesn't
        // depend on the order in which they were added.
        for (EsaiEntry& u : m_units)
            if (u.txDue)
                u.esxi->execTX();
        for (EsaiEntry& u : m_units)
            if (u.rxDue)
                u.esxi->execRX();
        // Notes the sync that raised a unit's interrupt, for the holding back above. A unit whose
        // interrupt was already waiting keeps its older mark, or the limit of one frame would be
        // extended with each sync.
        for (EsaiEntry& u : m_units)
            if (!checked || (!u.hadPending && u.esxi->hasPendingInterrupts()))
                u.pendingCheck = t;

        // More than a whole frame behind: the next sync is due already, and the backlog is worked
        // off one call at a time.
        if (elapsed >= 2ull * m_cyclesPerSample)
            return 0;
        return instructionsForCycles(uint32_t(2ull * m_cyclesPerSample - elapsed));
    }

    EsxiClock::EsaiEntry* EsxiClock::findUnit(const Esxi* e)
    {
        for (EsaiEntry& u : m_units)
            if (u.esxi == e)
                return &u;
        return nullptr;
    }

    // Adds the unit on first use, which is what makes exec serve it. For a known unit with
    // unchanged dividers nothing happens; the counters are kept in either case.
    void EsxiClock::setEsaiDivider(Esxi* e, uint32_t txDivider, uint32_t rxDivider)
    {
        EsaiEntry* u = findUnit(e);
        if (!u)
        {
            m_units.push_back(EsaiEntry{e});
            u = &m_units.back();
        }
        else if (u->txDivider == txDivider && u->rxDivider == rxDivider)
            return;
        u->txDivider = txDivider;
        u->rxDivider = rxDivider;
        // served at once, so that the new spacing counts from now
        if (m_dsp)
            m_owner.setDelayCycles(0);
    }

    // Sets how far each side has come towards its next service: with a divider of 3, a counter of
    // 3 is served at the next enabled sync and a counter of 0 at the fourth. False for a unit that
    // setEsaiDivider has not added.
    bool EsxiClock::setEsaiCounter(const Esxi* e, uint32_t txCounter, uint32_t rxCounter)
    {
        EsaiEntry* u = findUnit(e);
        if (!u)
            return false;
        u->txCounter = txCounter;
        u->rxCounter = rxCounter;
        return true;
    }

    bool EsxiClock::alignEsaiCounters(const Esxi* e)
    {
        EsaiEntry* u = findUnit(e);
        if (!u)
            return false;
        u->txCounter = 0;
        u->rxCounter = 0;
        return true;
    }

    // The smaller of two distances, each less one so that the result stops short of the event: the
    // next frame sync and the core's next peripheral service. With a frame of 1,000, 400 elapsed
    // and the service 300 away, that is min(299, 599) = 299.
    uint32_t EsxiClock::getRemainingInstructionsForFrameSync() const
    {
        const uint64_t elapsed = now() - m_lastSync;
        if (elapsed + 1 >= m_cyclesPerSample || !m_dsp)
            return 0;
        const uint64_t next = m_dsp->getPeripheralTarget(), cur = m_dsp->serviceCount();
        if (next <= cur)
            return 0;
        const uint64_t a = next - cur - 1, b = m_cyclesPerSample - 1 - elapsed;
        return uint32_t(a < b ? a : b);
    }

    // ---------------------------------------------------------------- ESAI

    namespace
    {
        struct RegField
        {
            const char* name;
            uint32_t lowBit;
            uint32_t bits;
        };

        // Prints each field as name=value, in the order of the table. A field at bit 9 that is 5
        // bits wide reads as 3 from a register of 0x000600. Bits that no table entry covers don't
        // appear.
        template <size_t N> std::string fieldsAsString(uint32_t reg, const RegField (&fields)[N])
        {
            std::string out;
            for (const RegField& f : fields)
            {
                if (!out.empty())
                    out += ' ';
                out += f.name;
                out += '=';
                out += std::to_string((reg >> f.lowBit) & ((1u << f.bits) - 1));
            }
            return out;
        }

        constexpr RegField TccrFields[] = {{"M_THCKD", 23, 1}, {"M_TFSD", 22, 1}, {"M_TCKD", 21, 1}, {"M_THCKP", 20, 1},
                                           {"M_TFSP", 19, 1},  {"M_TCKP", 18, 1}, {"M_TFP", 14, 4},  {"M_TDC", 9, 5},
                                           {"M_TPSR", 8, 1},   {"M_TPM", 0, 8}};
        constexpr RegField RccrFields[] = {{"M_RHCKD", 23, 1}, {"M_RFSD", 22, 1}, {"M_RCKD", 21, 1}, {"M_RHCKP", 20, 1},
                                           {"M_RFSP", 19, 1},  {"M_RCKP", 18, 1}, {"M_RFP", 14, 4},  {"M_RDC", 9, 5},
                                           {"M_RPSR", 8, 1},   {"M_RPM", 0, 8}};
        constexpr RegField TcrFields[] = {{"M_TLIE", 23, 1}, {"M_TIE", 22, 1},  {"M_TEDIE", 21, 1}, {"M_TEIE", 20, 1},
                                          {"M_TPR", 19, 1},  {"M_PADC", 17, 1}, {"M_TFSR", 16, 1},  {"M_TFSL", 15, 1},
                                          {"M_TSWS", 10, 5}, {"M_TMOD", 8, 2},  {"M_TWA", 7, 1},    {"M_TSHFD", 6, 1},
                                          {"M_TEM", 0, 6}};
        constexpr RegField RcrFields[] = {{"M_RLIE", 23, 1}, {"M_RIE", 22, 1},  {"M_REDIE", 21, 1}, {"M_REIE", 20, 1},
                                          {"M_RPR", 19, 1},  {"M_RFSR", 16, 1}, {"M_RFSL", 15, 1},  {"M_RSWS", 10, 5},
                                          {"M_RMOD", 8, 2},  {"M_RWA", 7, 1},   {"M_RSHFD", 6, 1},  {"M_REM", 0, 4}};
    }

    std::string Esai::getTccrAsString() const { return fieldsAsString(m_tccr, TccrFields); }
    std::string Esai::getRccrAsString() const { return fieldsAsString(m_rccr, RccrFields); }
    std::string Esai::getTcrAsString() const { return fieldsAsString(m_tcr, TcrFields); }
    std::string Esai::getRcrAsString() const { return fieldsAsString(m_rcr, RcrFields); }

    // Asks about this unit's own range of vectors only, so interrupts of other sources don't make
    // the clock hold back a sync. False without a DSP.
    bool Esai::hasPendingInterrupts() const
    {
        const DSP* dsp = m_owner.dsp();
        return dsp && dsp->hasPendingInterrupt(m_vectorOffset + VecRxData, m_vectorOffset + VecTxLastSlot);
    }

    void Esai::writeControlRegister(uint32_t v)
    {
        DSP56K_LOG("Write ESAI CR " + hex6(v));
        // Keeps bits 0 to 2 and 6 to 8; the others read back as 0.
        m_cr = v & 0x1C7;
    }

    // Turns both sides off by clearing their enable bits and drops partly built frames by their
    // slot count. The slot masks go to all ones, not zero. The clock's dividers and counters are
    // not touched.
    void Esai::reset()
    {
        m_sr = m_cr = m_tcr = m_rcr = m_tccr = m_rccr = 0;
        m_tx.fill(0);
        m_rx.fill(0);
        m_txFrame.slotCount = 0;
        m_rxFrame.slotCount = 0;
        m_txWritten = 0;
        m_tsrWritten = false;
        m_rxUnread = 0;
        m_txSlot = m_txFrameCounter = m_underrun = 0;
        m_rxSlot = m_rxFrameCounter = 0;
        m_slotMasks.fill(0xFFFF);
    }

    void Esai::setDSP(DSP* dsp)
    {
        if (dsp)
            m_pseudoVector = dsp->registerInterruptFunc([] {});
    }

    void Esai::inject(uint32_t vector)
    {
        if (DSP* dsp = m_owner.dsp())
            dsp->injectInterrupt(vector + m_vectorOffset);
    }

    // Sends the current slot, then moves to the next, publishing the frame after its last one. A
    // slot the masks leave out still takes its time in the frame but sends no data, sets no data
    // flags and raises no data interrupt.
    void Esai::execTX()
    {
        const uint32_t te = m_tcr & 0x3F;
        if (!te)
            return;
        const uint32_t s = m_txSlot;
        const bool active = slotActive(m_slotMasks[0], m_slotMasks[1], s);
        if (active)
        {
            if (m_tsrWritten)
                m_txFrame.slots[s].fill(0);
            else
                m_txFrame.slots[s] = m_tx;
            m_tsrWritten = false;
            // An enabled transmitter was not written since the last active slot, so its old word
            // has gone out again. m_underrun holds a bit per slot, so a lasting underrun is logged
            // when it starts and when it ends, not on each frame; slots end at 31, which fits the
            // 32 bits.
            if (te & ~m_txWritten)
            {
                if (!((m_underrun >> s) & 1))
                    DSP56K_LOG("ESAI transmit underrun in slot " + std::to_string(s) + " from frame " +
                               std::to_string(m_txFrameCounter) + ", written is " + hex6(m_txWritten) +
                               ", enabled is " + hex6(te));
                m_underrun |= 1u << s;
                m_sr |= TUE;
            }
            else if ((m_underrun >> s) & 1)
            {
                DSP56K_LOG("ESAI transmit underrun in slot " + std::to_string(s) + " ended in frame " +
                           std::to_string(m_txFrameCounter));
                m_underrun &= ~(1u << s);
            }
            m_sr |= TDE;
            if (s & 1)
                m_sr = (m_sr | TODE) & ~TEDE;
            else
                m_sr = (m_sr | TEDE) & ~TODE;
            // Must come before the DMA trigger: words that a transfer writes from here on belong
            // to the next slot, and clearing afterwards would lose the record of them.
            m_txWritten = 0;
            if (m_dma && m_dma->hasTrigger(m_dmaTx))
                m_dma->trigger(m_dmaTx);
        }
        m_sr = s == 0 ? (m_sr | TFS) : (m_sr & ~TFS);
        const uint32_t tdc = (m_tccr >> 9) & 0x1F;
        m_txSlot = s + 1;
        // The field holds the slot count less one: with 1 in it, slots 0 and 1 are sent and the
        // frame goes out with a count of 2.
        if (m_txSlot > tdc)
        {
            m_txFrame.slotCount = tdc + 1;
            publishTx(m_txFrame);
            m_txFrame.slotCount = 0;
            m_txSlot = 0;
            ++m_txFrameCounter;
            if (m_tcr & (1u << 23))
                inject(VecTxLastSlot);
        }
        if (active)
        {
            // Tested after the DMA trigger, so a transfer that has already refilled the enabled
            // transmitters has cleared TUE and TEDE. At most one of the three is injected, an
            // enabled exception first; injecting it also clears TUE, so one underrun raises it
            // once.
            if ((m_sr & TUE) && (m_tcr & (1u << 20)))
            {
                inject(VecTxException);
                m_sr &= ~TUE;
            }
            else if ((m_sr & TEDE) && (m_tcr & (1u << 21)))
                inject(VecTxEven);
            else if (m_tcr & (1u << 22))
                inject(VecTxData);
        }
    }

    void Esai::execRX()
    {
        const uint32_t re = m_rcr & 0xF;
        if (!re)
            return;
        const uint32_t s = m_rxSlot;
        const bool active = slotActive(m_slotMasks[2], m_slotMasks[3], s);
        if (active)
        {
            // Some enabled receiver's last word was never read, and the slot received now replaces
            // it.
            if (m_rxUnread)
                m_sr |= ROE;
            receiveSlot(s, (m_rccr >> 9) & 0x1F, m_rxFrame, m_rx);
            // Set before the DMA trigger, so that reads made by a transfer count against the new
            // words and can clear the flags.
            m_rxUnread = re;
            m_sr |= RDF;
            if (s & 1)
                m_sr = (m_sr | RODF) & ~REDF;
            else
                m_sr = (m_sr | REDF) & ~RODF;
            if (m_dma && m_dma->hasTrigger(m_dmaRx))
                m_dma->trigger(m_dmaRx);
        }
        m_sr = s == 0 ? (m_sr | RFS) : (m_sr & ~RFS);
        if (active)
        {
            if ((m_sr & ROE) && (m_rcr & (1u << 20)))
            {
                inject(VecRxException);
                m_sr &= ~ROE;
            }
            else if ((m_sr & REDF) && (m_rcr & (1u << 21)))
                inject(VecRxEven);
            else if (m_rcr & (1u << 22))
                inject(VecRxData);
        }
        const uint32_t rdc = (m_rccr >> 9) & 0x1F;
        if (++m_rxSlot > rdc)
        {
            m_rxSlot = 0;
            ++m_rxFrameCounter;
            // Unlike on the transmit side, the enable bit alone is not enough: the frame must have
            // more than one slot and the mode field at bits 8 and 9 must not be 0.
            if (rdc != 0 && (m_rcr & (1u << 23)) && ((m_rcr >> 8) & 3))
                inject(VecRxLastSlot);
        }
    }

    void Esai::execRxOff()
    {
        const uint32_t last = ((m_rccr >> 9) & 0x1F);
        // While the transmitters run the receive slots follow theirs a slot
        // behind, as for receivers turned on with them (the transmitters
        // send their first slot as they are turned on): the slot before the
        // one they send now. A frame passes as the transmitters' frame
        // starts, once a transmitted frame whichever side has more slots:
        // with fewer receive slots they stay at their last one through the
        // transmitters' extra slots.
        if (hasEnabledTransmitters())
        {
            // With 4 transmit and 2 receive slots, transmit slots 0, 1, 2 and 3 give a previous
            // slot of 3, 0, 1 and 2, and receive slots 1, 0, 1 and 1. The frame passes once, at
            // transmit slot 1.
            const uint32_t txPrevious = m_txSlot == 0 ? ((m_tccr >> 9) & 0x1F) : m_txSlot - 1;
            m_rxSlot = std::min(txPrevious, last);
            if (txPrevious == 0)
                passRxSlot(0, last, m_rxFrame, true);
        }
        else
            passRxSlot(m_rxSlot, last, m_rxFrame, false);
        if (++m_rxSlot > last)
            m_rxSlot = 0;
    }

    void Esai::alignTransmitToReceive()
    {
        // The transmitters go on at the second slot, or at slot 0 if the frame has just one. Both
        // divider counters are cleared as well, so the two sides count their syncs from the same
        // point.
        m_txSlot = ((m_tccr >> 9) & 0x1F) ? 1 : 0;
        if (m_clock)
            m_clock->alignEsaiCounters(this);
    }

    void Esai::writeTX(uint32_t i, uint32_t v)
    {
        m_tx[i % 6] = v;
        m_txWritten |= 1u << (i % 6);
        // The flags go only once the written set matches the enabled set: with transmitters 0 and
        // 1 enabled, writing 0 gives 0x01 and changes nothing, then writing 1 gives 0x03 and
        // clears them.
        if (m_txWritten == (m_tcr & 0x3F))
            m_sr &= ~(TUE | TDE | TEDE | TODE);
    }

    // Stands in for writing all enabled transmitters: the next active slot carries zeros and
    // counts as no underrun. The words in the transmit registers are kept.
    void Esai::writeTSR()
    {
        m_tsrWritten = true;
        m_txWritten = m_tcr & 0x3F;
        m_sr &= ~(TUE | TDE | TEDE | TODE);
    }

    uint32_t Esai::readRX(uint32_t i)
    {
        i &= 3;
        // A receiver that is off reads as 0 and leaves the flags alone. Otherwise the flags stay
        // until the last enabled receiver has been read, so a program with several has to read
        // them all to avoid an overrun.
        if (!((m_rcr >> i) & 1))
            return 0;
        m_rxUnread &= ~(1u << i);
        if (!m_rxUnread)
            m_sr &= ~(ROE | RDF | REDF | RODF);
        return m_rx[i];
    }

    void Esai::writeTransmitControlRegister(uint32_t v)
    {
        m_sr &= ~TUE;
        DSP56K_LOG("Write ESAI TCR " + hex6(v));
        const uint32_t old = m_tcr;
        m_tcr = v;
        // Changing only interrupt or format bits must not disturb the frame in progress; just a
        // change of the enable bits restarts the clock.
        if ((old & 0x3F) == (v & 0x3F))
            return;
        const bool wasOff = !(old & 0x3F);
        if (wasOff)
        {
            m_txSlot = 0;
            m_txFrame.slotCount = 0;
            m_underrun = 0;
        }
        if (m_clock)
            m_clock->restartClock();
        // The first slot goes out at once, after the clock restart, so the second follows a full
        // spacing later. Words written while the transmitters were off still count as written, so
        // a program can load them first and start without an underrun.
        if (wasOff)
            execTX();
    }

    void Esai::writeReceiveControlRegister(uint32_t v)
    {
        DSP56K_LOG("Write ESAI RCR " + hex6(v));
        const uint32_t old = m_rcr;
        m_rcr = v;
        if ((old & 0xF) == (v & 0xF))
            return;
        // Receivers turned on while the transmitters run join the frame
        // their slots have followed unread (execRxOff) and read what is
        // left of the frame passing them; else they start a frame.
        if (!(old & 0xF) && !hasEnabledTransmitters())
        {
            m_rxSlot = 0;
            m_rxFrame.slotCount = 0;
        }
        if (m_clock)
            m_clock->restartClock();
    }

    void Esai::writeTransmitClockControlRegister(uint32_t v)
    {
        DSP56K_LOG("Write ESAI TCCR " + hex6(v));
        // Compared before the register is overwritten. A new slot count starts the frame at slot
        // 0, since the current slot could lie beyond the end of a shorter frame; other fields
        // leave the position alone.
        const bool tdcChanged = ((v ^ m_tccr) >> 9) & 0x1F;
        m_tccr = v;
        if (tdcChanged)
            m_txSlot = 0;
    }

    void Esai::writeReceiveClockControlRegister(uint32_t v)
    {
        DSP56K_LOG("Write ESAI RCCR " + hex6(v));
        const bool rdcChanged = ((v ^ m_rccr) >> 9) & 0x1F;
        m_rccr = v;
        if (rdcChanged)
            m_rxSlot = 0;
    }
}
