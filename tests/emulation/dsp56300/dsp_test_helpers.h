#pragma once
// Loading a56 output into DSP memory and running programs to a label.
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/memory.h"
#include "dsp56300/omf_loader.h"

namespace dsptest
{
	// a56 writes "P 0100 44F400" data lines and "I 000100 start" symbol lines;
	// they are turned into the text object format the loader reads.
	inline std::vector<std::string> lodToOmf(const std::string& path)
	{
		std::ifstream f(path);
		std::vector<std::string> out;
		std::string line;
		std::vector<std::string> symbols;
		while (std::getline(f, line))
		{
			std::istringstream s(line);
			std::string kind, a, b;
			s >> kind >> a >> b;
			if (kind == "P" || kind == "X" || kind == "Y")
			{
				char hdr[32];
				std::snprintf(hdr, sizeof(hdr), "_DATA %s %06x", kind.c_str(), unsigned(std::stoul(a, nullptr, 16)));
				out.push_back(hdr);
				out.push_back(b);
			}
			else if (kind == "I")
				symbols.push_back(b + " I " + a);
		}
		out.push_back("_SYMBOL P");
		for (auto& s : symbols)
			out.push_back(s);
		out.push_back("_END 000000");
		return out;
	}

	inline std::string programPath(const std::string& name)
	{
		return std::string(TDL_DSP_PROGRAMS) + "/" + name + ".lod";
	}

	// Program words of an assembled test program, by address.
	inline std::map<uint32_t, uint32_t> programWords(const std::string& name)
	{
		std::map<uint32_t, uint32_t> words;
		std::ifstream f(programPath(name));
		std::string kind, a, b;
		while (f >> kind >> a >> b)
			if (kind == "P")
				words[uint32_t(std::stoul(a, nullptr, 16))] = uint32_t(std::stoul(b, nullptr, 16));
		return words;
	}

	struct Machine
	{
		explicit Machine(uint32_t memSize = 0x4000) : mem(memSize), dsp(mem, &periphX, &periphY) {}

		// Loads an assembled test program and points PC at its "start" label.
		bool load(const std::string& name)
		{
			dsp56k::OMFLoader loader;
			const auto lines = lodToOmf(programPath(name));
			if (lines.size() < 3)
				return false;
			loader.load(lines, mem);
			dsp.clearOpcodeCache();
			dsp.regs().pc = symbol("start");
			return true;
		}

		uint32_t symbol(const std::string& name) const
		{
			for (const auto& [addr, sym] : mem.getSymbols().at('P'))
				if (sym.names.count(name))
					return addr;
			return 0xFFFFFFFF;
		}

		// Runs until PC reaches the label; false when it did not within the budget.
		bool runTo(const std::string& label, uint64_t budget = 1000000)
		{
			const uint32_t target = symbol(label);
			for (uint64_t i = 0; i < budget; ++i)
			{
				if (dsp.regs().pc == target)
					return true;
				dsp.exec();
			}
			return dsp.regs().pc == target;
		}

		uint32_t x(uint32_t a) const { return mem.get(dsp56k::MemArea_X, a); }
		uint32_t y(uint32_t a) const { return mem.get(dsp56k::MemArea_Y, a); }
		uint32_t p(uint32_t a) const { return mem.get(dsp56k::MemArea_P, a); }
		void setP(uint32_t a, uint32_t v) { mem.set(dsp56k::MemArea_P, a, v); }

		dsp56k::Memory mem;
		dsp56k::PeripheralsNop periphX, periphY;
		dsp56k::DSP dsp;
	};
}
