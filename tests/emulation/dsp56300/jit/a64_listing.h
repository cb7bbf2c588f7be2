// The instructions and labels an AArch64 assembler log lists (its directive
// lines left out), and lines joined for comparing listings whole.
// Any thread: plain functions of their arguments.
#pragma once
#include <sstream>
#include <string>
#include <vector>

namespace a64listing
{
	inline std::vector<std::string> instructions(const std::string& log)
	{
		std::vector<std::string> out;
		std::istringstream in(log);
		for (std::string line; std::getline(in, line);)
			if (!line.empty() && line[0] != '.')
				out.push_back(line);
		return out;
	}

	inline std::string joined(const std::vector<std::string>& lines)
	{
		std::string s;
		for (const auto& line : lines)
			s += line + "\n";
		return s;
	}
}
