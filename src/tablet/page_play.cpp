// The tablet web app's playing surfaces: the Pads grid, the Keys keyboard,
// the Glide surface and the full-screen mode of Keys and Glide. They play
// the live patch in Live Mode, else the selected track.
#include "tablet/page_pieces.hpp"

namespace remote::pages {

Piece play() {
    static constexpr char style[] = R"TDLPAGE(
.tools{display:flex;align-items:center;gap:8px;flex-wrap:wrap;margin-bottom:10px}
.tools label{display:flex;align-items:center;gap:6px;color:var(--muted)}
.tools input[type=range]{width:160px;accent-color:var(--accent)}
.tools .val{min-width:34px;text-align:center;font-weight:bold;color:var(--text)}
#p-keys,#p-glide{display:none;flex-direction:column}#p-keys.shown,#p-glide.shown{display:flex}
#keyboard{position:relative;flex:1;min-height:0;touch-action:none}
.k{position:absolute;top:0;bottom:0;background:#f4f0e8;border-radius:0 0 8px 8px;color:#55525e;font-size:12px;
display:flex;align-items:flex-end;justify-content:center;padding-bottom:8px}
.k.b{background:#222027;bottom:auto;border:1px solid #000;z-index:1}.k.down{background:var(--accent);color:#fff}
#p-pads.shown{display:flex;gap:10px}
#pads{flex:1;display:grid;grid-template-columns:repeat(4,1fr);grid-template-rows:repeat(4,1fr);gap:10px;touch-action:none}
.pad{background:var(--panel2);border:1px solid var(--line);border-radius:12px;display:flex;align-items:flex-end;
padding:8px;color:var(--muted);font-weight:bold}
.pad.down{background:var(--accent);border-color:var(--accent);color:#fff}
#padside{width:200px;flex:none;display:flex;flex-direction:column;gap:10px}
#padside .row{display:flex;gap:6px}#padside .row button{flex:1;padding:0}
#padside input[type=range]{width:100%;accent-color:var(--accent)}
#padside label{display:flex;align-items:center;gap:8px}
#app.full{grid-template-rows:0 0 1fr}#app.full #transport,#app.full #tabs{display:none}
#app.full .page{padding:0}
#app.full .tools.float{position:fixed;top:8px;right:8px;z-index:5;background:rgba(18,17,22,0.85);border-radius:12px;
padding:8px;margin:0}
)TDLPAGE";
    static constexpr char body[] = R"TDLPAGE(<div class="page" id="p-pads"><div id="pads"></div><div id="padside">
<span class="caption">Bank</span><div class="row" id="banks"><button class="on">A</button><button>B</button><button>C</button><button>D</button></div>
<span class="caption">Velocity <span id="padvel">100</span></span><input type="range" id="padvelr" min="1" max="127" value="100">
<label><input type="checkbox" id="padhit" checked>Velocity from where you hit</label></div></div>
<div class="page" id="p-keys"><div class="tools" id="keytools"><button id="oct-down">Oct &minus;</button>
<span class="val" id="lowname">C3</span><button id="oct-up">Oct +</button>
<select id="octaves"><option value="1">1 octave</option><option value="2" selected>2 octaves</option>
<option value="3">3 octaves</option><option value="4">4 octaves</option></select>
<label>Velocity <input type="range" id="keyvel" min="1" max="127" value="100"><span class="val" id="keyvelv">100</span></label>
<button class="fs">Full screen</button></div><div id="keyboard"></div></div>
<div class="page" id="p-glide"></div>
)TDLPAGE";
    static constexpr char script[] = R"TDLPAGE(
{
// Where the surfaces play: the live patch in Live Mode, else the selected track.
const target = () => live() ? 0 : sel;
const noteOn = (t, n, vel) => send({t: "note", track: t, note: n, vel, on: true});
const noteOff = (t, n) => send({t: "note", track: t, note: n, on: false});

// Pads.
let bank = 0;
const padsDown = new Map();  // pointer -> {pad, track, note}
function buildPads() {
  const g = $("pads");
  g.textContent = "";
  for (let row = 3; row >= 0; --row)
    for (let col = 0; col < 4; ++col) {
      const n = 36 + bank * 16 + row * 4 + col;
      const p = el("div", "pad", noteName(n));
      p.note = n;
      g.appendChild(p);
    }
}
$("banks").querySelectorAll("button").forEach((b, i) => b.onclick = () => {
  bank = i;
  $("banks").querySelectorAll("button").forEach((x, j) => x.classList.toggle("on", j === i));
  buildPads();
});
$("padvelr").oninput = () => { $("padvel").textContent = $("padvelr").value; };
$("pads").onpointerdown = e => {
  const p = e.target.closest(".pad");
  if (!p || sel === null || sel === undefined) return;
  e.preventDefault();
  const r = p.getBoundingClientRect();
  const vel = $("padhit").checked ? Math.round(40 + 87 * clamp(1 - (e.clientY - r.top) / r.height, 0, 1)) : +$("padvelr").value;
  const t = target();
  p.classList.add("down");
  padsDown.set(e.pointerId, {p, t, n: p.note});
  noteOn(t, p.note, vel);
};
const padUp = e => {
  const d = padsDown.get(e.pointerId);
  if (!d) return;
  padsDown.delete(e.pointerId);
  if (![...padsDown.values()].some(x => x.p === d.p)) d.p.classList.remove("down");
  noteOff(d.t, d.n);
};
$("pads").onpointerup = $("pads").onpointercancel = padUp;
buildPads();

// Keys.
let octave = 4, octaves = 2, keys = [];
const keysDown = new Map();  // pointer -> {key, track}
function buildKeys() {
  const kb = $("keyboard");
  for (const [, d] of keysDown) noteOff(d.t, d.k.note);
  keysDown.clear();
  kb.textContent = "";
  keys = [];
  const lo = octave * 12 + 12, W = kb.clientWidth, H = kb.clientHeight, whites = 7 * octaves + 1, w = W / whites;
  $("lowname").textContent = noteName(lo);
  let wi = 0;
  for (let n = lo; n <= lo + 12 * octaves; ++n) {
    const black = [1, 3, 6, 8, 10].includes(n % 12);
    const d = el("div", "k" + (black ? " b" : ""), !black && n % 12 === 0 ? noteName(n) : undefined);
    const x = black ? wi * w - 0.32 * w : wi * w + 1, kw = black ? 0.64 * w : w - 2;
    d.style.left = x + "px"; d.style.width = kw + "px";
    if (black) d.style.height = (H * 0.6) + "px"; else ++wi;
    d.note = n; d.black = black; d.box = [x, x + kw, black ? H * 0.6 : H];
    keys.push(d);
    kb.appendChild(d);
  }
}
function keyAt(e) {
  const r = $("keyboard").getBoundingClientRect(), x = e.clientX - r.left, y = e.clientY - r.top;
  if (y < 0 || y > r.height) return null;
  const hit = k => x >= k.box[0] && x < k.box[1] && y < k.box[2];
  return keys.find(k => k.black && hit(k)) || keys.find(k => !k.black && hit(k)) || null;
}
const light = () => { for (const k of keys) k.classList.toggle("down", [...keysDown.values()].some(d => d.k === k)); };
$("keyboard").onpointerdown = e => {
  const k = keyAt(e), t = target();
  if (!k || t === null || t === undefined) return;
  e.preventDefault();
  $("keyboard").setPointerCapture(e.pointerId);
  keysDown.set(e.pointerId, {k, t});
  noteOn(t, k.note, +$("keyvel").value);
  light();
};
$("keyboard").onpointermove = e => {
  const d = keysDown.get(e.pointerId);
  if (!d) return;
  const k = keyAt(e);
  if (!k || k === d.k) return;
  noteOff(d.t, d.k.note);
  d.k = k;
  noteOn(d.t, k.note, +$("keyvel").value);
  light();
};
$("keyboard").onpointerup = $("keyboard").onpointercancel = e => {
  const d = keysDown.get(e.pointerId);
  if (!d) return;
  keysDown.delete(e.pointerId);
  noteOff(d.t, d.k.note);
  light();
};
$("oct-down").onclick = () => { octave = Math.max(0, octave - 1); buildKeys(); };
$("oct-up").onclick = () => { octave = Math.min(8, octave + 1); buildKeys(); };
$("octaves").onchange = () => { octaves = +$("octaves").value; buildKeys(); };
$("keyvel").oninput = () => { $("keyvelv").textContent = $("keyvel").value; };

PARTS.play = {
  page(p) { if (p === "keys") buildKeys(); },
  resize() { if (page === "keys") buildKeys(); },
};
}
)TDLPAGE";
    return {style, body, script};
}

}  // namespace remote::pages
