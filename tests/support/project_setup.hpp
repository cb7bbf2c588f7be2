// The open project of an application as a test sets it up in place before
// the code under test runs: the session's project, writable, and the commit
// that makes such a set-up one undo step with a new plan. The program's
// front-ends read the project through `App::project` and change it only
// through the edit commands; this route is the tests' alone.
//
// GUI thread only, as the application is.
#pragma once

#include "app/app.hpp"
#include "model/model.hpp"

namespace setup {

inline model::Project& project(app::App& a) { return a.session.project; }
inline void commit(app::App& a) { a.session.commit(); }

}  // namespace setup
