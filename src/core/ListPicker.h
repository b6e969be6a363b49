#pragma once
#include "ClassList.h"

#include <QString>

class QComboBox;
class QLineEdit;

// Picking a code from one of the five classification lists through a drop-down of its names.
namespace ListPicker {

// List 1..5: 位置, 阶段, 类别, 性质, 难度 (the order of the windows' drop-downs).
const ClassList &list(int n);

// The drop-down holds the list's names, after `first` where one is given.
void fill(QComboBox *box, const ClassList &list, const QString *first = nullptr);

// The name shown for a stored code, and the code of a picked name; empty text where the list has none.
QString nameOf(const ClassList &list, const QString &code);
QString codeOf(const ClassList &list, const QString &name);

// A picked name: shown in `shown`, its code (or empty text) written to `code`.
void pick(const ClassList &list, const QString &name, QLineEdit *shown, QLineEdit *code);

} // namespace ListPicker
