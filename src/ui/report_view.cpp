// The problem-report dialog and the crash prompt, drawn with the toolkit.
#include "ui/report_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "care/diag.hpp"
#include "model/model.hpp"
#include "ui/imgui_glue.hpp"

namespace ui {

namespace {

ImVec4 im4(gui::Rgba c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

void hover(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

void coloured(const std::string& s, gui::Rgba c, bool wrap = true) {
    ImGui::PushStyleColor(ImGuiCol_Text, im4(c));
    if (wrap) ImGui::TextWrapped("%s", s.c_str());
    else ImGui::TextUnformatted(s.c_str());
    ImGui::PopStyleColor();
}

// A labelled one-line field 200 points wide (the e-mail row; the group
// settings' name row has the same form).
void field_row(const char* label, std::string& value) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200);
    ImGui::InputText((std::string("##") + label).c_str(), value.data(), value.capacity() + 1,
                     ImGuiInputTextFlags_CallbackResize, grow_string, &value);
}

// "Report ID:", the id, and "Copy", which puts exactly the id on the clipboard.
void report_id_row(const report::Dialog& d, app::App& a) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Report ID:");
    ImGui::SameLine();
    ImGui::TextUnformatted(d.id.c_str());
    ImGui::SameLine();
    // the frame loop hands it to the system clipboard
    if (ImGui::SmallButton("Copy")) a.clipboard_out = d.id;
}

// The preview: editable, but rebuilt from the dialog every time it is shown.
void preview_text(std::string& text) {
    ImGui::BeginChild("preview", ImVec2(0, 220), true);
    ImGui::InputTextMultiline("##preview", text.data(), text.capacity() + 1,
                              ImVec2(-1, ImGui::GetTextLineHeight() * float(std::count(text.begin(), text.end(), '\n') + 2)),
                              ImGuiInputTextFlags_CallbackResize, grow_string, &text);
    ImGui::EndChild();
}

// The save-as prompt: the platform has no save panel of its own here, so
// the path is asked for in a field, proposed as the id's file in the home folder.
struct SaveAs {
    bool open = false;
    std::string path;
};
SaveAs g_save;

const gui::Rgba ERROR_RED{230, 120, 100, 255};

// The dialog's body; true when it asks to be closed.
bool dialog_form(report::Dialog& d, app::App& a, const theme::Theme& t) {
    bool close = false;
    const gui::Rgba dim = theme::grey(t, 9);
    if (d.sent) {
        ImGui::TextUnformatted("Thank you. The report has been sent.");
        report_id_row(d, a);
        coloured("Mention the ID if you write to us about it.", dim);
        ImGui::Spacing();
        if (ImGui::Button("Close")) close = true;
        return close;
    }
    ImGui::TextUnformatted("Report a problem");
    ImGui::Separator();
    if (d.event) ImGui::TextWrapped("%s", event_line(d.event->kind).c_str());
    ImGui::TextWrapped("What were you doing when it happened? Steps that make it happen again help the most.");
    // what was typed stays in the dialog and the report; it is never logged
    ImGui::InputTextMultiline("##what", d.what.data(), d.what.capacity() + 1,
                              ImVec2(-1, ImGui::GetTextLineHeightWithSpacing() * 5), ImGuiInputTextFlags_CallbackResize,
                              grow_string, &d.what);
    if (d.what.empty()) {
        const ImVec2 at = ImGui::GetItemRectMin();
        ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 6, at.y + 4), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                                            "For example: opened the plug-in window of a synth, then pressed play");
    }
    field_row("Your email (optional, if you'd like an answer):", d.email);
    ImGui::Spacing();
    ImGui::TextUnformatted("Include");
    ImGui::Checkbox("Crash and hang logs", &d.include_logs);
    hover("crash.log, the latest thread samples, and the system's crash reports for the app from the last 30 days");
    ImGui::Checkbox("This computer and the audio setup", &d.include_system);
    hover("System version, processor, memory, audio output and sample rate");
    ImGui::Checkbox("The plug-ins in this project", &d.include_plugins);
    hover("Their names, makers and versions");
    ImGui::Checkbox("The project file (no audio)", &d.include_project);
    hover("The song's settings, notes and plug-in settings; recorded and imported audio is not sent");
    coloured("Your home folder's name is left out of everything sent.", dim);
    if (ImGui::SmallButton(d.preview ? "Hide what will be sent" : "Show what will be sent")) {
        if (d.preview) d.preview.reset();
        else report::show_preview(d, report_facts(a));
    }
    if (d.preview) preview_text(*d.preview);
    if (d.error) {
        coloured("Could not send: " + *d.error, ERROR_RED);
        coloured(std::string("Try again, or save the report and email it to ") + report::SUPPORT_EMAIL + ".", dim);
    }
    ImGui::Spacing();
    // the footer: the id on the left, the send controls on the right
    coloured("ID " + d.id, dim, false);
    ImGui::SameLine();
    if (d.sending) {
        const float w = ImGui::CalcTextSize("Sending\xE2\x80\xA6").x;
        ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - w);
        ImGui::TextUnformatted("Sending\xE2\x80\xA6");
        return close;
    }
    const ImGuiStyle& st = ImGui::GetStyle();
    const float w = ImGui::CalcTextSize("Send report").x + ImGui::CalcTextSize("Save report\xE2\x80\xA6").x +
                    ImGui::CalcTextSize("Cancel").x + 6 * st.FramePadding.x + 2 * st.ItemSpacing.x;
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - w);
    const bool can = d.can_send();
    if (!can) ImGui::BeginDisabled();
    ImGui::PushStyleColor(ImGuiCol_Text, im4(theme::accent(t)));
    const bool send = ImGui::Button("Send report");
    ImGui::PopStyleColor();
    if (!can) ImGui::EndDisabled();
    // only this click sends anything
    if (send && can) report::start_send(d, report_facts(a), report::endpoint(""));
    ImGui::SameLine();
    if (ImGui::Button("Save report\xE2\x80\xA6")) {
        g_save.open = true;
        const char* home = std::getenv("HOME");
        g_save.path = std::string(home ? home : ".") + "/" + d.id + ".json";
    }
    hover("Saves it as a file, to send another way");
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) close = true;
    return close;
}

void save_prompt(report::Dialog& d, app::App& a) {
    if (!g_save.open) return;
    ImGui::OpenPopup("save-report");
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("save-report", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Save the report as");
        ImGui::SetNextItemWidth(420);
        ImGui::InputText("##path", g_save.path.data(), g_save.path.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                         grow_string, &g_save.path);
        bool done = false;
        if (ImGui::Button("Save")) {
            const std::string err = report::save(d, report_facts(a), g_save.path);
            if (err.empty()) a.status = "Saved the report to " + g_save.path;
            else d.error = err;
            done = true;
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) done = true;
        if (done) {
            g_save.open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

// The crash prompt's window: fixed at the centre, 380 points of body.
int crash_prompt(const report::Event& e, const theme::Theme& t) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowContentSize(ImVec2(380, 0));
    int answer = -1;
    if (ImGui::Begin("Something went wrong last time", nullptr,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 380);
        ImGui::TextUnformatted(crash_headline(e.kind).c_str());
        ImGui::PushStyleColor(ImGuiCol_Text, im4(theme::grey(t, 9)));
        ImGui::TextUnformatted("A report tells us where it happened, so we can fix it. You choose what is included.");
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0, 8));
        if (ImGui::Button("Send a report\xE2\x80\xA6")) answer = 0;
        ImGui::SameLine();
        if (ImGui::Button("Not now")) answer = 1;
        ImGui::SameLine();
        if (ImGui::Button("Don't ask again")) answer = 2;
    }
    ImGui::End();
    return answer;
}

}  // namespace

report::Facts report_facts(const app::App& a) {
    report::Facts f;
    if (const auto out = a.output_device_name()) f.audio_output = *out;
    else f.audio_output = "not running: " + a.output_error.value_or("");
    f.sample_rate = a.project.sample_rate;
    f.latency_frames = static_cast<std::int64_t>(a.shared->master_latency.load());
    f.tracks = a.project.tracks.size();
    f.live_mode = a.live_mode;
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
        return;
    }
    if (auto e = report::offer(!a.settings.no_crash_prompt && !demo)) {
        std::lock_guard l(report::PROMPT.lock);
        report::PROMPT.value = std::move(*e);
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
    (void)kit;  // the windows are the toolkit's own
    if (report::DONT_ASK_AGAIN.exchange(false)) a.settings.no_crash_prompt = true;
    {
        std::unique_lock l(report::PROMPT.lock);
        if (report::PROMPT.value) {
            const report::Event e = *report::PROMPT.value;
            l.unlock();
            const int answer = crash_prompt(e, t);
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
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Always);
    bool open = true;
    bool close = false;
    if (ImGui::Begin("Report a problem###report", &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar)) {
        close = dialog_form(d, a, t);
        save_prompt(d, a);
    }
    ImGui::End();
    if (close || !open) report::DIALOG.value.reset();
    return sending;
}

}  // namespace ui
