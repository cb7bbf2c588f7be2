// The tablet web app: the page's frame (head, transport bar, tabs, login,
// connection and the sending rules) with the pieces of its pages, assembled
// once and served from memory.
#include <string>

#include "tablet/page_pieces.hpp"
#include "tablet/server.hpp"

namespace remote {

namespace {

constexpr char HEAD[] = R"TDLPAGE(<!doctype html>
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
user-select:none;-webkit-user-select:none;-webkit-touch-callout:none;touch-action:none;overflow:hidden;
overscroll-behavior:none}
#app{display:grid;grid-template-rows:64px 52px 1fr;height:100%}
.bar{display:flex;align-items:center;gap:8px;padding:0 12px;background:var(--panel);border-bottom:1px solid var(--line);
min-width:0;overflow:hidden}
button,select{min-height:44px;border-radius:10px;border:1px solid var(--line);background:var(--panel2);color:var(--text);
font:inherit;padding:0 12px;touch-action:manipulation}
button.on{background:var(--accent);border-color:var(--accent);color:#fff}
button.play.on{background:var(--play);border-color:var(--play)}button.rec.on{background:var(--rec);border-color:var(--rec)}
button:disabled{opacity:.35}
.icon{width:56px;height:48px;padding:0;display:flex;align-items:center;justify-content:center;flex:none}
.icon svg{width:24px;height:24px;fill:currentColor}
#pos{font:26px ui-monospace,monospace;background:#0b0a0e;min-width:170px;padding:3px 10px;border-radius:8px;line-height:1.05;
flex:none;text-align:center}
#pos small{display:block;font-size:11px;color:var(--muted)}
#tempo{display:flex;align-items:center;gap:4px;flex:none}#bpm{min-width:64px;text-align:center;font-weight:bold}
#tempo button{width:44px;padding:0}
#b-dc{flex:none;font-size:12px;font-weight:bold;width:76px;padding:0 6px;line-height:1.15}
#gap{flex:1}
#b-listen{flex:none;font-weight:bold;line-height:1.1}#b-listen small{display:block;font-size:10px;font-weight:normal}
#b-listen.on{background:var(--play);border-color:var(--play)}
#net{display:flex;align-items:center;gap:6px;color:var(--muted);white-space:nowrap;flex:0 1 auto;width:25ch;min-width:0}
#nettext{overflow:hidden;text-overflow:ellipsis;min-width:0;font-variant-numeric:tabular-nums}
#dot{width:10px;height:10px;border-radius:5px;background:var(--rec);flex:none}
.tabs button{min-height:40px;flex:none}
#seltrack{margin-left:auto;display:flex;align-items:center;gap:6px;font-weight:bold;white-space:nowrap;overflow:hidden}
#chip{width:12px;height:12px;border-radius:3px;background:var(--faint);flex:none}
#pages{position:relative;min-height:0}
.page{display:none;position:absolute;inset:0;overflow:auto;padding:10px}.page.shown{display:block}
.caption{font-size:11px;font-weight:bold;text-transform:uppercase;letter-spacing:.06em;color:var(--muted)}
#login{position:fixed;inset:0;background:var(--bg);display:none;flex-direction:column;align-items:center;
justify-content:center;gap:14px;z-index:9}
#login b{font-size:18px}#code{font:32px ui-monospace,monospace;width:170px;letter-spacing:8px;text-align:center;
background:var(--panel2);color:var(--text);border:1px solid var(--line);border-radius:10px;padding:6px 0}
)TDLPAGE";

constexpr char FRAME[] = R"TDLPAGE(</style></head><body>
<div id="app">
<div class="bar" id="transport">
<button class="icon" id="b-start" title="To start"><svg viewBox="0 0 24 24"><path d="M5 5h2.5v14H5zM19 5v14L8.5 12z"/></svg></button>
<button class="icon" id="b-stop" title="Stop"><svg viewBox="0 0 24 24"><path d="M6 6h12v12H6z"/></svg></button>
<button class="icon play" id="b-play" title="Play"><svg viewBox="0 0 24 24"><path d="M7 4.5v15L19.5 12z"/></svg></button>
<button class="icon rec" id="b-rec" title="Record"><svg viewBox="0 0 24 24"><circle cx="12" cy="12" r="7"/></svg></button>
<button class="icon" id="b-loop" title="Loop"><svg viewBox="0 0 24 24"><path d="M7 7h9V4l5 4.5-5 4.5v-3H7a2 2 0 0 0-2 2v1H2v-1a5 5 0 0 1 5-5zM17 17H8v3l-5-4.5L8 11v3h9a2 2 0 0 0 2-2v-1h3v1a5 5 0 0 1-5 5z"/></svg></button>
<button class="icon" id="b-metro" title="Metronome"><svg viewBox="0 0 24 24"><path d="M9.5 2h5l4.5 20H5zM11 5l-1.6 8h5.2L13 5zM12.3 14.6l5.4-8.2 1.3.9-5.1 7.3z"/></svg></button>
<div id="pos">1.1.1<small>0:00.000</small></div>
<div id="tempo"><button id="b-down">&minus;</button><span id="bpm">120.00</span><button id="b-up">+</button></div>
<button id="b-dc">DELAY COMP</button>
<span id="gap"></span>
<button id="b-listen" title="Hear the studio's output on this tablet">LISTEN<small id="listen-line"></small></button>
<div id="net"><span id="dot"></span><span id="nettext">Connecting&hellip;</span></div>
</div>
<div class="bar tabs" id="tabs">
<button data-page="live">Live</button><button data-page="mixer" class="on">Mixer</button><button data-page="tracks">Tracks</button>
<button data-page="inst">Instrument</button><button data-page="fx">Effects</button><button data-page="pads">Pads</button>
<button data-page="keys">Keys</button><button data-page="glide">Glide</button>
<div id="seltrack"><span id="chip"></span><span id="selname">No track</span></div>
</div>
<div id="pages">
)TDLPAGE";

constexpr char CORE[] = R"TDLPAGE(</div>
</div>
<div id="login"><b>Enter the code shown in the studio</b>
<input id="code" inputmode="numeric" maxlength="4" autocomplete="off"><button id="b-connect">Connect</button></div>
<script>
"use strict";
const $ = id => document.getElementById(id);
// Each piece of the page registers here and hears the frame's events.
const PARTS = {};
const PAGES = ["live", "mixer", "tracks", "inst", "fx", "pads", "keys", "glide"];
const GESTURES = new Set(["glide", "slide", "bend", "cc"]);
let S = null, SONG = null, sel = null, page = "mixer", NET = null, seqNo = 0, ws = null, structure = "";
let code = new URLSearchParams(location.search).get("k") || localStorage.getItem("remote-k") || "";
const pending = new Map();
let flushTimer = null, lastFlush = 0, lastPing = -1e9, rtts = [], linkText = "Connecting\u2026";

function emit(name, ...args) {
  for (const p of Object.values(PARTS))
    if (p[name]) try { p[name](...args); } catch (e) { console.error(e); }
}
// A call into a bridge of the tablet app; absent or throwing bridges are ignored.
function bridge(name, call, ...args) {
  try {
    const b = window[name];
    if (b && call in b) return typeof b[call] === "function" ? b[call](...args) : b[call];
  } catch (e) {}
  return undefined;
}
function el(tag, cls, text) {
  const d = document.createElement(tag);
  if (cls) d.className = cls;
  if (text !== undefined) d.textContent = text;
  return d;
}
const rgb = c => c ? "rgb(" + c.join(",") + ")" : "#fff";
const NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
const noteName = n => NAMES[n % 12] + (Math.floor(n / 12) - 2);
const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
const track = id => S ? S.tracks.find(t => t.id === id) : undefined;
const live = () => !!(S && S.live && S.live.on);

// Sending: playing gestures are thinned to the newest per key every 8 ms;
// any other message first flushes them so that nothing overtakes a gesture.
function isOpen() { return ws && ws.readyState === 1; }
function sendPlaying(m) {
  m.s = ++seqNo;
  if (NET) { m.conn = NET.id; m.k = code; }
  const text = JSON.stringify(m);
  bridge("TundrelNet", "send", text);
  ws.send(text);
}
function flush() {
  if (flushTimer !== null) clearTimeout(flushTimer);
  flushTimer = null;
  lastFlush = performance.now();
  const list = [...pending.values()];
  pending.clear();
  if (!isOpen()) return;
  for (const m of list) sendPlaying(m);
}
function send(m) {
  if (!isOpen()) return;
  const gesture = GESTURES.has(m.t);
  if (gesture || m.t === "note") m.ct = performance.now();
  if (gesture) {
    const key = m.t + ":" + m.track + ":" + (m.note !== undefined ? m.note : m.cc !== undefined ? m.cc : "");
    pending.delete(key);
    pending.set(key, m);
    if (flushTimer === null) flushTimer = setTimeout(flush, Math.max(0, 8 - (performance.now() - lastFlush)));
    return;
  }
  if (pending.size || flushTimer !== null) flush();
  if (m.t === "note") sendPlaying(m);
  else ws.send(JSON.stringify(m));
}

function link(on, text) {
  $("dot").style.background = on ? "var(--play)" : "var(--rec)";
  linkText = text;
  showLink();
}
function showLink() {
  let t = linkText;
  if (isOpen() && rtts.length)
    t += " \u00b7 " + Math.round(Math.min(...rtts)) + "\u2013" + Math.round(Math.max(...rtts)) + " ms";
  $("nettext").textContent = t;
}

function connect() {
  if (!code) {
    fetch("/info", {cache: "no-store"}).then(r => r.json()).then(i => {
      if (i.code === false) { code = "open"; connect(); } else showLogin();
    }).catch(showLogin);
    return;
  }
  localStorage.setItem("remote-k", code);
  const s = new WebSocket("ws://" + location.host + "/ws?k=" + encodeURIComponent(code));
  ws = s;
  s.binaryType = "arraybuffer";
  s.onopen = () => {
    NET = null; seqNo = 0; pending.clear(); rtts = [];
    link(true, "Connected");
    emit("open");
  };
  s.onclose = () => {
    if (ws !== s) return;
    link(false, "Reconnecting\u2026");
    setTimeout(connect, 1500);
  };
  s.onmessage = e => {
    if (typeof e.data !== "string") { emit("binary", e.data); return; }
    let m;
    try { m = JSON.parse(e.data); } catch (err) { console.error(err); return; }
    if (m.t === "you") {
      NET = {id: m.id, udp: m.udp};
      if (window.TundrelNet) bridge("TundrelNet", "open", location.hostname, m.udp);
    } else if (m.t === "pong") {
      rtts.push(performance.now() - m.c);
      if (rtts.length > 8) rtts.shift();
      showLink();
    } else if (m.t === "state") {
      S = m;
      if (sel === null) sel = S.sel;
      onState();
    } else if (m.t === "song") {
      SONG = m;
      emit("song");
    }
  };
}

function showLogin() { $("login").style.display = "flex"; $("code").focus(); }
$("b-connect").onclick = () => { code = $("code").value.trim(); $("login").style.display = "none"; connect(); };

setInterval(() => {
  const now = performance.now();
  if (["pads", "keys", "glide"].includes(page) || now - lastPing >= 2000) {
    if (isOpen()) { lastPing = now; send({t: "ping", c: now}); }
  }
}, 250);

for (const [id, t] of [["b-stop", "stop"], ["b-play", "play"], ["b-rec", "rec"], ["b-loop", "loop"], ["b-metro", "metro"], ["b-dc", "dc"]])
  $(id).onclick = () => send({t});
$("b-start").onclick = () => send({t: "seek", pos: 0});
$("b-down").onclick = () => { if (S) send({t: "bpm", v: Math.round(S.bpm) - 1, end: true}); };
$("b-up").onclick = () => { if (S) send({t: "bpm", v: Math.round(S.bpm) + 1, end: true}); };

function showPage(p) {
  page = p;
  for (const b of $("tabs").querySelectorAll("button")) b.classList.toggle("on", b.dataset.page === p);
  for (const d of document.querySelectorAll(".page")) d.classList.toggle("shown", d.id === "p-" + p);
  if (p !== "inst" && p !== "fx") send({t: "panel", kind: "none"});
  emit("page", p);
}
for (const b of $("tabs").querySelectorAll("button")) b.onclick = () => showPage(b.dataset.page);

// Selecting a track: the page's own choice, told to the studio.
function select(id) {
  sel = id;
  send({t: "select", track: id});
  showSelected();
  emit("select", id);
  emit("state");
}
function showSelected() {
  const t = track(sel);
  $("selname").textContent = t ? t.name : "No track";
  $("chip").style.background = t ? rgb(t.color) : "var(--faint)";
}

function onState() {
  const beat = 60 / S.bpm * S.sr, bar = beat * S.bpb, pos = Math.max(S.pos, 0);
  const bars = Math.floor(pos / bar), rest = pos - bars * bar, beats = Math.floor(rest / beat);
  const six = Math.floor((rest - beats * beat) / (beat / 4)), sec = pos / S.sr;
  $("pos").innerHTML = (bars + 1) + "." + (beats + 1) + "." + (six + 1) + "<small>" + Math.floor(sec / 60) + ":" +
                       (sec % 60).toFixed(3).padStart(6, "0") + "</small>";
  $("bpm").textContent = S.bpm.toFixed(2);
  for (const [id, on] of [["b-play", S.playing], ["b-rec", S.rec], ["b-loop", S.loop], ["b-metro", S.metro], ["b-dc", S.dc]])
    $(id).classList.toggle("on", !!on);
  showSelected();
  const key = JSON.stringify([S.tracks.map(x => [x.id, x.name, x.color, x.inst, x.ins.map(i => [i.id, i.name])]),
                              S.buses.map(b => [b.id, b.name, b.ins.map(i => i.id)]), S.master.ins.map(i => i.id)]);
  if (key !== structure) { structure = key; emit("structure"); }
  emit("state");
}

let resizeTimer = null;
addEventListener("resize", () => { clearTimeout(resizeTimer); resizeTimer = setTimeout(() => emit("resize"), 50); });
)TDLPAGE";

constexpr char START[] = R"TDLPAGE(
{
  const h = location.hash.slice(1);
  showPage(PAGES.includes(h) ? h : "mixer");
}
connect();
</script></body></html>
)TDLPAGE";

std::string assemble() {
    const pages::Piece pieces[] = {
        pages::live(),
        pages::mixer(),
        pages::tracks(),
        pages::play(),
        pages::listen(),
        pages::panels(),
    };
    std::string out = HEAD;
    for (const auto& p : pieces) out += p.style;
    out += FRAME;
    for (const auto& p : pieces) out += p.body;
    out += CORE;
    for (const auto& p : pieces) out += p.script;
    out += START;
    return out;
}

}  // namespace

std::string_view page() {
    static const std::string text = assemble();
    return text;
}

}  // namespace remote
