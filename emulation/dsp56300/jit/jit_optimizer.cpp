#include "dsp56300/jit/jit_optimizer.h"

#include <array>
#include <bitset>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include <asmjit/arm/a64utils.h>

namespace dsp56k
{
    namespace
    {
        using namespace asmjit;
        using Inst = a64::Inst;

        bool isOneOf(uint32_t id, std::initializer_list<uint32_t> ids)
        {
            for (const uint32_t i : ids)
                if (i == id)
                    return true;
            return false;
        }

        bool hasLabelOperand(const InstNode* node)
        {
            for (uint32_t i = 0; i < node->opCount(); ++i)
                if (node->op(i).isLabel())
                    return true;
            return false;
        }

        bool hasMemOperand(const InstNode* node)
        {
            for (uint32_t i = 0; i < node->opCount(); ++i)
                if (node->op(i).isMem())
                    return true;
            return false;
        }

        bool isGp(const Operand_& op) { return op.isReg() && op.as<BaseReg>().group() == RegGroup::kGp; }
        bool isVec(const Operand_& op) { return op.isReg() && op.as<BaseReg>().group() == RegGroup::kVec; }
        bool is32(const Operand_& op) { return op.as<BaseReg>().size() == 4; }

        // A value one mov can load: one 16-bit piece set (or clear, inverted)
        // or a logical immediate.
        bool movEncodable(uint64_t v, bool wide)
        {
            const uint32_t pieces = wide ? 4 : 2;
            const uint64_t mask = wide ? ~uint64_t(0) : 0xFFFFFFFFull;
            auto onePiece = [&](uint64_t x) {
                uint32_t set = 0;
                for (uint32_t i = 0; i < pieces; ++i)
                    set += ((x >> (16 * i)) & 0xFFFF) != 0;
                return set <= 1;
            };
            v &= mask;
            return onePiece(v) || onePiece(~v & mask) || a64::Utils::isLogicalImm(v, wide ? 64 : 32);
        }

        // Values known in general registers 0 to 30.
        struct Known
        {
            std::array<uint64_t, JitOptimizer::SlotCount> value{};
            std::bitset<JitOptimizer::SlotCount> known;

            void intersect(const Known& o)
            {
                for (uint32_t i = 0; i < JitOptimizer::SlotCount; ++i)
                    if (known[i] && (!o.known[i] || o.value[i] != value[i]))
                        known.reset(i);
            }
            bool get(const Operand_& op, uint64_t& v) const
            {
                if (!isGp(op) || op.id() >= 31 || !known[op.id()])
                    return false;
                v = JitOptimizer::maskToRegSize(op, value[op.id()]);
                return true;
            }
            void set(const Operand_& op, uint64_t v)
            {
                value[op.id()] = JitOptimizer::maskToRegSize(op, v);
                known.set(op.id());
            }
            void forget(const Operand_& op)
            {
                bool valid;
                const uint32_t slot = JitOptimizer::regIndex(op, valid);
                if (valid)
                    known.reset(slot);
            }
        };

        void toMov(InstNode* node, const Operand_& d, uint64_t value)
        {
            node->setId(Inst::kIdMov);
            node->setOp(0, d);
            node->setOp(1, Imm(int64_t(value)));
            for (uint32_t i = 2; i < node->opCount(); ++i)
                node->resetOp(i);
            node->setOpCount(2);
        }

        void toMovReg(InstNode* node, const BaseReg& d, const BaseReg& s)
        {
            node->setId(Inst::kIdMov);
            node->setOp(0, d);
            node->setOp(1, s);
            for (uint32_t i = 2; i < node->opCount(); ++i)
                node->resetOp(i);
            node->setOpCount(2);
        }

        // The result of a two-source instruction at the destination's width.
        bool evaluate(uint32_t id, const Operand_& d, uint64_t a, uint64_t b, uint64_t& r)
        {
            const bool narrow = is32(d);
            const uint32_t bits = narrow ? 32 : 64;
            a = JitOptimizer::maskToRegSize(d, a);
            b = JitOptimizer::maskToRegSize(d, b);
            const uint32_t sh = uint32_t(b & (bits - 1));
            switch (id)
            {
            case Inst::kIdAdd: r = a + b; break;
            case Inst::kIdSub: r = a - b; break;
            case Inst::kIdAnd: r = a & b; break;
            case Inst::kIdOrr: r = a | b; break;
            case Inst::kIdEor: r = a ^ b; break;
            case Inst::kIdLsl: r = a << sh; break;
            case Inst::kIdLsr: r = a >> sh; break;
            case Inst::kIdAsr: r = narrow ? uint64_t(uint32_t(int32_t(uint32_t(a)) >> sh)) : uint64_t(int64_t(a) >> sh); break;
            default: return false;
            }
            r = JitOptimizer::maskToRegSize(d, r);
            return true;
        }
    }

    uint32_t JitOptimizer::regIndex(RegGroup group, uint32_t id)
    {
        if (group == RegGroup::kGp)
            return std::min<uint32_t>(id, 31);
        if (group == RegGroup::kVec)
            return std::min<uint32_t>(id, 31) + 32;
        return 64;
    }

    uint32_t JitOptimizer::regIndex(const Operand_& op, bool& valid)
    {
        valid = op.isReg() && op.id() < 255 && (isGp(op) || isVec(op));
        return op.isReg() ? regIndex(op.as<BaseReg>().group(), op.id()) : 64;
    }

    bool JitOptimizer::isControlFlow(const InstNode* node)
    {
        return hasLabelOperand(node) ||
            isOneOf(node->baseInst().realId(), {Inst::kIdB, Inst::kIdBl, Inst::kIdBlr, Inst::kIdBr, Inst::kIdCbz, Inst::kIdCbnz, Inst::kIdTbz,
                                    Inst::kIdTbnz, Inst::kIdRet});
    }

    bool JitOptimizer::readsFlags(const InstNode* node, const InstRWInfo& info)
    {
        // The carry-reading arithmetic too, which the tables may not report.
        return info.readFlags() != CpuRWFlags::kNone ||
            isOneOf(node->baseInst().realId(), {Inst::kIdCcmn, Inst::kIdCcmp, Inst::kIdCinc, Inst::kIdCinv, Inst::kIdCneg, Inst::kIdCsel, Inst::kIdCset,
                                    Inst::kIdCsetm, Inst::kIdCsinc, Inst::kIdCsinv, Inst::kIdCsneg, Inst::kIdAdc, Inst::kIdAdcs,
                                    Inst::kIdSbc, Inst::kIdSbcs, Inst::kIdNgc, Inst::kIdNgcs});
    }

    bool JitOptimizer::writesFlags(const InstNode* node, const InstRWInfo& info)
    {
        return info.writeFlags() != CpuRWFlags::kNone ||
            isOneOf(node->baseInst().realId(), {Inst::kIdAdds, Inst::kIdAdcs, Inst::kIdAnds, Inst::kIdBics, Inst::kIdCmn, Inst::kIdCmp, Inst::kIdCcmn,
                                    Inst::kIdCcmp, Inst::kIdSbcs, Inst::kIdSubs, Inst::kIdTst, Inst::kIdNgcs});
    }

    bool JitOptimizer::isSideEffectFree(const InstNode* node)
    {
        return !hasMemOperand(node) && !hasLabelOperand(node) &&
            !isOneOf(node->baseInst().realId(), {Inst::kIdBl, Inst::kIdBlr, Inst::kIdB, Inst::kIdBr, Inst::kIdBrk, Inst::kIdCbz, Inst::kIdCbnz,
                                     Inst::kIdTbz, Inst::kIdTbnz, Inst::kIdRet, Inst::kIdLdp, Inst::kIdStp, Inst::kIdSvc});
    }

    uint64_t JitOptimizer::maskToRegSize(const Operand_& op, uint64_t value)
    {
        return op.isReg() && op.as<BaseReg>().size() == 4 ? value & 0xFFFFFFFFull : value;
    }

    bool JitOptimizer::query(const InstNode* node, InstRWInfo& info) const
    {
        return InstAPI::queryRWInfo(m_builder.arch(), node->baseInst(), node->operands(), node->opCount(), &info) == kErrorOk;
    }

    uint32_t JitOptimizer::optimize()
    {
        uint32_t total = 0;
        for (int round = 0; round < 16; ++round)
        {
            uint32_t changes = constantFolding();
            changes += spillCopyPropagation();
            changes += deadCodeElimination();
            total += changes;
            if (!changes)
                break;
        }
        return total;
    }

    bool JitOptimizer::areFlagsLive(const BaseNode* node) const
    {
        for (const BaseNode* n = node->next(); n; n = n->next())
        {
            if (!n->isInst())
                continue;
            const InstNode* inst = n->as<InstNode>();
            InstRWInfo info;
            if (!query(inst, info) || isControlFlow(inst) || readsFlags(inst, info))
                return true;
            if (writesFlags(inst, info))
                return false;
        }
        return true;
    }

    namespace
    {
        // Labels reached from further down (loops): nothing is known there.
        std::unordered_set<uint32_t> labelsReachedFromBelow(JitEmitter& builder)
        {
            std::unordered_set<uint32_t> unknownAt;
            std::unordered_set<uint32_t> bound;
            for (BaseNode* n = builder.firstNode(); n; n = n->next())
            {
                if (n->isLabel())
                    bound.insert(n->as<LabelNode>()->labelId());
                else if (n->isInst())
                {
                    const InstNode* inst = n->as<InstNode>();
                    for (uint32_t i = 0; i < inst->opCount(); ++i)
                        if (inst->op(i).isLabel() && bound.count(inst->op(i).id()))
                            unknownAt.insert(inst->op(i).id());
                }
            }
            return unknownAt;
        }

        // The states waiting at labels further down, and the labels that did
        // not fit the list.
        struct PendingStates
        {
            static constexpr size_t MaxPending = 32;
            std::vector<std::pair<uint32_t, Known>> pending;
            std::unordered_set<uint32_t> unknownAt;

            // The state at a label: what every way in agrees on.
            void arrive(uint32_t id, Known& state)
            {
                for (size_t i = 0; i < pending.size(); ++i)
                    if (pending[i].first == id)
                    {
                        state.intersect(pending[i].second);
                        pending.erase(pending.begin() + ptrdiff_t(i));
                        break;
                    }
                if (unknownAt.count(id))
                    state.known.reset();
            }

            // A branch to the label carries the state there.
            void branch(uint32_t target, const Known& state)
            {
                bool found = false;
                for (auto& [l, s] : pending)
                    if (l == target)
                    {
                        s.intersect(state);
                        found = true;
                    }
                if (!found)
                {
                    if (pending.size() < MaxPending)
                        pending.emplace_back(target, state);
                    else
                        unknownAt.insert(target);
                }
            }
        };

        // Whatever the instruction writes, base registers it moves included,
        // is unknown after it.
        void forgetWritten(Known& state, const InstNode* inst, const InstRWInfo& info)
        {
            for (uint32_t i = 0; i < inst->opCount(); ++i)
            {
                const Operand_& op = inst->op(i);
                if (op.isReg() && (i >= info.opCount() || info.operand(i).isWrite()))
                    state.forget(op);
                else if (op.isMem())
                {
                    const auto& m = op.as<a64::Mem>();
                    if ((m.isPreIndex() || m.isPostIndex()) && m.hasBaseReg())
                        state.forget(m.baseReg());
                }
            }
        }

        // MOV, NEG, MVN and the two-source operations of known values:
        // records the result, and rewrites the instruction into a move of it
        // where one encodes. False when the instruction is none of these or
        // a source is unknown.
        bool foldKnown(InstNode* inst, bool liveFlagsWritten, Known& state, uint32_t& changes)
        {
            const uint32_t id = inst->baseInst().realId();
            const uint32_t count = inst->opCount();
            const Operand_& d = inst->op(0);
            const bool gpDest = count >= 1 && isGp(d) && d.id() < 31;
            uint64_t a = 0, b = 0;

            if ((id == Inst::kIdMov || id == Inst::kIdMovz) && count == 2 && gpDest && !liveFlagsWritten)
            {
                const Operand_& s = inst->op(1);
                if (s.isImm())
                {
                    state.set(d, s.as<Imm>().valueAs<uint64_t>());
                    return true;
                }
                if (id == Inst::kIdMov && state.get(s, a))
                {
                    if (movEncodable(a, !is32(d)))
                    {
                        toMov(inst, d, a);
                        ++changes;
                    }
                    state.set(d, a);
                    return true;
                }
                state.forget(d);
                return true;
            }
            if ((id == Inst::kIdNeg || id == Inst::kIdMvn) && count == 2 && gpDest && isGp(inst->op(1)) && !liveFlagsWritten)
            {
                if (state.get(inst->op(1), a))
                {
                    const uint64_t r = JitOptimizer::maskToRegSize(d, id == Inst::kIdNeg ? uint64_t(0) - a : ~a);
                    if (movEncodable(r, !is32(d)))
                    {
                        toMov(inst, d, r);
                        ++changes;
                    }
                    state.set(d, r);
                }
                else
                    state.forget(d);
                return true;
            }
            if (isOneOf(id, {Inst::kIdAdd, Inst::kIdSub, Inst::kIdAnd, Inst::kIdOrr, Inst::kIdEor, Inst::kIdLsl, Inst::kIdLsr, Inst::kIdAsr}) &&
                count == 3 && gpDest && !liveFlagsWritten && state.get(inst->op(1), a))
            {
                const Operand_& s = inst->op(2);
                bool second = false;
                if (s.isImm())
                {
                    b = s.as<Imm>().valueAs<uint64_t>();
                    second = true;
                }
                else
                    second = state.get(s, b);
                uint64_t r;
                if (second && evaluate(id, d, a, b, r))
                {
                    if (movEncodable(r, !is32(d)))
                    {
                        toMov(inst, d, r);
                        ++changes;
                    }
                    state.set(d, r);
                    return true;
                }
            }
            return false;
        }
    }

    uint32_t JitOptimizer::constantFolding()
    {
        PendingStates labels;
        labels.unknownAt = labelsReachedFromBelow(m_builder);
        Known state;
        uint32_t changes = 0;

        for (BaseNode* n = m_builder.firstNode(); n; n = n->next())
        {
            if (n->isLabel())
            {
                labels.arrive(n->as<LabelNode>()->labelId(), state);
                continue;
            }
            if (!n->isInst())
                continue;
            InstNode* inst = n->as<InstNode>();
            InstRWInfo info;
            if (!query(inst, info))
            {
                // Whatever it writes is unknown.
                state.known.reset();
                continue;
            }

            if (isControlFlow(inst))
            {
                bool label = false;
                for (uint32_t i = 0; i < inst->opCount(); ++i)
                    if (inst->op(i).isLabel())
                    {
                        label = true;
                        labels.branch(inst->op(i).id(), state);
                    }
                // A call leaves the registers it may change unknown.
                if (!label || inst->baseInst().realId() == Inst::kIdBl)
                    state.known.reset();
                else
                    forgetWritten(state, inst, info);
                continue;
            }

            const bool liveFlagsWritten = writesFlags(inst, info) && areFlagsLive(n);
            if (!foldKnown(inst, liveFlagsWritten, state, changes))
                forgetWritten(state, inst, info);
        }
        return changes;
    }

    uint32_t JitOptimizer::spillCopyPropagation()
    {
        struct Copy
        {
            int32_t gp = -1;
            bool wide = false;
        };
        std::array<Copy, 32> copies{};
        auto forgetAll = [&]() { copies.fill(Copy{}); };
        uint32_t changes = 0;

        for (BaseNode *n = m_builder.firstNode(), *next = nullptr; n; n = next)
        {
            next = n->next();
            if (n->isLabel())
            {
                forgetAll();
                continue;
            }
            if (!n->isInst())
                continue;
            InstNode* inst = n->as<InstNode>();
            InstRWInfo info;
            if (!query(inst, info) || isControlFlow(inst))
            {
                forgetAll();
                continue;
            }
            if (inst->baseInst().realId() == Inst::kIdFmov_v && inst->opCount() == 2 && inst->op(0).isReg() && inst->op(1).isReg() &&
                inst->op(0).id() <= 31 && inst->op(1).id() <= 31)
            {
                const Operand_& d = inst->op(0);
                const Operand_& s = inst->op(1);
                if (isVec(d) && isGp(s))
                {
                    copies[d.id()] = {int32_t(s.id()), d.as<BaseReg>().size() == 8};
                    continue;
                }
                if (isGp(d) && isVec(s) && copies[s.id()].gp >= 0)
                {
                    const Copy c = copies[s.id()];
                    ++changes;
                    if (c.wide && !is32(d))
                    {
                        if (d.id() == uint32_t(c.gp))
                        {
                            m_builder.removeNode(n);
                            continue;
                        }
                        toMovReg(inst, a64::GpX(d.id()), a64::GpX(uint32_t(c.gp)));
                    }
                    else
                        toMovReg(inst, a64::GpW(d.id()), a64::GpW(uint32_t(c.gp)));
                }
            }
            for (uint32_t i = 0; i < inst->opCount(); ++i)
            {
                const Operand_& op = inst->op(i);
                if (isVec(op) && op.id() <= 31)
                    copies[op.id()] = Copy{};
                else if (isGp(op))
                    for (auto& c : copies)
                        if (c.gp == int32_t(op.id()))
                            c = Copy{};
            }
        }
        return changes;
    }

    uint32_t JitOptimizer::deadCodeElimination()
    {
        std::bitset<SlotCount> live;
        live.set();
        bool flagsLive = true;
        uint32_t changes = 0;

        auto markAll = [&]() {
            live.set();
            flagsLive = true;
        };
        auto markMem = [&](const Operand_& op) {
            const auto& m = op.as<a64::Mem>();
            if (m.hasBaseReg())
                live.set(regIndex(m.baseReg().group(), m.baseId()));
            if (m.hasIndexReg())
                live.set(regIndex(m.indexReg().group(), m.indexId()));
        };

        for (BaseNode *n = m_builder.lastNode(), *prev = nullptr; n; n = prev)
        {
            prev = n->prev();
            if (!n->isInst())
                continue;
            InstNode* inst = n->as<InstNode>();
            InstRWInfo info;
            // What the tables cannot describe may read anything.
            if (!query(inst, info) || isControlFlow(inst))
            {
                markAll();
                continue;
            }
            const uint32_t count = inst->opCount();
            const bool flagWriter = writesFlags(inst, info);
            if (isSideEffectFree(inst))
            {
                bool writes = false, used = flagWriter && flagsLive;
                for (uint32_t i = 0; i < count && i < info.opCount(); ++i)
                {
                    const Operand_& op = inst->op(i);
                    if (!op.isReg() || !info.operand(i).isWrite())
                        continue;
                    writes = true;
                    bool valid;
                    const uint32_t slot = regIndex(op, valid);
                    // The stack pointer and registers outside the slots stay.
                    if (!valid || slot == 31 || slot == 64 || live[slot])
                        used = true;
                }
                if (writes && !used)
                {
                    m_builder.removeNode(n);
                    ++changes;
                    continue;
                }
                for (uint32_t i = 0; i < count; ++i)
                {
                    const Operand_& op = inst->op(i);
                    bool valid;
                    const uint32_t slot = regIndex(op, valid);
                    if (op.isMem())
                        markMem(op);
                    else if (op.isReg() && i < info.opCount() && info.operand(i).isWriteOnly() && valid)
                        live.reset(slot);
                }
                for (uint32_t i = 0; i < count; ++i)
                {
                    const Operand_& op = inst->op(i);
                    bool valid;
                    const uint32_t slot = regIndex(op, valid);
                    if (op.isReg() && (i >= info.opCount() || info.operand(i).isRead()))
                        live.set(slot);
                }
                if (flagWriter)
                    flagsLive = false;
            }
            else
            {
                for (uint32_t i = 0; i < count; ++i)
                {
                    const Operand_& op = inst->op(i);
                    bool valid;
                    if (op.isReg())
                        live.set(regIndex(op, valid));
                    else if (op.isMem())
                        markMem(op);
                }
            }
            if (readsFlags(inst, info))
                flagsLive = true;
        }
        return changes;
    }
}
