#include "dialogs.h"
#include "form1.h"
#include "settings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tessarine::QtDialogs dialogs;
    tessarine::Settings settings;
    tessarine::Form1 window(dialogs, settings);
    dialogs.setParentWidget(&window);
    window.Form_Load();
    window.show();
    return app.exec();
}
