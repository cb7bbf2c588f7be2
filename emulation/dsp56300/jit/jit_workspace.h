// The workspaces blocks are written in: an AsmJit code holder with the host's
// instruction builder attached, kept in a pool and reused from one block to
// the next (reset between them), so that compiling a block in steady state
// builds none and the holder's and the builder's arenas keep their memory.
// Used on the DSP thread only (where blocks are compiled); locks nothing.
#pragma once
#include <asmjit/core.h>

#include <cstddef>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <asmjit/x86.h>
#else
#include "dsp56300/jit/jit_emitter.h"
#endif

namespace dsp56k::jit
{
#if defined(__x86_64__)
    using HostBuilder = asmjit::x86::Builder;
#else
    using HostBuilder = JitEmitter;
#endif

    // One workspace: the code holder and the builder that writes into it.
    struct Workspace
    {
        asmjit::CodeHolder code;
        HostBuilder as;

        // Empties the code holder (its arenas keep their blocks), sets it up
        // for env with errors going to handler, attaches the builder and
        // clears its diagnostic and encoding options: as a new workspace
        // starts.
        void begin(const asmjit::Environment& env, asmjit::ErrorHandler* handler)
        {
            // (detaches the builder)
            code.reset(asmjit::ResetPolicy::kSoft);
            code.init(env);
            code.setErrorHandler(handler);
            code.attach(&as);
            as.clearDiagnosticOptions(as.diagnosticOptions());
            as.clearEncodingOptions(as.encodingOptions());
        }
    };

    class WorkspacePool
    {
    public:
        // Places for this many workspaces not in use are reserved at
        // construction: a block and its scratch writings take three at
        // once, so the pool's own storage never grows in steady state.
        static constexpr size_t Reserved = 16;

        WorkspacePool() { m_free.reserve(Reserved); }
        WorkspacePool(const WorkspacePool&) = delete;
        WorkspacePool& operator=(const WorkspacePool&) = delete;

        // A workspace whose code holder is empty and set up for env with
        // errors going to handler, its builder attached and without
        // diagnostic or encoding options, as a new one has it; the last one
        // given back, else a new one.
        std::unique_ptr<Workspace> acquire(const asmjit::Environment& env, asmjit::ErrorHandler* handler)
        {
            std::unique_ptr<Workspace> w;
            if (m_free.empty())
            {
                w = std::make_unique<Workspace>();
                ++m_built;
            }
            else
            {
                w = std::move(m_free.back());
                m_free.pop_back();
            }
            w->begin(env, handler);
            return w;
        }
        // Back into the pool as it is (reset when taken again).
        void release(std::unique_ptr<Workspace> w)
        {
            if (w)
                m_free.push_back(std::move(w));
        }

        // Workspaces built so far.
        size_t built() const { return m_built; }

    private:
        std::vector<std::unique_ptr<Workspace>> m_free;
        size_t m_built = 0;
    };

    // A workspace taken from a pool for one scope and given back at its end.
    class WorkspaceLease
    {
    public:
        WorkspaceLease(WorkspacePool& pool, const asmjit::Environment& env, asmjit::ErrorHandler* handler)
            : m_pool(pool), m_workspace(pool.acquire(env, handler))
        {
        }
        ~WorkspaceLease() { m_pool.release(std::move(m_workspace)); }
        WorkspaceLease(const WorkspaceLease&) = delete;
        WorkspaceLease& operator=(const WorkspaceLease&) = delete;

        Workspace& operator*() const { return *m_workspace; }
        Workspace* operator->() const { return m_workspace.get(); }

    private:
        WorkspacePool& m_pool;
        std::unique_ptr<Workspace> m_workspace;
    };
}
