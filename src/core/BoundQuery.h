#pragma once
#include <QString>
#include <QVariantList>

// A statement of the local database together with the values of its "?" placeholders.
struct BoundQuery {
    QString sql;
    QVariantList values;
    bool isEmpty() const { return sql.isEmpty(); }
};
