// What the add-files command makes of the open-file dialog's answer. For any
// list of chosen paths: the parts are made, or the paths share no folder and
// that is a Failure; the rows are the one path unchanged, or the folder part
// joined to every name and normalised; and when the paths are plain absolute
// paths (on one drive), the rows give the chosen paths back. The trapped form
// appends the same rows and reports nothing.

#include "imagelist/addfiles.h"
#include "core/errortrap.h"
#include "fuzz/fuzzinput.h"
#include "core/paths.h"

#include <cstdio>
#include <cstdlib>

using namespace tessarine;

namespace {

[[noreturn]] void fail(const char *what, const QStringList &paths)
{
    std::fprintf(stderr, "%s\n  paths: %s\n", what, qUtf8Printable(paths.join(QLatin1String(" | "))));
    std::abort();
}

class CountingReporter : public ErrorReporter
{
public:
    int reports = 0;
    void showErrorReport(const QString &) override { ++reports; }
};

// Absolute, no doubled or final separator, all on one drive.
bool plainPaths(const QStringList &paths, QChar sep)
{
    for (const QString &path : paths) {
        // POSIX: "/..."; Windows: a drive, "C:\\..." (a network path's form differs)
        const bool absolute = sep == QLatin1Char('/')
            ? path.startsWith(sep)
            : path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 128
                && path[1] == QLatin1Char(':') && path[2] == sep;
        if (!absolute || path.endsWith(sep) || path.contains(QString(2, sep)))
            return false;
        if (sep == QLatin1Char('\\') && path[0] != paths.first()[0])
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const PathStyle style = (data[0] & 1) ? PathStyle::Windows : PathStyle::Posix;
    const QChar sep = separator(style);
    const QString all = fuzzinput::text(data + 1, size - 1, (data[0] & 2) != 0);
    QStringList paths = all.split(QLatin1Char('\n'));
    if (all.isEmpty())
        paths.clear();

    QStringList parts;
    try {
        parts = addFilesResultParts(paths, style);
    } catch (const Failure &failure) {
        if (failure.number() != ErrorNumber::BadFileName)
            fail("the parts failed with an unexpected number", paths);
        if (plainPaths(paths, sep))
            fail("plain absolute paths were said to share no folder", paths);
        return 0;
    }
    (void)addFilesResultFits(parts);
    CountingReporter reporter;
    ErrorTrap trap(QString::fromLatin1(Location::AddFiles), reporter);
    QStringList rows;
    appendAddFilesResult(
        parts, trap, [&](const QString &row) { rows << row; }, style);
    if (reporter.reports != 0)
        fail("the command's steps reported a failure", paths);
    if (parts.size() <= 1) {
        if (rows != parts)
            fail("no parts or one part: the rows are not the parts", paths);
    } else {
        if (rows.size() != parts.size() - 1)
            fail("one row per name expected", paths);
        for (qsizetype i = 1; i < parts.size(); ++i) {
            if (rows[i - 1] != NormalisePath(parts[0] + sep + parts[i], style))
                fail("a row is not the normalised folder + name", paths);
        }
    }
    if (!paths.isEmpty() && plainPaths(paths, sep) && rows != paths)
        fail("the rows do not give the chosen paths back", paths);

    return 0;
}
