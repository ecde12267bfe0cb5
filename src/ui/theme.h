#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The one dark palette every screen draws from, for C++ (the application
// palette, painted items) and for QML as the singleton `Theme`.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor violet READ violet CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor dangerGround READ dangerGround CONSTANT)
    Q_PROPERTY(QColor dangerText READ dangerText CONSTANT)
    Q_PROPERTY(QColor themeError READ themeError CONSTANT)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    using QObject::QObject;

    static QColor accent() { return QColor(0x38, 0xBD, 0xF8); }
    static QColor violet() { return QColor(0xA8, 0x55, 0xF7); }
    static QColor background() { return QColor(0x08, 0x0B, 0x16); }
    static QColor surface() { return QColor(0x0F, 0x14, 0x24); }
    static QColor text() { return QColor(0xDB, 0xE4, 0xF0); }
    static QColor muted() { return QColor(0x64, 0x74, 0x8B); }
    // The accent, faint (0x26 of 0xFF): 1-pixel borders of cards and fields.
    static QColor hairline() { return QColor(0x38, 0xBD, 0xF8, 0x26); }
    static QColor danger() { return QColor(0xF8, 0x71, 0x71); }
    static QColor dangerGround() { return QColor(0x3A, 0x16, 0x20); }
    static QColor dangerText() { return QColor(0xFF, 0xC9, 0xD2); }
    // The error colour of the toolkit's own controls.
    static QColor themeError() { return QColor(0xCF, 0x66, 0x79); }
    // Text and icons on accent (and violet) grounds.
    static QColor onAccent() { return QColor(Qt::black); }
    static QString fontFamily() { return QStringLiteral("Roboto"); }
};

} // namespace orvane
