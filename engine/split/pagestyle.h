#pragma once

// Which page is written beside an image's tiles.

namespace tessarine {

enum class PageStyle {
    // The table page: one line of HTML in the browsers' quirks mode, the tiles
    // at their own size (the window's page and tessarine-split's default).
    Table,
    // A page for today's web (tessarine-split --page html5): valid HTML5, one
    // text alternative for the picture, and scaled down whole on a narrow
    // screen without a seam between its tiles.
    Html5,
};

} // namespace tessarine
