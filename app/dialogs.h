#pragma once

// Every message box, prompt and file or folder dialog of the program goes
// through Dialogs, so the tests can answer them without a person. QtDialogs
// shows Qt's own dialogs; the tests use a scripted stand-in.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QFont;
class QWidget;

namespace tessarine {

class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // A message with an OK button and no icon.
    virtual void message(const QString &text, const QString &title) = 0;
    // A question with Yes and No buttons; true for Yes.
    virtual bool question(const QString &text, const QString &title) = 0;
    // The "Application Error" box: warning icon, OK button.
    virtual void errorReport(const QString &text) = 0;
    // A prompt with one text field filled with preset; the answer, or an
    // empty string when the prompt is cancelled.
    virtual QString inputBox(const QString &prompt, const QString &title,
                             const QString &preset) = 0;
    // The open-file dialog with several files allowed. filter is
    // "label|patterns", the patterns separated by ";". The result is the
    // full path of every chosen file (all in one folder), in the dialog's
    // order; empty when cancelled.
    virtual QStringList openFiles(const QString &title, const QString &filter) = 0;
    // The folder chooser, opened at startFolder (when it exists); the chosen
    // folder's path, or an empty string when cancelled.
    virtual QString pickFolder(const QString &prompt, const QString &startFolder) = 0;
    // Opens a web page or a folder with the desktop's handler; false when
    // nothing could be started.
    virtual bool openUrl(const QUrl &url) = 0;
};

class QtDialogs : public Dialogs
{
public:
    explicit QtDialogs(QWidget *parent = nullptr);
    // The window the dialogs are modal to.
    void setParentWidget(QWidget *parent);

    void message(const QString &text, const QString &title) override;
    bool question(const QString &text, const QString &title) override;
    void errorReport(const QString &text) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override;
    QStringList openFiles(const QString &title, const QString &filter) override;
    QString pickFolder(const QString &prompt, const QString &startFolder) override;
    bool openUrl(const QUrl &url) override;

    // The least width of a message box, so that its title can be read in
    // the title bar beside the window manager's buttons.
    static int boxWidthForTitle(const QString &title, const QFont &font);
    // Message texts break lines with CR, CR LF or LF; Qt's boxes want LF.
    static QString displayText(const QString &text);
    // "label|*.a;*.b" becomes Qt's "label (*.a *.b)" (a label that already
    // ends in a bracketed pattern list loses it first); several such pairs,
    // "label|patterns|label|patterns", become Qt's entries joined by ";;".
    static QString qtFilter(const QString &filter);

private:
    QPointer<QWidget> m_parent;
};

} // namespace tessarine
