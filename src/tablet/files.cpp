#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tablet/server.hpp"

namespace remote {

namespace {

constexpr char PAGE[] = R"TDL(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1,user-scalable=no">
<link rel="manifest" href="/manifest.json"><link rel="icon" href="/icon.png">
<title>Tundrel Studio Remote</title>
<style>
body{margin:0;background:#121116;color:#e8e4f0;font:16px system-ui,sans-serif;user-select:none}
#pair{display:flex;flex-direction:column;align-items:center;gap:12px;padding-top:18vh}
input{font-size:32px;width:5em;text-align:center;background:#1d1b24;color:inherit;border:1px solid #444;border-radius:8px}
button{font-size:18px;padding:8px 20px;border-radius:8px;border:0;background:#e6be78;color:#121116}
#msg{min-height:1.4em;color:#e25240}
#keys{display:none;position:fixed;left:0;right:0;bottom:0;height:40vh}
.k{position:absolute;top:0;bottom:0;background:#f4f0e8;border:1px solid #222;box-sizing:border-box}
.k.b{background:#222;bottom:40%;z-index:1}.k.down{background:#e6be78}
</style></head><body>
<div id="pair"><div>Tundrel Studio</div><input id="code" inputmode="numeric" maxlength="4" placeholder="code">
<button id="go">Connect</button><div id="msg"></div></div>
<div id="keys"></div>
<script>
"use strict";
let ws=null,seq=0,code=localStorage.getItem("tdl.code")||"";
const $=i=>document.getElementById(i);
$("code").value=code;
async function pair(){
  code=$("code").value.trim();
  const r=await fetch("/check?k="+encodeURIComponent(code));
  if(!r.ok){$("msg").textContent=await r.text();return;}
  localStorage.setItem("tdl.code",code);open_ws();
}
function open_ws(){
  ws=new WebSocket((location.protocol==="https:"?"wss://":"ws://")+location.host+"/ws?k="+encodeURIComponent(code));
  ws.onopen=()=>{$("pair").style.display="none";$("keys").style.display="block";ws.send('{"t":"hello"}');};
  ws.onclose=()=>{$("pair").style.display="flex";$("keys").style.display="none";};
}
function note(n,on){
  if(!ws||ws.readyState!==1)return;
  ws.send(JSON.stringify({t:"note",track:0,note:n,on:on,vel:100,ct:performance.now(),s:++seq}));
}
(function(){
  const k=$("keys"),white=[0,2,4,5,7,9,11],lo=48,n=14;let x=0;
  for(let i=0;i<n;i++){const o=Math.floor(i/7)*12+white[i%7];add(lo+o,x*100/n,100/n,false);
    if([0,1,3,4,5].includes(i%7))add(lo+o+1,(x+0.65)*100/n,70/n,true);x++;}
  function add(m,l,w,b){const d=document.createElement("div");d.className="k"+(b?" b":"");
    d.style.left=l+"%";d.style.width=w+"%";
    d.onpointerdown=e=>{d.classList.add("down");note(m,true);e.preventDefault();};
    d.onpointerup=d.onpointerleave=()=>{if(d.classList.contains("down")){d.classList.remove("down");note(m,false);}};
    k.appendChild(d);}
})();
$("go").onclick=pair;
</script></body></html>
)TDL";

constexpr char MANIFEST[] =
    R"({"name":"Tundrel Studio Remote","short_name":"Studio Remote","start_url":"/","display":"fullscreen",)"
    R"("orientation":"landscape","background_color":"#121116","theme_color":"#121116",)"
    R"("icons":[{"src":"/icon.png","sizes":"512x512","type":"image/png","purpose":"any maskable"}]})";

void put32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(char((v >> (i * 8)) & 0xFF));
}

void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, std::uint32_t(data.size()));
    std::string body(type, 4);
    body += data;
    png += body;
    put32(png, std::uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A rounded dark tile with three keys of the studio's accent colour.
std::string make_icon() {
    constexpr int N = 512;
    std::string raw;
    raw.reserve(std::size_t(N) * (N * 4 + 1));
    for (int y = 0; y < N; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < N; ++x) {
            const double cx = std::max(std::abs(x + 0.5 - N / 2.0) - (N / 2.0 - 96), 0.0);
            const double cy = std::max(std::abs(y + 0.5 - N / 2.0) - (N / 2.0 - 96), 0.0);
            const double edge = 96 - std::sqrt(cx * cx + cy * cy);
            const auto a = std::uint8_t(std::clamp(edge + 0.5, 0.0, 1.0) * 255);
            std::uint8_t r = 0x12, g = 0x11, b = 0x16;
            const bool key = y > 150 && y < 380 && ((x > 130 && x < 200) || (x > 221 && x < 291) || (x > 312 && x < 382));
            if (key) r = 0xE6, g = 0xBE, b = 0x78;
            raw.push_back(char(r));
            raw.push_back(char(g));
            raw.push_back(char(b));
            raw.push_back(char(a));
        }
    }
    uLongf n = ::compressBound(uLong(raw.size()));
    std::string z(n, '\0');
    ::compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6);
    z.resize(n);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32(ihdr, N);
    put32(ihdr, N);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace

std::string_view page() { return {PAGE, sizeof PAGE - 1}; }
std::string_view manifest() { return {MANIFEST, sizeof MANIFEST - 1}; }
std::string_view icon() {
    static const std::string png = make_icon();
    return png;
}

}  // namespace remote
