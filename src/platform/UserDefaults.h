#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// Whether a stored value is a number: any integer or floating-point type.
bool isNumber(const QVariant& value);

// The application's stored settings. A change is written to disk at once when
// the file was last written more than kWriteIntervalMs ago, else with the
// changes that follow it when that interval is over: a fader drag rewrites
// the file a few times a second, not on every mouse move. Whatever is still
// waiting is written by flush() and when the defaults go away. Values
// keep their type (number, boolean, text, data, dictionary), so a reader can
// tell an absent key from one that holds the wrong type:
//
//     if (!defaults.contains(k))      -> absent
//     else if (!defaults.number(k))   -> present, not a number
//
// The file is JSON. Main thread only.
//
// Stored data is never lost without a word: a file that cannot be read is
// kept aside before it is replaced, and the first write that fails in a run
// is told. Both reach the notice handler.
class UserDefaults {
public:
    struct Notice {
        enum class Kind {
            setAside,    // unreadable stored data was copied to `path`
            notWritable, // changes cannot be written to `path`: they last this run only
        };
        Kind kind;
        QString path;
        friend bool operator==(const Notice&, const Notice&) = default;
    };

    // The user's own settings (organisation and application "Velmora").
    UserDefaults();
    // Settings kept in `path`; tests use a temporary file.
    explicit UserDefaults(const QString& path);
    ~UserDefaults();

    static constexpr int kWriteIntervalMs = 250;

    bool contains(const QString& key) const;
    // The stored value with its type; invalid when absent.
    QVariant value(const QString& key) const;

    // Present and of that type, else absent. Numbers are any stored number.
    std::optional<double> number(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;

    void setNumber(const QString& key, double value);
    void setBoolean(const QString& key, bool value);
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void setDictionary(const QString& key, const QVariantMap& value);
    // Stores any value of the types above (for tests that plant a wrong type).
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    QString fileName() const;

    // Writes the changes still waiting, now.
    void flush();

    // Copies the stored form of `key` into a new file beside the settings
    // file (an earlier copy is never overwritten) and tells. False when no
    // copy could be written.
    bool keepAside(const QString& key);

    // Receives every notice, first those raised before it was set.
    void setNoticeHandler(std::function<void(const Notice&)> handler);

private:
    void open(std::function<std::unique_ptr<QSettings>()> make);
    // After each change: writes now, or once the interval since the last
    // write is over.
    void changed();
    void sync();
    void tell(const Notice& notice);

    std::unique_ptr<QSettings> settings_;
    QElapsedTimer sinceWrite_;
    QTimer pendingWrite_;
    std::function<void(const Notice&)> noticeHandler_;
    std::vector<Notice> pendingNotices_;
    bool toldNotWritable_ = false;
};

} // namespace velmora
