// Tile and page names: numbers padded to four digits, the base name of a
// picture's path in either path style, where tiles and pages go.

#include "engine/split/tilenaming.h"

#include <QTest>

using namespace tessarine;

class TestTileNaming : public QObject
{
    Q_OBJECT

private slots:
    void padWithZeros_data();
    void padWithZeros();
    void names();
};

void TestTileNaming::padWithZeros_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "0001";
    QTest::newRow("12") << 12 << "0012";
    QTest::newRow("9999") << 9999 << "9999";
    // Padding only widens: 10000 already has five digits, so it comes back whole rather than cut
    // to four.
    QTest::newRow("10000 whole") << 10000 << "10000";
}

void TestTileNaming::padWithZeros()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(PadWithZeros(number, 4), text);
}

void TestTileNaming::names()
{
    const auto W = PathStyle::Windows;
    QCOMPARE(baseNameOfPath(R"(C:\a\cat.jpg)", W), "cat");
    // The base name stops at the first dot, not the last, so "my.dog.gif" gives "my".
    QCOMPARE(baseNameOfPath(R"(C:\b\my.dog.gif)", W), "my");
    QCOMPARE(baseNameOfPath(R"(C:\p\holiday.2021.png)", W), "holiday");
    // A name that begins with a dot has an empty base name.
    QCOMPARE(baseNameOfPath(R"(C:\p\.hidden.bmp)", W), "");
    QCOMPARE(baseNameOfPath("noext", W), "noext");
    // With no style given, forward slashes separate the folders.
    QCOMPARE(baseNameOfPath("/p/cat.jpg"), "cat");
    QCOMPARE(tilePath(R"(C:\out)", "cat", 1, ".bmp", W), R"(C:\out\cat_0001.bmp)");
    // A separator is added even when the folder already ends in one, so the output has two.
    QCOMPARE(tilePath(R"(C:\out\)", "cat", 6, ".jpg", W), R"(C:\out\\cat_0006.jpg)");
    QCOMPARE(tilePath("/out", "x", 10000, ".bmp"), "/out/x_10000.bmp");
    QCOMPARE(pagePath(R"(C:\out)", "my", W), R"(C:\out\my.htm)");
    // An empty base name still gets its ".htm" after the separator.
    QCOMPARE(pagePath("/out/", "", PathStyle::Posix), "/out//.htm");
}

QTEST_GUILESS_MAIN(TestTileNaming)
#include "tst_tilenaming.moc"
