// The problem-report dialog and the crash prompt, drawn with the toolkit.
#include "ui/report_view.hpp"

#include <cstdlib>
#include <filesystem>

#include "au/au.hpp"
#include "care/diag.hpp"
#include "edit/live_cmd.hpp"
#include "model/model.hpp"
#include "ui/imgui_glue.hpp"

namespace ui {

namespace {

// "Report ID:", the id, and "Copy", which puts exactly the id on the clipboard.
void report_id_row(const report::Dialog& d, app::App& a, Toolkit& kit) {
    kit.align_to_frame();
    kit.label("Report ID:", nullptr);
    kit.same_line();
    kit.label(d.id, nullptr, true);
    kit.same_line();
    // the frame loop hands it to the system clipboard
    if (kit.small_button("Copy")) a.clipboard_out = d.id;
}

// The save-as prompt: the platform has no save panel of its own here, so
// the path is asked for in a field, proposed as the id's file in the home folder.
struct SaveAs {
    bool open = false;
    std::string path;
};
SaveAs g_save;

const gui::Rgba ERROR_RED{230, 120, 100, 255};

// The checkboxes of what goes into the report, each with what it means.
void include_boxes(report::Dialog& d, Toolkit& kit) {
    const struct {
        const char* label;
        bool report::Dialog::*value;
        const char* hover;
    } boxes[] = {
        {"Crash and hang logs", &report::Dialog::include_logs,
         "crash.log, the latest thread samples, and the system's crash reports for the app from the last 30 days"},
        {"This computer and the audio setup", &report::Dialog::include_system,
         "System version, processor, memory, audio output and sample rate"},
        {"The plug-ins in this project", &report::Dialog::include_plugins, "Their names, makers and versions"},
        {"The project file (no audio)", &report::Dialog::include_project,
         "The song's settings, notes and plug-in settings; recorded and imported audio is not sent"},
    };
    for (const auto& b : boxes) {
        kit.checkbox(b.label, d.*b.value);
        kit.item_hover(b.hover);
    }
}

// The footer: the id on the left, the send controls (or "Sending…") on the
// right; true when Cancel asks to close.
bool footer(report::Dialog& d, app::App& a, Toolkit& kit, const theme::Theme& t) {
    const gui::Rgba dim = theme::grey(t, 9);
    kit.label("ID " + d.id, &dim);
    kit.same_line();
    if (d.sending) {
        const std::string sending = "Sending\xE2\x80\xA6";
        kit.align_right(kit.text_width(sending));
        kit.label(sending, nullptr);
        return false;
    }
    kit.align_right(kit.buttons_width({"Send report", "Save report\xE2\x80\xA6", "Cancel"}));
    const bool can = d.can_send();
    const gui::Rgba accent = theme::accent(t);
    // only this click sends anything
    if (kit.button("Send report", can, &accent)) report::start_send(d, report_facts(a), report::endpoint(""));
    kit.same_line();
    if (kit.button("Save report\xE2\x80\xA6")) {
        g_save.open = true;
        const char* home = std::getenv("HOME");
        g_save.path = std::string(home ? home : ".") + "/" + d.id + ".json";
    }
    kit.item_hover("Saves it as a file, to send another way");
    kit.same_line();
    return kit.button("Cancel");
}

// The dialog's body; true when it asks to be closed.
bool dialog_form(report::Dialog& d, app::App& a, Toolkit& kit, const theme::Theme& t) {
    const gui::Rgba dim = theme::grey(t, 9);
    if (d.sent) {
        kit.label("Thank you. The report has been sent.", nullptr);
        report_id_row(d, a, kit);
        kit.text("Mention the ID if you write to us about it.", 0, &dim);
        kit.space(0);
        return kit.button("Close");
    }
    kit.label("Report a problem", nullptr);
    kit.separator(false);
    if (d.event) kit.text(event_line(d.event->kind));
    kit.text("What were you doing when it happened? Steps that make it happen again help the most.");
    // what was typed stays in the dialog and the report; it is never logged
    kit.text_box("what", d.what, 5, "For example: opened the plug-in window of a synth, then pressed play");
    // the group settings' name row has the same form
    kit.text_field("Your email (optional, if you'd like an answer):", d.email, 200);
    kit.space(0);
    kit.label("Include", nullptr);
    include_boxes(d, kit);
    kit.text("Your home folder's name is left out of everything sent.", 0, &dim);
    if (kit.small_button(d.preview ? "Hide what will be sent" : "Show what will be sent")) {
        if (d.preview) d.preview.reset();
        else report::show_preview(d, report_facts(a));
    }
    // editable, but rebuilt from the dialog every time it is shown
    if (d.preview) kit.text_pane("preview", *d.preview, 220, true);
    if (d.error) {
        kit.text("Could not send: " + *d.error, 0, &ERROR_RED);
        kit.text(std::string("Try again, or save the report and email it to ") + report::SUPPORT_EMAIL + ".", 0, &dim);
    }
    kit.space(0);
    return footer(d, a, kit, t);
}

void save_prompt(report::Dialog& d, app::App& a, Toolkit& kit) {
    if (!g_save.open) return;
    // the field's 420 points within the window's padding
    if (!kit.begin_modal("save-report", 436)) return;
    kit.text("Save the report as");
    kit.field("path", g_save.path, 420);
    bool done = false;
    if (kit.button("Save")) {
        const std::string err = report::save(d, report_facts(a), g_save.path);
        if (err.empty()) a.status = "Saved the report to " + g_save.path;
        else d.error = err;
        done = true;
    }
    kit.same_line();
    if (kit.button("Cancel")) done = true;
    if (done) g_save.open = false;
    kit.end_modal(done);
}

// The crash prompt's window: fixed at the centre, 380 points of body.
int crash_prompt(const report::Event& e, Toolkit& kit, const theme::Theme& t) {
    int answer = -1;
    if (kit.begin_notice("Something went wrong last time", 380)) {
        const gui::Rgba dim = theme::grey(t, 9);
        kit.text(crash_headline(e.kind));
        kit.text("A report tells us where it happened, so we can fix it. You choose what is included.", 0, &dim);
        kit.space(8);
        if (kit.button("Send a report\xE2\x80\xA6")) answer = 0;
        kit.same_line();
        if (kit.button("Not now")) answer = 1;
        kit.same_line();
        if (kit.button("Don't ask again")) answer = 2;
    }
    kit.end_window();
    return answer;
}

}  // namespace

std::optional<std::string> plugin_version(const report::PluginCode& c) {
    // The installed plug-ins are read once a run, on a thread of their own:
    // a report made before that read is done does not wait for it.
    if (!au::listed()) {
        au::list_in_background();
        return "not known yet (the installed plug-ins are still being read)";
    }
    for (bool instruments : {true, false})
        for (const au::Found& f : au::installed(instruments))
            if (f.type == c.code[0] && f.subtype == c.code[1] && f.manufacturer == c.code[2]) return f.version;
    return std::nullopt;
}

report::Facts report_facts(const app::App& a) {
    report::Facts f;
    if (const auto out = a.output_device_name()) f.audio_output = *out;
    else f.audio_output = "not running: " + a.output_error.value_or("");
    f.sample_rate = a.project.sample_rate;
    f.latency_frames = static_cast<std::int64_t>(a.shared->master_latency.load());
    f.tracks = a.project.tracks.size();
    f.live_mode = live::on();
    f.plugins = report::plugins(a.project, plugin_version);
    std::string text;
    if (model::write_project_json(a.project, text)) {
        const char* home = std::getenv("HOME");
        f.project_json = report::redact(text, home ? home : "");
    }
    return f;
}

std::string crash_headline(const std::string& kind) {
    return kind == "panic" ? "Tundrel Studio Pro closed unexpectedly the last time it ran."
                           : "Tundrel Studio Pro stopped responding the last time it ran.";
}

std::string event_line(const std::string& kind) {
    if (kind == "panic") return "The app crashed last time.";
    if (kind == "hang") return "The app stopped responding last time.";
    return "The app was running slowly last time.";
}

void report_start(app::App& a) {
    const bool demo = std::getenv("TDL_DEMO") != nullptr;
    // the newest crash not yet reported is offered (or marked seen unasked)
    if (auto e = report::offer(!a.settings.no_crash_prompt && !demo)) {
        std::lock_guard l(report::PROMPT.lock);
        report::PROMPT.value = std::move(*e);
    }
    if (const char* r = std::getenv("TDL_REPORT")) {
        std::string what = r;
        const bool send = what.rfind("send:", 0) == 0;
        if (send) what.erase(0, 5);
        std::optional<report::Event> newest;
        for (const auto& e : report::events(report::read_log(), diag::log_dir()))
            if (e.kind != "slow") newest = e;
        report::Dialog d = report::Dialog::make(newest);
        // a scripted picture needs the same id every day
        if (const char* id = std::getenv("TDL_REPORT_ID")) d.id = id;
        d.what = what;
        d.include_project = std::getenv("TDL_REPORT_PROJECT") != nullptr;
        {
            std::lock_guard l(report::DIALOG.lock);
            report::DIALOG.value = std::move(d);
        }
        // a scripted start never sends a report off this machine by itself
        if (send && report::local_address(report::endpoint(""))) report::AUTO_SEND = true;
    }
}

void crash_answer(int answer, const report::Event& event) {
    if (answer == 0) {
        report::Dialog d = report::Dialog::make(event);
        std::lock_guard l(report::DIALOG.lock);
        report::DIALOG.value = std::move(d);
    } else if (answer == 2) {
        report::DONT_ASK_AGAIN.store(true);
    }
    report::mark_seen();
}

bool report_windows(app::App& a, Toolkit& kit, const theme::Theme& t) {
    if (report::DONT_ASK_AGAIN.exchange(false)) a.settings.no_crash_prompt = true;
    {
        std::unique_lock l(report::PROMPT.lock);
        if (report::PROMPT.value) {
            const report::Event e = *report::PROMPT.value;
            l.unlock();
            const int answer = crash_prompt(e, kit, t);
            if (answer >= 0) {
                {
                    std::lock_guard again(report::PROMPT.lock);
                    report::PROMPT.value.reset();
                }
                crash_answer(answer, e);
            }
        }
    }
    std::lock_guard l(report::DIALOG.lock);
    if (!report::DIALOG.value) return false;
    report::Dialog& d = *report::DIALOG.value;
    if (report::AUTO_SEND.exchange(false) && !d.sending && d.can_send())
        report::start_send(d, report_facts(a), report::endpoint(""));
    const bool sending = report::poll(d);
    bool close = false;
    if (kit.begin_panel("report", 520)) {
        close = dialog_form(d, a, kit, t);
        save_prompt(d, a, kit);
    }
    kit.end_window();
    if (close) report::DIALOG.value.reset();
    return sending;
}

}  // namespace ui
