// A tablet message that sets a fader itself.
void vol(app::App& a, const model::Node& n, float v) {
    if (model::Channel* ch = a.project.channel_mut(n)) ch->volume_db = v;
    a.project.track(7)->arm = true;
}
