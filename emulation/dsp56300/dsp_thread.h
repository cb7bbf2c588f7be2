// Running a DSP on a thread of its own, booting it through the host port.
// Constructed and destroyed on the machine's thread; the DSP then runs on
// the thread this starts. Halting, resuming and the speed figures may be used
// from any other thread: halting waits until the DSP stands still between two
// batches. Starting the thread allocates.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unordered_map>

#include "dsp56300/thread_tools.h"

namespace dsp56k
{
    class DSP;
    class DebuggerInterface;

    class DSPThread
    {
    public:
        using Callback = std::function<void(uint32_t)>;

        DSPThread(DSP& dsp, const char* name = nullptr, ThreadPriority priority = ThreadPriority::Highest,
                  Callback callback = {});
        // With a debugger of its own, attached from the start and let go by join.
        DSPThread(DSP& dsp, const char* name, std::shared_ptr<DebuggerInterface> debugger, ThreadPriority priority,
                  Callback callback);
        DSPThread(const DSPThread&) = delete;
        DSPThread& operator=(const DSPThread&) = delete;
        ~DSPThread();

        void setCallback(Callback callback);
        // The debugger attached to this thread (null: none); the DSP is given
        // it when the thread's loop ends.
        void setDebugger(DebuggerInterface* debugger);
        void detachDebugger(DebuggerInterface* debugger) const;
        void terminate();
        void join();

        // Other threads take this to keep the DSP still between two batches.
        std::mutex& batchMutex() { return m_mutex; }

        // The speed figures of the last report period and since the start;
        // they and the report text change every 262,144 batches.
        double getMips() const { return m_mips.load(); }
        double getAverageMips() const { return m_avgMips.load(); }
        double getMhz() const { return m_mhz.load(); }
        double getAverageMhz() const { return m_avgMhz.load(); }
        // The last speed report ("[name] MIPS: …"), empty before the first.
        std::string getReport() const;
        // Where the report goes: the log (on by default), standard output (off).
        void setLogReport(bool on) { m_logReport = on; }
        void setPrintReport(bool on) { m_printReport = on; }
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
        mutable std::mutex m_reportMutex;
        char m_report[128] = {};
        std::atomic<bool> m_logReport{true};
        std::atomic<bool> m_printReport{false};
        mutable std::recursive_mutex m_debuggerMutex;
        mutable DebuggerInterface* m_debugger = nullptr;
        std::shared_ptr<DebuggerInterface> m_ownedDebugger;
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

    // Stops a running DSP at an interrupt boundary and runs functions on its
    // thread while it stands still. Halts nest: as many resumes as halts.
    class HaltDSP
    {
    public:
        explicit HaltDSP(DSP& dsp);
        ~HaltDSP();
        HaltDSP(const HaltDSP&) = delete;
        HaltDSP& operator=(const HaltDSP&) = delete;

        // Only the first of nested halts does anything; with wait, returns once
        // the DSP thread stands in the halt routine.
        void haltDSP(bool wait = true);
        // False when the DSP was not halted.
        bool resumeDSP();
        // Runs the function on the DSP thread while halted, or at once here when running.
        void wakeUp(std::function<void()> f);
        bool isHalted() const { return m_haltCount > 0; }
        bool isInHalt() const { return m_inHalt.load(); }
        // True while halted with every halt asked for taken: the DSP thread
        // stands in the halt routine and touches nothing until resumed.
        // On the thread that halts and resumes.
        bool isParked() const { return m_haltCount > 0 && m_acknowledged.load() == m_requested; }

    private:
        void onInterrupt();
        void giveResume();
        void takeResume();

        DSP& m_dsp;
        uint32_t m_haltCount = 0;
        uint32_t m_vector = 0;
        uint32_t m_terminationListener = 0;
        std::atomic<int32_t> m_resumeSemaphore{0};
        TriggerDefault m_resumeTrigger;
        std::mutex m_mutex;
        ConditionVariable m_cv;
        std::atomic<uint32_t> m_acknowledged{0};
        uint32_t m_requested = 0;
        uint32_t m_nextFuncId = 0;
        uint32_t m_nextFuncToRun = 0;
        std::unordered_map<uint32_t, std::function<void()>> m_funcs;
        std::atomic<bool> m_inHalt{false};
    };

    // Lets a halted DSP run for the length of a scope.
    class ScopedResumeDSP
    {
    public:
        explicit ScopedResumeDSP(HaltDSP& h) : m_halt(h), m_wasHalted(h.resumeDSP()) {}
        ~ScopedResumeDSP()
        {
            if (m_wasHalted)
                m_halt.haltDSP(false);
        }

    private:
        HaltDSP& m_halt;
        bool m_wasHalted;
    };
}
