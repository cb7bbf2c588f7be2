/*
 * Runs a DSP on a thread of its own, loads its boot program and lets other threads stop and
 * release it. The thread loop executes short batches under a mutex, passes the instruction count
 * of each to a callback and periodically publishes speed figures. The boot loader is a state
 * machine fed one word at a time: length, start address, then program words. Halting injects an
 * interrupt whose handler blocks until a resume arrives, and functions can be queued to run inside
 * that handler meanwhile.
 */
#include "dsp56300/dsp_thread.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "dsp56300/dsp.h"
#include "dsp56300/logging.h"

namespace dsp56k
{
    namespace
    {
        // Stands in for an empty callback, so the loop can call without testing.
        void defaultCallback(uint32_t) {}
        // With 16 steps per batch this is 4194304 steps between two reports.
        constexpr uint64_t ReportEveryBatches = 262144;
        // Steps of the interpreter per batch: short, so that halts, callback
        // swaps and termination take effect quickly.
        constexpr uint64_t BatchSize = 16;
    }

    DSPThread::DSPThread(DSP& dsp, const char* name, ThreadPriority priority, Callback callback)
        : DSPThread(dsp, name, nullptr, priority, std::move(callback))
    {
    }

    DSPThread::DSPThread(DSP& dsp, const char* name, std::shared_ptr<DebuggerInterface> debugger,
                         ThreadPriority priority, Callback callback)
        : m_dsp(dsp), m_name(name ? name : ""), m_priority(priority),
          m_callback(callback ? std::move(callback) : Callback(defaultCallback)), m_ownedDebugger(std::move(debugger))
    {
        // The debugger is attached before the thread exists; creating the thread comes last
        // because the loop uses the members at once.
        if (m_ownedDebugger)
            setDebugger(m_ownedDebugger.get());
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 0x800000);
        // If creation fails the object stays usable but idle, and join returns immediately.
        m_started = pthread_create(&m_thread, &attr, &DSPThread::threadFunc, this) == 0;
        pthread_attr_destroy(&attr);
    }

    DSPThread::~DSPThread()
    {
        join();
    }

    // The loop holds this mutex through a batch and its callback, so once this returns the
    // previous callback is neither running nor called again.
    void DSPThread::setCallback(Callback callback)
    {
        std::lock_guard lock(m_mutex);
        m_callback = callback ? std::move(callback) : Callback(defaultCallback);
    }

    void DSPThread::setDebugger(DebuggerInterface* debugger)
    {
        std::lock_guard lock(m_debuggerMutex);
        if (m_debugger)
            m_debugger->setDspThread(nullptr);
        m_debugger = debugger;
        if (m_debugger)
            m_debugger->setDspThread(this);
    }

    // Acts only if the given debugger is the one attached, so a late detach cannot remove a
    // successor.
    void DSPThread::detachDebugger(DebuggerInterface* debugger) const
    {
        std::lock_guard lock(m_debuggerMutex);
        if (!debugger || debugger != m_debugger)
            return;
        m_debugger->setDspThread(nullptr);
        m_debugger = nullptr;
    }

    // Only requests the stop: the loop sees it between batches, and join does the waiting.
    void DSPThread::terminate()
    {
        m_running = false;
        m_dsp.terminate();
    }

    void DSPThread::join()
    {
        // Lets the destructor follow an explicit join; a thread must not be joined twice.
        if (!m_started)
            return;
        if (m_ownedDebugger)
            detachDebugger(m_ownedDebugger.get());
        terminate();
        pthread_join(m_thread, nullptr);
        m_started = false;
        m_ownedDebugger.reset();
    }

    void* DSPThread::threadFunc(void* self)
    {
        static_cast<DSPThread*>(self)->threadLoop();
        return nullptr;
    }

    void DSPThread::threadLoop()
    {
        setCurrentThreadName(threadName());
        AudioWorkgroup workgroup(m_priority);

        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto periodStart = start;
        uint64_t batches = 0, periodInstr = 0, periodCycles = 0, totalInstr = 0, totalCycles = 0;

        // Ends on a request through this object or when the DSP is terminated directly.
        while (m_running.load(std::memory_order_relaxed) && !m_dsp.isTerminated())
        {
            workgroup.rejoinIfChanged();
            uint64_t instr, cycles;
            {
                std::lock_guard lock(m_mutex);
                // The counters run on for the life of the DSP, so the work of one batch is the
                // difference around it.
                const uint64_t i0 = m_dsp.regs().instructions, c0 = m_dsp.regs().cycles;
                m_dsp.runBatch(BatchSize);
                instr = m_dsp.regs().instructions - i0;
                cycles = m_dsp.regs().cycles - c0;
                m_callback(uint32_t(instr));
            }
            periodInstr += instr;
            periodCycles += cycles;
            totalInstr += instr;
            totalCycles += cycles;
            // The clock is read only here, which keeps its cost out of the ordinary batches.
            if (++batches % ReportEveryBatches == 0)
            {
                const auto now = Clock::now();
                // whole microseconds, as the figures are given
                const auto periodUs = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now - periodStart).count());
                const auto totalUs = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now - start).count());
                // Guards the divisions below against an interval shorter than a microsecond.
                if (periodUs > 0 && totalUs > 0)
                {
                    // Instructions per microsecond equal millions per second: 4194304 instructions
                    // in 50000 microseconds give 83.886.
                    m_mips = double(periodInstr) / double(periodUs);
                    m_avgMips = double(totalInstr) / double(totalUs);
                    m_mhz = double(periodCycles) / double(periodUs);
                    m_avgMhz = double(totalCycles) / double(totalUs);
                    char report[128];
                    if (m_name.empty())
                        std::snprintf(report, sizeof(report), "MIPS: %.4f (%.4f avg), MHz: %.4f (%.4f avg)", m_mips.load(),
                                      m_avgMips.load(), m_mhz.load(), m_avgMhz.load());
                    else
                        std::snprintf(report, sizeof(report), "[%s] MIPS: %.4f (%.4f avg), MHz: %.4f (%.4f avg)",
                                      m_name.c_str(), m_mips.load(), m_avgMips.load(), m_mhz.load(), m_avgMhz.load());
                    {
                        // The text is formatted in a local buffer first, so readers wait only for
                        // the copy, whose size m_report has to match.
                        std::lock_guard g(m_reportMutex);
                        std::memcpy(m_report, report, sizeof(report));
                    }
                    if (m_printReport)
                        std::printf("%s\n", report);
                    if (m_logReport)
                        DSP56K_LOG(report);
                }
                // Only the period figures restart; the totals keep feeding the averages.
                periodInstr = periodCycles = 0;
                periodStart = now;
            }
        }
        // The DSP stands still now: it takes over the debugger attached to its thread.
        {
            std::lock_guard lock(m_debuggerMutex);
            m_dsp.setDebugger(m_debugger);
        }
        workgroup.leave();
    }

    std::string DSPThread::getReport() const
    {
        std::lock_guard g(m_reportMutex);
        return std::string(m_report);
    }

    DspBoot::DspBoot(DSP& dsp) : m_dsp(dsp)
    {
        // The host port must be enabled for the loader to receive words; a
        // DSP56362 and a DSP56303 both boot through it.
        IPeripherals* x = dsp.getPeriph(MemArea_X);
        HDI08* hdi = nullptr;
        if (auto* p = dynamic_cast<Peripherals56362*>(x))
            hdi = &p->getHDI08();
        else if (auto* q = dynamic_cast<Peripherals56303*>(x))
            hdi = &q->getHDI08();
        // With any other peripheral type, or none, both casts yield null and nothing is written.
        if (hdi)
            hdi->writePortControlRegister(1u << HDI08::HPCR_HEN);
    }

    // Returns true once the program is complete. The words 2, 0x100, a, b return false three times
    // and then true, leaving a at 0x100, b at 0x101 and the PC at 0x100.
    bool DspBoot::hdiWriteTX(const uint32_t& word)
    {
        switch (m_state)
        {
        case State::Length:
            m_remaining = m_length = word & 0xFFFFFF;
            m_state = State::Address;
            return false;
        case State::Address:
            m_start = m_next = word & 0xFFFFFF;
            DSP56K_LOG("DSP Boot: " + std::to_string(m_length) + " words, initial PC " + hex6(m_start));
            // R0 points just past the program, wrapped to 24 bits, and R1 at its start; in the
            // example above they are 0x102 and 0x100.
            m_dsp.regs().r[0] = (m_start + m_length) & 0xFFFFFF;
            m_dsp.regs().r[1] = m_start;
            // Clears the condition codes in the low byte and keeps the rest of the status
            // register.
            m_dsp.regs().sr &= ~0xFFu;
            m_state = State::Loading;
            // An empty program has to finish here: the Loading state decrements before it compares
            // with zero and would never see the end.
            if (m_length == 0)
            {
                m_state = State::Done;
                m_dsp.regs().pc = m_start;
                return true;
            }
            return false;
        case State::Loading:
            m_dsp.memWriteP(m_next, word);
            // A decoded instruction cached for this address would otherwise still run in place of
            // the new word.
            m_dsp.clearOpcodeCache(m_next);
            ++m_next;
            if (--m_remaining == 0)
            {
                DSP56K_LOG("DSP Boot: finished");
                m_state = State::Done;
                m_dsp.regs().pc = m_start;
                return true;
            }
            return false;
        case State::Done:
            return true;
        }
        return true;
    }

    HaltDSP::HaltDSP(DSP& dsp) : m_dsp(dsp)
    {
        m_vector = m_dsp.registerInterruptFunc([this] { onInterrupt(); });
        // A DSP terminated before its thread reached the halt never
        // acknowledges it: its termination wakes the wait.
        m_terminationListener = m_dsp.addTerminationListener([this] {
            {
                // The empty lock prevents a lost wake-up: a waiter that has just found the DSP
                // running holds the mutex until it sleeps, so the notification cannot fall between
                // its test and its wait.
                std::lock_guard lock(m_mutex);
            }
            m_cv.notify_all();
        });
    }

    HaltDSP::~HaltDSP() { m_dsp.removeTerminationListener(m_terminationListener); }

    void HaltDSP::haltDSP(bool wait)
    {
        // Halts nest. Only the outermost call interrupts the DSP; inner ones just count and return
        // at once, whatever wait says.
        if (m_haltCount++ > 0)
            return;
        ++m_requested;
        m_dsp.injectExternalInterrupt(m_vector);
        if (!wait)
            return;
        // (the DSP's termination notifies this wait too)
        std::unique_lock lock(m_mutex);
        // Comparing counts rather than a flag matters when an earlier halt did not wait: the
        // second request needs acknowledgement 2, and the late first one does not satisfy it. The
        // loop also absorbs spurious wake-ups.
        while (m_acknowledged.load() != m_requested && !m_dsp.isTerminated())
            m_cv.wait(lock);
    }

    // Only the call that matches the outermost halt releases the DSP; false means there was no
    // halt to undo.
    bool HaltDSP::resumeDSP()
    {
        if (m_haltCount == 0)
            return false;
        if (--m_haltCount == 0)
            giveResume();
        return true;
    }

    // Runs f in the caller when no halt is active, otherwise on the halted side, which then goes
    // back to waiting.
    void HaltDSP::wakeUp(std::function<void()> f)
    {
        if (m_haltCount == 0)
        {
            f();
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            // Queued before the resume is given, because the handler takes a resume without a
            // function as the end of the halt. The rising numbers keep the calling order.
            m_funcs.emplace(m_nextFuncId++, std::move(f));
        }
        giveResume();
    }

    void HaltDSP::giveResume()
    {
        // A negative old value means that a taker is already waiting. If the resume comes first,
        // the count goes from 0 to 1 and the later take passes without blocking.
        if (m_resumeSemaphore.fetch_add(1) < 0)
            m_resumeTrigger.notify();
    }

    void HaltDSP::takeResume()
    {
        // A resume may arrive between the subtraction and the wait, so the trigger has to keep a
        // notification that nobody is waiting for yet.
        if (m_resumeSemaphore.fetch_sub(1) <= 0)
            m_resumeTrigger.wait();
    }

    // Each resume taken either runs one queued function or ends the halt. After wakeUp and then
    // resumeDSP there are two: the first runs the function, the second finds none and leaves the
    // loop.
    void HaltDSP::onInterrupt()
    {
        m_inHalt = true;
        {
            std::lock_guard lock(m_mutex);
            // Counted under the mutex so that haltDSP cannot miss the change between its test and
            // its wait.
            ++m_acknowledged;
        }
        m_cv.notify_one();
        takeResume();
        while (true)
        {
            std::function<void()> f;
            {
                std::lock_guard lock(m_mutex);
                auto it = m_funcs.find(m_nextFuncToRun);
                if (it == m_funcs.end())
                    break;
                // Moved out and erased under the lock but called after its release, so the
                // function can itself call wakeUp, which takes the same mutex.
                f = std::move(it->second);
                m_funcs.erase(it);
                ++m_nextFuncToRun;
            }
            f();
            takeResume();
        }
        m_inHalt = false;
    }
}
