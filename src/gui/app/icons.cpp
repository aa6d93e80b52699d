#include "app/icons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>
#include <optional>

namespace {

// The value of one attribute in an opening tag, or nothing when the tag lacks it.
std::optional<QByteArray> AttributeOf(const QByteArray &tag, const QByteArray &name)
{
    for (qsizetype at = tag.indexOf(name); at > 0; at = tag.indexOf(name, at + 1)) {
        if (!QChar::isSpace(uchar(tag[at - 1])))
            continue; // part of a longer name, as stroke-width
        qsizetype next = at + name.size();
        while (next < tag.size() && QChar::isSpace(uchar(tag[next])))
            ++next;
        if (next >= tag.size() || tag[next] != '=')
            continue;
        ++next;
        while (next < tag.size() && QChar::isSpace(uchar(tag[next])))
            ++next;
        if (next >= tag.size() || (tag[next] != '"' && tag[next] != '\''))
            return std::nullopt;
        const qsizetype end = tag.indexOf(tag[next], next + 1);
        if (end < 0)
            return std::nullopt;
        return tag.mid(next + 1, end - next - 1).trimmed();
    }
    return std::nullopt;
}

// The size a drawing gives itself in its <svg> tag: width and height when both are plain
// numbers, else the viewBox when there are neither. Empty when that does not settle it.
QSize SizeInDrawingTag(const QByteArray &head)
{
    const qsizetype start = head.indexOf("<svg");
    const qsizetype end = head.indexOf('>', start);
    if (start < 0 || end < 0)
        return {};
    const QByteArray tag = head.mid(start, end - start);
    const std::optional<QByteArray> width = AttributeOf(tag, "width");
    const std::optional<QByteArray> height = AttributeOf(tag, "height");
    if (width || height) {
        bool widthRead = false;
        bool heightRead = false;
        const QSize given(width.value_or(QByteArray()).toInt(&widthRead),
                          height.value_or(QByteArray()).toInt(&heightRead));
        return widthRead && heightRead ? given : QSize();
    }
    const QList<QByteArray> box =
        AttributeOf(tag, "viewBox").value_or(QByteArray()).replace(',', ' ').simplified().split(' ');
    if (box.size() != 4)
        return {};
    return QSizeF(box[2].toDouble(), box[3].toDouble()).toSize();
}

// One drawing, read when it is first drawn or measured and then kept, with every size and
// mode drawn once. Qt's own SVG icons read their file when the icon is made and again for each
// pixmap: the main window made twenty icons and drew most of them before its first frame.
// What is drawn is the same: the drawing fitted into the size asked for, keeping its
// proportions, and the style's disabled or active look for the other modes.
class DrawingEngine : public QIconEngine
{
public:
    explicit DrawingEngine(QString path) : m_path(std::move(path)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        QSize size = rect.size();
        if (painter->device())
            size *= painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(size, mode, state));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        QSize fitted = proportions();
        if (!fitted.isNull())
            fitted.scale(size, Qt::KeepAspectRatio);
        return fitted.isEmpty() ? QSize() : fitted;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize fitted = actualSize(size, mode, state);
        if (fitted.isEmpty())
            return {};
        const auto key = std::make_pair(std::make_pair(fitted.width(), fitted.height()), int(mode));
        if (const auto known = m_drawn.constFind(key); known != m_drawn.cend())
            return *known;

        QImage image(fitted, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer().render(&painter);
        painter.end();
        QPixmap drawn = QPixmap::fromImage(image);
        if (mode != QIcon::Normal) {
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            const QPixmap styled = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
            if (!styled.isNull())
                drawn = styled;
        }
        m_drawn.insert(key, drawn);
        return drawn;
    }

    QIconEngine *clone() const override { return new DrawingEngine(m_path); }

    // Answered without reading the drawing: widgets ask while they are laid out.
    bool isNull() override
    {
        if (!m_exists)
            m_exists = QFile::exists(m_path);
        return !*m_exists;
    }

private:
    // The drawing's own size, from its outer tag alone: widgets measure their icons while they
    // are laid out, long before anything is drawn, and a whole drawing is slow to read.
    QSize proportions()
    {
        if (!m_proportions) {
            m_proportions = SizeInDrawingTag(readHead());
            if (m_proportions->isEmpty())
                m_proportions = renderer().defaultSize();
        }
        return *m_proportions;
    }

    QByteArray readHead() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.read(512) : QByteArray();
    }

    QSvgRenderer &renderer()
    {
        if (!m_renderer)
            m_renderer = std::make_unique<QSvgRenderer>(m_path);
        return *m_renderer;
    }

    QString m_path;
    std::optional<bool> m_exists;
    std::optional<QSize> m_proportions;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QHash<std::pair<std::pair<int, int>, int>, QPixmap> m_drawn;
};

// The icons made so far, shared by every widget that shows the same drawing. Emptied with the
// application, while pixmaps may still be released.
QHash<QString, QIcon> &madeIcons()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

void forgetIcons()
{
    madeIcons().clear();
}

} // namespace

// Outside the namespace: the resource initialiser is declared where it is used.
static void prepareIcons()
{
    // The resources live in a static library; they must be registered by hand.
    Q_INIT_RESOURCE(resources);
    qAddPostRoutine(forgetIcons);
}

QIcon AppIcon(const QString &name)
{
    QHash<QString, QIcon> &icons = madeIcons();
    if (icons.isEmpty())
        prepareIcons();
    if (const auto made = icons.constFind(name); made != icons.cend())
        return *made;
    // Drawn from the SVG at each size asked for, so they stay sharp on high-DPI screens.
    const QIcon icon(new DrawingEngine(QStringLiteral(":/icons/") + name + QStringLiteral(".svg")));
    icons.insert(name, icon);
    return icon;
}
