// Offline recognition measured honestly: everyday sentences voiced by
// espeak-ng go through the desktop recogniser's own decoding path (the same
// slices, voice activity detection and pause), and the words that come out
// are compared with the words that went in.
//
// Prints "stt word error rate: W over N sentences" and
// "stt real-time factor: F" (decoding time over audio time).
#include "platform/desktop/pocketsphinx_recognizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <vector>

using namespace orvane;

namespace {

const char *const kSentences[] = {
    "what time is it",
    "please turn off the lights in the kitchen",
    "i would like a cup of coffee",
    "the weather is nice today",
    "can you tell me a story",
    "my sister lives in a small town by the sea",
    "we need to buy milk and bread",
    "how far is the station from here",
    "i will call you back in ten minutes",
    "the children are playing in the garden",
    "remind me to water the plants tomorrow",
    "this book is better than the film",
};

// The 16-bit mono samples of a WAV file, at 16 kHz (linear resampling).
QByteArray wavAt16k(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    if (all.size() < 44 || !all.startsWith("RIFF"))
        return {};
    int rate = 0;
    QByteArray data;
    for (qsizetype at = 12; at + 8 <= all.size();) {
        const QByteArray id = all.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(all.constData() + at + 4);
        if (id == "fmt ")
            rate = int(qFromLittleEndian<quint32>(all.constData() + at + 12));
        else if (id == "data")
            data = all.mid(at + 8, qsizetype(size));
        at += 8 + qsizetype(size) + (size & 1);
    }
    if (rate <= 0 || data.isEmpty())
        return {};
    const auto *in = reinterpret_cast<const int16_t *>(data.constData());
    const qsizetype n = data.size() / 2;
    const qsizetype out = n * SphinxDecoder::kSampleRate / rate;
    QByteArray result(out * 2, Qt::Uninitialized);
    auto *o = reinterpret_cast<int16_t *>(result.data());
    for (qsizetype i = 0; i < out; ++i) {
        const double pos = double(i) * rate / SphinxDecoder::kSampleRate;
        const qsizetype a = std::min<qsizetype>(qsizetype(pos), n - 1);
        const qsizetype b = std::min<qsizetype>(a + 1, n - 1);
        const double f = pos - double(a);
        o[i] = int16_t(in[a] * (1 - f) + in[b] * f);
    }
    return result;
}

QStringList words(const QString &text)
{
    static const QRegularExpression notWord(QStringLiteral("[^a-z' ]"));
    return text.toLower().remove(notWord).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

int editDistance(const QStringList &a, const QStringList &b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[size_t(j)];
            row[size_t(j)] = std::min({up + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row.back();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    PocketSphinxRecognizer recognizer;
    bool ready = false;
    {
        QEventLoop loop;
        auto starting = [&]() -> QCoro::Task<> {
            auto init = recognizer.initialize();
            ready = co_await init;
            loop.quit();
        };
        auto task = starting();
        loop.exec();
    }
    if (!ready) {
        std::fprintf(stderr, "stt bench: no PocketSphinx model installed\n");
        return 1;
    }

    int errors = 0;
    int reference = 0;
    int sentences = 0;
    double audioSeconds = 0;
    qint64 decodeMs = 0;
    for (const char *sentence : kSentences) {
        const QString wav = dir.filePath(QStringLiteral("s%1.wav").arg(sentences));
        if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, QString::fromUtf8(sentence)}) !=
            0) {
            std::fprintf(stderr, "stt bench: espeak-ng is missing\n");
            return 1;
        }
        const QByteArray samples = wavAt16k(wav);
        audioSeconds += double(samples.size() / 2) / SphinxDecoder::kSampleRate;
        QString heard;
        QEventLoop loop;
        auto got =
            QObject::connect(&recognizer, &SpeechRecognizer::finalResult, &loop, [&](const QString &w) { heard = w; });
        auto done = QObject::connect(&recognizer, &SpeechRecognizer::statusChanged, &loop, [&](const QString &s) {
            if (s == QLatin1String("done"))
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        SpeechRecognizer::ListenOptions options;
        options.localeId = QStringLiteral("en_US");
        options.pauseFor = std::chrono::milliseconds(800);
        options.listenFor = std::chrono::seconds(30);
        QElapsedTimer timer;
        timer.start();
        recognizer.listenTo(options, samples);
        loop.exec();
        decodeMs += timer.elapsed();
        QObject::disconnect(got);
        QObject::disconnect(done);
        const QStringList want = words(QString::fromUtf8(sentence));
        errors += editDistance(want, words(heard));
        reference += int(want.size());
        ++sentences;
        std::printf("  said: %s\n  heard: %s\n", sentence, qPrintable(heard));
    }
    std::printf("stt word error rate: %.3f over %d sentences\n", double(errors) / std::max(1, reference), sentences);
    std::printf("stt real-time factor: %.3f\n", decodeMs / 1000.0 / std::max(0.001, audioSeconds));
    return 0;
}
