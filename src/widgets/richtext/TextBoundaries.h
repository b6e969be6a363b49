#pragma once
#include <QStringView>
#include <QTextBoundaryFinder>
#include <functional>

// Boundaries of a text as QTextBoundaryFinder finds them, looked for in windows of bounded length.
//
// Qt's finder breaks Thai at the words of a dictionary (libthai), in time faster than linear in the length of a run
// without blanks: a run of 262,144 characters took about a second, for any kind of boundary. Here each window begins
// at a boundary found before it (where the rules start again as at a text's start), or, inside a stretch of more
// than Window - 2 * Context characters without one, Context characters before what it decides; it decides all but
// its last Context characters. So the cost is linear, and a boundary can differ from the whole text's only where
// the context reaches further back (a dictionary word across a window's start, a stretch that long).
namespace TextBoundaries {

constexpr qsizetype Window = 4096;
constexpr qsizetype Context = 256;

// Calls `found` with each boundary after the start, in order; the text's end is the last.
void forEach(QTextBoundaryFinder::BoundaryType type, QStringView text, const std::function<void(qsizetype)> &found);

} // namespace TextBoundaries
