// The reading rules of the option fields against a model written as one
// regular expression: blanks, sign, digits with at most one ".", and an
// exponent only when digits follow it. Whatever the text, the grid count and
// the quality byte either give a value in range or fail with a Failure (no
// undefined conversion of a huge, infinite or NaN value), and a quality text
// that passes the field's check always gives a quality byte.

#include "core/errortrap.h"
#include "engine/split/options.h"
#include "fuzz/fuzzinput.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace tessarine;

namespace {

[[noreturn]] void fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s\n  text: %s\n", what, qUtf8Printable(text));
    std::abort();
}

double modelValue(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[ \\t]*([+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?)"));
    // QRegularExpression matches nothing in text that is not valid UTF-16;
    // no surrogate can belong to a number, so U+FFFD serves in its place.
    QString valid = text;
    for (QChar &c : valid) {
        if (c.isSurrogate())
            c = QChar::ReplacementCharacter;
    }
    const auto match = number.match(valid);
    if (!match.hasMatch())
        return 0;
    return std::strtod(match.captured(1).toLatin1().constData(), nullptr);
}

void checkGridCount(double value, const QString &text)
{
    try {
        const int count = gridCount(value);
        if (double(count) != roundHalfEven(value))
            fail("gridCount is not the rounded value", text);
    } catch (const Failure &failure) {
        if (failure.number() != ErrorNumber::Overflow)
            fail("gridCount failed with another number than Overflow", text);
        const double rounded = roundHalfEven(value);
        if (rounded >= -32768 && rounded <= 32767)
            fail("gridCount refused a value in range", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = fuzzinput::text(data + 1, size - 1, (data[0] & 1) != 0);

    const double value = numericValue(text);
    const double model = modelValue(text);
    if (!(value == model || (std::isnan(value) && std::isnan(model))))
        fail("numericValue differs from the model", text);

    const double rounded = roundHalfEven(value);
    if (std::isfinite(value)) {
        if (std::fabs(rounded - value) > 0.5 || rounded != std::trunc(rounded))
            fail("roundHalfEven is not a nearest integer", text);
        if (std::fabs(rounded - value) == 0.5 && std::fmod(rounded, 2.0) != 0)
            fail("roundHalfEven breaks a tie away from the even integer", text);
    }
    checkGridCount(value, text);

    const bool passes = qualityCheckMessage(text).isEmpty();
    try {
        const int quality = qualityByte(text);
        if (quality < 0 || quality > 255)
            fail("qualityByte outside 0 to 255", text);
        if (qualityCheckMessage(text) == QLatin1String("You must input numeric value."))
            fail("qualityByte took a text that is not numeric", text);
    } catch (const Failure &failure) {
        if (passes)
            fail("a quality text that passes the check gives no quality byte", text);
        if (failure.number() != ErrorNumber::Overflow && failure.number() != ErrorNumber::TypeMismatch)
            fail("qualityByte failed with an unexpected number", text);
    }
    return 0;
}
