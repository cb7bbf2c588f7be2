// Structured forward code for the block writers of both hosts, over a block
// writer e (its builder e.as and its pool of cached DSP registers):
// SkipLabel, a forward label bound where the guard ends, and If, a
// conditional with a true and an optional false path that leaves the
// register cache and the condition codes alike on both where they join.
// Used on the DSP thread while a block is compiled; If allocates only the
// snapshot of the register cache its WhereChanged form compares; locks
// nothing.
#pragma once
#include <asmjit/core.h>

namespace dsp56k
{
    // A label made at construction and bound at the builder's position when
    // the guard goes out of scope: a jump to it skips the code between.
    template <typename E> class SkipLabel
    {
    public:
        explicit SkipLabel(E& e) : m_e(e), m_label(e.as.newLabel()) {}
        ~SkipLabel() { m_e.as.bind(m_label); }
        SkipLabel(const SkipLabel&) = delete;
        SkipLabel& operator=(const SkipLabel&) = delete;

        const asmjit::Label& label() const { return m_label; }
        operator const asmjit::Label&() const { return m_label; }

    private:
        E& m_e;
        asmjit::Label m_label;
    };

    // How an If leaves the cached DSP registers on its paths.
    enum class IfRelease
    {
        // as each path leaves them (the paths keep them alike themselves)
        None,
        // written back and freed before the branch and at the end of each
        // path
        Always,
        // kept across the branch; where the true path left the cache
        // otherwise than the branch found it, the true path stores it, and
        // the false path takes the cache as the branch found it and stores
        // it too, so that the paths join alike (the cache is kept where
        // the true path leaves it as it found it; only the true path's end
        // is compared, so a false path must leave the cache as it found
        // it: a path that may load, store or write a pool register goes
        // first, or the writer joins the two itself)
        WhereChanged,
    };

    // if (condition) truePath else falsePath, emitted at once at
    // construction: jumpIfFalse(label) writes the host's branch to label
    // where the condition does not hold; truePath() and falsePath() write
    // the paths. With updateCcr, the condition codes still pending are put
    // into SR before the branch and after each path.
    template <typename E> class If
    {
    public:
        template <typename JumpIfFalse, typename TruePath, typename FalsePath>
        If(E& e, JumpIfFalse jumpIfFalse, TruePath truePath, FalsePath falsePath, bool hasFalsePath, bool updateCcr,
           IfRelease release)
        {
            auto settle = [&] {
                if (updateCcr)
                    e.materialize();
                if (release == IfRelease::Always)
                    e.spill();
            };
            settle();
            const auto before = release == IfRelease::WhereChanged ? e.snapshot() : decltype(e.snapshot()){};
            const auto state = e.callState();
            const asmjit::Label otherwise = e.as.newLabel();
            jumpIfFalse(otherwise);
            truePath();
            settle();
            const bool changed = release == IfRelease::WhereChanged && e.snapshot() != before;
            if (changed)
                e.spill();
            if (hasFalsePath || changed)
            {
                const asmjit::Label end = e.as.newLabel();
                e.jump(end);
                e.as.bind(otherwise);
                if (changed)
                    e.restoreState(state);
                if (hasFalsePath)
                {
                    falsePath();
                    settle();
                }
                if (changed)
                    e.spill();
                e.as.bind(end);
            }
            else
                e.as.bind(otherwise);
        }
        If(const If&) = delete;
        If& operator=(const If&) = delete;
    };

    // An If without a false path.
    template <typename E, typename JumpIfFalse, typename TruePath>
    void ifThen(E& e, JumpIfFalse jumpIfFalse, TruePath truePath, bool updateCcr, IfRelease release)
    {
        If<E>(e, jumpIfFalse, truePath, [] {}, false, updateCcr, release);
    }

    // A branch that leaves the block either way: taken writes where it goes,
    // else the PC goes on at next; then the counts and a loop's end at the
    // block's exit (after the instruction at pc, len words long).
    template <typename E, typename JumpIfFalse, typename TakenPath>
    void takenOrNext(E& e, JumpIfFalse jumpIfFalse, TakenPath taken, uint32_t pc, uint32_t len, uint32_t next)
    {
        If<E>(e, jumpIfFalse, taken, [&] { e.storePc(next); }, true, false, IfRelease::None);
        e.flushCounters();
        e.loopEndAtExit(pc, len, false);
    }
}
