/*
 * Inspects an output folder after a run and returns one line per problem found. Every entry must
 * be a name listed in ownFiles, a page whose bytes start with Page::Head and end with Page::Tail,
 * or a tile named base_NNNN.bmp or .jpg. A tile must be complete, must decode, and must have the
 * expected size. That size comes from cellSizes for the base or, failing that, from the previous
 * tile of the same base in name order, so all tiles of one base must agree. tilesOf lists the tile
 * names of one base, and pageReferences pulls each cell's src value out of a page.
 */
#include "tests/hostile/outputcheck.h"

#include "engine/split/htmlpage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtEndian>

namespace {

// A complete BMP holds as many bytes as its header says; a complete JPEG ends
// with its end-of-image marker.
QString incompleteTile(const QByteArray &bytes, const QString &extension)
{
    if (extension == QLatin1String("bmp")) {
        if (bytes.size() < 54 || !bytes.startsWith("BM"))
            return QStringLiteral("not a BMP file");
        // Bytes 2 to 5 hold the file size, little-endian. A 1000-byte file passes only when they
        // read 1000.
        const quint32 declared = qFromLittleEndian<quint32>(bytes.constData() + 2);
        if (declared != quint32(bytes.size()))
            return QStringLiteral("BMP header says %1 bytes, the file has %2")
                .arg(declared)
                .arg(bytes.size());
        return {};
    }
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xff || uchar(bytes[1]) != 0xd8)
        return QStringLiteral("not a JPEG file");
    // A JPEG that was cut short lacks its final FF D9, so the last two bytes are checked.
    if (uchar(bytes[bytes.size() - 2]) != 0xff || uchar(bytes[bytes.size() - 1]) != 0xd9)
        return QStringLiteral("JPEG file without its end marker");
    return {};
}

} // namespace

QStringList checkOutputFolder(const QString &folder, const FolderCheck &check)
{
    // The greedy first group takes the base up to the last underscore: "a_b_0001.bmp" gives base
    // "a_b", number "0001" and extension "bmp".
    static const QRegularExpression tileName(QStringLiteral("^(.*)_(\\d{4,})\\.(bmp|jpg)$"));
    QStringList problems;
    QMap<QString, QSize> seenSizes;
    const QDir dir(folder);
    // Hidden and system entries are listed too, so a leftover dot file or a pipe cannot escape the
    // check. Name order makes the size comparison below deterministic.
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                               | QDir::NoDotAndDotDot,
                                           QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (check.ownFiles.contains(name))
            continue;
        if (!entry.isFile()) {
            problems << name + QStringLiteral(": not a file");
            continue;
        }
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            problems << name + QStringLiteral(": cannot be read");
            continue;
        }
        const QByteArray bytes = file.readAll();
        // A page is checked only for its head and tail, not for its cells.
        if (name.endsWith(QLatin1String(".htm"))) {
            if (!bytes.startsWith(tessarine::Page::Head) || !bytes.endsWith(tessarine::Page::Tail))
                problems << name + QStringLiteral(": page is not complete");
            continue;
        }
        const auto match = tileName.match(name);
        if (!match.hasMatch()) {
            problems << name + QStringLiteral(": stray file");
            continue;
        }
        const QString why = incompleteTile(bytes, match.captured(3));
        if (!why.isEmpty()) {
            problems << name + QStringLiteral(": ") + why;
            continue;
        }
        const QImage tile = QImage::fromData(bytes);
        if (tile.isNull()) {
            problems << name + QStringLiteral(": does not decode");
            continue;
        }
        const QString base = match.captured(1);
        // An explicit cell size wins. Otherwise the last size seen for this base is used. The
        // first tile of an unknown base gets an invalid QSize and only sets the size.
        const QSize expected = check.cellSizes.value(base, seenSizes.value(base));
        if (expected.isValid() && tile.size() != expected)
            problems << name + QStringLiteral(": %1 x %2 pixels, expected %3 x %4")
                                   .arg(tile.width())
                                   .arg(tile.height())
                                   .arg(expected.width())
                                   .arg(expected.height());
        // This runs even after a mismatch, so each tile is compared with the one just before it.
        seenSizes.insert(base, tile.size());
    }
    return problems;
}

QStringList tilesOf(const QString &folder, const QString &base)
{
    QStringList result;
    static const QRegularExpression number(QStringLiteral("^_\\d{4,}\\.(bmp|jpg)$"));
    const auto names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        // The rest of the name after base must be exactly the number and extension. With base "a",
        // the file "ab_0001.bmp" leaves "b_0001.bmp", which fails.
        if (name.startsWith(base) && number.match(name.mid(base.size())).hasMatch())
            result << name;
    }
    return result;
}

QStringList pageReferences(const QString &pageText)
{
    static const QRegularExpression cell(QStringLiteral("<td><img src='([^']*)'/></td>"));
    QStringList result;
    auto it = cell.globalMatch(pageText);
    while (it.hasNext()) {
        QString reference = it.next().captured(1);
        reference.replace(QLatin1String("&lt;"), QLatin1String("<"));
        reference.replace(QLatin1String("&gt;"), QLatin1String(">"));
        reference.replace(QLatin1String("&quot;"), QLatin1String("\""));
        reference.replace(QLatin1String("&#34;"), QLatin1String("\""));
        reference.replace(QLatin1String("&#39;"), QLatin1String("'"));
        reference.replace(QLatin1String("&#x27;"), QLatin1String("'"));
        reference.replace(QLatin1String("&apos;"), QLatin1String("'"));
        // "&amp;" is undone last, so "&amp;lt;" becomes "&lt;" and not "<".
        reference.replace(QLatin1String("&amp;"), QLatin1String("&"));
        result << reference;
    }
    return result;
}
