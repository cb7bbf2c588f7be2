// What a block writer tracks while it writes a block, the same on every host:
// which DSP register each pool slot holds and when it was last used, the
// condition codes left pending, the temporaries handed out to the present
// instruction, the instruction and cycle counts not stored yet, and the modes
// already tested. Each back end's BlockEmitter derives from it and adds the
// code it emits; which host register stands behind a slot stays its own.
// Used on the DSP thread while a block is compiled; allocates (snapshot's
// string and the instruction boundaries only), locks nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dsp56300/jit/jit_block.h"
#include "dsp56300/jit/jit_registers.h"

namespace dsp56k::jit
{
    class EmitterState
    {
    public:
        // ---- register pool

        // A new instruction: its temporaries start again, and the pool
        // registers it takes are kept from eviction until the next.
        void newInstruction()
        {
            ++m_stamp;
            m_tmpNext = 0;
        }
        bool cached(uint32_t p) const { return m_pool.slotOf[p] >= 0; }
        void written(uint32_t p) { m_pool.dirty[p] = true; }

        // ---- condition codes

        void endFlags(uint32_t clear, bool c, bool v)
        {
            m_lazy = {true, clear, c, v};
            if ((clear & NoteBits) == NoteBits)
                m_note = {FlagNote::Pending, 0};
        }

        // ---- the note of unread N, U and E (the register file's
        // lastAluResult and ccrDirty, as the interpreter keeps it): a
        // change of the scaling mode by ANDI or ORI on MR works out again
        // those not read since the result that made them, even in a later
        // block or after a call out.
        static constexpr uint32_t NoteBits = (1u << SR_N) | (1u << SR_U) | (1u << SR_E);
        struct FlagNote
        {
            // File: the register file holds it, less the bits in drop;
            // Pending: the pending flags' result, all three unread;
            // Empty: nothing unread (not stored yet)
            enum Where : uint8_t { File, Pending, Empty } where = File;
            uint32_t drop = 0;
        };
        const FlagNote& flagNote() const { return m_note; }
        // An instruction that reads the condition codes (or writes SR):
        // nothing is unread after it.
        void noteRead() { m_note = {FlagNote::Empty, 0}; }
        // Before an instruction sets the flags in clear: N, U or E it
        // leaves unread stay so; where the pending result is the note and
        // the instruction takes it over only in part, the back end stores
        // the rest first (while its result is still in the flags register).
        bool noteKeepsPending(uint32_t clear) const
        {
            return m_note.where == FlagNote::Pending && m_lazy.pending && (clear & NoteBits) != NoteBits;
        }
        void noteTakes(uint32_t clear)
        {
            if (m_note.where == FlagNote::File)
                m_note.drop |= clear & NoteBits;
        }

        // ---- modes known when the block was written

        // What a loop's back edge must find as its head left it (pool and
        // pending flags).
        std::string snapshot() const
        {
            std::string out(reinterpret_cast<const char*>(m_pool.slotOf), sizeof(m_pool.slotOf));
            out.append(reinterpret_cast<const char*>(m_pool.dirty), sizeof(m_pool.dirty));
            out.append(reinterpret_cast<const char*>(m_pool.low), sizeof(m_pool.low));
            out += char(char(m_lazy.pending) + char(m_lazy.c) * 2 + char(m_lazy.v) * 4);
            out.append(reinterpret_cast<const char*>(&m_lazy.clear), sizeof(m_lazy.clear));
            out += char(m_note.where);
            out.append(reinterpret_cast<const char*>(&m_note.drop), sizeof(m_note.drop));
            return out;
        }

        // The scaling and rounding modes change only through the
        // interpreter or a move into SR: once checked, they hold until the
        // next spill or such a move.
        bool modesChecked(bool rounding) const { return m_scalingChecked && (!rounding || m_roundingChecked); }
        // A block of a mode's chain runs only in the mode it was written
        // for: ANDI or ORI on MR and a MOVEC to SR end the block, an
        // instruction run by the interpreter that changed the mode leaves
        // it, a loop going round in it leaves where its mode changed, and
        // the run goes on in the chain of the new mode. Its scaling and
        // rounding need no test until its own code writes SR (an interrupt
        // vector's block, outside the chains, runs in any mode and tests
        // them): the test where one is due is then left out.
        void trustModes() { m_modesKnown = true; }
        bool modesKnown() const { return m_modesKnown; }
        // SR's bits of the mode word (scaling, SC, SA, SM, RM) as the block
        // is written for them, and whether its own code may change the mode
        // (a write of SR's MR or EMR byte or of M0-M7).
        uint32_t modeSr = 0;
        bool changesMode = false;
        // The block's last instruction writes program memory: a loop that
        // would go round inside the block leaves it instead where that
        // write changed a word, so that the next pass runs the new code.
        bool writesProgram = false;
        // SR's mode bit `bit` (SC or SM) where the chain's mode holds at
        // this point of the block: 0 or 1; -1 where it is tested when run
        // (an interrupt vector's block, or after the block's own code
        // wrote SR or MR).
        int modeBit(uint32_t bit) const { return modesKnown() ? int((modeSr >> bit) & 1) : -1; }
        void setModesChecked(bool rounding)
        {
            m_scalingChecked = true;
            m_roundingChecked = m_roundingChecked || rounding;
        }
        // After ANDI or ORI on MR changed S1 or S0: the modes are tested again.
        void forgetModes()
        {
            m_scalingChecked = m_roundingChecked = false;
            m_modesKnown = false;
        }
        // The address modifier of register n, once checked (until the next spill).
        bool modeChecked(uint32_t n) const { return m_modeChecked[n]; }
        void setModeChecked(uint32_t n) { m_modeChecked[n] = true; }

        // The block's state at one point of its code (the register pool,
        // the pending flags, the counts not stored): what a side path
        // written later stores, or what a call out of the middle of an
        // instruction leaves as it was (the callee finds the changed
        // registers, the flags and the counters in the register file).
        struct CallState
        {
            Pool pool;
            LazyFlags lz;
            uint64_t pi = 0, pcyc = 0;
            FlagNote note;
        };
        CallState callState() const { return {m_pool, m_lazy, m_pendingInstructions, m_pendingCycles, m_note}; }
        // The pool and the pending flags as at s again, for a path written
        // after another that changed them (the counts stay).
        void restoreState(const CallState& s)
        {
            m_pool = s.pool;
            m_lazy = s.lz;
            m_note = s.note;
        }
        void restoreNote(const FlagNote& n) { m_note = n; }
        // No flags pending, and nothing kept of the last that were: after
        // they went into SR, or for an instruction that puts the condition
        // codes back as they were before it.
        void dropPendingFlags() { m_lazy = LazyFlags(); }

        // ---- temporaries of one instruction

        uint32_t tmpMark() const { return m_tmpNext; }
        void tmpRelease(uint32_t mark) { m_tmpNext = mark; }

        // A generated instruction and its cycles, for the counters.
        void counted(uint32_t cycles)
        {
            ++m_pendingInstructions;
            m_pendingCycles += cycles;
            ++m_totalInstructions;
            m_totalCycles += cycles;
        }

        // ---- the counts from the block's start at each instruction
        // boundary, where the units may come due inside a pass of a loop
        // going round in the block

        // Before each of the block's instructions (a REP with the one it
        // repeats is one, at pc): the counts so far.
        void instructionBoundary(uint32_t pc)
        {
            m_boundaries.push_back({m_totalInstructions, m_totalCycles, pc, m_countsVary});
            m_at = pc;
        }
        // The instruction just begun adds counts only known when it runs
        // (a REP counted from a register or memory, one handed to the
        // interpreter): no boundary after it is known when written.
        void countsVary()
        {
            m_countsVary = true;
            m_varyOps.push_back(m_boundaries.size() - 1);
        }
        // For a pass from the block's start through the instruction begun
        // last: the count (instructions, or cycles with cycles) at the last
        // boundary inside the pass, 0 when the pass is that instruction
        // alone or a boundary inside is not known when written.
        uint64_t lastBoundaryInPass(bool cycles) const
        {
            const std::vector<PassBoundary> b = boundariesInPass(cycles);
            return b.empty() ? 0 : b.back().count;
        }
        // After an instruction whose counts are known only when run (the
        // boundary after it the index-th): the count from there to the
        // boundary before the next such instruction, or before the
        // block's last.
        uint64_t staticCountAhead(size_t index, bool cycles) const
        {
            size_t to = m_boundaries.size() - 1;
            for (const size_t v : m_varyOps)
                if (v >= index)
                {
                    to = v;
                    break;
                }
            if (index > to)
                return 0;
            const Boundary& a = m_boundaries[index];
            const Boundary& b = m_boundaries[to];
            return cycles ? b.cycles - a.cycles : b.instructions - a.instructions;
        }
        size_t boundaryCount() const { return m_boundaries.size(); }
        // The counts at the boundaries inside such a pass (or the block's
        // run, when called at its end), the first's after the block's first
        // instruction.
        std::vector<PassBoundary> boundariesInPass(bool cycles) const
        {
            std::vector<PassBoundary> out;
            for (size_t i = 1; i < m_boundaries.size() && !m_boundaries[i].vary; ++i)
                out.push_back({cycles ? m_boundaries[i].cycles : m_boundaries[i].instructions, m_boundaries[i].pc});
            return out;
        }

        // Set when the block cannot be written as planned (it is then
        // written again, all interpreted); the first cause and the address
        // of the instruction being written then.
        bool failed = false;
        const char* failReason = nullptr;
        uint32_t failedAt = 0;
        void fail(const char* why)
        {
            if (!failed)
            {
                failReason = why;
                failedAt = m_at;
            }
            failed = true;
        }

    protected:
        // The pool slot (of the first slots) holding p; when p is not in
        // the pool, a slot is chosen, its register handed to evict, and p
        // handed to load with the slot. -1, the block failed, when every
        // slot holds a register of the present instruction.
        template <typename Evict, typename Load> int useSlot(uint32_t p, uint32_t slots, Evict&& evict, Load&& load)
        {
            int s = m_pool.slotOf[p];
            if (s < 0)
            {
                s = m_pool.choose(slots, m_stamp, m_lazy.pending);
                if (s < 0)
                {
                    fail("every pool slot is held by the instruction");
                    return -1;
                }
                if (m_pool.owner[s] >= 0)
                    evict(uint32_t(m_pool.owner[s]));
                m_pool.assign(p, s);
                load(uint32_t(s));
            }
            m_pool.stamp[p] = m_stamp;
            return s;
        }

        // After a spill: the pool empty, every mode to be tested again.
        void forgetPool()
        {
            m_pool = Pool();
            for (auto& c : m_modeChecked)
                c = false;
            m_scalingChecked = m_roundingChecked = false;
        }

        // SR written whole: the pending flags are gone and the scaling and
        // rounding modes are tested again.
        void forgetSr()
        {
            m_lazy.pending = false;
            noteRead();
            m_scalingChecked = m_roundingChecked = false;
            m_modesKnown = false;
        }

        // The counts not stored yet, which are then taken as stored.
        void takeCounts(uint64_t& instructions, uint64_t& cycles)
        {
            instructions = m_pendingInstructions;
            cycles = m_pendingCycles;
            m_pendingInstructions = m_pendingCycles = 0;
        }

        uint64_t m_pendingInstructions = 0;
        uint64_t m_pendingCycles = 0;
        struct Boundary
        {
            uint64_t instructions, cycles;
            uint32_t pc;
            bool vary;  // an instruction before it adds counts known only when run
        };
        std::vector<Boundary> m_boundaries;
        uint32_t m_at = 0;  // the instruction being written
        std::vector<size_t> m_varyOps;  // the indices of the instructions whose counts vary
        uint64_t m_totalInstructions = 0;
        uint64_t m_totalCycles = 0;
        bool m_countsVary = false;
        Pool m_pool;
        LazyFlags m_lazy;
        FlagNote m_note;
        bool m_modeChecked[8]{};
        bool m_scalingChecked = false;
        bool m_roundingChecked = false;
        bool m_modesKnown = false;
        uint32_t m_stamp = 1;
        uint32_t m_tmpNext = 0;
    };

    // A NOP before and after the code of one instruction, when the back
    // end's block emitter asks for markers.
    template <class Emitter>
    struct NopMarkers
    {
        Emitter& e;
        explicit NopMarkers(Emitter& emitter) : e(emitter)
        {
            if (e.nopMarkers)
                e.as.nop();
        }
        ~NopMarkers()
        {
            if (e.nopMarkers)
                e.as.nop();
        }
        NopMarkers(const NopMarkers&) = delete;
        NopMarkers& operator=(const NopMarkers&) = delete;
    };
}
