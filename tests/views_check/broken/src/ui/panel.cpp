// A view that breaks the rule in every way the check knows.
void panel(app::App& a) {
    a.project.loop_on = !a.project.loop_on;
    a.project.tracks[0].ch.volume_db += 1.0f;
    auto& p = a.project;
    const auto& fine = a.project;
    a.project.add_bus();
    a.project.tracks.push_back({});
    // a.project.bpm = 90; in a comment is no write
    if (a.project.bpm == 90) a.commit();
}
