#pragma once
// Shared set-up of the question editor tests: the sample bank, the seams, and access to the window's controls.
#include "TestSupport.h"
#include "authoring/FrmTianJia.h"
#include "core/VdqMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace EditorTestKit {

inline const QString SamplePaper = QStringLiteral("单机用户202612010900");
inline QString sampleId(const char *tail)
{
    return QStringLiteral("单机用户20261201") + QString::fromLatin1(tail);
}

struct Bank {
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture fx;
    bool ready = false;
    Bank()
    {
        ready = fx.ok() && VdqMain::StartUp();
        VdqMain::CanFaBiaoHao.clear();
        doubles.prompter.clear();
    }
    QVariant value(const QString &sql, const QVariantList &values = {}) { return fx.value(sql, values); }
    QVariant column(const QString &id, const QString &column)
    {
        return fx.value(QStringLiteral("select \"%1\" from \"总题库\" where \"发表号\" = ?").arg(column), {id});
    }
    int questionCount() { return fx.value(QStringLiteral("select count(*) from \"总题库\"")).toInt(); }
};

template <typename T = QWidget> T *child(QWidget &w, const QString &name)
{
    T *c = w.findChild<T *>(name);
    if (!c)
        qWarning() << "no control" << name;
    return c;
}
inline QString field(FrmTianJia &w, int i)
{
    return w.field(i)->text();
}
inline bool shown(QWidget &w, const QString &name)
{
    return !child(w, name)->isHidden();
}
inline bool enabled(QWidget &w, const QString &name)
{
    return child(w, name)->isEnabled();
}
inline void click(QWidget &w, const QString &name)
{
    QTest::mouseClick(child(w, name), Qt::LeftButton);
}
// Chooses an item of a drop-down by its text, as the user would, and fires the choice.
inline bool choose(QWidget &w, const QString &combo, const QString &item)
{
    auto *c = child<QComboBox>(w, combo);
    const int i = c->findText(item);
    if (i < 0)
        return false;
    c->setCurrentIndex(i);
    emit c->activated(i);
    return true;
}
// Moves the editor to the row with the given ID through the jump box.
inline bool jumpTo(FrmTianJia &w, const QString &id)
{
    const int i = w.records().indexOfKey(id);
    if (i < 0)
        return false;
    w.findChild<QLineEdit *>(QStringLiteral("TextJiLu"))->setText(QString::number(i + 1));
    w.cmdRefresh_Click();
    return field(w, 5) == id;
}

} // namespace EditorTestKit
