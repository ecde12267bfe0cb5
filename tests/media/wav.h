/*
 * Builds a complete mono 16-bit PCM WAV file in memory: a RIFF header with one format chunk, then
 * a data chunk of little-endian sine samples at amplitude 8000.
 */
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cmath>

namespace orvane::test {

// A mono 16-bit PCM WAV file of a sine tone.
inline QByteArray sineWav(int milliseconds, int rate = 22050, double hertz = 440)
{
    // Integer division truncates: 100 ms at 22050 gives 2205 frames and 4410 data bytes.
    const int frames = rate * milliseconds / 1000;
    const int dataBytes = frames * 2;
    QByteArray out;
    auto put32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto put16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The RIFF size covers all bytes after these eight: 36 header bytes plus the data.
    put32(36 + dataBytes);
    out.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out.append("data");
    put32(dataBytes);
    for (int i = 0; i < frames; ++i)
        put16(quint16(qint16(std::lround(8000 * std::sin(2 * M_PI * hertz * i / rate)))));
    return out;
}

} // namespace orvane::test
