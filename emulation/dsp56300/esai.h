// Serial audio: the frame-sync clock that follows the DSP's progress, and the
// ESAI transmit and receive sections that exchange whole frames with the
// machine through rings that wait only when full or empty.
// The DSP side runs on the DSP thread; the machine's side (readTxFrame,
// writeRxFrame) on its audio or machine thread. Both may wait on the rings'
// lock when a ring is full or empty; neither allocates once built.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dsp56300/ring_buffer.h"

namespace dsp56k
{
    class Disassembler;
    class DSP;
    class IPeripherals;
    class Esai;
    class Dma;

    template <size_t Words>
    struct AudioFrame
    {
        std::array<std::array<uint32_t, Words>, 32> slots{};
        uint32_t slotCount = 0;
    };

    // A frame of zero bytes is an empty frame: the rings take theirs from zero pages.
    template <size_t Words>
    struct RingZeroIsDefault<AudioFrame<Words>> : std::true_type
    {
    };

    using TxFrame = AudioFrame<6>;
    using RxFrame = AudioFrame<4>;

    // The slots in use of src into dst (at most dst's slots), the first four
    // words of each; dst's slots beyond them keep what they held.
    template <size_t Words>
    void copySlots(RxFrame& dst, const AudioFrame<Words>& src)
    {
        static_assert(Words >= 4);
        const uint32_t n = src.slotCount < dst.slots.size() ? src.slotCount : uint32_t(dst.slots.size());
        dst.slotCount = n;
        for (uint32_t s = 0; s < n; ++s)
            for (size_t w = 0; w < dst.slots[s].size(); ++w)
                dst.slots[s][w] = src.slots[s][w];
    }

    // Frame exchange between a DSP thread and the machine's audio side.
    class Audio
    {
    public:
        // Frames each ring holds: enough for the host's largest extra latency
        // (16384 frames) ahead of the DSP and as many again in one block. A
        // transmit ring takes 32768 x 772 bytes (25.3 MB), a receive ring
        // 32768 x 516 (16.9 MB). The system provides that memory as the ring
        // first reaches it: an interface that never carries frames costs
        // nothing, but one that does goes round its rings within a second
        // or so (32768 frames) and from then on holds all of them.
        static constexpr size_t RingSize = 32768;

        // Machine side: the next finished transmit frame (waits for one).
        TxFrame readTxFrame() { return m_tx.pop(); }
        // The same, the frame handed to f where it lies in the ring rather
        // than copied (f reads what it needs); false, without calling f, once
        // the DSP was terminated and its frames are read.
        template <typename F>
        bool readTxFrameWith(F&& f) { return m_tx.popWith(std::forward<F>(f)); }
        bool hasTxFrame() const { return !m_tx.empty(); }
        // Machine side: waits until n finished frames are there (at most the
        // ring's size), woken once for all of them; false when the DSP was
        // terminated first.
        bool waitForTxFrames(size_t n) { return m_tx.waitForSize(n); }
        // Machine side, at any time: the DSP waits once this many finished
        // frames are unread (by default a whole ring), unless the machine
        // waits for more. For a DSP whose program reads no input, which
        // would otherwise run a whole ring ahead of the audio.
        void holdTransmitAt(size_t frames) { m_tx.setHoldSize(frames); }
        // Machine side: input for the receivers.
        void writeRxFrame(const RxFrame& f) { m_rx.push(f); }
        // The same for a chain of DSPs, from a transmit frame: the first four
        // words of each slot in use written straight into the ring (the
        // receivers read no slot beyond a frame's slot count).
        void writeRxFrameFrom(const TxFrame& tx)
        {
            m_rx.pushWith([&](RxFrame& rx) { copySlots(rx, tx); });
        }
        // Machine side without waiting, for boards that step DSPs and their
        // bus in turn: backlogs, taking and discarding frames, pushing input.
        size_t txBacklog() const { return m_tx.size(); }
        size_t rxBacklog() const { return m_rx.size(); }
        bool tryReadTxFrame(TxFrame& f) { return m_tx.tryPop(f); }
        bool tryWriteRxFrame(const RxFrame& f) { return m_rx.tryPush(f); }
        void dropTxFrame() { m_tx.dropFront(); }
        // Only while the DSP does not run.
        void dropRxFrame() { m_rx.dropFront(); }
        // Any thread: from now on the DSP side neither takes input frames
        // (a receive frame keeps what it held) nor hands frames over, and a
        // DSP thread waiting on either ring goes on. The rings' frames are
        // left where they are: the thread calling this is neither the one
        // that feeds the input ring nor the one that reads the output ring
        // (a board resets its DSPs while its audio goes on), and each ring
        // has one of each.
        void terminate()
        {
            m_terminated.store(true, std::memory_order_release);
            m_callback.store(&s_noCallback, std::memory_order_seq_cst);
            m_tx.release();
            m_rx.release();
        }

        // Called on the DSP thread with this interface after each finished
        // transmit frame went into the output ring (not when a transmit hook
        // takes the frames), for machines that pace another thread by the
        // frames. Any thread may set it at any time: an empty function
        // installs one that does nothing. Every function ever set lives as
        // long as the interface, so the DSP thread never calls a freed one.
        using Callback = std::function<void(Audio*)>;
        void setCallback(Callback callback)
        {
            if (!callback)
                callback = [](Audio*) {};
            std::lock_guard lock(m_callbackStoreMutex);
            m_callbackStore.push_back(std::make_unique<Callback>(std::move(callback)));
            m_callback.store(m_callbackStore.back().get(), std::memory_order_seq_cst);
        }
        // Empties both rings and undoes terminate(); only while the DSP does not run.
        void restart()
        {
            m_terminated.store(false, std::memory_order_release);
            m_tx.restart();
            m_rx.restart();
            m_rxMissed.store(0, std::memory_order_release);
            m_rxMissedTaken = 0;
            m_txStarted = false;
        }

        // Boards that route an interface's frames themselves (linked DSPs):
        // the transmit hook takes each finished frame instead of the ring,
        // the receive hook fills each frame the receivers take. Both run on
        // the DSP thread; set them before the DSP runs.
        using TxHook = std::function<void(const TxFrame&)>;
        using RxHook = std::function<void(RxFrame&)>;
        void setTxHook(TxHook h) { m_txHook = std::move(h); }
        void setRxHook(RxHook h) { m_rxHook = std::move(h); }
        // Where the receive hook reads more than the input ring and the
        // machine gives input always: called on the DSP thread for each frame
        // that passes the receivers unread once its input passes too
        // (passRxSlot), for what the hook would have read besides, so that
        // it does not reach the receivers later as if it were new. Set it
        // before the DSP runs.
        using PassHook = std::function<void()>;
        void setRxPassHook(PassHook h) { m_rxPassHook = std::move(h); }
        // For hooks: the interface's own rings (popRx waits for a frame).
        void pushTx(const TxFrame& f) { pushTxFrame(f); }
        // Machines whose readers of transmit frames read no slot at or
        // beyond a frame's slot count (set it before the DSP runs): a frame
        // goes into the output ring with its slots in use only, a cache line
        // or two where the whole frame would take thirteen; the ring's other
        // slots keep what an earlier frame left there.
        void setTxReadersTakeSlotsInUse(bool inUse) { m_txSlotsInUse = inUse; }
        RxFrame popRx() { return m_rx.pop(); }

        // At the start of a frame the receivers wait for the machine's next
        // frame when the input ring is empty (terminate() ends the wait), so
        // a DSP runs no further than the input it is given. Starved: the
        // DSP waits so now, which the machine may read from any thread.
        // Chains whose input comes from another DSP that runs on by itself, a
        // frame every few microseconds: the receivers waiting for a frame
        // spin a little before they sleep, and a writeRxFrame that found the
        // input ring full goes on once half of it is taken, so that the
        // feeding DSP sleeps and wakes once per half ring rather than once
        // per frame. Set it before the DSP runs.
        void setInputFedByDsp()
        {
            m_rx.setConsumerSpins(true);
            m_rx.setResumeSize(RingSize / 2);
        }
        bool isReceiveStarved() const { return m_rxStarved.load(std::memory_order_acquire); }

        // DSP side, at slot s of a frame its receivers are off for (`last`
        // its last slot): at slot 0 the input frame the machine gave for it
        // passes unread, as serial data passes a receiver that is off. So
        // input given ahead keeps its place in time for a program that turns
        // its receivers on later, and the input ring of a program that does
        // not listen does not fill. The frame that passes becomes `frame`
        // (one slot late, its last entry is the one carried into the next
        // frame's slot 0), so that receivers turned on partway through it
        // read its remaining slots, not those of a frame from before they
        // were turned off; no frame given leaves `frame` empty, and so does
        // an interface with a receive hook, unless the machine gives input
        // always (setInputGivenAlways): then the frame its hook would take
        // from the input ring passes, and nothing else the hook would read.
        // Never waits; once terminated nothing passes and `frame` keeps what
        // it held.
        // `sending`: the interface's transmitters are on.
        void passRxSlot(uint32_t s, uint32_t last, RxFrame& frame, bool sending)
        {
            if (s != 0 || m_terminated.load(std::memory_order_relaxed))
                return;
            m_txStarted = m_txStarted || sending;
            if (m_rxGivenAlways && !m_txStarted)
            {
                // not set up yet: the input given is for the frames from
                // the first sent on, and waits for them
                frame.slotCount = 0;
            }
            else if (m_rxHook && !m_rxGivenAlways)
                frame.slotCount = 0;
            else
            {
                if (!m_rx.tryPopWith([&](const RxFrame& in) { copySlots(frame, in); }))
                {
                    frame.slotCount = 0;
                    // this thread alone counts them: no locked add
                    if (m_rxGivenAlways)
                        m_rxMissed.store(m_rxMissed.load(std::memory_order_relaxed) + 1, std::memory_order_release);
                }
                if (m_rxHook && m_rxPassHook)
                    m_rxPassHook();
            }
            if (m_rxLate)
                m_rxCarried = last < frame.slotCount ? frame.slots[last] : std::array<uint32_t, 4>{};
        }

        // Machines that give an interface input for every frame whether or
        // not its receivers are on (set it before the DSP runs; a receive
        // hook then takes its frames from the input ring): a frame that
        // passes a receiver that is off before its input was given is counted
        // as missed, and the input given for it later is not queued
        // (writeRxFrameInTime), so that each input frame keeps the frame it
        // was given for even where the DSP ran ahead of the input while it
        // did not listen (a frame given just as its frame passes may pass one
        // frame late in its successor's place). The machine's frames are the
        // interface's transmitted ones: frames that pass before its
        // transmitters were first on (a booting program that has not set
        // the interface up yet) have no input of the machine's, take none
        // and are not counted, or the machine would take their input as
        // given, and wait for output the DSP never sends without it.
        // Without the setting a frame that passes with no input given takes
        // none.
        void setInputGivenAlways(bool always) { m_rxGivenAlways = always; }
        // Machine side: frames that passed before their input was given and
        // whose input has not come since (the DSP counts the frames missed,
        // the machine those whose input came).
        uint64_t rxMissed() const { return m_rxMissed.load(std::memory_order_acquire) - m_rxMissedTaken; }
        // Machine side: the next input frame, unless its frame has passed
        // already (true when it was queued).
        bool writeRxFrameInTime(const RxFrame& f)
        {
            if (takeMissed())
                return false;
            m_rx.push(f);
            return true;
        }
        // Machine side: one missed frame's input came, not to be queued;
        // false when none is missed.
        bool takeMissed()
        {
            if (rxMissed() == 0)
                return false;
            ++m_rxMissedTaken;
            return true;
        }

        // Boards whose receivers see each slot's data one slot late: the
        // entry of slot s - 1 reaches the receive registers at slot s, a
        // frame's last entry at the next frame's slot 0. Off by default; set
        // it before the DSP runs.
        void setReceiveOneSlotLate(bool late) { m_rxLate = late; }
        bool receivesOneSlotLate() const { return m_rxLate; }

    protected:
        // The receive registers' data for slot s of a frame whose last slot
        // is `last`: at slot 0 the next frame is taken from the machine. On
        // time, a slot beyond the frame's entries leaves the registers as
        // they are; one slot late, it gives zeros. (No slot of `frame` at or
        // beyond its slot count is read: fetchRx leaves those as they were.)
        void receiveSlot(uint32_t s, uint32_t last, RxFrame& frame, std::array<uint32_t, 4>& rx)
        {
            if (!m_rxLate)
            {
                if (s == 0)
                    fetchRx(frame);
                if (s < frame.slotCount)
                    rx = frame.slots[s];
                return;
            }
            if (s == 0)
            {
                rx = m_rxCarried;
                fetchRx(frame);
            }
            else
                rx = s - 1 < frame.slotCount ? frame.slots[s - 1] : std::array<uint32_t, 4>{};
            if (s == last)
                m_rxCarried = s < frame.slotCount ? frame.slots[s] : std::array<uint32_t, 4>{};
        }

        void publishTx(const TxFrame& f)
        {
            if (m_terminated.load(std::memory_order_acquire))
                return;
            if (m_txHook)
                m_txHook(f);
            else if (pushTxFrame(f))
                (*m_callback.load(std::memory_order_acquire))(this);
        }
        bool pushTxFrame(const TxFrame& f)
        {
            if (!m_txSlotsInUse)
                return m_tx.push(f);
            return m_tx.pushWith([&](TxFrame& d) {
                const uint32_t n = f.slotCount < d.slots.size() ? f.slotCount : uint32_t(d.slots.size());
                for (uint32_t s = 0; s < n; ++s)
                    d.slots[s] = f.slots[s];
                d.slotCount = f.slotCount;
            });
        }
        // The next input frame into `frame`, waiting while the machine has
        // given none. A frame from the ring is read where it lies and only
        // its slots in use are copied; the others keep what they held. Once
        // terminated the frame keeps what it held.
        RxFrame fetchRx()
        {
            RxFrame f;
            fetchRx(f);
            return f;
        }
        void fetchRx(RxFrame& frame)
        {
            if (m_terminated.load(std::memory_order_acquire))
                return;
            if (m_rxHook)
            {
                frame = RxFrame{};
                m_rxHook(frame);
                return;
            }
            auto take = [&](const RxFrame& in) { copySlots(frame, in); };
            if (m_rx.tryPopWith(take))
                return;
            m_rxStarved.store(true, std::memory_order_release);
            m_rx.popWith(take);
            m_rxStarved.store(false, std::memory_order_release);
        }

    private:
        inline static const Callback s_noCallback = [](Audio*) {};
        std::atomic<const Callback*> m_callback{&s_noCallback};
        std::atomic<bool> m_terminated{false};
        std::mutex m_callbackStoreMutex;
        std::vector<std::unique_ptr<Callback>> m_callbackStore;
        TxHook m_txHook;
        RxHook m_rxHook;
        PassHook m_rxPassHook;
        bool m_rxLate = false;
        bool m_rxGivenAlways = false;
        bool m_txSlotsInUse = false;
        bool m_txStarted = false;              // the transmitters were on (DSP thread)
        std::atomic<uint64_t> m_rxMissed{0};   // written by the DSP thread
        uint64_t m_rxMissedTaken = 0;          // by the machine's
        std::atomic<bool> m_rxStarved{false};
        std::array<uint32_t, 4> m_rxCarried{};
        RingBuffer<TxFrame, RingSize> m_tx;
        RingBuffer<RxFrame, RingSize> m_rx;
    };

    // A serial audio interface driven by the frame-sync clock: one transmit
    // and one receive time slot per frame sync.
    class Esxi : public Audio
    {
    public:
        virtual ~Esxi() = default;
        virtual void execTX() = 0;
        virtual void execRX() = 0;
        // A receive slot's time while the receivers are off: the slots are
        // counted as the receivers would (while the transmitters run, in
        // step with theirs), and at each frame's first the input frame
        // given for it passes unread (passRxSlot).
        virtual void execRxOff() = 0;
        virtual bool hasEnabledTransmitters() const = 0;
        virtual bool hasEnabledReceivers() const = 0;
        // One of the unit's interrupts waits among the DSP's queued ones.
        virtual bool hasPendingInterrupts() const = 0;
    };

    class EsxiClock
    {
    public:
        enum class ClockSource : uint32_t { Instructions = 0, Cycles = 1 };

        explicit EsxiClock(IPeripherals& owner) : m_owner(owner) {}

        void setDSP(DSP* dsp);
        // Instructions follow the DSP's executed-instruction counter, cycles
        // its cycle counter; another value is kept and leaves the counter
        // followed as it was.
        void setClockSource(ClockSource s);
        void setClockSource(DSP* dsp, ClockSource s);
        void setPCTL(uint32_t v);
        uint32_t getPCTL() const { return m_pctl; }
        void setSamplerate(uint32_t hz);
        void setExternalClockFrequency(uint32_t hz);
        void setCyclesPerSample(uint32_t c);
        bool setSpeedPercent(uint32_t p);
        uint32_t getSpeedPercent() const { return m_speedPercent; }
        uint32_t getCyclesPerSample() const { return m_cyclesPerSample; }
        uint64_t getClockFrequency() const { return m_clockFrequency; }
        uint32_t getExternalClockFrequency() const { return m_extal; }
        // A unit's transmit and receive sides are served on every (divider + 1)-th
        // frame sync of this clock instead of every one. A unit not on the
        // clock yet is added (with counters 0); units run in the order they
        // were added.
        void setEsaiDivider(Esxi* e, uint32_t txDivider, uint32_t rxDivider);
        // The frame syncs a side has counted since it was last served: it is
        // served when its count reaches its divider.
        bool setEsaiCounter(const Esxi* e, uint32_t txCounter, uint32_t rxCounter);
        // Both sides as if served by the frame sync just gone.
        bool alignEsaiCounters(const Esxi* e);
        void restartClock();
        // Frame-sync step; returns the distance until it wants to run again, in
        // instructions, or in cycles where the core counts its service in them.
        uint32_t exec();
        // How far the core may skip before the next frame sync or its units'
        // next service, whichever is nearer, in the count the core serves its
        // units by (instructions, or cycles where it counts its service in
        // them: then the name's instructions are cycles).
        uint32_t getRemainingInstructionsForFrameSync() const;

    private:
        void updateCyclesPerSample();
        uint64_t now() const;
        uint32_t instructionsForCycles(uint32_t n);
        // The DSP runs an interrupt or has one waiting.
        bool dspHasInterruptWork() const;

        IPeripherals& m_owner;
        DSP* m_dsp = nullptr;
        ClockSource m_source = ClockSource::Instructions;
        // The counter followed: the cycle counter, else the instruction counter.
        bool m_countsCycles = false;
        uint64_t m_lastSync = 0;
        uint32_t m_cyclesPerSample = 2133;
        uint64_t m_ratioInstructions = 0, m_ratioCycles = 0;
        uint32_t m_instructionsPerCycle = 0x8000;
        uint32_t m_override = 0;
        uint32_t m_samplerate = 0;
        uint32_t m_pctl = 0;
        uint32_t m_extal = 12000000;
        uint64_t m_clockFrequency = 0;
        uint32_t m_speedPercent = 100;
        // Each unit on cache lines of its own: the table is written at every
        // frame sync, and a small allocation of its own would share a line
        // with whatever the allocator put beside it, often another DSP's
        // table, written as often on another core.
        struct alignas(64) EsaiEntry
        {
            Esxi* esxi = nullptr;
            uint32_t txDivider = 0, rxDivider = 0;
            uint32_t txCounter = 0, rxCounter = 0;
            // The receive side's count while its receivers are off (input passes unread by it).
            uint32_t rxOffCounter = 0;
            // When the unit was last found with an interrupt of its own newly waiting.
            uint64_t pendingCheck = 0;
            bool hadPending = false, txDue = false, rxDue = false;
        };
        EsaiEntry* findUnit(const Esxi* e);
        std::vector<EsaiEntry> m_units;
    };

    class Esai : public Esxi
    {
    public:
        // SAISR bits
        static constexpr uint32_t RFS = 0x40, ROE = 0x80, RDF = 0x100, REDF = 0x200, RODF = 0x400, TFS = 0x2000,
                                  TUE = 0x4000, TDE = 0x8000, TEDE = 0x10000, TODE = 0x20000;
        // Interrupt vectors
        static constexpr uint32_t VecRxData = 0x30, VecRxEven = 0x32, VecRxException = 0x34, VecRxLastSlot = 0x36,
                                  VecTxData = 0x38, VecTxEven = 0x3A, VecTxException = 0x3C, VecTxLastSlot = 0x3E;

        // vectorOffset: 0 for the X-page ESAI, 0x40 for the second one in Y (56367).
        // Without a clock (the 56367's ESAI until its partner block gives one) nothing restarts the frame sync.
        Esai(IPeripherals& owner, EsxiClock* clock, uint32_t vectorOffset = 0)
            : m_owner(owner), m_clock(clock), m_vectorOffset(vectorOffset)
        {
            reset();
        }
        Esai(IPeripherals& owner, EsxiClock& clock) : Esai(owner, &clock) {}
        void setClock(EsxiClock& clock) { m_clock = &clock; }
        // Called by the owning block once it has its DSP: the interface takes
        // one entry of the DSP's table of interrupt functions, one that does
        // nothing; functions registered later get the vectors after it.
        void setDSP(DSP* dsp);
        // Register and vector names: the X page ESAI, or with "_1" (vectors "int_ESAI1_") the Y page one.
        void setSymbols(Disassembler& d, uint32_t area) const;

        void reset();
        void execTX() override;
        void execRX() override;
        void execRxOff() override;
        bool hasEnabledTransmitters() const override { return m_tcr & 0x3F; }
        bool hasEnabledReceivers() const override { return m_rcr & 0xF; }
        bool hasPendingInterrupts() const override;

        uint32_t readStatusRegister() const { return m_sr; }
        void writeStatusRegister(uint32_t v) { m_sr = v; }
        uint32_t readControlRegister() const { return m_cr; }
        void writeControlRegister(uint32_t v);
        uint32_t readTCR() const { return m_tcr; }
        void writeTransmitControlRegister(uint32_t v);
        uint32_t readRCR() const { return m_rcr; }
        void writeReceiveControlRegister(uint32_t v);
        uint32_t readTCCR() const { return m_tccr; }
        void writeTransmitClockControlRegister(uint32_t v);
        uint32_t readRCCR() const { return m_rccr; }
        void writeReceiveClockControlRegister(uint32_t v);
        void writeTX(uint32_t i, uint32_t v);
        void writeTSR();
        uint32_t readRX(uint32_t i);
        uint32_t& slotMask(uint32_t i) { return m_slotMasks[i & 3]; }   // TSMA, TSMB, RSMA, RSMB
        // The time-slot masks: bit s of TSMA/RSMA is slot s, bit s of TSMB/RSMB slot 16 + s.
        void writeTSMA(uint32_t v) { m_slotMasks[0] = v; }
        void writeTSMB(uint32_t v) { m_slotMasks[1] = v; }
        void writeRSMA(uint32_t v) { m_slotMasks[2] = v; }
        void writeRSMB(uint32_t v) { m_slotMasks[3] = v; }
        // The words readRX(i) and writeTX(i) touch, for compiled code that
        // does what they do itself: the data register, SAISR, the registers
        // unread (receive) or written (transmit) and RCR or TCR.
        struct Words
        {
            uint32_t* data;
            uint32_t* status;
            uint32_t* pending;
            const uint32_t* control;
        };
        Words receiveWords(uint32_t i) { return {&m_rx[i & 3], &m_sr, &m_rxUnread, &m_rcr}; }
        Words transmitWords(uint32_t i) { return {&m_tx[i % 6], &m_sr, &m_txWritten, &m_tcr}; }
        uint32_t* statusWord() { return &m_sr; }
        uint32_t transmitFrameCounter() const { return m_txFrameCounter; }
        // The clock and control registers field by field, highest first, as
        // "NAME=value" separated by blanks (for debugging; they allocate).
        std::string getTccrAsString() const;
        std::string getRccrAsString() const;
        std::string getTcrAsString() const;
        std::string getRcrAsString() const;
        // Boards that chain DSPs, on the machine's thread while the receivers
        // wait at the start of a frame (isReceiveStarved, nothing in the input
        // ring): the transmitters are put where they would be had their slot
        // 0 gone out with that frame sync, and the clock's dividers restart
        // at it. Where the transmit side stood before depends on how long the
        // DSP ran before its program enabled the interface; after this it
        // follows the received frames alone.
        void alignTransmitToReceive();
        void setDma(Dma* dma, uint32_t rxSource, uint32_t txSource)
        {
            m_dma = dma;
            m_dmaRx = rxSource;
            m_dmaTx = txSource;
        }

    private:
        void inject(uint32_t vector);
        bool slotActive(uint32_t maskA, uint32_t maskB, uint32_t s) const
        {
            return s < 16 ? (maskA >> s) & 1 : (maskB >> (s - 16)) & 1;
        }

        IPeripherals& m_owner;
        EsxiClock* m_clock;
        uint32_t m_vectorOffset = 0;
        uint32_t m_pseudoVector = 0;   // the entry setDSP took
        uint32_t m_sr = 0, m_cr = 0, m_tcr = 0, m_rcr = 0, m_tccr = 0, m_rccr = 0;
        std::array<uint32_t, 6> m_tx{};
        std::array<uint32_t, 4> m_rx{};
        std::array<uint32_t, 4> m_slotMasks{};
        TxFrame m_txFrame;
        RxFrame m_rxFrame;
        uint32_t m_txWritten = 0;
        bool m_tsrWritten = false;
        uint32_t m_rxUnread = 0;
        uint32_t m_txSlot = 0, m_txFrameCounter = 0, m_underrun = 0;
        uint32_t m_rxSlot = 0, m_rxFrameCounter = 0;
        Dma* m_dma = nullptr;
        uint32_t m_dmaRx = 11, m_dmaTx = 12;
    };
}
