/*
 * Makes audio for tests in memory. sineWav assembles a complete mono 16-bit PCM WAV byte by byte
 * in little-endian order. espeakAt16k has espeak-ng write a WAV into a temporary folder, walks the
 * file's RIFF chunks for the sample rate and the samples, and resamples those samples linearly to
 * 16 kHz. An empty result from espeakAt16k means the tool was missing, failed or wrote nothing
 * usable.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

namespace orvane::test {

// A mono 16-bit PCM WAV file of a sine tone.
inline QByteArray sineWav(int milliseconds, int rate = 22050, double hertz = 440)
{
    // Integer division truncates: 250 ms at 22050 Hz gives 22050 × 250 / 1000 = 5512 frames, so
    // 11024 data bytes.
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
    // The RIFF size counts everything after this field: 36 header bytes ("WAVE", the fmt chunk's
    // 8-byte header and 16-byte body, the data chunk's 8-byte header) plus the samples.
    put32(36 + dataBytes);
    out.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(rate);
    // Byte rate and block alignment follow from two bytes per mono 16-bit frame.
    put32(rate * 2);
    put16(2);
    put16(16);
    out.append("data");
    put32(dataBytes);
    for (int i = 0; i < frames; ++i)
        put16(quint16(qint16(std::lround(8000 * std::sin(2 * M_PI * hertz * i / rate)))));
    return out;
}

// 16 kHz mono 16-bit samples of `sentence` voiced by espeak-ng (which
// writes 22.05 kHz; resampled linearly), or empty without espeak-ng.
inline QByteArray espeakAt16k(const QString &sentence)
{
    constexpr int kRate = 16000;
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        return {};
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("s.wav"));
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, sentence}) != 0)
        return {};
    QFile file(wav);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    int rate = 0;
    QByteArray data;
    // Chunks start after the 12-byte RIFF/WAVE header; each has a 4-byte id, a 4-byte size and a
    // body padded to an even length, hence the (size & 1).
    for (qsizetype at = 12; at + 8 <= all.size();) {
        const QByteArray id = all.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(all.constData() + at + 4);
        if (id == "fmt ")
            rate = int(qFromLittleEndian<quint32>(all.constData() + at + 12));
        else if (id == "data")
            data = all.mid(at + 8, qsizetype(size));
        at += 8 + qsizetype(size) + (size & 1);
    }
    // No fmt chunk, or less than one sample, gives an empty result.
    if (rate <= 0 || data.size() < 2)
        return {};
    const auto *in = reinterpret_cast<const qint16 *>(data.constData());
    const qsizetype n = data.size() / 2;
    // For example, 22050 input samples at 22050 Hz give 22050 × 16000 / 22050 = 16000 output
    // samples.
    const qsizetype out = n * kRate / rate;
    QByteArray result(out * 2, Qt::Uninitialized);
    auto *o = reinterpret_cast<qint16 *>(result.data());
    for (qsizetype i = 0; i < out; ++i) {
        const double pos = double(i) * rate / kRate;
        // Both neighbours are clamped to the last sample, so the final output positions never read
        // past the input.
        const qsizetype a = std::min<qsizetype>(qsizetype(pos), n - 1);
        const qsizetype b = std::min<qsizetype>(a + 1, n - 1);
        const double f = pos - double(a);
        o[i] = qint16(in[a] * (1 - f) + in[b] * f);
    }
    return result;
}

} // namespace orvane::test
