// Specialised interpreter handlers: instruction words whose operands are fixed
// at decode time get a handler of their own, and common pairs of a multiply and
// an XY move get one fused handler. Chosen when the decode cache is filled and
// run on the DSP thread; allocates and locks nothing.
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
