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
        QSize fitted = renderer().defaultSize();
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
    QSvgRenderer &renderer()
    {
        if (!m_renderer)
            m_renderer = std::make_unique<QSvgRenderer>(m_path);
        return *m_renderer;
    }

    QString m_path;
    std::optional<bool> m_exists;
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
