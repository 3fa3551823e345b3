#pragma once

// A scripted stand-in for the program's dialogs: every call is recorded, and
// the answers come from queues the test fills beforehand (an empty queue
// answers like a cancelled dialog). onCall runs while the "dialog is open",
// so a test can act at exactly that moment.

#include "app/dialogs.h"

#include <QList>
#include <QStringList>

#include <functional>

class FakeDialogs : public tessarine::Dialogs
{
public:
    struct Call
    {
        QString kind; // message, question, errorReport, inputBox, openFiles, pickFolder, openUrl
        QString text; // the message, prompt, title of the file dialog, or address
        QString title;
        QString detail; // preset answer, filter, start folder
    };

    QList<Call> calls;
    QList<bool> questionAnswers;
    QStringList inputAnswers;
    QList<QStringList> fileAnswers;
    QStringList folderAnswers;
    bool openUrlResult = true;
    std::function<void(const Call &)> onCall;

    // The texts of every call of one kind, in order.
    QStringList texts(const QString &kind) const
    {
        QStringList result;
        for (const Call &call : calls)
            if (call.kind == kind)
                result << call.text;
        return result;
    }

    void message(const QString &text, const QString &title) override
    {
        record({QStringLiteral("message"), text, title, {}});
    }
    bool question(const QString &text, const QString &title) override
    {
        record({QStringLiteral("question"), text, title, {}});
        return questionAnswers.isEmpty() ? false : questionAnswers.takeFirst();
    }
    void errorReport(const QString &text) override
    {
        record({QStringLiteral("errorReport"), text, QStringLiteral("Application Error"), {}});
    }
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override
    {
        record({QStringLiteral("inputBox"), prompt, title, preset});
        return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
    }
    QStringList openFiles(const QString &title, const QString &filter) override
    {
        record({QStringLiteral("openFiles"), title, title, filter});
        return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
    }
    QString pickFolder(const QString &prompt, const QString &startFolder) override
    {
        record({QStringLiteral("pickFolder"), prompt, {}, startFolder});
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
    bool openUrl(const QUrl &url) override
    {
        record({QStringLiteral("openUrl"), url.toString(), {}, {}});
        return openUrlResult;
    }

private:
    void record(const Call &call)
    {
        calls << call;
        if (onCall)
            onCall(call);
    }
};
