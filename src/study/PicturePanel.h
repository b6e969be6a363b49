#pragma once
#include <QRect>
#include <QString>

// The geometry and zoom steps of the question windows' picture hosts, in twips.
namespace PicturePanel {

// The whole window: where a clicked picture goes.
QRect fullArea(); // left 0, top -240, width 15300, height 11475

// A host counts as enlarged when it is visible and at least as high as the full area.
bool isEnlarged(bool visible, int heightTwips);

// The next zoom level after the given one: 0 (or 10, or anything else) -> 2 -> 5 -> 7 -> 10, with the caption
// of the zoom button that goes with it.
struct ZoomStep {
    int level;
    QString caption;
};
ZoomStep nextZoom(int level);

// The host's rectangle at a zoom level: the full area grown around its centre.
QRect zoomedRect(int level);

// Tool tips of a host.
QString tipInLayout(); // in its layout rectangle
QString tipZoomed();   // zoomed
QString captionNotZoomed();

// The temporary file of picture 1 or 2 of a question whose type text is given: the temporary base name,
// "." and the last three characters of the type. Empty when those characters are not a picture type that
// may name a file.
QString tempFileName(const QString &tempBase, const QString &typeText);

} // namespace PicturePanel
