// The scaling bit S of SR against the table of the documented rules, run by
// the interpreter.
#include <gtest/gtest.h>

#include "scaling_cases.h"

using namespace dsptest;

TEST(DspScalingBit, SetStickyWhenAnAccumulatorReadOntoTheBusShowsGrowth)
{
	scaling::checkAll(
		[](Machine& m, uint32_t stop) {
			for (int i = 0; i < 4 && m.dsp.regs().pc != stop; ++i)
				m.dsp.exec();
		},
		[] { return std::make_unique<Machine>(); });
}
