#include "arguments.h"

namespace tessarine::cli {

namespace {

// "--name value" or "--name=value". Returns true when argument is option
// `name`; value is then taken from it or from the next argument.
bool takeValue(const QStringList &arguments, qsizetype &i, const QString &name, QString &value,
               QString &error)
{
    const QString &argument = arguments[i];
    if (argument == name) {
        if (i + 1 >= arguments.size()) {
            error = name + QStringLiteral(" needs a value");
            return true;
        }
        value = arguments[++i];
        return true;
    }
    if (argument.startsWith(name + QLatin1Char('='))) {
        value = argument.mid(name.size() + 1);
        return true;
    }
    return false;
}

} // namespace

bool parseArguments(const QStringList &arguments, Arguments &parsed, QString &error)
{
    error.clear();
    bool onlyImages = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (onlyImages || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            parsed.images.append(argument);
            continue;
        }
        QString format;
        if (argument == QLatin1String("--")) {
            onlyImages = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            parsed.showHelp = true;
        } else if (argument == QLatin1String("--version")) {
            parsed.showVersion = true;
        } else if (argument == QLatin1String("--dry-run")) {
            parsed.dryRun = true;
        } else if (argument == QLatin1String("--null")) {
            parsed.nullEnded = true;
        } else if (takeValue(arguments, i, QStringLiteral("--ext"), parsed.extension, error)) {
            if (error.isEmpty() && parsed.extension.isEmpty())
                error = QStringLiteral("--ext needs a value");
            if (!error.isEmpty())
                return false;
        } else if (takeValue(arguments, i, QStringLiteral("--rows"), parsed.rows, error)
                   || takeValue(arguments, i, QStringLiteral("--cols"), parsed.columns, error)
                   || takeValue(arguments, i, QStringLiteral("--out"), parsed.outputFolder, error)
                   || takeValue(arguments, i, QStringLiteral("--quality"), parsed.quality, error)) {
            if (!error.isEmpty())
                return false;
        } else if (takeValue(arguments, i, QStringLiteral("--format"), format, error)) {
            if (!error.isEmpty())
                return false;
            const QString lower = format.toLower();
            if (lower == QLatin1String("bmp")) {
                parsed.saveAsBmp = true;
            } else if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg")) {
                parsed.saveAsBmp = false;
            } else {
                error = QStringLiteral("--format must be bmp or jpg, not '%1'").arg(format);
                return false;
            }
        } else {
            error = QStringLiteral("unknown option '%1'").arg(argument);
            return false;
        }
    }
    return true;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: tessarine-split [options] IMAGE|FOLDER...\n"
        "\n"
        "Cuts each IMAGE into a grid of tiles and writes, beside the tiles, a web\n"
        "page (base name + \".htm\") whose table shows the picture whole again.\n"
        "Tiles are named base name + \"_\" + four-digit tile number, in reading order.\n"
        "A FOLDER stands for every file in it and in all folders below it (the\n"
        "folder's own files first, then level by level; names starting with \"~\"\n"
        "and hidden files left out), or with --ext for the files of that extension.\n"
        "\n"
        "Options:\n"
        "  --rows N          rows of tiles (default 2)\n"
        "  --cols N          columns of tiles (default 3)\n"
        "  --out FOLDER      existing folder for tiles and pages (default: the\n"
        "                    current folder); a relative folder is made absolute,\n"
        "                    since the pages refer to the tiles by full path\n"
        "  --format bmp|jpg  tile format (default bmp)\n"
        "  --quality Q       JPEG quality, 0 to 255 (default 80; above 100 counts as 100)\n"
        "  --ext EXT         scan FOLDER arguments for files named *.EXT only; \"*\"\n"
        "                    and \"?\" are wildcards, letters match in either case\n"
        "  --dry-run         print the rows the run would process, one per line in\n"
        "                    order, and write nothing; a name that holds a newline\n"
        "                    then spans two lines (see --null)\n"
        "  --null            with --dry-run, end each row with a NUL byte instead\n"
        "                    of a newline, as find -print0 does (for xargs -0)\n"
        "  --help            show this text\n"
        "  --version         show the version\n"
        "\n"
        "Messages and error reports go to standard error; on a terminal a progress\n"
        "line is shown too.\n"
        "Exit status: 0 when every step succeeded, 1 when any step failed (each\n"
        "failure is reported), 2 for bad usage or a failed check (nothing written).\n");
}

} // namespace tessarine::cli
