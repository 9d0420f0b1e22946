#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace velmora {

// The error of the capture and output layer. Its description is the text the
// user sees, unchanged, in the engine's lastError.
class VelmoraError : public std::exception {
public:
    enum class Case { tap, engine, noVirtualMic };

    static VelmoraError tap(const QString& text) { return VelmoraError(Case::tap, text); }
    static VelmoraError engine(const QString& text) { return VelmoraError(Case::engine, text); }
    static VelmoraError noVirtualMic() { return VelmoraError(Case::noVirtualMic, {}); }

    Case errorCase() const { return case_; }
    // The payload of tap and engine; empty for noVirtualMic.
    const QString& text() const { return text_; }
    QString description() const;

    // The description as UTF-8.
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    VelmoraError(Case c, const QString& text);

    Case case_;
    QString text_;
    QByteArray utf8_;
};

// A failure that the platform describes itself (an audio graph that does not
// start); its description passes to the user as it is.
class PlatformError : public std::exception {
public:
    explicit PlatformError(const QString& description)
        : description_(description), utf8_(description.toUtf8()) {}

    const QString& description() const { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString description_;
    QByteArray utf8_;
};

} // namespace velmora
