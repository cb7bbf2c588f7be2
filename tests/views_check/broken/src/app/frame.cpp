// The application's frame committing a change of its own.
void frame(app::App& a) {
    a.project.bpm = 90;
    a.commit();
}

// A step that takes the session's project to write it.
void scene(app::App& a) {
    model::Project& p = a.session.project;
    p.bpm = 100;
}
