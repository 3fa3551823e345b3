// NormalisePath and FileNameOfPath against a model written straight from the
// rules: a path that does not begin with a separator has every pair of
// separators (left to right, not overlapping) replaced by one; a path that
// does has its leading run replaced by the style's lead ("\\" on Windows,
// "/" on POSIX) and the pair rule applied to the rest.

#include "fuzz/fuzzinput.h"
#include "core/paths.h"

#include <cstdio>
#include <cstdlib>

using tessarine::PathStyle;

namespace {

QString modelNormalise(const QString &path, PathStyle style)
{
    const QChar sep = tessarine::separator(style);
    const QString pair(2, sep);
    if (!path.startsWith(sep))
        return QString(path).replace(pair, QString(sep));
    qsizetype k = 0;
    while (k < path.size() && path.at(k) == sep)
        ++k;
    const QString lead = style == PathStyle::Windows ? pair : QString(sep);
    return lead + path.mid(k).replace(pair, QString(sep));
}

[[noreturn]] void fail(const char *what, const QString &path, const QString &got,
                       const QString &want)
{
    std::fprintf(stderr, "%s\n  path: %s\n  got:  %s\n  want: %s\n", what,
                 qUtf8Printable(path), qUtf8Printable(got), qUtf8Printable(want));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const PathStyle style = (data[0] & 1) ? PathStyle::Windows : PathStyle::Posix;
    const QString path = fuzzinput::text(data + 1, size - 1, (data[0] & 2) != 0);
    const QChar sep = tessarine::separator(style);

    const QString got = tessarine::NormalisePath(path, style);
    const QString want = modelNormalise(path, style);
    if (got != want)
        fail("NormalisePath differs from the rule", path, got, want);

    const QString name = tessarine::FileNameOfPath(path, style);
    if (name.contains(sep) || !path.endsWith(name))
        fail("FileNameOfPath is not the text after the last separator", path, name, QString());
    return 0;
}
