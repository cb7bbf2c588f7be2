/*
 * Wraps Dear ImGui behind the Toolkit class, one ImGui context per toolkit. A frame runs from
 * new_frame through the widget calls to render, which also slips shadow lists into the draw data.
 * Many widgets record their rectangle through note, and rect_of and placed read those records
 * until the next new_frame clears them. Begin and end methods wrap ImGui's own stacks, so they
 * must nest in order. Widget calls work on whichever context is current, so with several toolkits
 * the right one must be current first. look_of reduces finished draw data to one number for
 * telling frames apart.
 */
#include "ui/imgui_glue.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/window/renderer.hpp"

namespace ui {

// Named rather than file-local: the toolkit's state below holds a sink, and
// a member of a file-local type would tie that state to this one file.
namespace glue {

// The packed form is for draw lists, the float form below for ImGui's style colours.
ImU32 im(gui::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImVec4 im4(gui::Rgba c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// Writes meshes into a draw list. A mesh that 16-bit indices reach goes in
// as it is; a larger one is split into pieces that they reach, its vertices
// renumbered per piece in buffers kept from call to call.
class ListSink final : public gui::Sink {
public:
    // Must be set before mesh is called; without a list a mesh is dropped silently. new_frame
    // points the shared sink at the background list, while painted and cast_shadows make
    // short-lived sinks of their own.
    ImDrawList* list = nullptr;
    void mesh(const gui::Mesh& m, const gui::Rect& clip) override {
        if (!list || m.indices.empty()) return;
        // The last argument intersects the clip with the one already on the list, so a mesh cannot
        // draw outside the window it is painted in.
        list->PushClipRect(ImVec2(clip.min.x, clip.min.y), ImVec2(clip.max.x, clip.max.y), true);
        list->PushTextureID(reinterpret_cast<ImTextureID>(m.texture | platform::window::Renderer::PREMULTIPLIED));
        // Rounds down to whole triangles: 8 indices give 6 corners, and the two left over are
        // ignored.
        const std::size_t corners = m.indices.size() / 3 * 3;
        if (m.vertices.size() <= LIMIT)
            whole(m, corners);
        else
            pieces(m, corners);
        list->PopTextureID();
        list->PopClipRect();
    }

private:
    // At most 65532 vertices go into one reservation, so the numbers within it fit a 16-bit index.
    static constexpr std::size_t LIMIT = 65535 - 3;

    // Writes through the pointer that PrimReserve set up, so each call needs a vertex already
    // reserved for it.
    void put(const gui::Vertex& v) {
        list->_VtxWritePtr->pos = ImVec2(v.pos.x, v.pos.y);
        list->_VtxWritePtr->uv = ImVec2(v.uv.x, v.uv.y);
        list->_VtxWritePtr->col = v.color;
        ++list->_VtxWritePtr;
    }

    void whole(const gui::Mesh& m, std::size_t corners) {
        if (corners == 0) return;
        const std::size_t count = m.vertices.size();
        // Checked before anything is reserved. PrimReserve grows the buffers at once, so handing
        // the mesh over to pieces after it would leave reserved vertices and indices unwritten.
        for (std::size_t t = 0; t < corners; ++t)
            if (m.indices[t] >= count) return pieces(m, corners);  // an index beyond the vertices
        list->PrimReserve(static_cast<int>(corners), static_cast<int>(count));
        // Read after PrimReserve, which starts a new vertex offset and sets the current index back
        // to 0 when the list would outgrow 16-bit indices. A base read earlier would then point at
        // the wrong vertices.
        const ImDrawIdx base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
        for (const gui::Vertex& v : m.vertices) put(v);
        for (std::size_t t = 0; t < corners; ++t) *list->_IdxWritePtr++ = static_cast<ImDrawIdx>(base + m.indices[t]);
        list->_VtxCurrentIdx += static_cast<unsigned>(count);
    }

    void pieces(const gui::Mesh& m, std::size_t corners) {
        // One set per thread. Through slot a vertex shared by several triangles is stored once in
        // a piece: triangles 0,1,2 and 2,1,3 become four vertices and six indices.
        static thread_local std::vector<std::int32_t> slot;  // per vertex of the mesh: its number in the piece, or -1
        static thread_local std::vector<ImDrawIdx> idx;
        static thread_local std::vector<std::uint32_t> verts;
        slot.assign(m.vertices.size(), -1);
        idx.clear();
        verts.clear();
        // Writes the collected piece and empties it. Only the slots this piece used go back to -1,
        // so the work follows the size of the piece, not of the mesh. A slot left set would make
        // the next piece refer to a vertex it does not hold.
        auto flush = [&] {
            if (idx.empty()) return;
            list->PrimReserve(static_cast<int>(idx.size()), static_cast<int>(verts.size()));
            const ImDrawIdx base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
            for (std::uint32_t v : verts) {
                put(m.vertices[v]);
                slot[v] = -1;
            }
            for (ImDrawIdx i : idx) *list->_IdxWritePtr++ = static_cast<ImDrawIdx>(base + i);
            list->_VtxCurrentIdx += static_cast<unsigned>(verts.size());
            idx.clear();
            verts.clear();
        };
        for (std::size_t t = 0; t < corners; t += 3) {
            if (m.indices[t] >= m.vertices.size() || m.indices[t + 1] >= m.vertices.size() ||
                m.indices[t + 2] >= m.vertices.size())
                continue;  // a triangle with an index beyond the vertices is left out
            // Counts all three corners as new ones, so the piece is closed early rather than in
            // the middle of a triangle.
            if (verts.size() + 3 > LIMIT) flush();
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t src = m.indices[t + k];
                if (slot[src] < 0) {
                    slot[src] = static_cast<std::int32_t>(verts.size());
                    verts.push_back(src);
                }
                idx.push_back(static_cast<ImDrawIdx>(slot[src]));
            }
        }
        flush();
    }
};

}  // namespace glue

using glue::im;
using glue::im4;
using glue::ListSink;

namespace {
// The toolkit's text sizes, points: the themes' body (and button and
// monospace) text and their headings.
constexpr float BODY_SIZE = 12.5f;
constexpr float HEADING_SIZE = 16.0f;
}  // namespace

struct Toolkit::Impl {
    ImGuiContext* ctx = nullptr;
    ListSink sink;
    int menus = 0;  // menus, popups and submenus being drawn, one inside the other
    ImFont* mono = nullptr;  // the monospace face of key names, none when missing
    ImFont* heading = nullptr;  // the face of text larger than the body's, none when missing
    // Text of `size` points (0: the body's) in the face it is scaled from:
    // the heading face for text nearer the heading size than the body's.
    // Returns whether a face was pushed (undo with end_size).
    bool begin_size(float size) {
        if (size <= 0) return false;
        // The switch lies at (12.5 + 16) / 2 = 14.25 points: 14 is scaled from the body face, 15
        // from the heading face. Without a heading face everything is scaled from the body's.
        const bool big = heading && size > (BODY_SIZE + HEADING_SIZE) * 0.5f;
        if (big) ImGui::PushFont(heading);
        // Measured after the push, so the ratio refers to the face in use. With the body face and
        // a global scale of 2, GetFontSize is 25; size 10 gives 10 / 25 * 2 = 0.8, and the text
        // comes out at 25 * 0.8 = 20. GetFontSize includes the window's own scale, so that must be
        // 1 here and calls must not be nested.
        ImGui::SetWindowFontScale(size / ImGui::GetFontSize() * ImGui::GetIO().FontGlobalScale);
        return big;
    }
    void end_size(float size, bool pushed) {
        if (size <= 0) return;
        // Goes back to 1, not to an earlier scale. size and pushed must be the values begin_size
        // was given and returned, or ImGui's font stack gets out of step.
        ImGui::SetWindowFontScale(1.0f);
        if (pushed) ImGui::PopFont();
    }
    ImVec4 open_fill{0.22f, 0.22f, 0.24f, 1.0f};  // a submenu's row while its menu is open
    // The shadow windows, popups, menus and modal windows cast, and the
    // lists that draw them (one per shadowed window, put just before its
    // own in the frame's draw data).
    gui::Shadow shadow;
    // The text cursor of a one-line field that has the keyboard: as wide as
    // the style's caret, in the accent, drawn over the toolkit's own thin one.
    ImU32 caret_colour = IM_COL32(90, 150, 255, 255);
    float caret_width = 2;
    void caret();
    void box_caret();
    std::vector<std::unique_ptr<ImDrawList>> shadow_lists;
    ImVector<ImDrawList*> lists;
    void cast_shadows(ImDrawData* draw);
    // When a label is drawn twice in a frame, rects keeps the later rectangle, while placed keeps
    // both in drawing order.
    std::unordered_map<std::string, gui::Rect> rects;  // the items drawn, by their whole label
    std::vector<Toolkit::Placed> placed;  // the frame's clickable items
    std::vector<std::pair<float, float>> guides;  // open guided blocks: indent and top
    // Notes the item drawn last under `label` (the part before "##").
    void note(const std::string& label) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        // an item without a shown label goes by its id
        const auto cut = label.find("##");
        // "Save##file" is shown as "Save" and "##file" as "file", but rects is keyed by the full
        // string in both cases. With no "##", cut is npos and substr takes the whole label.
        std::string shown = label.substr(0, cut);
        if (shown.empty() && cut != std::string::npos) shown = label.substr(cut + 2);
        rects[label] = gui::Rect{{a.x, a.y}, {b.x, b.y}};
        placed.push_back({std::move(shown), {{a.x, a.y}, {b.x, b.y}}});
    }
};

Toolkit::Toolkit() : impl_(std::make_unique<Impl>()) {
    impl_->ctx = ImGui::CreateContext();
    // Needed because CreateContext makes the new context current only when there was none;
    // otherwise the settings below would land in another toolkit's context.
    ImGui::SetCurrentContext(impl_->ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // window places live in the studio's own storage
    // a click on a dragged value (without moving) types into it
    io.ConfigDragClickToInputText = true;
    // Tells ImGui that the renderer applies each command's vertex offset. ListSink depends on it:
    // without the flag, PrimReserve would not start a new offset, and the indices of a list beyond
    // 65536 vertices would wrap around.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Opened only to see whether the file can be read, because AddFontFromFileTTF asserts on a
    // file it cannot load. The same test guards the monospace face, whose absence leaves mono
    // null.
    if (FILE* f = std::fopen(font, "rb")) {
        std::fclose(f);
        // Latin-1, general punctuation (ellipsis, dashes), arrows, the minus sign and the check mark
        static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0x2212, 0x2212, 0x2713, 0x2713, 0};
        // the body, button and monospace text at the themes' 12.5 points,
        // and a face at the heading size that larger text is scaled from
        io.Fonts->AddFontFromFileTTF(font, BODY_SIZE, nullptr, ranges);
        // Comes second on purpose: ImGui uses the first font added as its default, and style reads
        // the body size from the first entry. The ranges array is static because the atlas keeps
        // the pointer until it is built.
        impl_->heading = io.Fonts->AddFontFromFileTTF(font, HEADING_SIZE, nullptr, ranges);
        const char* mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
        if (FILE* m = std::fopen(mono, "rb")) {
            std::fclose(m);
            impl_->mono = io.Fonts->AddFontFromFileTTF(mono, BODY_SIZE, nullptr, ranges);
        }
    } else {
        io.Fonts->AddFontDefault();
    }
    io.Fonts->TexID = reinterpret_cast<ImTextureID>(FONT_TEXTURE);
    // Pairs ImGui's named keys with GLFW codes. These codes index KeysDown, so key expects GLFW
    // key numbers, and a named key missing here is not recognised by ImGui's shortcuts.
    const int keys[][2] = {{ImGuiKey_Tab, GLFW_KEY_TAB},           {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
                           {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},  {ImGuiKey_UpArrow, GLFW_KEY_UP},
                           {ImGuiKey_DownArrow, GLFW_KEY_DOWN},    {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
                           {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN}, {ImGuiKey_Home, GLFW_KEY_HOME},
                           {ImGuiKey_End, GLFW_KEY_END},           {ImGuiKey_Insert, GLFW_KEY_INSERT},
                           {ImGuiKey_Delete, GLFW_KEY_DELETE},     {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
                           {ImGuiKey_Space, GLFW_KEY_SPACE},       {ImGuiKey_Enter, GLFW_KEY_ENTER},
                           {ImGuiKey_Escape, GLFW_KEY_ESCAPE},     {ImGuiKey_A, GLFW_KEY_A},
                           {ImGuiKey_C, GLFW_KEY_C},               {ImGuiKey_V, GLFW_KEY_V},
                           {ImGuiKey_X, GLFW_KEY_X},               {ImGuiKey_Y, GLFW_KEY_Y},
                           {ImGuiKey_Z, GLFW_KEY_Z}};
    for (const auto& k : keys) io.KeyMap[k[0]] = k[1];
}

Toolkit::~Toolkit() { ImGui::DestroyContext(impl_->ctx); }

void Toolkit::make_current() { ImGui::SetCurrentContext(impl_->ctx); }

// Each window of its own has a toolkit of its own: the calls that come
// outside a frame (and the frame's start) make theirs the current one.
void Toolkit::font_atlas(int& w, int& h, std::vector<std::uint32_t>& pixels) {
    ImGui::SetCurrentContext(impl_->ctx);
    unsigned char* px = nullptr;
    // Builds the atlas if that has not happened yet, so all fonts have to be added before this
    // call.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    // building the atlas clears its texture id: name it after the build
    ImGui::GetIO().Fonts->TexID = reinterpret_cast<ImTextureID>(FONT_TEXTURE);
    // The pixel block belongs to the atlas, so the caller gets a copy, one 32-bit value per pixel.
    pixels.assign(reinterpret_cast<std::uint32_t*>(px), reinterpret_cast<std::uint32_t*>(px) + std::size_t(w) * h);
}

void Toolkit::new_frame(const gui::Input& in, double dt) {
    ImGui::SetCurrentContext(impl_->ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(in.screen.x, in.screen.y);
    io.DisplayFramebufferScale = ImVec2(in.pixels_per_point, in.pixels_per_point);
    // ImGui requires a positive time step, so a zero or negative dt, as when two frames share a
    // timestamp, counts as one sixtieth of a second.
    io.DeltaTime = static_cast<float>(dt > 0 ? dt : 1.0 / 60.0);
    // The far negative position is ImGui's way of saying that there is no mouse, so nothing is
    // hovered while the pointer is away.
    io.MousePos = in.pointer ? ImVec2(in.pointer->x, in.pointer->y) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = in.down[b];
    // Added to what is there rather than assigned; render sets both sums back to zero.
    io.MouseWheel += in.wheel.y;
    io.MouseWheelH += in.wheel.x;
    io.KeyShift = (in.mods & gui::Shift) != 0;
    io.KeyCtrl = (in.mods & gui::Ctrl) != 0;
    io.KeyAlt = (in.mods & gui::Alt) != 0;
    io.KeySuper = (in.mods & gui::Super) != 0;
    ImGui::NewFrame();
    // Cleared only here, so after render the rectangles of the finished frame can still be looked
    // up until the next one starts. The background list belongs to the frame just begun, which is
    // why the sink is pointed at it after NewFrame.
    impl_->rects.clear();
    impl_->placed.clear();
    impl_->sink.list = ImGui::GetBackgroundDrawList();
}

void Toolkit::key(int k, bool down) {
    ImGui::SetCurrentContext(impl_->ctx);
    // KeysDown has 512 entries. The test also drops GLFW_KEY_UNKNOWN, which is -1 and would write
    // in front of the array.
    if (k >= 0 && k < 512) ImGui::GetIO().KeysDown[k] = down;
}

void Toolkit::text(std::uint32_t c) {
    ImGui::SetCurrentContext(impl_->ctx);
    ImGui::GetIO().AddInputCharacter(c);
}

// Asks the current context, unlike key and text, which select their own first. With several
// toolkits, call make_current before this or wants_text. ImGui works the answers out in NewFrame,
// so they describe the state at the frame's start.
bool Toolkit::wants_pointer() const { return ImGui::GetIO().WantCaptureMouse; }

bool Toolkit::wants_text() const { return ImGui::GetIO().WantTextInput; }

// Within a frame the window stack always holds ImGui's fallback window, so a size of 1 means that
// no window has been begun. A hover text asked for from inside a window or menu is shown even
// while a popup is open.
void Toolkit::tooltip(const std::string& text) {
    if (text.empty()) return;
    // a hover text of the panels (given outside every window) would lie over an open menu
    if (ImGui::GetCurrentContext()->CurrentWindowStack.Size <= 1 && popup_open()) return;
    ImGui::BeginTooltip();
    // Wraps at 28 times the font size, which is 350 points for 12.5-point text.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

gui::Sink& Toolkit::background() { return impl_->sink; }

// Tells whether what was drawn this frame may already be out of date. It looks at state the
// widgets change as they run, so it belongs after the frame's items, and it reads the current
// context.
bool Toolkit::settling() const {
    // a press, a pick or a typed letter changes what the items drawn before
    // it in the frame show (a list's closed text, the rows above a button)
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // An active item that differs from the previous frame's covers both a press and a release. The
    // edit flag covers typing, during which the active item stays the same.
    if (g.ActiveId != g.ActiveIdPreviousFrame || g.ActiveIdHasBeenEditedThisFrame) return true;
    const ImGuiIO& io = ImGui::GetIO();
    if (io.WantCaptureMouse)
        for (int b = 0; b < 3; ++b)
            if (io.MouseClicked[b] || io.MouseReleased[b]) return true;
    // a window that appears is measured in a first frame in which it is not drawn
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && (w->Appearing || w->HiddenFramesCannotSkipItems > 0 || w->HiddenFramesCanSkipItems > 0)) return true;
    return false;
}

// Called right after a one-line field: while it has the keyboard, its
// cursor is drawn where the toolkit draws its own, blinking with it.
void Toolkit::Impl::caret() {
    // Refers to the item submitted last, so no other item may come between the field and this
    // call. The method only draws and submits nothing, so note and IsItemDeactivated still see the
    // field afterwards.
    if (!ImGui::IsItemActive()) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiInputTextState* st = ImGui::GetInputTextState(ImGui::GetItemID());
    if (!st || (st->Flags & (ImGuiInputTextFlags_Multiline | ImGuiInputTextFlags_ReadOnly))) return;
    // One blink lasts 1.2 seconds: shown for the first 0.8, hidden for the rest. At or below zero
    // the cursor is held visible. A different rhythm here would let ImGui's thin cursor show while
    // this one is hidden.
    if (g.IO.ConfigInputTextCursorBlink && st->CursorAnim > 0 && ImFmod(st->CursorAnim, 1.20f) > 0.80f) return;
    const int at = std::clamp(st->Stb.cursor, 0, st->CurLenW);
    // the text before the cursor, in the field's font
    const ImWchar* w = st->TextW.Data;
    // One byte more than the text needs, for the terminator ImTextStrToUtf8 writes. n leaves the
    // terminator out, so only the text itself is measured.
    std::string before(std::size_t(ImTextCountUtf8BytesFromStr(w, w + at)) + 1, '\0');
    const int n = ImTextStrToUtf8(before.data(), int(before.size()), w, w + at);
    const float width = g.Font->CalcTextSizeA(g.FontSize, FLT_MAX, 0.0f, before.data(), before.data() + n).x;
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    const ImVec2 pad = g.Style.FramePadding;
    // ScrollX is how far a text longer than the field has been shifted left; without it the cursor
    // would sit too far right by that amount.
    const float x = ImFloor(lo.x + pad.x + width - st->ScrollX), y = lo.y + pad.y;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(lo, hi, true);
    dl->AddRectFilled(ImVec2(x - 0.5f, y + 0.5f), ImVec2(x - 0.5f + caret_width, y + g.FontSize - 1.5f), caret_colour);
    dl->PopClipRect();
}

// Called right after a multi-line box: while it has the keyboard, its
// cursor is drawn over the toolkit's own on the cursor's line, found as the
// toolkit finds it: the box's text area (its child window, scrolled) and the
// advances of the characters before the cursor on its line.
void Toolkit::Impl::box_caret() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID id = ImGui::GetItemID();
    if (g.ActiveId != id) return;
    const ImGuiInputTextState* st = ImGui::GetInputTextState(id);
    if (!st || (st->Flags & ImGuiInputTextFlags_ReadOnly)) return;
    if (g.IO.ConfigInputTextCursorBlink && st->CursorAnim > 0 && ImFmod(st->CursorAnim, 1.20f) > 0.80f) return;
    const ImGuiWindow* parent = ImGui::GetCurrentWindow();
    if (parent->DC.ChildWindows.empty()) return;
    // ImGui puts a multi-line field in a child window. The box just submitted is the newest child,
    // and the id test below confirms it, so that the cursor is not drawn into some other child.
    ImGuiWindow* box = parent->DC.ChildWindows.back();
    if (box->ChildId != id) return;
    const int at = std::clamp(st->Stb.cursor, 0, st->CurLenW);
    const ImWchar* w = st->TextW.Data;
    int line = 0, bol = 0;
    // Finds the cursor's line and the index where that line begins. For "ab\ncd" with the cursor
    // at 4, line becomes 1 and bol 3, so only the advance of 'c' counts towards the width.
    for (int i = 0; i < at; ++i)
        if (w[i] == '\n') ++line, bol = i + 1;
    // GetCharAdvance answers in the size the font was loaded at; the factor converts to the size
    // in use.
    const float scale = g.FontSize / g.Font->FontSize;
    float width = 0;
    for (int i = bol; i < at; ++i) width += g.Font->GetCharAdvance(w[i]) * scale;
    const ImVec2 pad = g.Style.FramePadding;
    const float x = ImFloor(box->Pos.x + pad.x - box->Scroll.x + width - st->ScrollX);
    // Rounds the bottom of the line and then subtracts the font size, rather than rounding the
    // top, so that fractional heights round the same way as for ImGui's cursor.
    const float y = ImFloor(box->Pos.y + pad.y - box->Scroll.y + float(line + 1) * g.FontSize) - g.FontSize;
    // The box has a draw list of its own, drawn after its parent's. A cursor put on the parent's
    // list would lie beneath the box.
    ImDrawList* dl = box->DrawList;
    dl->PushClipRect(box->InnerClipRect.Min, box->InnerClipRect.Max, true);
    dl->AddRectFilled(ImVec2(x - 0.5f, y + 0.5f), ImVec2(x - 0.5f + caret_width, y + g.FontSize - 1.5f), caret_colour);
    dl->PopClipRect();
}

// Windows that float over the panels cast a shadow: those with a
// background of their own that are neither placed areas (which never come
// to the front), hover texts nor children inside another window.
void Toolkit::Impl::cast_shadows(ImDrawData* draw) {
    if (!draw || !shadow.visible() || draw->CmdListsCount == 0) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // Draw data holds only bare lists, so this map leads from a list back to the window whose
    // position, size and rounding the shadow needs.
    std::unordered_map<const ImDrawList*, const ImGuiWindow*> floating;
    for (const ImGuiWindow* w : g.Windows) {
        const ImGuiWindowFlags f = w->Flags;
        if (!w->Active || w->Hidden || !w->DrawList) continue;
        // A submenu carries both the child and the popup flag and still floats, so it is kept; a
        // plain child sits inside its parent and is skipped.
        if ((f & ImGuiWindowFlags_ChildWindow) && !(f & ImGuiWindowFlags_Popup)) continue;
        // The flags double as a way to opt out: begin_area sets NoBringToFrontOnFocus and
        // overlay_field sets NoBackground, so neither gets a shadow. A new floating window that
        // needs one must avoid all three.
        if (f & (ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus)) continue;
        floating[w->DrawList] = w;
    }
    if (floating.empty()) return;
    lists.resize(0);
    std::size_t used = 0;
    for (int l = 0; l < draw->CmdListsCount; ++l) {
        ImDrawList* list = draw->CmdLists[l];
        if (const auto it = floating.find(list); it != floating.end()) {
            // The pool grows to the largest number of shadowed windows seen and is reused in later
            // frames. The lists sit behind pointers, so growing the vector does not move a list
            // that this frame's draw data already refers to.
            if (shadow_lists.size() <= used) shadow_lists.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
            ImDrawList* under = shadow_lists[used++].get();
            under->_ResetForNewFrame();
            under->PushClipRectFullScreen();
            // A list that was just reset has no clip or texture of its own. These two form the
            // base that ListSink pushes onto and returns to after each mesh.
            under->PushTextureID(ImGui::GetIO().Fonts->TexID);
            ListSink into;
            into.list = under;
            const ImGuiWindow& w = *it->second;
            const gui::Rect r{{w.Pos.x, w.Pos.y}, {w.Pos.x + w.Size.x, w.Pos.y + w.Size.y}};
            gui::Painter(into).shadow(r, gui::Corners::same(w.WindowRounding), shadow);
            under->PopTextureID();
            under->PopClipRect();
            // A shadow that produced no vertices is left out. For the others the totals are raised
            // as well, since a renderer may size its buffers by them.
            if (under->VtxBuffer.Size > 0) {
                lists.push_back(under);
                draw->TotalVtxCount += under->VtxBuffer.Size;
                draw->TotalIdxCount += under->IdxBuffer.Size;
            }
        }
        lists.push_back(list);
    }
    // The draw data now points into the member lists, so it stays valid only until the next
    // cast_shadows. A local array would leave a dangling pointer as soon as this method returned.
    draw->CmdLists = lists.Data;
    draw->CmdListsCount = lists.Size;
}

// Closes the frame, so the widgets must all have been called before it. The shadows come after
// ImGui::Render because the draw data exists only then. The returned data belongs to ImGui and is
// good until the next new_frame of this context.
ImDrawData* Toolkit::render() {
    ImGui::Render();
    ImGui::GetIO().MouseWheel = ImGui::GetIO().MouseWheelH = 0;
    ImDrawData* draw = ImGui::GetDrawData();
    impl_->cast_shadows(draw);
    return draw;
}

int Toolkit::dialog(const std::string& title, float width, const std::vector<Line>& lines,
                    const std::vector<ButtonSpec>& buttons) {
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot of one half places the dialog's middle at the point: on a display 1000 points high
    // its centre lies at 400, whatever its height.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.4f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    // Stays -1 unless a button is pressed in this frame; otherwise it is the index into buttons.
    int pressed = -1;
    if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
        for (const auto& l : lines) {
            if (l.gap_before > 0) ImGui::Dummy(ImVec2(0, l.gap_before));
            // both kinds wrap at the dialog's width: a long path stays whole
            if (!l.strong) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            // Passed through "%s" so that a percent sign in the text, as in a file name, is not
            // taken for a format.
            ImGui::TextWrapped("%s", l.text.c_str());
            if (!l.strong) ImGui::PopStyleColor();
        }
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (i) ImGui::SameLine();
            if (ImGui::Button(buttons[i].label.c_str())) pressed = static_cast<int>(i);
            if (!buttons[i].hover.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", buttons[i].hover.c_str());
        }
    }
    // Called even when Begin returned false. ImGui requires this for windows and children, whereas
    // popups, menus, combos and tables are ended only after their begin returned true.
    ImGui::End();
    return pressed;
}

bool Toolkit::begin_modal(const std::string& id, float width) {
    // A placeholder for the shared helper: with no title no close box is made, so the flag is not
    // read.
    bool open = true;
    return modal(id, width, nullptr, open);
}

bool Toolkit::begin_modal_column(const std::string& id, float column) {
    bool open = true;
    // Adds the padding on both sides so that the content, not the window, gets the asked width: a
    // column of 300 with a padding of 8 makes a window of 316.
    return modal(id, column + 2 * ImGui::GetStyle().WindowPadding.x, nullptr, open);
}

bool Toolkit::begin_modal(const std::string& id, float width, const std::string& title, bool& open) {
    return modal(id, width, &title, open);
}

bool Toolkit::modal(const std::string& id, float width, const std::string* title, bool& open) {
    // a titled window keeps its id whatever its title says
    const std::string name = title ? *title + "###" + id : id;
    // The popup opens itself on the first call. The modal therefore lasts as long as the caller
    // keeps calling, and after a close it opens again if the caller goes on.
    if (!ImGui::IsPopupOpen(name.c_str())) ImGui::OpenPopup(name.c_str());
    const ImGuiIO& io = ImGui::GetIO();
    // Centred when it opens; then its top stays where it is while rows come
    // and go, so nothing moves under the pointer that picked them.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // Equal lower and upper widths fix the width, while the height stays free to follow the
    // content.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoSavedSettings;
    if (!title) flags |= ImGuiWindowFlags_NoTitleBar;
    const bool shown = ImGui::BeginPopupModal(name.c_str(), title ? &open : nullptr, flags);
    if (shown && title) {
        // the close box at the right end of the title bar, as the title bar draws it
        const ImGuiStyle& st = ImGui::GetStyle();
        const ImVec2 pos = ImGui::GetWindowPos();
        const float right = pos.x + ImGui::GetWindowWidth();
        const float box = ImGui::GetFontSize() + 2 * st.FramePadding.x;
        const gui::Rect r{{right - box, pos.y}, {right, pos.y + ImGui::GetFrameHeight()}};
        // The close box is part of the title bar and not an item of its own, so note cannot see
        // it. Its rectangle is worked out by hand and filed under the id with "-close" added.
        impl_->rects[id + "-close"] = r;
        impl_->placed.push_back({id + "-close", r});
    }
    if (shown) {
        // grown past the bottom of the display: raised just enough to fit
        const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        // On a display 600 high, a window 400 high with its top at 250 ends at 650 and is raised
        // to 200. One taller than the display stops at the top edge, and the second test then
        // keeps it from being set again each frame.
        if (pos.y + size.y > io.DisplaySize.y && pos.y > 0)
            ImGui::SetWindowPos(ImVec2(pos.x, std::max(0.0f, io.DisplaySize.y - size.y)));
    }
    return shown;
}

// Only for a modal whose begin returned true. CloseCurrentPopup acts on the popup being filled, so
// it has to come before EndPopup.
void Toolkit::end_modal(bool close) {
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void Toolkit::text(const std::string& s, float size, const gui::Rgba* colour) {
    // A size of 0 leaves the font alone. The result is kept because end_size has to know whether
    // there is a face to pop.
    const bool face = impl_->begin_size(size);
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, im4(*colour));
    ImGui::TextWrapped("%s", s.c_str());
    if (colour) ImGui::PopStyleColor();
    impl_->end_size(size, face);
}

void Toolkit::space(float points) { ImGui::Dummy(ImVec2(0, points)); }

// Zero continues right after the last item with the usual spacing; another value is a distance
// from the window's left edge.
void Toolkit::same_line(float from_left) { ImGui::SameLine(from_left); }

bool Toolkit::grid_begin(const std::string& id, int columns, gui::Vec2 gap) {
    // the cells' padding is half the gap on each side
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(gap.x * 0.5f, gap.y * 0.5f));
    // A table needs at least one column, hence the lower limit. The padding is popped on both
    // paths, so after a true result only the table is left for grid_end to close, and after a
    // false one nothing.
    const bool open = ImGui::BeginTable(id.c_str(), std::max(columns, 1), ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit);
    ImGui::PopStyleVar();
    return open;
}

// Goes straight to the first column, so a row's first cell needs no grid_cell; that call moves on
// to the second and later ones.
void Toolkit::grid_row() {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
}

void Toolkit::grid_cell() { ImGui::TableNextColumn(); }

void Toolkit::grid_end() { ImGui::EndTable(); }

// Lets ImGui edit a std::string in place. The fields pass capacity() + 1 as the buffer size, the
// extra one for the terminator, and the string itself as user data. ImGui writes the characters
// directly, so the string's length has to be set here, and a longer text may move the storage, so
// Buf must be pointed at the new address or ImGui would go on writing to the old one.
int grow_string(ImGuiInputTextCallbackData* d) {
    if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* str = static_cast<std::string*>(d->UserData);
        str->resize(static_cast<std::size_t>(d->BufTextLen));
        d->Buf = str->data();
    }
    return 0;
}

// The name stands to the left as text of its own. The field gets "##" plus the name, which gives
// it an id without showing the name a second time.
bool Toolkit::text_field(const std::string& label, std::string& value, float width) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(width);
    const bool b = ImGui::InputText(("##" + label).c_str(), value.data(), value.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                                    grow_string, &value);
    impl_->caret();
    return b;
}

bool Toolkit::field(const std::string& id, std::string& value, float width, const std::string& hint, bool read_only) {
    ImGui::SetNextItemWidth(width);
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize | (read_only ? ImGuiInputTextFlags_ReadOnly : 0);
    // The disabled state greys the field and blocks the mouse; the matching end below must depend
    // on the same flag.
    if (read_only) ImGui::BeginDisabled();
    const bool b = ImGui::InputTextWithHint(("##" + id).c_str(), hint.c_str(), value.data(), value.capacity() + 1, flags,
                                            grow_string, &value);
    impl_->caret();
    if (read_only) ImGui::EndDisabled();
    // Filed under the bare id, without the "##" the widget was given, so rect_of must be asked
    // with the bare id.
    impl_->note(id);
    return b;
}

// The focus request applies to the item that follows, so it has to come before the field. It is
// skipped while any text field has the keyboard or any item is held, so grab can stay true for
// many frames without interrupting a drag.
bool Toolkit::hint_field(const std::string& id, std::string& value, float width, const std::string& hint, bool grab) {
    // Only while its own window has the keyboard: a submenu opened from
    // that window has it while it shows, and taking the focus back would
    // close the submenu under the pointer.
    if (grab && ImGui::IsWindowFocused() && !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive())
        ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(width);
    const bool b = ImGui::InputTextWithHint(("##" + id).c_str(), hint.c_str(), value.data(), value.capacity() + 1,
                                            ImGuiInputTextFlags_CallbackResize, grow_string, &value);
    impl_->caret();
    impl_->note(id);
    return b;
}

// The field stands in a borderless, transparent window laid exactly over r, so it can be placed
// among painted panels. In a place 24 points high with 12.5-point text the padding is (24 - 12.5)
// / 2 = 5.75 above and below, never less than 2.
bool Toolkit::search_field(const std::string& id, const gui::Rect& r, std::string& value, const std::string& hint) {
    ImGui::SetNextWindowPos(ImVec2(r.min.x, r.min.y));
    ImGui::SetNextWindowSize(ImVec2(r.width(), r.height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // the text 6 points in (as the field's headless picture has it), the
    // frame as high as its place
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, std::max((r.height() - ImGui::GetFontSize()) * 0.5f, 2.0f)));
    ImGui::Begin(("##" + id).c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::SetNextItemWidth(r.width());
    const bool edited = ImGui::InputTextWithHint("##field", hint.c_str(), value.data(), value.capacity() + 1,
                                                 ImGuiInputTextFlags_CallbackResize, grow_string, &value);
    impl_->caret();
    ImGui::End();
    ImGui::PopStyleVar(3);
    return edited;
}

Toolkit::FieldEvents Toolkit::overlay_field(const std::string& id, const gui::Rect& r, std::string& value, float size,
                                            bool take_focus) {
    // Read before the window begins, so the scale below is the wanted size over the normal one:
    // 10-point text over a 12.5-point font gives 0.8.
    const float base = ImGui::GetFontSize();
    ImGui::SetNextWindowPos(ImVec2(r.min.x, r.min.y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(r.width(), r.height()), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // ImGui otherwise enforces the style's minimum window size, and a small r would get a window
    // larger than itself.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, std::max((r.height() - size) * 0.5f, 2.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    FieldEvents e;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin(("##" + id).c_str(), nullptr, flags)) {
        ImGui::SetWindowFontScale(size / base);
        ImGui::SetNextItemWidth(r.width());
        // Acts on the field submitted next. As that field selects all its text when it gets the
        // focus, typing then replaces the old value.
        if (take_focus) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##field", value.data(), value.capacity() + 1,
                         ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_AutoSelectAll, grow_string, &value);
        impl_->caret();
        // True for the one frame in which the field stops being active, whatever ended it: Enter,
        // Escape or a click elsewhere. The events below help to tell these apart.
        e.lost_focus = ImGui::IsItemDeactivated();
        ImGui::SetWindowFontScale(1.0f);
    }
    ImGui::End();
    ImGui::PopStyleVar(5);
    // Read outside the window's block, so the keys and outside presses are reported even if Begin
    // returned false. The false argument ignores key repeat, so holding a key gives one event.
    e.escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    e.enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    const ImVec2 m = ImGui::GetIO().MousePos;
    // All four edges count as inside, so a press exactly on the border does not dismiss the field.
    const bool inside = m.x >= r.min.x && m.x <= r.max.x && m.y >= r.min.y && m.y <= r.max.y;
    for (int b = 0; b < 3; ++b)
        if (ImGui::IsMouseClicked(b) && !inside) e.pressed_outside = true;
    return e;
}

bool Toolkit::radio(const std::string& label, bool selected) {
    const bool b = ImGui::RadioButton(label.c_str(), selected);
    impl_->note(label);
    return b;
}

// The disabled block covers just the box, but the row is still noted, so a disabled option can be
// found by its label.
bool Toolkit::checkbox(const std::string& label, bool& value, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    const bool b = ImGui::Checkbox(label.c_str(), &value);
    if (!enabled) ImGui::EndDisabled();
    impl_->note(label);
    return b;
}

bool Toolkit::checkbox(const std::string& id, bool& value, const std::string& sentence, float size,
                       const gui::Rgba* colour) {
    bool changed = ImGui::Checkbox(id.c_str(), &value);
    impl_->note(id);
    ImGui::SameLine();
    text(sentence, size, colour);
    impl_->note(sentence);
    // an invisible button over the sentence takes its clicks (a bare text
    // would let them move the window)
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // The rectangle and the cursor are taken before the invisible button, because the button
    // becomes the last item and moves the cursor.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(a);
    // InvisibleButton asserts on a size of zero, which an empty sentence could give, so both sides
    // are at least 1.
    if (ImGui::InvisibleButton((id + "-sentence").c_str(), ImVec2(std::max(b.x - a.x, 1.0f), std::max(b.y - a.y, 1.0f)))) {
        value = !value;
        changed = true;
    }
    // Puts the cursor back below the sentence, so the overlaid button adds nothing to the layout.
    ImGui::SetCursorScreenPos(after);
    return changed;
}

// The top is read after the indent and stored with it, so blocks can be nested and each end_guide
// undoes its own amount.
void Toolkit::begin_guide(float indent) {
    ImGui::Indent(indent);
    impl_->guides.push_back({indent, ImGui::GetCursorScreenPos().y});
}

// Draws the line once the block's height is known. It runs half the indent to the left of the
// content: with an indent of 18 and content at x = 118 it lies at 109. A call without an open
// block does nothing.
void Toolkit::end_guide() {
    if (impl_->guides.empty()) return;
    const auto [indent, top] = impl_->guides.back();
    impl_->guides.pop_back();
    const float x = ImGui::GetCursorScreenPos().x - indent / 2;
    const float bottom = ImGui::GetItemRectMax().y;
    // The max keeps the line from running upwards when the last item ended above the block's top,
    // as in an empty block.
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, top), ImVec2(x, std::max(top, bottom)),
                                        ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
    ImGui::Unindent(indent);
}

bool Toolkit::button(const std::string& label, bool enabled, const gui::Rgba* colour) {
    if (!enabled) ImGui::BeginDisabled();
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, im4(*colour));
    const bool b = ImGui::Button(label.c_str());
    impl_->note(label);
    if (colour) ImGui::PopStyleColor();
    if (!enabled) ImGui::EndDisabled();
    return b && enabled;
}

bool Toolkit::small_button(const std::string& label) {
    const bool b = ImGui::SmallButton(label.c_str());
    impl_->note(label);
    return b;
}

bool Toolkit::bare_button(const std::string& label, float size, const gui::Rgba& colour) {
    const bool face = impl_->begin_size(size);
    // Fully transparent in all three button states, so only the text shows, even while hovered or
    // pressed.
    const ImVec4 none{0, 0, 0, 0};
    ImGui::PushStyleColor(ImGuiCol_Text, im4(colour));
    ImGui::PushStyleColor(ImGuiCol_Button, none);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, none);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, none);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    const bool b = ImGui::SmallButton(label.c_str());
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    impl_->end_size(size, face);
    impl_->note(label);
    return b;
}

// end_list must follow whatever this returns, as with every ImGui child window; the result only
// tells whether filling the list is worthwhile.
bool Toolkit::begin_list(const std::string& id, float height, float width, bool framed) {
    return ImGui::BeginChild(id.c_str(), ImVec2(width, height), framed);
}

void Toolkit::end_list() { ImGui::EndChild(); }

// Calls row only for the visible part of the list, which keeps long lists cheap. The clipper works
// out positions from one measured height, so the rows must all be equally high, and a row must not
// count on the ones before it having been drawn.
void Toolkit::rows(std::size_t count, const std::function<void(std::size_t)>& row) {
    ImGuiListClipper clip;
    clip.Begin(int(std::min<std::size_t>(count, std::size_t(INT_MAX))));
    while (clip.Step())
        for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) row(std::size_t(i));
    clip.End();
}

bool Toolkit::selectable(const std::string& label, bool selected, bool* double_clicked) {
    const bool b = ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick);
    impl_->note(label);
    // Written as false too, so the caller need not clear it. The flag above makes ImGui report the
    // second press of a double click as a pick as well.
    if (double_clicked) *double_clicked = b && ImGui::IsMouseDoubleClicked(0);
    return b;
}

bool Toolkit::combo(const std::string& id, int& index, const std::vector<std::string>& items, float width,
                    const std::string& shown, bool every_pick) {
    // A given text wins over the item at index. An index outside the list, such as -1 for nothing
    // chosen, shows an empty preview instead of reading past the items.
    const std::string preview =
        !shown.empty() ? shown : (index >= 0 && std::size_t(index) < items.size() ? items[std::size_t(index)] : std::string());
    ImGui::SetNextItemWidth(width);
    bool changed = false;
    const bool open = ImGui::BeginCombo(("##" + id).c_str(), preview.c_str());
    impl_->note(id);
    if (open) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool sel = int(i) == index;
            if (ImGui::Selectable(items[i].c_str(), sel)) {
                // Compared before index is overwritten, or a new pick would look like the old one.
                // With every_pick, choosing the current item again is reported too.
                changed = every_pick || int(i) != index;
                index = int(i);
            }
            impl_->note(items[i]);
        }
        ImGui::EndCombo();
    }
    return changed;
}

// The clamp flag holds typed numbers to the range as well; without it ImGui limits only the
// dragging.
bool Toolkit::drag(const std::string& id, float& value, float speed, float lo, float hi, const char* format, float width) {
    ImGui::SetNextItemWidth(width);
    const bool b = ImGui::DragFloat(("##" + id).c_str(), &value, speed, lo, hi, format, ImGuiSliderFlags_AlwaysClamp);
    impl_->note(id);
    return b;
}

void Toolkit::progress(float fraction, const std::string& overlay, float width) {
    ImGui::ProgressBar(std::clamp(fraction, 0.0f, 1.0f), ImVec2(width, 0), overlay.c_str());
}

bool Toolkit::ctrl_held() const { return ImGui::GetIO().KeyCtrl; }

bool Toolkit::shift_held() const { return ImGui::GetIO().KeyShift; }

// A reference to the live list, not a copy: the next new_frame empties it, so a caller that needs
// the items longer must copy them.
const std::vector<Toolkit::Placed>& Toolkit::placed() const { return impl_->placed; }

bool Toolkit::text_box(const std::string& id, std::string& value, float lines, const std::string& hint) {
    const bool edited = ImGui::InputTextMultiline(("##" + id).c_str(), value.data(), value.capacity() + 1,
                                                  ImVec2(-1, ImGui::GetTextLineHeightWithSpacing() * lines),
                                                  ImGuiInputTextFlags_CallbackResize, grow_string, &value);
    impl_->box_caret();
    // Painted by hand on top of the empty box. value is tested after the edit, so the hint goes
    // away in the frame of the first letter.
    if (value.empty() && !hint.empty()) {
        const ImVec2 at = ImGui::GetItemRectMin();
        ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 6, at.y + 4), ImGui::GetColorU32(ImGuiCol_TextDisabled), hint.c_str());
    }
    return edited;
}

// The text box is made as high as its text, and the framed child around it does the scrolling.
bool Toolkit::text_pane(const std::string& id, std::string& value, float height, bool mono) {
    ImGui::BeginChild(id.c_str(), ImVec2(0, height), true);
    // Remembers whether the face is really pushed: a missing monospace font falls back to the
    // current one, and the pop below must match.
    const bool face = mono && impl_->mono;
    if (face) ImGui::PushFont(impl_->mono);
    // Text with 3 newlines has 4 lines and gets room for 5; the spare one leaves space for a line
    // break typed in this frame.
    const float lines = float(std::count(value.begin(), value.end(), '\n') + 2);
    const bool edited = ImGui::InputTextMultiline(("##" + id).c_str(), value.data(), value.capacity() + 1,
                                                  ImVec2(-1, ImGui::GetTextLineHeight() * lines),
                                                  ImGuiInputTextFlags_CallbackResize, grow_string, &value);
    impl_->box_caret();
    if (face) ImGui::PopFont();
    ImGui::EndChild();
    return edited;
}

void Toolkit::item_hover(const std::string& text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
}

void Toolkit::align_to_frame() { ImGui::AlignTextToFramePadding(); }

float Toolkit::text_width(const std::string& s) const { return ImGui::CalcTextSize(s.c_str()).x; }

// Gives the width of a row of buttons before it is drawn, for align_right. Texts 40 and 60 wide
// with a padding of 4 and a spacing of 8 need 48 + 8 + 68 = 124; the first button has no spacing
// before it.
float Toolkit::buttons_width(const std::vector<std::string>& labels) const {
    const ImGuiStyle& st = ImGui::GetStyle();
    float w = 0;
    for (std::size_t i = 0; i < labels.size(); ++i)
        w += ImGui::CalcTextSize(labels[i].c_str()).x + 2 * st.FramePadding.x + (i ? st.ItemSpacing.x : 0.0f);
    return w;
}

// Moves the cursor so that content of this width ends at the content region's right edge.
void Toolkit::align_right(float width) { ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - width); }

// open is meant for the frame of the click; afterwards ImGui remembers the popup until it closes.
// The counter rises only when the menu is shown, so end_menu may be called only after a true
// result, or in_menu would go wrong.
bool Toolkit::begin_menu(const std::string& id, bool open) {
    if (open) ImGui::OpenPopup(id.c_str());
    const bool shown = ImGui::BeginPopup(id.c_str());
    if (shown) ++impl_->menus;
    return shown;
}

bool Toolkit::menu_item(const std::string& label, const std::string& hover) {
    const bool chosen = ImGui::MenuItem(label.c_str());
    impl_->note(label);  // the item's row, for tests and anchors
    if (!hover.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover.c_str());
    return chosen;
}

void Toolkit::end_menu() {
    --impl_->menus;
    ImGui::EndPopup();
}

bool Toolkit::begin_popup(const std::string& id, gui::Vec2 at, bool open_now) {
    if (open_now) ImGui::OpenPopup(id.c_str());
    // The position applies only in the frame the popup appears, so it stays put even if at follows
    // the pointer later.
    if (ImGui::IsPopupOpen(id.c_str())) ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_Appearing);
    const bool shown = ImGui::BeginPopup(id.c_str());
    if (shown) ++impl_->menus;
    return shown;
}

void Toolkit::end_popup() {
    --impl_->menus;
    ImGui::EndPopup();
}

bool Toolkit::entry(const std::string& label, bool enabled, bool selected, bool keep_open, const std::string& hover, bool fit) {
    // keep_open leaves the menu up after a click, which suits entries that are switched several
    // times in a row.
    const ImGuiSelectableFlags flags = (keep_open ? ImGuiSelectableFlags_DontClosePopups : 0) |
                                       (enabled ? 0 : ImGuiSelectableFlags_Disabled);
    // an entry left to span the menu would lie under the ones beside it,
    // showing its selection behind them and taking their clicks
    const ImVec2 size(fit ? ImGui::CalcTextSize(label.c_str(), nullptr, true).x : 0.0f, 0.0f);
    const bool clicked = ImGui::Selectable(label.c_str(), selected, flags, size);
    impl_->note(label);
    // Disabled entries count as hovered here too, so a hover text can be shown for them; by
    // default ImGui reports them as not hovered.
    if (!hover.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tooltip(hover);
    return clicked && enabled;
}

void Toolkit::separator(bool spaced) {
    if (spaced) ImGui::Dummy(ImVec2(0, 1));
    ImGui::Separator();
    if (spaced) ImGui::Dummy(ImVec2(0, 1));
}

void Toolkit::vertical_separator() {
    ImGui::SameLine();
    // The internal call is used because the public Separator chooses its direction from the layout
    // and would draw a horizontal line here.
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
}

void Toolkit::reserve_width(float points) { ImGui::Dummy(ImVec2(points, 0)); }

// The monospace face takes precedence over size: when it is loaded and asked for, size has no
// effect. If it is missing, the text falls back to the normal face and is scaled to size.
void Toolkit::label(const std::string& text, const gui::Rgba* colour, bool mono, float size) {
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, im4(*colour));
    const bool face = mono && impl_->mono;
    if (face) ImGui::PushFont(impl_->mono);
    const bool sized = !face && impl_->begin_size(size);
    ImGui::TextUnformatted(text.c_str());
    if (!face) impl_->end_size(size, sized);
    if (face) ImGui::PopFont();
    if (colour) ImGui::PopStyleColor();
}

bool Toolkit::begin_submenu(const std::string& label) {
    // an open submenu's row is an open widget, not a selection
    ImGui::PushStyleColor(ImGuiCol_Header, impl_->open_fill);
    const bool shown = ImGui::BeginMenu(label.c_str());
    // Popped before the submenu is filled, so the entries inside show their selection in the
    // normal colour.
    ImGui::PopStyleColor();
    impl_->note(label);  // the submenu's own row, for tests and anchors
    if (shown) ++impl_->menus;
    return shown;
}

void Toolkit::end_submenu() {
    --impl_->menus;
    ImGui::EndMenu();
}

bool Toolkit::begin_menu_list(const std::string& id, const std::vector<std::string>& labels, float max_height) {
    const ImGuiStyle& st = ImGui::GetStyle();
    const float n = float(labels.size());
    const float line = ImGui::GetTextLineHeight();
    // each row's highlight reaches half the spacing past its text on every side
    const ImVec2 pad(st.ItemSpacing.x * 0.5f, st.ItemSpacing.y * 0.5f);
    const float tall = n * (line + st.ItemSpacing.y);
    float wide = 0;
    for (const auto& l : labels) wide = std::max(wide, ImGui::CalcTextSize(l.c_str(), nullptr, true).x);
    wide += 2 * pad.x;
    // Once the rows scroll, the bar takes its width out of the content, so it is added to keep the
    // longest label whole.
    if (tall > max_height) wide += st.ScrollbarSize;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, pad);
    // A child without a border ignores its window padding unless told otherwise, hence the padding
    // flag. The flattened navigation lets the arrow keys move between the list and the rest of the
    // menu.
    const bool shown = ImGui::BeginChild(id.c_str(), ImVec2(wide, std::min(tall, max_height)), false,
                                         ImGuiWindowFlags_NavFlattened | ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    return shown;
}

void Toolkit::end_menu_list(const std::string& id) {
    ImGui::EndChild();
    // After EndChild the last item is the child itself, so this records the whole list and not its
    // last row.
    impl_->note(id);
}

void Toolkit::close_menu() { ImGui::CloseCurrentPopup(); }
void Toolkit::push_text_colour(gui::Rgba c) { ImGui::PushStyleColor(ImGuiCol_Text, im4(c)); }
void Toolkit::pop_text_colour() { ImGui::PopStyleColor(); }

bool Toolkit::in_menu() const { return impl_->menus > 0; }

// Needs end_window whatever it returns. The size is set only when the window appears, so a user's
// resizing lasts. Placement has three cases: pinned is centred again in each frame, from_centre
// puts the top left corner at an offset from the display's centre, and otherwise the window's
// middle starts at 45 percent of the display's height.
bool Toolkit::begin_window(const std::string& title, float width, bool& open, bool resizable, float height, gui::Vec2 min,
                           bool pinned, std::optional<gui::Vec2> from_centre) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Appearing);
    if (min.x > 0 || min.y > 0) ImGui::SetNextWindowSizeConstraints(ImVec2(min.x, min.y), ImVec2(FLT_MAX, FLT_MAX));
    if (pinned) ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    else if (from_centre)
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f + from_centre->x, io.DisplaySize.y * 0.5f + from_centre->y), ImGuiCond_Appearing);
    else ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.45f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (pinned) flags |= ImGuiWindowFlags_NoMove;
    // A window that cannot be resized follows its content instead, so width and height do not hold
    // it to a size.
    if (!resizable) flags |= ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
    return ImGui::Begin(title.c_str(), &open, flags);
}

bool Toolkit::swatch(const std::string& id, gui::Rgba colour, float size, bool selected, gui::Rgba ring, SwatchLook look) {
    // Taken before the button, which moves the cursor. The button only reserves the square and
    // takes the click; the colour is painted over the same spot.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(size, size));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, ImVec2(at.x + size, at.y + size), im(colour), look.corners);
    const float o = look.ring_out;
    if (selected)
        dl->AddRect(ImVec2(at.x - o, at.y - o), ImVec2(at.x + size + o, at.y + size + o), im(ring), look.corners, 0, look.ring_width);
    return clicked;
}

// Call it between two items: it stays on the line if the next one fits, and otherwise does
// nothing, which leaves ImGui to start a new line. With the last item ending at 200, a spacing of
// 8 and a width of 50, the next ends at 258 and fits when the right edge is at 300.
void Toolkit::wrap_before(float width) {
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const ImGuiStyle& st = ImGui::GetStyle();
    if (ImGui::GetItemRectMax().x + st.ItemSpacing.x + width <= right) ImGui::SameLine();
}

void Toolkit::gap(float points) {
    wrap_before(points);
    ImGui::Dummy(ImVec2(points, 0));
}

// The panel is drawn behind its content once the content's height is known:
// the content goes on the draw list's upper channel, the panel on the lower.
namespace {
struct Framed {
    ImVec2 top;
    float right = 0, margin = 0;
    ImU32 fill = 0, border = 0;
    std::unique_ptr<ImDrawListSplitter> channels;  // of its own: tables inside split theirs
};
// Shared by all toolkits and kept between frames, so each begin_framed needs its end_framed within
// the same window. The last one opened is closed first, which allows nested panels.
std::vector<Framed>& framed_stack() {
    static std::vector<Framed> s;
    return s;
}
}  // namespace

void Toolkit::begin_framed(gui::Rgba fill, gui::Rgba border, float margin) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    Framed f;
    f.top = ImGui::GetCursorScreenPos();
    f.right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    f.margin = margin;
    f.fill = ImGui::GetColorU32(im4(fill));
    f.border = ImGui::GetColorU32(im4(border));
    f.channels = std::make_unique<ImDrawListSplitter>();
    // Content is drawn to channel 1 from here on, while channel 0 stays empty for the panel that
    // end_framed adds.
    f.channels->Split(dl, 2);
    f.channels->SetCurrentChannel(dl, 1);
    framed_stack().push_back(std::move(f));
    // ImGui adds the item spacing after the spacer, so it is taken off first: a margin of 10 with
    // a spacing of 4 makes a spacer of 6, and the content starts 10 below the top.
    ImGui::Dummy(ImVec2(0, margin - ImGui::GetStyle().ItemSpacing.y));
    ImGui::Indent(margin);
    ImGui::BeginGroup();
}

void Toolkit::end_framed() {
    // Closing the group makes it the last item, so the bottom read below is that of the whole
    // content and not just of its last widget.
    ImGui::EndGroup();
    if (framed_stack().empty()) return;
    Framed f = std::move(framed_stack().back());
    framed_stack().pop_back();
    ImGui::Unindent(f.margin);
    const float bottom = ImGui::GetItemRectMax().y + f.margin;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Merging puts channel 0 in front of channel 1 in the list, so the panel added last is still
    // drawn first, behind the content. Without the merge the content would not return to the draw
    // list.
    f.channels->SetCurrentChannel(dl, 0);
    dl->AddRectFilled(f.top, ImVec2(f.right, bottom), f.fill, 4.0f);
    dl->AddRect(f.top, ImVec2(f.right, bottom), f.border, 4.0f, 0, 1.0f);
    f.channels->Merge(dl);
    ImGui::SetCursorScreenPos(ImVec2(f.top.x, bottom));
    // Moving the cursor alone does not enlarge the window's content; this empty item does, so the
    // bottom margin counts in scrolling and automatic sizing.
    ImGui::Dummy(ImVec2(0, 0));
}

int Toolkit::swatch_grid(const std::string& id, const std::vector<gui::Rgba>& colours, float size, float width,
                         int ringed, gui::Rgba ring, SwatchLook look) {
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // n swatches need n * size + (n - 1) * gap, so one gap is added to the width before dividing:
    // 100 wide with swatches of 16 and gaps of 4 gives 104 / 20, so 5 per row. One is the minimum,
    // even when the width is too small.
    const int per_row = std::max(1, static_cast<int>((width + gap) / (size + gap)));
    int clicked = -1;
    ImGui::PushID(id.c_str());
    // one block: its later rows start under its first swatch, wherever the
    // line it stands on began
    ImGui::BeginGroup();
    for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
        if (i % per_row != 0) ImGui::SameLine();
        // The swatches all use the same name, so the index is what makes their ids differ.
        ImGui::PushID(i);
        if (swatch("s", colours[std::size_t(i)], size, i == ringed, ring, look)) clicked = i;
        ImGui::PopID();
    }
    ImGui::EndGroup();
    ImGui::PopID();
    return clicked;
}

// Reserves an item of the given size, then lets paint draw in its rectangle on the window's own
// list, so the drawing scrolls and is clipped with the window. size must not be zero in either
// direction, because InvisibleButton asserts on that.
bool Toolkit::painted(const std::string& id, gui::Vec2 size,
                      const std::function<void(const gui::Painter&, const gui::Rect&, bool)>& paint,
                      const std::string& hover) {
    const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(size.x, size.y));
    impl_->note(id);
    const bool over = ImGui::IsItemHovered();
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ListSink sink;
    sink.list = dl;
    const ImVec2 cmin = dl->GetClipRectMin(), cmax = dl->GetClipRectMax();
    const gui::Painter p(sink, gui::Rect{{cmin.x, cmin.y}, {cmax.x, cmax.y}});
    paint(p, gui::Rect{{lo.x, lo.y}, {hi.x, hi.y}}, over);
    if (over && !hover.empty()) tooltip(hover);
    return clicked;
}

// Lays a square-cornered window exactly over r in each frame. Staying out of the focus order keeps
// it beneath floating windows even after a click on it. The colour and style are popped right
// after Begin, so they do not reach the content; end_window must follow in any case.
bool Toolkit::begin_area(const std::string& id, const gui::Rect& r, gui::Rgba fill) {
    ImGui::SetNextWindowPos(ImVec2(r.min.x, r.min.y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(r.width(), r.height()), ImGuiCond_Always);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, im4(fill));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const bool shown = ImGui::Begin(id.c_str(), nullptr,
                                    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    return shown;
}

// The cursor already stands one item spacing below the last item. That spacing is swapped for the
// bottom padding: a cursor at 204 with a spacing of 4 and a padding of 8 gives 208. Call it after
// the last item.
float Toolkit::content_height() const {
    const ImGuiStyle& s = ImGui::GetStyle();
    return ImGui::GetCursorPosY() - s.ItemSpacing.y + s.WindowPadding.y;
}

Toolkit::Gesture Toolkit::slider(const std::string& label, float& value, float lo, float hi, const std::string& format,
                                 float width) {
    ImGui::SetNextItemWidth(width);
    Gesture g;
    g.changed = ImGui::SliderFloat(label.c_str(), &value, lo, hi, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
    impl_->note(label);
    // changed can be true in many frames of one drag, while ended comes once, when the slider is
    // let go, even if the value did not change.
    g.ended = ImGui::IsItemDeactivated();
    return g;
}

Toolkit::Gesture Toolkit::drag_float(const std::string& id, float& value, float speed, float lo, float hi,
                                     const std::string& format, float width) {
    ImGui::SetNextItemWidth(width);
    Gesture g;
    g.changed = ImGui::DragFloat(id.c_str(), &value, speed, lo, hi, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
    impl_->note(id);
    g.ended = ImGui::IsItemDeactivated();
    return g;
}

Toolkit::Gesture Toolkit::line_field(const std::string& id, std::string& value, float width) {
    ImGui::SetNextItemWidth(width);
    Gesture g;
    g.changed = ImGui::InputText(id.c_str(), value.data(), value.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                                 grow_string, &value);
    impl_->caret();
    impl_->note(id);
    g.ended = ImGui::IsItemDeactivated();
    return g;
}

bool Toolkit::sized_button(const std::string& label, gui::Vec2 min, float size) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool face = impl_->begin_size(size);
    // Measured after begin_size, so the text is taken at its real size. min is only a lower limit:
    // a text 90 wide with a padding of 8 makes the button 106 wide even if 80 was asked.
    const ImVec2 text = ImGui::CalcTextSize(label.c_str(), nullptr, true);
    const ImVec2 want(std::max(min.x, text.x + style.FramePadding.x * 2), std::max(min.y, text.y + style.FramePadding.y * 2));
    const bool b = ImGui::Button(label.c_str(), want);
    impl_->note(label);
    impl_->end_size(size, face);
    return b;
}

bool Toolkit::filled_button(const std::string& label, gui::Vec2 min, float size, gui::Rgba fill, gui::Rgba ink) {
    auto lift = [](gui::Rgba c, int by) {
        // Stops at 255 so that a bright colour does not wrap round to a dark one: 250 raised by 18
        // is 255, not 12.
        auto up = [by](std::uint8_t v) { return std::uint8_t(std::min(255, int(v) + by)); };
        return gui::Rgba{up(c.r), up(c.g), up(c.b), c.a};
    };
    ImGui::PushStyleColor(ImGuiCol_Button, im4(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, im4(lift(fill, 18)));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, im4(lift(fill, 30)));
    ImGui::PushStyleColor(ImGuiCol_Text, im4(ink));
    const bool b = sized_button(label, min, size);
    ImGui::PopStyleColor(4);
    return b;
}

// A selected toggle takes the selection's colours, an unselected one keeps the normal button but
// dims its text. The two branches push two colours and one, which the pop below has to match.
bool Toolkit::toggle(const std::string& label, bool selected, gui::Vec2 min, float size) {
    const ImGuiStyle& style = ImGui::GetStyle();
    if (selected) {
        ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_Header]);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, style.Colors[ImGuiCol_HeaderHovered]);
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
    }
    const bool b = sized_button(label, min, size);
    ImGui::PopStyleColor(selected ? 2 : 1);
    return b;
}

bool Toolkit::chip(const std::string& label, bool selected) {
    // The size of the text alone, so several chips fit on one line; by default a selectable spans
    // the whole width.
    const ImVec2 size = ImGui::CalcTextSize(label.c_str(), nullptr, true);
    const bool b = ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_DontClosePopups, size);
    impl_->note(label);
    return b;
}

// Unlike combo, this leaves the entries to the caller. An open list counts as a menu for in_menu,
// so end_combo belongs only after a true result.
bool Toolkit::begin_combo(const std::string& id, const std::string& preview, float width) {
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo(id.c_str(), preview.c_str());
    impl_->note(id);
    if (open) ++impl_->menus;
    return open;
}

void Toolkit::end_combo() {
    --impl_->menus;
    ImGui::EndCombo();
}

void Toolkit::push_spacing(gui::Vec2 sp) { ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(sp.x, sp.y)); }
void Toolkit::pop_spacing() { ImGui::PopStyleVar(); }

// The key is the exact string the item was noted under: an item labelled "Save##file" is not found
// as "Save". It finds only what has been drawn since the last new_frame, and the result is a copy.
std::optional<gui::Rect> Toolkit::rect_of(const std::string& label) const {
    const auto it = impl_->rects.find(label);
    if (it == impl_->rects.end()) return std::nullopt;
    return it->second;
}

// The picker works on floats, and the bytes are written back only when it reports a change, so
// merely showing it leaves the colour alone. The alpha is carried over.
Toolkit::Gesture Toolkit::colour_picker(const std::string& id, gui::Rgba& colour, float width) {
    float rgb[3] = {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f};
    ImGui::SetNextItemWidth(width);
    Gesture g;
    g.changed = ImGui::ColorPicker3(id.c_str(), rgb,
                                    ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoSidePreview |
                                        ImGuiColorEditFlags_PickerHueBar | ImGuiColorEditFlags_DisplayRGB |
                                        ImGuiColorEditFlags_InputRGB | ImGuiColorEditFlags_Uint8);
    impl_->note(id);
    g.ended = ImGui::IsItemDeactivated();
    if (g.changed) {
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        colour = {byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), colour.a};
    }
    return g;
}
// At 0.25 per point, a step takes four points of dragging. The final clamp runs in each call, so a
// value that arrives out of range is corrected even when the result is false. lo must not exceed
// hi.
bool Toolkit::drag_int(const std::string& id, int& value, int lo, int hi, const std::string& format, float width) {
    ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::DragInt(id.c_str(), &value, 0.25f, lo, hi, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
    impl_->note(id);
    value = std::clamp(value, lo, hi);
    return changed;
}

// Both tests are needed: leaving a field by a click also deactivates it, and Enter alone might
// belong to something else. It refers to the item submitted last.
bool Toolkit::entered() const { return ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)); }

void Toolkit::end_window() { ImGui::End(); }

// The window has an id but no visible title. It is centred when it appears and can be moved
// afterwards, while the width is set anew in each frame and a height of 0 follows the content.
bool Toolkit::begin_panel(const std::string& id, float width) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
    return ImGui::Begin(("###" + id).c_str(), nullptr,
                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
}

bool Toolkit::begin_notice(const std::string& title, float width) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Fixes the width of the content, not of the window, which grows by its padding around it.
    // Centring in each frame keeps the notice in the middle as its height changes.
    ImGui::SetNextWindowContentSize(ImVec2(width, 0));
    return ImGui::Begin(title.c_str(), nullptr,
                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
}

// Estimates the height first, so that a short sheet gets a small child window. With a line of 16,
// a section of 4 rows needs 6 + 16 + 4 * 19 = 98, the 3 per row being the cell padding above and
// below. Descriptions that wrap make the content taller than that, and the child then scrolls.
void Toolkit::sheet(const std::vector<SheetSection>& sections, float max_height, gui::Rgba title, gui::Rgba keys, gui::Rgba text) {
    float height = 0;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    for (const auto& s : sections) height += 6 + line + float(s.rows.size()) * (line + 3);
    ImGui::BeginChild("sheet", ImVec2(0, std::min(height + 8, max_height)), false);
    for (const auto& s : sections) {
        ImGui::Dummy(ImVec2(0, 6));
        ImGui::PushStyleColor(ImGuiCol_Text, im4(title));
        ImGui::TextUnformatted(s.title.c_str());
        ImGui::PopStyleColor();
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(12, 1.5f));
        // The section's title also serves as the table's id, so titles should differ within a
        // sheet.
        if (ImGui::BeginTable(s.title.c_str(), 2, 0)) {
            ImGui::TableSetupColumn("keys", ImGuiTableColumnFlags_WidthFixed);
            ImGui::TableSetupColumn("what", ImGuiTableColumnFlags_WidthStretch);
            for (const auto& [k, d] : s.rows) {
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::PushStyleColor(ImGuiCol_Text, im4(keys));
                // key names line up in the monospace face
                if (impl_->mono) ImGui::PushFont(impl_->mono);
                ImGui::TextUnformatted(k.c_str());
                if (impl_->mono) ImGui::PopFont();
                ImGui::PopStyleColor();
                ImGui::TableSetColumnIndex(1);
                ImGui::PushStyleColor(ImGuiCol_Text, im4(text));
                ImGui::TextWrapped("%s", d.c_str());
                ImGui::PopStyleColor();
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();
}

// Without the any-level flag ImGui looks only above the popup being filled: outside any popup this
// means any open one, inside a menu only those opened from it.
bool Toolkit::popup_open() const { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); }

// Modal windows stay open. g is a reference, so the second size is read after the closing, and the
// result tells whether anything was really closed.
bool Toolkit::close_popups() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const int before = g.OpenPopupStack.Size;
    ImGui::ClosePopupsExceptModals();
    return g.OpenPopupStack.Size < before;
}

// Copies a theme into this toolkit's ImGui style. Everything set here lasts until the next call;
// widgets push their exceptions on top and pop them again.
void Toolkit::style(const gui::Style& s, const theme::Visuals& v) {
    ImGui::SetCurrentContext(impl_->ctx);
    ImGuiStyle& st = ImGui::GetStyle();
    st.WindowRounding = v.window_radius;
    st.ChildRounding = v.window_radius;
    st.PopupRounding = v.menu_radius;
    st.FrameRounding = v.inactive.radius;
    st.GrabRounding = v.inactive.radius;
    st.WindowBorderSize = v.window_outline_width;
    st.PopupBorderSize = v.window_outline_width;
    st.FrameBorderSize = v.inactive.outline_width;
    // the style's spacing between items and room around button text; a
    // frame (button, field, drop-down) at least the interactive height,
    // its text in the middle
    // (the font's size as added: the atlas may not be built yet)
    const ImGuiIO& io = ImGui::GetIO();
    // The first entry is the body font, because the constructor adds it first. The number applies
    // only when no font has been added.
    const float font = io.Fonts->ConfigData.empty() ? 13.0f : io.Fonts->ConfigData[0].SizePixels * io.FontGlobalScale;
    st.ItemSpacing = ImVec2(s.spacing.x, s.spacing.y);
    // Spreads the height left over above and below the text: an interactive height of 24 with a
    // 12.5-point font gives 5.75. The button padding wins when it is larger.
    st.FramePadding = ImVec2(s.button_padding.x, std::max(s.button_padding.y, (s.interact_height - font) * 0.5f));
    auto* c = st.Colors;
    c[ImGuiCol_Text] = im4(v.inactive.text);
    c[ImGuiCol_TextDisabled] = im4(s.weak_text);
    c[ImGuiCol_WindowBg] = im4(v.window);
    c[ImGuiCol_PopupBg] = im4(v.window);
    c[ImGuiCol_Border] = im4(v.window_outline);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_TitleBg] = im4(v.panel);
    c[ImGuiCol_TitleBgActive] = im4(v.panel);
    c[ImGuiCol_TitleBgCollapsed] = im4(v.panel);
    c[ImGuiCol_MenuBarBg] = im4(v.panel);
    // buttons and the entries of lists and menus
    c[ImGuiCol_Button] = im4(v.inactive.fill);
    c[ImGuiCol_ButtonHovered] = im4(v.hovered.fill);
    c[ImGuiCol_ButtonActive] = im4(v.pressed.fill);
    // ImGui uses the header colour for selected rows. toggle borrows it for its selected state,
    // and begin_submenu replaces it for the row of an open submenu.
    c[ImGuiCol_Header] = im4(v.selection);
    c[ImGuiCol_HeaderHovered] = im4(v.hovered.fill);
    c[ImGuiCol_HeaderActive] = im4(v.pressed.fill);
    // text fields, check boxes and sliders sit on the extreme background
    c[ImGuiCol_FrameBg] = im4(v.extreme);
    c[ImGuiCol_FrameBgHovered] = im4(v.hovered.fill);
    c[ImGuiCol_FrameBgActive] = im4(v.extreme);
    c[ImGuiCol_CheckMark] = im4(v.hyperlink);
    c[ImGuiCol_SliderGrab] = im4(v.inactive.text);
    c[ImGuiCol_SliderGrabActive] = im4(v.hyperlink);
    c[ImGuiCol_TextSelectedBg] = im4(v.selection);
    c[ImGuiCol_NavHighlight] = im4(v.selection_outline);
    c[ImGuiCol_Separator] = im4(v.noninteractive.outline);
    c[ImGuiCol_SeparatorHovered] = im4(v.hovered.outline);
    c[ImGuiCol_SeparatorActive] = im4(v.pressed.outline);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = im4(v.inactive.fill);
    c[ImGuiCol_ScrollbarGrabHovered] = im4(v.hovered.fill);
    c[ImGuiCol_ScrollbarGrabActive] = im4(v.pressed.fill);
    // striped tables: every second row on the faint background
    c[ImGuiCol_TableHeaderBg] = im4(v.panel);
    c[ImGuiCol_TableBorderStrong] = im4(v.noninteractive.outline);
    c[ImGuiCol_TableBorderLight] = im4(v.noninteractive.outline);
    c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_TableRowBgAlt] = im4(v.faint);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 100.0f / 255.0f);
    // ImGui's style has no place for these four, so they are kept here: open_fill for
    // begin_submenu, the shadow for cast_shadows, and the colour and width for the two caret
    // methods.
    impl_->open_fill = im4(v.open.fill);
    impl_->shadow = v.shadow;
    impl_->caret_colour = IM_COL32(v.cursor.r, v.cursor.g, v.cursor.b, v.cursor.a);
    impl_->caret_width = std::max(s.caret_width, 1.0f);
}

// Two frames with the same size, geometry, clips and textures give the same number, so a caller
// can tell an unchanged picture without comparing buffers. Equal numbers make equal pictures very
// likely but do not prove it. The value is for use within a run, since it depends on std::hash and
// on addresses.
std::uint64_t look_of(const ImDrawData* draw, int width, int height) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Each step depends on the result so far, so the same values in another order give another
    // number.
    const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull ^ (h >> 29); };
    const auto bytes = [&mix](const void* p, std::size_t n) {
        mix(std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(p), n)));
        // The length goes in after the contents, so moving bytes from one block to the next
        // changes the result.
        mix(n);
    };
    // Packs both sizes into one value, the width in the upper half. Going through 32 unsigned bits
    // keeps a negative height from spilling ones into the width's half.
    mix(std::uint64_t(std::uint32_t(width)) << 32 | std::uint32_t(height));
    if (!draw) return h;
    const float frame[4] = {draw->DisplayPos.x, draw->DisplayPos.y, draw->DisplaySize.x, draw->DisplaySize.y};
    bytes(frame, sizeof frame);
    const float scale[2] = {draw->FramebufferScale.x, draw->FramebufferScale.y};
    bytes(scale, sizeof scale);
    for (int l = 0; l < draw->CmdListsCount; ++l) {
        const ImDrawList* list = draw->CmdLists[l];
        bytes(list->VtxBuffer.Data, std::size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        bytes(list->IdxBuffer.Data, std::size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& c : list->CmdBuffer) {
            // The fields are taken one by one instead of hashing the whole command, whose padding
            // bytes could differ between equal commands.
            const float clip[4] = {c.ClipRect.x, c.ClipRect.y, c.ClipRect.z, c.ClipRect.w};
            bytes(clip, sizeof clip);
            // Only the texture's id is mixed in, not its pixels, so new pixels under an unchanged
            // id do not alter the number.
            mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(c.GetTexID())));
            mix(std::uint64_t(c.VtxOffset) << 32 | c.IdxOffset);
            mix(c.ElemCount);
            mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(c.UserCallback)));
            mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(c.UserCallbackData)));
        }
    }
    return h;
}

}  // namespace ui
