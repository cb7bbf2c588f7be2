/*
 * Turns the lines of a text load file into memory writes and symbol entries. A line starting with
 * an underscore opens a record and sets the state that decides how the lines after it are read: as
 * single words, as X and Y pairs, or as symbols. The address runs on from line to line until the
 * next record. Lines therefore have to be fed in file order.
 */
#include "dsp56300/omf_loader.h"

#include <cstdlib>
#include <fstream>

namespace dsp56k
{
    namespace
    {
        int hexDigit(char c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        }
    }

    // Reads six places whatever the text holds, so the result fits 24 bits. Missing digits count
    // as low zeros: "12" gives 0x120000, and a position past the end gives 0.
    uint32_t OMFLoader::parse24Bit(const std::string& text, size_t pos)
    {
        uint32_t v = 0;
        for (size_t i = 0; i < 6; ++i)
        {
            const int d = pos + i < text.size() ? hexDigit(text[pos + i]) : -1;
            v = (v << 4) | uint32_t(d < 0 ? 0 : d);
        }
        return v;
    }

    void OMFLoader::reset()
    {
        m_area = MemArea_COUNT;
        m_address = 0;
        m_entryBits = 0;
    }

    bool OMFLoader::load(const std::string& path, Memory& memory)
    {
        std::vector<std::string> lines;
        {
            // The file is read whole and closed before anything is parsed.
            std::ifstream f(path);
            if (!f)
                return false;
            std::string line;
            while (std::getline(f, line))
            {
                // A file with CRLF line ends leaves the '\r' in place after getline.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                lines.push_back(line);
            }
        }
        return load(lines, memory);
    }

    bool OMFLoader::load(const std::vector<std::string>& lines, Memory& memory)
    {
        // Data lines ahead of the first record must not continue at the address where an earlier
        // load stopped.
        reset();
        for (const auto& l : lines)
            parseLine(l, memory);
        return true;
    }

    void OMFLoader::parseLine(const std::string& line, Memory& memory)
    {
        if (line.empty())
            return;

        if (line[0] == '_')
        {
            // Data mode ends at any record, known or not, so the lines of an unknown one are not
            // written to memory.
            m_area = MemArea_COUNT;
            m_address = 0;
            m_entryBits = 0;
            if (line.compare(0, 6, "_DATA ") == 0 && line.size() > 6)
            {
                switch (line[6])
                {
                case 'P': m_area = MemArea_P; m_entryBits = 24; break;
                case 'X': m_area = MemArea_X; m_entryBits = 24; break;
                case 'Y': m_area = MemArea_Y; m_entryBits = 24; break;
                case 'L': m_area = MemArea_X; m_entryBits = 48; break;
                default: break;
                }
                // The address follows the area letter and one separator: "_DATA P 000100" selects
                // P from 0x100 on.
                if (m_entryBits)
                    m_address = parse24Bit(line, 8);
            }
            if (line.compare(0, 8, "_SYMBOL ") == 0 && line.size() > 8)
                m_symbolArea = line[8];
            return;
        }

        if (m_entryBits == 24)
        {
            // Words are six digits plus a separator, so "000001 000002" gives two words, at
            // columns 0 and 7. An incomplete word at the end of the line is dropped.
            for (size_t col = 0; col + 6 <= line.size(); col += 7)
            {
                // dspWrite replaces its area and address arguments with the folded ones. Copies
                // keep the running position of the record intact.
                EMemArea area = m_area;
                uint32_t addr = m_address++;
                memory.dspWrite(area, addr, parse24Bit(line, col));
            }
            return;
        }
        if (m_entryBits == 48)
        {
            // A pair takes 13 characters and a separator. At address 0x10, "123456 ABCDEF" puts
            // 0x123456 in X:0x10 and 0xABCDEF in Y:0x10, and the next pair goes to 0x11.
            for (size_t col = 0; col + 13 <= line.size(); col += 14)
            {
                EMemArea ax = MemArea_X, ay = MemArea_Y;
                uint32_t addrX = m_address, addrY = m_address;
                memory.dspWrite(ax, addrX, parse24Bit(line, col));
                memory.dspWrite(ay, addrY, parse24Bit(line, col + 7));
                ++m_address;
            }
            return;
        }
        // The name runs up to the first space and the value starts after the last one; whatever
        // stands between them is not stored. A line without a space or without a name is skipped.
        if (m_symbolArea)
        {
            const size_t first = line.find(' ');
            const size_t last = line.rfind(' ');
            if (first == std::string::npos || first == 0)
                return;
            // An entry with an 'F' right before its last space is left out, as in "GAIN F 0.5".
            if (last > 0 && line[last - 1] == 'F')
                return;
            // The value is read as "%x" reads it: an optional sign and 0x,
            // then the hexadecimal digits up to the first other character. A value
            // without a single digit names nothing.
            const char* value = line.c_str() + last + 1;
            char* end = nullptr;
            const unsigned long v = std::strtoul(value, &end, 16);
            if (end == value)
                return;
            // The mask keeps the address within 24 bits, so a value of "-1" becomes 0xFFFFFF.
            memory.setSymbol(m_symbolArea, uint32_t(v) & 0xFFFFFF, line.substr(0, first));
        }
    }
}
