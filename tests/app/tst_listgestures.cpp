// The list in the window: drops, dragging rows with the mouse, Delete and
// double-click, and the "Add All Image File(s) In Folder" command.

#include "tests/app/fakedialogs.h"

#include "tests/imagelist/fixturetree.h"

#include "app/foldercommand.h"
#include "app/form1.h"
#include "imagelist/imagelist.h"
#include "app/imagelistview.h"
#include "app/settings.h"

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace tessarine;

namespace {

// One shown window with scripted dialogs; drag.ico beside it unless asked
// otherwise.
struct Window
{
    // Empties the native user-scope settings store under this name and syncs it before the form is
    // built, so no value written by an earlier test is in that store when the window loads. That
    // is why the first folder prompt in folderCommand shows the "jpg" preset and an empty folder.
    explicit Window(bool withDragCursor = true)
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marlobeck"));
        store.clear();
        store.sync();
        // QFile::copy fails when the target already exists, but beside is a fresh temporary
        // folder. A failed copy stops the whole test run rather than one test, because later
        // cursor checks would mislead.
        if (withDragCursor
            && !QFile::copy(qEnvironmentVariable("TESSARINE_SOURCE_DIR") + QStringLiteral("/assets/beside/drag.ico"),
                            beside.path() + QStringLiteral("/drag.ico")))
            qFatal("drag.ico could not be placed beside the program");
        // The environment points the program folder at beside, so drag.ico is looked up there. It
        // fixes drawChance at 50 so every run sees the same value, and turns recordSamples into a
        // no-op.
        Form1::Environment environment;
        environment.programFolder = beside.path();
        environment.homePage = QString();
        environment.drawChance = [] { return 50; };
        environment.recordSamples = [] {};
        // Ending the process only counts calls here, so closingDuringAFolderDropEnds can see
        // whether the window asked to end and how often.
        environment.endProcess = [this] { ++endCalls; };
        form = std::make_unique<Form1>(dialogs, settings, environment);
        // Form_Load runs before show. The wait for exposure makes sure the viewport has real
        // geometry before visualRect or any synthetic mouse event uses it.
        form->Form_Load();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qFatal("the window was not shown");
    }

    ImageList &list() const { return form->imageList(); }
    QStringList rows() const { return list().rows(); }
    ImageListView *view() const { return form->listView(); }
    QWidget *viewport() const { return view()->viewport(); }
    // Positions in these tests are 1-based while model rows are 0-based. For example, rowCentre(1)
    // is the centre of model row 0.
    QPoint rowCentre(int position) const { return view()->visualRect(list().index(position - 1)).center(); }
    // Appends in the given order, so fill({"A","B"}) leaves A at position 1 and B at position 2.
    void fill(const QStringList &texts) const
    {
        for (const QString &text : texts)
            list().append(text);
    }
    void clickAddFolder() const
    {
        // The button is found by its object name; the command it starts reads its answers from the
        // scripted dialogs.
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("PushButton4")), Qt::LeftButton);
    }
    // Drags from row `from` over the given rows, then releases.
    void drag(int from, const QList<int> &over) const
    {
        // Press, one move per entry, then release. With an empty list the release lands on the
        // pressed row, so the "no move" case is a plain click that still marks that row as the
        // dragged one.
        QTest::mousePress(viewport(), Qt::LeftButton, {}, rowCentre(from));
        for (int position : over)
            QTest::mouseMove(viewport(), rowCentre(position));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, rowCentre(over.isEmpty() ? from : over.last()));
    }

    QTemporaryDir beside;
    FakeDialogs dialogs;
    Settings settings;
    // form is declared after dialogs and settings, so it is destroyed before the objects it was
    // built with.
    std::unique_ptr<Form1> form;
    int endCalls = 0; // times the window ended the process
};

// Offers data to the list as a file manager would: enter, move, drop. True
// when the list accepted the drag.
bool dropOn(QWidget *target, QMimeData *data)
{
    // Every event uses one fixed point inside the viewport. The drop is sent even when enter or
    // move was refused, so a refusing test also checks that a refused drop adds no rows.
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    const bool accepted = enter.isAccepted() && move.isAccepted();
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return accepted;
}

// Keeps order and duplicates, so a path listed twice becomes two URLs.
QList<QUrl> fileUrls(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

} // namespace

class TestListGestures : public QObject
{
    Q_OBJECT

private slots:
    void dropFilesAndFolders();
    void dropRefusesOtherData();
    void closingDuringAFolderDropEnds();
    void commandLineArguments();
    void dragRows_data();
    void dragRows();
    void dragCursor();
    void dragAgainAndForget();
    void dragScrollsNearEdges();
    void keysKeepTheSelectedRowInView_data();
    void keysKeepTheSelectedRowInView();
    void deleteAndDoubleClick();

    void folderCommand();
    void folderCommandAnswers_data();
    void folderCommandAnswers();
    void folderCommandCancel();
};

// A dropped file is added even though it is not an image, and the same file dropped twice gives
// two rows. A dropped folder is replaced in place by its tree's rows, and everything lands after
// the row already there.
void TestListGestures::dropFilesAndFolders()
{
    Window window;
    fixture::Sandbox dir;
    bool ok = false;
    const QString root = dir.path() + QStringLiteral("/R");
    const QStringList treeRows = fixture::makeStandardTree(root, &ok);
    QVERIFY(ok);
    const QString lone = dir.path() + QStringLiteral("/notes.txt");
    QVERIFY(fixture::makeFile(lone));
    window.fill({QStringLiteral("/first.jpg")});

    QMimeData data;
    data.setUrls(fileUrls({lone, root, lone}));
    QVERIFY(dropOn(window.viewport(), &data));
    QCOMPARE(window.rows(), QStringList{"/first.jpg"} + QStringList{lone} + treeRows + QStringList{lone});

    // Busy (a run or a scan): the drop still appends.
    window.form->setPointer(Form1::Pointer::Busy);
    QMimeData again;
    again.setUrls(fileUrls({lone}));
    QVERIFY(dropOn(window.viewport(), &again));
    window.form->setPointer(Form1::Pointer::Default);
    QCOMPARE(window.rows().last(), lone);
    // 1 existing row + lone + the tree + lone from the first drop, + lone from the second drop
    // gives treeRows.size() + 4.
    QCOMPARE(window.rows().size(), treeRows.size() + 4);
    QVERIFY(window.dialogs.calls.isEmpty());
}

void TestListGestures::dropRefusesOtherData()
{
    Window window;
    // Plain text that looks like a path and a web URL are both refused; only local file URLs are
    // accepted.
    QMimeData text;
    text.setText(QStringLiteral("/tmp/picture.jpg"));
    QVERIFY(!dropOn(window.viewport(), &text));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/picture.jpg"))});
    QVERIFY(!dropOn(window.viewport(), &web));
    QCOMPARE(window.rows(), QStringList());
}

// A dropped folder's walk yields to the window; closing the window then ends
// the program at once instead of walking on behind a closed window.
void TestListGestures::closingDuringAFolderDropEnds()
{
    Window window;
    fixture::Sandbox dir;
    bool ok = false;
    const QString root = dir.path() + QStringLiteral("/R");
    fixture::makeStandardTree(root, &ok);
    QVERIFY(ok);
    // The -1 sentinel tells "the queued call never ran" apart from "ran but nothing ended". The
    // queued call can only run while the folder walk hands control to the event loop. Reading 1
    // right after close() means close ended the process exactly once, before returning.
    int endsAtClose = -1;
    QMetaObject::invokeMethod(
        window.form.get(),
        [&] {
            window.form->close();
            endsAtClose = window.endCalls;
        },
        Qt::QueuedConnection);
    QMimeData data;
    data.setUrls(fileUrls({root}));
    QVERIFY(dropOn(window.viewport(), &data));
    QCOMPARE(endsAtClose, 1);
}

// Files and folders named on the window's command line come in as a drop of
// the same files and folders: relative names from the current folder, empty
// arguments passed over.
void TestListGestures::commandLineArguments()
{
    fixture::Sandbox dir;
    bool ok = false;
    const QString root = dir.path() + QStringLiteral("/R");
    const QStringList treeRows = fixture::makeStandardTree(root, &ok);
    QVERIFY(ok);
    const QString lone = dir.path() + QStringLiteral("/notes.txt");
    QVERIFY(fixture::makeFile(lone));
    const QString missing = dir.path() + QStringLiteral("/missing.jpg");

    // The drop in the first window gives the expected rows that the second window's arguments must
    // reproduce.
    Window dropped;
    QMimeData data;
    data.setUrls(fileUrls({lone, root, missing}));
    QVERIFY(dropOn(dropped.viewport(), &data));

    Window opened;
    const QString before = QDir::currentPath();
    // With the current folder at root, "../notes.txt" resolves to lone and "./" to root. The empty
    // argument is skipped, and missing is kept although no such file exists.
    QVERIFY(QDir::setCurrent(root));
    opened.form->openArguments({QStringLiteral("../notes.txt"), QString(), QStringLiteral("./"),
                                missing});
    // The current folder is restored before any comparison. A failing QCOMPARE returns at once and
    // would otherwise leave it changed for the tests that follow.
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(opened.rows(), dropped.rows());
    QCOMPARE(opened.rows(), QStringList{lone} + treeRows + QStringList{missing});
    QVERIFY(opened.dialogs.calls.isEmpty());
}

// A move onto a row swaps the dragged row with it. "B down over C and D": ABCD becomes ACBD over
// 3, then ACDB over 4. "A jumps onto D" swaps only A and D, giving DBCA. "over and back" swaps
// twice and restores ABCD. selected is the 1-based position the selection ends on.
void TestListGestures::dragRows_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("over");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");
    QTest::newRow("B down over C and D") << 2 << QList<int>{3, 4} << QStringList{"A", "C", "D", "B"} << 4;
    QTest::newRow("A jumps onto D") << 1 << QList<int>{4} << QStringList{"D", "B", "C", "A"} << 4;
    QTest::newRow("D up to A") << 4 << QList<int>{3, 2, 1} << QStringList{"D", "A", "B", "C"} << 1;
    QTest::newRow("over and back") << 2 << QList<int>{3, 2} << QStringList{"A", "B", "C", "D"} << 2;
    QTest::newRow("no move") << 3 << QList<int>{} << QStringList{"A", "B", "C", "D"} << 3;
}

// The dragged file goes where the pointer is; the selection follows it. Also
// while the window is busy.
void TestListGestures::dragRows()
{
    QFETCH(int, from);
    QFETCH(QList<int>, over);
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    // Each pass builds a fresh window, so the busy pass does not start from the rows left by the
    // idle pass.
    for (bool busy : {false, true}) {
        Window window;
        window.fill({"A", "B", "C", "D"});
        window.form->setPointer(busy ? Form1::Pointer::Busy : Form1::Pointer::Default);
        window.drag(from, over);
        window.form->setPointer(Form1::Pointer::Default);
        QCOMPARE(window.rows(), rows);
        QCOMPARE(window.view()->selectedPosition(), selected);
        // After the release the view must no longer consider the button held, or a later plain
        // move would keep dragging.
        QVERIFY(!window.view()->isButtonDown());
    }

    // Over a row holding the same file nothing changes.
    Window twice;
    // Drag A over position 2 to get B A A. Moving over position 3, which holds the same text "A",
    // swaps nothing, so the dragged position stays 2.
    twice.fill({"A", "B", "A"});
    twice.drag(1, {2, 3});
    QCOMPARE(twice.rows(), QStringList({"B", "A", "A"}));
    QCOMPARE(twice.view()->draggedPosition(), 2);
}

// drag.ico over the list while the button is held, the arrow after release;
// without drag.ico rows are dragged all the same.
void TestListGestures::dragCursor()
{
    // A bitmap cursor, taken from drag.ico, shows from the press through the move. The arrow
    // returns on release.
    Window window;
    window.fill({"A", "B"});
    QTest::mousePress(window.viewport(), Qt::LeftButton, {}, window.rowCentre(1));
    QCOMPARE(window.viewport()->cursor().shape(), Qt::BitmapCursor);
    QTest::mouseMove(window.viewport(), window.rowCentre(2));
    QCOMPARE(window.viewport()->cursor().shape(), Qt::BitmapCursor);
    QTest::mouseRelease(window.viewport(), Qt::LeftButton, {}, window.rowCentre(2));
    QCOMPARE(window.viewport()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(window.rows(), QStringList({"B", "A"}));

    // Without drag.ico the cursor never becomes a bitmap, yet the swap of A and B still happens.
    Window without(false);
    without.fill({"A", "B"});
    QTest::mousePress(without.viewport(), Qt::LeftButton, {}, without.rowCentre(1));
    QVERIFY(without.viewport()->cursor().shape() != Qt::BitmapCursor);
    QTest::mouseMove(without.viewport(), without.rowCentre(2));
    QTest::mouseRelease(without.viewport(), Qt::LeftButton, {}, without.rowCentre(2));
    QCOMPARE(without.rows(), QStringList({"B", "A"}));
}

// The dragged row stays the dragged row after the release: a press beside
// the rows and a move drag it again. Once removed it is forgotten.
void TestListGestures::dragAgainAndForget()
{
    Window window;
    window.fill({"A", "B", "C", "D"});
    // A press and release on B with no move marks B, at position 2, as the dragged row.
    window.drag(2, {});
    // Same x as the rows, three pixels above the viewport's bottom edge, which lies below the four
    // short rows.
    const QPoint belowRows(window.rowCentre(4).x(), window.viewport()->height() - 3);
    QTest::mousePress(window.viewport(), Qt::LeftButton, {}, belowRows);
    // A press there picks no row, so the move drags the remembered B. Swapping it with D gives A D
    // C B, with B at position 4.
    QTest::mouseMove(window.viewport(), window.rowCentre(4));
    QTest::mouseRelease(window.viewport(), Qt::LeftButton, {}, window.rowCentre(4));
    QCOMPARE(window.rows(), QStringList({"A", "D", "C", "B"}));
    QCOMPARE(window.view()->draggedPosition(), 4);

    // Rows removed before it: still the same file.
    window.view()->selectPosition(1);
    // Deleting A shifts B from 4 to 3, and the dragged position follows it.
    QTest::keyClick(window.view(), Qt::Key_Delete);
    QCOMPARE(window.view()->draggedPosition(), 3);
    // The dragged row itself removed: a later press beside the rows drags nothing.
    window.view()->selectPosition(3);
    // Deleting B itself clears the dragged position to 0. The next press below the rows and move
    // onto row 1 leave D C unchanged.
    QTest::keyClick(window.view(), Qt::Key_Delete);
    QCOMPARE(window.view()->draggedPosition(), 0);
    QTest::mousePress(window.viewport(), Qt::LeftButton, {}, belowRows);
    QTest::mouseMove(window.viewport(), window.rowCentre(1));
    QTest::mouseRelease(window.viewport(), Qt::LeftButton, {}, window.rowCentre(1));
    QCOMPARE(window.rows(), QStringList({"D", "C"}));
    // "Clear List" forgets it too.
    window.drag(1, {});
    QTest::mouseClick(window.form->findChild<QPushButton *>(QStringLiteral("PushButton5")), Qt::LeftButton);
    QCOMPARE(window.view()->draggedPosition(), 0);
}

// Dragging onto a row within one row's height of the bottom edge brings the
// next row into view; near the top edge the one before; elsewhere nothing.
void TestListGestures::dragScrollsNearEdges()
{
    Window window;
    QStringList texts;
    // Forty rows are enough to need scrolling. The check that at least three rows fit keeps the
    // near-edge and middle cases apart.
    for (int i = 1; i <= 40; ++i)
        texts.append(QStringLiteral("/row%1.jpg").arg(i));
    window.fill(texts);
    QScrollBar *bar = window.view()->verticalScrollBar();
    const int rowHeight = window.view()->visualRect(window.list().index(0)).height();
    QVERIFY(window.viewport()->height() / rowHeight >= 3);

    QTest::mousePress(window.viewport(), Qt::LeftButton, {}, window.rowCentre(1));
    // Row 1 swaps into position 2, which is well away from both edges, so the scroll bar stays at
    // 0.
    QTest::mouseMove(window.viewport(), window.rowCentre(2)); // the middle: no scroll
    QCOMPARE(bar->value(), 0);
    // bottom is the 1-based position of the row under a point 2 px above the viewport's bottom.
    // Dragging onto it moves /row1.jpg to that position. index(bottom) is the following row, and
    // it must now lie wholly inside the viewport.
    const QPoint nearBottom(window.rowCentre(1).x(), window.viewport()->height() - 2);
    const int bottom = window.view()->indexAt(nearBottom).row() + 1;
    QVERIFY(bottom > 2);
    QTest::mouseMove(window.viewport(), nearBottom);
    QTest::mouseRelease(window.viewport(), Qt::LeftButton, {}, nearBottom);
    QVERIFY(bar->value() > 0);
    QVERIFY(window.viewport()->rect().contains(window.view()->visualRect(window.list().index(bottom))));
    QCOMPARE(window.list().text(bottom), QStringLiteral("/row1.jpg"));

    // Now upward from the top edge of the scrolled list.
    const int top = window.view()->indexAt(QPoint(5, 1)).row() + 1;
    QVERIFY(top > 1);
    // The drag starts two rows below the top row and steps through top+1 before reaching 2 px from
    // the top edge. index(top - 2) is position top - 1, the row before, and it must come into
    // view.
    const int start = top + 2;
    QTest::mousePress(window.viewport(), Qt::LeftButton, {}, window.rowCentre(start));
    QTest::mouseMove(window.viewport(), window.rowCentre(top + 1));
    QTest::mouseMove(window.viewport(), QPoint(window.rowCentre(top).x(), 2));
    QTest::mouseRelease(window.viewport(), Qt::LeftButton, {}, QPoint(window.rowCentre(top).x(), 2));
    QVERIFY(window.viewport()->rect().contains(window.view()->visualRect(window.list().index(top - 2))));
}

// Delete with any modifier and double-click remove the selected row, not while busy.
void TestListGestures::deleteAndDoubleClick()
{
    Window window;
    window.fill({"A", "B", "C"});
    // While busy, Delete with Alt and a double-click on row 1 are both ignored.
    window.form->setPointer(Form1::Pointer::Busy);
    window.view()->selectPosition(2);
    QTest::keyClick(window.view(), Qt::Key_Delete, Qt::AltModifier);
    QTest::mouseDClick(window.viewport(), Qt::LeftButton, {}, window.rowCentre(1));
    QCOMPARE(window.rows(), QStringList({"A", "B", "C"}));
    window.form->setPointer(Form1::Pointer::Default);
    window.view()->selectPosition(2);
    // Once idle, Alt+Delete removes the selected B, and a double-click on position 2 removes C,
    // leaving A.
    QTest::keyClick(window.view(), Qt::Key_Delete, Qt::AltModifier);
    QCOMPARE(window.rows(), QStringList({"A", "C"}));
    QTest::mouseDClick(window.viewport(), Qt::LeftButton, {}, window.rowCentre(2));
    QCOMPARE(window.rows(), QStringList({"A"}));
}

// The whole command: the prompt with its preset, the picker at LastFolder,
// both answers remembered, the rows of the tree, busy while scanning.
void TestListGestures::folderCommand()
{
    Window window;
    fixture::Sandbox dir;
    bool ok = false;
    const QString root = dir.path() + QStringLiteral("/R");
    fixture::makeStandardTree(root, &ok);
    QVERIFY(ok);
    window.fill({QStringLiteral("/kept.png")});
    QList<bool> busyAtAppend;
    // Records the busy flag at every insertion into the list. Exactly {true} means the command
    // inserted once, and only while busy.
    connect(&window.list(), &QAbstractItemModel::rowsInserted, this,
            [&] { busyAtAppend.append(window.form->isBusy()); });

    // One answer pair per run: extension "txt" twice, then the folder, first without and then with
    // a trailing separator.
    window.dialogs.inputAnswers = {QStringLiteral("txt"), QStringLiteral("txt")};
    window.dialogs.folderAnswers = {root, root + QStringLiteral("/")};
    window.clickAddFolder();
    // Only notes.txt in the tree ends in txt, and it follows the row that was already there.
    QCOMPARE(window.rows(), QStringList({"/kept.png", root + "/notes.txt"}));
    QCOMPARE(window.settings.extension(), QStringLiteral("txt"));
    QCOMPARE(window.settings.lastFolder(), root);
    QCOMPARE(busyAtAppend, QList<bool>{true});
    QVERIFY(!window.form->isBusy());

    // The second run starts from the answers of the first; a folder given
    // with its final separator gives rows with a single one.
    window.clickAddFolder();
    // The trailing "/" answer still gives a single separator in root + "/notes.txt".
    QCOMPARE(window.rows(), QStringList({"/kept.png", root + "/notes.txt", root + "/notes.txt"}));
    // Four calls: prompt, picker, prompt, picker. The first prompt is preset with "jpg" and the
    // first picker with an empty folder, because the store was emptied. The second pair is preset
    // with the first pair's answers.
    QCOMPARE(window.dialogs.calls.size(), 4);
    const auto &first = window.dialogs.calls.at(0);
    QCOMPARE(first.kind, QStringLiteral("inputBox"));
    QCOMPARE(first.text, folderCommandPrompt());
    // The prompt text is compared literally, including its two carriage returns.
    QCOMPARE(first.text, QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)"));
    QCOMPARE(first.title, window.form->applicationTitle());
    QCOMPARE(first.detail, QStringLiteral("jpg"));
    QCOMPARE(window.dialogs.calls.at(1).kind, QStringLiteral("pickFolder"));
    QCOMPARE(window.dialogs.calls.at(1).text, QStringLiteral("Please select folder:"));
    QCOMPARE(window.dialogs.calls.at(1).detail, QString());
    QCOMPARE(window.dialogs.calls.at(2).detail, QStringLiteral("txt"));
    QCOMPARE(window.dialogs.calls.at(3).detail, root);
    // LastFolder is stored exactly as answered, trailing separator included.
    QCOMPARE(window.settings.lastFolder(), root + QStringLiteral("/"));
}

void TestListGestures::folderCommandAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("names");
    // The expected lists are in the command's order. Files of the chosen folder come first, then
    // files one level down, then two levels down, and within each level names are ordered without
    // regard to case, as A.JPG, a.jpg, b.jpg and sub before Zeta show. "*" takes every file,
    // including those with no extension.
    QTest::newRow("*") << "*"
                       << QStringList{".hiddenro.jpg", "A.JPG", "a.jpg", "b.jpg", "ctrl\x02.jpg", "link.jpg",
                                      "noext", "notes.txt", "x~y.jpg", "sub/c.jpg", "Zeta/f.jpg",
                                      "sub/deeper/d.jpg", "sub/toZeta/f.jpg"};
    // An upper-case answer still matches lower-case .jpg names, and drops noext and notes.txt.
    QTest::newRow("JPG") << "JPG"
                         << QStringList{".hiddenro.jpg", "A.JPG", "a.jpg", "b.jpg", "ctrl\x02.jpg", "link.jpg",
                                        "x~y.jpg", "sub/c.jpg", "Zeta/f.jpg", "sub/deeper/d.jpg",
                                        "sub/toZeta/f.jpg"};
    // An answer with a leading dot is used as given and matches nothing. An empty result reports
    // no error.
    QTest::newRow("leading dot kept") << ".jpg" << QStringList{};
    QTest::newRow("no such files") << "gif" << QStringList{};
}

void TestListGestures::folderCommandAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, names);
    Window window;
    fixture::Sandbox dir;
    bool ok = false;
    const QString root = dir.path() + QStringLiteral("/R");
    fixture::makeStandardTree(root, &ok);
    QVERIFY(ok);
    window.dialogs.inputAnswers = {answer};
    window.dialogs.folderAnswers = {root};
    window.clickAddFolder();
    QStringList expected;
    for (const QString &name : std::as_const(names))
        expected.append(root + QLatin1Char('/') + name);
    QCOMPARE(window.rows(), expected);
    // The extension is saved exactly as typed: "JPG" keeps its case and ".jpg" keeps its dot.
    QCOMPARE(window.settings.extension(), answer);
    QCOMPARE(window.dialogs.texts(QStringLiteral("errorReport")), QStringList());
}

// Cancelling either question changes nothing: no rows, no setting, no busy state.
void TestListGestures::folderCommandCancel()
{
    Window window;
    window.settings.setExtension(QStringLiteral("png"));
    window.settings.setLastFolder(QStringLiteral("/somewhere"));
    bool busySeen = false;
    // Samples the busy flag at every dialog call, so busy shown even while a question is open
    // would be caught.
    window.dialogs.onCall = [&](const FakeDialogs::Call &) { busySeen = busySeen || window.form->isBusy(); };

    // With no answers queued, the scripted prompt cancels. Only that one call is made, and it is
    // preset with the stored "png".
    window.clickAddFolder(); // the prompt cancelled
    QCOMPARE(window.dialogs.calls.size(), 1);
    QCOMPARE(window.dialogs.calls.at(0).detail, QStringLiteral("png"));
    QCOMPARE(window.settings.extension(), QStringLiteral("png"));

    window.dialogs.inputAnswers = {QStringLiteral("bmp")};
    // The prompt answer "bmp" is saved even though the picker that follows is cancelled. The
    // picker is preset with the stored "/somewhere", and that folder stays unchanged.
    window.clickAddFolder(); // the picker cancelled
    QCOMPARE(window.dialogs.calls.size(), 3);
    QCOMPARE(window.dialogs.calls.at(2).detail, QStringLiteral("/somewhere"));
    QCOMPARE(window.settings.extension(), QStringLiteral("bmp"));
    QCOMPARE(window.settings.lastFolder(), QStringLiteral("/somewhere"));
    QCOMPARE(window.rows(), QStringList());
    QVERIFY(!busySeen);
    QVERIFY(!window.form->isBusy());
}

void TestListGestures::keysKeepTheSelectedRowInView_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("selected");
    // "Down past the bottom" is 1 + 20 = 21 and "Up past the top" is 60 - 20 = 40. A selected of 0
    // means the end position depends on the page size and is not compared.
    QTest::newRow("End") << 1 << QList<int>{Qt::Key_End} << 100;
    QTest::newRow("Down past the bottom") << 1 << QList<int>(20, Qt::Key_Down) << 21;
    QTest::newRow("Page Down twice") << 1 << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << 0;
    QTest::newRow("Home from the end") << 100 << QList<int>{Qt::Key_Home} << 1;
    QTest::newRow("Up past the top") << 60 << QList<int>(20, Qt::Key_Up) << 40;
}

// Moving the selection with the keys scrolls it into view, so Delete then
// removes the row the user sees selected.
void TestListGestures::keysKeepTheSelectedRowInView()
{
    QFETCH(int, start);
    QFETCH(QList<int>, keys);
    QFETCH(int, selected);
    Window window;
    QStringList texts;
    for (int i = 1; i <= 100; ++i)
        texts << QStringLiteral("/pictures/%1.jpg").arg(i);
    window.fill(texts);
    // Key clicks must reach a focused view, so focus is awaited before the selection moves.
    window.view()->setFocus();
    QTRY_VERIFY(window.view()->hasFocus());
    window.view()->selectPosition(start);
    for (int key : keys)
        QTest::keyClick(window.view(), Qt::Key(key));
    const int position = window.view()->selectedPosition();
    if (selected > 0)
        QCOMPARE(position, selected);
    // Takes a 1-based position and requires that row's whole rectangle to lie inside the viewport.
    const auto inView = [&](int row) {
        return window.viewport()->rect().contains(
            window.view()->visualRect(window.list().index(row - 1)));
    };
    QVERIFY2(inView(position), qPrintable(QStringLiteral("row %1 is out of sight").arg(position)));
    const QString seen = window.list().text(position);
    // Delete must remove exactly the row seen selected, leaving 99 rows, and the row that becomes
    // current must still be visible.
    QTest::keyClick(window.view(), Qt::Key_Delete);
    QCOMPARE(window.list().count(), 99);
    QVERIFY(!window.rows().contains(seen));
    QVERIFY(inView(window.view()->currentIndex().row() + 1));
}

// QTEST_MAIN creates the application and runs the private slots in their declared order. The moc
// include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestListGestures)
#include "tst_listgestures.moc"
