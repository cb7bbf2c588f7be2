// The tablet web app's Tracks page: one head per track beside the lanes of its
// clips, with the playhead, the loop range and zoom.
#include "tablet/page_pieces.hpp"

namespace remote::pages {

Piece tracks() {
    static constexpr char style[] = "";
    static constexpr char body[] = R"TDLPAGE(<div class="page" id="p-tracks"></div>
)TDLPAGE";
    static constexpr char script[] = "";
    return {style, body, script};
}

}  // namespace remote::pages
