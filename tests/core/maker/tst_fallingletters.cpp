/*
 * Exercises FallingLetters, a grid animation of letter drops whose random choices come from an
 * injected function given a lowest and highest bound. reset sizes the grid from a pixel width and
 * height and creates the drops. step advances each drop according to its speed and the tick and
 * returns the cells to draw. cellsFor turns one drop into an erased tail cell, a trail cell if the
 * head is below row 0 and a head cell, coloured by headColour and trailColour. The fixed helper
 * makes every random choice predictable, so rows, speeds and brightness can be compared exactly.
 */
#include "maker/fallingletters.h"

#include <QSet>
#include <QtTest>

namespace {

// Always the same answer: the lowest, unless told otherwise.
FallingLetters::Random fixed(int value = -1)
{
    // A negative value means always the lowest; any other value is clamped into the requested
    // range, so fixed(99) asked for 0..9 gives 9.
    return [value](int lowest, int highest) { return value < 0 ? lowest : qBound(lowest, value, highest); };
}

} // namespace

class TestFallingLetters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoDropsPerColumnOfTheWindow()
    {
        FallingLetters letters(QStringLiteral("qiv"), fixed());
        // Going by these tests, cells are 8 pixels wide and 12 high: 452 / 8 = 56 columns and 400
        // / 12 = 33 rows. Two drops per column give 112, assigned in column order twice round.
        letters.reset(452, 400); // 56 columns, 33 rows
        QCOMPARE(letters.matrixWidth(), 56);
        QCOMPARE(letters.matrixHeight(), 33);
        QCOMPARE(letters.drops().size(), 112);
        for (int n = 0; n < 112; ++n)
            QCOMPARE(letters.drops().at(n).column, n % 56);

        // 80 / 8 = 10 columns, so the new count is 20 and the old drops are gone.
        letters.reset(80, 400); // a resize starts over
        QCOMPARE(letters.drops().size(), 20);
    }

    void dropsAreCappedAndNeedAColumn()
    {
        FallingLetters letters(QStringLiteral("qiv"), fixed());
        // 24000 / 8 = 3000 columns would ask for 6000 drops; the count stops at MaxDrops, and
        // addDrop adds nothing beyond it.
        letters.reset(8 * 3000, 120);
        QCOMPARE(letters.drops().size(), FallingLetters::MaxDrops);
        letters.addDrop();
        QCOMPARE(letters.drops().size(), FallingLetters::MaxDrops);

        letters.reset(7, 120); // narrower than one cell: no column, no drop, no division by zero
        QCOMPARE(letters.drops().size(), 0);
        QVERIFY(letters.step().isEmpty());
    }

    void newDropsAreRandomWithinTheirRanges()
    {
        QList<std::pair<int, int>> asked;
        FallingLetters letters(QStringLiteral("qiv"), [&](int lowest, int highest) {
            asked.append({lowest, highest});
            return highest;
        });
        letters.reset(16, 120); // 10 rows
        // Each new drop asks first for its row within the grid, 0..9 for 10 rows, then a speed of
        // 1..3, then a brightness of 0..99. The source here always answers the highest, giving row
        // 9, speed 3 and brightness 99.
        QCOMPARE(asked.mid(0, 3), (QList<std::pair<int, int>>{{0, 9}, {1, 3}, {0, 99}}));
        const FallingLetters::Drop drop = letters.drops().first();
        QCOMPARE(drop.row, 9);
        QCOMPARE(drop.speed, 3);
        QCOMPARE(drop.brightness, 99);
    }

    void headTrailAndTailCells()
    {
        FallingLetters letters(QStringLiteral("qiv"), fixed());
        // 372 / 12 = 31 rows. The tail cell sits 40 rows above the head and is brought into range
        // by adding 32, one more than the row count, as often as needed.
        letters.reset(400, 372); // 31 rows: the tail wraps by 32

        FallingLetters::Drop atTop{.column = 3, .row = 0, .speed = 1, .brightness = 50};
        QList<FallingLetters::Cell> cells = letters.cellsFor(atTop, QLatin1Char('q'));
        QCOMPARE(cells.size(), 2);          // no trail letter above row 0
        QCOMPARE(cells[0].letter, QChar()); // the erased tail cell
        // x is the column times the cell width: 3 * 8 = 24.
        QCOMPARE(cells[0].x, 24);
        QCOMPARE(cells[0].y, (0 - 40 + 32 + 32) * 12); // wrapped twice: row 24
        QCOMPARE(cells[1].y, 0);
        QCOMPARE(cells[1].colour, FallingLetters::headColour(50));

        // Row 39 lies past the 31 visible rows, yet it still gets a trail cell at row 38, and the
        // tail row -1 + 32 = 31 gives y = 31 * 12.
        FallingLetters::Drop lower{.column = 0, .row = 39, .speed = 1, .brightness = 99};
        cells = letters.cellsFor(lower, QLatin1Char('v'));
        QCOMPARE(cells.size(), 3);
        QCOMPARE(cells[0].y, 31 * 12); // row -1 wraps to the bottom row
        QCOMPARE(cells[1].y, 38 * 12);
        QCOMPARE(cells[1].colour, FallingLetters::trailColour(99));
        QCOMPARE(cells[2].y, 39 * 12);

        FallingLetters::Drop below{.column = 0, .row = 45, .speed = 1, .brightness = 0};
        QCOMPARE(letters.cellsFor(below, QLatin1Char('i')).first().y, 5 * 12); // no wrap needed
    }

    void colours()
    {
        using Colour = FallingLetters::Colour;
        QCOMPARE(FallingLetters::headColour(99), (Colour{148, 252, 98})); // b = 252
        QCOMPARE(FallingLetters::trailColour(99), (Colour{49, 84, 32}));  // b div 3 = 84
        // Brightness 0 gives black, so the dimmest heads do not show.
        QCOMPARE(FallingLetters::headColour(0), (Colour{0, 0, 0}));
        QCOMPARE(FallingLetters::headColour(50), (Colour{74, 127, 49}));
    }

    void dropsMoveBySpeedAndStartAgainBelowTheBottom()
    {
        FallingLetters letters(QStringLiteral("qiv"), fixed());
        // 8 / 8 gives one column and 36 / 12 gives 3 rows; the drops are then replaced by hand so
        // only the stepping rules are tested.
        letters.reset(8, 36); // one column, 3 rows
        letters.drops() = {{.column = 0, .row = 0, .speed = 1, .brightness = 10},
                           {.column = 0, .row = 0, .speed = 2, .brightness = 10},
                           {.column = 0, .row = 4, .speed = 1, .brightness = 10}};
        letters.step(); // tick 0: every speed moves
        QCOMPARE(letters.drops()[0].row, 1);
        QCOMPARE(letters.drops()[1].row, 1);
        QCOMPARE(letters.drops()[2].row, 0); // 5 > 3 + 1: back to the top, speed and brightness anew
        QCOMPARE(letters.drops()[2].speed, 1);
        // The fixed source answers the lowest of each range, hence speed 1 and brightness 0 for
        // the restarted drop.
        QCOMPARE(letters.drops()[2].brightness, 0);
        letters.step(); // tick 1: speed 2 waits
        QCOMPARE(letters.drops()[0].row, 2);
        QCOMPARE(letters.drops()[1].row, 1);
        // Each step advances the tick by one; the speed-2 drop moved on tick 0 and waited on tick
        // 1.
        QCOMPARE(letters.tick(), 2);
    }

    void everyLetterOfTheTextAndNothingElse()
    {
        FallingLetters letters; // the real random source
        letters.reset(446, 374);
        QSet<QChar> drawn;
        for (int i = 0; i < 50; ++i) {
            for (const FallingLetters::Cell &cell : letters.step()) {
                // Null letters mark erased tail cells, so they are left out of the set of drawn
                // letters.
                if (!cell.letter.isNull())
                    drawn.insert(cell.letter);
            }
        }
        QCOMPARE(drawn, (QSet<QChar>{QLatin1Char('q'), QLatin1Char('i'), QLatin1Char('v')}));
    }
};

QTEST_GUILESS_MAIN(TestFallingLetters)
#include "tst_fallingletters.moc"
