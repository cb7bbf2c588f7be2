#include "ui/rename.hpp"

namespace ui {

thread_local std::uint8_t RENAME_IN = RENAME_HEADERS;

namespace {

// The frame the rename field was last drawn in.
gui::Id last_pass_key() { return gui::Id::root().with("rename-field-pass"); }

}  // namespace

RenameStep rename_step(std::optional<std::uint64_t> last_pass, std::uint64_t pass, const Toolkit::FieldEvents& e) {
    if (!last_pass || *last_pass + 1 < pass) return {true, RenameOutcome::Editing};
    if (e.escape) return {false, RenameOutcome::Cancel};
    if (e.lost_focus || e.enter || e.pressed_outside) return {false, RenameOutcome::Commit};
    return {false, RenameOutcome::Editing};
}

RenameOutcome rename_box_at(gui::Ui& ui, Toolkit& kit, std::uint8_t view, const gui::Rect& r, std::string& text, float size) {
    if (view != RENAME_IN) return RenameOutcome::Editing;
    gui::Context& ctx = ui.ctx();
    const gui::Rect screen = ui.painter().transform().apply(r);
    // none until the field is first drawn, and again once a rename ends
    std::optional<std::uint64_t>& stored = ctx.data<std::optional<std::uint64_t>>(last_pass_key(), true);
    const std::optional<std::uint64_t> last = stored;
    stored = ctx.pass();
    // a field that was away for a frame or more takes the keyboard again
    const bool fresh = !last || *last + 1 < ctx.pass();
    const Toolkit::FieldEvents events = kit.overlay_field("rename", screen, text, size, fresh);
    const RenameStep step = rename_step(last, ctx.pass(), events);
    if (step.outcome != RenameOutcome::Editing) stored.reset();
    return step.outcome;
}

}  // namespace ui
