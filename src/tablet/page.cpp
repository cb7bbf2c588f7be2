// The tablet web app: one page with its style sheet and script, served from memory.
#include "tablet/server.hpp"

namespace remote {

namespace {

constexpr char PAGE[] = R"TDLPAGE(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1,user-scalable=no">
<meta name="theme-color" content="#121116"><meta name="mobile-web-app-capable" content="yes">
<link rel="manifest" href="/manifest.json"><link rel="icon" href="/icon.png">
<title>Studio Remote</title>
<style>
:root{--bg:#121116;--panel:#1b1a21;--panel2:#23222b;--line:#2e2c37;--text:#ecebf1;--muted:#9a97a8;--faint:#5f5c6b;
--accent:#e85a46;--play:#3fcf6e;--rec:#ff3b3b;--solo:#f2c14e;--mute:#4fa3ff;--sel:#ffffff}
*{box-sizing:border-box}
html,body{margin:0;height:100%;background:var(--bg);color:var(--text);font:14px system-ui,sans-serif;
user-select:none;-webkit-user-select:none;touch-action:none;overflow:hidden}
#app{display:grid;grid-template-rows:64px 52px 1fr;height:100%}
.bar{display:flex;align-items:center;gap:8px;padding:0 12px;background:var(--panel);border-bottom:1px solid var(--line)}
button,select{min-height:44px;border-radius:10px;border:1px solid var(--line);background:var(--panel2);color:var(--text);
font:inherit;padding:0 12px}
button.on{background:var(--accent);color:#fff}button.play.on{background:var(--play)}button.rec.on{background:var(--rec)}
button:disabled{opacity:.4}
.icon{width:56px;height:48px;font-size:22px;padding:0}
#pos{font:26px ui-monospace,monospace;background:#0b0a0e;min-width:170px;padding:2px 10px;border-radius:8px;line-height:1}
#pos small{display:block;font-size:11px;color:var(--muted)}
#tempo{display:flex;align-items:center;gap:4px}#bpm{min-width:64px;text-align:center}
#net{margin-left:auto;display:flex;align-items:center;gap:6px;color:var(--muted)}
#dot{width:10px;height:10px;border-radius:5px;background:var(--rec)}
.tabs button{min-height:40px}#seltrack{margin-left:auto;display:flex;align-items:center;gap:6px;font-weight:bold}
#chip{width:12px;height:12px;border-radius:3px;background:var(--faint)}
#pages{position:relative;min-height:0}
.page{display:none;position:absolute;inset:0;overflow:auto;padding:10px}.page.shown{display:block}
#mixer{display:flex;gap:8px;height:100%}
.strip{width:104px;flex:none;background:var(--panel);border-radius:14px;border:1px solid var(--line);padding:6px;
display:flex;flex-direction:column;gap:6px}
.strip.master{width:118px;margin-left:auto}.strip.sel{border-color:var(--sel)}
.name{border-left:5px solid #fff;padding-left:6px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;font-weight:bold}
.ins{min-height:30px;font-size:12px;white-space:nowrap;overflow:hidden}.ins.off{text-decoration:line-through;opacity:.5}
.row{display:flex;gap:4px}.row button{flex:1;min-height:34px;padding:0}
button.m.on{background:var(--mute)}button.s.on{background:var(--solo);color:#000}button.r.on{background:var(--rec)}
.fader{position:relative;flex:1;min-height:160px;display:flex;gap:4px}
.track{position:relative;flex:1;background:#0b0a0e;border-radius:6px}
.cap{position:absolute;left:2px;right:2px;height:38px;background:var(--panel2);border:1px solid var(--muted);border-radius:6px}
.unity{position:absolute;left:0;right:0;height:1px;background:var(--faint)}
.meter{width:6px;background:#0b0a0e;position:relative;border-radius:3px;overflow:hidden}
.meter i{position:absolute;left:0;right:0;bottom:0;background:linear-gradient(to top,#3fcf6e 70%,#f2c14e 85%,#ff3b3b)}
.db{text-align:center;font:12px ui-monospace,monospace;color:var(--muted)}
.pan{height:30px;position:relative;background:#0b0a0e;border-radius:6px;font-size:11px;text-align:center;line-height:30px}
.pan i{position:absolute;top:4px;bottom:4px;width:3px;background:var(--accent);opacity:.6}
.pan span{position:relative}
#keys{position:relative;height:100%}
.k{position:absolute;top:0;bottom:0;background:#f4f0e8;border:1px solid #222}
.k.b{background:#222;bottom:40%;z-index:1}.k.down{background:var(--accent)}
#login{position:fixed;inset:0;background:var(--bg);display:none;flex-direction:column;align-items:center;
justify-content:center;gap:14px;z-index:9}
#login b{font-size:18px}#code{font:32px ui-monospace,monospace;width:170px;letter-spacing:8px;text-align:center;
background:var(--panel2);color:var(--text);border:1px solid var(--line);border-radius:10px}
</style></head><body>
<div id="app">
<div class="bar" id="transport">
<button class="icon" id="b-start" title="To start">|&#x25C0;</button>
<button class="icon" id="b-stop" title="Stop">&#x25A0;</button>
<button class="icon play" id="b-play" title="Play">&#x25B6;</button>
<button class="icon rec" id="b-rec" title="Record">&#x25CF;</button>
<button class="icon" id="b-loop" title="Loop">&#x27F3;</button>
<button class="icon" id="b-metro" title="Metronome">&#x2669;</button>
<div id="pos">1.1.1<small>0:00.000</small></div>
<div id="tempo"><button id="b-down">&minus;</button><span id="bpm">120.00</span><button id="b-up">+</button></div>
<button id="b-dc">DELAY COMP</button>
<div id="net"><span id="dot"></span><span id="nettext">Connecting&hellip;</span></div>
</div>
<div class="bar tabs" id="tabs">
<button data-page="mixer" class="on">Mixer</button><button data-page="keys">Keys</button>
<div id="seltrack"><span id="chip"></span><span id="selname">No track</span></div>
</div>
<div id="pages">
<div class="page shown" id="p-mixer"><div id="mixer"></div></div>
<div class="page" id="p-keys"><div id="keys"></div></div>
</div>
</div>
<div id="login"><b>Enter the code shown in the studio</b>
<input id="code" inputmode="numeric" maxlength="4" autocomplete="off"><button id="b-connect">Connect</button></div>
<script>
"use strict";
const $ = id => document.getElementById(id);
let S = null, ws = null, sel = null, NET = null, seqNo = 0, structure = "";
let code = new URLSearchParams(location.search).get("k") || localStorage.getItem("remote-k") || "";
const dragging = new Map();  // channel key -> time until which incoming values do not move it

function send(m) {
  if (!ws || ws.readyState !== 1) return;
  if (m.t === "note") {
    m.ct = performance.now();
    m.s = ++seqNo;
    if (NET) { m.conn = NET.id; m.k = code; }
  }
  ws.send(JSON.stringify(m));
}

function connect() {
  if (!code) {
    fetch("/info").then(r => r.json()).then(i => {
      if (i.code === false) { code = "open"; connect(); } else showLogin();
    }).catch(showLogin);
    return;
  }
  localStorage.setItem("remote-k", code);
  ws = new WebSocket("ws://" + location.host + "/ws?k=" + encodeURIComponent(code));
  ws.binaryType = "arraybuffer";
  ws.onopen = () => { NET = null; seqNo = 0; $("dot").style.background = "var(--play)"; $("nettext").textContent = "Connected"; };
  ws.onclose = () => {
    $("dot").style.background = "var(--rec)"; $("nettext").textContent = "Reconnecting\u2026";
    setTimeout(connect, 1500);
  };
  ws.onmessage = e => {
    if (typeof e.data !== "string") return;
    const m = JSON.parse(e.data);
    if (m.t === "you") NET = {id: m.id, udp: m.udp};
    else if (m.t === "state") { S = m; if (sel === null) sel = S.sel; update(); }
  };
}

function showLogin() { $("login").style.display = "flex"; $("code").focus(); }
$("b-connect").onclick = () => { code = $("code").value.trim(); $("login").style.display = "none"; connect(); };

for (const [id, t] of [["b-stop", "stop"], ["b-play", "play"], ["b-rec", "rec"], ["b-loop", "loop"], ["b-metro", "metro"], ["b-dc", "dc"]])
  $(id).onclick = () => send({t});
$("b-start").onclick = () => send({t: "seek", pos: 0});
$("b-down").onclick = () => { if (S) send({t: "bpm", v: Math.round(S.bpm) - 1, end: true}); };
$("b-up").onclick = () => { if (S) send({t: "bpm", v: Math.round(S.bpm) + 1, end: true}); };

function showPage(p) {
  for (const b of $("tabs").querySelectorAll("button")) b.classList.toggle("on", b.dataset.page === p);
  for (const d of document.querySelectorAll(".page")) d.classList.toggle("shown", d.id === "p-" + p);
  if (p === "keys") buildKeys();
}
for (const b of $("tabs").querySelectorAll("button")) b.onclick = () => showPage(b.dataset.page);

const dbOf = p => p <= 0.001 ? -120 : 20 * Math.log10(3.981 * p ** 4);
const pOf = db => db <= -119 ? 0 : (10 ** (db / 20) / 3.981) ** 0.25;
const dbText = db => db <= -119 ? "\u2212\u221e" : (db > 0 ? "+" : "") + db.toFixed(1);
const meterH = v => Math.min(Math.max((20 * Math.log10(Math.max(v, 0.00001)) + 60) / 66, 0), 1);
const rgb = c => c ? "rgb(" + c.join(",") + ")" : "#fff";

function select(id) { sel = id; send({t: "select", track: id}); update(); }

function strip(ch, key, kind) {
  const d = document.createElement("div");
  d.className = "strip" + (kind === "master" ? " master" : "");
  const name = document.createElement("div");
  name.className = "name";
  name.textContent = kind === "master" ? "Master" : ch.name;
  name.style.borderLeftColor = rgb(ch.color);
  if (kind === "track") name.onclick = () => select(ch.id);
  d.appendChild(name);
  for (const ins of ch.ins) {
    const b = document.createElement("button");
    b.className = "ins" + (ins.on ? "" : " off");
    b.textContent = ins.name;
    let timer = null;
    b.onpointerdown = () => { timer = setTimeout(() => { timer = null; send(Object.assign({t: "ins_on", id: ins.id, on: !ins.on}, key)); }, 550); };
    b.onpointerup = () => { if (timer) clearTimeout(timer); };
    d.appendChild(b);
  }
  const pan = document.createElement("div");
  pan.className = "pan";
  pan.innerHTML = "<i></i><span></span>";
  d.appendChild(pan);
  const row = document.createElement("div");
  row.className = "row";
  if (kind !== "master") {
    for (const [cls, t] of [["m", "mute"], ["s", "solo"]]) {
      const b = document.createElement("button");
      b.className = cls; b.textContent = cls.toUpperCase();
      b.onclick = () => send(Object.assign({t, on: !b.classList.contains("on"), end: true}, key));
      row.appendChild(b);
    }
    if (kind === "track") {
      const b = document.createElement("button");
      b.className = "r"; b.textContent = "R";
      b.onclick = () => send({t: "arm", track: ch.id, on: !b.classList.contains("on")});
      row.appendChild(b);
    }
  }
  d.appendChild(row);
  const fader = document.createElement("div");
  fader.className = "fader";
  fader.innerHTML = '<div class="track"><div class="unity"></div><div class="cap"></div></div>' +
                    '<div class="meter"><i></i></div><div class="meter"><i></i></div>';
  d.appendChild(fader);
  const db = document.createElement("div");
  db.className = "db";
  d.appendChild(db);
  const track = fader.firstChild, cap = track.lastChild, id = JSON.stringify(key);
  const place = p => {
    const room = track.clientHeight - 38;
    cap.style.top = (room * (1 - p)) + "px";
    track.firstChild.style.top = (room * (1 - pOf(0)) + 19) + "px";
  };
  const placePan = v => {
    pan.firstChild.style.left = "calc(" + ((v + 1) * 50) + "% - 1px)";
    pan.lastChild.textContent = Math.abs(v) < 0.01 ? "C" : (v < 0 ? "L" : "R") + Math.round(Math.abs(v) * 100);
  };
  let p0 = 0, y0 = 0, last = 0, lastSent = 0, lastTap = 0;
  track.onpointerdown = e => {
    const now = performance.now();
    if (now - lastTap < 300) { send(Object.assign({t: "vol", v: 0, end: true}, key)); lastTap = 0; return; }
    lastTap = now;
    track.setPointerCapture(e.pointerId);
    p0 = pOf(d.vol); y0 = e.clientY; last = p0;
    dragging.set(id, Infinity);
  };
  track.onpointermove = e => {
    if (dragging.get(id) !== Infinity) return;
    const p = Math.min(Math.max(p0 + (y0 - e.clientY) / (track.clientHeight - 38) * (e.shiftKey ? 0.25 : 1), 0), 1);
    last = p; place(p); db.textContent = dbText(dbOf(p));
    if (performance.now() - lastSent > 30) { send(Object.assign({t: "vol", v: dbOf(p)}, key)); lastSent = performance.now(); }
  };
  track.onpointerup = () => {
    if (dragging.get(id) !== Infinity) return;
    send(Object.assign({t: "vol", v: dbOf(last), end: true}, key));
    dragging.set(id, performance.now() + 300);
  };
  let v0 = 0, x0 = 0, lastPan = 0;
  pan.onpointerdown = e => { pan.setPointerCapture(e.pointerId); v0 = d.pan; x0 = e.clientX; lastPan = v0; dragging.set(id + "p", Infinity); };
  pan.onpointermove = e => {
    if (dragging.get(id + "p") !== Infinity) return;
    lastPan = Math.min(Math.max(v0 + (e.clientX - x0) / pan.clientWidth * 2, -1), 1);
    placePan(lastPan);
    send(Object.assign({t: "pan", v: lastPan}, key));
  };
  pan.onpointerup = () => { send(Object.assign({t: "pan", v: lastPan, end: true}, key)); dragging.set(id + "p", performance.now() + 300); };
  pan.ondblclick = () => send(Object.assign({t: "pan", v: 0, end: true}, key));
  d.refresh = c => {
    d.vol = c.vol; d.pan = c.pan;
    const hold = dragging.get(id) || 0;
    if (hold !== Infinity && performance.now() > hold) { place(pOf(c.vol)); db.textContent = dbText(c.vol); }
    const holdPan = dragging.get(id + "p") || 0;
    if (holdPan !== Infinity && performance.now() > holdPan) placePan(c.pan);
    const bs = row.querySelectorAll("button");
    if (bs[0]) bs[0].classList.toggle("on", !!c.mute);
    if (bs[1]) bs[1].classList.toggle("on", !!c.solo);
    if (bs[2]) bs[2].classList.toggle("on", !!c.arm);
    const m = fader.querySelectorAll(".meter i");
    m[0].style.height = meterH(c.meter[0]) * 100 + "%";
    m[1].style.height = meterH(c.meter[1]) * 100 + "%";
    d.classList.toggle("sel", kind === "track" && c.id === sel);
  };
  return d;
}

function update() {
  if (!S) return;
  const beat = 60 / S.bpm * S.sr, bar = beat * S.bpb, pos = Math.max(S.pos, 0);
  const bars = Math.floor(pos / bar), rest = pos - bars * bar, beats = Math.floor(rest / beat);
  const six = Math.floor((rest - beats * beat) / (beat / 4)), sec = pos / S.sr;
  $("pos").innerHTML = (bars + 1) + "." + (beats + 1) + "." + (six + 1) + "<small>" + Math.floor(sec / 60) + ":" +
                       (sec % 60).toFixed(3).padStart(6, "0") + "</small>";
  $("bpm").textContent = S.bpm.toFixed(2);
  for (const [id, on] of [["b-play", S.playing], ["b-rec", S.rec], ["b-loop", S.loop], ["b-metro", S.metro], ["b-dc", S.dc]])
    $(id).classList.toggle("on", !!on);
  const t = S.tracks.find(x => x.id === sel);
  $("selname").textContent = t ? t.name : "No track";
  $("chip").style.background = t ? rgb(t.color) : "var(--faint)";
  const key = JSON.stringify([S.tracks.map(x => [x.id, x.name, x.color, x.inst, x.ins.map(i => [i.id, i.name])]),
                              S.buses.map(b => [b.id, b.name, b.ins.map(i => i.id)]), S.master.ins.map(i => i.id)]);
  const mixer = $("mixer");
  if (key !== structure) {
    structure = key;
    mixer.textContent = "";
    for (const x of S.tracks) mixer.appendChild(strip(x, {track: x.id}, "track"));
    for (const b of S.buses) mixer.appendChild(strip(b, {bus: b.id}, "bus"));
    mixer.appendChild(strip(S.master, {master: true}, "master"));
  }
  const strips = mixer.children;
  S.tracks.forEach((x, i) => strips[i].refresh(x));
  S.buses.forEach((b, i) => strips[S.tracks.length + i].refresh(b));
  strips[strips.length - 1].refresh(S.master);
}

function buildKeys() {
  const k = $("keys");
  if (k.childElementCount) return;
  const white = [0, 2, 4, 5, 7, 9, 11], lo = 48, n = 15;
  const add = (m, l, w, black) => {
    const d = document.createElement("div");
    d.className = "k" + (black ? " b" : "");
    d.style.left = l + "%"; d.style.width = w + "%";
    const up = () => { if (d.classList.contains("down")) { d.classList.remove("down"); send({t: "note", track: sel || 0, note: m, on: false}); } };
    d.onpointerdown = e => { d.classList.add("down"); send({t: "note", track: sel || 0, note: m, on: true, vel: 100}); e.preventDefault(); };
    d.onpointerup = d.onpointerleave = d.onpointercancel = up;
    k.appendChild(d);
  };
  for (let i = 0; i < n; i++) {
    const o = Math.floor(i / 7) * 12 + white[i % 7];
    add(lo + o, i * 100 / n, 100 / n, false);
    if ([0, 1, 3, 4, 5].includes(i % 7) && i < n - 1) add(lo + o + 1, (i + 0.65) * 100 / n, 70 / n, true);
  }
}

if (["mixer", "keys"].includes(location.hash.slice(1))) showPage(location.hash.slice(1));
connect();
</script></body></html>
)TDLPAGE";

}  // namespace

std::string_view page() { return {PAGE, sizeof PAGE - 1}; }

}  // namespace remote
