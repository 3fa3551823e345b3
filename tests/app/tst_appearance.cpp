// The window's look and the sample files, driven through the real window:
// the skin beside the program (present, absent, unusable), the pointer over
// each kind of control, and "Load Sample/Example Files" with the sample list
// recorded at start-up.

#include "tests/support/fixtures.h"

#include "app/cursorfile.h"
#include "app/dialogs.h"
#include "core/errortrap.h"
#include "app/form1.h"
#include "imagelist/imagelist.h"
#include "app/imagelistview.h"
#include "app/samples.h"
#include "app/scrambler.h"
#include "app/settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace tessarine;

namespace {

// The exact wording of the samples command's question. Tests compare the recorded question text
// with it character for character, so a change to the window's wording has to be made here too.
const QString SamplesQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?");

// Answers every dialog from a script and records what was asked.
class ScriptedDialogs : public Dialogs
{
public:
    // One call to question, keeping both its text and its title. Calls are kept in order, so a
    // test can check how many questions came and what the first one said.
    struct Question
    {
        QString text;
        QString title;
    };

    // The single answer that every question gets. It is false by default, so the samples question
    // is answered No unless a test sets it, as yesOpensCurrentSamplesFolder does before pressing.
    bool answerYes = false;
    // Filled in call order and never cleared. A test reads these lists after it acts, so a count
    // of 2 means exactly two questions came since the window was started.
    QList<Question> questions;
    // Holds only the text passed to errorReport. This is how the tests see the failures of
    // start-up steps and commands.
    QStringList reports;
    QList<QUrl> openedUrls;

    // None of these tests expects a plain message, so one showing up records a failure for the
    // running test function, with the message and its title as the failure text.
    void message(const QString &text, const QString &title) override
    {
        QFAIL(qPrintable(QStringLiteral("unexpected message: %1 (%2)").arg(text, title)));
    }
    bool question(const QString &text, const QString &title) override
    {
        questions.append({text, title});
        return answerYes;
    }
    void errorReport(const QString &text) override { reports.append(text); }
    // These three answer as a cancelled dialog would, with an empty string or an empty list.
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    QStringList openFiles(const QString &, const QString &) override { return {}; }
    QString pickFolder(const QString &, const QString &) override { return {}; }
    // Records the address and reports success, so the command goes on as if the folder had opened.
    bool openUrl(const QUrl &url) override
    {
        openedUrls.append(url);
        return true;
    }
};

// Joins the path to the root given by the TESSARINE_SOURCE_DIR environment variable. If the
// variable is unset, the result begins with a bare "/", the asset is not found, and the QVERIFY on
// opening it fails.
QString sourceFile(const QString &relative)
{
    return qEnvironmentVariable("TESSARINE_SOURCE_DIR") + QLatin1Char('/') + relative;
}

// Writes the file, its folder made first.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // The layouts below write into subfolders such as x, Samples and old/Samples. A fresh
    // temporary folder has none of these, so the parent folder is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY2(fixtures::writeFile(path, bytes), qPrintable(path));
}

// Empties the per-user native store under Settings::Application. This makes each test start with
// nothing recorded: nothingRecordedReadsAsFalse needs the "Snapshot" key to be absent. sync writes
// the cleared store out before any window reads it.
void clearSettings()
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                    QLatin1String(Settings::Application));
    store.clear();
    store.sync();
}

QString storedSnapshot()
{
    return Settings::read(QStringLiteral("Snapshot"), QStringLiteral("<none>"));
}

// A program folder of its own, the window started over it.
struct Started
{
    // dialogs and settings are declared before window. So they are built before the window is
    // given them and are destroyed after it, since members are destroyed in reverse order.
    ScriptedDialogs dialogs;
    Settings settings;
    std::unique_ptr<Form1> window;

    explicit Started(const QString &programFolder)
    {
        // Each Started gets its own environment: the program folder under test, an empty home
        // page, a draw chance fixed at 1, and an endProcess that does nothing, so a call to it
        // leaves the test process running.
        Form1::Environment environment;
        environment.programFolder = programFolder;
        environment.homePage = QString(QLatin1String(""));
        environment.drawChance = [] { return 1; };
        environment.endProcess = [] {};
        window = std::make_unique<Form1>(dialogs, settings, environment);
        // Start-up runs inside the constructor. The skin, the colours and the recording of the
        // sample list are therefore already in place when a test first looks at started.
        window->Form_Load();
    }

    // Returns the first child of type T with that object name, or null when there is none. Callers
    // dereference the result directly.
    template<typename T>
    T *control(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    // The window has more than one child named "Label1": pointerAfterMove_data uses index 0 and
    // index 1. This returns them all.
    QList<QWidget *> labels() const
    {
        return window->findChildren<QWidget *>(QStringLiteral("Label1"));
    }
    // A real mouse click on PushButton6, which runs "Load Sample/Example Files". Callers check the
    // list and the recorded questions right after it returns.
    void pressLoadSamples() const
    {
        QTest::mouseClick(control<QPushButton>("PushButton6"), Qt::LeftButton);
    }
};

// The controls that take the button-face colour with a skin.
const char *const ColouredControls[] = {"Frame1", "Frame2", "Frame3", "optSaveBmp",
                                        "optSaveJPG", "Label1", "Label2"};

} // namespace

// QTest calls init before every test function, and each _data function fills the rows for the
// function of the same name.
class TestAppearance : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // The skin.
    void skinPresent();
    void skinAbsent_data();
    void skinAbsent();
    void skinUnusable_data();
    void skinUnusable();
    void skinUnreadableFile();
    void shippedPointerFiles_data();
    void shippedPointerFiles();
    void focusShows_data();
    void focusShows();
    void listScrollBarShows_data();
    void listScrollBarShows();

    // The pointer.
    void pointerAfterMove_data();
    void pointerAfterMove();
    void handStaysUntilResettingArea();
    void noHandFileLeavesArrow();

    // The sample files.
    void samplesRecordedAndLoadedOnce();
    void samplesSkippedWhenDeletedOrListed();
    void emptySamplesFolderRecordedAtEachStart();
    void nothingRecordedReadsAsFalse();
    void yesOpensCurrentSamplesFolder();
    void scramblerFailureEndsTheCommand();

private:
    // A new temporary folder for each test, standing for the program folder. Replacing it in init
    // deletes the previous folder and everything in it.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString program() const { return m_folder->path(); }
};

void TestAppearance::init()
{
    // Settings are cleared first, so a Snapshot stored by an earlier test cannot reach this one.
    clearSettings();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestAppearance::skinPresent()
{
    // The skin shipped in the source tree is copied byte for byte to x/o.cjs under the program
    // folder, where the window looks for it.
    QFile shipped(sourceFile(QStringLiteral("assets/beside/x/o.cjs")));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray sheet = shipped.readAll();
    writeFile(program() + QStringLiteral("/x/o.cjs"), sheet);

    Started started(program());
    QCOMPARE(started.dialogs.reports, QStringList());
    // The window's style sheet must be the file's bytes decoded as UTF-8, unchanged.
    QCOMPARE(started.window->styleSheet(), QString::fromUtf8(sheet));

    // The face colour is taken from the palette's Button role. It must differ from white, because
    // white is what skinAbsent expects without a skin.
    const QColor face = started.window->palette().color(QPalette::Button);
    QVERIFY(face != QColor(Qt::white));
    QCOMPARE(started.window->palette().color(QPalette::Window), face);
    QVERIFY(started.window->autoFillBackground());
    // Each name must match at least one control, and every match must fill its background with the
    // face colour. findChildren covers names used more than once, such as Label1.
    for (const char *name : ColouredControls) {
        const auto controls = started.window->findChildren<QWidget *>(QLatin1String(name));
        QVERIFY2(!controls.isEmpty(), name);
        for (QWidget *control : controls) {
            QCOMPARE(control->palette().color(QPalette::Window), face);
            QVERIFY2(control->autoFillBackground(), name);
        }
    }
    // Start-up went on past the skin.
    QCOMPARE(started.window->windowTitle(), QStringLiteral("Tessarine"));
}

void TestAppearance::skinAbsent_data()
{
    // The layouts under which there is no usable skin at x/o.cjs. An empty layout writes nothing,
    // and the last row makes o.cjs a folder by writing a file inside it.
    QTest::addColumn<QString>("layout");
    QTest::newRow("no folder x") << QString();
    QTest::newRow("folder x without o.cjs") << QStringLiteral("x/other.cjs");
    QTest::newRow("o.cjs is a folder") << QStringLiteral("x/o.cjs/inside");
}

void TestAppearance::skinAbsent()
{
    QFETCH(QString, layout);
    // A red-text sheet is written at the layout's path. If the window picked it up, the empty
    // style sheet check below would fail.
    if (!layout.isEmpty())
        writeFile(program() + QLatin1Char('/') + layout, "QWidget { color: red; }");

    Started started(program());
    QCOMPARE(started.dialogs.reports, QStringList());
    QCOMPARE(started.window->styleSheet(), QString());
    QCOMPARE(started.window->palette().color(QPalette::Window), QColor(Qt::white));
    for (const char *name : ColouredControls) {
        for (QWidget *control : started.window->findChildren<QWidget *>(QLatin1String(name)))
            QCOMPARE(control->palette().color(QPalette::Window), QColor(Qt::white));
    }
}

void TestAppearance::skinUnusable_data()
{
    // Three sheets that cannot be used: invalid UTF-8 bytes inside a comment, a rule left
    // unclosed, and braces reversed.
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("not UTF-8") << QByteArray("QLabel { color: #123456; } /* \xff\xfe */");
    QTest::newRow("unclosed rule") << QByteArray("QGroupBox { border: 1px solid gray;");
    QTest::newRow("stray braces") << QByteArray("}} QLabel {{");
}

// A skin that cannot be used is reported as step 102 of start-up, which then
// goes on; the colours set before the failure stay, the style sheet does not.
void TestAppearance::skinUnusable()
{
    QFETCH(QByteArray, contents);
    writeFile(program() + QStringLiteral("/x/o.cjs"), contents);

    Started started(program());
    QCOMPARE(started.dialogs.reports.size(), 1);
    const QString report = started.dialogs.reports.first();
    QVERIFY2(report.contains(QLatin1String(Location::FormLoad) + QStringLiteral("at line 102\r\r")),
             qPrintable(report));
    QCOMPARE(started.window->styleSheet(), QString());
    const QColor face = started.window->palette().color(QPalette::Button);
    QCOMPARE(started.window->palette().color(QPalette::Window), face);
    QCOMPARE(started.control<QGroupBox>("Frame1")->palette().color(QPalette::Window), face);
    QCOMPARE(started.window->windowTitle(), QStringLiteral("Tessarine"));
    // The list header is still set, which shows that the start-up steps after the skin ran.
    QCOMPARE(started.window->imageList().headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Image Files"));
    // The fonts are the window's as without a skin: bold labels and header.
    const Started plain(program() + QStringLiteral("/elsewhere"));
    // plain is started over a subfolder that does not exist, so it has no skin and gives the
    // reference fonts. The two lists are paired index by index: two Label1 controls plus Label2 on
    // each side.
    QList<QWidget *> labels = started.labels() << started.control<QWidget>("Label2");
    QList<QWidget *> plainLabels = plain.labels() << plain.control<QWidget>("Label2");
    QCOMPARE(labels.size(), 3);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QCOMPARE(labels.at(i)->font(), plainLabels.at(i)->font());
        QVERIFY(labels.at(i)->font().bold());
    }
    // The list header's font must match the skinless window's as well.
    const auto *header = started.window->listView()->header();
    QCOMPARE(header->font(), plain.window->listView()->header()->font());
}

void TestAppearance::listScrollBarShows_data()
{
    QTest::addColumn<bool>("skin");
    QTest::addColumn<int>("rows");
    // Long lists are where a handle sized in proportion to the visible share would become tiny.
    // The 2000-row case is also checked without a skin.
    QTest::newRow("with the skin, 107 rows") << true << 107;
    QTest::newRow("with the skin, 2000 rows") << true << 2000;
    QTest::newRow("without a skin, 2000 rows") << false << 2000;
}

// However long the list, its scroll bar has a handle that can be seen and
// taken (at least 20 pixels long) on a track that stands out from the list.
void TestAppearance::listScrollBarShows()
{
    QFETCH(bool, skin);
    QFETCH(int, rows);
    if (skin) {
        QFile shipped(sourceFile(QStringLiteral("assets/beside/x/o.cjs")));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        // The shipped skin is copied in as in skinPresent.
        writeFile(program() + QStringLiteral("/x/o.cjs"), shipped.readAll());
    }
    Started started(program());
    // Rows are named "/pictures/1.jpg" through "/pictures/<rows>.jpg". The files are never read,
    // so they need not exist.
    for (int i = 1; i <= rows; ++i)
        started.window->imageList().append(QStringLiteral("/pictures/%1.jpg").arg(i));
    // The window is shown and exposed so the list gets a real size. QTRY_VERIFY then waits until
    // the vertical bar appears.
    started.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(started.window.get()));
    QScrollBar *bar = started.window->listView()->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());

    // The option is filled from the bar's own range, position and steps, so subControlRect gives
    // the handle rectangle the style would draw for this bar.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                      QStyle::SC_ScrollBarSlider, bar);
    // The handle must be at least 20 pixels tall. The failure message gives its size in pixels.
    QVERIFY2(
        handle.height() >= 20,
        qPrintable(QStringLiteral("handle %1 x %2 px").arg(handle.width()).arg(handle.height())));

    // The track below the handle (it sits at the top) against the list's own
    // background.
    QApplication::processEvents();
    // Pending paints are flushed before grabbing. The list colour is sampled 2 pixels in from the
    // viewport's bottom-right corner.
    const QImage track = bar->grab().toImage();
    const QColor list = started.window->listView()->viewport()->grab().toImage().pixelColor(
        started.window->listView()->viewport()->width() - 2,
        started.window->listView()->viewport()->height() - 2);
    // The groove is sampled in the middle of its width, three quarters of the way down. For a bar
    // 16 by 400 pixels, that is the point (8, 300).
    const QColor groove = track.pixelColor(track.width() / 2, track.height() * 3 / 4);
    // The distance is the sum of the per-channel differences, from 0 to 765, and 12 is the least
    // accepted. A groove of #f0f0f0 on white gives 15+15+15 = 45, which passes.
    const int distance = std::abs(groove.red() - list.red())
        + std::abs(groove.green() - list.green()) + std::abs(groove.blue() - list.blue());
    QVERIFY2(distance >= 12,
             qPrintable(QStringLiteral("track %1 on list %2").arg(groove.name(), list.name())));
}

void TestAppearance::focusShows_data()
{
    QTest::addColumn<bool>("skin");
    QTest::newRow("with the skin") << true;
    QTest::newRow("without a skin") << false;
}

// Every control that takes the keyboard focus shows it clearly: its picture
// focused differs from its picture unfocused in about as many pixels as a
// one-pixel outline has, each clearly (a colour distance over 100 of 441).
void TestAppearance::focusShows()
{
    QFETCH(bool, skin);
    if (skin) {
        QFile shipped(sourceFile(QStringLiteral("assets/beside/x/o.cjs")));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        writeFile(program() + QStringLiteral("/x/o.cjs"), shipped.readAll());
    }
    Started started(program());
    QCOMPARE(started.dialogs.reports, QStringList());
    // The style sheet is empty exactly when there is no skin.
    QCOMPARE(started.window->styleSheet().isEmpty(), !skin);
    started.window->show();
    started.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(started.window.get()));
    // Focus shown the way a keyboard user sees it: once Tab has been pressed.
    QWidget *first = QApplication::focusWidget();
    QVERIFY(first);
    QTest::keyClick(first, Qt::Key_Tab);
    QVERIFY(started.window->testAttribute(Qt::WA_KeyboardFocusChange));

    // Pending events are processed first so the repaint after a focus change is in the grab.
    // Converting to RGB32 lets the loop read each pixel as one QRgb.
    const auto picture = [](QWidget *control) {
        QApplication::processEvents();
        return control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    int checked = 0;
    QStringList faint;
    // Hidden, disabled and proxied controls are skipped, as are controls without tab focus. A
    // proxied control passes its focus to another widget, so its own picture would not change.
    for (QWidget *control : started.window->findChildren<QWidget *>()) {
        if (!control->isVisible() || !control->isEnabled() || control->focusProxy()
            || (control->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        // Whatever holds focus loses it, so the unfocused picture really shows no focus.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QTRY_VERIFY(!control->hasFocus());
        const QImage unfocused = picture(control);
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        const QImage focused = picture(control);
        QCOMPARE(focused.size(), unfocused.size());
        qsizetype differing = 0;
        for (int y = 0; y < focused.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(focused.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(unfocused.constScanLine(y));
            for (int x = 0; x < focused.width(); ++x) {
                const int r = qRed(a[x]) - qRed(b[x]);
                const int g = qGreen(a[x]) - qGreen(b[x]);
                const int bl = qBlue(a[x]) - qBlue(b[x]);
                // The squared distance must exceed 100 squared. The largest possible distance is
                // sqrt(3 × 255²) ≈ 441. White going to grey 128 gives 127 per channel, about 220,
                // and counts.
                if (r * r + g * g + bl * bl > 100 * 100)
                    ++differing;
            }
        }
        const QSize size = control->size() / control->devicePixelRatio();
        // Three quarters of a one-pixel outline of the control: rounded
        // corners and a ring drawn round a caption only are enough.
        const qsizetype outline = (2 * (size.width() + size.height()) - 4) * 3 / 4;
        // For a control 100 by 30, the bar is (2 × 130 − 4) × 3 / 4 = 192 differing pixels.
        // Controls below it are listed in faint.
        if (differing < outline)
            faint << QStringLiteral("%1 (%2 of %3)")
                         .arg(control->objectName())
                         .arg(differing)
                         .arg(outline);
        ++checked;
    }
    // At least ten controls must have been checked, so the loop cannot pass by skipping
    // everything.
    QVERIFY(checked >= 10);
    QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral(", "))));
}

void TestAppearance::skinUnreadableFile()
{
    const QString skin = program() + QStringLiteral("/x/o.cjs");
    writeFile(skin, "QLabel { color: red; }");
    // Every permission is removed from the skin file. If it can still be opened, as for root,
    // there is no unreadable file to test.
    QFile::setPermissions(skin, QFileDevice::Permissions());
    QFile probe(skin);
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("this user reads files without read permission (root): no unreadable file to test");

    Started started(program());
    QCOMPARE(started.dialogs.reports.size(), 1);
    // The report begins with the system's error text and CRLF, and still names step 102 of
    // start-up.
    QVERIFY(started.dialogs.reports.first().startsWith(QStringLiteral("Permission denied\r\n")));
    QVERIFY(started.dialogs.reports.first().contains(QStringLiteral("at line 102")));
    QCOMPARE(started.window->styleSheet(), QString());
}

void TestAppearance::shippedPointerFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QPoint>("hotSpot");
    // Each shipped pointer file with the hot spot expected for it.
    QTest::newRow("hand") << QStringLiteral("HAND-M.CUR") << QPoint(11, 1);
    QTest::newRow("drag") << QStringLiteral("drag.ico") << QPoint(16, 16);
}

// The pointers drawn for the program read back at 32 x 32 with the hot spot
// the file names; the hand's hot spot is on the finger, not on a clear pixel.
void TestAppearance::shippedPointerFiles()
{
    QFETCH(QString, file);
    QFETCH(QPoint, hotSpot);

    // The file is read from the source tree, not from a program folder.
    const QCursor cursor = readCursorFile(sourceFile(QStringLiteral("assets/beside/") + file));
    QCOMPARE(cursor.pixmap().size(), QSize(32, 32));
    QCOMPARE(cursor.hotSpot(), hotSpot);
    // The pixel at the hot spot must have some opacity.
    QVERIFY(cursor.pixmap().toImage().pixelColor(hotSpot).alpha() > 0);
}

namespace {

using Pointer = Form1::Pointer;

// A window with the shipped hand cursor beside it, shown so that mouse moves
// come through the platform like a user's.
struct Shown : Started
{
    // withHand runs in the initializer list, before the base Started is built. The hand file is
    // therefore in place when Form_Load runs in the base constructor.
    explicit Shown(const QString &programFolder)
        : Started(withHand(programFolder))
    {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
    }

    // Static, because it runs before the object exists. It returns the same reference it was
    // given; the result of the copy is not checked here.
    static const QString &withHand(const QString &programFolder)
    {
        QFile::copy(sourceFile(QStringLiteral("assets/beside/HAND-M.CUR")),
                    programFolder + QStringLiteral("/HAND-M.CUR"));
        return programFolder;
    }

    // "Form1" means the window itself. Other controls match on object name and their "index"
    // property, where a control without the property reads as 0. Returns null when nothing
    // matches.
    QWidget *named(const QString &name, int index) const
    {
        if (name == QLatin1String("Form1"))
            return window.get();
        for (QWidget *widget : window->findChildren<QWidget *>(name)) {
            if (widget->property("index").toInt() == index)
                return widget;
        }
        return nullptr;
    }

    // A spot on the control itself: its middle, or for the window and the
    // frames a place that no child covers.
    QPoint spotOn(QWidget *control) const
    {
        // A corner of the window. moveOver verifies that no child lies under it.
        if (control == window.get())
            return {3, 3};
        // Group boxes are probed 8 pixels in from their bottom-right corner. moveOver checks that
        // this spot belongs to the box itself.
        if (qobject_cast<QGroupBox *>(control))
            return control->mapTo(window.get(), QPoint(control->width() - 8, control->height() - 8));
        // For the tree view, the centre of its viewport is used, the part that takes the mouse.
        if (auto *view = qobject_cast<QTreeView *>(control))
            return view->viewport()->mapTo(window.get(), view->viewport()->rect().center());
        return control->mapTo(window.get(), control->rect().center());
    }

    void moveOver(QWidget *control) const
    {
        const QPoint spot = spotOn(control);
        QWidget *under = window->childAt(spot);
        // The spot must belong to the control or one of its descendants, or to no child at all for
        // the window. Otherwise the move would test another control.
        QVERIFY2(control == window.get() ? under == nullptr
                                         : (under == control || control->isAncestorOf(under)),
                 qPrintable(control->objectName()));
        // The move goes through the platform window, so the window gets mouse events the way it
        // would from a user.
        QTest::mouseMove(window->windowHandle(), spot);
    }
};

} // namespace

void TestAppearance::pointerAfterMove_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("index");
    QTest::addColumn<Pointer>("before");
    QTest::addColumn<Pointer>("after");

    const QStringList buttons = {QStringLiteral("PushButton1"), QStringLiteral("PushButton2"),
                                 QStringLiteral("PushButton3"), QStringLiteral("PushButton4"),
                                 QStringLiteral("PushButton5"), QStringLiteral("PushButton6")};
    // The resetting areas: moving over one turns the custom pointer back into the default.
    const QList<QPair<QString, int>> resetting = {
        {QStringLiteral("Form1"), 0},  {QStringLiteral("Frame1"), 0}, {QStringLiteral("Frame2"), 0},
        {QStringLiteral("Frame3"), 0}, {QStringLiteral("Label1"), 0}, {QStringLiteral("Label1"), 1},
        {QStringLiteral("Text3"), 0},  {QStringLiteral("txtRows"), 0}, {QStringLiteral("txtCols"), 0},
        {QStringLiteral("ListView1"), 0}};
    // These controls leave any pointer as it was.
    const QStringList others = {QStringLiteral("optSaveBmp"), QStringLiteral("optSaveJPG"),
                                QStringLiteral("Label2"), QStringLiteral("Text4"),
                                QStringLiteral("ProgressBar1")};

    const auto row = [](const QString &name, int index, Pointer before, Pointer after) {
        // Rows are named like "PushButton1/0 from 0", with the starting pointer given as its
        // number.
        QTest::addRow("%s/%d from %d", qPrintable(name), index, int(before))
            << name << index << before << after;
    };
    for (const QString &button : buttons) {
        row(button, 0, Pointer::Default, Pointer::Custom);
        // In every group, a busy pointer stays busy when the mouse moves.
        row(button, 0, Pointer::Busy, Pointer::Busy);
    }
    for (const auto &[name, index] : resetting) {
        row(name, index, Pointer::Custom, Pointer::Default);
        row(name, index, Pointer::Busy, Pointer::Busy);
    }
    for (const QString &other : others) {
        row(other, 0, Pointer::Custom, Pointer::Custom);
        row(other, 0, Pointer::Default, Pointer::Default);
        row(other, 0, Pointer::Busy, Pointer::Busy);
    }
}

void TestAppearance::pointerAfterMove()
{
    QFETCH(QString, control);
    QFETCH(int, index);
    QFETCH(Pointer, before);
    QFETCH(Pointer, after);

    Shown shown(program());
    // The hand was loaded from the HAND-M.CUR copied in by Shown.
    QVERIFY(shown.window->handCursor().has_value());
    QWidget *target = shown.named(control, index);
    QVERIFY(target);
    shown.window->setPointer(before);
    shown.moveOver(target);
    QCOMPARE(shown.window->pointer(), after);

    switch (after) {
    case Pointer::Custom:
        QCOMPARE(shown.window->cursor().shape(), Qt::BitmapCursor);
        // The custom pointer is the bitmap read from the file, with the hot spot
        // shippedPointerFiles expects.
        QCOMPARE(shown.window->cursor().hotSpot(), QPoint(11, 1));
        break;
    case Pointer::Busy:
        // Busy is shown as an application override cursor with the wait shape. Returning to the
        // default removes it so the final check can pass.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        shown.window->setPointer(Pointer::Default); // leaves no override behind
        break;
    case Pointer::Default:
        QCOMPARE(shown.window->cursor().shape(), Qt::ArrowCursor);
        break;
    }
    // No override cursor is left behind in any case.
    QVERIFY(!QApplication::overrideCursor());
}

// From "Start Splitting" onto the progress bar and the option buttons the
// hand stays; the next resetting area brings the arrow back.
void TestAppearance::handStaysUntilResettingArea()
{
    Shown shown(program());
    shown.moveOver(shown.named(QStringLiteral("PushButton2"), 0));
    QCOMPARE(shown.window->pointer(), Pointer::Custom);
    for (const char *name : {"ProgressBar1", "optSaveJPG", "Text4", "Label2"}) {
        shown.moveOver(shown.named(QLatin1String(name), 0));
        QCOMPARE(shown.window->pointer(), Pointer::Custom);
    }
    shown.moveOver(shown.named(QStringLiteral("Frame3"), 0));
    QCOMPARE(shown.window->pointer(), Pointer::Default);
    QCOMPARE(shown.window->cursor().shape(), Qt::ArrowCursor);
}

// Without HAND-M.CUR the buttons set the custom value, which shows the arrow.
void TestAppearance::noHandFileLeavesArrow()
{
    // No HAND-M.CUR is copied, so the window has no hand cursor.
    Started started(program());
    QCOMPARE(started.dialogs.reports, QStringList());
    QVERIFY(!started.window->handCursor().has_value());
    started.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(started.window.get()));
    QWidget *button = started.control<QPushButton>("PushButton1");
    QTest::mouseMove(started.window->windowHandle(),
                     button->mapTo(started.window.get(), button->rect().center()));
    QCOMPARE(started.window->pointer(), Pointer::Custom);
    QCOMPARE(started.window->cursor().shape(), Qt::ArrowCursor);
}

// First start with three samples: the stored value is the scrambled join of
// their full paths in listing order; the command appends them once.
void TestAppearance::samplesRecordedAndLoadedOnce()
{
    // Three sample files go into Samples, and one more sits in the subfolder "sub".
    const QString samples = program() + QStringLiteral("/Samples/");
    for (const char *name : {"b.png", "A.jpg", "c d.gif"})
        writeFile(samples + QLatin1String(name), "x");
    QDir().mkpath(samples + QStringLiteral("sub")); // folders are not samples
    writeFile(samples + QStringLiteral("sub/deeper.png"), "x");
    // The expected order is A.jpg, b.png, c d.gif, with full paths under the program folder. The
    // subfolder and its file are absent.
    const QStringList expected = {samples + QStringLiteral("A.jpg"), samples + QStringLiteral("b.png"),
                                  samples + QStringLiteral("c d.gif")};

    Started started(program());
    QCOMPARE(started.dialogs.reports, QStringList());
    const QString stored = storedSnapshot();
    // The stored value must equal ShiftScramble of the paths joined by '|' with the key
    // "wrenfold", and it must unscramble back to that join.
    QCOMPARE(stored, ShiftScramble(expected.join(QLatin1Char('|')), QStringLiteral("wrenfold")));
    QCOMPARE(ShiftUnscramble(stored, QStringLiteral("wrenfold")), expected.join(QLatin1Char('|')));

    started.pressLoadSamples();
    QCOMPARE(started.window->imageList().rows(), expected);
    QCOMPARE(started.dialogs.questions.size(), 1);
    QCOMPARE(started.dialogs.questions.first().text, SamplesQuestion);
    QCOMPARE(started.dialogs.questions.first().title, started.window->applicationTitle());
    QVERIFY(started.dialogs.openedUrls.isEmpty()); // answered No

    // A second press adds no duplicates, yet the question is asked again.
    started.pressLoadSamples();
    QCOMPARE(started.window->imageList().rows(), expected);
    QCOMPARE(started.dialogs.questions.size(), 2);
    QCOMPARE(started.dialogs.reports, QStringList());

    // A later start keeps the recorded list, also when the folder changed.
    writeFile(samples + QStringLiteral("added later.png"), "x");
    Started again(program());
    QCOMPARE(storedSnapshot(), stored);
    again.pressLoadSamples();
    QCOMPARE(again.window->imageList().rows(), expected);
}

void TestAppearance::samplesSkippedWhenDeletedOrListed()
{
    const QString samples = program() + QStringLiteral("/Samples/");
    for (const char *name : {"one.png", "two.png", "three.png"})
        writeFile(samples + QLatin1String(name), "x");

    Started started(program());
    // one.png is deleted after its path was recorded. two.png is already listed, and so is
    // THREE.png, which differs from a sample only in case.
    QVERIFY(QFile::remove(samples + QStringLiteral("one.png")));
    ImageList &list = started.window->imageList();
    list.append(samples + QStringLiteral("two.png"));
    list.append(samples + QStringLiteral("THREE.png")); // differs in case only: not the same

    started.pressLoadSamples();
    // Existing rows keep their places, and only three.png is appended. The deleted file is
    // skipped, and two.png is not listed twice.
    QCOMPARE(list.rows(), (QStringList{samples + QStringLiteral("two.png"),
                                       samples + QStringLiteral("THREE.png"),
                                       samples + QStringLiteral("three.png")}));
    QCOMPARE(started.dialogs.questions.size(), 1);
}

// With no sample files the empty string is stored, and every start records
// the list again until the folder holds files.
void TestAppearance::emptySamplesFolderRecordedAtEachStart()
{
    // A Samples folder that exists but holds nothing.
    QDir().mkpath(program() + QStringLiteral("/Samples"));
    {
        Started started(program());
        QCOMPARE(started.dialogs.reports, QStringList());
        QCOMPARE(storedSnapshot(), QString());
        started.pressLoadSamples();
        QCOMPARE(started.window->imageList().count(), 0);
        QCOMPARE(started.dialogs.questions.size(), 1);
    }
    {
        Started started(program()); // still empty
        QCOMPARE(storedSnapshot(), QString());
    }
    const QString sample = program() + QStringLiteral("/Samples/late.png");
    writeFile(sample, "x");
    Started started(program());
    // A single file is scrambled alone, with no separator.
    QCOMPARE(storedSnapshot(), ShiftScramble(sample, QStringLiteral("wrenfold")));
    started.pressLoadSamples();
    QCOMPARE(started.window->imageList().rows(), QStringList{sample});
}

// Without a recorded list the read gives the text "False", which names no
// file: nothing is appended, and the question still comes.
void TestAppearance::nothingRecordedReadsAsFalse()
{
    writeFile(program() + QStringLiteral("/Samples/a.png"), "x");
    QCOMPARE(storedSnapshot(), QStringLiteral("<none>"));
    ScriptedDialogs dialogs;
    Settings settings;
    ImageList list;
    int yields = 0;
    // loadSampleFiles is called directly, without a window. The callback counts the yields and the
    // title is given.
    loadSampleFiles(list, settings, dialogs, program(), [&yields] { ++yields; },
                    QStringLiteral("Title"));
    QCOMPARE(list.count(), 0);
    QCOMPARE(yields, 5); // one per character of "False"
    QCOMPARE(dialogs.questions.size(), 1);
    QCOMPARE(dialogs.questions.first().title, QStringLiteral("Title"));
}

// After the program folder moved, the recorded paths still name the old
// place; Yes opens the samples folder of the current one.
void TestAppearance::yesOpensCurrentSamplesFolder()
{
    const QString oldFolder = program() + QStringLiteral("/old");
    const QString newFolder = program() + QStringLiteral("/new");
    writeFile(oldFolder + QStringLiteral("/Samples/kept.png"), "x");
    writeFile(oldFolder + QStringLiteral("/Samples/gone.png"), "x");
    writeFile(newFolder + QStringLiteral("/Samples/kept.png"), "x");
    {
        Started first(oldFolder);
        QVERIFY(!storedSnapshot().isEmpty());
    }
    QVERIFY(QFile::remove(oldFolder + QStringLiteral("/Samples/gone.png")));

    Started started(newFolder);
    started.dialogs.answerYes = true;
    started.pressLoadSamples();
    // The recorded path of the old folder is loaded. gone.png was removed, so it is skipped, and
    // the new folder's kept.png is not added.
    QCOMPARE(started.window->imageList().rows(),
             QStringList{oldFolder + QStringLiteral("/Samples/kept.png")});
    // Yes opens the current folder's Samples, as a local file URL ending in a slash.
    QCOMPARE(started.dialogs.openedUrls,
             QList<QUrl>{QUrl::fromLocalFile(newFolder + QStringLiteral("/Samples/"))});
    QVERIFY(started.dialogs.openedUrls.first().isLocalFile());
}

// A stored list too long for the scrambler fails at step 100 of the command;
// the rest of it, the question included, is skipped.
void TestAppearance::scramblerFailureEndsTheCommand()
{
    writeFile(program() + QStringLiteral("/Samples/a.png"), "x");
    Started started(program());
    // A stored value one character longer than ScrambleLimit.
    Settings::write(QStringLiteral("Snapshot"), QString(ScrambleLimit + 1, QLatin1Char('a')));

    started.pressLoadSamples();
    QCOMPARE(started.window->imageList().count(), 0);
    QVERIFY(started.dialogs.questions.isEmpty());
    QCOMPARE(started.dialogs.reports.size(), 1);
    // The report must equal errorReportText built from "Overflow", the LoadSamples location and
    // step 100.
    QCOMPARE(started.dialogs.reports.first(),
             errorReportText(QStringLiteral("Overflow"), QLatin1String(Location::LoadSamples), 100));
}

// QTEST_MAIN creates the application and runs every private slot. The moc include supplies the
// meta-object code for Q_OBJECT.
QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
