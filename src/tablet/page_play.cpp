// The tablet web app's playing surfaces: the Pads grid, the Keys keyboard,
// the Glide surface and the full-screen mode of Keys and Glide. They play
// the live patch in Live Mode, else the selected track.
#include "tablet/page_pieces.hpp"

namespace remote::pages {

// The three parts depend on each other by id and class name, so a rename in one must be made in
// all. The script looks up elements as soon as it runs, for instance to give the bank buttons
// their handlers, so the markup has to be in the document before it. The strings are static and
// outlive the call. Each surface keeps a map from pointer id to what that finger started, with the
// track chosen at the press, so that a release ends the same note on the same track even if the
// selection or Live Mode has changed since.
Piece play() {
    // The surfaces set touch-action to none, else the browser could take a sliding finger for a
    // scroll and cancel its pointer, which ends the note. Keys are placed by left and width from
    // buildKeys; a black one drops the bottom anchor because the script gives it a height of 60
    // percent, and z-index 1 puts it over the white keys. The glide canvas is positioned
    // absolutely, so that the pixel size sizeGlide writes to it cannot stretch the box it is
    // measured from. setFull switches the full and float rules together.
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
#padside .caption{text-transform:none;letter-spacing:0;font-size:13px}
#padside .row{display:flex;gap:6px}#padside .row button{flex:1;padding:0}
#padside input[type=range]{width:100%;accent-color:var(--accent)}
#padside label{display:flex;align-items:center;gap:8px}
#glidebox{position:relative;flex:1;min-height:0}#glide{position:absolute;inset:0;width:100%;height:100%;touch-action:none}
#app.full{grid-template-rows:1fr}#app.full #transport,#app.full #tabs{display:none}
#app.full .page{padding:0}
#app.full .tools.float{position:fixed;top:8px;right:8px;z-index:5;background:rgba(18,17,22,0.85);border-radius:12px;
padding:8px;margin:0}
)TDLPAGE";
    // The values here must agree with the script's starting state: bank A is on for bank 0, two
    // octaves are selected for octaves = 2, and the velocity labels show what their sliders hold.
    // The order of the bank buttons is their meaning, since the handler uses the index: A starts
    // at note 36 and D, index 3, at 36 + 3 * 16 = 84. The scale and root lists stay empty until
    // the script fills them, and showG sets the glide controls. Without a value attribute, a g-oct
    // option yields its text.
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
<div class="page" id="p-glide"><div class="tools" id="glidetools"><select id="g-scale"></select><select id="g-root"></select>
<label>Octaves <select id="g-oct"><option>1</option><option>2</option><option>3</option><option>4</option></select></label>
<button id="low-down">Low &minus;</button><span class="val" id="g-low">A3</span><button id="low-up">Low +</button>
<label>Snap <input type="range" id="g-snap" min="0" max="100"></label>
<label>Up and down <select id="g-y"><option value="bright">Brightness (macros on Ferrovox)</option>
<option value="mod">Mod wheel</option><option value="off">Nothing</option></select></label>
<button class="fs">Full screen</button></div><div id="glidebox"><canvas id="glide"></canvas></div></div>
)TDLPAGE";
    // Glide turns x into raw, a pitch between column centres, and near, the closest column's note;
    // step plays raw minus lp. A press starts lp at raw - near, so the column's own note sounds
    // first. lp then eases towards the current raw - near, at snap 70 with a time constant of 0.04
    // + 0.6 * 0.3 = 0.22 s, while at snap 0 it stays 0. On a gliding track the messages name the
    // note, so a finger on a used note moves to base + 1, then - 1, + 2. Elsewhere only mono
    // sounds, its bend carrying the fraction.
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
  $("pads").setPointerCapture(e.pointerId);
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

// Full screen for Keys and Glide: the bars hidden, the page's own bar floating.
let full = false;
function setFull(on) {
  if (on === full) return;
  full = on;
  $("app").classList.toggle("full", on);
  for (const t of document.querySelectorAll("#keytools,#glidetools")) t.classList.toggle("float", on);
  for (const b of document.querySelectorAll(".tools .fs")) b.textContent = on ? "Exit full screen" : "Full screen";
  const d = document;
  try {
    if (on && d.documentElement.requestFullscreen) d.documentElement.requestFullscreen({navigationUI: "hide"}).catch(() => {});
    else if (!on && d.fullscreenElement) d.exitFullscreen().catch(() => {});
  } catch (e) {}
  setTimeout(() => { if (page === "keys") buildKeys(); if (page === "glide") sizeGlide(); }, 120);
}
for (const b of document.querySelectorAll(".tools .fs")) b.onclick = () => setFull(!full);
document.addEventListener("fullscreenchange", () => { if (!document.fullscreenElement) setFull(false); });

// Glide: a surface of note columns on which each finger slides its pitch.
const SCALES = [["Chromatic", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]], ["Major", [0, 2, 4, 5, 7, 9, 11]],
  ["Minor", [0, 2, 3, 5, 7, 8, 10]], ["Dorian", [0, 2, 3, 5, 7, 9, 10]], ["Phrygian", [0, 1, 3, 5, 7, 8, 10]],
  ["Lydian", [0, 2, 4, 6, 7, 9, 11]], ["Mixolydian", [0, 2, 4, 5, 7, 9, 10]], ["Locrian", [0, 1, 3, 5, 6, 8, 10]],
  ["Harmonic minor", [0, 2, 3, 5, 7, 8, 11]], ["Melodic minor", [0, 2, 3, 5, 7, 9, 11]],
  ["Major pentatonic", [0, 2, 4, 7, 9]], ["Minor pentatonic", [0, 3, 5, 7, 10]], ["Blues", [0, 3, 5, 6, 7, 10]],
  ["Whole tone", [0, 2, 4, 6, 8, 10]], ["Hirajoshi", [0, 2, 3, 7, 8]], ["Hungarian minor", [0, 2, 3, 6, 7, 8, 11]],
  ["Double harmonic", [0, 1, 4, 5, 7, 8, 11]]];
const G = {scale: 2, root: 9, oct: 2, low: 3, snap: 70, y: "bright"};
try { Object.assign(G, JSON.parse(localStorage.getItem("glide") || "{}")); } catch (e) {}
const saveG = () => { localStorage.setItem("glide", JSON.stringify(G)); };
SCALES.forEach(([name], i) => { const o = el("option", "", name); o.value = i; $("g-scale").appendChild(o); });
NAMES.forEach((name, i) => { const o = el("option", "", name); o.value = i; $("g-root").appendChild(o); });
let notes = [];
function glideNotes() {
  const steps = (SCALES[G.scale] || SCALES[2])[1], base = (G.low + 2) * 12 + G.root, out = [];
  for (let o = 0; o < G.oct; ++o) for (const s of steps) out.push(base + o * 12 + s);
  out.push(base + G.oct * 12);
  return out;
}
function showG() {
  $("g-scale").value = G.scale; $("g-root").value = G.root; $("g-oct").value = G.oct;
  $("g-snap").value = G.snap; $("g-y").value = G.y;
  notes = glideNotes();
  $("g-low").textContent = noteName(notes[0]);
}
const changeG = (k, v) => { G[k] = v; saveG(); showG(); };
$("g-scale").onchange = () => changeG("scale", +$("g-scale").value);
$("g-root").onchange = () => changeG("root", +$("g-root").value);
$("g-oct").onchange = () => changeG("oct", +$("g-oct").value);
$("g-snap").oninput = () => changeG("snap", +$("g-snap").value);
$("g-y").onchange = () => changeG("y", $("g-y").value);
$("low-down").onclick = () => changeG("low", Math.max(0, G.low - 1));
$("low-up").onclick = () => changeG("low", Math.min(7, G.low + 1));
showG();

const canvas = $("glide"), fingers = new Map();
let mono = null, lastFrame = 0, running = false;
function sizeGlide() {
  const dpr = window.devicePixelRatio || 1;
  canvas.width = Math.round(canvas.clientWidth * dpr);
  canvas.height = Math.round(canvas.clientHeight * dpr);
}
// The pitch under x: continuous between column centres, and the nearest column's note.
function pitchAt(x) {
  const n = notes.length, col = canvas.clientWidth / n;
  const f = clamp(x / col - 0.5, 0, n - 1), i = Math.min(n - 2, Math.floor(f));
  return {raw: notes[i] + (f - i) * (notes[i + 1] - notes[i]), near: notes[Math.round(f)]};
}
const selTrack = () => track(sel);
const gliding = () => { const t = selTrack(); return !!(t && t.glide); };
function fingerAt(e) {
  const r = canvas.getBoundingClientRect();
  return [e.clientX - r.left, e.clientY - r.top];
}
canvas.onpointerdown = e => {
  const t = selTrack();
  if (!t || !notes.length) return;
  e.preventDefault();
  canvas.setPointerCapture(e.pointerId);
  const [x, y] = fingerAt(e), {raw, near} = pitchAt(x), to = target();
  const f = {x, y, note: G.snap > 0 ? near : Math.round(raw), lp: raw - near, out: near, sentG: 0, sentY: -1,
             yv: clamp(1 - y / canvas.clientHeight, 0, 1), trail: [], t: to};
  if (G.snap <= 0) { f.lp = 0; f.out = raw; }
  if (t.glide) {
    const used = new Set([...fingers.values()].map(g => g.note));
    const base = f.note;
    for (let k = 1; used.has(f.note) && k <= 23; ++k) f.note = base + (k % 2 ? 1 : -1) * Math.ceil(k / 2);
    noteOn(to, f.note, 100);
  } else {
    if (mono) noteOff(mono.t, mono.note);
    mono = f;
    send({t: "bend", track: to, v: 0});
    noteOn(to, f.note, 100);
  }
  f.order = performance.now();
  fingers.set(e.pointerId, f);
};
canvas.onpointermove = e => {
  const f = fingers.get(e.pointerId);
  if (!f) return;
  [f.x, f.y] = fingerAt(e);
};
canvas.onpointerup = canvas.onpointercancel = e => {
  const f = fingers.get(e.pointerId);
  if (!f) return;
  fingers.delete(e.pointerId);
  if (gliding()) { noteOff(f.t, f.note); return; }
  if (f !== mono) return;
  noteOff(f.t, f.note);
  mono = null;
  const rest = [...fingers.values()].sort((a, b) => b.order - a.order)[0];
  if (rest) {
    mono = rest;
    rest.note = Math.round(rest.out);
    rest.sentG = rest.out - rest.note;
    send({t: "bend", track: rest.t, v: rest.sentG});
    noteOn(rest.t, rest.note, 100);
  } else send({t: "bend", track: f.t, v: 0});
};

function step(now) {
  const dt = Math.min(0.05, (now - lastFrame) / 1000), s = G.snap / 100, t = selTrack(), glides = gliding();
  lastFrame = now;
  for (const f of fingers.values()) {
    const {raw, near} = pitchAt(f.x);
    if (s <= 0) f.lp = 0;
    else f.lp += (raw - near - f.lp) * (1 - Math.exp(-dt / (0.04 + 0.6 * (1 - s))));
    f.out = raw - f.lp;
    f.yv = clamp(1 - f.y / canvas.clientHeight, 0, 1);
    f.trail.push([f.x, f.y]);
    if (f.trail.length > 24) f.trail.shift();
    if (!t) continue;
    if (glides) {
      const g = f.out - f.note;
      if (Math.abs(g - f.sentG) > 0.002) { f.sentG = g; send({t: "glide", track: f.t, note: f.note, v: g}); }
    } else if (f === mono) {
      const r = Math.round(f.out);
      if (r !== f.note) { noteOn(f.t, r, 100); noteOff(f.t, f.note); f.note = r; }
      const b = f.out - f.note;
      if (Math.abs(b - f.sentG) > 0.002) { f.sentG = b; send({t: "bend", track: f.t, v: b}); }
    }
    if (G.y !== "off" && (glides || f === mono) && Math.abs(f.yv - f.sentY) > 0.008) {
      f.sentY = f.yv;
      const v = Math.round(f.yv * 127);
      if (G.y === "mod") send({t: "cc", track: f.t, cc: 1, v});
      else if (t.inst === "Ferrovox") send({t: "cc", track: f.t, cc: 3, v});
      else {
        if (glides) send({t: "slide", track: f.t, note: f.note, v: f.yv});
        send({t: "cc", track: f.t, cc: 74, v});
      }
    }
  }
}

function drawGlide() {
  const dpr = window.devicePixelRatio || 1, W = canvas.clientWidth, H = canvas.clientHeight, n = notes.length;
  if (canvas.width !== Math.round(W * dpr) || canvas.height !== Math.round(H * dpr)) sizeGlide();
  const g = canvas.getContext("2d"), col = W / n;
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
  g.fillStyle = "#121116";
  g.fillRect(0, 0, W, H);
  notes.forEach((note, i) => {
    const root = note % 12 === G.root, grad = g.createLinearGradient(0, 0, 0, H);
    grad.addColorStop(0, root ? "#2a2025" : i % 2 ? "#19181f" : "#1d1c23");
    grad.addColorStop(1, "#101014");
    g.fillStyle = grad;
    g.fillRect(i * col, 0, col, H);
    if (root) { g.fillStyle = "rgba(232, 90, 70, 0.85)"; g.fillRect(i * col, 0, col, 3); }
    g.fillStyle = "rgba(255, 255, 255, 0.06)";
    g.fillRect(Math.round(i * col), 0, 1, H);
    g.font = (root ? "bold " : "") + "13px system-ui, sans-serif";
    g.textAlign = "center";
    g.fillStyle = root ? "#f0eef4" : "rgba(236, 235, 241, 0.45)";
    g.fillText(noteName(note), (i + 0.5) * col, H - 14);
  });
  g.fillStyle = "rgba(255, 255, 255, 0.035)";
  for (const q of [0.25, 0.5, 0.75]) g.fillRect(0, Math.round(H * q), W, 1);
  for (const f of fingers.values()) {
    let x = (n - 0.5) * col;
    for (let i = 0; i < n - 1; ++i)
      if (f.out <= notes[i + 1]) { x = (i + 0.5 + (f.out - notes[i]) / Math.max(1, notes[i + 1] - notes[i])) * col; break; }
    g.fillStyle = "rgba(255, 255, 255, " + (Math.abs(f.out - Math.round(f.out)) < 0.03 ? 0.55 : 0.22) + ")";
    g.fillRect(x - 1, 0, 2, H);
    g.lineCap = "round";
    for (let k = 1; k < f.trail.length; ++k) {
      g.strokeStyle = "rgba(232, 90, 70, " + (k / f.trail.length * 0.45) + ")";
      g.lineWidth = 2 + 0.6 * k;
      g.beginPath();
      g.moveTo(...f.trail[k - 1]);
      g.lineTo(...f.trail[k]);
      g.stroke();
    }
    const glow = g.createRadialGradient(f.x, f.y, 0, f.x, f.y, 56);
    glow.addColorStop(0, "rgba(255, 214, 200, 0.95)");
    glow.addColorStop(0.25, "rgba(232, 90, 70, 0.55)");
    glow.addColorStop(1, "rgba(232, 90, 70, 0)");
    g.fillStyle = glow;
    g.beginPath();
    g.arc(f.x, f.y, 56, 0, Math.PI * 2);
    g.fill();
  }
  if (!fingers.size) {
    const t = selTrack();
    g.font = "15px system-ui, sans-serif";
    g.textAlign = "center";
    g.fillStyle = "#9a97a8";
    g.fillText(t && t.inst ? t.name + (t.glide ? ": every finger glides on its own"
                                                : ": one note at a time glides (Ferrovox and Plyra glide each finger)")
                           : "Select a track with an instrument", W / 2, 34);
  }
}
function frame(now) {
  if (page !== "glide") { running = false; return; }
  step(now);
  drawGlide();
  requestAnimationFrame(frame);
}

PARTS.play = {
  page(p) {
    if (p !== "keys" && p !== "glide") setFull(false);
    if (p === "keys") buildKeys();
    if (p === "glide") {
      sizeGlide();
      if (!running) { running = true; lastFrame = performance.now(); requestAnimationFrame(frame); }
    }
  },
  resize() { if (page === "keys") buildKeys(); if (page === "glide") sizeGlide(); },
};
}
)TDLPAGE";
    // The hooks the script registers last drive these parts. page() rebuilds the keys when their
    // page is chosen, since buildKeys measures the keyboard and a hidden one is 0 wide. It starts
    // the glide loop if none is running; frame ends that loop by itself on another page, and the
    // running flag keeps a quick change away and back from starting a second one. step caps the
    // time between frames at 0.05 s, so that a pause cannot make the snap jump. buildKeys ends the
    // held notes before it clears keysDown, because a later release would find no entry there.
    return {style, body, script};
}

}  // namespace remote::pages
