#pragma once

// The web page that puts an image's tiles back together: one line of HTML, a
// borderless table whose cells show the tiles in grid order.
//
//   <html><title>Image Split</title><body><table cellpadding=0 cellspacing=0
//   border=0><tr><td><img src='REF'/></td>...</tr><tr>...</table></body></html>
//
// (one line in the file, no final line break). The last row is not closed:
// its last cell is followed directly by the tail. A reference is the tile's
// path as built from the folder text; the characters & < > " ' in it are
// written as character references, so a folder or file name holding them
// cannot end the attribute. Every other character stays as it is.

#include <QString>
#include <QStringList>

#include <functional>

namespace tessarine {

namespace Page {
inline constexpr char Head[] =
    "<html><title>Image Split</title><body><table cellpadding=0 cellspacing=0 border=0>";
inline constexpr char RowStart[] = "<tr>";
inline constexpr char RowEnd[] = "</tr>";
inline constexpr char Tail[] = "</table></body></html>";
} // namespace Page

// & < > " ' as &amp; &lt; &gt; &quot; &#39;; everything else unchanged.
QString htmlEscaped(const QString &text);

// A tile's file name as a reference relative to the page: its UTF-8 bytes
// with every one but letters, digits and "-._~" written as %XX, so that a
// browser finds the file whatever the name holds ("#", "?", "%", ":",
// spaces, letters beyond ASCII) and whatever character set it takes the page
// to be in. "my photo_0001.png" -> "my%20photo_0001.png".
QString relativeReference(const QString &fileName);

// "<td><img src='" + escaped reference + "'/></td>".
QString pageCell(const QString &reference);

// Writes text as UTF-8 (no byte-order mark) to path, replacing any existing
// file whole. Lets pending events run first (when given). The text goes to a
// temporary file beside path that is then moved over it, so a failed write
// leaves an earlier page intact. Throws Failure when the file cannot be
// written.
void WriteTextFile(const QString &path, const QString &text,
                   const std::function<void()> &processEvents = {});

} // namespace tessarine
