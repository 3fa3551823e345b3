// The window on a screen shown at twice the size (QT_SCALE_FACTOR=2): the
// pointers read from HAND-M.CUR and drag.ico are drawn for that screen, as
// the arrow is, not left at their file's size.

#include "tests/app/fakedialogs.h"

#include "app/form1.h"
#include "app/imagelistview.h"
#include "app/settings.h"
#include "imagelist/imagelist.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tessarine;

class TestScaled : public QObject
{
    Q_OBJECT

private slots:
    void pointersDrawnForTheScreen();
};

void TestScaled::pointersDrawnForTheScreen()
{
    QTemporaryDir beside;
    const QString source = qEnvironmentVariable("TESSARINE_SOURCE_DIR")
        + QStringLiteral("/assets/beside/");
    for (const char *name : {"HAND-M.CUR", "drag.ico"})
        QVERIFY(QFile::copy(source + QLatin1String(name), beside.filePath(QLatin1String(name))));
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marlobeck")).clear();
    FakeDialogs dialogs;
    Settings settings;
    Form1::Environment environment;
    environment.programFolder = beside.path();
    environment.homePage = QString();
    environment.drawChance = [] { return 50; };
    environment.recordSamples = [] {};
    environment.endProcess = [] {};
    Form1 form(dialogs, settings, environment);
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.devicePixelRatioF(), 2.0);

    // The hand: twice its file's pixels, shown at the file's size; the hot
    // spot where the file puts it.
    QVERIFY(form.handCursor());
    const QPixmap hand = form.handCursor()->pixmap();
    QCOMPARE(hand.devicePixelRatio(), 2.0);
    QCOMPARE(hand.size(), QSize(64, 64));
    QCOMPARE(form.handCursor()->hotSpot(), QPoint(11, 1));

    // The drag pointer, from a click on a row.
    form.imageList().append(QStringLiteral("/pictures/a.jpg"));
    ImageListView *view = form.listView();
    const QPoint row = view->visualRect(form.imageList().index(0)).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, row);
    const QPixmap drag = view->viewport()->cursor().pixmap();
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, row);
    QCOMPARE(drag.devicePixelRatio(), 2.0);
    QCOMPARE(drag.size(), QSize(64, 64));
}

int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestScaled test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaled.moc"
