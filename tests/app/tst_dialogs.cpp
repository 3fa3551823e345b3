// Qt's side of the program's dialogs: the boxes have the titles, icons,
// buttons and texts the program asks for, and prompts give their answers.

#include "app/dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace tessarine;

namespace {

// Runs inspect on the modal dialog as soon as it is open.
void whenOpen(const std::function<void(QWidget *)> &inspect)
{
    // QTimer::singleShot with zero delay queues the lambda on the event loop. The dialog call that
    // follows blocks in its own modal loop, so the lambda runs while that loop is spinning and the
    // box is the active modal widget. The call would not return until something closes the box, so
    // whenOpen must be called before it.
    QTimer::singleShot(0, qApp, [inspect] {
        QWidget *dialog = QApplication::activeModalWidget();
        // QVERIFY in a lambda returns only from the lambda. A missing modal widget records a
        // failure, and the caller's inspected flag stays false.
        QVERIFY(dialog);
        inspect(dialog);
    });
}

} // namespace

// Each test opens a real Qt dialog through QtDialogs and answers it from a queued callback,
// because every dialog call blocks until its box closes.
class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row names the QtDialogs method to call, the title the box must show, its icon and
    // standard buttons as ints, the button to press, and what the call must return for that press.
    void boxes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("answer");
        QTest::newRow("message") << "message" << "Tessarine" << int(QMessageBox::NoIcon)
                                 << int(QMessageBox::Ok) << int(QMessageBox::Ok) << false;
        // errorReport takes no title argument, so this row's title and Warning icon are what the
        // box must set by itself.
        QTest::newRow("error report") << "errorReport" << "Application Error"
                                      << int(QMessageBox::Warning) << int(QMessageBox::Ok)
                                      << int(QMessageBox::Ok) << false;
        // The two question rows differ only in the button pressed: Yes must give true and No must
        // give false.
        QTest::newRow("question, yes") << "question" << "Tessarine" << int(QMessageBox::NoIcon)
                                       << int(QMessageBox::Yes | QMessageBox::No)
                                       << int(QMessageBox::Yes) << true;
        QTest::newRow("question, no") << "question" << "Tessarine" << int(QMessageBox::NoIcon)
                                      << int(QMessageBox::Yes | QMessageBox::No)
                                      << int(QMessageBox::No) << false;
    }

    void boxes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(bool, answer);
        QtDialogs dialogs;
        // The text mixes CRLF, a double CR and tag-like markup. Each "\r\n" and each lone "\r"
        // must become "\n", so "\r\r" gives "\n\n". The tags must be shown literally, which the
        // PlainText check confirms.
        const QString text = QStringLiteral("First <b>line</b>\r\nin a.jpg\r\rPlease");
        bool inspected = false;
        // The lambda captures by reference. It runs inside the dialog call below while this frame
        // is still alive.
        whenOpen([&](QWidget *widget) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), title);
            QCOMPARE(int(box->icon()), icon);
            QCOMPARE(int(box->standardButtons()), buttons);
            QCOMPARE(box->text(), QStringLiteral("First <b>line</b>\nin a.jpg\n\nPlease"));
            QCOMPARE(box->textFormat(), Qt::PlainText);
            inspected = true;
            // Clicking the button closes the modal box so the dialog call can return; without this
            // click the test would hang.
            box->button(QMessageBox::StandardButton(press))->click();
        });
        // result starts false, so the message and errorReport rows, which never assign it, compare
        // against false.
        bool result = false;
        if (kind == QStringLiteral("message"))
            dialogs.message(text, title);
        else if (kind == QStringLiteral("errorReport"))
            dialogs.errorReport(text);
        else
            result = dialogs.question(text, title);
        // Confirms the queued check really ran while a box was open.
        QVERIFY(inspected);
        QCOMPARE(result, answer);
    }

    // A box with a short text ("Done.") is wide enough for its title beside
    // the window manager's buttons, and offers neither minimise nor
    // maximise.
    void boxesFitTheirTitle_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("Done.") << "message"
                               << "Tessarine";
        QTest::newRow("long title") << "message"
                                    << "A title far longer than the text of the box";
        QTest::newRow("error report") << "errorReport"
                                      << "Application Error";
        QTest::newRow("question") << "question"
                                  << "Tessarine";
    }

    void boxesFitTheirTitle()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QtDialogs dialogs;
        bool inspected = false;
        whenOpen([&](QWidget *widget) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            QVERIFY(box);
            // The title is measured in the box's own font, and 120 pixels are left over for the
            // window manager's buttons. For the "long title" row, the box must grow well past what
            // "Done." alone needs.
            const int titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
            QVERIFY2(box->width() >= titleWidth + 120,
                     qPrintable(QStringLiteral("%1 px wide").arg(box->width())));
            // Without CustomizeWindowHint the window manager adds its own
            // buttons, minimise and maximise among them.
            const Qt::WindowFlags flags = box->windowFlags();
            // A title bar is kept while the minimise and maximise hints are absent, so the window
            // manager is asked to leave those buttons out.
            QVERIFY(flags & Qt::CustomizeWindowHint);
            QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
            QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
            QVERIFY(flags & Qt::WindowTitleHint);
            inspected = true;
            // Any button closes the box, and this test does not look at the answer.
            box->buttons().first()->click();
        });
        if (kind == QStringLiteral("message"))
            dialogs.message(QStringLiteral("Done."), title);
        else if (kind == QStringLiteral("errorReport"))
            dialogs.errorReport(QStringLiteral("Done."));
        else
            dialogs.question(QStringLiteral("Done?"), title);
        QVERIFY(inspected);
    }

    void inputBox_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer");
        // A null typed value means the preset "jpg" is left as it is. The "cancelled" row types
        // "png" and then rejects, so inputBox must return an empty string whatever was typed.
        QTest::newRow("preset kept") << true << QString() << "jpg";
        QTest::newRow("typed") << true << "png" << "png";
        QTest::newRow("cancelled") << false << "png" << "";
    }

    void inputBox()
    {
        QFETCH(bool, accept);
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QtDialogs dialogs;
        whenOpen([&](QWidget *widget) {
            auto *dialog = qobject_cast<QInputDialog *>(widget);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Tessarine"));
            QCOMPARE(dialog->labelText(), QStringLiteral("Extension:"));
            QCOMPARE(dialog->textValue(), QStringLiteral("jpg"));
            // isNull, not isEmpty, separates "type nothing" (a null from the data row) from typing
            // an empty text.
            if (!typed.isNull())
                dialog->setTextValue(typed);
            // Accepting or rejecting ends the dialog's loop, so inputBox returns and its answer is
            // compared below.
            accept ? dialog->accept() : dialog->reject();
        });
        QCOMPARE(dialogs.inputBox(QStringLiteral("Extension:"), QStringLiteral("Tessarine"),
                                  QStringLiteral("jpg")),
                 answer);
    }

    // The picker starts from the folder given when it exists, from its own
    // default otherwise, and never with a stale name typed in as the answer.
    void pickFolderStart_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing folder") << true;
        QTest::newRow("folder gone") << false;
    }

    void pickFolderStart()
    {
        QFETCH(bool, exists);
        QTemporaryDir dir;
        // When exists is false, the start path lies under the temporary folder but is never
        // created, so the picker must start somewhere else.
        const QString start = exists ? dir.path() : dir.filePath(QStringLiteral("unplugged/photos"));
        QtDialogs dialogs;
        whenOpen([&](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            QVERIFY(dialog);
            // Holds for both rows: the picker never opens on a folder that does not exist.
            QVERIFY(dialog->directory().exists());
            if (exists)
                QCOMPARE(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
            // "fileNameEdit" is the name field inside Qt's widget-based file dialog. The check
            // fails if no such child is found.
            auto *typed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(typed);
            // The last part of a missing start path must not be left in the name field, where
            // accepting would hand it back as the answer.
            QVERIFY(!typed->text().contains(QLatin1String("photos")));
            dialog->reject();
        });
        // The picker is rejected, so pickFolder must return a text equal to QString(); an empty
        // string also compares equal.
        QCOMPARE(dialogs.pickFolder(QStringLiteral("Please select folder:"), start), QString());
    }

    void texts()
    {
        // Each "description|patterns" pair becomes one Qt filter. Semicolons in the description's
        // bracket become spaces, and the patterns after the bar are dropped.
        QCOMPARE(QtDialogs::qtFilter(QStringLiteral(
                     "Image Files (*.bmp;*.jpg;*.gif;*.png)|*.bmp;*.jpg;*.gif;*.png")),
                 QStringLiteral("Image Files (*.bmp *.jpg *.gif *.png)"));
        // A description without a bracket gets the patterns after the bar appended in brackets:
        // "Pictures|*.png" gives "Pictures (*.png)".
        QCOMPARE(QtDialogs::qtFilter(QStringLiteral("Pictures|*.png")),
                 QStringLiteral("Pictures (*.png)"));
        // Two pairs become two Qt entries joined by ";;", each with its semicolons turned into
        // spaces.
        QCOMPARE(QtDialogs::qtFilter(QStringLiteral("Images (*.bmp)|*.bmp|Other (*.heic;*.avif)|"
                                                    "*.heic;*.avif")),
                 QStringLiteral("Images (*.bmp);;Other (*.heic *.avif)"));
        // "\r\n" becomes "\n", each lone "\r" becomes "\n", and a plain "\n" is kept.
        // "a\r\nb\r\rc\nd" therefore gives "a\nb\n\nc\nd".
        QCOMPARE(QtDialogs::displayText(QStringLiteral("a\r\nb\r\rc\nd")),
                 QStringLiteral("a\nb\n\nc\nd"));
    }
};

// QTEST_MAIN creates the QApplication that the dialogs and their event loops need.
QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
