// A device whose DSP speed the host may change: the speed operations of the
// device act on the serial audio clocks of all of the machine's DSPs.
// Called on the host's thread, like every device setting; it allocates the
// short list of clocks and locks nothing itself.
#pragma once
#include <cstdint>
#include <vector>

#include "synthLib/device.hpp"

namespace synthLib
{
    template <typename Clock>
    class DspClockDevice : public Device
    {
    public:
        using Device::Device;

        // Appends the clock of every DSP of the machine, in the machine's order.
        virtual void getDspClocks(std::vector<Clock*>& clocks) const = 0;

        // Every clock is asked, also after one refused; true only when all agreed.
        bool setDspClockPercent(uint32_t percent) override
        {
            std::vector<Clock*> clocks;
            getDspClocks(clocks);
            if (clocks.empty())
                return false;
            bool all = true;
            for (Clock* c : clocks)
                all = c->setSpeedPercent(percent) && all;
            return all;
        }

        uint32_t getDspClockPercent() const override
        {
            std::vector<Clock*> clocks;
            getDspClocks(clocks);
            return clocks.empty() ? 100 : clocks.front()->getSpeedPercent();
        }

        uint64_t getDspClockHz() const override
        {
            std::vector<Clock*> clocks;
            getDspClocks(clocks);
            return clocks.empty() ? 0 : clocks.front()->getClockFrequency();
        }
    };
}
