/*
 * Defines the command-line options of tessarine-split once, in a table, and derives both the
 * parsing and the --help text from it. parseArguments registers every row with QCommandLineParser
 * but finds unknown options itself, by walking the raw arguments against the same table, so the
 * message shows the option exactly as typed. It then copies only the values that were set into
 * Arguments and maps --format to a TileFormat. usageText lays the same rows out in two columns,
 * with descriptions starting at column 20 and defaults kept within 79 characters.
 */
#include "cli/arguments.h"

#include "engine/split/options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <vector>

namespace tessarine::cli {

namespace {

// One row per option: its names (without dashes), the value it takes (empty
// for a switch), and what --help says of it and of its default. A new option
// is one more row here and one more line in parseArguments.
struct OptionRow
{
    // Each name is the same option; a one-letter name is typed with one dash and a longer one with
    // two (see spelled), and usageText shows only the last name.
    QStringList names;
    // Empty makes the option a switch: optionOf then accepts no "=value" form, and unknownOption
    // does not skip the argument after it.
    QString valueName;
    QString description; // "\n" continues it on the next line of --help
    QString defaultText; // empty: --help names no default
};

// Built once on first use and never changed, so the row pointers optionOf returns stay valid for
// the whole run; its order is also the order of --help.
const std::vector<OptionRow> &optionTable()
{
    static const std::vector<OptionRow> table = {
        {{QStringLiteral("rows")},
         QStringLiteral("N"),
         QStringLiteral("rows of tiles"),
         QLatin1String(Defaults::Rows)},
        {{QStringLiteral("cols")},
         QStringLiteral("N"),
         QStringLiteral("columns of tiles"),
         QLatin1String(Defaults::Columns)},
        {{QStringLiteral("out")},
         QStringLiteral("FOLDER"),
         QStringLiteral("existing folder for tiles and pages; a relative folder\n"
                        "is made absolute, since the pages refer to the tiles by\n"
                        "full path"),
         QStringLiteral("the current folder")},
        {{QStringLiteral("format")},
         QStringLiteral("FORMAT"),
         QStringLiteral("tile format: bmp; jpg (lossy, at --quality); png\n"
                        "(lossless: screenshots, text, line art); webp (at\n"
                        "--quality, lossless at 100; usually smaller than jpg)"),
         QStringLiteral("bmp")},
        {{QStringLiteral("quality")},
         QStringLiteral("Q"),
         QStringLiteral("JPEG and WebP quality, 0 to 255 (above 100 counts as\n"
                        "100; WebP at 100 is lossless)"),
         QLatin1String(Defaults::Quality)},
        {{QStringLiteral("relative")},
         QString(),
         QStringLiteral("the pages name their tiles by file name, relative to\n"
                        "the page, so the output folder can be moved, copied or\n"
                        "uploaded to a web server as it is; without it they name\n"
                        "them by full path and work only where they were written"),
         QStringLiteral("off")},
        {{QStringLiteral("ext")},
         QStringLiteral("EXT"),
         QStringLiteral("scan FOLDER arguments for files named *.EXT only; \"*\"\n"
                        "and \"?\" are wildcards, letters match in either case"),
         QStringLiteral("every file")},
        {{QStringLiteral("dry-run")},
         QString(),
         QStringLiteral("print the rows the run would process, one per line in\n"
                        "order, and write nothing; a name that holds a newline\n"
                        "then spans two lines (see --null)"),
         QStringLiteral("off")},
        {{QStringLiteral("null")},
         QString(),
         QStringLiteral("with --dry-run, end each row with a NUL byte instead\n"
                        "of a newline, as find -print0 does (for xargs -0)"),
         QStringLiteral("off")},
        {{QStringLiteral("h"), QStringLiteral("help")},
         QString(),
         QStringLiteral("show this text"),
         QString()},
        {{QStringLiteral("version")}, QString(), QStringLiteral("show the version"), QString()},
    };
    return table;
}

// How an option name is typed: "-h" for one letter, "--name" otherwise.
QString spelled(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The row whose option `argument` names, typed as "--name", "-h" or, for an
// option that takes a value, "--name=value"; null for anything else.
const OptionRow *optionOf(const QString &argument)
{
    // Rows are tried in table order and the first matching name wins. A prefix such as "--row" or
    // an extension such as "--rowsx" matches nothing, and neither does "--relative=1", because a
    // switch takes no value.
    for (const OptionRow &row : optionTable()) {
        for (const QString &name : row.names) {
            const QString typed = spelled(name);
            if (argument == typed
                || (!row.valueName.isEmpty() && argument.startsWith(typed + QLatin1Char('='))))
                return &row;
        }
    }
    // Also null for a bare "-" or for plain text, though unknownOption filters those out before
    // calling.
    return nullptr;
}

// The first argument, left to right, that looks like an option but is none of
// the table's as typed; empty when there is none. (The parser would name an
// unknown option without its dashes, or letter by letter.)
QString unknownOption(const QStringList &arguments)
{
    // Example: for "--out", "-x", "--bogus", the value option takes "-x" as its folder, so
    // "--bogus" is returned. For "img.jpg", "-", "--", "--x" nothing is returned, since "-" is a
    // plain argument and everything after "--" is positional.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            continue;
        const OptionRow *row = optionOf(argument);
        if (!row)
            return argument;
        if (!row->valueName.isEmpty() && !argument.contains(QLatin1Char('=')))
            ++i; // its value, whatever it looks like
    }
    return {};
}

} // namespace

bool parseArguments(const QStringList &arguments, Arguments &parsed, QString &error)
{
    error.clear();
    QCommandLineParser parser;
    for (const OptionRow &row : optionTable())
        parser.addOption(QCommandLineOption(row.names, row.description, row.valueName));
    // QCommandLineParser::parse takes the first list item as the program name, so a name is put in
    // front. Its result is only held here, because an unknown option is reported first, with the
    // text the user typed.
    const bool parsedWell = parser.parse(QStringList{QStringLiteral("tessarine-split")}
                                         + arguments);
    if (const QString unknown = unknownOption(arguments); !unknown.isEmpty()) {
        error = QStringLiteral("unknown option '%1'").arg(unknown);
        return false;
    }
    // Example: "img.jpg --out" fails the parse and reads "--out needs a value".
    if (!parsedWell) {
        // Only a value option as the last argument is left: it lacks its value.
        error = arguments.last() + QStringLiteral(" needs a value");
        return false;
    }
    // A field is overwritten only when its option was given, so whatever the caller put in
    // Arguments beforehand acts as the default. The values are copied as text and are not checked
    // here.
    const auto take = [&parser](const char *name, QString &field) {
        if (parser.isSet(QLatin1String(name)))
            field = parser.value(QLatin1String(name));
    };
    take("rows", parsed.rows);
    take("cols", parsed.columns);
    take("out", parsed.outputFolder);
    take("quality", parsed.quality);
    if (parser.isSet(QStringLiteral("ext"))) {
        parsed.extension = parser.value(QStringLiteral("ext"));
        // Reached with "--ext=" or an empty next argument. An empty value is refused, while
        // leaving --ext out is what selects every file.
        if (parsed.extension.isEmpty()) {
            error = QStringLiteral("--ext needs a value");
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("format"))) {
        const QString format = parser.value(QStringLiteral("format"));
        // Compared in lower case, so "PNG" or "Jpeg" are accepted, and "jpeg" is a second spelling
        // of jpg. The error quotes the value as it was typed.
        const QString lower = format.toLower();
        if (lower == QLatin1String("bmp")) {
            parsed.format = TileFormat::Bmp;
        } else if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg")) {
            parsed.format = TileFormat::Jpeg;
        } else if (lower == QLatin1String("png")) {
            parsed.format = TileFormat::Png;
        } else if (lower == QLatin1String("webp")) {
            parsed.format = TileFormat::Webp;
        } else {
            error = QStringLiteral("--format must be bmp, jpg, png or webp, not '%1'").arg(format);
            return false;
        }
    }
    // Switches are set to true or false outright, unlike the value fields above. "help" is set by
    // either -h or --help, since both names belong to one option.
    parsed.relative = parser.isSet(QStringLiteral("relative"));
    parsed.dryRun = parser.isSet(QStringLiteral("dry-run"));
    parsed.nullEnded = parser.isSet(QStringLiteral("null"));
    parsed.showHelp = parser.isSet(QStringLiteral("help"));
    parsed.showVersion = parser.isSet(QStringLiteral("version"));
    // Everything that is neither an option nor an option's value, including every argument after
    // "--", in the order given.
    parsed.images = parser.positionalArguments();
    return true;
}

QString usageText()
{
    QString text = QStringLiteral(
        "Usage: tessarine-split [options] IMAGE|FOLDER...\n"
        "\n"
        "Cuts each IMAGE into a grid of tiles and writes, beside the tiles, a web\n"
        "page (base name + \".htm\") whose table shows the picture whole again.\n"
        "Tiles are named base name + \"_\" + four-digit tile number, in reading order.\n"
        "A FOLDER stands for every file in it and in all folders below it (the\n"
        "folder's own files first, then level by level; names starting with \"~\"\n"
        "and hidden files left out), or with --ext for the files of that extension.\n"
        "\n"
        "Options:\n");
    // Option heads are padded to kColumn - 2 and followed by two spaces. A head longer than that
    // is not cut, so its description starts further right.
    constexpr int kColumn = 20; // where the descriptions start
    for (const OptionRow &row : optionTable()) {
        QString head = QStringLiteral("  ") + spelled(row.names.last());
        if (!row.valueName.isEmpty())
            head += QLatin1Char(' ') + row.valueName;
        QString description = row.description;
        if (!row.defaultText.isEmpty()) {
            // On the description's last line when it fits, else on one of its own.
            const QString shown = QStringLiteral("(default %1)").arg(row.defaultText);
            // Length of the description's last line; with no newline, lastIndexOf gives -1 and
            // this is the whole length. For --out the last line is "full path" (9), and 20 + 9 + 1
            // + 28 for "(default the current folder)" is 58, so the default stays on that line.
            const qsizetype lastLine = description.size()
                - description.lastIndexOf(QLatin1Char('\n')) - 1;
            const bool fits = kColumn + lastLine + 1 + shown.size() <= 79;
            description += (fits ? QStringLiteral(" ") : QStringLiteral("\n")) + shown;
        }
        // Each newline in the description, including one added before the default, is followed by
        // kColumn spaces, so continuation lines line up under the first.
        text += head.leftJustified(kColumn - 2) + QStringLiteral("  ")
            + description.replace(QLatin1Char('\n'),
                                  QLatin1Char('\n') + QString(kColumn, QLatin1Char(' ')))
            + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "\n"
        "Messages and error reports go to standard error; on a terminal a progress\n"
        "line is shown too.\n"
        "Exit status: 0 when every step succeeded, 1 when any step failed (each\n"
        "failure is reported), 2 for bad usage or a failed check (nothing written).\n");
    return text;
}

} // namespace tessarine::cli
