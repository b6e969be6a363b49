#pragma once

class QWidget;

namespace VdqTouMingF {
// Lets what lies behind a control show through its background (a rich-text box over its window's colour or
// picture). Its text, frame and behaviour stay as they are.
void SetWindowTransparentStyle(QWidget *control);
}  // namespace VdqTouMingF
