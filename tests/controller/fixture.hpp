// A headless application with the controller state fresh, the link record
// owned without a link thread (the tests hand it the controller's messages),
// and a clock the tests step themselves. Used on the test's thread only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/app.hpp"
#include "controller/controller.hpp"
#include "fx/glimmerloom/params.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/ferrovox/params.hpp"
#include "null_app.hpp"
#include "wmc/link.hpp"
#include "support/project_setup.hpp"
#include "support/env_var.hpp"

namespace ctltest {

inline double& clock_now() {
    static double t = 1000.0;
    return t;
}
inline double test_clock() { return clock_now(); }

struct Fixture : ::testing::Test {
    std::optional<testenv::Scoped> no_controller;
    std::unique_ptr<nullapp::Scope> scope;
    std::unique_ptr<app::App> app;
    wmc::LinkState* link = nullptr;

    void SetUp() override {
        no_controller.emplace("TDL_NO_CONTROLLER", "1");  // no link thread: the tests are the controller
        scope = std::make_unique<nullapp::Scope>(std::string("ctl-") +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        app = std::make_unique<app::App>(scope->quiet());
        app->session.replace_project(model::Project::empty(48000));
        wmc::reset_surf();
        clock_now() = 1000.0;
        wmc::set_clock(&test_clock);
        link = &wmc::link();
        link->enabled = true;
        link->owned = true;
        link->take_inbox();
        for (auto& p : link->positions) p = -1;
        std::lock_guard l(link->frames_lock);
        std::fill(link->frames.begin(), link->frames.end(), std::uint8_t(0));
    }
    void TearDown() override {
        wmc::set_clock(nullptr);
        wmc::reset_surf();
        app.reset();
        scope.reset();
    }
    app::App& a() { return *app; }
    void advance(double s) { clock_now() += s; }
    // Plays control changes into the link as the controller would, then runs a frame.
    void cc(std::uint8_t number, std::uint8_t value) {
        const std::uint8_t m[3] = {0xBE, number, value};
        link->receive(m, 3);
    }
    void frame() { wmc::tick(*app, nullptr); }
    void press(std::uint8_t number) {
        cc(number, 127);
        cc(number, 0);
        frame();
    }
    // A track of each kind, a bus, sends and inserts.
    std::uint64_t add_track(const std::string& name, std::size_t sends = 0) {
        auto& p = setup::project(a());
        const auto id = p.add_track();
        p.track(id)->name = name;
        for (std::size_t s = 0; s < sends; ++s) p.track(id)->ch.sends.push_back(model::SendSlot{});
        return id;
    }
};

}  // namespace ctltest
