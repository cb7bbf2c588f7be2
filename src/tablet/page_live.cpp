// The tablet web app's Live page: the current patch between its step
// buttons, the quick sounds row, the set list chooser with the Live Mode
// switch, and one tile per patch of the play order.
#include "tablet/page_pieces.hpp"

namespace remote::pages {

Piece live() {
    // Display is set together with .shown because a rule on the id alone would outrank a class
    // rule and keep the page visible. The min-width of 0 lets the card shrink below the width of a
    // long name, so the ellipsis can work. The pre setting of #liveplace keeps the double spaces
    // that draw() puts around its dot.
    static constexpr char style[] = R"TDLPAGE(
#p-live.shown{display:flex;flex-direction:column;gap:10px}
#livehead{display:flex;align-items:stretch;gap:10px}
#livehead>button{width:92px;min-height:92px;font-size:34px;border-radius:18px;flex:none;padding:0}
#livecard{flex:1;min-width:0;border:2px solid var(--accent);border-radius:16px;background:var(--panel);padding:10px 16px;
display:flex;flex-direction:column;justify-content:center;gap:4px}
#livename{font-size:34px;font-weight:bold;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
#livenote{font-size:17px;color:var(--muted);white-space:pre-line}#livenote:empty{display:none}
#liveplace{font-size:13px;color:var(--muted);white-space:pre}
#roles{display:flex;gap:8px;flex-wrap:wrap}
#quick{background:var(--panel);border-radius:14px;padding:10px;display:flex;align-items:center;gap:8px;flex-wrap:wrap}
#quick .dice{min-width:96px;min-height:52px;font-size:16px;font-weight:bold}
#livebar{display:flex;align-items:center;gap:8px}#livebar #b-livemode{margin-left:auto;font-weight:bold}
#tiles{display:grid;grid-template-columns:repeat(auto-fill,minmax(190px,1fr));gap:10px}
.tile{position:relative;min-height:88px;text-align:left;padding:8px 10px 8px 18px;overflow:hidden;display:flex;
flex-direction:column;justify-content:center;gap:2px}
.tile i{position:absolute;left:0;top:0;bottom:0;width:6px}
.tile small{color:var(--muted);font-size:12px}
.tile b{font-size:19px;line-height:1.2;overflow:hidden;display:-webkit-box;-webkit-line-clamp:2;-webkit-box-orient:vertical}
.tile.cur{border-color:var(--accent);background:rgba(232,90,70,0.22)}
)TDLPAGE";
    // The texts here stand until the first draw(). The one set list option is replaced then too,
    // as fill() finds no key stored on the chooser yet; its empty value stands for no set list.
    static constexpr char body[] = R"TDLPAGE(<div class="page" id="p-live">
<div id="livehead"><button id="live-prev">&#x25C0;</button>
<div id="livecard"><div id="livename">No patches yet</div><div id="livenote"></div><div id="liveplace"></div></div>
<button id="live-next">&#x25B6;</button></div>
<div id="quick"><span class="caption">Quick sounds</span><select id="genre"></select><span id="roles"></span>
<button id="b-keep">Keep</button></div>
<div id="livebar"><select id="setlist"><option value="">All patches</option></select>
<button id="b-livemode">Live Mode off</button></div>
<div id="tiles"></div></div>
)TDLPAGE";
    // Skipping equal states matters because draw() rebuilds the tiles and dice, and a button
    // replaced between press and release loses its click. With the second of 3 patches current, i
    // is 1: the place reads 2 of 3 with the third as next, and both steps work. A current patch
    // outside the list gives i = -1: back is disabled, forward stays enabled unless the list is
    // empty, and curname supplies the name. The set list's empty value is tested before Number(),
    // which would turn it into 0 instead of null.
    static constexpr char script[] = R"TDLPAGE(
{
let drawn = "";
$("live-prev").onclick = () => send({t: "live_step", d: -1});
$("live-next").onclick = () => send({t: "live_step", d: 1});
$("genre").onchange = () => send({t: "dice_genre", g: $("genre").value});
$("setlist").onchange = () => send({t: "live_setlist", id: $("setlist").value === "" ? null : Number($("setlist").value)});
$("b-livemode").onclick = () => { if (S) send({t: "live_mode", on: !S.live.on}); };
$("b-keep").onclick = () => send({t: "dice_keep"});

// Fills a chooser with [value, label] entries, keeping it when they did not change.
function fill(select, entries, value) {
  const key = JSON.stringify(entries);
  if (select.dataset.key !== key) {
    select.dataset.key = key;
    select.textContent = "";
    for (const [v, label] of entries) { const o = el("option", "", label); o.value = v; select.appendChild(o); }
  }
  select.value = value;
}

function draw(L) {
  const list = L.list || [], i = list.findIndex(p => p.id === L.cur), cur = i >= 0 ? list[i] : null;
  let name = cur ? cur.name : list.length ? "Choose a patch" : "No patches yet", note = cur ? cur.note : "";
  if (!cur && L.curname) { name = L.curname; note = L.curnote || ""; }
  $("livename").textContent = name;
  $("livenote").textContent = note || "";
  $("liveplace").textContent = i >= 0 ? (i + 1) + " of " + list.length + (i + 1 < list.length ? "  \u00b7  Next: " + list[i + 1].name : "") : "";
  $("livecard").style.borderColor = cur ? rgb(cur.color) : "var(--accent)";
  $("live-prev").disabled = i <= 0;
  $("live-next").disabled = i >= list.length - 1;

  fill($("genre"), (L.genres || []).map(g => [g, g]), L.genre);
  const roles = $("roles");
  roles.textContent = "";
  for (const [key, label] of L.roles || []) {
    const b = el("button", "dice" + (key === L.dice ? " on" : ""), "\u2684 " + label);
    b.onclick = () => send({t: "dice", role: key});
    roles.appendChild(b);
  }
  $("b-keep").style.display = L.dice ? "" : "none";

  fill($("setlist"), [["", "All patches"], ...(L.lists || []).map(s => [String(s.id), s.name])],
       L.setlist === null || L.setlist === undefined ? "" : String(L.setlist));
  $("b-livemode").textContent = L.on ? "Live Mode on" : "Live Mode off";
  $("b-livemode").classList.toggle("on", !!L.on);

  const tiles = $("tiles");
  tiles.textContent = "";
  list.forEach((p, n) => {
    const b = el("button", "tile" + (n === i ? " cur" : ""));
    const bar = el("i");
    bar.style.background = rgb(p.color);
    b.append(bar, el("small", "", String(n + 1)), el("b", "", p.name));
    b.onclick = () => send({t: "live_go", id: p.id});
    tiles.appendChild(b);
  });
}

PARTS.live = {
  state() {
    const text = JSON.stringify(S.live);
    if (text === drawn) return;
    drawn = text;
    draw(S.live);
  },
};
}
)TDLPAGE";
    // The order must match the fields of Piece: all three are string views, so a swapped pair
    // would still compile. The views point into the arrays, which are static and so outlive the
    // call.
    return {style, body, script};
}

}  // namespace remote::pages
