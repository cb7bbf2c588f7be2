// What outlives the compilation of one block: where it starts, the P words it
// covers and its disassembly, as error reports and listings name the block.
// Plain data of the DSP thread.
#pragma once
#include <cstdint>
#include <string>

namespace dsp56k
{
    struct JitBlockRuntimeData
    {
        uint32_t pcFirst = 0;   // P address of the block's first instruction
        uint32_t memSize = 0;   // P words covered, extension words included
        std::string disasm;     // its instructions as text
    };
}
