// The tablet web app's Tracks page: one head per track (name, instrument,
// M S R) beside the lanes of its clips, with bar lines, the loop range, the
// playhead, zoom and scrolling; a tap on the lanes selects and seeks.
#include "tablet/page_pieces.hpp"

namespace remote::pages {

// Heads are page elements and lanes are one canvas, so the two stay in line only through shared
// numbers: row i is drawn at i * ROW - heads.scrollTop, and a tap at y picks track floor((y +
// scrollTop) / ROW). With the heads scrolled by 100, a tap at y = 50 gives floor(150 / 64) = 2,
// the third track. A press that has moved more than 8 pixels no longer counts as a tap, even at
// zoom 0 where a drag scrolls nothing.
Piece tracks() {
    // The 64px height of a head goes with ROW in the script, and so do the 52px clip boxes set 6px
    // into a row; change them together. pan-y leaves the vertical scrolling of the heads to the
    // browser, while none on the lanes hands the whole drag to the script. min-width 0 lets the
    // name column shrink below its content, without which a long name would push the buttons aside
    // instead of ending in an ellipsis.
    static constexpr char style[] = R"TDLPAGE(
#p-tracks{padding:0}#p-tracks.shown{display:flex}
#heads{width:230px;flex:none;overflow-y:auto;overflow-x:hidden;border-right:1px solid var(--line);background:var(--panel);
touch-action:pan-y}
.head{height:64px;display:flex;align-items:center;gap:6px;padding:0 8px 0 0;border-bottom:1px solid var(--line)}
.head.sel{background:var(--panel2)}
.head i{width:6px;align-self:stretch;flex:none}
.head .what{flex:1;min-width:0;display:flex;flex-direction:column}
.head .what b,.head .what span{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.head .what span{font-size:12px;color:var(--muted)}
.head button{min-height:44px;width:38px;padding:0;font-weight:bold;flex:none}
#lanebox{position:relative;flex:1;min-width:0}
#lanes{position:absolute;inset:0;width:100%;height:100%;touch-action:none}
#zoom{position:absolute;right:10px;bottom:10px;display:flex;gap:6px}
#zoom button{min-width:52px;background:rgba(35,34,43,0.92)}
)TDLPAGE";
    // heads is left empty, as drawHeads builds its rows from the tracks. The zoom buttons come
    // after the canvas and are positioned like it, so they paint above it and take their own taps,
    // which on the canvas would select and seek.
    static constexpr char body[] = R"TDLPAGE(<div class="page" id="p-tracks"><div id="heads"></div>
<div id="lanebox"><canvas id="lanes"></canvas><div id="zoom"><button id="z-out">&minus;</button>
<button id="z-fit">Fit</button><button id="z-in">+</button></div></div></div>
)TDLPAGE";
    // scale() gives pixels per sample. With a rate of 48000, no song end and lanes 1000px wide,
    // end is 1440000 and the scale 1000 / 1555200, about 0.00064; a bar of 96000 samples is then
    // 62px wide. Each zoom step multiplies this by 1.6, and bar lines are thinned so that they
    // stay at least 40px apart. redraw() merges requests into one frame, and drawLanes clears
    // queued before its page check, since a flag left set would block later redraws.
    static constexpr char script[] = R"TDLPAGE(
{
const ROW = 64;
let zoom = 0, scroll = 0, queued = false;
const heads = $("heads"), lanes = $("lanes");

function scale() {
  const end = Math.max(SONG && SONG.end || 0, S ? S.sr * 30 : 1440000);
  return lanes.clientWidth / (end * 1.08) * 1.6 ** zoom;
}

function drawHeads() {
  heads.textContent = "";
  if (!S) return;
  for (const t of S.tracks) {
    const row = el("div", "head" + (t.id === sel ? " sel" : ""));
    const sw = el("i");
    sw.style.background = rgb(t.color);
    const what = el("div", "what");
    what.append(el("b", "", t.name), el("span", "", t.inst || "Audio"));
    row.append(sw, what);
    for (const [cls, type, field] of [["m", "mute", "mute"], ["s", "solo", "solo"], ["r", "arm", "arm"]]) {
      const b = el("button", cls + (t[field] ? " on" : ""), cls.toUpperCase());
      // The state of the newest message, not of the one the row was built from.
      b.onclick = e => {
        e.stopPropagation();
        const cur = track(t.id) || t;
        send({t: type, track: t.id, on: !cur[field], end: true});
      };
      row.appendChild(b);
    }
    let lastTap = -1e9;
    row.onclick = () => {
      const now = performance.now();
      select(t.id);
      const cur = track(t.id) || t;
      if (now - lastTap < 300 && cur.inst) showPage("inst");
      lastTap = now;
    };
    heads.appendChild(row);
  }
}

// Head rows keep their buttons; only their states change between structure changes.
function updateHeads() {
  if (!S || heads.children.length !== S.tracks.length) { drawHeads(); return; }
  S.tracks.forEach((t, i) => {
    const row = heads.children[i];
    row.classList.toggle("sel", t.id === sel);
    const bs = row.querySelectorAll("button");
    bs[0].classList.toggle("on", !!t.mute);
    bs[1].classList.toggle("on", !!t.solo);
    bs[2].classList.toggle("on", !!t.arm);
  });
}

function drawLanes() {
  queued = false;
  if (page !== "tracks") return;
  const dpr = window.devicePixelRatio || 1, W = lanes.clientWidth, H = lanes.clientHeight;
  if (lanes.width !== Math.round(W * dpr) || lanes.height !== Math.round(H * dpr)) {
    lanes.width = Math.round(W * dpr);
    lanes.height = Math.round(H * dpr);
  }
  const g = lanes.getContext("2d");
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
  g.fillStyle = "#121116";
  g.fillRect(0, 0, W, H);
  const k = scale(), top = heads.scrollTop;
  const bar = SONG && SONG.bar || (S ? S.sr * 2 : 96000), every = Math.max(1, Math.ceil(40 / (bar * k)));
  if (S && S.loop) {
    g.fillStyle = "rgba(232, 90, 70, 0.18)";
    g.fillRect(S.ls * k - scroll, 0, (S.le - S.ls) * k, H);
  }
  const first = Math.max(0, Math.floor(scroll / (bar * k) / every) * every);
  g.fillStyle = "#2e2c37";
  for (let b = first; b * bar * k - scroll < W; b += every) g.fillRect(Math.round(b * bar * k - scroll), 0, 1, H);
  if (S) S.tracks.forEach((t, i) => {
    const y = i * ROW - top;
    if (y > H || y + ROW < 0) return;
    g.fillStyle = "#2e2c37";
    g.fillRect(0, y + ROW - 1, W, 1);
    const song = SONG && SONG.tracks.find(s => s.id === t.id);
    if (!song) return;
    for (const [start, len, name] of song.clips) {
      const x = start * k - scroll, w = Math.max(2, len * k);
      if (x > W || x + w < 0) continue;
      g.globalAlpha = 0.85;
      g.fillStyle = rgb(t.color);
      g.fillRect(x, y + 6, w, 52);
      g.globalAlpha = 1;
      g.save();
      g.beginPath();
      g.rect(x, y + 6, w, 52);
      g.clip();
      g.fillStyle = "rgba(0, 0, 0, 0.6)";
      g.font = "12px system-ui, sans-serif";
      g.textBaseline = "alphabetic";
      g.fillText(name || t.name, x + 4, y + 6 + 20);
      g.restore();
    }
  });
  // The bar numbers over the clips, so that the first row does not hide them.
  g.font = "11px system-ui, sans-serif";
  g.textBaseline = "top";
  g.fillStyle = "#9a97a8";
  for (let b = first; b * bar * k - scroll < W; b += every) g.fillText(String(b + 1), Math.round(b * bar * k - scroll) + 3, 3);
  if (S) {
    g.fillStyle = "#fff";
    g.fillRect(S.pos * k - scroll - 1, 0, 2, H);
  }
}
const redraw = () => { if (!queued) { queued = true; requestAnimationFrame(drawLanes); } };
heads.onscroll = redraw;

let press = null;
lanes.onpointerdown = e => {
  lanes.setPointerCapture(e.pointerId);
  press = {x: e.clientX, y: e.clientY, scroll, moved: false};
};
lanes.onpointermove = e => {
  if (!press) return;
  const dx = e.clientX - press.x, dy = e.clientY - press.y;
  if (!press.moved && Math.hypot(dx, dy) > 8) press.moved = true;
  if (press.moved && zoom > 0) { scroll = Math.max(0, press.scroll - dx); redraw(); }
};
lanes.onpointerup = e => {
  if (!press) return;
  const p = press;
  press = null;
  if (p.moved || !S) return;
  const r = lanes.getBoundingClientRect(), x = e.clientX - r.left, y = e.clientY - r.top;
  const t = S.tracks[Math.floor((y + heads.scrollTop) / ROW)];
  if (t) select(t.id);
  send({t: "seek", pos: Math.max(0, Math.round((x + scroll) / scale()))});
};
lanes.onpointercancel = () => { press = null; };
$("z-out").onclick = () => { zoom = Math.max(0, zoom - 1); if (zoom === 0) scroll = 0; redraw(); };
$("z-fit").onclick = () => { zoom = 0; scroll = 0; redraw(); };
$("z-in").onclick = () => { zoom += 1; redraw(); };

PARTS.tracks = {
  structure() { if (page === "tracks") drawHeads(); },
  state() { if (page === "tracks") { updateHeads(); redraw(); } },
  song() { redraw(); },
  select() { if (page === "tracks") updateHeads(); },
  page(p) { if (p === "tracks") { drawHeads(); redraw(); } },
  resize() { redraw(); },
};
}
)TDLPAGE";
    // The structure hook rebuilds the heads, which is how a changed name, colour or instrument
    // reaches them while the page is open. state and select go through updateHeads, which touches
    // only classes unless the number of tracks differs: rebuilding there would lose the button
    // under a finger and the row's lastTap, by which a second tap within 300 ms opens the
    // instrument page. song and resize can ask for a redraw on any page, since drawLanes returns
    // early elsewhere.
    return {style, body, script};
}

}  // namespace remote::pages
