#include "VdqTouMingF.h"

#include <QAbstractScrollArea>
#include <QPalette>
#include <QWidget>

namespace VdqTouMingF {

void SetWindowTransparentStyle(QWidget *control)
{
    if (!control)
        return;
    // A scrolling box (a rich-text box) paints its background on its viewport.
    QWidget *surface = control;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(control))
        surface = area->viewport();
    for (QWidget *w : {control, surface}) {
        w->setAutoFillBackground(false);
        QPalette p = w->palette();
        p.setBrush(QPalette::Base, Qt::transparent);
        p.setBrush(QPalette::Window, Qt::transparent);
        w->setPalette(p);
    }
}

}  // namespace VdqTouMingF
