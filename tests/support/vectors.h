#pragma once

// Known-answer values computed by independent implementations.

#include <QByteArray>
#include <QString>

namespace orvane::test::vectors {

inline const QString seedHex = QStringLiteral("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
inline const QString pubHex = QStringLiteral("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
inline const QString password = QStringLiteral("correct horse battery staple");
inline const QString bundle = QStringLiteral(
    R"({"v":1,"salt":"AAECAwQFBgcICQoLDA0ODw==","nonce":"AAECAwQFBgcICQoL","ct":"MX+uda0ZRj8yfFz6XVP2PAghg/kGEmv74GPgWdiJAqU=","tag":"MzzDI609eFzRKyjbDdvlNQ=="})");

// The bytes 00 01 02 ... (n of them): the salt and nonce of `bundle` above.
inline QByteArray counting(int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(i);
    return b;
}

} // namespace orvane::test::vectors
