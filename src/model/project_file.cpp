#include "model/project_file.hpp"

#include "json/file.hpp"
#include "json/json.hpp"

namespace project_file {

std::string write_file_atomic(const std::string& path, std::string_view bytes) {
    return json::save_file(path, bytes).error;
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
    json::FileText f = json::read_file(path, json::project_file_cap);
    if (f.ok && !json::valid_utf8(f.text)) {
        f.ok = false;
        f.error = "File is not UTF-8 text";
    }
    if (!f.ok) {
        out.error = path + ": " + f.error;
        return out;
    }
    return load_text(f.text);
}

}  // namespace project_file
