#pragma once
#include "FrameXinXi.h"

#include <initializer_list>

// The report lines of a transfer window's frame, LabXinXi1 onwards, set in order from `texts`.
inline void setReportLines(FrameXinXi &frame, std::initializer_list<QString> texts)
{
    int n = 0;
    for (const QString &text : texts)
        frame.setText(QStringLiteral("LabXinXi") + QString::number(++n), text);
}
