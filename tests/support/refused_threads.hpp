// Starting a machine while the system refuses every new thread: for the
// start, the process's default thread attributes ask for a stack beyond the
// address space, and they are put back however the start ends (a throw of
// any kind included), so no later test of the program inherits them.
// Called on the test's thread while no other thread of the test starts one.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <string>
#include <system_error>

namespace testenv {

// What the start threw as a system error: its text and its code (both
// empty where it threw none).
struct Refusal {
    std::string what;
    std::error_code code;
};

template <typename Start>
Refusal start_with_threads_refused(Start start) {
    Refusal r;
    pthread_attr_t before, huge;
    if (pthread_getattr_default_np(&before) != 0) {
        ADD_FAILURE() << "no default thread attributes";
        return r;
    }
    if (pthread_attr_init(&huge) != 0) {
        pthread_attr_destroy(&before);
        ADD_FAILURE() << "no thread attributes to change";
        return r;
    }
    struct Restore {
        pthread_attr_t& before;
        pthread_attr_t& huge;
        ~Restore() {
            EXPECT_EQ(pthread_setattr_default_np(&before), 0) << "the default thread attributes are put back";
            pthread_attr_destroy(&huge);
            pthread_attr_destroy(&before);
        }
    } restore{before, huge};
    if (pthread_attr_setstacksize(&huge, std::size_t(1) << 50) != 0 || pthread_setattr_default_np(&huge) != 0) {
        ADD_FAILURE() << "the huge stack is not the default";
        return r;
    }
    try {
        start();
    } catch (const std::system_error& e) {
        r.what = e.what();
        r.code = e.code();
    }
    return r;
}

}  // namespace testenv
