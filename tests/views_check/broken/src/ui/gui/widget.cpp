// The GUI layer below the views is not held to their rule.
void widget(model::Project& project) { project.bpm = 1; }
