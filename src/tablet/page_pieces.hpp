// The tablet web app is one page assembled from pieces: the frame (head,
// transport bar, tabs, connection and sending) and one piece per page or
// feature, each with its own style sheet rules, markup and script. A piece's
// script registers itself in the page's `PARTS` record and hears the page's
// events there: "open" (the connection opened), "state" and "song" (after
// each message), "structure" (the tracks, buses or inserts changed), "page"
// (a page was shown), "select" (the page chose a track), "resize", "binary"
// (a binary message) and "target" (a strip's insert was chosen for the
// Effects page: {kind: "insert", key: channel key, id}).
//
// The texts are constants; any thread.
#pragma once

#include <string_view>

namespace remote::pages {

struct Piece {
    std::string_view style;   // rules added to the page's style sheet
    std::string_view body;    // markup inside the page area
    std::string_view script;  // run after the frame's script, before the page starts
};

// The Live page: the current patch, quick sounds, set lists and patch tiles.
Piece live();
// The Mixer page: one strip per track and bus, and the master.
Piece mixer();
// The Tracks page: track heads and the lanes of clips.
Piece tracks();
// The playing surfaces: Pads, Keys, Glide and their full-screen mode.
Piece play();
// LISTEN: the studio's output played on the tablet.
Piece listen();
// The Instrument and Effects pages: the studio's own editor panels, drawn
// from the meshes it sends, and the touches on them.
Piece panels();

}  // namespace remote::pages
