// The running state of a Virus track. The emulated machine runs on a thread
// of its own: the audio thread hands it the block's preset choice, edits and
// notes through a ring, wakes it, and takes its sound from another ring.
// Live, the sound comes one block after it was asked for (the machine's own
// latency aside), so that a late wake of the machine's threads on a busy
// computer costs no sound; the audio thread never locks or allocates, waits
// for the machine on a futex for at most half a block more, and plays
// silence for the frames not made by then (a machine that cannot keep up,
// or one that stopped). An offline render (no output callback behind the
// block) takes the block's own frames, waiting as long as the machine makes
// progress, so that nothing is lost or shifted, and gives up after a stall
// of STALL_MS milliseconds.
//
// Built off the audio thread (`make_state` boots the machine and starts its
// thread); `process` on the audio thread; dropped off it (stops the thread,
// waiting for it a bounded time).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "instruments/common/inst_state.hpp"
#include "kestrin/record.hpp"

namespace kestrin {

// How long an offline render waits for a machine that makes no frame at all.
inline constexpr int STALL_MS = 2000;
// How long dropping a state waits for the machine's thread to end once told
// to stop; a machine still busy then (hung inside its own processing) is left
// to its thread, which frees it if it ever returns.
inline constexpr int STOP_MS = 500;

// The machine's functions a state calls: the Virus's own (`virus_machine`),
// or a stand-in's in tests. `destroy` frees a machine `process` has returned
// from for good.
struct MachineOps {
    void (*destroy)(void* engine);
    int (*select)(void* engine, int bank, int program);
    void (*midi)(void* engine, int status, int d1, int d2, std::uint32_t offset);
    void (*process)(void* engine, float* left, float* right, std::uint32_t frames, int playing, float bpm, double ppq);
};
const MachineOps& virus_machine();

class KestrinState final : public instrument::InstState {
public:
    KestrinState(const KestrinParams& params, std::uint32_t sample_rate);
    // Runs a machine made elsewhere through `ops` (null: none, silence); the
    // state owns it.
    KestrinState(const MachineOps& ops, void* engine, std::uint32_t sample_rate);
    // Tells the machine's thread to stop, wakes it, and waits for it at most
    // STOP_MS; a thread still inside the machine then is detached, keeping
    // the machine and the rings it writes alive for it.
    ~KestrinState() override;
    KestrinState(const KestrinState&) = delete;
    KestrinState& operator=(const KestrinState&) = delete;

    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;
    Kind kind() const override { return Kind::Synth; }
    bool running() const { return m_->engine != nullptr; }
    // Keeps the machine's thread from making frames while set, as a machine
    // that has stopped; any thread.
    void hold(bool on);

private:
    struct Cmd {
        std::uint64_t frame = 0;  // in the requests' time
        bool select = false;
        std::uint8_t status = 0, d1 = 0, d2 = 0;
        std::uint32_t bank = 0, program = 0;
    };
    static constexpr std::size_t CMDS = 4096;
    static constexpr std::size_t RING = 16384;

    // What the machine's thread touches, shared by the state and the thread
    // so that a thread outliving the state (detached) still has it; the last
    // owner frees the machine.
    struct Machine {
        MachineOps ops{};
        void* engine = nullptr;
        std::atomic<bool> stop{false};
        // Set by the thread as it leaves; its futex word for the state's wait.
        std::atomic<std::uint32_t> ended{0};
        // Commands, audio thread to machine.
        std::array<Cmd, CMDS> cmds{};
        std::atomic<std::uint64_t> cmd_head{0}, cmd_tail{0};
        // Frames asked for by the audio thread, frames made; each side bumps its
        // futex word after a change of its count, and the other waits on it.
        // Frames made appear `lead` frames later (set by the first block,
        // before the machine is first asked for frames; fixed from then on).
        std::atomic<std::uint64_t> requested{0}, produced{0};
        std::uint64_t lead = 0;
        std::atomic<std::uint32_t> asked_word{0}, made_word{0};
        std::atomic<bool> held{false};
        std::vector<float> ring_l, ring_r;
        std::atomic<float> tempo{120.0f};
        ~Machine();
        void run();
    };

    void start(const MachineOps& ops, void* engine);
    void push(const Cmd& c);
    void midi(std::uint64_t frame, std::uint8_t s, std::uint8_t d1, std::uint8_t d2);
    void send_event(const midi::Ev& e, std::uint64_t frame);
    void wait_for(std::uint64_t frames, std::size_t n);

    double rate_;  // frames a second, for the live wait's bound
    std::shared_ptr<Machine> m_ = std::make_shared<Machine>();
    std::thread worker_;
    std::uint64_t consumed_ = 0;

    // Audio thread.
    std::string last_user_;
    std::array<bool, 128> held_{};
    std::uint64_t last_edits_ = 0;
    std::array<std::uint16_t, 128> last_values_{};
    bool selected_ = false;
    std::uint32_t sel_bank_ = 0, sel_program_ = 0;
};

// The Kestrin kind's running state: a machine when the record reads and its
// ROM is usable, silence otherwise.
std::unique_ptr<instrument::InstState> make_state(const instrument::Instrument& record, std::uint32_t sample_rate);
// Installs `make_state` as the Kestrin kind's factory (once, at start).
void install();

}  // namespace kestrin
