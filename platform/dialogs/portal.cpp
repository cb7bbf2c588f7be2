/*
 * Asks the desktop's file chooser for paths without holding up the caller. Each `Ask` that finds a
 * session bus starts a detached thread, which makes a blocking D-Bus call, runs a private main
 * loop until the response signal comes, and stores the `Answer` in a block that `poll` reads under
 * a mutex. The signal is subscribed to before the call goes out, and the loop and context are torn
 * down on that same thread.
 */
#include "platform/dialogs/portal.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace platform::dialogs {

// Held by both the `Ask` and its thread, so the thread can still store its answer after the `Ask`
// is gone.
struct Ask::Shared {
    mutable std::mutex lock;
    Answer answer;
    void set(Answer a) {
        std::lock_guard g(lock);
        answer = std::move(a);
    }
};

namespace {

std::atomic<unsigned> next_token{1};

GVariant* filters_variant(const std::vector<Filter>& filters) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa(us))"));
    for (const auto& f : filters) {
        GVariantBuilder pats;
        g_variant_builder_init(&pats, G_VARIANT_TYPE("a(us)"));
        for (const auto& p : f.patterns) g_variant_builder_add(&pats, "(us)", 0u, p.c_str());
        g_variant_builder_add(&list, "(s@a(us))", f.name.c_str(), g_variant_builder_end(&pats));
    }
    return g_variant_builder_end(&list);
}

struct Wait {
    GMainLoop* loop = nullptr;
    Answer answer;
    bool done = false;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer data) {
    auto* w = static_cast<Wait*>(data);
    guint32 code = 2;
    GVariant* results = nullptr;
    g_variant_get(params, "(u@a{sv})", &code, &results);
    if (code == 0) {
        w->answer.status = Answer::Status::Chosen;
        const gchar** uris = nullptr;
        // The `^a&s` format allocates only the array; the strings still belong to `results`, which
        // must therefore outlive the loop.
        if (results && g_variant_lookup(results, "uris", "^a&s", &uris)) {
            for (const gchar** u = uris; u && *u; ++u)
                if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
                    w->answer.paths.emplace_back(path);
                    g_free(path);
                }
            g_free(uris);
        }
        if (w->answer.paths.empty()) w->answer.status = Answer::Status::Cancelled;
    } else {
        w->answer.status = Answer::Status::Cancelled;
    }
    if (results) g_variant_unref(results);
    w->done = true;
    g_main_loop_quit(w->loop);
}

Answer run(const Request& r) {
    Answer fail;
    fail.status = Answer::Status::Unavailable;
    GMainContext* ctx = g_main_context_new();
    // Signal callbacks go to the context that is the thread's default when subscribing, so this
    // must come before the subscription, or `wait.loop` would never see the answer.
    g_main_context_push_thread_default(ctx);
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    auto finish = [&](Answer a) {
        if (err) g_error_free(err);
        if (bus) g_object_unref(bus);
        g_main_context_pop_thread_default(ctx);
        g_main_context_unref(ctx);
        return a;
    };
    if (!bus) {
        fail.error = err ? err->message : "no session bus";
        return finish(fail);
    }
    // the request's object path is known before the call, so that no answer is missed
    std::string sender = g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) + 1 : "";
    for (char& c : sender)
        if (c == '.') c = '_';
    // With the unique name `:1.42`, process 900 and number 1, the sender becomes `1_42`, the token
    // `tdl900_1`, and the path ends in `/1_42/tdl900_1`.
    const std::string token = "tdl" + std::to_string(::getpid()) + "_" + std::to_string(next_token++);
    const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    Wait wait;
    wait.loop = g_main_loop_new(ctx, FALSE);
    const guint sub = g_dbus_connection_signal_subscribe(bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request",
                                                         "Response", handle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                         on_response, &wait, nullptr);
    GVariantBuilder opts;
    g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&opts, "{sv}", "modal", g_variant_new_boolean(TRUE));
    if (r.kind == Request::Kind::Open) g_variant_builder_add(&opts, "{sv}", "multiple", g_variant_new_boolean(r.multiple));
    if (r.kind == Request::Kind::Folder) g_variant_builder_add(&opts, "{sv}", "directory", g_variant_new_boolean(TRUE));
    if (!r.filters.empty() && r.kind != Request::Kind::Folder)
        g_variant_builder_add(&opts, "{sv}", "filters", filters_variant(r.filters));
    if (!r.folder.empty())
        g_variant_builder_add(&opts, "{sv}", "current_folder", g_variant_new_bytestring(r.folder.c_str()));
    if (r.kind == Request::Kind::Save && !r.name.empty())
        g_variant_builder_add(&opts, "{sv}", "current_name", g_variant_new_string(r.name.c_str()));
    const char* method = r.kind == Request::Kind::Save ? "SaveFile" : "OpenFile";
    // The limit of 3000 ms covers only the portal's reply with a request handle; the time the user
    // takes is spent in the loop below.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.FileChooser", method,
        g_variant_new("(ss@a{sv})", "", r.title.c_str(), g_variant_builder_end(&opts)), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &err);
    Answer out;
    if (!reply) {
        fail.error = err ? err->message : "the file chooser portal did not answer";
        out = fail;
    } else {
        g_variant_unref(reply);
        // the desktop answers once the user has chosen or cancelled
        if (!wait.done) g_main_loop_run(wait.loop);
        out = wait.answer;
    }
    // The subscription holds the address of `wait`, a local, so it ends before this function
    // returns.
    g_dbus_connection_signal_unsubscribe(bus, sub);
    g_main_loop_unref(wait.loop);
    return finish(out);
}

}  // namespace

bool session_bus_present() {
    // A variable that is set but empty means no bus, and the socket is then not looked for.
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS")) return *a != '\0';
    std::error_code ec;
    return std::filesystem::exists("/run/user/" + std::to_string(::getuid()) + "/bus", ec);
}

Ask::Ask(const Request& r) : shared_(std::make_shared<Shared>()) {
    if (!session_bus_present()) {
        shared_->set({Answer::Status::Unavailable, {}, "no session bus"});
        return;
    }
    try {
        // The thread gets its own copies of the pointer and the request, since the caller's
        // request may be gone before `run` reads it.
        std::thread([s = shared_, r] { s->set(run(r)); }).detach();
    } catch (const std::system_error& e) {
        // A thread that cannot be started is reported through `poll`, just like a missing bus.
        shared_->set({Answer::Status::Unavailable, {}, e.what()});
    }
}

Ask::~Ask() = default;

Answer Ask::poll() const {
    std::lock_guard g(shared_->lock);
    return shared_->answer;
}

}  // namespace platform::dialogs
