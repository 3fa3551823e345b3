#include "cli/clihost.h"

#include "engine/split/options.h"

#include "core/errortrap.h"

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace tessarine::cli {

namespace {

// A terminal obeys control characters, so a file name holding an escape
// sequence could retitle or reprogram it: on a terminal they show as "?".
// Pipes and files get the text as it is.
QString forTerminal(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        const char16_t code = c.unicode();
        if ((code < 32 && code != u'\n') || (code >= 127 && code <= 159))
            c = QLatin1Char('?');
    }
    return shown;
}

} // namespace

CliHost::CliHost(const Arguments &arguments, QString outputFolder, std::FILE *err)
    : m_arguments(arguments)
    , m_outputFolder(std::move(outputFolder))
    , m_err(err)
    , m_terminal(isatty(fileno(err)) != 0)
{
}

CliHost::~CliHost()
{
    clearProgressLine();
}

int CliHost::count() const
{
    return int(m_arguments.images.size());
}

QString CliHost::rowText(int position) const
{
    if (position < 1 || position > count())
        throw Failure(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    return m_arguments.images.at(position - 1);
}

void CliHost::setProgress(int value, const QString &text)
{
    if (!m_terminal)
        return;
    std::fprintf(m_err, "\r\033[K[%3d%%] %s", value, forTerminal(text).toLocal8Bit().constData());
    std::fflush(m_err);
    m_progressShown = true;
}

void CliHost::clearProgressLine()
{
    if (m_progressShown) {
        std::fputs("\r\033[K", m_err);
        m_progressShown = false;
    }
}

void CliHost::print(const QString &text)
{
    clearProgressLine();
    std::fprintf(m_err, "%s\n", (m_terminal ? forTerminal(text) : text).toLocal8Bit().constData());
    std::fflush(m_err);
}

void CliHost::showMessage(const QString &text)
{
    print(QStringLiteral("tessarine-split: ") + text);
}

// The quality field's check, as the window runs it before a JPEG split (and
// before a WebP split, which takes the quality too).
bool CliHost::acceptOptions()
{
    const QString message = qualityMessageForRun(tileFormat(), qualityText());
    if (message.isEmpty())
        return true;
    showMessage(message);
    return false;
}

void CliHost::showErrorReport(const QString &text)
{
    // The report's line breaks (CR LF, and CR CR before the request) as the
    // terminal's own.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    print(QStringLiteral("tessarine-split: Application Error\n") + lines);
}

} // namespace tessarine::cli
