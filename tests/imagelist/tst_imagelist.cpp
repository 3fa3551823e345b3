// The image list model: positions from 1, appends last, repeats allowed,
// exact comparison; checked by Qt's model tester on every change.

#include "imagelist/imagelist.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tessarine;

// Tests the ImageList model through its own calls and Qt's model interface. text, setText and
// removeAt count positions from 1, while Qt indexes such as index(1) count from 0. Rows keep
// append order, and repeats and empty strings stay as rows. contains matches case exactly. Calls
// at position 0 or past the last row change nothing. Each slot attaches a QAbstractItemModelTester
// in QtTest mode before making any change, so any inconsistent signal or row count fails the test.
class TestImageList : public QObject
{
    Q_OBJECT

private slots:
    void operations();
    void outOfRange();
    void header();
};

void TestImageList::operations()
{
    ImageList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(list.count(), 0);
    QVERIFY(!list.contains(QString()));
    list.append(QStringLiteral("/p/A.jpg"));
    list.append(QStringLiteral("/p/B.jpg"));
    list.append(QStringLiteral("/p/A.jpg"));
    list.append(QString());
    // The repeated path and the empty string each stay as their own row.
    QCOMPARE(list.rows(), QStringList({"/p/A.jpg", "/p/B.jpg", "/p/A.jpg", ""}));
    // Position 1 is the first row, while Qt's index(1) below is the second.
    QCOMPARE(list.text(1), QStringLiteral("/p/A.jpg"));
    QCOMPARE(list.data(list.index(1)).toString(), QStringLiteral("/p/B.jpg"));
    QVERIFY(list.contains(QStringLiteral("/p/B.jpg")));
    QVERIFY(!list.contains(QStringLiteral("/p/b.jpg")));

    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    list.setText(2, QStringLiteral("/p/C.jpg"));
    QCOMPARE(changed.size(), 1);
    // setText at position 2 reports model row 1, because positions start at 1 and rows at 0.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    list.removeAt(1);
    // removeAt(1) dropped the first row, so every later row moved up one.
    QCOMPARE(list.rows(), QStringList({"/p/C.jpg", "/p/A.jpg", ""}));
    list.append(QStringLiteral("/p/D.jpg"));
    // Three rows were left, so the appended path lands at position 4.
    QCOMPARE(list.text(4), QStringLiteral("/p/D.jpg"));
    list.clear();
    QCOMPARE(list.count(), 0);
    // Clearing an empty list is allowed and still leaves no rows.
    list.clear();
    QCOMPARE(list.rowCount(), 0);
}

void TestImageList::outOfRange()
{
    ImageList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.append(QStringLiteral("a"));
    // Position 0 and count+1 both lie outside a one-row list, so both reads give an empty string.
    QCOMPARE(list.text(0), QString());
    QCOMPARE(list.text(2), QString());
    list.setText(0, QStringLiteral("x"));
    list.setText(2, QStringLiteral("x"));
    list.removeAt(0);
    list.removeAt(2);
    // The setText and removeAt calls outside the range above left the only row unchanged.
    QCOMPARE(list.rows(), QStringList{"a"});
    // Rows have no children, so the model is a flat list.
    QCOMPARE(list.rowCount(list.index(0)), 0);
}

void TestImageList::header()
{
    ImageList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy spy(&list, &QAbstractItemModel::headerDataChanged);
    list.setColumnHeader(QStringLiteral("Image Files"));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(list.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Image Files"));
    // Only the horizontal header has text, and vertical section numbers give an empty variant.
    QCOMPARE(list.headerData(0, Qt::Vertical), QVariant());
}

QTEST_GUILESS_MAIN(TestImageList)
#include "tst_imagelist.moc"
