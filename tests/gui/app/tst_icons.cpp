#include "app/icons.h"

#include <QApplication>
#include <QImage>
#include <QTest>

// AppIcon draws the SVG drawings itself instead of through Qt's SVG icon engine; whatever it
// draws must be what that engine draws from the same file.
class IconsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawsWhatQtsSvgEngineDraws_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QIcon::Mode>("mode");
        QTest::newRow("toolbar") << QStringLiteral("load") << QSize(40, 40) << QIcon::Normal;
        QTest::newRow("toolbar, disabled") << QStringLiteral("convert") << QSize(40, 40) << QIcon::Disabled;
        QTest::newRow("tab") << QStringLiteral("tab-ibm") << QSize(18, 18) << QIcon::Normal;
        QTest::newRow("key box, active") << QStringLiteral("eye") << QSize(16, 16) << QIcon::Active;
        QTest::newRow("picture, proportions kept")
            << QStringLiteral("dictation") << QSize(190, 158) << QIcon::Normal;
        QTest::newRow("window, selected") << QStringLiteral("app") << QSize(128, 128) << QIcon::Selected;
    }

    void drawsWhatQtsSvgEngineDraws()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QIcon::Mode, mode);
        const QIcon ours = AppIcon(name); // first: it makes the resources known
        const QIcon qts(QStringLiteral(":/icons/%1.svg").arg(name));
        const QImage expected = qts.pixmap(size, mode).toImage();
        QVERIFY(!expected.isNull());

        QCOMPARE(ours.actualSize(size, mode), expected.size());
        QCOMPARE(ours.pixmap(size, mode).toImage(), expected);
        QCOMPARE(ours.pixmap(size, mode).toImage(), expected); // again, from what was kept
    }

    void unknownDrawingIsNull()
    {
        QVERIFY(AppIcon(QStringLiteral("no-such-drawing")).isNull());
        QVERIFY(!AppIcon(QStringLiteral("help")).isNull());
    }
};

QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
