#pragma once
#include <QLineEdit>

// A box for a password or access code: every typed character shows as "*" (Qt's own mask is "●").
inline void maskWithStars(QLineEdit *box)
{
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}
