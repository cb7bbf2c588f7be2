// The application's own members committing a change bare, as a member
// calls its class's own commit: each is named. A declaration of a commit is
// no call, nor is a commit of another name.
struct App {
    void commit();
    std::string commit() const;
    void autocommit();
};

void App::land_bounce(std::size_t bounced) {
    if (bounced > 0) commit();
}

void App::land_freeze(bool frozen) {
    if (!frozen) return;
    commit();
}

void App::land_pass(bool recorded) {
    if (!recorded) replan = true;
    else commit();
}

void App::tidy() { autocommit(); }
