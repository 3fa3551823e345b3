// The reading rules of the rows, columns and quality texts.

#include "core/errortrap.h"
#include "engine/split/options.h"

#include <QTest>

using namespace tessarine;

// Each reader gets a data table and a test: numericValue reads a number from the front of a text,
// gridCount rounds it into a 16-bit count, qualityByte reads a whole text into a byte, and
// qualityCheckMessage gives the message a user sees.
class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    void numericValue_data();
    void numericValue();
    void gridCount_data();
    void gridCount();
    void qualityByte_data();
    void qualityByte();
    void qualityCheck_data();
    void qualityCheck();
};

// numericValue skips leading blanks, then reads the longest number it can: a sign, digits, one
// point and an exponent only when digits follow it, so "4e" gives 4 and "1.2.3" gives 1.2.
// Whatever follows is ignored, and a text that has no number at its front gives 0.
void TestOptions::numericValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "3" << 3.0;
    QTest::newRow("trailing words") << "3 rows" << 3.0;
    QTest::newRow("trailing letters") << "2abc" << 2.0;
    QTest::newRow("leading blanks") << " \t4" << 4.0;
    QTest::newRow("fraction") << "2.5" << 2.5;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("negative") << "-1" << -1.0;
    QTest::newRow("plus") << "+7" << 7.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("dangling exponent") << "4e" << 4.0;
    QTest::newRow("letters first") << "x3" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("only a point") << "." << 0.0;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("comma is no decimal point") << "2,5" << 2.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
}

void TestOptions::numericValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(tessarine::numericValue(text), value);
}

// A count of -99999 marks a value that must fail with Overflow. Rounding sends ties to the even
// neighbour, and the result must fit a signed 16-bit range, so 32767.5 rounds to 32768 and
// overflows while -32768 passes.
void TestOptions::gridCount_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("count"); // -99999: fails with Overflow
    QTest::newRow("whole") << 3.0 << 3;
    QTest::newRow("tie down to even") << 2.5 << 2;
    QTest::newRow("tie up to even") << 3.5 << 4;
    QTest::newRow("half rounds to zero") << 0.5 << 0;
    QTest::newRow("negative tie") << -2.5 << -2;
    QTest::newRow("nearest") << 2.6 << 3;
    QTest::newRow("top") << 32767.0 << 32767;
    QTest::newRow("top tie rounds out") << 32767.5 << -99999;
    QTest::newRow("above") << 32768.0 << -99999;
    QTest::newRow("bottom") << -32768.0 << -32768;
    QTest::newRow("below") << -32769.0 << -99999;
    QTest::newRow("huge") << 1e300 << -99999;
}

void TestOptions::gridCount()
{
    QFETCH(double, value);
    QFETCH(int, count);
    // Only the marker rows take the throwing path; QFAIL is reached only if gridCount returns
    // instead of throwing.
    if (count == -99999) {
        try {
            tessarine::gridCount(value);
            QFAIL("no overflow");
        } catch (const Failure &failure) {
            QCOMPARE(failure.number(), ErrorNumber::Overflow);
            QCOMPARE(failure.description(), QStringLiteral("Overflow"));
        }
    } else {
        QCOMPARE(int(tessarine::gridCount(value)), count);
    }
}

// A negative quality is the expected error number negated: -13 is Type mismatch and -6 is
// Overflow. Unlike numericValue, the whole text must be a number apart from blanks around it, so
// "80abc" fails. The range is 0 to 255 after rounding, so "-0.4" rounds to 0 and passes.
void TestOptions::qualityByte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("quality"); // -13 type mismatch, -6 overflow
    QTest::newRow("default") << "80" << 80;
    QTest::newRow("rounded") << "80.6" << 81;
    QTest::newRow("tie to even") << "80.5" << 80;
    QTest::newRow("blanks around") << " 90 " << 90;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("top") << "255" << 255;
    QTest::newRow("small negative rounds to 0") << "-0.4" << 0;
    QTest::newRow("too high") << "300" << -6;
    QTest::newRow("negative") << "-5" << -6;
    QTest::newRow("beyond 16 bits") << "40000" << -6;
    QTest::newRow("letters") << "abc" << -13;
    QTest::newRow("number then letters") << "80abc" << -13;
    QTest::newRow("empty") << "" << -13;
}

void TestOptions::qualityByte()
{
    QFETCH(QString, text);
    QFETCH(int, quality);
    if (quality < 0) {
        try {
            tessarine::qualityByte(text);
            QFAIL("no failure");
        } catch (const Failure &failure) {
            // Negating the marker gives the expected number, for example -6 becomes Overflow's 6.
            QCOMPARE(failure.number(), -quality);
            QCOMPARE(failure.description(),
                     quality == -6 ? QStringLiteral("Overflow") : QStringLiteral("Type mismatch"));
        }
    } else {
        QCOMPARE(int(tessarine::qualityByte(text)), quality);
    }
}

// An empty message means the check lets the text through.
void TestOptions::qualityCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString numeric = QStringLiteral("You must input numeric value.");
    const QString range = QStringLiteral("Quality must be between 0 to 255");
    QTest::newRow("fine") << "80" << QString();
    QTest::newRow("fraction") << "80.6" << QString();
    QTest::newRow("letters") << "abc" << numeric;
    QTest::newRow("empty") << "" << numeric;
    QTest::newRow("high") << "300" << range;
    QTest::newRow("negative") << "-5" << range;
}

void TestOptions::qualityCheck()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(qualityCheckMessage(text), message);
    // Each text that passes the check must also convert without throwing, since an uncaught
    // Failure fails this test.
    if (message.isEmpty())
        tessarine::qualityByte(text); // whatever passes the check converts
}

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
