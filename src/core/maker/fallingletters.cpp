/*
 * Simulates columns of falling letters over a character grid. reset sizes the grid and seeds two
 * drops per column; each step then returns the cells to draw and advances the drops. Randomness
 * goes through an injectable function that returns a value in an inclusive range.
 */
#include "maker/fallingletters.h"

#include <QRandomGenerator>

namespace {

FallingLetters::Colour shade(int level)
{
    // A green shade: level 255 gives {150, 255, 100}.
    return {level * 150 / 255, level, level * 100 / 255};
}

} // namespace

FallingLetters::FallingLetters(QString text, Random random)
    : m_text(std::move(text)), m_random(std::move(random))
{
    if (!m_random)
        m_random = [](int lowest, int highest) {
            // bounded excludes its upper end, hence the + 1 for an inclusive range.
            return QRandomGenerator::global()->bounded(lowest, highest + 1);
        };
}

void FallingLetters::reset(int width, int height)
{
    m_matrixWidth = width / CharWidth;
    m_matrixHeight = height / CharHeight;
    m_drops.clear();
    for (int i = 0; i < 2 * m_matrixWidth; ++i)
        addDrop();
}

void FallingLetters::addDrop()
{
    // A window narrower than one cell has no column to put a drop in.
    if (m_drops.size() >= MaxDrops || m_matrixWidth <= 0)
        return;
    Drop drop;
    // Columns are filled in turn, so drop i lands in column i modulo the width.
    drop.column = int(m_drops.size()) % m_matrixWidth;
    drop.row = m_random(0, m_matrixHeight - 1);
    drop.speed = m_random(1, 3);
    drop.brightness = m_random(0, 99);
    m_drops.append(drop);
}

FallingLetters::Colour FallingLetters::headColour(int brightness)
{
    // Brightness 0 to 99 scales to levels 0 to 252, so 99 gives shade(252) = {148, 252, 98};
    // trailColour takes a third of the level, shade(84).
    return shade(brightness * 255 / 100);
}

FallingLetters::Colour FallingLetters::trailColour(int brightness)
{
    return shade(brightness * 255 / 100 / 3);
}

QList<FallingLetters::Cell> FallingLetters::cellsFor(const Drop &drop, QChar letter) const
{
    const int x = drop.column * CharWidth;
    int tailRow = drop.row - TailLength;
    // A tail above the top wraps to the bottom of a grid of height + 1 rows.
    while (tailRow < 0)
        tailRow += m_matrixHeight + 1;
    QList<Cell> cells{{x, tailRow * CharHeight, QChar(), Colour{}}};
    if (drop.row > 0)
        cells.append({x, (drop.row - 1) * CharHeight, letter, trailColour(drop.brightness)});
    cells.append({x, drop.row * CharHeight, letter, headColour(drop.brightness)});
    return cells;
}

QList<FallingLetters::Cell> FallingLetters::step()
{
    QList<Cell> cells;
    cells.reserve(m_drops.size() * 3);
    for (Drop &drop : m_drops) {
        const QChar letter =
            m_text.isEmpty() ? QLatin1Char(' ') : m_text.at(m_random(0, int(m_text.size()) - 1));
        cells.append(cellsFor(drop, letter));
        if (m_tick % drop.speed == 0) {
            ++drop.row;
            // Rows run to height + 1 so that the head leaves the grid before the drop restarts.
            if (drop.row > m_matrixHeight + 1) {
                drop.row = 0;
                drop.speed = m_random(1, 3);
                drop.brightness = m_random(0, 99);
            }
        }
    }
    ++m_tick;
    return cells;
}
