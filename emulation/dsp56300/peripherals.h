// What the DSP core needs of a peripheral block: the registers at the top of
// X or Y space, a reset, and a service step driven by the instruction count.
// Runs on the DSP thread; requests for a service may come from any thread.
// The blocks are built with the DSP, before it runs.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "dsp56300/dax.h"
#include "dsp56300/dma.h"
#include "dsp56300/esai.h"
#include "dsp56300/essi.h"
#include "dsp56300/gpio.h"
#include "dsp56300/hdi08.h"
#include "dsp56300/shi.h"
#include "dsp56300/timers.h"
#include "dsp56300/opcodes.h"

namespace dsp56k
{
    class DSP;
    class Disassembler;

    // A register that compiled code reads or writes itself instead of
    // calling read() or write(), doing to the very bits what they do:
    // Word: the register's word, read as it is. EsaiRx: a receive register
    // (read: 0 while its receiver is off; otherwise its bit leaves the
    // unread ones and, the last gone, SAISR loses ROE, RDF, REDF and RODF).
    // EsaiTx: a transmit register (write: its bit joins the written ones;
    // once those are all the enabled transmitters, SAISR loses TUE, TDE,
    // TEDE and TODE). The words stay where they are while the block lives.
    struct DirectRegister
    {
        enum class Kind : uint8_t { None, Word, EsaiRx, EsaiTx };
        Kind kind = Kind::None;
        uint32_t* word = nullptr;
        uint32_t* status = nullptr;          // SAISR
        uint32_t* pending = nullptr;         // the registers unread (EsaiRx) or written (EsaiTx)
        const uint32_t* enabled = nullptr;   // RCR (EsaiRx) or TCR (EsaiTx)
        uint32_t bit = 0;                    // the register's bit in pending and enabled
    };

    class IPeripherals
    {
    public:
        virtual ~IPeripherals() = default;
        virtual void setDSP(DSP* dsp) { m_dsp = dsp; }
        // addr is a full 24-bit address at or above $FF0000; inst is the
        // instruction doing the read (a status test may leave data unconsumed).
        virtual uint32_t read(uint32_t addr, Instruction inst) = 0;
        virtual void write(uint32_t addr, uint32_t value) = 0;
        // The register at addr (a full address) for compiled code that reads
        // or writes it itself; kind None where it calls read() or write().
        virtual DirectRegister directRead(uint32_t) { return {}; }
        virtual DirectRegister directWrite(uint32_t) { return {}; }
        virtual void reset() {}
        virtual void terminate() {}
        // Undoes terminate() for a DSP that starts again (its rings emptied).
        virtual void restart() {}
        // Names of the page's registers and of the units' interrupt vectors.
        virtual void setSymbols(Disassembler&) const {}
        // Services the block; returns how many instructions may run until it
        // needs service again.
        virtual uint32_t exec() { return 16384; }
        // Asks the core to service this block within n instructions (0: at once); any thread.
        void setDelayCycles(uint32_t n);
        // The level of a DMA request line now (DRS numbering of this block);
        // a channel armed again on the line it waited on before moves at once
        // while it is active. Lines a block does not have are inactive.
        virtual bool dmaRequestActive(uint32_t) { return false; }
        DSP* dsp() const { return m_dsp; }

    protected:
        DSP* m_dsp = nullptr;
    };

    // A page with no units: every register reads 0 and writes go nowhere.
    class PeripheralsNop : public IPeripherals
    {
    public:
        uint32_t read(uint32_t, Instruction) override { return 0; }
        void write(uint32_t, uint32_t) override {}
    };
}

namespace dsp56k
{
    class Peripherals56362;
    class Peripherals56303;

    // The serial audio clock of a 56362 block: its ESAI's, and a 56367
    // partner's ESAI_1.
    class EsaiClock : public EsxiClock
    {
    public:
        explicit EsaiClock(Peripherals56362& owner);
    };

    // The serial audio clock of a 56303 block, shared by its two ESSI units.
    class EssiClock : public EsxiClock
    {
    public:
        explicit EssiClock(Peripherals56303& owner);
    };

    // What both X blocks hold at the same addresses: host interface, DMA,
    // timers and the serial audio clock with its PLL control.
    class PeripheralsXBase : public IPeripherals
    {
    public:
        void setDSP(DSP* dsp) override
        {
            IPeripherals::setDSP(dsp);
            m_clock.setDSP(dsp);
            m_timers.setDSP(dsp);
        }
        uint32_t exec() override;
        PeripheralsXBase(const PeripheralsXBase&) = delete;
        PeripheralsXBase& operator=(const PeripheralsXBase&) = delete;

        HDI08& getHDI08() { return m_hdi08; }

        Timers& getTimers() { return m_timers; }
        Dma& getDma() { return m_dma; }

    protected:
        // clock: the block's own serial clock (a member of the block, built after this base).
        PeripheralsXBase(uint32_t timerVectors, EsxiClock& clock)
            : m_dma(*this), m_hdi08(*this), m_clock(clock), m_timers(*this, timerVectors)
        {
            m_regs.fill(0);
            m_hdi08.setDma(&m_dma, 16, 17);
        }
        // Names of the X registers both blocks share.
        static void setXRegisterSymbols(Disassembler& d);
        // Services the shared units, the timers unless left out, and the
        // transmitter dax if given; returns the instructions until the next service.
        uint32_t execShared(bool withTimers, DAX* dax);
        // False when addr belongs to none of the shared units.
        bool readShared(uint32_t addr, Instruction inst, uint32_t& out);
        bool writeShared(uint32_t addr, uint32_t value);

        Dma m_dma;
        HDI08 m_hdi08;
        EsxiClock& m_clock;
        Timers m_timers;
        // Plain storage for the addresses no unit decodes.
        std::array<uint32_t, 128> m_regs{};
    };

    // Y peripheral page of a DSP56367: a second ESAI and its GPIO port (port
    // E). It has no clock or DMA of its own; the 56362 block it is given to
    // clocks it and lends it its DMA controller.
    class Peripherals56367 : public IPeripherals
    {
    public:
        using ReadHandler = std::function<bool(uint32_t addr, uint32_t& value)>;
        using WriteHandler = std::function<bool(uint32_t addr, uint32_t value)>;

        Peripherals56367() : m_esai(*this, nullptr, 0x40) { m_regs.fill(0); }
        void setDSP(DSP* dsp) override
        {
            IPeripherals::setDSP(dsp);
            m_esai.setDSP(dsp);
        }

        uint32_t read(uint32_t addr, Instruction inst) override;
        void write(uint32_t addr, uint32_t value) override;
        void reset() override { m_esai.reset(); }
        void terminate() override { m_esai.terminate(); }
        void restart() override { m_esai.restart(); }
        void setSymbols(Disassembler& d) const override;

        Esai& getEsai() { return m_esai; }
        EsaiPortC& getPortE() { return m_port; }
        // For undecoded addresses: a handler that returns false leaves the access to plain storage.
        void setReadHandler(ReadHandler h) { m_readHandler = std::move(h); }
        void setWriteHandler(WriteHandler h) { m_writeHandler = std::move(h); }

    private:
        Esai m_esai;
        EsaiPortC m_port;
        ReadHandler m_readHandler;
        WriteHandler m_writeHandler;
        std::array<uint32_t, 128> m_regs{};
    };

    // X peripheral page of a DSP56362: the shared units, the ESAI with its
    // port C, the serial host interface and the digital audio transmitter.
    // A 56367 partner's ESAI runs on this block's clock and DMA.
    class Peripherals56362 : public PeripheralsXBase
    {
    public:
        explicit Peripherals56362(Peripherals56367* partner = nullptr)
            : PeripheralsXBase(0x54, m_esaiClock), m_esaiClock(*this), m_esai(*this, m_clock), m_shi(*this), m_dax(*this), m_partner(partner)
        {
            m_clock.setEsaiDivider(&m_esai, 0, 0);
            m_esai.setDma(&m_dma, 11, 12);
            if (m_partner)
            {
                Esai& e1 = m_partner->getEsai();
                e1.setClock(m_clock);
                m_clock.setEsaiDivider(&e1, 0, 0);
                e1.setDma(&m_dma, 21, 22);
            }
        }

        void setDSP(DSP* dsp) override
        {
            PeripheralsXBase::setDSP(dsp);
            m_esai.setDSP(dsp);
        }
        uint32_t read(uint32_t addr, Instruction inst) override;
        void write(uint32_t addr, uint32_t value) override;
        // The ESAI's receive and status registers read, its transmit
        // registers written, the serial services' accesses of every slot.
        DirectRegister directRead(uint32_t addr) override;
        DirectRegister directWrite(uint32_t addr) override;
        void reset() override
        {
            m_hdi08.reset();
            m_esai.reset();
            m_shi.reset();
            m_dax.reset();
        }
        uint32_t exec() override;
        void setSymbols(Disassembler& d) const override;
        void terminate() override
        {
            m_hdi08.terminate();
            m_esai.terminate();
        }
        void restart() override
        {
            m_hdi08.restart();
            m_esai.restart();
        }

        Esai& getEsai() { return m_esai; }
        EsxiClock& getEsaiClock() { return m_clock; }
        bool dmaRequestActive(uint32_t source) override;
        SHI& getShi() { return m_shi; }
        DAX& getDax() { return m_dax; }
        EsaiPortC& getPortC() { return m_portC; }
        Peripherals56367* getPartner() const { return m_partner; }
        // A machine's own unit: its result takes part in choosing the next service.
        void setCustomExec(std::function<uint32_t()> f) { m_customExec = std::move(f); }
        // Leaves the timers out of the service (machines whose firmware does not use them).
        void setTimersDisabled(bool off) { m_timersOff = off; }

    private:
        EsaiClock m_esaiClock;
        Esai m_esai;
        SHI m_shi;
        DAX m_dax;
        EsaiPortC m_portC;
        Peripherals56367* m_partner = nullptr;
        std::function<uint32_t()> m_customExec;
        bool m_timersOff = false;
    };

    // X peripheral page of a DSP56303: the shared units and two ESSI units.
    class Peripherals56303 : public PeripheralsXBase
    {
    public:
        Peripherals56303();

        uint32_t read(uint32_t addr, Instruction inst) override;
        void write(uint32_t addr, uint32_t value) override;
        // The ESSI units keep their state over a reset.
        void reset() override { m_hdi08.reset(); }
        void terminate() override
        {
            m_hdi08.terminate();
            m_essi[0].terminate();
            m_essi[1].terminate();
        }
        void restart() override
        {
            m_hdi08.restart();
            m_essi[0].restart();
            m_essi[1].restart();
        }

        Essi& getEssi(uint32_t index) { return m_essi[index & 1]; }
        bool dmaRequestActive(uint32_t source) override;
        void setSymbols(Disassembler& d) const override;
        EsxiClock& getEssiClock() { return m_clock; }

    private:
        EssiClock m_essiClock;
        std::array<Essi, 2> m_essi;
    };

    // True when the block is a 56303's X page.
    inline bool is56303(const IPeripherals* block)
    {
        return dynamic_cast<const Peripherals56303*>(block) != nullptr;
    }

    // The DMA controller of a 56303 or 56362 X page; null for other blocks.
    inline Dma* getDma(IPeripherals* block)
    {
        auto* x = dynamic_cast<PeripheralsXBase*>(block);
        return x ? &x->getDma() : nullptr;
    }
}
