// The tablet web app's Instrument and Effects pages: a chooser bar above a
// canvas that shows the studio's own editor of a track's instrument or of
// one insert, drawn from the meshes and textures the studio sends (WebGL 2),
// with touches on it sent back as pointer messages.
#include "tablet/page_pieces.hpp"

namespace remote::pages {

// Returns the Instrument and Effects pages, which share one canvas that moves to the area of
// whichever page is shown. place() sizes the canvas and reports its size, then show() settles the
// target and asks the studio for that panel. Binary messages come back through a queue: textures()
// keeps the images by id, and frame() stores the meshes in P.last and calls draw(). Pointer events
// on the canvas become ptr messages, and the picture changes when the next frame comes. P holds
// what is drawn, T the state of the current touch.
Piece panels() {
    // The canvas fills its area by style, while place() sets its pixel size separately from the
    // device pixel ratio. The note lies over the canvas, so it lets pointer events through;
    // otherwise it would catch the touches meant for the panel. Touch-action is off on the canvas
    // because its drags and two-finger moves are handled by the script and must not scroll or zoom
    // the page.
    static constexpr char style[] = R"TDLPAGE(
#p-inst.shown,#p-fx.shown{display:flex;flex-direction:column;gap:8px;overflow:hidden}
.pbar{display:flex;gap:6px;overflow-x:auto;flex:none;min-height:44px;align-items:center}
.pbar button{flex:none;white-space:nowrap}.pbar span{color:var(--muted)}
.parea{position:relative;flex:1;min-height:0;border-radius:10px;overflow:hidden;background:#121116;border:1px solid var(--line)}
.parea canvas{position:absolute;left:0;top:0;width:100%;height:100%;touch-action:none}
.pnote{position:absolute;inset:0;display:flex;align-items:center;justify-content:center;color:var(--muted);pointer-events:none}
)TDLPAGE";
    // The script forms these ids from the page name plus -bar or -area, so the prefixes must stay
    // equal to the names inst and fx. note() needs the pnote element in both areas: it writes to
    // the shown page's one and empties the other.
    static constexpr char body[] = R"TDLPAGE(
<div class="page" id="p-inst"><div class="pbar" id="inst-bar"></div><div class="parea" id="inst-area"><div class="pnote"></div></div></div>
<div class="page" id="p-fx"><div class="pbar" id="fx-bar"></div><div class="parea" id="fx-area"><div class="pnote"></div></div></div>
)TDLPAGE";
    // show() settles what to display. The Instrument page falls back to the first track with an
    // instrument, setting sel directly so that the studio is not told. The Effects page keeps P.fx
    // while effects() still lists it, then tries the selected track's first insert, then the
    // master's. A changed target drops P.last, so the old editor is not drawn under the new name;
    // an unchanged one keeps its frame. The request is sent in both cases, which also covers a
    // newly opened connection. Keys are compared as JSON text, so their properties must be in the
    // same order.
    static constexpr char script[] = R"TDLPAGE(
{
// The panel's state: what it shows, the textures by id, the last frame.
const P = {target: null, fx: null, textures: new Map(), last: null, gl: null, queue: Promise.resolve(), loading: false};
const canvas = el("canvas");
const onPanel = () => page === "inst" || page === "fx";
const area = () => $(page + "-area");
function note(text) {
  for (const a of ["inst", "fx"]) $(a + "-area").querySelector(".pnote").textContent = a === page ? text : "";
}
const sameKey = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// ---- what can be shown
function instruments() { return S ? S.tracks.filter(t => t.inst) : []; }
function effects() {
  const out = [];
  if (!S) return out;
  const t = track(sel);
  if (t) for (const i of t.ins) out.push({key: {track: t.id}, id: i.id, label: t.name + " \u00b7 " + i.name});
  for (const b of S.buses) for (const i of b.ins) out.push({key: {bus: b.id}, id: i.id, label: b.name + " \u00b7 " + i.name});
  for (const i of S.master.ins) out.push({key: {master: true}, id: i.id, label: "Master \u00b7 " + i.name});
  return out;
}
function chooser() {
  if (!onPanel()) return;
  const bar = $(page + "-bar");
  bar.textContent = "";
  if (page === "inst") {
    const list = instruments();
    if (!list.length) bar.appendChild(el("span", "", "No instruments in this song"));
    for (const t of list) {
      const b = el("button", t.id === sel ? "on" : "", t.name + " \u00b7 " + t.inst);
      b.onclick = () => select(t.id);
      bar.appendChild(b);
    }
  } else {
    const list = effects();
    if (!list.length) bar.appendChild(el("span", "", "No effects on this track"));
    for (const e of list) {
      const on = P.fx && sameKey(P.fx.key, e.key) && P.fx.id === e.id;
      const b = el("button", on ? "on" : "", e.label);
      b.onclick = () => { P.fx = {key: e.key, id: e.id}; show(); };
      bar.appendChild(b);
    }
  }
}

// ---- opening: the target, then "panel"
function show() {
  if (!onPanel()) return;
  let target = null;
  if (page === "inst") {
    const list = instruments();
    let t = track(sel);
    if (!t || !t.inst) {
      t = list[0];
      // the page's own choice, not told to the studio
      if (t) { sel = t.id; showSelected(); }
    }
    if (t) target = {kind: "inst", track: t.id};
  } else {
    const list = effects();
    if (!(P.fx && list.some(e => sameKey(e.key, P.fx.key) && e.id === P.fx.id))) {
      const t = track(sel);
      const first = t && t.ins.length ? {key: {track: t.id}, id: t.ins[0].id}
                  : S && S.master.ins.length ? {key: {master: true}, id: S.master.ins[0].id} : null;
      P.fx = first;
    }
    if (P.fx) target = Object.assign({kind: "insert", id: P.fx.id}, P.fx.key);
  }
  chooser();
  if (!sameKey(target, P.target)) { P.last = null; P.loading = !!target; }
  P.target = target;
  if (!target) {
    P.last = null;
    draw();
    note(page === "inst" ? "Select a track with an instrument" : "Select a track with effects");
    send({t: "panel", kind: "none"});
    return;
  }
  if (P.loading) note("Loading\u2026");
  send(Object.assign({t: "panel"}, target));
}

// ---- the canvas: sized to its area, told to the studio
function place() {
  if (!onPanel()) return;
  const a = area();
  if (canvas.parentNode !== a) a.insertBefore(canvas, a.firstChild);
  const r = a.getBoundingClientRect();
  if (r.width < 10) return;
  const dpr = devicePixelRatio || 1;
  canvas.width = Math.round(r.width * dpr);
  canvas.height = Math.round(r.height * dpr);
  send({t: "size", w: r.width, h: r.height, dpr});
  draw();
}

// ---- WebGL 2
function setup() {
  if (P.gl !== null) return P.gl;
  // the last frame stays on the canvas until the next one (it is redrawn only when one comes)
  const gl = canvas.getContext("webgl2", {antialias: false, alpha: false, preserveDrawingBuffer: true});
  if (!gl) { P.gl = false; return false; }
  const shader = (type, src) => {
    const s = gl.createShader(type);
    gl.shaderSource(s, src);
    gl.compileShader(s);
    return s;
  };
  const prog = gl.createProgram();
  gl.attachShader(prog, shader(gl.VERTEX_SHADER, `#version 300 es
in vec2 p; in vec2 uv; in vec4 c; uniform vec2 screen; out vec2 vuv; out vec4 vc;
void main() { vuv = uv; vc = c; gl_Position = vec4(2.0 * p.x / screen.x - 1.0, 1.0 - 2.0 * p.y / screen.y, 0.0, 1.0); }`));
  gl.attachShader(prog, shader(gl.FRAGMENT_SHADER, `#version 300 es
precision mediump float; uniform sampler2D tex; in vec2 vuv; in vec4 vc; out vec4 o;
void main() { o = vc * texture(tex, vuv); }`));
  gl.bindAttribLocation(prog, 0, "p");
  gl.bindAttribLocation(prog, 1, "uv");
  gl.bindAttribLocation(prog, 2, "c");
  gl.linkProgram(prog);
  P.prog = prog;
  P.screen = gl.getUniformLocation(prog, "screen");
  P.vbuf = gl.createBuffer();
  P.ibuf = gl.createBuffer();
  P.vao = gl.createVertexArray();
  P.gl = gl;
  return gl;
}

// A 64-bit id as a text key.
const idOf = (v, at) => v.getUint32(at + 4, true) + ":" + v.getUint32(at, true);

function textures(buf) {
  const gl = setup();
  const v = new DataView(buf);
  let at = 1;
  const count = v.getUint32(at, true); at += 4;
  const FILTER = [gl.NEAREST, gl.LINEAR], WRAP = [gl.CLAMP_TO_EDGE, gl.REPEAT, gl.MIRRORED_REPEAT];
  for (let i = 0; i < count; ++i) {
    const id = idOf(v, at); at += 8;
    const partial = v.getUint8(at) === 1; at += 1;
    let x = 0, y = 0;
    if (partial) { x = v.getUint32(at, true); y = v.getUint32(at + 4, true); at += 8; }
    const w = v.getUint32(at, true), h = v.getUint32(at + 4, true); at += 8;
    const mag = v.getUint8(at), min = v.getUint8(at + 1), wrap = v.getUint8(at + 2), mip = v.getUint8(at + 3); at += 4;
    const px = new Uint8Array(buf, at, w * h * 4); at += w * h * 4;
    if (!gl) continue;
    let t = P.textures.get(id);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    if (!t || !partial) {
      if (t) gl.deleteTexture(t.tex);
      t = {tex: gl.createTexture(), w, h};
      P.textures.set(id, t);
      gl.bindTexture(gl.TEXTURE_2D, t.tex);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, px);
    } else {
      gl.bindTexture(gl.TEXTURE_2D, t.tex);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, x, y, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
    }
    const minify = mip === 0 ? FILTER[min] || gl.LINEAR
                 : mip === 1 ? (min ? gl.LINEAR_MIPMAP_NEAREST : gl.NEAREST_MIPMAP_NEAREST)
                 : (min ? gl.LINEAR_MIPMAP_LINEAR : gl.NEAREST_MIPMAP_LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, FILTER[mag] || gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, minify);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, WRAP[wrap] || gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, WRAP[wrap] || gl.CLAMP_TO_EDGE);
    if (mip !== 0) gl.generateMipmap(gl.TEXTURE_2D);
  }
  const freed = v.getUint32(at, true); at += 4;
  for (let i = 0; i < freed; ++i) {
    const id = idOf(v, at); at += 8;
    const t = P.textures.get(id);
    if (t && gl) gl.deleteTexture(t.tex);
    P.textures.delete(id);
  }
  if (at !== buf.byteLength) throw new Error("texture message of " + buf.byteLength + " bytes read to " + at);
}

// A frame: its meshes gathered into one vertex and one index array.
function frame(buf) {
  const v = new DataView(buf);
  let at = 1;
  const f = {frame: v.getUint32(at, true), ppp: v.getFloat32(at + 4, true), zoom: v.getFloat32(at + 8, true), meshes: []};
  at += 20;
  const count = v.getUint32(at, true); at += 4;
  const parts = [];
  let vbytes = 0, ibytes = 0;
  for (let i = 0; i < count; ++i) {
    const clip = [0, 4, 8, 12].map(k => v.getFloat32(at + k, true)); at += 16;
    const tex = idOf(v, at); at += 8;
    const nv = v.getUint32(at, true); at += 4;
    const vat = at; at += nv * 20;
    const ni = v.getUint32(at, true); at += 4;
    const iat = at; at += ni * 4;
    parts.push({clip, tex, vat, nv, iat, ni, vbase: vbytes, ibase: ibytes});
    vbytes += nv * 20;
    ibytes += ni * 4;
  }
  if (at !== buf.byteLength) throw new Error("frame message of " + buf.byteLength + " bytes read to " + at);
  const all = new Uint8Array(buf);
  f.vertices = new Uint8Array(vbytes);
  f.indices = new Uint8Array(ibytes);
  for (const p of parts) {
    f.vertices.set(all.subarray(p.vat, p.vat + p.nv * 20), p.vbase);
    f.indices.set(all.subarray(p.iat, p.iat + p.ni * 4), p.ibase);
    f.meshes.push(p);
  }
  P.last = f;
  P.loading = false;
  note("");
  draw();
}

function draw() {
  if (!onPanel()) return;
  const gl = setup();
  if (!gl) { note("This browser has no WebGL 2"); return; }
  const W = canvas.width, H = canvas.height;
  gl.viewport(0, 0, W, H);
  gl.disable(gl.SCISSOR_TEST);
  gl.clearColor(0.07, 0.067, 0.086, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  const f = P.last;
  if (!f || !f.meshes.length) return;
  gl.useProgram(P.prog);
  gl.uniform2f(P.screen, W / f.ppp, H / f.ppp);
  gl.enable(gl.BLEND);
  gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  gl.enable(gl.SCISSOR_TEST);
  gl.bindVertexArray(P.vao);
  gl.bindBuffer(gl.ARRAY_BUFFER, P.vbuf);
  gl.bufferData(gl.ARRAY_BUFFER, f.vertices, gl.STREAM_DRAW);
  gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, P.ibuf);
  gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, f.indices, gl.STREAM_DRAW);
  for (let k = 0; k < 3; ++k) gl.enableVertexAttribArray(k);
  gl.activeTexture(gl.TEXTURE0);
  for (const m of f.meshes) {
    const t = P.textures.get(m.tex);
    if (!t || !m.ni) continue;
    const x0 = clamp(Math.floor(m.clip[0] * f.ppp), 0, W), y0 = clamp(Math.floor(m.clip[1] * f.ppp), 0, H);
    const x1 = clamp(Math.ceil(m.clip[2] * f.ppp), 0, W), y1 = clamp(Math.ceil(m.clip[3] * f.ppp), 0, H);
    if (x1 <= x0 || y1 <= y0) continue;
    gl.scissor(x0, H - y1, x1 - x0, y1 - y0);
    gl.bindTexture(gl.TEXTURE_2D, t.tex);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 20, m.vbase);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 20, m.vbase + 8);
    gl.vertexAttribPointer(2, 4, gl.UNSIGNED_BYTE, true, 20, m.vbase + 16);
    gl.drawElements(gl.TRIANGLES, m.ni, gl.UNSIGNED_INT, m.ibase);
  }
}

// ---- the studio's binary messages, one after another in arrival order
async function inflate(data) {
  const s = new Blob([data]).stream().pipeThrough(new DecompressionStream("deflate"));
  return await new Response(s).arrayBuffer();
}
function binary(data) {
  P.queue = P.queue.then(() => inflate(data)).then(buf => {
    const kind = new DataView(buf).getUint8(0);
    if (kind === 2) textures(buf);
    else if (kind === 1) frame(buf);
    else throw new Error("panel message of kind " + kind);
  }).catch(e => console.error("panel message skipped:", e));
}

// ---- touches on the panel
const T = {fingers: new Map(), first: null, pressed: false, hold: null, two: false, moved: false, centre: null};
const ptr = (e, x, y, more) => send(Object.assign({t: "ptr", e, x, y}, more || {}));
function at(ev) {
  const r = canvas.getBoundingClientRect();
  return {x: ev.clientX - r.left, y: ev.clientY - r.top};
}
function centre() {
  const l = [...T.fingers.values()];
  return {x: (l[0].x + l[1].x) / 2, y: (l[0].y + l[1].y) / 2};
}
function press() {
  clearTimeout(T.hold);
  T.hold = null;
  if (T.pressed) return;
  T.pressed = true;
  ptr("down", T.first.x0, T.first.y0);
}
canvas.addEventListener("pointerdown", ev => {
  ev.preventDefault();
  if (T.fingers.size >= 2) return;  // a third finger is ignored
  canvas.setPointerCapture(ev.pointerId);
  const p = at(ev);
  if (T.fingers.size === 0) {
    T.fingers.set(ev.pointerId, p);
    T.first = {id: ev.pointerId, x0: p.x, y0: p.y};
    T.pressed = false; T.two = false; T.moved = false;
    ptr("move", p.x, p.y);
    T.hold = setTimeout(press, 350);
    return;
  }
  T.fingers.set(ev.pointerId, p);
  clearTimeout(T.hold);
  T.hold = null;
  T.two = true;
  // a finger that had pressed lets go where it started; its wheel follows at once
  if (T.pressed) { ptr("up", T.first.x0, T.first.y0); T.moved = true; }
  T.centre = centre();
});
canvas.addEventListener("pointermove", ev => {
  if (!T.fingers.has(ev.pointerId)) return;
  const p = at(ev);
  T.fingers.set(ev.pointerId, p);
  if (T.two) {
    if (T.fingers.size < 2) return;
    const c = centre();
    if (!T.moved && Math.hypot(c.x - T.centre.x, c.y - T.centre.y) <= 6) return;
    T.moved = true;
    ptr("wheel", c.x, c.y, {dx: c.x - T.centre.x, dy: c.y - T.centre.y});
    T.centre = c;
    return;
  }
  if (!T.pressed) {
    if (Math.hypot(p.x - T.first.x0, p.y - T.first.y0) <= 4) return;
    press();
  }
  ptr("move", p.x, p.y);
});
function lift(ev) {
  if (!T.fingers.has(ev.pointerId)) return;
  const p = at(ev);
  T.fingers.delete(ev.pointerId);
  if (T.two) {
    if (T.fingers.size) return;
    if (!T.moved) ptr("menu", T.first.x0, T.first.y0);  // a two-finger tap opens a control's menu
    T.two = false;
    return;
  }
  clearTimeout(T.hold);
  T.hold = null;
  if (!T.pressed) {
    ptr("down", T.first.x0, T.first.y0);
    ptr("up", T.first.x0, T.first.y0);
  } else {
    ptr("up", p.x, p.y);
  }
  T.pressed = false;
}
canvas.addEventListener("pointerup", lift);
canvas.addEventListener("pointercancel", lift);
canvas.addEventListener("contextmenu", ev => ev.preventDefault());

PARTS.panels = {
  open() { if (onPanel()) { place(); show(); } },
  page() { if (onPanel()) { place(); show(); } },
  resize() { place(); },
  structure() { if (onPanel()) show(); },
  select() { if (page === "inst") show(); else chooser(); },
  target(t) { P.fx = {key: t.key, id: t.id}; },
  binary,
};
}
)TDLPAGE";
    // The caller receives views into the static arrays and no copies, so returning the long script
    // costs no allocation.
    return {style, body, script};
}

}  // namespace remote::pages
