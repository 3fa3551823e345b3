#include "app/cursorfile.h"

#include "core/errortrap.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

namespace tessarine {

namespace {

quint16 word(const QByteArray &bytes, int at)
{
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

} // namespace

QCursor readCursorFile(const QString &path, qreal devicePixelRatio)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(ErrorNumber::FileNotFound, QStringLiteral("File not found"));
    QByteArray bytes = file.readAll();

    // Header: reserved (0), type (1 icon, 2 cursor), count; then one 16-byte
    // entry per image, whose bytes 4 to 7 hold a cursor's hot spot.
    const int headerSize = 6 + 16;
    if (bytes.size() < headerSize || word(bytes, 0) != 0 || word(bytes, 4) == 0)
        throw Failure(ErrorNumber::InvalidPicture, QStringLiteral("Invalid picture"));
    const quint16 type = word(bytes, 2);
    if (type != 1 && type != 2)
        throw Failure(ErrorNumber::InvalidPicture, QStringLiteral("Invalid picture"));
    const int hotX = word(bytes, 6 + 4);
    const int hotY = word(bytes, 6 + 6);

    // Qt's icon reader reads the images of both kinds once the file says
    // "icon"; the hot spot was taken above.
    bytes[2] = 1;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    const QImage image = reader.read();
    if (image.isNull())
        throw Failure(ErrorNumber::InvalidPicture, QStringLiteral("Invalid picture"));

    // The hot spot is counted in the picture's own pixels, before scaling.
    QPixmap pixmap;
    if (devicePixelRatio > 1.0) {
        pixmap = QPixmap::fromImage(image.scaled(qRound(image.width() * devicePixelRatio),
                                                 qRound(image.height() * devicePixelRatio),
                                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(devicePixelRatio);
    } else {
        pixmap = QPixmap::fromImage(image);
    }
    QPoint hotSpot = type == 2
        ? QPoint(qBound(0, hotX, image.width() - 1), qBound(0, hotY, image.height() - 1))
        : QPoint(image.width() / 2, image.height() / 2);
    // Qt's X11 platform gives the X server the hot spot as it stands, in the
    // pixmap's device pixels (seen with XFixes at a scale factor of 2: a
    // 64-pixel hand with its hot spot at 11,1 instead of 22,2); the other
    // platforms count it in the pointer's own pixels.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        hotSpot = (QPointF(hotSpot) * pixmap.devicePixelRatio()).toPoint();
    return QCursor(pixmap, hotSpot.x(), hotSpot.y());
}

} // namespace tessarine
