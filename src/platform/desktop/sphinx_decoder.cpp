/*
 * Wraps one PocketSphinx decoder for a single caller: load() checks that the model's acoustic
 * directory, language model and dictionary exist, then builds the decoder. Next, begin() opens an
 * utterance and turns the pause and limit into sample counts. Then feed() is called until it
 * returns true. Last, finish() takes the words or abandon() drops them. The decoder's own
 * in-speech flag, looked at per slice, is what ends an utterance, and the destructor closes any
 * utterance still open before freeing the decoder.
 */
#include "sphinx_decoder.h"

#include <QDir>
#include <QFileInfo>

#include <pocketsphinx.h>

namespace orvane {

SphinxDecoder::~SphinxDecoder()
{
    // An utterance left open is ended first so the decoder is freed in a finished state.
    if (m_ps) {
        if (m_inUtterance)
            ps_end_utt(m_ps);
        ps_free(m_ps);
    }
}

std::unique_ptr<SphinxDecoder> SphinxDecoder::load(QString modelDir)
{
    if (modelDir.isEmpty())
        modelDir = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
    const QByteArray hmm = QDir(modelDir).filePath(QStringLiteral("en-us")).toLocal8Bit();
    const QByteArray lm = QDir(modelDir).filePath(QStringLiteral("en-us.lm.bin")).toLocal8Bit();
    const QByteArray dict = QDir(modelDir).filePath(QStringLiteral("cmudict-en-us.dict")).toLocal8Bit();
    // Any of the three model parts missing gives null before the library is touched.
    if (!QFileInfo(QString::fromLocal8Bit(hmm)).isDir() || !QFileInfo::exists(QString::fromLocal8Bit(lm)) ||
        !QFileInfo::exists(QString::fromLocal8Bit(dict)))
        return nullptr;
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), "-logfn", "/dev/null", "-samprate", "16000", nullptr);
    if (!config)
        return nullptr;
    std::unique_ptr<SphinxDecoder> decoder(new SphinxDecoder);
    decoder->m_ps = ps_init(config);
    cmd_ln_free_r(config);
    // Returning here destroys the half-built object; with m_ps null its destructor does nothing.
    if (!decoder->m_ps)
        return nullptr;
    return decoder;
}

void SphinxDecoder::begin(std::chrono::milliseconds pause, std::chrono::milliseconds limit)
{
    // Calling begin() again mid-utterance ends the old one first.
    if (m_inUtterance)
        ps_end_utt(m_ps);
    ps_start_utt(m_ps);
    m_inUtterance = true;
    m_ended = false;
    m_heardSpeech = false;
    m_samples = 0;
    m_silentSamples = 0;
    // For example a pause of 800 ms gives 800 * 16000 / 1000 = 12800 samples, and a 10000 ms limit
    // gives 160000.
    m_pauseSamples = qint64(pause.count()) * kSampleRate / 1000;
    m_limitSamples = qint64(limit.count()) * kSampleRate / 1000;
}

bool SphinxDecoder::feed(std::span<const int16_t> samples)
{
    // Before begin(), or after the end was reached, audio is dropped and the end is reported.
    if (!m_inUtterance || m_ended)
        return true;
    // Fed in slices of 100 ms so the speech flag is looked at often enough.
    constexpr size_t slice = kSampleRate / 10;
    // Once the end is reached inside a buffer, the rest of that buffer is not fed.
    for (size_t at = 0; at < samples.size() && !m_ended; at += slice) {
        // The last slice can be shorter: 2500 samples go in as 1600 then 900.
        const size_t n = std::min(slice, samples.size() - at);
        ps_process_raw(m_ps, samples.data() + at, n, FALSE, FALSE);
        m_samples += qint64(n);
        if (ps_get_in_speech(m_ps)) {
            m_heardSpeech = true;
            m_silentSamples = 0;
        } else if (m_heardSpeech) {
            // Silence only counts after speech was heard, so silence at the start can only end the
            // listening through the limit.
            m_silentSamples += qint64(n);
        }
        // With a 12800-sample pause, eight silent 1600-sample slices after speech end the
        // utterance.
        if ((m_heardSpeech && m_silentSamples >= m_pauseSamples) || m_samples >= m_limitSamples)
            m_ended = true;
    }
    return m_ended;
}

QString SphinxDecoder::finish()
{
    if (!m_inUtterance)
        return {};
    ps_end_utt(m_ps);
    m_inUtterance = false;
    // Marks the utterance ended, so feed() ignores audio until the next begin().
    m_ended = true;
    int32 score = 0;
    const char *hyp = ps_get_hyp(m_ps, &score);
    return hyp ? QString::fromUtf8(hyp).trimmed() : QString();
}

void SphinxDecoder::abandon()
{
    if (m_inUtterance)
        ps_end_utt(m_ps);
    m_inUtterance = false;
    m_ended = true;
}

} // namespace orvane
