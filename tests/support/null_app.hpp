// An application on the stepped null audio device, with HOME and the data
// folder in a fresh temporary folder: the app, keys and recording tests.
// Made and used on the test's thread only.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "care/autosave.hpp"
#include "platform/audio/null.hpp"
#include "support/env.hpp"

namespace nullapp {

struct Scope {
    std::shared_ptr<platform::audio::NullHost> host =
        std::make_shared<platform::audio::NullHost>(platform::audio::NullHost::Mode::Stepped);
    std::filesystem::path dir;
    std::optional<testenv::Scoped> home, data_home;
    // A folder of its own each time, so a test run again in one process
    // meets no list cached from the run before.
    explicit Scope(const std::string& tag = "app") {
        static std::atomic<unsigned> count{0};
        dir = std::filesystem::temp_directory_path() /
              ("tdl-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        audio::set_host(host);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        home.emplace("HOME", dir.string());
        data_home.emplace("XDG_DATA_HOME", (dir / "data").string());
    }
    ~Scope() {
        audio::set_host(nullptr);
        // An autosave copy may still be on its way into the folder.
        autosave::wait_idle();
        data_home.reset();
        home.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    app::App::Options options() const {
        app::App::Options o;
        o.connect_midi = false;
        return o;
    }
    // No audio started and no start screen: the start-screen and template tests.
    app::App::Options quiet() const {
        app::App::Options o = options();
        o.start_audio = false;
        o.start_screen = false;
        return o;
    }
};

// Root mean square of interleaved samples.
inline double rms(const std::vector<float>& v) {
    double s = 0;
    for (float x : v) s += double(x) * x;
    return v.empty() ? 0 : std::sqrt(s / double(v.size()));
}

}  // namespace nullapp
