// A private JACK server with the dummy driver for the tests that play or
// take MIDI in real time through JACK.
// Thread rule: test thread only (the server runs as a process of its own).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <jack/jack.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

inline std::string find_jackd() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string p = (dir.empty() ? "." : dir) + "/jackd";
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return access("/usr/bin/jackd", X_OK) == 0 ? "/usr/bin/jackd" : "";
}

// A private jackd with the dummy driver, killed when the object goes (and
// by the kernel should this process die first). Its name is one of a few
// fixed ones, the first that no running server holds: jackd keeps a small
// registry of server names, and a name that comes back reclaims the entry
// that a server killed earlier left behind.
struct JackServer {
    pid_t pid = -1;
    std::string name;
    std::string log;
    std::string failures;

    bool start(const std::string& jackd) {
        // jackd 0.126 keeps its metadata store in the folder of the server
        // named "default" whatever its own name, and crashes when a client
        // leaves while that folder is missing; make sure it is there.
        const std::string dir = "/dev/shm/jack-" + std::to_string(getuid());
        mkdir(dir.c_str(), 0700);
        mkdir((dir + "/default").c_str(), 0700);
        for (int k = 0; k < 4; ++k) {
            name = "tdl-test-" + std::to_string(k);
            log = "/tmp/" + name + "-" + std::to_string(getpid()) + ".log";
            if (launch(jackd)) {
                setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
                setenv("JACK_NO_START_SERVER", "1", 1);
                return true;
            }
            failures += name + ":\n" + output() + "\n";
            unlink(log.c_str());
        }
        return false;
    }
    // Starts jackd under `name`; true once it has registered the name (it
    // goes on to load its driver), false when it ends first.
    bool launch(const std::string& jackd) {
        const pid_t parent = getpid();
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execl(jackd.c_str(), "jackd", "--no-realtime", "-t", "5000", "-n", name.c_str(), "-d", "dummy", "-r",
                  "48000", "-p", "256", static_cast<char*>(nullptr));
            _exit(127);
        }
        // "loading driver" says the name is ours; the server goes on to open
        // its socket and load the driver, and until the driver has set the
        // buffer size it cannot give a port a buffer. On a loaded machine a
        // test's first client gets there first, so wait until a client of
        // ours can join and register a MIDI and an audio port.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool named = false;
        while (std::chrono::steady_clock::now() < give_up) {
            if (!alive()) return false;
            if (!named) named = output().find("loading driver") != std::string::npos;
            if (named && takes_ports()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        return false;
    }
    // Quiet while asking: a server not up yet makes libjack complain.
    bool takes_ports() const {
        auto* const said = jack_error_callback;
        jack_set_error_function([](const char*) {});
        const bool ok = try_ports();
        jack_set_error_function(said);
        return ok;
    }
    bool try_ports() const {
        jack_status_t status{};
        jack_client_t* c = jack_client_open("tdl-test-probe", jack_options_t(JackNoStartServer | JackServerName),
                                            &status, name.c_str());
        if (!c) return false;
        jack_port_t* midi = jack_port_register(c, "probe-midi", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_port_t* audio = jack_port_register(c, "probe-audio", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        const bool ok = midi && audio && jack_get_buffer_size(c) > 0;
        jack_client_close(c);
        return ok;
    }
    bool alive() {
        if (pid <= 0) return false;
        if (waitpid(pid, nullptr, WNOHANG) == 0) return true;
        pid = -1;  // ended (and reaped)
        return false;
    }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    std::string output() const {
        std::ifstream f(log);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    ~JackServer() {
        stop();
        unlink(log.c_str());
        unsetenv("JACK_DEFAULT_SERVER");
        unsetenv("JACK_NO_START_SERVER");
    }
};
