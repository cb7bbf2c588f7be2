// Reads DSP load files in the text object format: data records go into
// memory, symbol records into the memory's symbol table.
// Called on the machine's thread before the DSP runs; it reads a file and
// allocates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dsp56300/memory.h"

namespace dsp56k
{
    class OMFLoader
    {
    public:
        // False when the file cannot be opened; nothing is changed then.
        bool load(const std::string& path, Memory& memory);
        bool load(const std::vector<std::string>& lines, Memory& memory);

        void parseLine(const std::string& line, Memory& memory);
        // Six hexadecimal digits; anything that is not a digit counts as 0.
        static uint32_t parse24Bit(const std::string& text, size_t pos);

    private:
        void reset();

        EMemArea m_area = MemArea_COUNT;
        uint32_t m_address = 0;
        uint32_t m_entryBits = 0;
        char m_symbolArea = 0;
    };
}
