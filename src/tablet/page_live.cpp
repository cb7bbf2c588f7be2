// The tablet web app's Live page: the current patch with its neighbours, quick
// sounds, the set list chooser and one tile per patch.
#include "tablet/page_pieces.hpp"

namespace remote::pages {

Piece live() {
    static constexpr char style[] = "";
    static constexpr char body[] = R"TDLPAGE(<div class="page" id="p-live"></div>
)TDLPAGE";
    static constexpr char script[] = "";
    return {style, body, script};
}

}  // namespace remote::pages
