// The grid as the tile cutter keeps it: cells are views into the picture in
// reading order, the remainder at the right and bottom belongs to no cell,
// and what the cutter refuses.

#include "tests/support/fixtures.h"
#include "tests/support/referencewriters.h"

#include "core/errortrap.h"
#include "engine/split/grid.h"

#include <QTest>

using namespace tessarine;

class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void cellsAreViewsInReadingOrder_data();
    void cellsAreViewsInReadingOrder();
    void cutterFailures();
};

void TestGrid::cellsAreViewsInReadingOrder_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("even 2x3") << QSize(90, 40) << 2 << 3;
    QTest::newRow("remainder 2x3") << QSize(101, 67) << 2 << 3;
    QTest::newRow("1x1") << QSize(7, 5) << 1 << 1;
    QTest::newRow("one pixel cells") << QSize(4, 3) << 3 << 4;
    QTest::newRow("3x1") << QSize(10, 11) << 3 << 1;
}

void TestGrid::cellsAreViewsInReadingOrder()
{
    QFETCH(QSize, size);
    QFETCH(int, rows);
    QFETCH(int, columns);
    const QImage source = fixtures::pattern(size.width(), size.height());
    TileCutter cutter;
    cutter.setRows(rows);
    cutter.setColumns(columns);
    cutter.setSourcePicture(source);
    const QSize cell(size.width() / columns, size.height() / rows);
    QCOMPARE(cutter.cellSize(), cell);
    for (int n = 0; n < rows * columns; ++n) {
        const QImage picture = cellPicture(cutter, n);
        QCOMPARE(picture.size(), cell);
        const QPoint origin((n % columns) * cell.width(), (n / columns) * cell.height());
        QCOMPARE(picture, source.copy(QRect(origin, cell)));
        // A view: its first pixel is the source's own memory.
        QCOMPARE(picture.constBits(), source.constScanLine(origin.y()) + 3 * origin.x());
    }
}

void TestGrid::cutterFailures()
{
    TileCutter cutter;
    cutter.setRows(2);
    cutter.setColumns(3);
    try {
        cellPicture(cutter, 0);
        QFAIL("a cell without a source picture");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), ErrorNumber::InvalidProcedureCall);
    }
    cutter.setSourcePicture(fixtures::pattern(6, 4));
    for (int n : {-1, 6}) {
        try {
            cellPicture(cutter, n);
            QFAIL("a cell outside the grid");
        } catch (const Failure &failure) {
            QCOMPARE(failure.number(), ErrorNumber::SubscriptOutOfRange);
        }
    }
    // More columns than pixels: refused, and the old source is gone.
    cutter.setColumns(7);
    QVERIFY_THROWS_EXCEPTION(Failure, cutter.setSourcePicture(fixtures::pattern(6, 4)));
    QVERIFY(cutter.sourcePicture().isNull());
}

QTEST_GUILESS_MAIN(TestGrid)
#include "tst_grid.moc"
