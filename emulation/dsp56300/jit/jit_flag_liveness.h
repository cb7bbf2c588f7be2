// The walk that drops a block's flag steps nobody reads, the same on every
// host: the written code as a list of instructions and labels, followed
// backwards from its end through its side paths and loops until the set of
// pending condition-code registers read after each instruction no longer
// changes; then each flag step whose register is not read after it goes.
// What an instruction reads and writes, and where it goes, stays each back
// end's own. Used on the DSP thread while a block is compiled; allocates
// (the list), locks nothing.
#pragma once
#include <asmjit/core.h>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace dsp56k::jit
{
    // Where an instruction goes, to the walk: on, to a label of this code
    // only (Jump) or also on (Branch), back out of the block (Return), or
    // somewhere the walk cannot follow (Unknown: everything is read there).
    enum class FlagFlow : uint8_t { Next, Label, Jump, Branch, Return, Unknown };

    struct FlagFlowTarget
    {
        FlagFlow flow = FlagFlow::Next;
        uint32_t label = ~0u;  // of a Jump or Branch
    };

    // A host instruction that only makes part of the pending flags: its
    // node in the list and the host register it writes (its id).
    struct FlagStep
    {
        asmjit::BaseNode* node;
        uint32_t reg;
    };

    // The back end's part:
    // - flowOf(inst) -> FlagFlowTarget: where an instruction goes (a Jump or
    //   Branch to a label the code does not have or bind counts as Unknown);
    // - useOf(inst) -> Use: what it reads and writes of the registers;
    // - before(live, use, flow) -> the set read before an instruction, from
    //   the set read after it;
    // - unread(step, use, after) -> whether a flag step may go, given its
    //   instruction's use and the set read after it.
    // `everything` is the whole set (read where the walk cannot follow).
    template <typename FlowOf, typename UseOf, typename Before, typename Unread>
    void dropUnreadFlagSteps(asmjit::BaseBuilder& as, std::vector<FlagStep>& flagSteps, uint32_t everything,
                             FlowOf flowOf, UseOf useOf, Before before, Unread unread)
    {
        using namespace asmjit;
        using Use = std::invoke_result_t<UseOf&, const InstNode&>;
        if (flagSteps.empty())
            return;
        struct Step
        {
            const BaseNode* node;
            Use use;
            FlagFlow flow = FlagFlow::Next;
            uint32_t label = 0;
            uint8_t after = 0;  // as read after it
        };
        const uint32_t labels = uint32_t(as.code()->labelCount());
        std::vector<Step> steps;
        std::vector<uint8_t> atLabel(labels, 0), bound(labels, 0);
        for (BaseNode* n = as.firstNode(); n; n = n->next())
        {
            Step st{n, {}};
            if (n->isLabel())
            {
                st.flow = FlagFlow::Label;
                st.label = n->as<LabelNode>()->labelId();
                if (st.label >= labels)
                    continue;
                bound[st.label] = 1;
            }
            else if (n->isInst())
            {
                const InstNode& inst = *n->as<InstNode>();
                const FlagFlowTarget to = flowOf(inst);
                st.flow = to.flow;
                if (to.flow == FlagFlow::Jump || to.flow == FlagFlow::Branch)
                {
                    const bool known = to.label < labels;
                    st.flow = known ? to.flow : FlagFlow::Unknown;
                    st.label = known ? to.label : 0;
                }
                st.use = useOf(inst);
            }
            else
                continue;
            n->setPosition(uint32_t(steps.size()));
            steps.push_back(st);
        }
        // a jump to a label this code does not bind: everything read there
        for (Step& st : steps)
            if ((st.flow == FlagFlow::Jump || st.flow == FlagFlow::Branch) && !bound[st.label])
                st.flow = FlagFlow::Unknown;
        // backwards to a fixed point (the loops)
        for (bool changed = true; changed;)
        {
            changed = false;
            uint32_t live = 0;
            for (size_t k = steps.size(); k-- > 0;)
            {
                Step& st = steps[k];
                switch (st.flow)
                {
                case FlagFlow::Label:
                    if (atLabel[st.label] != live)
                    {
                        atLabel[st.label] = uint8_t(live);
                        changed = true;
                    }
                    continue;
                case FlagFlow::Return: live = 0; break;
                case FlagFlow::Jump: live = atLabel[st.label]; break;
                case FlagFlow::Branch: live |= atLabel[st.label]; break;
                case FlagFlow::Unknown: live = everything; break;
                default: break;
                }
                st.after = uint8_t(live);
                live = before(live, static_cast<const Use&>(st.use), st.flow);
            }
        }
        for (const FlagStep& f : flagSteps)
        {
            const uint32_t k = f.node->position();
            if (k >= steps.size() || steps[k].node != f.node)
                continue;
            if (unread(f, static_cast<const Use&>(steps[k].use), uint32_t(steps[k].after)))
                as.removeNode(f.node);
        }
        flagSteps.clear();
    }
}
