// The application's frame committing a change of its own.
void frame(app::App& a) {
    a.project.bpm = 90;
    a.commit();
}
