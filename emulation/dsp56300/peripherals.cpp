/*
 * Turns the DSP core's reads and writes of peripheral addresses into calls on the emulated units,
 * and runs those units when the core asks for service. Each X block tries the decoder shared by
 * both X blocks and adds its own cases, while the 56367's Y page decodes everything itself. An
 * address that no unit claims ends in m_regs, a small array indexed by the low seven address bits.
 * The exec() methods run the units in turn and hand back the shortest wait any of them reported,
 * so the core returns in time for the most urgent one.
 */
#include "dsp56300/peripherals.h"

namespace dsp56k
{
    EsaiClock::EsaiClock(Peripherals56362& owner) : EsxiClock(owner) {}
    EssiClock::EssiClock(Peripherals56303& owner) : EsxiClock(owner) {}

    uint32_t PeripheralsXBase::exec()
    {
        // The service for a block that does not override exec(), such as the 56303: timers always
        // included, no transmitter.
        return execShared(true, nullptr);
    }

    // The units run in a fixed order (serial clock, then the transmitter
    // when there is one, host port, timers, DMA): interrupts raised in one
    // pass are queued, and so taken, in that order.
    uint32_t PeripheralsXBase::execShared(bool withTimers, DAX* dax)
    {
        uint32_t n = m_clock.exec();
        // Keeps the smallest wait seen so far. The argument is evaluated before the comparison, so
        // every unit runs even when an earlier one already asked for a short wait. With waits of
        // 200, 50, 120 and 300 the result is 50.
        auto least = [&n](uint32_t v) { n = v < n ? v : n; };
        if (dax)
            least(dax->exec());
        least(m_hdi08.exec());
        if (withTimers)
            least(m_timers.exec());
        least(m_dma.exec());
        return n;
    }

    // False when addr belongs to none of the shared units.
    bool PeripheralsXBase::readShared(uint32_t addr, Instruction inst, uint32_t& out)
    {
        // On a false return out is left unset, so callers may use it only after true.
        switch (addr)
        {
        case 0xFFFFC2: out = m_hdi08.readControlRegister(); return true;
        case 0xFFFFC3: out = m_hdi08.readStatusRegister(); return true;
        case 0xFFFFC4: out = m_hdi08.readPortControlRegister(); return true;
        case 0xFFFFC6: out = m_hdi08.readRX(inst); return true;
        case 0xFFFFC8: out = m_hdi08.readHDDR(); return true;
        case 0xFFFFC9: out = m_hdi08.readHDR(); return true;
        case 0xFFFF82: out = m_timers.tpcr(); return true;
        case 0xFFFF83: out = m_timers.tplr(); return true;
        case 0xFFFFF4: out = m_dma.getDSTR(); return true;
        // The offset registers lie in falling order: $FFFFF0 is number 3 and $FFFFF3 is number 0.
        // writeShared() uses the same formula.
        case 0xFFFFF0: case 0xFFFFF1: case 0xFFFFF2: case 0xFFFFF3: out = m_dma.getDOR(3 - (addr - 0xFFFFF0)); return true;
        case 0xFFFFFD: out = m_clock.getPCTL(); return true;
        default: break;
        }
        // Twenty-four addresses, four for each of six channels. For $FFFFE9 the offset is 17: 17 /
        // 4 = 4 selects channel 5 - 4 = 1, and 17 & 3 = 1 selects DCO.
        if (addr >= 0xFFFFD8 && addr <= 0xFFFFEF)
        {
            // Four registers a channel from $FFFFEC (channel 0) down: DCR, DCO, DDR, DSR.
            auto& c = m_dma.channel(5 - (addr - 0xFFFFD8) / 4);
            switch ((addr - 0xFFFFD8) & 3)
            {
            case 0: out = c.getDCR(); break;
            case 1: out = c.getDCO(); break;
            case 2: out = c.getDDR(); break;
            default: out = c.getDSR(); break;
            }
            return true;
        }
        // Twelve addresses for three timers, split in the same way. For $FFFF8B the offset is 7: 7
        // / 4 = 1 selects timer 2 - 1 = 1, and 7 & 3 = 3 selects TCSR.
        if (addr >= 0xFFFF84 && addr <= 0xFFFF8F)
        {
            // Four registers a timer from $FFFF8C (timer 0) down: TCR, TCPR, TLR, TCSR.
            const auto& t = m_timers.timer(2 - int((addr - 0xFFFF84) / 4));
            switch ((addr - 0xFFFF84) & 3)
            {
            case 0: out = t.tcr; break;
            case 1: out = t.tcpr; break;
            case 2: out = t.tlr; break;
            default: out = t.tcsr; break;
            }
            return true;
        }
        return false;
    }

    // Must keep the address arithmetic of readShared(), or a value would be written to one channel
    // or timer and read back from another. The two maps differ where a register goes one way only:
    // $FFFFC7 is decoded here alone, $FFFFC6 and $FFFFF4 in readShared() alone. The undecoded
    // direction returns false and is left to the caller.
    bool PeripheralsXBase::writeShared(uint32_t addr, uint32_t value)
    {
        switch (addr)
        {
        case 0xFFFFC2: m_hdi08.writeControlRegister(value); return true;
        // The host port's status is not changed by a write. Returning true still claims the
        // address, so the value is dropped instead of landing in the caller's plain storage.
        case 0xFFFFC3: return true;
        case 0xFFFFC4: m_hdi08.writePortControlRegister(value); return true;
        case 0xFFFFC7: m_hdi08.writeTX(value); return true;
        case 0xFFFFC8: m_hdi08.writeHDDR(value); return true;
        case 0xFFFFC9: m_hdi08.writeHDR(value); return true;
        case 0xFFFFFD: m_clock.setPCTL(value); return true;
        case 0xFFFF82: m_timers.writeTPCR(value); return true;
        case 0xFFFF83: m_timers.writeTPLR(value); return true;
        case 0xFFFFF0: case 0xFFFFF1: case 0xFFFFF2: case 0xFFFFF3: m_dma.setDOR(3 - (addr - 0xFFFFF0), value); return true;
        default: break;
        }
        if (addr >= 0xFFFFD8 && addr <= 0xFFFFEF)
        {
            auto& c = m_dma.channel(5 - (addr - 0xFFFFD8) / 4);
            switch ((addr - 0xFFFFD8) & 3)
            {
            case 0: c.setDCR(value); break;
            case 1: c.setDCO(value); break;
            case 2: c.setDDR(value); break;
            default: c.setDSR(value); break;
            }
            return true;
        }
        if (addr >= 0xFFFF84 && addr <= 0xFFFF8F)
        {
            // Timer writes go through m_timers with the timer's index, unlike the reads, which
            // take the fields directly.
            const int t = 2 - int((addr - 0xFFFF84) / 4);
            switch ((addr - 0xFFFF84) & 3)
            {
            case 0: m_timers.writeTCR(t, value); break;
            case 1: m_timers.writeTCPR(t, value); break;
            case 2: m_timers.writeTLR(t, value); break;
            default: m_timers.writeTCSR(t, value); break;
            }
            return true;
        }
        return false;
    }

    uint32_t Peripherals56362::exec()
    {
        // The transmitter's frame timing follows the DSP clock of the serial clock.
        m_dax.setClocks(m_clock.getClockFrequency(), m_clock.getExternalClockFrequency());
        // With the timers disabled they are neither run nor counted in the wait.
        uint32_t n = execShared(!m_timersOff, &m_dax);
        // The custom unit runs after all the others, DMA included. Its result can only shorten the
        // wait: 100 against 40 gives 40, and 100 against 500 stays 100.
        if (m_customExec)
        {
            const uint32_t c = m_customExec();
            n = c < n ? c : n;
        }
        return n;
    }

    // These addresses must agree with the cases in read(), since compiled code uses the returned
    // words in place of that call. An address not matched keeps kind None and goes through read().
    DirectRegister Peripherals56362::directRead(uint32_t addr)
    {
        DirectRegister d;
        if (addr == 0xFFFFB3)
        {
            d.kind = DirectRegister::Kind::Word;
            d.word = m_esai.statusWord();
        }
        else if (addr >= 0xFFFFA8 && addr <= 0xFFFFAB)
        {
            const uint32_t i = addr - 0xFFFFA8;
            const Esai::Words w = m_esai.receiveWords(i);
            // The values are positional and must follow the member order of DirectRegister;
            // w.control fills enabled. For $FFFFAA, i is 2 and the register's bit is 4.
            d = {DirectRegister::Kind::EsaiRx, w.data, w.status, w.pending, w.control, 1u << i};
        }
        return d;
    }

    DirectRegister Peripherals56362::directWrite(uint32_t addr)
    {
        // Only the six transmit data registers qualify. $FFFFA6, which write() passes to
        // writeTSR(), already gets kind None and so takes the ordinary call. For $FFFFA5, i is 5
        // and the bit is 32.
        if (addr < 0xFFFFA0 || addr > 0xFFFFA5)
            return {};
        const uint32_t i = addr - 0xFFFFA0;
        const Esai::Words w = m_esai.transmitWords(i);
        return {DirectRegister::Kind::EsaiTx, w.data, w.status, w.pending, w.control, 1u << i};
    }

    uint32_t Peripherals56362::read(uint32_t addr, Instruction inst)
    {
        // The ESAI's and port C's page ($FFFFA0-$FFFFBF), which the serial
        // services read every slot, holds none of the other units' registers.
        if (addr < 0xFFFFA0 || addr > 0xFFFFBF)
        {
            // Needs no initial value, as it is read only after readShared() has returned true and
            // set it.
            uint32_t v;
            if (readShared(addr, inst, v))
                return v;
            if (addr >= DAX::XCTR && addr <= DAX::PCRD)
                return m_dax.read(addr);
            if (addr >= SHI::HCKR && addr <= SHI::HRX)
                return m_shi.read(addr);
        }
        switch (addr)
        {
        case 0xFFFFF5: return 0x362;
        case 0xFFFFA8: case 0xFFFFA9: case 0xFFFFAA: case 0xFFFFAB: return m_esai.readRX(addr - 0xFFFFA8);
        case 0xFFFFB3: return m_esai.readStatusRegister();
        case 0xFFFFB4: return m_esai.readControlRegister();
        case 0xFFFFB5: return m_esai.readTCR();
        case 0xFFFFB6: return m_esai.readTCCR();
        case 0xFFFFB7: return m_esai.readRCR();
        case 0xFFFFB8: return m_esai.readRCCR();
        // Indexes 0 to 3 stand for the addresses where write() sets TSMA, TSMB, RSMA and RSMB, in
        // that order.
        case 0xFFFFB9: case 0xFFFFBA: case 0xFFFFBB: case 0xFFFFBC: return m_esai.slotMask(addr - 0xFFFFB9);
        case 0xFFFFBD: return m_portC.read();
        case 0xFFFFBE: return m_portC.getDirection();
        case 0xFFFFBF: return m_portC.getRawControl();
        // Addresses 128 apart share a word here, because only the low seven bits choose it.
        default: return m_regs[addr & 0x7F];
        }
    }

    // The layout is that of the 56362's ESAI page moved down by $20, so status is at $FFFF93
    // instead of $FFFFB3. Being in Y space, these addresses do not clash with the X units at the
    // same numbers: $FFFF88 is a timer register there and receive register 0 here.
    uint32_t Peripherals56367::read(uint32_t addr, Instruction)
    {
        switch (addr)
        {
        case 0xFFFF88: case 0xFFFF89: case 0xFFFF8A: case 0xFFFF8B: return m_esai.readRX(addr - 0xFFFF88);
        case 0xFFFF93: return m_esai.readStatusRegister();
        case 0xFFFF94: return m_esai.readControlRegister();
        case 0xFFFF95: return m_esai.readTCR();
        case 0xFFFF96: return m_esai.readTCCR();
        case 0xFFFF97: return m_esai.readRCR();
        case 0xFFFF98: return m_esai.readRCCR();
        case 0xFFFF99: case 0xFFFF9A: case 0xFFFF9B: case 0xFFFF9C: return m_esai.slotMask(addr - 0xFFFF99);
        case 0xFFFF9D: return m_port.read();
        case 0xFFFF9E: return m_port.getDirection();
        case 0xFFFF9F: return m_port.getRawControl();
        default: break;
        }
        // Starts at 0 so that a handler which returns true without setting the value yields 0.
        uint32_t v = 0;
        // The handler is tested first because calling an empty std::function throws. It sees only
        // addresses the switch above did not decode.
        if (m_readHandler && m_readHandler(addr, v))
            return v;
        return m_regs[addr & 0x7F];
    }

    void Peripherals56367::write(uint32_t addr, uint32_t value)
    {
        switch (addr)
        {
        case 0xFFFF80: case 0xFFFF81: case 0xFFFF82: case 0xFFFF83: case 0xFFFF84: case 0xFFFF85:
            m_esai.writeTX(addr - 0xFFFF80, value);
            return;
        // The written value is ignored; the access itself is what counts.
        case 0xFFFF86: m_esai.writeTSR(); return;
        case 0xFFFF93: m_esai.writeStatusRegister(value); return;
        case 0xFFFF94: m_esai.writeControlRegister(value); return;
        case 0xFFFF95: m_esai.writeTransmitControlRegister(value); return;
        case 0xFFFF96: m_esai.writeTransmitClockControlRegister(value); return;
        case 0xFFFF97: m_esai.writeReceiveControlRegister(value); return;
        case 0xFFFF98: m_esai.writeReceiveClockControlRegister(value); return;
        case 0xFFFF99: m_esai.writeTSMA(value); return;
        case 0xFFFF9A: m_esai.writeTSMB(value); return;
        case 0xFFFF9B: m_esai.writeRSMA(value); return;
        case 0xFFFF9C: m_esai.writeRSMB(value); return;
        case 0xFFFF9D: m_port.dspWrite(value); return;
        case 0xFFFF9E: m_port.setDirection(value); return;
        case 0xFFFF9F: m_port.setControl(value); return;
        default: break;
        }
        // A handler that returns true has consumed the write, and nothing is stored. It receives
        // the value as passed in, before the cut to 24 bits below.
        if (m_writeHandler && m_writeHandler(addr, value))
            return;
        m_regs[addr & 0x7F] = value & 0xFFFFFF;
    }

    void Peripherals56362::write(uint32_t addr, uint32_t value)
    {
        // as read: the ESAI's page first
        if (addr < 0xFFFFA0 || addr > 0xFFFFBF)
        {
            // Ends the write for dropped values too, as true means the address was claimed, not
            // that something changed.
            if (writeShared(addr, value))
                return;
            if (addr >= DAX::XCTR && addr <= DAX::PCRD)
            {
                m_dax.write(addr, value);
                return;
            }
            if (addr >= SHI::HCKR && addr <= SHI::HRX)
            {
                m_shi.write(addr, value);
                return;
            }
        }
        switch (addr)
        {
        case 0xFFFFA0: case 0xFFFFA1: case 0xFFFFA2: case 0xFFFFA3: case 0xFFFFA4: case 0xFFFFA5:
            m_esai.writeTX(addr - 0xFFFFA0, value);
            return;
        case 0xFFFFA6: m_esai.writeTSR(); return;
        case 0xFFFFB3: m_esai.writeStatusRegister(value); return;
        case 0xFFFFB4: m_esai.writeControlRegister(value); return;
        case 0xFFFFB5: m_esai.writeTransmitControlRegister(value); return;
        case 0xFFFFB6: m_esai.writeTransmitClockControlRegister(value); return;
        case 0xFFFFB7: m_esai.writeReceiveControlRegister(value); return;
        case 0xFFFFB8: m_esai.writeReceiveClockControlRegister(value); return;
        case 0xFFFFB9: m_esai.writeTSMA(value); return;
        case 0xFFFFBA: m_esai.writeTSMB(value); return;
        case 0xFFFFBB: m_esai.writeRSMA(value); return;
        case 0xFFFFBC: m_esai.writeRSMB(value); return;
        case 0xFFFFBD: m_portC.dspWrite(value); return;
        case 0xFFFFBE: m_portC.setDirection(value); return;
        case 0xFFFFBF: m_portC.setControl(value); return;
        default: m_regs[addr & 0x7F] = value & 0xFFFFFF; return;
        }
    }

    Peripherals56303::Peripherals56303()
        : PeripheralsXBase(36, m_essiClock), m_essiClock(*this), m_essi{Essi(*this, m_clock, m_dma, 0), Essi(*this, m_clock, m_dma, 1)}
    {
        // Stored in the body because the base constructor clears m_regs first. read() finds it at
        // index $75 without a case of its own.
        m_regs[0xFFFFF5 & 0x7F] = 0x5303;
        // The 56303 numbers the host port's DMA requests 19 and 20.
        m_hdi08.setDma(&m_dma, 19, 20);
        m_clock.setEsaiDivider(&m_essi[0], 0, 0);
        m_clock.setEsaiDivider(&m_essi[1], 0, 0);
        m_clock.setExternalClockFrequency(4000000);
    }

    uint32_t Peripherals56303::read(uint32_t addr, Instruction inst)
    {
        uint32_t v;
        if (readShared(addr, inst, v))
            return v;
        // ESSI0 at $FFFFB1-$FFFFBC, ESSI1 sixteen words below.
        if ((addr >= 0xFFFFA1 && addr <= 0xFFFFAC) || (addr >= 0xFFFFB1 && addr <= 0xFFFFBC))
        {
            // $FFFFA6 selects unit 1 and $FFFFB6 unit 0; the last digit, 6, then means CRB for
            // both. Addresses between and around the two ranges fall to plain storage.
            Essi& e = m_essi[addr < 0xFFFFB0 ? 1 : 0];
            switch (addr & 0xF)
            {
            // Slot masks run downwards: digit 1 is mask 3 and digit 4 is mask 0.
            case 0x1: case 0x2: case 0x3: case 0x4: return e.readSlotMask(3 - ((addr & 0xF) - 1));
            case 0x5: return e.readCRA();
            case 0x6: return e.readCRB();
            case 0x7: return e.readSR();
            case 0x8: return e.readRX();
            case 0x9: return e.readTSR();
            // The range test leaves only digits $A to $C here, giving transmit registers 2, 1 and
            // 0.
            default: return e.readTX(0xC - (addr & 0xF));
            }
        }
        return m_regs[addr & 0x7F];
    }

    void Peripherals56303::write(uint32_t addr, uint32_t value)
    {
        if (writeShared(addr, value))
            return;
        if ((addr >= 0xFFFFA1 && addr <= 0xFFFFAC) || (addr >= 0xFFFFB1 && addr <= 0xFFFFBC))
        {
            Essi& e = m_essi[addr < 0xFFFFB0 ? 1 : 0];
            // The same digits as in read(), so both switches must be changed alike.
            switch (addr & 0xF)
            {
            case 0x1: case 0x2: case 0x3: case 0x4: e.writeSlotMask(3 - ((addr & 0xF) - 1), value); return;
            case 0x5: e.writeCRA(value); return;
            case 0x6: e.writeCRB(value); return;
            case 0x7: e.writeSR(value); return;
            case 0x8: e.writeRX(value); return;
            case 0x9: e.writeTSR(value); return;
            default: e.writeTX(0xC - (addr & 0xF), value); return;
            }
        }
        m_regs[addr & 0x7F] = value & 0xFFFFFF;
    }

    bool Peripherals56303::dmaRequestActive(uint32_t source)
    {
        // Each line's level is worked out from the unit's status at the moment of the call, and no
        // copy is kept. Receive requests follow the data-full flag and transmit requests the
        // data-empty flag.
        switch (source)
        {
        case 10: return m_essi[0].readSR() & Essi::RDF;
        case 11: return m_essi[0].readSR() & Essi::TDE;
        case 12: return m_essi[1].readSR() & Essi::RDF;
        case 13: return m_essi[1].readSR() & Essi::TDE;
        // The host port's constants are bit positions and need the shift, while the ESSI's are
        // used as masks directly.
        case 19: return m_hdi08.readStatusRegister() & (1u << HDI08::HSR_HRDF);
        case 20: return m_hdi08.readStatusRegister() & (1u << HDI08::HSR_HTDE);
        default: return false;
        }
    }

    bool Peripherals56362::dmaRequestActive(uint32_t source)
    {
        // The numbers are those the constructors hand to setDma(): 11 and 12 for the ESAI, 16 and
        // 17 for the host port, 21 and 22 for the partner's ESAI.
        switch (source)
        {
        case 11: return m_esai.readStatusRegister() & Esai::RDF;
        case 12: return m_esai.readStatusRegister() & Esai::TDE;
        case 16: return m_hdi08.readStatusRegister() & (1u << HDI08::HSR_HRDF);
        case 17: return m_hdi08.readStatusRegister() & (1u << HDI08::HSR_HTDE);
        // Without a partner block the request is inactive; the null test must come before the
        // status read.
        case 21: return m_partner && (m_partner->getEsai().readStatusRegister() & Esai::RDF);
        case 22: return m_partner && (m_partner->getEsai().readStatusRegister() & Esai::TDE);
        default: return false;
        }
    }
}
