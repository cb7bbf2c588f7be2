#include "model/project_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace project_file {

namespace {
std::string sys_error(int e) { return std::strerror(e); }
}  // namespace

std::string write_file_atomic(const std::string& path, std::string_view bytes) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return sys_error(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return sys_error(e);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        return sys_error(e);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        return sys_error(e);
    }
    return {};
}

std::string save(const model::Project& p, const std::string& path) {
    std::string text;
    text.reserve(128);
    std::string err;
    if (!model::write_project_json_pretty(p, text, &err)) return err;
    return write_file_atomic(path, text);
}

Loaded load_text(std::string_view text) {
    Loaded out;
    auto r = model::parse_project(text);
    if (!r) {
        out.error = "Not a readable project: " + r.error;
        return out;
    }
    if (r.project->version > 1) {
        out.error = "This project was made by a newer version";
        return out;
    }
    out.project = std::move(r.project);
    return out;
}

Loaded load(const std::string& path) {
    Loaded out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        out.error = path + ": " + sys_error(errno);
        return out;
    }
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool bad = std::ferror(f) != 0;
    const int e = errno;
    std::fclose(f);
    if (bad) {
        out.error = path + ": " + sys_error(e);
        return out;
    }
    return load_text(text);
}

}  // namespace project_file
