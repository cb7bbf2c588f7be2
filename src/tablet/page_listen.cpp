// The tablet web app's LISTEN button: the studio's output played on the
// tablet. In the tablet app its native player is used; in a browser the
// page reads the audio stream into a ring and plays it through its own
// jitter buffer, which resamples by a fraction of a percent to follow the
// studio's clock.
#include "tablet/page_pieces.hpp"

namespace remote::pages {

Piece listen() {
    static constexpr char style[] = "";
    static constexpr char body[] = "";
    static constexpr char script[] = R"TDLPAGE(
{
const RING = 65536;
let on = false, abort = null, ctx = null, timer = null;
const line = t => { $("listen-line").textContent = t; };

function stop(text) {
  if (!on) return;
  on = false;
  $("b-listen").classList.remove("on");
  line(text || "");
  clearInterval(timer);
  timer = null;
  if (abort) { abort.abort(); abort = null; }
  if (ctx) { ctx.close().catch(() => {}); ctx = null; }
  if (bridge("TundrelAudio", "available")) bridge("TundrelAudio", "stop");
}
// The tablet app tells the page when its own player ended.
window.audioStopped = () => stop();

function start() {
  on = true;
  $("b-listen").classList.add("on");
  line("starting\u2026");
  if (bridge("TundrelAudio", "available")) {
    const port = location.port ? +location.port : location.protocol === "https:" ? 443 : 80;
    bridge("TundrelAudio", "start", location.hostname, port, code);
    timer = setInterval(() => {
      let s = null;
      try { s = JSON.parse(bridge("TundrelAudio", "stats") || "null"); } catch (e) {}
      if (s) line(s.state === "playing" ? Math.round(s.latency) + " ms" : String(s.state));
    }, 400);
    return;
  }
  stream();
}

async function stream() {
  const a = abort = new AbortController(), begun = performance.now();
  let r;
  try {
    r = await fetch("/audio?k=" + encodeURIComponent(code), {cache: "no-store", signal: a.signal});
  } catch (e) { if (abort === a) stop(); return; }
  if (abort !== a) return;
  if (r.status !== 200) { stop(r.status === 403 ? "wrong code" : "no audio"); return; }
  const L = new Float32Array(RING), R = new Float32Array(RING);
  let rate = 0, end = -1, rp = 0, jitter = 15, base = Infinity, late = [], packets = 0;
  let target = 40, extra = 0, adj = 0, fade = 0, started = false, underruns = 0;
  let pend = new Uint8Array(0);
  const reader = r.body.getReader();
  const setUp = () => {
    let c;
    try { c = new AudioContext({latencyHint: "interactive", sampleRate: rate}); }
    catch (e) { c = new AudioContext({latencyHint: "interactive"}); }
    ctx = c;
    const node = c.createScriptProcessor(512, 0, 2);
    // A call already queued when listening stops still finds its own context.
    node.onaudioprocess = ev => {
      const out0 = ev.outputBuffer.getChannelData(0), out1 = ev.outputBuffer.getChannelData(1), Rc = c.sampleRate;
      const want = clamp(jitter + 4 + 512 * 500 / Rc + extra, 10, 200);
      target += (want - target) * 0.1;
      extra = Math.max(0, extra - 0.02);
      let fill = end < 0 ? 0 : (end - rp) * 1000 / rate;
      if (!started) {
        if (end < 0 || fill < target) { out0.fill(0); out1.fill(0); return; }
        started = true;
        rp = end - target * rate / 1000;
        fill = target;
      } else if (fill > target + 100) {
        rp = end - target * rate / 1000;
        fill = target;
        fade = 0;
      }
      const a0 = clamp((fill - target) / 1500, -0.006, 0.006);
      adj += (a0 - adj) * 0.05;
      const step = rate / Rc * (1 + adj);
      for (let k = 0; k < out0.length; ++k) {
        if (end - rp < 3) {
          out0[k] = out1[k] = 0;
          if (fade > 0) { ++underruns; extra = Math.min(80, extra + 8); fade = 0; }
          continue;
        }
        const p = Math.floor(rp), f = rp - p, g = Math.min(1, fade);
        for (const [ring, out] of [[L, out0], [R, out1]]) {
          const y0 = ring[(p - 1) & (RING - 1)], y1 = ring[p & (RING - 1)], y2 = ring[(p + 1) & (RING - 1)], y3 = ring[(p + 2) & (RING - 1)];
          out[k] = (y1 + 0.5 * f * (y2 - y0 + f * (2 * y0 - 5 * y1 + 4 * y2 - y3 + f * (3 * (y1 - y2) + y3 - y0)))) * g;
        }
        fade = Math.min(1, fade + 1 / 96);
        rp += step;
      }
    };
    node.connect(c.destination);
    timer = setInterval(() => {
      if (ctx !== c || !started) return;
      const fill = (end - rp) * 1000 / rate, out = (c.outputLatency || c.baseLatency || 0) * 1000;
      line(Math.round(fill + 512 * 1000 / c.sampleRate + out + 1.5) + " ms");
    }, 400);
  };
  const put = (pos, n, bytes, at) => {
    const v = new DataView(bytes.buffer, bytes.byteOffset + at, n * 4);
    if (end < 0) { end = pos; rp = pos; }
    if (pos > end && pos - end < RING / 2) for (let q = end; q < pos; ++q) L[q & (RING - 1)] = R[q & (RING - 1)] = 0;
    for (let k = 0; k < n; ++k) {
      L[(pos + k) & (RING - 1)] = v.getInt16(k * 4, true) / 32768;
      R[(pos + k) & (RING - 1)] = v.getInt16(k * 4 + 2, true) / 32768;
    }
    end = Math.max(end, pos + n);
    const l = performance.now() - begun - (pos + n) * 1000 / rate;
    base = Math.min(base, l);
    late.push(l - base);
    if (late.length > 400) late.shift();
    if (++packets % 32 === 0) {
      const sorted = [...late].sort((x, y) => x - y);
      jitter = sorted[Math.floor(sorted.length * 0.985)];
    }
  };
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done || abort !== a) break;
      const b = new Uint8Array(pend.length + value.length);
      b.set(pend);
      b.set(value, pend.length);
      let at = 0;
      if (!rate) {
        if (b.length < 16) { pend = b; continue; }
        rate = new DataView(b.buffer).getUint32(8, true);
        at = 16;
        setUp();
      }
      const dv = new DataView(b.buffer);
      while (b.length - at >= 10) {
        const n = dv.getUint16(at, true), need = 10 + n * 4;
        if (b.length - at < need) break;
        const pos = dv.getUint32(at + 2, true) + dv.getUint32(at + 6, true) * 4294967296;
        put(pos, n, b, at + 10);
        at += need;
      }
      pend = b.slice(at);
    }
  } catch (e) {}
  if (abort === a) stop();
}

$("b-listen").onclick = () => { if (on) stop(); else start(); };
}
)TDLPAGE";
    return {style, body, script};
}

}  // namespace remote::pages
