// Names of peripheral registers and interrupt vectors, handed to the
// disassembler by each block and unit.
#include <string>

#include "dsp56300/disassembler.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"

namespace dsp56k
{
    namespace
    {
        void x(Disassembler& d, uint32_t addr, const std::string& name) { d.addSymbol(Disassembler::SymbolX, addr, name); }
        void vector(Disassembler& d, uint32_t addr, const std::string& name) { d.addSymbol(Disassembler::SymbolP, addr, name); }

        // Names a field of bits as a whole (name) and bit by bit (name + 0 for the lowest on).
        void field(Disassembler& d, uint32_t area, uint32_t addr, uint32_t lowBit, uint32_t count, const std::string& name)
        {
            d.addBitMaskSymbol(Disassembler::getSymbolType(EMemArea(area)), addr, ((1u << count) - 1) << lowBit, name);
            for (uint32_t i = 0; i < count; ++i)
                d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), addr, lowBit + i, name + std::to_string(i));
        }

        // Control and status bits of the host port.
        void hostPortSymbols(Disassembler& d)
        {
            static const std::pair<uint32_t, const char*> regs[] = {{0xFFFFC2, "M_HCR"},  {0xFFFFC3, "M_HSR"},
                                                                    {0xFFFFC4, "M_HPCR"}, {0xFFFFC5, "M_HBAR"},
                                                                    {0xFFFFC6, "M_HORX"}, {0xFFFFC7, "M_HOTX"},
                                                                    {0xFFFFC8, "M_HDDR"}, {0xFFFFC9, "M_HDR"}};
            for (const auto& [addr, name] : regs)
                x(d, addr, name);
            static const std::pair<uint32_t, const char*> hsr[] = {
                {0, "HSR_HRDF"}, {1, "HSR_HTDE"}, {2, "HSR_HCP"}, {3, "HSR_HF0"}, {4, "HSR_HF1"}, {7, "HSR_DMA"}};
            for (const auto& [b, name] : hsr)
                d.addBitSymbol(Disassembler::SymbolX, 0xFFFFC3, b, name);
            static const char* const hcr[] = {"HCR_HRIE", "HCR_HTIE", "HCR_HCIE", "HCR_HF2",
                                              "HCR_HF3",  "HCR_HDM0", "HCR_HDM1", "HCR_HDM2"};
            for (uint32_t b = 0; b < 8; ++b)
                d.addBitSymbol(Disassembler::SymbolX, 0xFFFFC2, b, hcr[b]);
            d.addBitSymbol(Disassembler::SymbolX, 0xFFFFC4, 6, "HPCR_HEN");
            vector(d, 0x60, "int_hdi08_receiveDataFull");
            vector(d, 0x62, "int_hdi08_transmitDataEmpty");
            vector(d, 0x64, "int_hdi08_hostCommand");
        }

        // The clock control bits of the ESAI receiver (R) or transmitter (T).
        void esaiClockBits(Disassembler& d, uint32_t area, uint32_t addr, const std::string& rt)
        {
            static const char* const top[] = {"CKP", "FSP", "HCKP", "CKD", "FSD", "HCKD"};
            for (uint32_t i = 0; i < 6; ++i)
                d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), addr, 18 + i, "M_" + rt + top[i]);
            field(d, area, addr, 14, 4, "M_" + rt + "FP");
            field(d, area, addr, 9, 5, "M_" + rt + "DC");
            d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), addr, 8, "M_" + rt + "PSR");
            field(d, area, addr, 0, 8, "M_" + rt + "PM");
        }

        // The control bits both ESAI sections share, R or T.
        void esaiControlBits(Disassembler& d, uint32_t area, uint32_t addr, const std::string& rt)
        {
            static const char* const top[] = {"EIE", "EDIE", "IE", "LIE"};
            for (uint32_t i = 0; i < 4; ++i)
                d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), addr, 20 + i, "M_" + rt + top[i]);
            d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), addr, 19, "M_" + rt + "PR");
            d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), addr, 16, "M_" + rt + "FSR");
            d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), addr, 15, "M_" + rt + "FSL");
            field(d, area, addr, 10, 5, "M_" + rt + "SWS");
            field(d, area, addr, 8, 2, "M_" + rt + "MOD");
            d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), addr, 7, "M_" + rt + "WA");
            d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), addr, 6, "M_" + rt + "SHFD");
        }
    }

    void PeripheralsXBase::setXRegisterSymbols(Disassembler& d)
    {
        for (uint32_t c = 0; c < 6; ++c)
        {
            // Channel 5 at $FFFFD8 up to channel 0 at $FFFFEC.
            const uint32_t base = 0xFFFFD8 + 4 * (5 - c);
            const std::string n = std::to_string(c);
            x(d, base + 0, "M_DCR" + n);
            x(d, base + 1, "M_DCO" + n);
            x(d, base + 2, "M_DDR" + n);
            x(d, base + 3, "M_DSR" + n);
        }
        for (uint32_t i = 0; i < 4; ++i)
        {
            x(d, 0xFFFFF0 + i, "M_DOR" + std::to_string(3 - i));
            x(d, 0xFFFFF9 - i, "M_AAR" + std::to_string(i));
        }
        x(d, 0xFFFFF4, "M_DSTR");
        x(d, 0xFFFFF5, "M_IDR");
        x(d, 0xFFFFFA, "M_DCR");
        x(d, 0xFFFFFB, "M_BCR");
        x(d, 0xFFFFFC, "M_OGDB");
        x(d, 0xFFFFFD, "M_PCTL");
        x(d, 0xFFFFFE, "M_IPRP");
        x(d, 0xFFFFFF, "M_IPRC");

        // The fields of the four address attribute registers.
        static const std::pair<uint32_t, const char*> aar[] = {
            {0x3, "M_BAT"},    {0x1, "M_BAT0"},   {0x2, "M_BAT1"},   {0x4, "M_BAAP"},   {0x8, "M_BPEN"},
            {0x10, "M_BXEN"},  {0x20, "M_BYEN"},  {0x40, "M_BAM"},   {0x80, "M_BPAC"},  {0xF00, "M_BNC"},
            {0x100, "M_BNC0"}, {0x200, "M_BNC1"}, {0x400, "M_BNC2"}, {0x800, "M_BNC3"}, {0xFFF000, "M_BAC"}};
        for (uint32_t addr = 0xFFFFF6; addr <= 0xFFFFF9; ++addr)
        {
            for (const auto& [mask, name] : aar)
                d.addBitMaskSymbol(Disassembler::SymbolX, addr, mask, name);
            for (uint32_t n = 0; n < 12; ++n)
                d.addBitMaskSymbol(Disassembler::SymbolX, addr, 0x1000u << n, "M_BAC" + std::to_string(n));
        }
    }

    void Timers::setSymbols(Disassembler& d) const
    {
        static const char* const regs[4] = {"M_TCR", "M_TCPR", "M_TLR", "M_TCSR"};
        for (uint32_t t = 0; t < 3; ++t)
        {
            // Timer 0 at $FFFF8C-$FFFF8F down to timer 2 at $FFFF84-$FFFF87.
            const uint32_t base = 0xFFFF84 + 4 * (2 - t);
            for (uint32_t r = 0; r < 4; ++r)
                x(d, base + r, regs[r] + std::to_string(t));
            vector(d, m_vectorBase + 4 * t, "int_timer" + std::to_string(t) + "_compare");
            vector(d, m_vectorBase + 4 * t + 2, "int_timer" + std::to_string(t) + "_overflow");
        }
        x(d, 0xFFFF83, "M_TPLR");
        x(d, 0xFFFF82, "M_TPCR");
    }

    void Esai::setSymbols(Disassembler& d, uint32_t area) const
    {
        const bool second = area == MemArea_Y;
        const uint32_t base = second ? 0xFFFF80 : 0xFFFFA0;
        const std::string suffix = second ? "_1" : "";
        auto reg = [&](uint32_t offset, const std::string& name) { d.addSymbol(Disassembler::getSymbolType(EMemArea(area)), base + offset, "M_" + name + suffix); };
        for (uint32_t i = 0; i < 6; ++i)
            reg(i, "TX" + std::to_string(i));
        reg(6, "TSR");
        for (uint32_t i = 0; i < 4; ++i)
            reg(8 + i, "RX" + std::to_string(i));
        static const char* const control[] = {"SAISR", "SAICR", "TCR", "TCCR", "RCR", "RCCR", "TSMA", "TSMB", "RSMA", "RSMB"};
        for (uint32_t i = 0; i < 10; ++i)
            reg(0x13 + i, control[i]);
        if (second)
        {
            d.addSymbol(Disassembler::getSymbolType(EMemArea(area)), 0xFFFF9D, "M_PDRE");
            d.addSymbol(Disassembler::getSymbolType(EMemArea(area)), 0xFFFF9E, "M_PRRE");
            d.addSymbol(Disassembler::getSymbolType(EMemArea(area)), 0xFFFF9F, "M_PCRE");
        }
        else
        {
            d.addSymbol(Disassembler::getSymbolType(EMemArea(area)), 0xFFFFBD, "M_PDRC");
            d.addSymbol(Disassembler::getSymbolType(EMemArea(area)), 0xFFFFBE, "M_PRRC");
            d.addSymbol(Disassembler::getSymbolType(EMemArea(area)), 0xFFFFBF, "M_PCRC");
        }
        const uint32_t saisr = base + 0x13, tcr = base + 0x15, tccr = base + 0x16, rcr = base + 0x17, rccr = base + 0x18;
        esaiClockBits(d, area, rccr, "R");
        esaiClockBits(d, area, tccr, "T");
        esaiControlBits(d, area, rcr, "R");
        d.addBitMaskSymbol(Disassembler::getSymbolType(EMemArea(area)), rcr, 0xF, "M_REM");
        for (uint32_t b = 0; b < 4; ++b)
            d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), rcr, b, "M_RE" + std::to_string(b));
        esaiControlBits(d, area, tcr, "T");
        d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), tcr, 17, "M_PADC");
        d.addBitMaskSymbol(Disassembler::getSymbolType(EMemArea(area)), tcr, 0x3F, "M_TEM");
        for (uint32_t b = 0; b < 6; ++b)
            d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), tcr, b, "M_TE" + std::to_string(b));
        static const std::pair<uint32_t, const char*> status[] = {
            {17, "M_TODE"}, {16, "M_TEDE"}, {15, "M_TDE"}, {14, "M_TUE"}, {13, "M_TFS"}, {10, "M_RODF"}, {9, "M_REDF"},
            {8, "M_RDF"},   {7, "M_ROE"},   {6, "M_RFS"},   {2, "M_IF2"},   {1, "M_IF1"},   {0, "M_IF0"}};
        for (const auto& [b, name] : status)
            d.addBitSymbol(Disassembler::getSymbolType(EMemArea(area)), saisr, b, name);
        static const char* const vectors[] = {"ReceiveData",  "ReceiveEvenData",  "ReceiveDataException",  "ReceiveLastSlot",
                                              "TransmitData", "TransmitEvenData", "TransmitDataException", "TransmitLastSlot"};
        const std::string prefix = second ? "int_ESAI1_" : "int_ESAI_";
        for (uint32_t i = 0; i < 8; ++i)
            vector(d, VecRxData + 2 * i + m_vectorOffset, prefix + vectors[i]);
    }

    void Essi::setSymbols(Disassembler& d) const
    {
        // ESSI1 sits sixteen words below ESSI0.
        const uint32_t off = 0x10 * m_index;
        const std::string n = std::to_string(m_index);
        for (uint32_t i = 0; i < 3; ++i)
            x(d, 0xFFFFBC - i - off, "M_TX" + n + std::to_string(i));
        x(d, 0xFFFFB9 - off, "M_TSR" + n);
        x(d, 0xFFFFB8 - off, "M_RX" + n);
        x(d, 0xFFFFB7 - off, "M_SSISR" + n);
        x(d, 0xFFFFB6 - off, "M_CRB" + n);
        x(d, 0xFFFFB5 - off, "M_CRA" + n);
        x(d, 0xFFFFB4 - off, "M_TSMA" + n);
        x(d, 0xFFFFB3 - off, "M_TSMB" + n);
        x(d, 0xFFFFB2 - off, "M_RSMA" + n);
        x(d, 0xFFFFB1 - off, "M_RSMB" + n);
        // The port registers: C for ESSI0, D for ESSI1.
        const std::string port = m_index ? "D" : "C";
        x(d, 0xFFFFBD - off, "M_PDR" + port);
        x(d, 0xFFFFBE - off, "M_PRR" + port);
        x(d, 0xFFFFBF - off, "M_PCR" + port);
        const uint32_t cra = 0xFFFFB5 - off, crb = 0xFFFFB6 - off, ssisr = 0xFFFFB7 - off;
        auto bitX = [&](uint32_t addr, uint32_t b, const std::string& name) { d.addBitSymbol(Disassembler::SymbolX, addr, b, name); };
        auto maskX = [&](uint32_t addr, uint32_t m, const std::string& name) { d.addBitMaskSymbol(Disassembler::SymbolX, addr, m, name); };
        field(d, MemArea_X, cra, 0, 8, "M_PM");
        bitX(cra, 11, "M_PSR");
        field(d, MemArea_X, cra, 12, 5, "M_DC");
        bitX(cra, 18, "M_ALC");
        field(d, MemArea_X, cra, 19, 3, "M_WL");
        bitX(cra, 22, "M_SCC1");
        static const char* const crbBits[] = {"M_OF0",  "M_OF1",  "M_SCD0", "M_SCD1", "M_SCD2", "M_SCKD", "M_SHFD", "M_FSL0",
                                              "M_FSL1", "M_FSR",  "M_FSP",  "M_CKP",  "M_SYN",  "M_MOD",  "M_SSTE2", "M_SSTE1",
                                              "M_SSTE0", "M_SSRE", "M_SSTIE", "M_SSRIE", "M_STLIE", "M_SRLIE", "M_STEIE", "M_SREIE"};
        for (uint32_t b = 0; b < 24; ++b)
            bitX(crb, b, crbBits[b]);
        maskX(crb, 0x3, "M_OF");
        maskX(crb, 0x1C, "M_SCD");
        maskX(crb, 0x180, "M_FSL");
        maskX(crb, 0x1C000, "M_SSTE");
        static const char* const statusBits[] = {"M_IF0", "M_IF1", "M_TFS", "M_RFS", "M_TUE", "M_ROE", "M_TDE", "M_RDF"};
        for (uint32_t b = 0; b < 8; ++b)
            bitX(ssisr, b, statusBits[b]);
        maskX(ssisr, 0x3, "M_IF");
        maskX(0xFFFFB4 - off, 0xFFFF, "M_SSTSA");
        maskX(0xFFFFB3 - off, 0xFFFF, "M_SSTSB");
        maskX(0xFFFFB2 - off, 0xFFFF, "M_SSRSA");
        maskX(0xFFFFB1 - off, 0xFFFF, "M_SSRSB");
        static const char* const vectors[] = {"ReceiveData",  "ReceiveDataException",  "ReceiveLastSlot",
                                              "TransmitData", "TransmitDataException", "TransmitLastSlot"};
        for (uint32_t i = 0; i < 6; ++i)
            vector(d, VecRxData + 2 * i + 16 * m_index, "int_ESSI" + n + "_" + vectors[i]);
    }

    void Peripherals56303::setSymbols(Disassembler& d) const
    {
        m_essi[0].setSymbols(d);
        m_essi[1].setSymbols(d);
        hostPortSymbols(d);
        m_timers.setSymbols(d);
        setXRegisterSymbols(d);
    }

    void Peripherals56362::setSymbols(Disassembler& d) const
    {
        m_shi.setSymbols(d);
        m_dax.setSymbols(d);
        static const std::pair<uint32_t, const char*> vectors[] = {
            {0x00, "reset"},      {0x02, "stackerror"}, {0x04, "illegal"},    {0x06, "debug"},      {0x08, "trap"},
            {0x0A, "nmi"},        {0x0C, "reserved0C"}, {0x0E, "reserved0E"}, {0x10, "irqA"},       {0x12, "irqB"},
            {0x14, "irqC"},       {0x16, "irqD"},       {0x24, "reserved24"}, {0x26, "reserved26"}, {0x4C, "reserved4c"},
            {0x4E, "reserved4e"}, {0x50, "reserved50"}, {0x52, "reserved52"}, {0x66, "reserved66"}};
        for (const auto& [addr, name] : vectors)
            vector(d, addr, std::string("int_") + name);
        for (uint32_t c = 0; c < 6; ++c)
            vector(d, 0x18 + 2 * c, "int_dma" + std::to_string(c));
        m_esai.setSymbols(d, MemArea_X);
        hostPortSymbols(d);
        m_timers.setSymbols(d);
        setXRegisterSymbols(d);
    }

    void Peripherals56367::setSymbols(Disassembler& d) const
    {
        m_esai.setSymbols(d, MemArea_Y);
    }
}
