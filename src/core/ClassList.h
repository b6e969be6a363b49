#pragma once
#include <QStringList>

// One classification list in memory: parallel arrays of ID, name and parent link, in ascending 排序.
struct ClassList {
    QStringList ID, Name, Fu;
    int count() const { return int(ID.size()); }
    void resize(int n)
    {
        ID = QStringList(n, QString());
        Name = ID;
        Fu = ID;
    }
};
