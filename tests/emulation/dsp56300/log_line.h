// Splits a log line of the DSP core, "function@line: message", into the name
// of the function that wrote it, the source line and the message.
// Any thread: plain functions of their argument.
#pragma once
#include <cctype>
#include <optional>
#include <string>

namespace dsptest
{
	struct LoggedLine
	{
		std::string function;
		int line = 0;
		std::string message;
	};

	// Nothing when the line does not start with "name@digits: ".
	inline std::optional<LoggedLine> splitLogLine(const std::string& text)
	{
		const size_t at = text.find('@');
		if (at == std::string::npos || at == 0)
			return std::nullopt;
		for (size_t i = 0; i < at; ++i)
			if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '_')
				return std::nullopt;
		size_t end = at + 1;
		while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
			++end;
		if (end == at + 1 || end - at > 7 || text.compare(end, 2, ": ") != 0)
			return std::nullopt;
		return LoggedLine{text.substr(0, at), std::stoi(text.substr(at + 1, end - at - 1)), text.substr(end + 2)};
	}

	// The message of a line; a line without the prefix comes back marked, so
	// that a comparison with the expected message fails and shows it.
	inline std::string logMessage(const std::string& text)
	{
		const auto split = splitLogLine(text);
		return split ? split->message : "(no function@line prefix) " + text;
	}

	// "function: message" of a line, for comparing both without the line number.
	inline std::string logFunctionAndMessage(const std::string& text)
	{
		const auto split = splitLogLine(text);
		return split ? split->function + ": " + split->message : "(no function@line prefix) " + text;
	}
}
