#pragma once
#include "dsp56300/dsp.h"

namespace dsp56k
{
    // The specialised handler for a word of this instruction, or null when it has none.
    DSP::Handler specialisedHandler(Instruction inst, uint32_t op);
    // One handler for a multiply with an XY load of the data registers, or null.
    DSP::Handler fusedParallelHandler(Instruction alu, Instruction move, uint32_t op);
    // Whether a parallel move part reads or writes A or B (then its order against
    // the data ALU part matters).
    bool moveTouchesAccumulators(Instruction move, uint32_t op);
}
