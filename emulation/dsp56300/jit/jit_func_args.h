// The parallel move of call arguments into their registers, shared by both
// back ends: every source is read before its register is overwritten.
// A pure function of its arguments (it emits through the callbacks it is
// given); any thread.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace dsp56k::jit
{
    // Moves sources[i] into targets[i] for every i as one parallel move.
    // move(i, target, source) emits one move (it is called for a target
    // that is its own source too, so that an argument set from elsewhere,
    // such as the DSP object's address, is set); registers compare by
    // id(). Each index is moved once its target is no pending index's
    // source. A cycle (each pending target another's source) is broken by
    // saveToScratch(source) of one pending index, whose target is later set
    // by moveFromScratch(i, target); without those two a cycle is left
    // unmoved and false is returned.
    template <typename Reg>
    bool assignFuncArgs(const std::vector<Reg>& targets, const std::vector<Reg>& sources,
                        const std::function<void(uint32_t, const Reg&, const Reg&)>& move,
                        const std::function<void(const Reg&)>& saveToScratch = nullptr,
                        const std::function<void(uint32_t, const Reg&)>& moveFromScratch = nullptr)
    {
        const size_t n = std::min(targets.size(), sources.size());
        std::vector<bool> pending(n, true), fromScratch(n, false);
        size_t left = n;
        auto isPendingSource = [&](const Reg& r, size_t except) {
            for (size_t j = 0; j < n; ++j)
                if (pending[j] && j != except && !fromScratch[j] && sources[j].id() == r.id())
                    return true;
            return false;
        };
        while (left)
        {
            bool dropped = false;
            for (size_t i = 0; i < n; ++i)
            {
                if (!pending[i] || isPendingSource(targets[i], i))
                    continue;
                if (fromScratch[i])
                    moveFromScratch(uint32_t(i), targets[i]);
                else
                    move(uint32_t(i), targets[i], sources[i]);
                pending[i] = false;
                --left;
                dropped = true;
            }
            if (dropped)
                continue;
            // every pending target is still to be read: a cycle, opened
            // by parking one source in the scratch register
            if (!saveToScratch || !moveFromScratch)
                return false;
            for (size_t i = 0; i < n; ++i)
                if (pending[i] && !fromScratch[i])
                {
                    saveToScratch(sources[i]);
                    fromScratch[i] = true;
                    break;
                }
        }
        return true;
    }
}
