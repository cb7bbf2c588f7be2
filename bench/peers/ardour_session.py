#!/usr/bin/env python3
"""Builds the comparison song as an Ardour session without a display.

ardour7-lua makes an empty session with one stereo track per file; its Lua
interpreter has no import without the editor, so the files are then placed
in the saved session document directly: two sources per file (its left and
right channels, read where the file lies), one region of the whole file at
the start of each track's playlist, and the session range over the song.

    ardour_session.py FOLDER SECONDS track01.wav track02.wav ...
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

SUPERCLOCK = 282240000  # Ardour 7's time unit per second


def main():
    folder, seconds, files = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
    rate = 48000
    session = os.path.join(folder, "ardour")
    subprocess.run(["rm", "-rf", session], check=True)
    script = os.path.join(folder, "ardour_session.lua")
    with open(script, "w") as f:
        f.write('local s = create_session(%r, "song", %d)\n' % (session, rate))
        f.write('assert(s, "the session could not be made")\n')
        f.write("for i = 1, %d do\n" % len(files))
        f.write('  s:new_audio_track(2, 2, nil, 1, "Track " .. i, ARDOUR.PresentationInfo.max_order, '
                "ARDOUR.TrackMode.Normal, true)\n")
        f.write("end\n")
        f.write('s:save_state("", false, false, false, false, false)\n')
        f.write("close_session()\n")
    subprocess.run(["ardour7-lua", script], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    doc = os.path.join(session, "song.ardour")
    tree = ET.parse(doc)
    root = tree.getroot()
    counter = int(root.get("id-counter")) + 1000

    def next_id():
        nonlocal counter
        counter += 1
        return str(counter)

    sources = root.find("Sources")
    playlists = {p.get("orig-track-id"): p for p in root.find("Playlists")}
    routes = [r for r in root.find("Routes") if r.get("name", "").startswith("Track ")]
    routes.sort(key=lambda r: int(r.get("name").split()[1]))
    length = "a%d" % round(seconds * SUPERCLOCK)  # a length is written "distance@position"
    for path, route in zip(files, routes):
        ids = []
        for ch in range(2):
            sid = next_id()
            ids.append(sid)
            ET.SubElement(sources, "Source", {
                "name": os.path.abspath(path), "type": "audio", "flags": "", "id": sid,
                "captured-for": "", "take-id": "", "channel": str(ch), "origin": "", "gain": "1"})
        region = {
            "name": os.path.splitext(os.path.basename(path))[0], "muted": "0", "opaque": "1", "locked": "0",
            "video-locked": "0", "automatic": "0", "whole-file": "0", "import": "0", "external": "0",
            "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
            "position-locked": "0", "valid-transients": "0", "start": "a0", "length": length + "@a0",
            "position": "a0", "beat": "0", "sync-position": "a0", "ancestral-start": "a0",
            "ancestral-length": "a0@a0", "stretch": "1", "shift": "1", "layering-index": "0", "tags": "",
            "reg-group": "0", "contents": "0", "id": next_id(), "type": "audio", "first-edit": "nothing",
            "source-0": ids[0], "source-1": ids[1], "master-source-0": ids[0], "master-source-1": ids[1],
            "channels": "2", "envelope-active": "0", "default-fade-in": "0", "default-fade-out": "0",
            "fade-in-active": "1", "fade-out-active": "1", "scale-amplitude": "1"}
        ET.SubElement(playlists[route.get("id")], "Region", region)
    locations = root.find("Locations")
    ET.SubElement(locations, "Location", {
        "id": next_id(), "name": "session", "start": "a0", "end": length, "flags": "IsSessionRange",
        "locked": "0", "timestamp": "0", "cue": "0"})
    root.set("id-counter", str(counter + 1))
    tree.write(doc, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    main()
