// The DSP speed of a device acting on its DSPs' clocks, and the MIDI queue
// between the audio thread and a machine thread.
#include <gtest/gtest.h>

#include <thread>

#include "dsp56300/dsp_clock_device.h"
#include "dsp56300/midi_input_queue.h"
#include "dsp56300/peripherals.h"

namespace
{
	// Answers every hook except the clock list with an inert value, so the tests exercise only the
	// clock handling inherited from DspClockDevice. It holds plain pointers and doesn't own the
	// clocks: the peripherals that contain them must outlive the device.
	class ClockedDevice : public synthLib::DspClockDevice<dsp56k::EsxiClock>
	{
	public:
		explicit ClockedDevice(std::vector<dsp56k::EsxiClock*> clocks)
			: DspClockDevice(synthLib::DeviceCreateParams{}), m_clocks(std::move(clocks))
		{
		}
		void getDspClocks(std::vector<dsp56k::EsxiClock*>& c) const override { c.insert(c.end(), m_clocks.begin(), m_clocks.end()); }
		float getSamplerate() const override { return 44100.0f; }
		bool isValid() const override { return true; }
		bool getState(std::vector<uint8_t>&, synthLib::StateType) override { return false; }
		bool setState(const std::vector<uint8_t>&, synthLib::StateType) override { return false; }
		uint32_t getChannelCountIn() override { return 0; }
		uint32_t getChannelCountOut() override { return 2; }

	protected:
		void readMidiOut(std::vector<synthLib::SMidiEvent>&) override {}
		void processAudio(const synthLib::TAudioInputs&, const synthLib::TAudioOutputs&, size_t) override {}
		bool sendMidi(const synthLib::SMidiEvent&, std::vector<synthLib::SMidiEvent>&) override { return true; }

	private:
		std::vector<dsp56k::EsxiClock*> m_clocks;
	};

	// The full number travels in offset, which is what the readers compare. The data bytes hold
	// only its low 14 bits, seven in each: 300 gives data1 = 44 and data2 = 2, and the pair
	// repeats after 16384 events.
	synthLib::SMidiEvent noteOf(uint32_t i)
	{
		synthLib::SMidiEvent e;
		e.status = 0x90;
		e.data1 = uint8_t(i & 0x7F);
		e.data2 = uint8_t((i >> 7) & 0x7F);
		e.offset = i;
		return e;
	}
}

TEST(DspClockDevice, SpeedChangesReachEveryDspClock)
{
	dsp56k::Peripherals56362 a, b;
	a.getEsaiClock().setPCTL(9);	// 120 MHz from the 12 MHz crystal
	b.getEsaiClock().setPCTL(9);
	ClockedDevice device({&a.getEsaiClock(), &b.getEsaiClock()});
	// This answer does not gate the setter: setDspClockPercent(150) succeeds below on the same
	// device.
	EXPECT_FALSE(device.canModifyDspClock());
	EXPECT_EQ(device.getDspClockPercent(), 100u);
	EXPECT_EQ(device.getDspClockHz(), 120000000u);

	const uint32_t cyclesBefore = a.getEsaiClock().getCyclesPerSample();
	EXPECT_TRUE(device.setDspClockPercent(150));
	EXPECT_EQ(a.getEsaiClock().getSpeedPercent(), 150u);
	EXPECT_EQ(b.getEsaiClock().getSpeedPercent(), 150u);
	EXPECT_EQ(device.getDspClockPercent(), 150u);
	EXPECT_NE(a.getEsaiClock().getCyclesPerSample(), cyclesBefore) << "the frame sync follows the speed";

	EXPECT_TRUE(device.setDspClockPercent(150)) << "the speed already set";
	EXPECT_FALSE(device.setDspClockPercent(0));
	EXPECT_EQ(a.getEsaiClock().getSpeedPercent(), 150u);
	EXPECT_EQ(b.getEsaiClock().getSpeedPercent(), 150u);

	// Without clocks the percentage falls back to 100 and the frequency to 0, and setting a speed
	// reports false.
	ClockedDevice none({});
	EXPECT_EQ(none.getDspClockPercent(), 100u);
	EXPECT_EQ(none.getDspClockHz(), 0u);
	EXPECT_FALSE(none.setDspClockPercent(120));
}

TEST(DspMidiInputQueue, WritingNeverWaitsAndKeepsTheOrder)
{
	synthLib::MidiInputQueue q;
	// Nobody reads yet, so a push that waited for room would hang here. The ring takes 16384
	// events and the other 20000 - 16384 = 3616 go to the overflow.
	for (uint32_t i = 0; i < 20000; ++i)
		q.push_back(noteOf(i));
	EXPECT_EQ(q.ringSize(), 16384u);
	EXPECT_EQ(q.overflowSize(), 3616u);

	for (uint32_t i = 0; i < 10; ++i)
		EXPECT_EQ(q.pop_front().offset, i);
	// The ten pops left ten free places in the ring; refill moves the ten oldest overflow events
	// into them, so 3616 becomes 3606.
	q.refill();
	EXPECT_EQ(q.ringSize(), 16384u);
	EXPECT_EQ(q.overflowSize(), 3606u);

	// A consumer thread takes the rest while the producer keeps adding and refilling.
	uint32_t next = 10;
	// Neither next nor inOrder is atomic: only the consumer touches them while it runs, and join
	// orders its writes before the checks at the end.
	bool inOrder = true;
	// The pop stands left of && so that it still happens after a mismatch. The other way round,
	// one wrong event would stop the draining and the refill loop below would never finish.
	std::thread consumer([&] {
		for (; next < 30000; ++next)
			inOrder = q.pop_front().offset == next && inOrder;
	});
	for (uint32_t i = 20000; i < 30000; ++i)
	{
		q.push_back(noteOf(i));
		if ((i & 255) == 0)
			std::this_thread::yield();
	}
	// After the last push, only these refills bring the overflow to the consumer. Joining earlier
	// could leave it waiting for events that never reach the ring.
	while (q.overflowSize() > 0)
	{
		q.refill();
		std::this_thread::yield();
	}
	consumer.join();
	EXPECT_TRUE(inOrder);
	EXPECT_EQ(next, 30000u);
}
