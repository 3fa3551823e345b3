// tessarine-split: the splitter for scripts and headless machines.

#include "cli/arguments.h"
#include "cli/clihost.h"
#include "cli/imagerows.h"

#include "core/interrupt.h"
#include "core/paths.h"
#include "engine/split/options.h"
#include "engine/split/splitrun.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <pthread.h>
#include <unistd.h>
#endif

using namespace tessarine;

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitStepFailed = 1;
constexpr int kExitUsage = 2;

void printError(const QString &text)
{
    std::fprintf(stderr, "tessarine-split: %s\n", text.toLocal8Bit().constData());
}

// The folder text the run uses: the current folder when none is given,
// otherwise the given one, made absolute.
QString outputFolderText(const QString &given)
{
    return given.isEmpty() ? QDir::currentPath() : absoluteFolderText(given);
}

// The arguments as the program was given them, without its own name. Image
// arguments are file names, taken by their bytes: a name that is not valid
// UTF-8 still reaches its file or folder (see nativeNameText). Every other
// option's value is text, odd bytes shown as U+FFFD.
QStringList argumentsByTheirBytes(int argc, char *argv[])
{
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given.append(nativeNameText(QByteArray(argv[i])));
    return given;
}

void replaceKeptBytes(cli::Arguments &arguments)
{
    for (QString *text : {&arguments.rows, &arguments.columns, &arguments.outputFolder,
                          &arguments.quality, &arguments.extension}) {
        if (!text->isNull())
            *text = withKeptBytesReplaced(*text);
    }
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

#ifdef Q_OS_UNIX
// SIGINT, SIGTERM and SIGHUP stop the run at once: they are blocked in every
// thread (the mask is set before any thread starts and is inherited), and one
// thread waits for them. It removes every unfinished tile or page, says that
// the run was interrupted and ends the process with 128 + the signal's
// number. Files already under their final names are whole.
void watchForInterrupts()
{
    static sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::thread([] {
        int signalNumber = 0;
        while (sigwait(&stopSignals, &signalNumber) != 0) {
        }
        interrupt::stopAndRemoveTemporaries();
        // A progress line on a terminal ends first.
        const char *lead = ::isatty(STDERR_FILENO) ? "\n" : "";
        char text[160];
        const int length = std::snprintf(
            text, sizeof text,
            "%stessarine-split: interrupted by SIG%s; unfinished files removed\n", lead,
            sigabbrev_np(signalNumber));
        if (length > 0)
            (void)!::write(STDERR_FILENO, text, std::min<size_t>(size_t(length), sizeof text - 1));
        ::_exit(128 + signalNumber);
    }).detach();
}
#endif

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    watchForInterrupts();
#endif
    defaultHandler = qInstallMessageHandler(quietImageReaders);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarine-split"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));

    cli::Arguments arguments;
    QString error;
    if (!cli::parseArguments(argumentsByTheirBytes(argc, argv), arguments, error)) {
        printError(withKeptBytesReplaced(error));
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
    replaceKeptBytes(arguments);
    // Folder arguments become the files found in them. The scan's reports go
    // where the run's go and count as failed steps.
    cli::CliHost host(arguments, outputFolderText(arguments.outputFolder));
    CountingReporter scanReporter(host);
    arguments.images = cli::imageRows(arguments, scanReporter);
    if (arguments.dryRun) {
        const char end = arguments.nullEnded ? '\0' : '\n';
        for (const QString &row : std::as_const(arguments.images)) {
            const QByteArray bytes = nativeNameBytes(row);
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
            std::fputc(end, stdout);
        }
        return scanReporter.count > 0 ? kExitStepFailed : kExitSuccess;
    }

    const SplitOutcome outcome = runSplit(host);
    if (!outcome.checksPassed)
        return kExitUsage;
    return outcome.failures + scanReporter.count > 0 ? kExitStepFailed : kExitSuccess;
}
