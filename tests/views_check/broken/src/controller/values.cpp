// A controller knob that switches the click itself.
void click(app::App& a) {
    a.project.metronome = !a.project.metronome;
    const auto* fine = a.project.channel(model::NodeMaster{});
}
