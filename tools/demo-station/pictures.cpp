/*
 * Draws the station's pictures with QPainter and hands them out as PNG bytes. A request by file
 * name first looks in the cache; on a miss the name is matched against the names Programme uses,
 * the picture is drawn on a transparent square, encoded and kept. A name that Programme does not
 * know gives no picture. Each drawing fills a circle and leaves the corners transparent.
 */
#include "pictures.h"

#include "programme.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {
QImage canvas()
{
    QImage image(Pictures::size, Pictures::size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so without this the corners around the circle would
    // show garbage.
    image.fill(Qt::transparent);
    return image;
}

QImage drawModerator(const QString &name, const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, Pictures::size, Pictures::size);
    gradient.setColorAt(0, colour.lighter(130));
    gradient.setColorAt(1, colour.darker(140));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(image.rect());
    QFont font(QStringLiteral("Roboto"));
    // Two fifths of 160 gives a letter 64 pixels high.
    font.setPixelSize(Pictures::size * 2 / 5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Only the first character is drawn, so "Jörg" shows a "J".
    painter.drawText(image.rect(), Qt::AlignCenter, name.left(1));
    return image;
}

QImage drawAutomatic()
{
    QImage image = canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xD6, 0x00, 0x36));
    painter.drawEllipse(image.rect());
    // Sound waves around a dot: the automatic programme is just music.
    const QPointF centre(Pictures::size / 2.0, Pictures::size / 2.0);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, 10, 10);
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= 3; ++ring) {
        // The rings fade outwards with alpha 205, 155 and 105. Their radii are 26, 42 and 58, so
        // with half the pen's width the largest reaches 61.5 and stays inside the circle's 80.
        painter.setPen(QPen(QColor(255, 255, 255, 255 - ring * 50), 7, Qt::SolidLine, Qt::RoundCap));
        const qreal radius = 10 + ring * 16;
        const QRectF bounds(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // arc opens to the right, the next one to the left.
        painter.drawArc(bounds, -45 * 16, 90 * 16);
        painter.drawArc(bounds, 135 * 16, 90 * 16);
    }
    return image;
}

// A grey silhouette, shown before anyone is known to be on air.
QImage drawDefault()
{
    QImage image = canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x9E, 0x9E, 0x9E));
    painter.drawEllipse(image.rect());
    painter.setBrush(QColor(0xEE, 0xEE, 0xEE));
    const qreal s = Pictures::size;
    painter.drawEllipse(QPointF(s / 2, s * 0.38), s * 0.17, s * 0.17);
    QPainterPath clip;
    clip.addEllipse(image.rect());
    // The shoulders are centred at 152 with a half-height of 48, so they reach down to 200, past
    // the picture's edge. The clip cuts them along the circle.
    painter.setClipPath(clip);
    painter.drawEllipse(QPointF(s / 2, s * 0.95), s * 0.33, s * 0.3);
    return image;
}

std::optional<QImage> draw(const QString &fileName)
{
    if (fileName == Programme::defaultPicture()) {
        return drawDefault();
    }
    if (fileName == Programme::automaticPicture()) {
        return drawAutomatic();
    }
    static const QList<QColor> colours{QColor(0x1E, 0x88, 0xE5), QColor(0x43, 0xA0, 0x47), QColor(0x8E, 0x24, 0xAA)};
    const QList<Programme::Moderator> &moderators = Programme::moderators();
    // The colour follows the position in the moderator list, so reordering the list recolours the
    // pictures. The modulo reuses colours once there are more moderators than colours.
    for (qsizetype index = 0; index < moderators.size(); ++index) {
        if (moderators.at(index).picture == fileName) {
            return drawModerator(moderators.at(index).name, colours.at(index % colours.size()));
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<QByteArray> Pictures::png(const QString &fileName)
{
    if (const auto found = _drawn.constFind(fileName); found != _drawn.constEnd()) {
        return *found;
    }
    const std::optional<QImage> image = draw(fileName);
    // Unknown names are not cached, so requests for made-up names cannot make the hash grow.
    if (!image) {
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image->save(&buffer, "PNG");
    _drawn.insert(fileName, bytes);
    return bytes;
}
