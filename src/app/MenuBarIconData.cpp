/*
 * Turns base64 text compiled into the program into the bytes of a PNG. They are still an encoded
 * image, which the caller has to decode before drawing.
 */
#include "app/MenuBarIconData.h"

namespace velmora::MenuBarIconData {

namespace {

// A capsule outline holding a small ripple, drawn once with QPainter.
constexpr char kBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAADwAAAAgCAYAAABO6BuSAAAACXBIWXMAAA7EAAAOxAGVKw4bAAACwElEQVRYw+WZ"
    "PW8TQRCGH59RRD5MHdkpSBMKCH8ABHEKqB0JSEQDhU0TKv6CqxgqU9BBS5DiOhSJIpEyKQI0qShy4JjSEEIkFJpZ"
    "ab3cXnbx18V+pZXu1nvneWf3ZmbfTeGONHATKADXgRyQBSboLX4AX4EQ2ANqwAfgT6f+IAOUgQZwmtDWEBsz7RBN"
    "AUXgMMFEzXYoNqfiSEVhDHgD3DP6j4ENYBM4AOqyxHqJCWASmALywDxw0RjzDngEHLm8MAvsGp4LgZI4ImkYE9tC"
    "w+Zd4RKL8QiyK8Aoyceo2KrbvhM3SSlgVRv8C1jk/GFRbFc83to+3aLhnQdt/vEToAl8AqZ7THrJ4FI0B1wyovFK"
    "h/Klet+LPsx0xYjeLSmrbASoTnyzuodf9SmY6YGsrFdQ37UfSp65ugr8BtaNAGEjPAd8kzbXZdIlozhJA9w2ApVP"
    "6rliEHvoQHhL699ynKl1cWo1rqiwPKsHsFuB1MYKG67JWis74+5tqS/q2oYCcAcYAZaBGQ/7jqRIUlgIZCOgsNkF"
    "L7tiWiJ6UyL8WU6N+5ywcJoNZNejcNAFL7tiGbgqpaNLVJ+RZ0bEtoJlnM4pFxjlV72DS9cXvkvd1aa6SXioEMhm"
    "WmHSMq55xn0n8NNyTZs26ZzCQJKzwpTloRrwHjgBXgL7XSBcBT5LhfbMYfy+2HIittUs43RO4QWRSfLSkQeeW8L7"
    "3S6vti/ANY+ZPAWeSotDXrv+GBiemfcsPP5nqfsu3XZW17hwUlhTpWVjmErLods8qBw2yNvDelSeNgWAdtUOXQC4"
    "nDQBYJAkniVXiUete1PEq5BMtTLK9goeIp5CVgaed5l2hwiZNk6Ifw3cN/qPZbulC/HNHhPM0CrE5/lXiF8FHnvu"
    "7QfzqMXVowNzmObjiTRwA1gAZkU4yNGf49KQ1uPSbRyPS/8CfxOsazQFstgAAAAASUVORK5CYII=";

} // namespace

const QByteArray& png() {
    // Initialising a local static is thread-safe, and the returned reference stays valid until
    // static destruction. By default fromBase64() skips characters it does not know instead of
    // failing, so a damaged text shows only when the image itself is decoded.
    static const QByteArray bytes = QByteArray::fromBase64(QByteArray(kBase64));
    return bytes;
}

} // namespace velmora::MenuBarIconData
