#pragma once

#include "platform/speech_recognizer.h"
#include "sphinx_decoder.h"

#include <QThread>
#include <QTimer>

#include <memory>

class QAudioSource;
class QIODevice;

namespace orvane {

// Offline speech to text: the microphone through QAudioSource at 16 kHz mono,
// decoded by PocketSphinx on a worker thread. Only final results are
// reported; the decoder's voice activity detection ends an utterance.
class PocketSphinxRecognizer : public SpeechRecognizer {
public:
    explicit PocketSphinxRecognizer(QString modelDir = {}, QObject *parent = nullptr);
    ~PocketSphinxRecognizer() override;

    // Granted when the system has an audio input at all.
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<bool> initialize() override;
    bool isAvailable() const override { return m_decoder != nullptr; }
    bool listen(ListenOptions options) override;
    void stop() override;
    void cancel() override;
    bool isListening() const override { return m_listening; }

    // Feeds recorded audio instead of the microphone (16 kHz mono samples),
    // through the same decoding path; for measuring and testing.
    bool listenTo(ListenOptions options, QByteArray samples);

private:
    bool begin(const ListenOptions &options);
    void stopAudio();
    void onResult(quint64 generation, const QString &words);
    void sendToWorker(QByteArray pcm);

    QString m_modelDir;
    std::unique_ptr<SphinxDecoder> m_decoder;
    bool m_initialized = false;
    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread; runs every decoder call
    QAudioSource *m_source = nullptr;
    QIODevice *m_input = nullptr;
    QTimer m_limit;
    quint64 m_generation = 0;
    bool m_listening = false;
    bool m_awaiting = false; // a result of this generation is still to come
};

} // namespace orvane
