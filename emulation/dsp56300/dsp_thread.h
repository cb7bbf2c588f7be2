#pragma once
// Running a DSP on a thread of its own, booting it through the host port.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>

#include "thread_tools.h"

namespace dsp56k
{
	class DSP;

	class DSPThread
	{
	public:
		using Callback = std::function<void(uint32_t)>;

		DSPThread(DSP& dsp, const char* name = nullptr, ThreadPriority priority = ThreadPriority::Highest,
				  Callback callback = {});
		DSPThread(const DSPThread&) = delete;
		DSPThread& operator=(const DSPThread&) = delete;
		~DSPThread();

		void setCallback(Callback callback);
		void terminate();
		void join();

		// Other threads take this to keep the DSP still between two batches.
		std::mutex& batchMutex() { return m_mutex; }

		double getMips() const { return m_mips.load(); }
		double getAverageMips() const { return m_avgMips.load(); }
		std::string threadName() const { return m_name.empty() ? "DSP" : "DSP " + m_name; }

	private:
		static void* threadFunc(void* self);
		void threadLoop();

		DSP& m_dsp;
		std::string m_name;
		ThreadPriority m_priority;
		std::mutex m_mutex;
		pthread_t m_thread{};
		bool m_started = false;
		std::atomic<bool> m_running{true};
		Callback m_callback;
		std::atomic<double> m_mips{0}, m_avgMips{0}, m_mhz{0}, m_avgMhz{0};
	};

	// The DSP's bootstrap protocol over the host port: a length, a start
	// address, then that many program words; then the program starts.
	class DspBoot
	{
	public:
		explicit DspBoot(DSP& dsp);
		// One word as the host wrote it; true once the program was started.
		bool hdiWriteTX(const uint32_t& word);
		bool finished() const { return m_state == State::Done; }

	private:
		enum class State { Length, Address, Loading, Done };
		DSP& m_dsp;
		State m_state = State::Length;
		uint32_t m_remaining = 0, m_length = 0, m_start = 0, m_next = 0;
	};
}
