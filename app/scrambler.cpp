/*
 * Runs the shift scrambler as one loop in either direction, plus two text wrappers. Scrambling
 * reads a text's UTF-8 bytes and returns one Latin-1 character per code; unscrambling reverses
 * both conversions, so a round trip gives the text back.
 */
#include "app/scrambler.h"

#include "core/errortrap.h"

namespace tessarine {

namespace {

enum class Direction { Scramble, Unscramble };

QByteArray shiftCodes(const QByteArray &codes, const QByteArray &key, const YieldFunction &yield,
                      Direction direction)
{
    if (key.isEmpty())
        throw Failure(ErrorNumber::InvalidProcedureCall,
                      QStringLiteral("Invalid procedure call or argument"));
    // Both limits are checked before any output is made or yield runs, so an oversized text fails
    // with no partial work.
    if (codes.size() > ScrambleLimit || key.size() > ScrambleLimit)
        throw Failure(ErrorNumber::Overflow, QStringLiteral("Overflow"));

    QByteArray result(codes.size(), Qt::Uninitialized);
    qsizetype k = 0;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (yield)
            yield();
        const int a = static_cast<unsigned char>(codes[i]);
        const int b = static_cast<unsigned char>(key[k]);
        // The key repeats: with a 3-byte key, codes 0, 3 and 6 all use its first byte.
        k = (k + 1) % key.size();
        int s;
        if (direction == Direction::Scramble) {
            s = a + b;
            // Sums run from 2 to 510, and subtracting 255 rather than 256 folds them into 1..255,
            // skipping 0. Example: 200 + 119 = 319 becomes 64, and unscrambling gives 64 - 119 =
            // -55, which plus 255 is 200 again.
            if (s >= 256)
                s -= 255;
        } else {
            s = a - b;
            if (s <= 0)
                s += 255;
        }
        result[i] = static_cast<char>(s);
    }
    return result;
}

} // namespace

QByteArray shiftScrambleCodes(const QByteArray &codes, const QByteArray &key,
                              const YieldFunction &yield)
{
    return shiftCodes(codes, key, yield, Direction::Scramble);
}

QByteArray shiftUnscrambleCodes(const QByteArray &codes, const QByteArray &key,
                                const YieldFunction &yield)
{
    return shiftCodes(codes, key, yield, Direction::Unscramble);
}

QString ShiftScramble(const QString &text, const QString &key, const YieldFunction &yield)
{
    return QString::fromLatin1(shiftScrambleCodes(text.toUtf8(), key.toUtf8(), yield));
}

QString ShiftUnscramble(const QString &text, const QString &key, const YieldFunction &yield)
{
    return QString::fromUtf8(shiftUnscrambleCodes(text.toLatin1(), key.toUtf8(), yield));
}

} // namespace tessarine
