// The sample-list scrambler: exact codes, round trips, the length limit.

#include "core/errortrap.h"
#include "app/scrambler.h"

#include <QTest>

using namespace tessarine;

class TestScrambler : public QObject
{
    Q_OBJECT

private slots:
    void knownVector_data();
    void knownVector();
    void everyCodeRoundTrips();
    void textRoundTrip_data();
    void textRoundTrip();
    void yieldsOncePerCode();
    void lengthLimit_data();
    void lengthLimit();
    void emptyKeyFails();
};

// Worked out by hand with the key "wrenfold" (w=119 r=114 e=101 n=110 f=102
// o=111 l=108 d=100): a + b, less 255 from 256 up.
void TestScrambler::knownVector_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QByteArray>("scrambled");

    QTest::newRow("empty") << QString() << QByteArray();
    // "/" 47+119=166, "S" 83+114=197, "a" 97+101=198, "m" 109+110=219,
    // "p" 112+102=214, "l" 108+111=219, "e" 101+108=209, "s" 115+100=215,
    // the key starts again: "/" 47+119=166, then the UTF-8 bytes of "é":
    // C3 195+114=309-255=54, A9 169+101=270-255=15.
    QTest::newRow("key wraps, sum wraps")
        << QStringLiteral("/Samples/\u00e9")
        << QByteArray("\xa6\xc5\xc6\xdb\xd6\xdb\xd1\xd7\xa6\x36\x0f");
    // "|" 124+119=243; U+0088 is C2 88 in UTF-8: 194+114=308-255=53,
    // 136+101=237.
    QTest::newRow("separator") << QStringLiteral("|\u0088") << QByteArray("\xf3\x35\xed");
}

void TestScrambler::knownVector()
{
    QFETCH(QString, plain);
    QFETCH(QByteArray, scrambled);

    const QString stored = ShiftScramble(plain, QString::fromLatin1(SampleListKey));
    QCOMPARE(stored, QString::fromLatin1(scrambled));
    QCOMPARE(stored.toLatin1(), scrambled);
    QCOMPARE(ShiftUnscramble(stored, QString::fromLatin1(SampleListKey)), plain);
}

// Every code 1..255 at every key position, with the wrap edges 255 and 256
// among the sums; the result never holds code 0 and keeps the length.
void TestScrambler::everyCodeRoundTrips()
{
    const QByteArray key(SampleListKey);
    QByteArray codes;
    for (int shift = 0; shift < key.size(); ++shift) {
        for (int code = 1; code <= 255; ++code)
            codes.append(static_cast<char>(code));
        codes.append(static_cast<char>(1 + shift)); // moves the key against the codes
    }

    const QByteArray scrambled = shiftScrambleCodes(codes, key);
    QCOMPARE(scrambled.size(), codes.size());
    QVERIFY(!scrambled.contains('\0'));
    QCOMPARE(shiftUnscrambleCodes(scrambled, key), codes);

    // The stored string form carries the same codes, one character each.
    const QString stored = QString::fromLatin1(scrambled);
    QCOMPARE(stored.size(), codes.size());
    for (QChar c : stored)
        QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
}

void TestScrambler::textRoundTrip_data()
{
    QTest::addColumn<QString>("plain");

    QString latin1;
    for (char16_t c = 1; c <= 255; ++c)
        latin1.append(QChar(c));
    QTest::newRow("U+0001..U+00FF") << latin1;
    QTest::newRow("sample list")
        << QStringLiteral("/opt/t/Samples/a.jpg|/opt/t/Samples/b b.png||/opt/t/Samples/c.gif");
    QTest::newRow("other scripts")
        << QStringLiteral("/home/\u00fcser/\u5199\u771f/\U0001F5BC.png|C:\\Bilder\\\u00c4.bmp");
}

void TestScrambler::textRoundTrip()
{
    QFETCH(QString, plain);

    const QString key = QString::fromLatin1(SampleListKey);
    const QString stored = ShiftScramble(plain, key);
    QCOMPARE(stored.size(), plain.toUtf8().size());
    QCOMPARE(ShiftUnscramble(stored, key), plain);
    // Another key does not give the text back.
    QVERIFY(ShiftUnscramble(stored, QStringLiteral("wrenfole")) != plain);
}

void TestScrambler::yieldsOncePerCode()
{
    int calls = 0;
    const auto yield = [&calls] { ++calls; };
    ShiftScramble(QStringLiteral("ab\u00e9"), QStringLiteral("k"), yield);
    QCOMPARE(calls, 4);
    calls = 0;
    ShiftUnscramble(QStringLiteral("xyz"), QStringLiteral("k"), yield);
    QCOMPARE(calls, 3);
}

void TestScrambler::lengthLimit_data()
{
    QTest::addColumn<bool>("scramble");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("overflows");

    QTest::newRow("scramble 32767") << true << QString(32767, QLatin1Char('a')) << false;
    QTest::newRow("scramble 32768") << true << QString(32768, QLatin1Char('a')) << true;
    // The limit counts codes: 16384 two-byte characters are 32768 codes.
    QTest::newRow("scramble 16384 x e-acute") << true << QString(16384, QChar(0xe9)) << true;
    QTest::newRow("unscramble 32767") << false << QString(32767, QChar(0xe9)) << false;
    QTest::newRow("unscramble 32768") << false << QString(32768, QChar(0xe9)) << true;
}

void TestScrambler::lengthLimit()
{
    QFETCH(bool, scramble);
    QFETCH(QString, text);
    QFETCH(bool, overflows);

    const QString key = QString::fromLatin1(SampleListKey);
    int calls = 0;
    const auto yield = [&calls] { ++calls; };
    try {
        const QString result = scramble ? ShiftScramble(text, key, yield)
                                        : ShiftUnscramble(text, key, yield);
        QVERIFY2(!overflows, "no overflow reported");
        QCOMPARE(calls, text.size());
    } catch (const Failure &failure) {
        QVERIFY2(overflows, qPrintable(failure.description()));
        QCOMPARE(failure.number(), ErrorNumber::Overflow);
        QCOMPARE(failure.description(), QStringLiteral("Overflow"));
        QCOMPARE(calls, 0);
    }
}

void TestScrambler::emptyKeyFails()
{
    try {
        ShiftScramble(QStringLiteral("a"), QString());
        QFAIL("an empty key was accepted");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), ErrorNumber::InvalidProcedureCall);
    }
}

QTEST_GUILESS_MAIN(TestScrambler)
#include "tst_scrambler.moc"
