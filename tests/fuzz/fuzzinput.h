#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

// The bytes of one fuzz input, taken as choices and pieces. An input that runs out reads as
// zeros and empty pieces, so every input is a valid one.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size);

    quint8 byte();
    quint16 word();
    // A number below n (n > 0).
    int pick(int n) { return int(byte() % n); }
    bool flag() { return byte() & 1; }
    // A piece of at most 255 bytes: one length byte, then that many.
    QByteArray piece();
    // Everything not taken yet.
    QByteArray rest();

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Writes what FuzzInput reads, for seeds made in code.
class FuzzInputWriter
{
public:
    FuzzInputWriter &byte(quint8 b);
    FuzzInputWriter &word(quint16 w);
    FuzzInputWriter &piece(const QByteArray &bytes); // at most 255 bytes
    FuzzInputWriter &rest(const QByteArray &bytes);
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A seed of a target's corpus, made by the project's own code.
struct FuzzSeed
{
    QString name;
    QByteArray input;
};

// Most targets read an input one of two ways: as raw bytes for the parser, or as choices that
// build a well-formed input whose reading is known. The first byte's low bit says which.
using FuzzCheck = void (*)(FuzzInput &in);
int CheckRawOrBuilt(const uint8_t *data, size_t size, FuzzCheck raw, FuzzCheck built);

// Each target defines these two: the libFuzzer entry and its seeds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
QList<FuzzSeed> FuzzSeeds();

// A property that does not hold: says which and why, then aborts, which libFuzzer and the
// replay both report as a finding.
[[noreturn]] void FuzzFail(const char *property, const char *file, int line, const QString &detail);

#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            FuzzFail(#condition, __FILE__, __LINE__, detail);                                                \
    } while (false)

// Text with every character outside printable ASCII as \u{...}, for failure messages.
QString Visible(const QString &text);
QString Visible(const QByteArray &bytes);

// A path in a folder of this process's own that goes when the process ends.
QString ScratchPath(const QString &name);
// The whole file, or a null QByteArray when there is none.
QByteArray ReadBytes(const QString &path);
// Replaces the file with exactly these bytes, or fails the input.
void WriteBytes(const QString &path, const QByteArray &bytes);
