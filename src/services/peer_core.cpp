#include "peer_core.h"

namespace orvane {

QString PeerCore::localPeerId(const QString &publicKeyHex) { return QStringLiteral("pc-") + publicKeyHex.left(12); }

QCoro::Task<> PeerCore::absorbCacheHint(Platform, nlohmann::json, QString, QString, QString) { co_return; }

} // namespace orvane
