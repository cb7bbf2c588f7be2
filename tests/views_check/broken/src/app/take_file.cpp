// A recording written through a staged file, whose commit moves the file
// into place and is no project commit; then a project commit in the same
// file, through a name that is not the staged file's.
std::string write_take(const std::string& path, std::string& error) {
    auto staged = json::StagedFile::begin(path, error);
    if (!staged) return error;
    return staged->commit();
}

std::string finish(json::StagedFile& out) { return out.commit(); }

void land(app::App& a) { a.session.commit(); }
