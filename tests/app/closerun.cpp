// A helper of tst_form1: the real window, offscreen, with its real way of
// ending the process. It splits the pictures given into the output folder
// and closes the window while a tile is being written there.
//
//   closerun PROGRAM_FOLDER OUTPUT PICTURE...
// PROGRAM_FOLDER stands for the folder the program was installed in; the
// caller makes it and removes it (this process ends without cleaning up).
// Exit status: 0 when the close ended the run (the window's own end), 3 when
// the run finished before the close came.

#include "tests/app/fakedialogs.h"
#include "app/form1.h"
#include "imagelist/imagelist.h"
#include "app/settings.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace tessarine;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 4)
        return 2;
    FakeDialogs dialogs;
    Settings settings;
    Form1::Environment environment;
    environment.programFolder = arguments.at(1);
    environment.homePage = QString();
    environment.drawChance = [] { return 50; };
    environment.recordSamples = [] {};
    Form1 form(dialogs, settings, environment);
    form.Form_Load();
    form.show();
    const QString output = arguments.at(2);
    for (const QString &picture : arguments.mid(3))
        form.imageList().append(picture);
    form.findChild<QLineEdit *>(QStringLiteral("Text3"))->setText(output);
    form.findChild<QLineEdit *>(QStringLiteral("txtRows"))->setText(QStringLiteral("10"));
    form.findChild<QLineEdit *>(QStringLiteral("txtCols"))->setText(QStringLiteral("10"));

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &form, [&] {
        // Best while a temporary is in flight (its name begins with ".")
        // and a tile is already whole, so there is one to check (the window
        // answers while the first tiles are still being written); in any
        // case once the first page is written.
        const QStringList files = QDir(output).entryList(QDir::Files | QDir::Hidden);
        const auto hidden = [](const QString &name) { return name.startsWith(u'.'); };
        const bool inFlight = std::any_of(files.cbegin(), files.cend(), hidden);
        const bool whole = !std::all_of(files.cbegin(), files.cend(), hidden);
        if ((inFlight && whole) || files.contains(QStringLiteral("big.htm"))) {
            watch.stop();
            form.close();
        }
    });
    watch.start(2);
    QTimer::singleShot(0, &form, [&] {
        form.findChild<QPushButton *>(QStringLiteral("PushButton2"))->click();
        // The run is over and the close did not end it.
        std::exit(3);
    });
    return app.exec();
}
