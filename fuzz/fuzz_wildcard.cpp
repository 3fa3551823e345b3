// The file-name wildcard matcher against a small model: "*" any run of
// characters, "?" any one, letters without regard to case, and a final ".*"
// that may also match nothing at the end of the name (so "*.*" matches a
// name without a dot). The model is compared on ASCII
// texts (where "without regard to case" means one thing); on any text the
// matcher must not crash, and it must stay fast on patterns full of stars
// (libFuzzer's timeout catches a matcher that backtracks exponentially).

#include "imagelist/folderscan.h"
#include "fuzz/fuzzinput.h"

#include <QList>

#include <cstdio>
#include <cstdlib>

using namespace tessarine;

namespace {

bool modelMatch(QStringView name, QStringView pattern)
{
    // matched[j]: the first i characters of name match the first j of pattern.
    QList<bool> previous(pattern.size() + 1, false);
    previous[0] = true;
    for (qsizetype j = 1; j <= pattern.size(); ++j)
        previous[j] = previous[j - 1] && pattern[j - 1] == QLatin1Char('*');
    for (qsizetype i = 1; i <= name.size(); ++i) {
        QList<bool> current(pattern.size() + 1, false);
        for (qsizetype j = 1; j <= pattern.size(); ++j) {
            const QChar p = pattern[j - 1];
            if (p == QLatin1Char('*'))
                current[j] = current[j - 1] || previous[j];
            else if (p == QLatin1Char('?') || p.toLower() == name[i - 1].toLower())
                current[j] = previous[j - 1];
        }
        previous = current;
    }
    return previous[pattern.size()];
}

bool model(const QString &name, const QString &pattern)
{
    if (modelMatch(name, pattern))
        return true;
    // As the platform's own matching does, a final ".*" may also match
    // nothing at the end of the name.
    return pattern.endsWith(QLatin1String(".*"))
        && modelMatch(name, QStringView(pattern).chopped(2));
}

bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 127)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString all = fuzzinput::text(data + 1, size - 1, (data[0] & 1) != 0);
    // name NUL pattern
    const qsizetype cut = all.indexOf(QChar(0));
    const QString name = cut < 0 ? all : all.left(cut);
    const QString pattern = cut < 0 ? QStringLiteral("*.*") : all.mid(cut + 1);

    const bool got = matchesWildcard(name, pattern);
    if (isAscii(name) && isAscii(pattern) && got != model(name, pattern)) {
        std::fprintf(stderr, "matchesWildcard(\"%s\", \"%s\") is %d, the rule says %d\n",
                     qUtf8Printable(name), qUtf8Printable(pattern), got, !got);
        std::abort();
    }
    if (!matchesWildcard(name, QStringLiteral("*.*")) || !matchesWildcard(name, QStringLiteral("*"))) {
        std::fprintf(stderr, "\"*.*\" or \"*\" does not match \"%s\"\n", qUtf8Printable(name));
        std::abort();
    }
    return 0;
}
