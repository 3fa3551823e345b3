// Inputs the fuzz targets (fuzz/) found to go wrong, kept as regular cases.

#include "imagelist/folderscan.h"

#include <QTest>

using namespace tessarine;

class TestFuzzFindings : public QObject
{
    Q_OBJECT

private slots:
    void wildcardOverNamesHoldingWildcards_data();
    void wildcardOverNamesHoldingWildcards();
};

void TestFuzzFindings::wildcardOverNamesHoldingWildcards_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    // "*" and "?" are legal in POSIX file names; the pattern's "*" stays a
    // wildcard where the name holds one (it was taken as a literal there).
    QTest::newRow("** against *.*") << QStringLiteral("**") << QStringLiteral("*.*") << true;
    QTest::newRow("*x.jpg against *.jpg") << QStringLiteral("*x.jpg") << QStringLiteral("*.jpg") << true;
    QTest::newRow("*x.jpg against *.png") << QStringLiteral("*x.jpg") << QStringLiteral("*.png") << false;
    QTest::newRow("a*b against a*") << QStringLiteral("a*b") << QStringLiteral("a*") << true;
    QTest::newRow("* against ?") << QStringLiteral("*") << QStringLiteral("?") << true;
    QTest::newRow("?? against *?") << QStringLiteral("??") << QStringLiteral("*?") << true;
    // A final ".*" may match nothing at the end of the name, as on Windows.
    QTest::newRow("a.b against *b.*") << QStringLiteral("a.b") << QStringLiteral("*b.*") << true;
}

void TestFuzzFindings::wildcardOverNamesHoldingWildcards()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(matchesWildcard(name, pattern), matches);
}

QTEST_GUILESS_MAIN(TestFuzzFindings)
#include "tst_fuzzfindings.moc"
