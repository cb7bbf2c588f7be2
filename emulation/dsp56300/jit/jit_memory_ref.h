// A host address that a register of generated code holds from one access of
// an instruction to the next (the memory layers of both hosts): the
// register, the last access's operand and the address. Moved on, never
// copied, so one register never stands for two references.
// Used on the DSP thread while a block is compiled; locks nothing.
#pragma once
#include <cstdint>
#include <utility>

namespace dsp56k::jit
{
    // Reg: the host's 64-bit register type (invalid when default-built);
    // Operand: its memory operand type.
    template <typename Reg, typename Operand> struct HostAddressRef
    {
        Reg baseReg;                // holds hostAddress; invalid when none
        Operand operand;            // the last access's operand (32-bit)
        uint64_t hostAddress = 0;   // 0: no address held

        HostAddressRef() = default;
        HostAddressRef(const HostAddressRef&) = delete;
        HostAddressRef& operator=(const HostAddressRef&) = delete;
        HostAddressRef(HostAddressRef&& o) noexcept { *this = std::move(o); }
        HostAddressRef& operator=(HostAddressRef&& o) noexcept
        {
            if (this != &o)
            {
                baseReg = o.baseReg;
                operand = o.operand;
                hostAddress = o.hostAddress;
                o.baseReg = Reg();
                o.operand = Operand();
                o.hostAddress = 0;
            }
            return *this;
        }
        bool holdsAddress() const { return hostAddress != 0 && baseReg.isValid(); }
    };
}
