// The main window driven through its real widgets on the offscreen
// platform; every dialog is answered by FakeDialogs.

#include "tests/app/fakedialogs.h"
#include "tests/hostile/sandbox.h"
#include "tests/support/fixtures.h"

#include "app/cursorfile.h"
#include "core/errortrap.h"
#include "app/form1.h"
#include "imagelist/imagelist.h"
#include "app/imagelistview.h"
#include "app/progressbar.h"
#include "app/settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace tessarine;
using fixtures::filesIn;

namespace {

// The location tail that error reports from the Start handler carry at step 128.
// splitReportsFailedSteps looks for it in the report about an unreadable picture.
const QString Report128 =
    QStringLiteral("\r\nin Quorvane2021/08/31.Form1.PushButton2_Click at line 128\r\r");

// Empties the program's user-scope native settings store, so no stored folder, snapshot or last
// folder carries over. init calls this before every test function, and
// startupOutputFolderWithoutDesktop calls it again between its two windows.
void clearSettings()
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marlobeck"));
    store.clear();
    store.sync();
}

// Writes through the program's own Settings class, the store the window reads at start-up.
void storeSetting(const QString &key, const QString &value)
{
    Settings::write(key, value);
}

// One window with its fake dialogs; the program folder is an empty
// temporary folder unless the test names another.
struct Window
{
    // draw replaces the window's random draw. Unless a test passes one, it always returns 50.
    explicit Window(const QString &programFolder = QString(), std::function<int()> draw = {},
                    QString homePage = QString())
    {
        Form1::Environment environment;
        // An empty programFolder selects the empty temporary folder beside, so no HAND-M.CUR is
        // found there; handCursor passes a folder that holds one.
        environment.programFolder = programFolder.isEmpty() ? beside.path() : programFolder;
        environment.homePage = homePage;
        environment.drawChance = draw ? std::move(draw) : [] { return 50; };
        // Counts each call to record samples. When snapshotToRecord is set, the call also stores
        // it as the Snapshot setting, which lets startupSampleList control whether start-up sees a
        // recorded list.
        environment.recordSamples = [this] {
            ++recordCalls;
            if (!snapshotToRecord.isEmpty())
                settings.setSnapshot(snapshotToRecord);
        };
        // Counts calls instead of ending the process, so closingEndsTheProgramDuringARun can
        // observe them and the test process survives.
        environment.endProcess = [this] { ++endCalls; };
        // form is declared last, so it is destroyed before the dialogs, settings and temporary
        // folder it was given.
        form = std::make_unique<Form1>(dialogs, settings, environment);
    }

    // Looks a child up by object name and aborts the whole run with qFatal when it is missing,
    // since every caller uses the result at once.
    template<typename T>
    T *control(const char *name) const
    {
        T *widget = form->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QLineEdit *edit(const char *name) const { return control<QLineEdit>(name); }
    void click(const char *name) const { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    ImageList &list() const { return form->imageList(); }
    // The list's entries as strings in display order, compared against whole expected lists.
    QStringList rows() const { return list().rows(); }
    ProgressBar *bar() const { return control<ProgressBar>("ProgressBar1"); }

    // Declared first, so it is destroyed after every other member, the form included.
    QTemporaryDir beside;
    FakeDialogs dialogs;
    Settings settings;
    // When empty, recordSamples stores nothing, leaving Snapshot as it was.
    QString snapshotToRecord;
    int recordCalls = 0;
    int endCalls = 0;
    std::unique_ptr<Form1> form;
};

// QVERIFY in a void helper only returns from the helper, so a failed save is recorded but the
// caller goes on.
void writePicture(const QString &path, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    QVERIFY(picture.save(path));
}

} // namespace

// Each test builds its own Window, so only the settings store could leak between tests, and init
// clears it.
class Form1Test : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and each data row.
    void init() { clearSettings(); }

    void startupControls_data();
    void startupControls();
    void startupWindow();
    void startupOutputFolder_data();
    void startupOutputFolder();
    void startupOutputFolderWithoutDesktop();
    void startupSampleList_data();
    void startupSampleList();
    void homePageChance_data();
    void homePageChance();
    void handCursor();
    void applicationTitle_data();
    void applicationTitle();

    void outputFolderStoredOnEveryChange();
    void optionButtonsEnableQuality();

    void addFiles_data();
    void addFiles();
    void pickOutputFolder_data();
    void pickOutputFolder();
    void clearList();
    void deleteAndDoubleClick();
    void listToolTip();

    void startChecks_data();
    void startChecks();
    void startRefusesAFolderThatTakesNoFile();
    void relativeOutputFolderIsMadeAbsolute();
    void enterClicksTheFocusedButton_data();
    void enterClicksTheFocusedButton();
    void splitWritesTilesPagesAndProgress();
    void splitReportsFailedSteps();
    void splitReportsSameBaseName();
    void closeDuringSplitLeavesWholeFilesOnly();
    void qualityCheck_data();
    void qualityCheck();
    void qualityCheckAfterRunChecks();
    void busyDuringRun();
    void closingEndsTheProgramDuringARun();
};

// Every control: kind, caption or text, position in pixels at 96 dpi
// (design twips / 15; labels are fitted to their fields and left out here).
void Form1Test::startupControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    // The list view matches none of the casts below, so its caption stays empty.
    QTest::newRow("ListView1") << "ListView1" << "" << QRect(8, 8, 520, 133);
    QTest::newRow("PushButton1") << "PushButton1" << "Add Image File(s)" << QRect(8, 148, 256, 27);
    QTest::newRow("PushButton4") << "PushButton4" << "Add All Image File(s) In Folder" << QRect(272, 148, 256, 27);
    QTest::newRow("PushButton5") << "PushButton5" << "Clear List" << QRect(8, 182, 256, 27);
    QTest::newRow("PushButton6") << "PushButton6" << "Load Sample/Example Files" << QRect(272, 182, 256, 27);
    QTest::newRow("Frame1") << "Frame1" << "Row and Column Options" << QRect(8, 213, 520, 53);
    QTest::newRow("txtRows") << "txtRows" << "2" << QRect(56, 20, 35, 23);
    QTest::newRow("txtCols") << "txtCols" << "3" << QRect(176, 20, 36, 23);
    QTest::newRow("Frame3") << "Frame3" << "Image Quality Options" << QRect(8, 270, 520, 96);
    QTest::newRow("optSaveBmp") << "optSaveBmp" << "Save as BMP" << QRect(16, 20, 102, 17);
    QTest::newRow("optSaveJPG") << "optSaveJPG" << "Save as JPG" << QRect(16, 43, 97, 17);
    QTest::newRow("Text4") << "Text4" << "80" << QRect(120, 64, 40, 22);
    QTest::newRow("Frame2") << "Frame2" << "Save Results To This Folder" << QRect(8, 370, 520, 53);
    QTest::newRow("PushButton3") << "PushButton3" << "..." << QRect(464, 20, 38, 23);
    QTest::newRow("PushButton2") << "PushButton2" << "Start Splitting" << QRect(8, 432, 520, 27);
    QTest::newRow("ProgressBar1") << "ProgressBar1" << "Progress Bar" << QRect(8, 467, 520, 27);
}

void Form1Test::startupControls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    Window window;
    // The form is built first, but start-up state is set by Form_Load, which every window here
    // calls before its controls are read.
    window.form->Form_Load();
    QWidget *control = window.form->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QString shown;
    // Reads what the control shows according to its kind: button text, field text, group box title
    // or the progress bar's text.
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        shown = button->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        shown = edit->text();
    else if (auto *frame = qobject_cast<QGroupBox *>(control))
        shown = frame->title();
    else if (auto *bar = qobject_cast<ProgressBar *>(control))
        shown = bar->text();
    QCOMPARE(shown, caption);
}

void Form1Test::startupWindow()
{
    Window window;
    window.form->Form_Load();
    Form1 &form = *window.form;
    // With no cursor file and the default draw of 50, start-up shows no dialog.
    QVERIFY(window.dialogs.calls.isEmpty());
    QCOMPARE(form.windowTitle(), QStringLiteral("Tessarine"));
    QCOMPARE(form.applicationTitle(), QStringLiteral("Tessarine"));
    QVERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.size(), QSize(536, 502));
    // Equal minimum and maximum sizes keep the window at 536 by 502.
    QCOMPARE(form.minimumSize(), form.maximumSize());

    QCOMPARE(form.font().family(), QStringLiteral("Arial"));
    QCOMPARE(form.font().pointSizeF(), 9.0);
    QVERIFY(form.font().bold());
    const QFont buttonFont = window.control<QPushButton>("PushButton2")->font();
    QCOMPARE(buttonFont.family(), QStringLiteral("Arial"));
    QCOMPARE(buttonFont.pointSizeF(), 11.25);
    QVERIFY(buttonFont.bold());

    // Labels: both Label1 and Label2, each on the line of its field.
    const QList<QLabel *> labels = form.findChildren<QLabel *>(QStringLiteral("Label1"));
    // Two labels share the name "Label1", so findChildren returns both in child order, rows before
    // columns.
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels.at(0)->text(), QStringLiteral("Rows:"));
    QCOMPARE(labels.at(1)->text(), QStringLiteral("Columns:"));
    QCOMPARE(window.control<QLabel>("Label2")->text(), QStringLiteral("JPG Quality:"));
    for (QLabel *label : form.findChildren<QLabel *>()) {
        // Every label must be at least as wide as its text needs and must not overlap any line
        // edit in its parent.
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        for (QLineEdit *field : label->parentWidget()->findChildren<QLineEdit *>())
            QVERIFY2(!label->geometry().intersects(field->geometry()), qPrintable(label->text()));
    }

    QVERIFY(window.control<QRadioButton>("optSaveBmp")->isChecked());
    QVERIFY(!window.control<QRadioButton>("optSaveJPG")->isChecked());
    QVERIFY(!window.edit("Text4")->isEnabled());

    ImageListView *view = form.listView();
    QCOMPARE(view->toolTip(),
             QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | "
                            "line to right and out of window to reveal full names."));
    QCOMPARE(view->model()->columnCount(), 1);
    QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Image Files"));
    QCOMPARE(view->columnWidth(0), 467);
    QVERIFY(!view->isHeaderHidden());
    QCOMPARE(window.list().count(), 0);
    // Default is the idle pointer. clearList and deleteAndDoubleClick set Busy and expect the list
    // to be left alone.
    QCOMPARE(form.pointer(), Form1::Pointer::Default);

    // Tab order, as the focus chain runs from the list.
    const QStringList order = {"ListView1", "PushButton1", "PushButton4", "txtRows", "txtCols",
                               "optSaveBmp", "optSaveJPG", "Text4", "Text3", "PushButton3",
                               "PushButton2", "PushButton5", "PushButton6"};
    // Walks the focus chain once round from the list view and keeps only the named controls, so
    // labels, frames and inner widgets are skipped. The walk stops when it is back at the view.
    QStringList chain;
    QWidget *widget = view;
    do {
        if (order.contains(widget->objectName()))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != view);
    QCOMPARE(chain, order);
}

void Form1Test::startupOutputFolder_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("byHand"); // written into the settings file as it stands
    // With nothing stored, the field must start with the desktop folder. The empty-text row checks
    // that a stored "" is kept rather than replaced.
    QTest::newRow("first start: desktop") << false << QString() << false;
    QTest::newRow("stored folder") << true << QStringLiteral("/srv/tiles") << false;
    QTest::newRow("stored empty text stays empty") << true << QString("") << false;
    // These rows put the raw text in the settings file, where QSettings' INI reader takes an
    // unquoted comma as a list separator. The field must still show the whole text, commas
    // included.
    QTest::newRow("edited by hand: unquoted comma") << true << QStringLiteral("/tmp/a,b") << true;
    QTest::newRow("edited by hand: commas") << true << QStringLiteral("/srv/x,y,z") << true;
}

void Form1Test::startupOutputFolder()
{
    QFETCH(bool, stored);
    QFETCH(QString, value);
    QFETCH(bool, byHand);
    if (byHand) {
        // fileName gives the path of the native settings file, so the line can be written without
        // QSettings quoting the value.
        const QString path = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Marlobeck"))
                                 .fileName();
        QFile file(path);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly));
        file.write("[Tessarine]\nText3=" + value.toUtf8() + "\n");
    } else if (stored) {
        storeSetting(QStringLiteral("Text3"), value);
    }
    Window window;
    window.form->Form_Load();
    // Without a stored value, start-up writes the desktop folder into both the field and the
    // store.
    const QString expected = stored ? value : Settings::desktopFolder();
    if (!stored) {
        // Guards against an empty or bare-separator desktop path.
        QVERIFY(expected.endsWith(QDir::separator()));
        QVERIFY(expected.length() > 1);
    }
    QCOMPARE(window.edit("Text3")->text(), expected);
    QCOMPARE(Settings::read(QStringLiteral("Text3"), QStringLiteral("<none>")), expected);
    QVERIFY(window.dialogs.calls.isEmpty());
}

// An account without a Desktop folder starts with its home folder, so the
// first Start finds the folder; with a Desktop folder, that one.
void Form1Test::startupOutputFolderWithoutDesktop()
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME is put back however the test ends, including an early return from a failed check.
    const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
    qputenv("HOME", QFile::encodeName(home.path()));
    {
        Window window;
        window.form->Form_Load();
        // No Desktop folder exists under the fake home, so the field holds the home folder plus a
        // separator.
        QCOMPARE(window.edit("Text3")->text(), home.path() + QDir::separator());
        const QString picture = home.filePath(QStringLiteral("a.png"));
        writePicture(picture, 30, 20);
        window.list().append(picture);
        // Start with the default rows and columns writes a.htm straight into the home folder,
        // showing the start folder is usable.
        window.click("PushButton2");
        QCOMPARE(window.dialogs.texts(QStringLiteral("message")),
                 QStringList{QStringLiteral("Done.")});
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("a.htm"))));
    }
    // The first window stored the home folder; clearing the store makes the next start choose the
    // folder again.
    clearSettings();
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Desktop")));
    // Created after Desktop exists, so this window must choose Desktop.
    Window window;
    window.form->Form_Load();
    QCOMPARE(window.edit("Text3")->text(),
             home.filePath(QStringLiteral("Desktop")) + QDir::separator());
}

// Start-up records the sample list while Snapshot is empty, and tests again.
void Form1Test::startupSampleList_data()
{
    QTest::addColumn<QString>("storedSnapshot");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<int>("calls");
    // With recorded "", the fake stores nothing, so Snapshot is still empty after the first call
    // and start-up records again, giving 2. A stored snapshot means no call at all.
    QTest::newRow("nothing recorded yet, recording stores a list") << "" << "list" << 1;
    QTest::newRow("recording stores nothing: recorded twice") << "" << "" << 2;
    QTest::newRow("already recorded") << "stored" << "list" << 0;
}

void Form1Test::startupSampleList()
{
    QFETCH(QString, storedSnapshot);
    QFETCH(QString, recorded);
    QFETCH(int, calls);
    // Only a non-empty snapshot is stored, so the first two rows start without one.
    if (!storedSnapshot.isEmpty())
        storeSetting(QStringLiteral("Snapshot"), storedSnapshot);
    Window window;
    // Set before Form_Load, because the recordings happen during start-up.
    window.snapshotToRecord = recorded;
    window.form->Form_Load();
    QCOMPARE(window.recordCalls, calls);
}

void Form1Test::homePageChance_data()
{
    QTest::addColumn<int>("draw");
    QTest::addColumn<QString>("homePage");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<int>("reports");
    const QString home = QStringLiteral("https://maker.example/");
    // A draw of 7 opens the home page, while 1 and 100 do not. An empty home page opens nothing,
    // even on 7.
    QTest::newRow("7 opens the home page") << 7 << home << true << true << QStringList{home} << 0;
    QTest::newRow("1 opens nothing") << 1 << home << true << true << QStringList() << 0;
    QTest::newRow("100 opens nothing") << 100 << home << true << true << QStringList() << 0;
    QTest::newRow("no home page configured") << 7 << "" << true << true << QStringList() << 0;
    // openUrl is still asked for the page, and its failure becomes one error report.
    QTest::newRow("browser cannot start") << 7 << home << false << false << QStringList{home} << 1;
}

void Form1Test::homePageChance()
{
    QFETCH(int, draw);
    QFETCH(QString, homePage);
    QFETCH(bool, opens);
    QFETCH(QStringList, urls);
    QFETCH(int, reports);
    int draws = 0;
    // The draw lambda counts its calls, proving start-up draws exactly once whatever the outcome.
    Window window(QString(), [&] { ++draws; return draw; }, homePage);
    // The value the fake openUrl returns.
    window.dialogs.openUrlResult = opens;
    window.form->Form_Load();
    QCOMPARE(draws, 1);
    QCOMPARE(window.dialogs.texts(QStringLiteral("openUrl")), urls);
    const QStringList texts = window.dialogs.texts(QStringLiteral("errorReport"));
    QCOMPARE(texts.size(), reports);
    // The failed open is reported with Form_Load's location at step 110.
    if (reports)
        QVERIFY(texts.first().contains(
            QStringLiteral("\r\nin Quorvane2021/08/31.Form1.Form_Load at line 110\r\r")));
    // The sample list is still looked after, and start-up goes on to the end.
    QCOMPARE(window.recordCalls, 2);
    // The header being set shows start-up carried on after the home page step.
    QCOMPARE(window.list().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Image Files"));
}

void Form1Test::handCursor()
{
    // TESSARINE_BIN_DIR names the folder of the built programs. Without the cursor file there, the
    // test is skipped rather than failed.
    const QString shipped = qEnvironmentVariable("TESSARINE_BIN_DIR") + QStringLiteral("/HAND-M.CUR");
    if (!QFile::exists(shipped))
        QSKIP("HAND-M.CUR is not beside the built programs");

    // Beside the program: read with its hot spot and kept as the custom pointer.
    QTemporaryDir folder;
    QVERIFY(QFile::copy(shipped, folder.filePath(QStringLiteral("HAND-M.CUR"))));
    {
        Window window(folder.path());
        window.form->Form_Load();
        QVERIFY(window.dialogs.calls.isEmpty());
        // handCursor holds a value only when the file beside the program could be read.
        QVERIFY(window.form->handCursor().has_value());
        QVERIFY(!window.form->handCursor()->pixmap().isNull());
        window.form->setPointer(Form1::Pointer::Custom);
        // The same cache key shows the window's Custom pointer uses the loaded cursor's pixmap.
        QCOMPARE(window.form->cursor().pixmap().cacheKey(),
                 window.form->handCursor()->pixmap().cacheKey());
    }
    // Missing: no custom pointer, no message.
    {
        Window window;
        window.form->Form_Load();
        QVERIFY(!window.form->handCursor().has_value());
        QVERIFY(window.dialogs.calls.isEmpty());
        window.form->setPointer(Form1::Pointer::Custom);
        // With no cursor file, Custom falls back to the arrow.
        QCOMPARE(window.form->cursor().shape(), Qt::ArrowCursor);
    }
    // Unreadable: reported at step 106, and start-up goes on.
    {
        QTemporaryDir broken;
        QFile file(broken.filePath(QStringLiteral("HAND-M.CUR")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Text that is no cursor image. Reading it must fail, be reported at step 106, and leave
        // start-up running.
        file.write("not a cursor at all, just some text");
        file.close();
        Window window(broken.path());
        window.form->Form_Load();
        const QStringList texts = window.dialogs.texts(QStringLiteral("errorReport"));
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts.first().startsWith(QStringLiteral("Invalid picture\r\nin Quorvane2021/08/31.Form1.Form_Load at line 106\r\r")));
        QVERIFY(!window.form->handCursor().has_value());
        // The title is still set after the report.
        QCOMPARE(window.form->windowTitle(), QStringLiteral("Tessarine"));
    }
    // The hot spot comes from the file (bytes 10 to 13 of a cursor file).
    QFile cursorFile(shipped);
    QVERIFY(cursorFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = cursorFile.readAll();
    const QCursor cursor = readCursorFile(shipped);
    // The hot spot is two little-endian 16-bit numbers: x from bytes 10 and 11, y from bytes 12
    // and 13. The quint8 casts stop a byte above 127 from sign-extending.
    QCOMPARE(cursor.hotSpot(), QPoint(quint8(bytes[10]) | quint8(bytes[11]) << 8,
                                      quint8(bytes[12]) | quint8(bytes[13]) << 8));
}

void Form1Test::applicationTitle_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("title");
    // A title of several words loses its last word once, then keeps losing words while it is over
    // 40 characters. In the third row, 57 characters drop to 52, then 44, then 40, and stop at
    // "cutting". A single word is kept whole.
    QTest::newRow("one word is kept") << "Tessarine" << "Tessarine";
    QTest::newRow("last word cut once") << "Tessarine Tile Splitter" << "Tessarine Tile";
    QTest::newRow("cut again while over 40")
        << "Tessarine the marvellous picture cutting and joining tool"
        << "Tessarine the marvellous picture cutting";
}

void Form1Test::applicationTitle()
{
    QFETCH(QString, product);
    QFETCH(QString, title);
    QCOMPARE(Form1::applicationTitleFor(product), title);
}

void Form1Test::outputFolderStoredOnEveryChange()
{
    Window window;
    window.form->Form_Load();
    QLineEdit *text3 = window.edit("Text3");
    // Clearing the field stores an empty text at once.
    text3->clear();
    QCOMPARE(window.settings.text3(), QString(""));
    const QString typed = QStringLiteral("/tmp/out");
    for (const QChar c : typed) {
        // Each keystroke is compared, so the store must follow every change, not only the final
        // text.
        QTest::keyClick(text3, c.toLatin1());
        QCOMPARE(window.settings.text3(), text3->text());
    }
    QCOMPARE(window.settings.text3(), typed);
    // Nothing is written when the window goes away.
    storeSetting(QStringLiteral("Text3"), QStringLiteral("/elsewhere"));
    window.form.reset();
    QCOMPARE(window.settings.text3(), QStringLiteral("/elsewhere"));
}

void Form1Test::optionButtonsEnableQuality()
{
    Window window;
    window.form->Form_Load();
    window.form->show();
    QLineEdit *quality = window.edit("Text4");
    auto *jpg = window.control<QRadioButton>("optSaveJPG");
    auto *bmp = window.control<QRadioButton>("optSaveBmp");
    // Choosing JPG enables the quality field.
    QTest::mouseClick(jpg, Qt::LeftButton, {}, QPoint(6, jpg->height() / 2));
    QVERIFY(jpg->isChecked());
    QVERIFY(quality->isEnabled());
    quality->setText(QStringLiteral("55"));
    // Choosing BMP disables the quality field but keeps the "55" typed into it.
    QTest::mouseClick(bmp, Qt::LeftButton, {}, QPoint(6, bmp->height() / 2));
    QVERIFY(bmp->isChecked());
    QVERIFY(!quality->isEnabled());
    QCOMPARE(quality->text(), QStringLiteral("55"));
}

void Form1Test::addFiles_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("messages");
    // An empty answer stands for cancel: nothing is added and no message is shown.
    QTest::newRow("cancel") << QStringList() << QStringList() << QStringList() << QStringList();
    QTest::newRow("one file, as returned")
        << QStringList() << QStringList{"/pics//a b.JPG"} << QStringList{"/pics//a b.JPG"} << QStringList();
    QTest::newRow("several, in the dialog's order")
        << QStringList() << QStringList{"/pics/c.png", "/pics/a.jpg", "/pics/b.gif"}
        << QStringList{"/pics/c.png", "/pics/a.jpg", "/pics/b.gif"} << QStringList();
    QTest::newRow("several in the root folder")
        << QStringList() << QStringList{"/a.jpg", "/b.jpg"} << QStringList{"/a.jpg", "/b.jpg"}
        << QStringList();
    // There is no duplicate check: a path already listed is added a second time.
    QTest::newRow("a listed file is added again")
        << QStringList{"/pics/a.jpg"} << QStringList{"/pics/a.jpg"}
        << QStringList{"/pics/a.jpg", "/pics/a.jpg"} << QStringList();
    // 300 names of 109 characters each (6 + 96 + 3 digits + 4) are refused as a whole. The row
    // already listed stays, and one message is shown.
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("/pics/") + QString(96, QLatin1Char('x')) + QString::number(i + 100) + QStringLiteral(".jpg");
    QTest::newRow("too many")
        << QStringList{"/kept.jpg"} << many << QStringList{"/kept.jpg"}
        << QStringList{"You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."};
}

void Form1Test::addFiles()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, messages);
    Window window;
    window.form->Form_Load();
    for (const QString &row : listed)
        window.list().append(row);
    // The fake open-files dialog returns these paths.
    window.dialogs.fileAnswers << chosen;
    window.click("PushButton1");
    QCOMPARE(window.rows(), rows);
    QCOMPARE(window.dialogs.texts(QStringLiteral("message")), messages);
    QVERIFY(window.dialogs.texts(QStringLiteral("errorReport")).isEmpty());
    // The file dialog is the first call, before any message.
    const FakeDialogs::Call &dialog = window.dialogs.calls.first();
    QCOMPARE(dialog.kind, QStringLiteral("openFiles"));
    QCOMPARE(dialog.text, QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files"));
    // The design's filter comes first (the entry selected), then every other
    // format that can be read.
    const QString first = QStringLiteral("Image Files (*.bmp;*.jpg;*.gif;*.png)|*.bmp;*.jpg;*.gif;*.png|");
    QVERIFY2(dialog.detail.startsWith(first), qPrintable(dialog.detail));
    // After the design's filter, exactly one more pair must follow, "Other Pictures
    // (patterns)|patterns", with the same pattern list on both sides and no trailing bar.
    const QStringList second = dialog.detail.mid(first.size()).split(QLatin1Char('|'));
    QCOMPARE(second.size(), 2);
    const QStringList others = second[1].split(QLatin1Char(';'));
    QCOMPARE(second[0], QStringLiteral("Other Pictures (") + second[1] + QLatin1Char(')'));
    // The extra entry must offer these formats and none of the four already in the first entry.
    for (const char *other : {"*.jpeg", "*.heic", "*.heif", "*.avif"})
        QVERIFY2(others.contains(QLatin1String(other)), other);
    for (const char *design : {"*.bmp", "*.jpg", "*.gif", "*.png"})
        QVERIFY2(!others.contains(QLatin1String(design)), design);
    // Any message shown, such as the too-many warning, carries the application title.
    for (const FakeDialogs::Call &call : window.dialogs.calls)
        if (call.kind == QStringLiteral("message"))
            QCOMPARE(call.title, QStringLiteral("Tessarine"));
}

void Form1Test::pickOutputFolder_data()
{
    QTest::addColumn<QString>("startFolder");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("text3");
    // The picker starts from LastFolderDot as stored, or from an empty text when it is unset.
    QTest::newRow("chosen") << "" << "/srv/out" << "/srv/out";
    // The root "/" is taken as it stands.
    QTest::newRow("root") << "/home" << "/" << "/";
    // An empty answer stands for cancel, so the field and the store keep "/before".
    QTest::newRow("cancel keeps the field") << "" << "" << "/before";
}

void Form1Test::pickOutputFolder()
{
    QFETCH(QString, startFolder);
    QFETCH(QString, answer);
    QFETCH(QString, text3);
    // Stored before the window starts, so Form_Load fills the field with it.
    storeSetting(QStringLiteral("Text3"), QStringLiteral("/before"));
    if (!startFolder.isEmpty())
        storeSetting(QStringLiteral("LastFolderDot"), startFolder);
    Window window;
    window.form->Form_Load();
    // The fake picker returns this answer.
    window.dialogs.folderAnswers << answer;
    window.click("PushButton3");
    QCOMPARE(window.dialogs.calls.size(), 1);
    QCOMPARE(window.dialogs.calls.first().kind, QStringLiteral("pickFolder"));
    QCOMPARE(window.dialogs.calls.first().text, QStringLiteral("Please select folder:"));
    QCOMPARE(window.dialogs.calls.first().detail, startFolder);
    QCOMPARE(window.edit("Text3")->text(), text3);
    QCOMPARE(window.settings.text3(), text3);
    // The picker's answer is not remembered as its next start folder.
    QCOMPARE(window.settings.lastFolderDot(), startFolder);
}

void Form1Test::clearList()
{
    Window window;
    window.form->Form_Load();
    window.click("PushButton5"); // empty: nothing happens
    window.list().append(QStringLiteral("/a.jpg"));
    window.list().append(QStringLiteral("/b.jpg"));
    // While Busy, Clear List leaves both rows in place.
    window.form->setPointer(Form1::Pointer::Busy);
    window.click("PushButton5");
    QCOMPARE(window.rows(), (QStringList{"/a.jpg", "/b.jpg"}));
    window.form->setPointer(Form1::Pointer::Default);
    // The row count is changed to show that Clear List empties only the list, not the options.
    window.edit("txtRows")->setText(QStringLiteral("7"));
    window.click("PushButton5");
    QCOMPARE(window.list().count(), 0);
    QCOMPARE(window.edit("txtRows")->text(), QStringLiteral("7"));
    // Clearing asks for no confirmation.
    QVERIFY(window.dialogs.calls.isEmpty());
}

void Form1Test::deleteAndDoubleClick()
{
    Window window;
    window.form->Form_Load();
    window.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    ImageListView *view = window.form->listView();
    // Delete on an empty list must do nothing.
    QTest::keyClick(view, Qt::Key_Delete); // empty list
    for (const char *row : {"/a.jpg", "/b.jpg", "/c.jpg", "/d.jpg"})
        window.list().append(QLatin1String(row));

    // selectPosition counts from 1, so position 2 is "/b.jpg". Delete removes it with Shift held,
    // and Ctrl+Delete below works too.
    view->selectPosition(2);
    QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(window.rows(), (QStringList{"/a.jpg", "/c.jpg", "/d.jpg"}));
    view->selectPosition(1);
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(window.rows(), (QStringList{"/c.jpg", "/d.jpg"}));

    // index counts from 0, so row 1 is "/d.jpg"; double-clicking it leaves only "/c.jpg".
    const QPoint second = view->visualRect(window.list().index(1)).center();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(window.rows(), (QStringList{"/c.jpg"}));

    // Busy: neither removes anything.
    window.form->setPointer(Form1::Pointer::Busy);
    // Position 1 and row 0 both point at "/c.jpg", the only row left.
    view->selectPosition(1);
    QTest::keyClick(view, Qt::Key_Delete);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                       view->visualRect(window.list().index(0)).center());
    QCOMPARE(window.rows(), (QStringList{"/c.jpg"}));
    window.form->setPointer(Form1::Pointer::Default);
    // Removing rows shows no dialog.
    QVERIFY(window.dialogs.calls.isEmpty());
}

// The hover hint shows over the rows and over the empty part of the list.
void Form1Test::listToolTip()
{
    Window window;
    window.form->Form_Load();
    window.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    window.list().append(QStringLiteral("/a.jpg"));
    QWidget *viewport = window.form->listView()->viewport();
    // Two points: the centre of the only row, and a spot 5 pixels above the viewport's bottom,
    // below that row.
    const QPoint onRow = window.form->listView()->visualRect(window.list().index(0)).center();
    for (const QPoint &at : {onRow, QPoint(20, viewport->height() - 5)}) {
        QToolTip::hideText();
        // A tooltip help event is sent straight to the viewport. QTRY_COMPARE then waits while the
        // tooltip appears through the event loop.
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        QTRY_COMPARE(QToolTip::text(), window.form->listView()->toolTip());
    }
}

// The checks, in their order: the first that fails is the one shown.
void Form1Test::startChecks_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("message");
    // Each row makes everything after its expected check bad too, so only the order of the checks
    // decides the message: list first, then folder, rows, columns.
    QTest::newRow("empty list, everything else bad too") << false << false << "x" << "0" << "No files added.";
    QTest::newRow("missing folder, counts bad too") << true << false << "x" << "0"
                                                    << "Folder does not exist. Please select another folder.";
    QTest::newRow("empty rows") << true << true << "" << "0" << "You must enter a valid row number.";
    // "", "-1" and "x4" all fail the row check before the columns are looked at.
    QTest::newRow("negative rows") << true << true << "-1" << "3" << "You must enter a valid row number.";
    QTest::newRow("rows x4") << true << true << "x4" << "3" << "You must enter a valid row number.";
    // A row text with leading digits, "2abc", passes the row check, so the columns' "abc" is the
    // failure named.
    QTest::newRow("columns abc") << true << true << "2abc" << "abc" << "You must enter a valid column number.";
}

void Form1Test::startChecks()
{
    QFETCH(bool, listed);
    QFETCH(bool, folderExists);
    QFETCH(QString, rows);
    QFETCH(QString, columns);
    QFETCH(QString, message);
    QTemporaryDir output;
    Window window;
    window.form->Form_Load();
    if (listed)
        window.list().append(QStringLiteral("/nowhere/a.png"));
    window.edit("Text3")->setText(folderExists ? output.path() : output.path() + QStringLiteral("/missing"));
    window.edit("txtRows")->setText(rows);
    window.edit("txtCols")->setText(columns);
    window.click("PushButton2");
    QCOMPARE(window.dialogs.calls.size(), 1);
    QCOMPARE(window.dialogs.calls.first().kind, QStringLiteral("message"));
    QCOMPARE(window.dialogs.calls.first().text, message);
    QCOMPARE(window.dialogs.calls.first().title, QStringLiteral("Tessarine"));
    // A refused Start leaves the pointer at Default.
    QCOMPARE(window.form->pointer(), Form1::Pointer::Default);
    QVERIFY(filesIn(output.path()).isEmpty());
}

// A folder that exists but takes no new file is refused at Start with one
// message, as a missing one is: nothing is run, reported or written.
void Form1Test::startRefusesAFolderThatTakesNoFile()
{
    QTemporaryDir temp;
    const QString picture = temp.filePath(QStringLiteral("a.png"));
    writePicture(picture, 40, 30);
    const QString out = temp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    Window window;
    window.form->Form_Load();
    window.list().append(picture);
    window.list().append(picture);
    window.edit("Text3")->setText(out);
    window.edit("txtRows")->setText(QStringLiteral("10"));
    window.edit("txtCols")->setText(QStringLiteral("10"));
    {
        // ReadOnlyFolder makes out unwritable for this block. If that cannot be done, the test is
        // skipped with the reason.
        ReadOnlyFolder readOnly(out);
        if (!readOnly.ok())
            QSKIP(qPrintable(readOnly.why()));
        // The click happens inside the block, so Start sees the folder while it is read-only.
        window.click("PushButton2");
    }
    QCOMPARE(window.dialogs.calls.size(), 1);
    QCOMPARE(window.dialogs.calls.first().kind, QStringLiteral("message"));
    QCOMPARE(
        window.dialogs.calls.first().text,
        QStringLiteral("Files cannot be created in this folder. Please select another folder."));
    QCOMPARE(window.form->pointer(), Form1::Pointer::Default);
    // "Progress Bar" is the bar's idle text; it never changes because no run begins.
    QCOMPARE(window.bar()->text(), QStringLiteral("Progress Bar"));
    // Hidden files are listed too, so the folder must stay entirely empty.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A relative folder typed into the field ("tiles") is taken from the working
// folder, and the pages name their tiles by its full path; the field keeps
// what was typed.
void Form1Test::relativeOutputFolderIsMadeAbsolute()
{
    QTemporaryDir work;
    const QString picture = work.filePath(QStringLiteral("a.png"));
    writePicture(picture, 40, 30);
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("tiles")));
    const QString before = QDir::currentPath();
    // The working folder is restored however the test ends.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    // The relative "tiles" typed below resolves against this folder.
    QVERIFY(QDir::setCurrent(work.path()));
    Window window;
    window.form->Form_Load();
    window.list().append(picture);
    window.edit("Text3")->setText(QStringLiteral("tiles"));
    window.edit("txtRows")->setText(QStringLiteral("1"));
    window.edit("txtCols")->setText(QStringLiteral("2"));
    window.click("PushButton2");
    QCOMPARE(window.dialogs.texts(QStringLiteral("message")), QStringList{QStringLiteral("Done.")});
    QFile page(work.filePath(QStringLiteral("tiles/a.htm")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // The page must name tiles by the canonical path, so any symbolic link in the temporary
    // folder's path is resolved here too.
    const QString tiles = QDir(work.path()).canonicalPath() + QStringLiteral("/tiles/");
    QVERIFY2(text.contains(QStringLiteral("src='") + tiles + QStringLiteral("a_0001.bmp'")),
             qPrintable(text));
    QVERIFY2(text.contains(tiles + QStringLiteral("a_0002.bmp")), qPrintable(text));
    // One row and two columns give two tiles, numbered from 0001, plus one page.
    QCOMPARE(filesIn(work.filePath(QStringLiteral("tiles"))),
             (QStringList{QStringLiteral("a.htm"), QStringLiteral("a_0001.bmp"),
                          QStringLiteral("a_0002.bmp")}));
    QCOMPARE(window.edit("Text3")->text(), QStringLiteral("tiles"));
}

void Form1Test::enterClicksTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// Enter, keypad Enter and Space each click the push button that has the
// focus ("Clear List" here).
void Form1Test::enterClicksTheFocusedButton()
{
    QFETCH(int, key);
    Window window;
    window.form->Form_Load();
    window.form->show();
    // Key clicks reach the focused button only while the window is active.
    window.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    window.list().append(QStringLiteral("/pictures/a.jpg"));
    auto *clear = window.control<QPushButton>("PushButton5");
    clear->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(clear->hasFocus());
    // Keypad Enter carries KeypadModifier, as a real keypad key does.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier
                                                                 : Qt::NoModifier;
    QTest::keyClick(clear, Qt::Key(key), modifiers);
    // QTRY_COMPARE allows the click to arrive through the event loop.
    QTRY_COMPARE(window.list().count(), 0);
}

void Form1Test::splitWritesTilesPagesAndProgress()
{
    QTemporaryDir pictures;
    QTemporaryDir output;
    writePicture(pictures.filePath(QStringLiteral("cat.png")), 30, 20);
    writePicture(pictures.filePath(QStringLiteral("my.dog.png")), 12, 8);
    Window window;
    window.form->Form_Load();
    window.list().append(pictures.filePath(QStringLiteral("cat.png")));
    window.list().append(pictures.filePath(QStringLiteral("my.dog.png")));
    window.edit("Text3")->setText(output.path());

    // One record per value change: the bar's value and text, and whether the form was busy.
    struct Seen { int value; QString text; bool busy; };
    QList<Seen> seen;
    connect(window.bar(), &QProgressBar::valueChanged, window.form.get(), [&](int value) {
        seen << Seen{value, window.bar()->text(), window.form->isBusy()};
    });
    bool busyAtDone = true;
    // onCall runs for each dialog. The only one is "Done.", so busyAtDone records whether the run
    // had ended before it was shown.
    window.dialogs.onCall = [&](const FakeDialogs::Call &) { busyAtDone = window.form->isBusy(); };
    window.click("PushButton2");

    // Two pictures give 50 and then 100, each step as a share of the list. The bar is then reset
    // to 0 with its idle text.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(0).value, 50);
    QCOMPARE(seen.at(0).text, QStringLiteral("Processing: cat.png"));
    QVERIFY(seen.at(0).busy);
    QCOMPARE(seen.at(1).value, 100);
    QCOMPARE(seen.at(1).text, QStringLiteral("Processing: my.dog.png"));
    QCOMPARE(seen.at(2).value, 0);
    QCOMPARE(seen.at(2).text, QStringLiteral("Progress Bar"));
    QCOMPARE(window.bar()->text(), QStringLiteral("Progress Bar"));
    QCOMPARE(window.dialogs.texts(QStringLiteral("message")), QStringList{"Done."});
    QCOMPARE(window.dialogs.calls.size(), 1);
    QVERIFY(!busyAtDone);
    QCOMPARE(window.form->pointer(), Form1::Pointer::Default);
    // No override cursor may remain after the run.
    QVERIFY(!QApplication::overrideCursor());

    QStringList expected;
    // The default 2 rows by 3 columns give six tiles per picture, numbered with four digits.
    // "my.dog.png" takes "my" as its base, the text before its first dot.
    for (const char *base : {"cat", "my"}) {
        for (int tile = 1; tile <= 6; ++tile)
            expected << QStringLiteral("%1_%2.bmp").arg(QLatin1String(base)).arg(tile, 4, 10, QLatin1Char('0'));
        expected << QLatin1String(base) + QStringLiteral(".htm");
    }
    expected.sort();
    QCOMPARE(filesIn(output.path()), expected);
    // cat.png is 30 by 20, so 3 columns of 10 and 2 rows of 10 give 10 by 10 tiles.
    QCOMPARE(QImage(output.filePath(QStringLiteral("cat_0006.bmp"))).size(), QSize(10, 10));
    QFile page(output.filePath(QStringLiteral("cat.htm")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    // One <tr> per row and one <img> per tile. Tile paths appear with native separators.
    QCOMPARE(html.count("<tr>"), 2);
    QCOMPARE(html.count("<img"), 6);
    QVERIFY(html.contains(QDir::toNativeSeparators(output.filePath(QStringLiteral("cat_0004.bmp"))).toUtf8()));
    // The rows stay in the list and the options as they were.
    QCOMPARE(window.list().count(), 2);
    QCOMPARE(window.edit("txtRows")->text(), QStringLiteral("2"));
}

// Closing the window during a run ends the process at once: no temporary is
// left in the output folder, and every tile under its final name is whole.
// The window runs in a process of its own (tests/app/closerun.cpp), since
// the close really ends it.
void Form1Test::closeDuringSplitLeavesWholeFilesOnly()
{
    QTemporaryDir pictures;
    QTemporaryDir output;
    QTemporaryDir program; // the helper ends without removing what it made
    const QString big = pictures.filePath(QStringLiteral("big.bmp"));
    // A 3000 by 2000 picture in 24-bit RGB with bytes varied by x and y.
    QImage picture(3000, 2000, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y) {
        uchar *line = picture.scanLine(y);
        for (int x = 0; x < 3 * picture.width(); ++x)
            line[x] = uchar(x * 7 + y);
    }
    QVERIFY(picture.save(big));
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper gets the program folder, the output folder, and the same picture ten times.
    run.start(qEnvironmentVariable("TESSARINE_BIN_DIR") + QStringLiteral("/closerun"),
              QStringList{program.path(), output.path()} + QStringList(10, big));
    // Waits up to 60 seconds for the helper to end.
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0); // 3: the run ended before the close

    const QDir folder(output.path());
    const QStringList all = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Only big_NNNN.bmp tiles and big.htm are allowed; any other name, a temporary among them,
    // fails the check below.
    const QRegularExpression finalName(QStringLiteral("^big(_\\d{4}\\.bmp|\\.htm)$"));
    QStringList others;
    for (const QString &name : all)
        if (!finalName.match(name).hasMatch())
            others.append(name);
    QCOMPARE(others, QStringList());
    const QStringList tiles = folder.entryList({QStringLiteral("*.bmp")}, QDir::Files);
    QVERIFY(!tiles.isEmpty());
    // A 300-pixel row at 3 bytes is 900 bytes, already a multiple of 4. The pixel data is 200 ×
    // 900 bytes after the 54-byte header, so any other size means a cut-off tile.
    for (const QString &tile : tiles) // 300 x 200 at 24 bits
        QCOMPARE(QFileInfo(folder.filePath(tile)).size(), qint64(54 + 200 * 900));
}

void Form1Test::splitReportsFailedSteps()
{
    QTemporaryDir pictures;
    QTemporaryDir output;
    writePicture(pictures.filePath(QStringLiteral("good.png")), 6, 4);
    Window window;
    window.form->Form_Load();
    // missing.png comes first and does not exist, so the first report is about it.
    window.list().append(pictures.filePath(QStringLiteral("missing.png")));
    window.list().append(pictures.filePath(QStringLiteral("good.png")));
    window.edit("Text3")->setText(output.path());
    window.edit("txtRows")->setText(QStringLiteral("1"));
    window.edit("txtCols")->setText(QStringLiteral("2"));
    window.click("PushButton2");

    const QStringList reports = window.dialogs.texts(QStringLiteral("errorReport"));
    QVERIFY(!reports.isEmpty());
    QVERIFY2(reports.first().contains(Report128), qPrintable(reports.first()));
    // Every report ends with the screenshot request followed by supportAddress().
    QVERIFY(reports.first().endsWith(QStringLiteral("Please email screenshot of this message to ")
                                     + supportAddress()));
    for (const FakeDialogs::Call &call : window.dialogs.calls)
        if (call.kind == QStringLiteral("errorReport"))
            QCOMPARE(call.title, QStringLiteral("Application Error"));
    // The run goes on to the next image and to its end.
    QCOMPARE(window.dialogs.calls.last().kind, QStringLiteral("message"));
    QCOMPARE(window.dialogs.calls.last().text, QStringLiteral("Done."));
    // good.png is still split after the failure.
    QVERIFY(QFile::exists(output.filePath(QStringLiteral("good_0002.bmp"))));
    QVERIFY(QFile::exists(output.filePath(QStringLiteral("good.htm"))));
}

// Two pictures named alike in different folders: the window shows one
// report for the later one (at the JPEG save step, as "Save as JPG" is
// chosen) naming both files, keeps the earlier one's page, and ends "Done.".
void Form1Test::splitReportsSameBaseName()
{
    QTemporaryDir pictures;
    QTemporaryDir output;
    // The same file name in two folders.
    QVERIFY(QDir(pictures.path()).mkpath(QStringLiteral("a"))
            && QDir(pictures.path()).mkpath(QStringLiteral("b")));
    const QString first = pictures.filePath(QStringLiteral("a/IMG_0001.png"));
    const QString second = pictures.filePath(QStringLiteral("b/IMG_0001.png"));
    writePicture(first, 6, 4);
    writePicture(second, 8, 4);
    Window window;
    window.form->Form_Load();
    window.list().append(first);
    window.list().append(second);
    window.edit("Text3")->setText(output.path());
    window.edit("txtRows")->setText(QStringLiteral("1"));
    window.edit("txtCols")->setText(QStringLiteral("2"));
    // Choosing JPG makes the tiles JPEG, so the clash is reported at the JPEG save step.
    QTest::mouseClick(window.control<QRadioButton>("optSaveJPG"), Qt::LeftButton);
    window.click("PushButton2");

    const QStringList reports = window.dialogs.texts(QStringLiteral("errorReport"));
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().startsWith(QStringLiteral("Name already used: ") + second
                                        + QStringLiteral(" (its tiles and page IMG_0001.htm would "
                                                         "replace those of ")
                                        + first),
             qPrintable(reports.first()));
    QVERIFY2(reports.first().contains(QStringLiteral(
                 "\r\nin Quorvane2021/08/31.Form1.PushButton2_Click at line 148\r\r")),
             qPrintable(reports.first()));
    QCOMPARE(window.dialogs.calls.last().text, QStringLiteral("Done."));
    // Only the first picture's page and tiles remain. Its width of 6 split into 2 columns gives
    // 3-pixel tiles, where the second picture's 8 would give 4.
    QCOMPARE(filesIn(output.path()),
             (QStringList{"IMG_0001.htm", "IMG_0001_0001.jpg", "IMG_0001_0002.jpg"}));
    QCOMPARE(QImage(output.filePath(QStringLiteral("IMG_0001_0002.jpg"))).width(), 3);
}

void Form1Test::qualityCheck_data()
{
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("message");
    QTest::newRow("not numeric") << "abc" << "You must input numeric value.";
    QTest::newRow("empty") << "" << "You must input numeric value.";
    // Quality must lie from 0 to 255. "80.6" passes as a number in range.
    QTest::newRow("above 255") << "300" << "Quality must be between 0 to 255";
    QTest::newRow("below 0") << "-5" << "Quality must be between 0 to 255";
    QTest::newRow("80.6 passes") << "80.6" << "Done.";
    QTest::newRow("80 passes") << "80" << "Done.";
}

// With "Save as JPG" the quality is checked before any tile is written.
void Form1Test::qualityCheck()
{
    QFETCH(QString, quality);
    QFETCH(QString, message);
    QTemporaryDir pictures;
    QTemporaryDir output;
    writePicture(pictures.filePath(QStringLiteral("sea.png")), 6, 4);
    Window window;
    window.form->Form_Load();
    window.form->show();
    // The window is made active so that the focus check below is meaningful: a refused quality
    // puts the focus on the quality field.
    QApplication::setActiveWindow(window.form.get());
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    window.list().append(pictures.filePath(QStringLiteral("sea.png")));
    window.edit("Text3")->setText(output.path());
    window.control<QRadioButton>("optSaveJPG")->setChecked(true);
    window.edit("Text4")->setText(quality);
    window.click("PushButton2");
    QCOMPARE(window.dialogs.calls.size(), 1);
    QCOMPARE(window.dialogs.calls.first().text, message);
    QCOMPARE(window.dialogs.calls.first().title, QStringLiteral("Tessarine"));
    if (message == QStringLiteral("Done.")) {
        // One page and six tiles at the default 2 rows by 3 columns.
        QCOMPARE(filesIn(output.path()).size(), 7);
        QVERIFY(QFile::exists(output.filePath(QStringLiteral("sea_0001.jpg"))));
    } else {
        // A refused quality writes nothing.
        QVERIFY(filesIn(output.path()).isEmpty());
        QCOMPARE(QApplication::focusWidget(), window.edit("Text4"));
    }
}

// The run's own checks come first: an empty list or a bad row count is
// named even when the quality is bad too.
void Form1Test::qualityCheckAfterRunChecks()
{
    QTemporaryDir output;
    Window window;
    window.form->Form_Load();
    window.edit("Text3")->setText(output.path());
    window.control<QRadioButton>("optSaveJPG")->setChecked(true);
    window.edit("Text4")->setText(QStringLiteral("abc"));
    // First Start: the list is empty and the quality "abc" is bad too, yet only the list message
    // is shown.
    window.click("PushButton2");
    // The listed file need not exist, because the row check stops Start first.
    window.list().append(output.filePath(QStringLiteral("sea.png")));
    window.edit("txtRows")->setText(QStringLiteral("x"));
    window.click("PushButton2");
    // Two clicks give two messages, and neither is about quality.
    QCOMPARE(window.dialogs.calls.size(), 2);
    QCOMPARE(window.dialogs.calls.at(0).text, QStringLiteral("No files added."));
    QCOMPARE(window.dialogs.calls.at(1).text, QStringLiteral("You must enter a valid row number."));
}

// During a run the window takes clicks, but "Clear List", Delete and
// double-click change nothing; rows appended are kept.
void Form1Test::busyDuringRun()
{
    QTemporaryDir pictures;
    QTemporaryDir output;
    writePicture(pictures.filePath(QStringLiteral("a.png")), 4, 4);
    Window window;
    window.form->Form_Load();
    window.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    window.list().append(pictures.filePath(QStringLiteral("a.png")));
    window.list().append(pictures.filePath(QStringLiteral("a.png")));
    window.edit("Text3")->setText(output.path());
    ImageListView *view = window.form->listView();
    bool acted = false;
    // Acts once, on the first non-zero value, while the run is still inside its handler.
    connect(window.bar(), &QProgressBar::valueChanged, window.form.get(), [&](int value) {
        if (acted || value == 0)
            return;
        acted = true;
        QVERIFY(window.form->isBusy());
        // Clear List, Delete and double-click during the run must all leave the rows as they are.
        window.click("PushButton5");
        view->selectPosition(1);
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                           view->visualRect(window.list().index(0)).center());
        window.dialogs.fileAnswers << QStringList{pictures.filePath(QStringLiteral("late.png"))};
        // Adding a file during the run appends it after the two rows already listed.
        window.click("PushButton1");
    });
    window.click("PushButton2");
    QVERIFY(acted);
    // 2 + 1 = 3: nothing was removed and one row was added.
    QCOMPARE(window.list().count(), 3);
    QCOMPARE(window.rows().last(), pictures.filePath(QStringLiteral("late.png")));
    // Only the two rows listed at the start were processed.
    QVERIFY(window.dialogs.texts(QStringLiteral("errorReport")).isEmpty());
    QCOMPARE(window.dialogs.texts(QStringLiteral("message")), QStringList{"Done."});
    QVERIFY(!window.form->isBusy());
}

void Form1Test::closingEndsTheProgramDuringARun()
{
    QTemporaryDir pictures;
    QTemporaryDir output;
    writePicture(pictures.filePath(QStringLiteral("a.png")), 4, 4);
    Window window;
    window.form->Form_Load();
    window.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    window.list().append(pictures.filePath(QStringLiteral("a.png")));
    window.edit("Text3")->setText(output.path());
    int endsSeenDuringRun = -1;
    connect(window.bar(), &QProgressBar::valueChanged, window.form.get(), [&](int value) {
        // At 100 the only picture is done but the run has not yet returned. Closing now must call
        // endProcess at once.
        if (value == 100) {
            window.form->close();
            endsSeenDuringRun = window.endCalls;
        }
    });
    window.click("PushButton2");
    // endCalls was already 1 right after close returned, while the run was still in progress.
    QCOMPARE(endsSeenDuringRun, 1);

    // Closing an idle window ends the program the ordinary way.
    Window idle;
    idle.form->Form_Load();
    idle.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(idle.form.get()));
    idle.form->close();
    // An idle close never calls endProcess; the window only hides.
    QCOMPARE(idle.endCalls, 0);
    QVERIFY(!idle.form->isVisible());
}

// QTEST_MAIN creates the QApplication that the window, its dialogs and its events need.
QTEST_MAIN(Form1Test)
#include "tst_form1.moc"
