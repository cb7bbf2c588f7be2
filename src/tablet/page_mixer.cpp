// The tablet web app's Mixer page: a scrolling row of channel strips (tracks,
// buses, then the master) with name, instrument, inserts, pan, M S R, fader
// and meters.
#include "tablet/page_pieces.hpp"

namespace remote::pages {

// Returns the Mixer page, whose script builds a strip for each track and bus and one for the
// master, then keeps them current from the studio's state. structure() empties the row and builds
// the strips; refresh() hands them their channels by position, so both must keep the order tracks,
// buses, master. A strip sends its changes with its channel key merged into the message. The
// shared map held keeps incoming state from moving a fader or pan that is being dragged or was
// just released.
Piece mixer() {
    // The groove and the pan field turn touch-action off, since the browser would otherwise take a
    // drag for scrolling and cancel the pointer. The script relies on the cap's height of 38: it
    // subtracts 38 from the groove's height to get the travel, and adds half of it, 19, to put the
    // unity line at the cap's middle. A meter is a fixed gradient under a dark cover that hangs
    // from the top, so a louder signal means a shorter cover.
    static constexpr char style[] = R"TDLPAGE(
#p-mixer{overflow:auto}
#mixer{display:flex;gap:8px;min-height:100%;min-width:100%}
.strip{width:104px;flex:none;background:var(--panel);border-radius:14px;border:1px solid var(--line);padding:6px;
display:flex;flex-direction:column;gap:6px;min-height:0}
.strip.master{width:118px;margin-left:auto}.strip.sel{border-color:var(--sel)}
.strip .name{border-left:5px solid #fff;padding-left:6px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;
font-weight:bold;min-height:20px;line-height:20px}
.strip .inst{min-height:44px;font-size:12px;padding:0 4px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;
color:var(--muted)}
.strip .ins{min-height:44px;font-size:12px;padding:0 4px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.strip .ins.off{text-decoration:line-through;opacity:.5}
.strip .row{display:flex;gap:4px}.strip .row button{flex:1;min-height:44px;padding:0;font-weight:bold}
button.m.on{background:var(--mute);border-color:var(--mute)}button.s.on{background:var(--solo);border-color:var(--solo);color:#000}
button.r.on{background:var(--rec);border-color:var(--rec)}
.fader{position:relative;flex:1;min-height:120px;display:flex;gap:4px}
.fader .track{position:relative;flex:1;background:#0b0a0e;border-radius:6px;touch-action:none}
.cap{position:absolute;left:2px;right:2px;height:38px;background:var(--panel2);border:1px solid var(--muted);border-radius:6px}
.cap::after{content:"";position:absolute;left:4px;right:4px;top:18px;height:2px;background:var(--text)}
.unity{position:absolute;left:0;right:0;height:1px;background:var(--faint)}
.meter{width:6px;position:relative;border-radius:3px;overflow:hidden;
background:linear-gradient(to top,#3fcf6e 0%,#3fcf6e 70%,#f2c14e 85%,#ff3b3b 100%)}
.meter i{position:absolute;left:0;right:0;top:0;height:100%;background:#0b0a0e}
.db{text-align:center;font:12px ui-monospace,monospace;color:var(--muted)}
.pan{height:30px;flex:none;position:relative;background:#0b0a0e;border-radius:6px;font-size:11px;text-align:center;
line-height:30px;overflow:hidden;touch-action:none}
.pan i{position:absolute;top:4px;bottom:4px;width:3px;background:var(--accent)}
.pan span{position:relative;z-index:1;color:var(--text);text-shadow:0 0 3px #000,0 0 3px #000}
)TDLPAGE";
    // The row starts empty and may hold nothing but strips, because refresh() compares its number
    // of child elements with the number of channels. This page carries the shown class in its
    // markup, so it is visible before any page is chosen.
    static constexpr char body[] = R"TDLPAGE(<div class="page shown" id="p-mixer"><div id="mixer"></div></div>
)TDLPAGE";
    // Fader position p runs from 0 to 1 and maps to a gain of 3.981 times p to the fourth power: 1
    // gives +12 dB, 0.5 about -12.1 dB, and 0 dB lies near 0.708. Positions up to 0.001 count as
    // -120, and levels of -119 or less are shown as minus infinity. Meters span -60 to +6 dB, so a
    // level of 1.0 fills 60/66, about 91 percent; the floor of 0.00001 keeps the logarithm of
    // silence finite.
    static constexpr char script[] = R"TDLPAGE(
{
const dbOf = p => p <= 0.001 ? -120 : 20 * Math.log10(3.981 * p ** 4);
const pOf = db => db <= -119 ? 0 : (10 ** (db / 20) / 3.981) ** 0.25;
const dbText = db => db <= -119 ? "\u2212\u221e" : (db > 0 ? "+" : "") + db.toFixed(1);
const meterH = v => clamp((20 * Math.log10(Math.max(v, 0.00001)) + 60) / 66, 0, 1);
// Channel key -> time until which incoming values do not move its fader or pan.
const held = new Map();
const free = k => { const t = held.get(k); return t === undefined || (t !== Infinity && performance.now() > t); };

function strip(ch, key, kind) {
  const d = el("div", "strip" + (kind === "master" ? " master" : ""));
  const name = el("div", "name", kind === "master" ? "Master" : ch.name);
  name.style.borderLeftColor = rgb(ch.color);
  if (kind === "track") name.onclick = () => select(ch.id);
  d.appendChild(name);
  if (kind === "track" && ch.inst) {
    const b = el("button", "inst", ch.inst);
    b.onclick = () => { select(ch.id); showPage("inst"); };
    d.appendChild(b);
  }
  const inserts = [];
  for (const ins of ch.ins) {
    const b = el("button", "ins", ins.name);
    b.title = ins.detail || ins.name;
    let timer = null;
    b.onpointerdown = () => {
      timer = setTimeout(() => { timer = null; send(Object.assign({t: "ins_on", id: ins.id, on: !b.on}, key)); }, 550);
    };
    b.onpointerup = () => {
      if (timer === null) return;
      clearTimeout(timer);
      timer = null;
      if (kind === "track") select(ch.id);
      emit("target", {kind: "insert", key, id: ins.id});
      showPage("fx");
    };
    b.onpointercancel = b.onpointerleave = () => { if (timer !== null) clearTimeout(timer); timer = null; };
    inserts.push(b);
    d.appendChild(b);
  }
  const pan = el("div", "pan");
  pan.append(el("i"), el("span"));
  d.appendChild(pan);
  const row = el("div", "row");
  const buttons = {};
  if (kind !== "master") {
    for (const [cls, t] of [["m", "mute"], ["s", "solo"]]) {
      const b = buttons[t] = el("button", cls, cls.toUpperCase());
      b.onclick = () => send(Object.assign({t, on: !b.classList.contains("on"), end: true}, key));
      row.appendChild(b);
    }
    if (kind === "track") {
      const b = buttons.arm = el("button", "r", "R");
      b.onclick = () => send({t: "arm", track: ch.id, on: !b.classList.contains("on")});
      row.appendChild(b);
    }
    d.appendChild(row);
  }
  const fader = el("div", "fader"), groove = el("div", "track"), unity = el("div", "unity"), cap = el("div", "cap");
  groove.append(unity, cap);
  const meters = [el("div", "meter"), el("div", "meter")];
  for (const m of meters) m.appendChild(el("i"));
  fader.append(groove, ...meters);
  d.appendChild(fader);
  const db = el("div", "db");
  d.appendChild(db);

  const id = JSON.stringify(key), pid = id + "p";
  let vol = ch.vol, pv = ch.pan;
  const place = p => {
    const room = groove.clientHeight - 38;
    cap.style.top = (room * (1 - p)) + "px";
    unity.style.top = (room * (1 - pOf(0)) + 19) + "px";
  };
  const placePan = v => {
    pan.firstChild.style.left = "calc(" + ((v + 1) * 50) + "% - 1.5px)";
    pan.lastChild.textContent = Math.abs(v) < 0.01 ? "C" : (v < 0 ? "L" : "R") + Math.round(Math.abs(v) * 100);
  };
  let p0 = 0, y0 = 0, last = 0, sentAt = 0, lastTap = -1e9, dragging = false;
  groove.onpointerdown = e => {
    const now = performance.now();
    if (now - lastTap < 300) {
      lastTap = -1e9;
      send(Object.assign({t: "vol", v: 0, end: true}, key));
      held.set(id, now + 300);
      place(pOf(0)); db.textContent = dbText(0);
      return;
    }
    lastTap = now;
    groove.setPointerCapture(e.pointerId);
    p0 = pOf(vol); y0 = e.clientY; last = p0; dragging = true;
    held.set(id, Infinity);
  };
  groove.onpointermove = e => {
    if (!dragging) return;
    const p = clamp(p0 + (y0 - e.clientY) / Math.max(1, groove.clientHeight - 38) * (e.shiftKey ? 0.25 : 1), 0, 1);
    last = p; place(p); db.textContent = dbText(dbOf(p));
    if (performance.now() - sentAt >= 30) { send(Object.assign({t: "vol", v: dbOf(p)}, key)); sentAt = performance.now(); }
  };
  groove.onpointerup = groove.onpointercancel = () => {
    if (!dragging) return;
    dragging = false;
    send(Object.assign({t: "vol", v: dbOf(last), end: true}, key));
    held.set(id, performance.now() + 300);
  };
  let v0 = 0, x0 = 0, lastPan = 0, panAt = 0, panning = false;
  pan.onpointerdown = e => {
    pan.setPointerCapture(e.pointerId);
    v0 = pv; x0 = e.clientX; lastPan = v0; panning = true;
    held.set(pid, Infinity);
  };
  pan.onpointermove = e => {
    if (!panning) return;
    lastPan = clamp(v0 + (e.clientX - x0) / Math.max(1, pan.clientWidth) * 2, -1, 1);
    placePan(lastPan);
    if (performance.now() - panAt >= 30) { send(Object.assign({t: "pan", v: lastPan}, key)); panAt = performance.now(); }
  };
  pan.onpointerup = pan.onpointercancel = () => {
    if (!panning) return;
    panning = false;
    send(Object.assign({t: "pan", v: lastPan, end: true}, key));
    held.set(pid, performance.now() + 300);
  };
  pan.ondblclick = () => { send(Object.assign({t: "pan", v: 0, end: true}, key)); placePan(0); held.set(pid, performance.now() + 300); };

  d.refresh = c => {
    vol = c.vol; pv = c.pan;
    if (free(id)) { place(pOf(c.vol)); db.textContent = dbText(c.vol); }
    if (free(pid)) placePan(c.pan);
    if (buttons.mute) buttons.mute.classList.toggle("on", !!c.mute);
    if (buttons.solo) buttons.solo.classList.toggle("on", !!c.solo);
    if (buttons.arm) buttons.arm.classList.toggle("on", !!c.arm);
    c.ins.forEach((ins, i) => { if (inserts[i]) { inserts[i].on = ins.on; inserts[i].classList.toggle("off", !ins.on); } });
    meters[0].firstChild.style.height = (1 - meterH(c.meter[0])) * 100 + "%";
    meters[1].firstChild.style.height = (1 - meterH(c.meter[1])) * 100 + "%";
    d.classList.toggle("sel", kind === "track" && c.id === sel);
  };
  return d;
}

function refresh() {
  if (!S) return;
  const strips = $("mixer").children;
  if (strips.length !== S.tracks.length + S.buses.length + 1) return;
  S.tracks.forEach((x, i) => strips[i].refresh(x));
  S.buses.forEach((b, i) => strips[S.tracks.length + i].refresh(b));
  strips[strips.length - 1].refresh(S.master);
}

PARTS.mixer = {
  structure() {
    const mixer = $("mixer");
    mixer.textContent = "";
    for (const x of S.tracks) mixer.appendChild(strip(x, {track: x.id}, "track"));
    for (const b of S.buses) mixer.appendChild(strip(b, {bus: b.id}, "bus"));
    mixer.appendChild(strip(S.master, {master: true}, "master"));
  },
  state() { if (page === "mixer") refresh(); },
  page(p) { if (p === "mixer") refresh(); },
  resize() { if (page === "mixer") refresh(); },
};
}
)TDLPAGE";
    // The lengths of the views are found by scanning for the terminating zero, so the texts must
    // not contain a zero character.
    return {style, body, script};
}

}  // namespace remote::pages
