#include "app/icons.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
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

    // Sizes are read from each drawing's outer tag alone, before anything is drawn.
    void everyDrawingMeasuresAsQtsSvgEngineMeasures()
    {
        (void)AppIcon(QStringLiteral("help")); // makes the resources known
        const QStringList files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
        QVERIFY(files.size() > 10);
        for (const QString &file : files) {
            const QIcon qts(QStringLiteral(":/icons/") + file);
            for (const QSize size : {QSize(16, 16), QSize(100, 40), QSize(40, 100)})
                QCOMPARE(AppIcon(QFileInfo(file).baseName()).actualSize(size), qts.actualSize(size));
        }
    }

    void unknownDrawingIsNull()
    {
        QVERIFY(AppIcon(QStringLiteral("no-such-drawing")).isNull());
        QVERIFY(!AppIcon(QStringLiteral("help")).isNull());
    }
};

QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
