/*
 * Helpers that convert between a classification list's names and codes and put them into widgets.
 * Lookups go through VdqLieBiao5ID, and pick calls codeOf so that the shown name and its stored
 * code are written together.
 */
#include "ListPicker.h"
#include "VdqLieBiao5ID.h"

#include <QComboBox>
#include <QLineEdit>

namespace ListPicker {

const ClassList &list(int n)
{
    using namespace VdqLieBiao5ID;
    const ClassList *lists[] = {&WeiZhi, &JieDuan, &LeiBie, &XingZhi, &NanDu};
    // n counts from 1, so list(1) is WeiZhi and list(5) is NanDu.
    return *lists[n - 1];
}

void fill(QComboBox *box, const ClassList &list, const QString *first)
{
    box->clear();
    if (first)
        box->addItem(*first);
    box->addItems(list.Name);
}

QString nameOf(const ClassList &list, const QString &code)
{
    return VdqLieBiao5ID::nameOf(list, code);
}

QString codeOf(const ClassList &list, const QString &name)
{
    const int i = VdqLieBiao5ID::findName(list, name);
    return i >= 0 ? list.ID[i] : QString();
}

void pick(const ClassList &list, const QString &name, QLineEdit *shown, QLineEdit *code)
{
    shown->setText(name);
    code->setText(codeOf(list, name));
}

} // namespace ListPicker
