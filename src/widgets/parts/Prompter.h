#pragma once
#include <QString>
#include <QVector>

class QWidget;

// Message boxes go through this seam so that windows can be driven headless.
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class PromptIcon { None, Information, Question, Warning, Critical };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct PromptRequest {
    QString text;
    QString title;  // empty: the program's title "Xelorin"
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    PromptAnswer defaultButton = PromptAnswer::Ok;  // for YesNo boxes usually Yes
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual PromptAnswer prompt(QWidget *parent, const PromptRequest &request) = 0;

    // An OK box; title empty = the program's title.
    void inform(QWidget *parent, const QString &text, const QString &title = QString(),
                PromptIcon icon = PromptIcon::None);
    // A Yes/No box; true for Yes.
    bool ask(QWidget *parent, const QString &text, const QString &title = QString(),
             PromptAnswer defaultButton = PromptAnswer::Yes, PromptIcon icon = PromptIcon::Question);
};

// The real message boxes.
class MessageBoxPrompter : public Prompter {
public:
    PromptAnswer prompt(QWidget *parent, const PromptRequest &request) override;
};

// Test double: records every box and answers from a script (default: the box's default button).
class ScriptedPrompter : public Prompter {
public:
    PromptAnswer prompt(QWidget *parent, const PromptRequest &request) override;
    QVector<PromptRequest> shown;
    QVector<PromptAnswer> answers;  // consumed front to back
    void clear() { shown.clear(); answers.clear(); }
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
};

QString programTitle();  // "Xelorin"
