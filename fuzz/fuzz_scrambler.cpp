// The sample-list scrambler pair: for every key and every text of codes 1 to
// 255, unscrambling the scrambled codes gives them back exactly, and the
// scrambled form never holds code 0; texts of any characters survive the
// round trip through their UTF-8 bytes. Any other input (code 0, characters
// above U+00FF in a scrambled text, an empty or overlong key) may fail with a
// Failure but must not crash.

#include "core/errortrap.h"
#include "fuzz/fuzzinput.h"
#include "app/scrambler.h"

#include <cstdio>
#include <cstdlib>

using namespace tessarine;

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void codeLevel(const QByteArray &codes, const QByteArray &key)
{
    try {
        const QByteArray scrambled = shiftScrambleCodes(codes, key);
        if (scrambled.size() != codes.size())
            fail("scrambling changed the number of codes");
        if (!codes.contains('\0')) {
            if (scrambled.contains('\0'))
                fail("a scrambled code is 0");
            if (shiftUnscrambleCodes(scrambled, key) != codes)
                fail("codes do not survive the round trip");
        }
        (void)shiftUnscrambleCodes(codes, key);
    } catch (const Failure &) {
        if (!key.isEmpty() && codes.size() <= ScrambleLimit && key.size() <= ScrambleLimit)
            fail("a Failure for a text within the limits");
    }
}

void textLevel(const QString &raw, const QString &key)
{
    QString text = raw;
    text.remove(QChar(0)); // code 0 lies outside the scrambler's codes
    try {
        const QString scrambled = ShiftScramble(text, key);
        for (QChar c : scrambled) {
            if (c.unicode() < 1 || c.unicode() > 255)
                fail("a scrambled character lies outside U+0001..U+00FF");
        }
        // The codes are the UTF-8 bytes, so a lone surrogate comes back as
        // its UTF-8 replacement; every other character comes back as it was.
        if (ShiftUnscramble(scrambled, key) != QString::fromUtf8(text.toUtf8()))
            fail("a text does not survive the round trip");
    } catch (const Failure &) {
        if (!key.isEmpty() && text.toUtf8().size() <= ScrambleLimit
            && key.toUtf8().size() <= ScrambleLimit)
            fail("a Failure for a text within the limits");
    }
    try {
        (void)ShiftUnscramble(raw, key);
    } catch (const Failure &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t keyLength = qMin<size_t>(data[0] % 17, size - 1);
    const QByteArray key(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(keyLength));
    const uint8_t *rest = data + 1 + keyLength;
    const size_t restSize = size - 1 - keyLength;
    const QByteArray codes(reinterpret_cast<const char *>(rest), static_cast<qsizetype>(restSize));

    codeLevel(codes, key);
    textLevel(QString::fromUtf8(codes), QString::fromUtf8(key));
    textLevel(fuzzinput::text(rest, restSize, true), QString::fromUtf8(key));
    return 0;
}
