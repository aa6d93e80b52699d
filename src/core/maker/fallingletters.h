#pragma once

#include <QList>
#include <QString>
#include <functional>

// The letters that fall down the about box: drops in cell columns, each drawing its letter
// as it passes and erasing a cell forty rows behind. The model says what to draw; the window
// draws it.
class FallingLetters
{
public:
    static constexpr int CharWidth = 8;
    static constexpr int CharHeight = 12;
    static constexpr int MaxDrops = 5000;
    static constexpr int TailLength = 40;

    struct Drop
    {
        int column = 0;
        int row = 0;
        int speed = 1;      // moves one row every `speed` ticks: 1, 2 or 3
        int brightness = 0; // 0 to 99
    };

    struct Colour
    {
        int red = 0;
        int green = 0;
        int blue = 0;
        bool operator==(const Colour &) const = default;
    };

    // One cell to paint: black for an erased cell, else the letter in its colour on black.
    struct Cell
    {
        int x = 0;
        int y = 0;
        QChar letter; // null for an erased cell
        Colour colour;
    };

    // A whole number from `lowest` to `highest`, both included.
    using Random = std::function<int(int lowest, int highest)>;

    explicit FallingLetters(QString text = QStringLiteral("qiv"), Random random = {});

    // A window of this outer size: the cell matrix, no drops but two per column, tick 0 kept.
    void reset(int width, int height);
    void restartTicks() { m_tick = 0; }
    // Up to MaxDrops; the n-th drop falls in column n mod matrixWidth.
    void addDrop();
    // One tick: every drop draws (and maybe moves), in array order.
    QList<Cell> step();

    static Colour headColour(int brightness);
    static Colour trailColour(int brightness);

    int matrixWidth() const { return m_matrixWidth; }
    int matrixHeight() const { return m_matrixHeight; }
    int tick() const { return m_tick; }
    const QList<Drop> &drops() const { return m_drops; }
    QList<Drop> &drops() { return m_drops; }

    // The cells one drop paints this tick, without moving it.
    QList<Cell> cellsFor(const Drop &drop, QChar letter) const;

private:
    QString m_text;
    Random m_random;
    int m_matrixWidth = 0;
    int m_matrixHeight = 0;
    int m_tick = 0;
    QList<Drop> m_drops;
};
