/*
 * Maps prompt requests onto QMessageBox for real use and onto a recorded script for tests. inform
 * and ask build a request and pass it to the virtual prompt, so both prompter kinds serve them. An
 * empty title becomes the program's title in either kind. Answers come back through fromStandard,
 * where any code it does not list reads as Ok.
 */
#include "widgets/parts/Prompter.h"

#include <QMessageBox>

QString programTitle() { return QStringLiteral("Xelorin"); }

void Prompter::inform(QWidget *parent, const QString &text, const QString &title, PromptIcon icon)
{
    prompt(parent, {text, title, PromptButtons::Ok, icon, PromptAnswer::Ok});
}

bool Prompter::ask(QWidget *parent, const QString &text, const QString &title, PromptAnswer defaultButton,
                   PromptIcon icon)
{
    // Any answer other than Yes, including one from a script, counts as no.
    return prompt(parent, {text, title, PromptButtons::YesNo, icon, defaultButton}) == PromptAnswer::Yes;
}

namespace {
QMessageBox::StandardButton toStandard(PromptAnswer a)
{
    switch (a) {
    case PromptAnswer::Ok: return QMessageBox::Ok;
    case PromptAnswer::Cancel: return QMessageBox::Cancel;
    case PromptAnswer::Yes: return QMessageBox::Yes;
    case PromptAnswer::No: return QMessageBox::No;
    case PromptAnswer::Retry: return QMessageBox::Retry;
    case PromptAnswer::Abort: return QMessageBox::Abort;
    case PromptAnswer::Ignore: return QMessageBox::Ignore;
    }
    // Reached only for a value outside the enum.
    return QMessageBox::Ok;
}

PromptAnswer fromStandard(int b)
{
    switch (b) {
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    case QMessageBox::Retry: return PromptAnswer::Retry;
    case QMessageBox::Abort: return PromptAnswer::Abort;
    case QMessageBox::Ignore: return PromptAnswer::Ignore;
    // Ok and any code not listed above read as Ok.
    default: return PromptAnswer::Ok;
    }
}
}  // namespace

PromptAnswer MessageBoxPrompter::prompt(QWidget *parent, const PromptRequest &r)
{
    QMessageBox::StandardButtons buttons;
    switch (r.buttons) {
    case PromptButtons::Ok: buttons = QMessageBox::Ok; break;
    case PromptButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case PromptButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case PromptButtons::YesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case PromptButtons::RetryCancel: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    case PromptButtons::AbortRetryIgnore:
        buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (r.icon) {
    case PromptIcon::None: break;
    case PromptIcon::Information: icon = QMessageBox::Information; break;
    case PromptIcon::Question: icon = QMessageBox::Question; break;
    case PromptIcon::Warning: icon = QMessageBox::Warning; break;
    case PromptIcon::Critical: icon = QMessageBox::Critical; break;
    }
    QMessageBox box(icon, r.title.isEmpty() ? programTitle() : r.title, r.text, buttons, parent);
    box.setDefaultButton(toStandard(r.defaultButton));
    return fromStandard(box.exec());
}

// Records the request with its title filled in as the real box would show it, then answers from
// the script front to back; once the script is used up it answers the request's default button.
PromptAnswer ScriptedPrompter::prompt(QWidget *, const PromptRequest &request)
{
    PromptRequest r = request;
    if (r.title.isEmpty())
        r.title = programTitle();
    shown << r;
    if (!answers.isEmpty())
        return answers.takeFirst();
    return request.defaultButton;
}
