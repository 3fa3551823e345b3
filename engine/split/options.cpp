/*
 * Reads option texts with its own number scanner, which takes "." as the decimal point in any
 * locale. numericValue takes the number at the start of a text and ignores what follows it.
 * wholeNumber accepts a text only when blanks alone surround the number. gridCount rounds half to
 * even and checks the 16-bit range; qualityByte chains wholeNumber, gridCount and a 0 to 255
 * check. qualityCheckMessage applies the range to the unrounded value instead, so "-0.4" gets a
 * message although it would round to 0.
 */
#include "engine/split/options.h"

#include "core/errortrap.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tessarine {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads the longest number at position `at` of text: optional sign, digits,
// optional "." and digits, optional exponent. Returns how many characters it
// took (0 when there is no number) and its value in `value`.
qsizetype readNumber(QStringView text, qsizetype at, double &value)
{
    qsizetype i = at;
    QByteArray digits;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        digits.append(char(text[i++].unicode()));
    // Digits on both sides of the point are counted, so "5." and ".5" are numbers, while "+", "."
    // or "-." read as nothing.
    int mantissaDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        digits.append(char(text[i++].unicode()));
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        digits.append('.');
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            digits.append(char(text[i++].unicode()));
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) {
        value = 0;
        return 0;
    }
    // An exponent counts only when at least one digit follows it.
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        // The exponent is read ahead in j and kept only if it has digits: "2e" takes 1 character
        // and is 2, while "2e+3" takes 4 and is 2000.
        qsizetype j = i + 1;
        QByteArray exponent("e");
        if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            exponent.append(char(text[j++].unicode()));
        const qsizetype firstDigit = j;
        while (j < text.size() && isDigit(text[j]))
            exponent.append(char(text[j++].unicode()));
        if (j > firstDigit) {
            digits.append(exponent);
            i = j;
        }
    }
    // strtod in the "C" locale reads "." as the decimal point.
    value = std::strtod(digits.constData(), nullptr);
    return i - at;
}

qsizetype skipBlanks(QStringView text, qsizetype at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

} // namespace

double numericValue(const QString &text)
{
    double value = 0;
    readNumber(text, skipBlanks(text, 0), value);
    return value;
}

double roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even by default: 2.5 gives
    // 2 and 3.5 gives 4.
    return std::nearbyint(value); // the default rounding mode breaks ties to even
}

std::int16_t gridCount(double value)
{
    const double rounded = roundHalfEven(value);
    // The comparison is negated so that an infinity from "1e999" also lands in Overflow. 32767.5
    // rounds to 32768 and is refused.
    if (!(rounded >= std::numeric_limits<std::int16_t>::min()
          && rounded <= std::numeric_limits<std::int16_t>::max()))
        throw Failure(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    return static_cast<std::int16_t>(rounded);
}

namespace {

bool wholeNumber(const QString &text, double &value)
{
    const qsizetype start = skipBlanks(text, 0);
    const qsizetype length = readNumber(text, start, value);
    // Blanks may follow the number but nothing else can: " 80 " passes and "80x" fails.
    return length > 0 && skipBlanks(text, start + length) == text.size();
}

} // namespace

std::uint8_t qualityByte(const QString &text)
{
    double value = 0;
    if (!wholeNumber(text, value))
        throw Failure(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
    const std::int16_t integer = gridCount(value);
    // "255.5" rounds to 256 and is refused here; "255.4" gives 255.
    if (integer < 0 || integer > 255)
        throw Failure(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    return static_cast<std::uint8_t>(integer);
}

QString qualityCheckMessage(const QString &text)
{
    double value = 0;
    if (!wholeNumber(text, value))
        return QStringLiteral("You must input numeric value.");
    // The range is checked before rounding, so "255.4" passes and "255.5" gets the message.
    if (value < 0 || value > 255)
        return QStringLiteral("Quality must be between 0 to 255");
    return {};
}

QString qualityMessageForRun(TileFormat format, const QString &qualityText)
{
    return takesQuality(format) ? qualityCheckMessage(qualityText) : QString();
}

} // namespace tessarine
