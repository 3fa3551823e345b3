#include "app/dialogs.h"
#include "app/form1.h"
#include "app/settings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Ties the window to its desktop entry (its name and icon on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral(TESSARINE_APP_ID));
    tessarine::QtDialogs dialogs;
    tessarine::Settings settings;
    tessarine::Form1 window(dialogs, settings);
    dialogs.setParentWidget(&window);
    window.Form_Load();
    window.show();
    // Files and folders given on the command line (Qt's own options are
    // taken out by QApplication) come in once the window is up, as a drop.
    const QStringList arguments = QApplication::arguments().mid(1);
    if (!arguments.isEmpty())
        QMetaObject::invokeMethod(
            &window, [&window, arguments] { window.openArguments(arguments); },
            Qt::QueuedConnection);
    return app.exec();
}
