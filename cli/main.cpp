// tessarine-split: the splitter for scripts and headless machines.

#include "arguments.h"
#include "clihost.h"
#include "imagerows.h"

#include <options.h>
#include <splitrun.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace tessarine;

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitStepFailed = 1;
constexpr int kExitUsage = 2;

void printError(const QString &text)
{
    std::fprintf(stderr, "tessarine-split: %s\n", text.toLocal8Bit().constData());
}

// The folder text the run uses: the current folder when none is given; a
// relative folder made absolute (the pages name their tiles by this text, and
// a relative one would be read from the page's own folder). A final separator
// is kept, as typed.
QString outputFolderText(const QString &given)
{
    if (given.isEmpty())
        return QDir::currentPath();
    if (QDir::isAbsolutePath(given))
        return given;
    QString absolute = QDir::current().absoluteFilePath(given);
    if ((given.endsWith(QLatin1Char('/')) || given.endsWith(QDir::separator()))
        && !absolute.endsWith(QLatin1Char('/')))
        absolute += QLatin1Char('/');
    return QDir::toNativeSeparators(absolute);
}

// Passes reports on and counts them.
class CountingReporter : public ErrorReporter
{
public:
    explicit CountingReporter(ErrorReporter &target)
        : m_target(target)
    {
    }
    void showErrorReport(const QString &text) override
    {
        ++count;
        m_target.showErrorReport(text);
    }
    int count = 0;

private:
    ErrorReporter &m_target;
};

// Qt's image readers' own complaints about a damaged picture repeat what the
// run's report of that picture says, in a decoder's words and without the
// file's name; they are left out. Everything else is printed as usual.
// (libpng prints its errors to standard error itself, past any handler.)
QtMessageHandler defaultHandler = nullptr;

void quietImageReaders(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QLatin1String category(context.category ? context.category : "");
    if (category.startsWith(QLatin1String("qt.gui.imageio")))
        return;
    defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    defaultHandler = qInstallMessageHandler(quietImageReaders);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarine-split"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));

    cli::Arguments arguments;
    QString error;
    if (!cli::parseArguments(QCoreApplication::arguments().mid(1), arguments, error)) {
        printError(error);
        std::fputs("Try 'tessarine-split --help'.\n", stderr);
        return kExitUsage;
    }
    if (arguments.showHelp) {
        std::fputs(cli::usageText().toLocal8Bit().constData(), stdout);
        return kExitSuccess;
    }
    if (arguments.showVersion) {
        std::printf("tessarine-split %s\n", TESSARINE_VERSION);
        return kExitSuccess;
    }
    // Folder arguments become the files found in them. The scan's reports go
    // where the run's go and count as failed steps.
    cli::CliHost host(arguments, outputFolderText(arguments.outputFolder));
    CountingReporter scanReporter(host);
    arguments.images = cli::imageRows(arguments, scanReporter);
    if (arguments.dryRun) {
        for (const QString &row : std::as_const(arguments.images))
            std::printf("%s\n", row.toLocal8Bit().constData());
        return scanReporter.count > 0 ? kExitStepFailed : kExitSuccess;
    }

    const SplitOutcome outcome = runSplit(host);
    if (!outcome.checksPassed)
        return kExitUsage;
    return outcome.failures + scanReporter.count > 0 ? kExitStepFailed : kExitSuccess;
}
