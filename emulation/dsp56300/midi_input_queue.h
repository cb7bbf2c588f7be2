// MIDI from the audio thread to a machine thread that takes it at its own
// pace: writing never waits (events that find the ring full wait in an
// overflow list, in order), reading waits until an event is there.
// One writer thread (the audio thread) and one reader thread (the machine's).
// The writer never waits: when the ring is full the event goes to an overflow
// list (allocating) that only the writer touches. The reader may wait on the
// ring's lock.
#pragma once
#include <cstdint>
#include <deque>

#include "dsp56300/ring_buffer.h"
#include "synthLib/midiTypes.hpp"

namespace synthLib
{
    class MidiInputQueue
    {
    public:
        static constexpr size_t Capacity = 16384;

        // Producer side.
        void push_back(const SMidiEvent& ev)
        {
            refill();
            if (m_overflow.empty() && !m_ring.full())
                m_ring.push(ev);
            else
                m_overflow.push_back(ev);
        }

        // Producer side: moves waiting overflow events into the ring.
        void refill()
        {
            while (!m_overflow.empty() && !m_ring.full())
            {
                m_ring.push(m_overflow.front());
                m_overflow.pop_front();
            }
        }

        // Consumer side: the oldest event, waiting while there is none.
        SMidiEvent pop_front() { return m_ring.pop(); }

        // Consumer side, without waiting: whether the ring holds an event,
        // the oldest one left in place, and dropping it.
        bool hasEvent() const { return !m_ring.empty(); }
        const SMidiEvent& front() const { return m_ring.front(); }
        void dropFront() { m_ring.dropFront(); }

        // Consumer side, without waiting: hands sink, oldest first, every
        // event whose frame offset is due by frame.
        template <typename Sink>
        void deliverDue(uint32_t frame, Sink&& sink)
        {
            while (hasEvent() && front().offset <= frame)
            {
                sink(front());
                dropFront();
            }
        }

        size_t ringSize() const { return m_ring.size(); }
        // Producer side only.
        size_t overflowSize() const { return m_overflow.size(); }

    private:
        dsp56k::RingBuffer<SMidiEvent, Capacity> m_ring;
        std::deque<SMidiEvent> m_overflow;
    };
}
