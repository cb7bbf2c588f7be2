// Loading a56 output into DSP memory and running programs to a label.
// Thread rule: test thread only.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/memory.h"
#include "dsp56300/omf_loader.h"
#include "dsp56300/peripherals.h"

namespace dsptest
{
	// A page of 128 plain registers that keep what is written, for programs
	// that move data to and from the peripheral addresses with no unit there.
	class StoragePeripherals : public dsp56k::IPeripherals
	{
	public:
		uint32_t read(uint32_t addr, dsp56k::Instruction) override { return m_regs[addr & 0x7F]; }
		void write(uint32_t addr, uint32_t value) override { m_regs[addr & 0x7F] = value & 0xFFFFFF; }
		void reset() override { m_regs.fill(0); }

	private:
		std::array<uint32_t, 128> m_regs{};
	};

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

	// Program words of an a56 output file, by address.
	inline std::map<uint32_t, uint32_t> lodWords(const std::string& path)
	{
		std::map<uint32_t, uint32_t> words;
		std::ifstream f(path);
		std::string kind, a, b;
		while (f >> kind >> a >> b)
			if (kind == "P")
				words[uint32_t(std::stoul(a, nullptr, 16))] = uint32_t(std::stoul(b, nullptr, 16));
		return words;
	}

	// Program words of an assembled test program, by address.
	inline std::map<uint32_t, uint32_t> programWords(const std::string& name) { return lodWords(programPath(name)); }

	// Assembles a source file with a56 (through the wrapper that rejects lines
	// without code); false when the assembler refused it.
	inline bool assembleFile(const std::filesystem::path& src, const std::filesystem::path& out)
	{
		const std::string cmd =
			std::string("sh ") + TDL_A56_WRAP + " " + TDL_A56 + " " + src.string() + " " + out.string() + " > /dev/null 2>&1";
		return std::system(cmd.c_str()) == 0;
	}

	// A scratch folder removed again when the test ends.
	struct TempDir
	{
		explicit TempDir(const std::string& tag)
			: path(std::filesystem::temp_directory_path() / ("dsp56300_" + tag + "_" + std::to_string(::getpid())))
		{
			std::filesystem::create_directories(path);
		}
		~TempDir() { std::filesystem::remove_all(path); }
		std::filesystem::path path;
	};

	// The lines of a case in one text, for the trace of its failures.
	inline std::string joinedLines(const std::vector<std::string>& lines)
	{
		std::string joined;
		for (const auto& l : lines)
			joined += l + "; ";
		return joined;
	}

	// Assembles one instruction per entry, entry i at p:(base + 4 i); gives the
	// opcode word and the word after it of every entry (empty when a56 failed).
	inline std::vector<std::pair<uint32_t, uint32_t>> assembleLines(const std::vector<std::string>& lines, uint32_t base = 0x100)
	{
		TempDir dir("lines");
		std::ofstream src(dir.path / "lines.asm");
		for (size_t i = 0; i < lines.size(); ++i)
		{
			char org[32];
			std::snprintf(org, sizeof(org), "\torg\tp:$%x\n", unsigned(base + 4 * i));
			src << org << "\t" << lines[i] << "\n";
		}
		src.close();
		if (!assembleFile(dir.path / "lines.asm", dir.path / "lines.lod"))
			return {};
		auto words = lodWords((dir.path / "lines.lod").string());
		std::vector<std::pair<uint32_t, uint32_t>> out;
		for (size_t i = 0; i < lines.size(); ++i)
			out.emplace_back(words[uint32_t(base + 4 * i)], words[uint32_t(base + 4 * i + 1)]);
		return out;
	}

	// An accumulator's 56 bits from its three parts, as the core keeps them.
	constexpr int64_t accWords(uint32_t a2, uint32_t a1, uint32_t a0)
	{
		return int64_t((uint64_t(a2 & 0xFF) << 56) | (uint64_t(a1 & 0xFFFFFF) << 32) | (uint64_t(a0 & 0xFFFFFF) << 8));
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

		// Places assembled instructions (and raw words before them) one after
		// the other from p:at, points PC there and gives the address past them.
		uint32_t place(const std::vector<std::pair<uint32_t, uint32_t>>& words, uint32_t at = 0x40,
					   const std::vector<uint32_t>& raw = {})
		{
			const uint32_t start = at;
			for (uint32_t w : raw)
				setP(at++, w);
			for (const auto& [w0, w1] : words)
			{
				setP(at++, w0);
				if (dsp.opcodes().getOpcodeLength(w0) == 2)
					setP(at++, w1);
			}
			dsp.clearOpcodeCache();
			dsp.regs().pc = start;
			return at;
		}

		dsp56k::Memory mem;
		StoragePeripherals periphX, periphY;
		dsp56k::DSP dsp;
	};

	// Sets up DMA channel c: DSR, DDR, DCO, then DCR (which may start it);
	// the channel's registers go from $FFFFEC down by four a channel.
	inline void dmaChannel(dsp56k::IPeripherals& periph, uint32_t c, uint32_t dsr, uint32_t ddr, uint32_t dco, uint32_t dcr)
	{
		const uint32_t base = 0xFFFFEC - 4 * c;
		periph.write(base + 3, dsr);
		periph.write(base + 2, ddr);
		periph.write(base + 1, dco);
		periph.write(base + 0, dcr);
	}
}
