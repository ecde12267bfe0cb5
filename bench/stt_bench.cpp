// Offline recognition measured honestly: everyday sentences voiced by
// espeak-ng go through the desktop recogniser's own decoding path (the same
// slices, voice activity detection and pause), and the words that come out
// are compared with the words that went in.
//
// Prints "stt word error rate: W over N sentences" and
// "stt real-time factor: F" (decoding time over audio time).
#include "platform/desktop/pocketsphinx_recognizer.h"
#include "wav.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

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

// Lowercases the text, deletes every character other than a to z, apostrophe and space, then
// splits on spaces and drops empty pieces. For example, "What time, is it?" becomes
// what/time/is/it, and a hyphenated "ten-minute" becomes the single word "tenminute".
QStringList words(const QString &text)
{
    static const QRegularExpression notWord(QStringLiteral("[^a-z' ]"));
    return text.toLower().remove(notWord).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Word-level Levenshtein distance, using one row of the table. For example, a = a/b/c and b = a/c
// gives 1, since one word is deleted.
int editDistance(const QStringList &a, const QStringList &b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j-1 before it is overwritten, so each cell can read
        // its diagonal neighbour.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[size_t(j)];
            row[size_t(j)] = std::min({up + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    // The last cell is the distance between all of a and all of b. When a is empty, this is
    // b.size().
    return row.back();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
        const QByteArray samples = test::espeakAt16k(QString::fromUtf8(sentence));
        if (samples.isEmpty()) {
            std::fprintf(stderr, "stt bench: espeak-ng is missing\n");
            return 1;
        }
        // The samples are two bytes each, so size/2 is the sample count. For example, 32,000 bytes
        // are 16,000 samples, divided by kSampleRate to give seconds.
        audioSeconds += double(samples.size() / 2) / SphinxDecoder::kSampleRate;
        QString heard;
        QEventLoop loop;
        // heard keeps only the latest final result. The loop ends when the status becomes "done".
        auto got =
            QObject::connect(&recognizer, &SpeechRecognizer::finalResult, &loop, [&](const QString &w) { heard = w; });
        auto done = QObject::connect(&recognizer, &SpeechRecognizer::statusChanged, &loop, [&](const QString &s) {
            if (s == QLatin1String("done"))
                loop.quit();
        });
        // Caps each sentence at 60 s, so a recogniser that never reports "done" ends the wait with
        // whatever was heard so far.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        SpeechRecognizer::ListenOptions options;
        options.localeId = QStringLiteral("en_US");
        options.pauseFor = std::chrono::milliseconds(800);
        options.listenFor = std::chrono::seconds(30);
        QElapsedTimer timer;
        timer.start();
        recognizer.listenTo(options, samples);
        loop.exec();
        // The timing covers the whole listen, including the pause, not just decoding.
        decodeMs += timer.elapsed();
        // Removes both handlers before the next sentence, so only that sentence's pair writes to
        // its own locals.
        QObject::disconnect(got);
        QObject::disconnect(done);
        const QStringList want = words(QString::fromUtf8(sentence));
        // Edits are summed over all sentences. Because of insertions, one sentence can add more
        // errors than it has words.
        errors += editDistance(want, words(heard));
        reference += int(want.size());
        ++sentences;
        std::printf("  said: %s\n  heard: %s\n", sentence, qPrintable(heard));
    }
    std::printf("stt word error rate: %.3f over %d sentences\n", double(errors) / std::max(1, reference), sentences);
    // For example, 1.5 s of decoding over 3 s of audio gives 0.5. The max guards against division
    // by zero audio time.
    std::printf("stt real-time factor: %.3f\n", decodeMs / 1000.0 / std::max(0.001, audioSeconds));
    return 0;
}
