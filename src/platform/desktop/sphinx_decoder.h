#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

// The recogniser library's decoder, declared at global scope as it is.
struct ps_decoder_s;

namespace orvane {

// One PocketSphinx decoder over 16 kHz mono 16-bit audio, with the
// utterance's ends found by the decoder's own voice activity detection: an
// utterance ends after `pause` of silence following speech, and a listening
// ends after `limit` whatever was said. Not thread-safe: one thread feeds it.
class SphinxDecoder {
public:
    static constexpr int kSampleRate = 16000;

    ~SphinxDecoder();
    // Loads the US English model; null when the model or library is missing.
    static std::unique_ptr<SphinxDecoder> load(QString modelDir = {});

    void begin(std::chrono::milliseconds pause, std::chrono::milliseconds limit);
    // True once the utterance (or the listening) has ended; later audio is ignored.
    bool feed(std::span<const int16_t> samples);
    // Ends the utterance and gives its words ("" when nothing was recognised).
    QString finish();
    // Ends the utterance and drops it.
    void abandon();
    bool heardSpeech() const { return m_heardSpeech; }

private:
    SphinxDecoder() = default;

    ::ps_decoder_s *m_ps = nullptr;
    bool m_inUtterance = false;
    bool m_ended = false;
    bool m_heardSpeech = false;
    qint64 m_samples = 0;
    qint64 m_silentSamples = 0;
    qint64 m_pauseSamples = 0;
    qint64 m_limitSamples = 0;
};

} // namespace orvane
