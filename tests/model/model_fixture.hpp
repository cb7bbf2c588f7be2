// A project that holds one of nearly everything a document can hold.
// Thread rule: test thread only.
#pragma once

#include <memory>
#include <string>

#include "json/json.hpp"
#include "model/model.hpp"

namespace fixture {

// Builds the project in dependency order: ids for the bus, the sources and the group are taken
// before anything refers to them. The code indexes tracks 0 to 3 directly, so Project::make must
// supply at least four tracks.
inline model::Project rich_project() {
    model::Project p = model::Project::make(48000);
    // Quotes, a backslash, a tab, a control byte and a two-byte UTF-8 letter give a writer each
    // kind of character that needs care. The space after \x01 ends that hex escape.
    p.name = "Night \"session\" \\ \t\x01 / caf\xc3\xa9";
    p.tempo_map = {{0.0, 120.0, false, 0}, {16.0, 96.5, true, 2}, {32.0, 140.0, true, 3}, {48.0, 60.0, false, 0}};
    p.loop_on = true;
    p.loop_start = 96000;
    p.loop_end = 480000;
    p.metronome = true;
    p.click.sound = model::ClickSound::Cowbell;
    p.click.volume_db = -4.5f;
    p.delay_comp = false;

    const auto bus = p.add_bus();
    p.buses[0].ch.volume_db = -2.25f;
    p.buses[0].ch.output = model::DestMaster{};

    model::Source src{p.take_id(), "/home/me/Music/loop one.wav", "loop one", 92.0};
    p.sources.push_back(src);
    // This source leaves its last member empty, where the first one holds 92.0, so both states of
    // the optional occur.
    p.sources.push_back({p.take_id(), "/home/me/Music/take.wav", "take", std::nullopt});

    auto& a = p.tracks[0];
    a.ch.pan = -0.3f;
    a.ch.width = 0.75f;
    a.ch.phase_invert = true;
    a.ch.output = model::DestBus{bus};
    a.ch.sends.push_back({bus, -6.0f, true, true, std::nullopt});
    a.ch.sends.push_back({bus, -12.5f, false, false, model::HwOut{2, true}});
    a.arm = true;
    a.input = 3;
    a.stereo_in = true;
    a.midi_in.port = "Keys";
    a.midi_in.channel = 2;
    // The 64-bit value is odd and above 2^53, so a path through a double could not keep it
    // exactly.
    a.freeze = model::Freeze{src.id, 0x1234567890abcdefull, true};
    a.auto_open = true;
    a.auto_mode = autorec::Mode::Latch;
    // Starts fall at 0, 192000 and 384000, each clip 96000 long, so none overlap. Optional parts
    // are spread out: clip 0 is warped, clip 1 has a colour, clip 2 is muted and sliced.
    for (int i = 0; i < 3; ++i) {
        model::Clip c;
        c.id = p.take_id();
        c.source = src.id;
        c.name = "clip " + std::to_string(i);
        c.start = 48000 * i * 4;
        c.offset = 1000 * i;
        c.len = 96000;
        c.gain_db = -1.5f * static_cast<float>(i);
        c.fade_in = 480;
        c.fade_out = 960;
        c.muted = i == 2;
        if (i == 1) c.color = model::Colour{1, 2, 3};
        c.takes = {{src.id, 0, "Take 1"}, {p.sources[1].id, -200, "Take 2"}};
        c.comp = {{takes::comp_start, 0}, {48000, 1}};
        c.xfade = i == 0 ? 0 : 240;
        c.env = {{0, -3.0f}, {24000, 0.0f}, {96000, -60.0f}};
        c.cc = {{100, 1, 0.5f}, {200, 74, 1.0f}};
        if (i == 0) {
            warp::Warp w;
            w.bpm = 92.0;
            w.tempo = 120.0;
            w.slices = std::make_shared<const std::vector<std::int64_t>>(std::vector<std::int64_t>{0, 12000, 24000});
            c.warp = w;
            c.stretch = 92.0;
        }
        if (i == 2) c.sliced = true;
        a.clips.push_back(c);
    }
    insert::Insert ins;
    ins.id = p.take_id();
    ins.on = false;
    ins.preset = "Warm";
    ins.fx = *insert::Fx::of_kind("Echo");
    a.ch.inserts.push_back(ins);

    auto& m = p.tracks[1];
    m.name = "Ferrovox 2";
    instrument::Instrument inst;
    inst.data.kind = "Ferrovox";
    m.instrument = inst;
    model::Clip mc;
    mc.id = p.take_id();
    mc.name = "riff";
    mc.start = 0;
    mc.len = 192000;
    auto notes = std::make_shared<std::vector<midi::Note>>();
    // The sixteenth note starts at 180000 and ends at 186000, inside the clip's 192000. The two
    // byte values run from 48 to 63 and from 64 to 79.
    for (int i = 0; i < 16; ++i)
        notes->push_back({static_cast<std::uint8_t>(48 + i), static_cast<std::uint8_t>(64 + i), 12000 * i, 6000});
    mc.notes = std::move(notes);
    m.clips.push_back(mc);
    automation::Lane lane;
    lane.id = p.take_id();
    m.auto_.push_back(lane);
    m.midi_fx.push_back({true, midifx::MidiFx{}});
    m.group = 0;

    model::Group g;
    g.id = p.take_id();
    g.name = "Band";
    g.color = {10, 20, 30};
    g.arm = true;
    p.groups.push_back(g);
    m.group = g.id;
    p.tracks[2].group = g.id;

    // A folder holding the last track, and an automation track for the bus.
    auto& f = p.tracks[2];
    f.folder = model::Folder{true, bus, true};
    p.tracks[3].parent = f.id;
    // The references a, m and f are not used from here on, because adding a track may move the
    // elements they point to. Each tracks.back() relies on add_track appending.
    p.add_track();
    p.tracks.back().automates = model::NodeBus{bus};
    p.add_track();
    p.tracks.back().automates = model::NodeMaster{};
    return p;
}

}  // namespace fixture
