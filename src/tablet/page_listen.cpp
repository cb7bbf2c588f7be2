// The tablet web app's LISTEN button: the studio's output streamed to the
// tablet and played through its own jitter buffer.
#include "tablet/page_pieces.hpp"

namespace remote::pages {

Piece listen() {
    static constexpr char style[] = "";
    static constexpr char body[] = "";
    static constexpr char script[] = "";
    return {style, body, script};
}

}  // namespace remote::pages
