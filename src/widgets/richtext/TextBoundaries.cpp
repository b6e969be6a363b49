/*
 * Feeds QTextBoundaryFinder one window at a time and reports each boundary once, in increasing
 * order.
 */
#include "widgets/richtext/TextBoundaries.h"

#include <algorithm>

namespace TextBoundaries {

void forEach(QTextBoundaryFinder::BoundaryType type, QStringView text, const std::function<void(qsizetype)> &found)
{
    const qsizetype n = text.size();
    qsizetype last = 0;    // the last boundary found
    qsizetype decided = 0; // boundaries up to here are found
    while (decided < n) {
        // Example with no boundary in sight: after deciding up to 3840, the next window runs from
        // 3584 to 7680 and decides up to 7424.
        const qsizetype start = last >= decided - Context ? last : decided - Context;
        const qsizetype end = std::min(n, start + Window);
        const qsizetype upTo = end == n ? n : end - Context;
        QTextBoundaryFinder finder(type, text.data() + start, end - start);
        for (qsizetype at = finder.toNextBoundary(); at >= 0 && start + at <= upTo; at = finder.toNextBoundary()) {
            // Boundaries in the overlap were already reported by the previous window, so they are
            // skipped here.
            if (start + at <= decided)
                continue;
            last = start + at;
            found(last);
        }
        decided = upTo;
    }
}

} // namespace TextBoundaries
