/*
 * Runs the command line tool as a separate process and judges it by exit code, output streams and
 * the file it writes. Input signals go to raw float files in a temporary directory that is removed
 * when the test ends. Processing must give the same bytes as an EffectsChain driven here with the
 * same settings, rate and block size. Bad arguments or input must fail in one uniform way, and the
 * benchmark must print lines of a fixed shape.
 */
#include "Signals.h"
#include "effects/EffectsChain.h"
#include "effects/EveryEffect.h"
#include "effects/FXParamsJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace velmora {
namespace {

struct ToolRun {
    int exitCode;
    QString out, err;
};

// The tool's path comes from the VELMORA_FX_TOOL macro, which has to expand to a string literal.
// Arguments are passed as a list without a shell, so the quotes and braces of JSON need no
// escaping.
ToolRun runTool(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral(VELMORA_FX_TOOL), args);
    EXPECT_TRUE(tool.waitForFinished(60000));
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper, not
// the calling test. The QFile closes on return, so the tool finds the complete contents.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray bytesOf(const std::vector<float>& samples) {
    return QByteArray(reinterpret_cast<const char*>(samples.data()),
                      static_cast<qsizetype>(samples.size() * sizeof(float)));
}

TEST(FxTool, ProcessMatchesTheLibraryBitForBit) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.raw"), out = dir.filePath("out.raw");
    std::vector<float> signal = testsignals::noise(5000, 0.6f, 21);
    writeFile(in, bytesOf(signal));
    const FXParams params = everyEffect();
    const QString json = QJsonDocument(toJson(params)).toJson(QJsonDocument::Compact);

    // None of these sizes divides the 5000 frames, so each run ends in a short block: 8 frames
    // left over for 128, 2 for 7 and 904 for 4096.
    for (std::size_t block : {128u, 7u, 4096u}) {
        QStringList args = {"process", "--params", json, "--rate", "44100", in, out};
        // 128 is run without the option, which checks the tool's default block size.
        if (block != 128) args << "--block" << QString::number(block);
        ToolRun r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

        // The chain is new for each size, so no state from the previous run leaks into the
        // expected samples.
        EffectsChain chain(params);
        chain.setSampleRate(44100);
        std::vector<float> expected = signal;
        // The chain counts floats, not frames: a block of 128 stereo frames is 256 values.
        for (std::size_t i = 0; i < expected.size(); i += 2 * block)
            chain.process(expected.data() + i, std::min(2 * block, expected.size() - i));
        QFile result(out);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly));
        EXPECT_EQ(result.readAll(), bytesOf(expected)) << "block " << block;
    }
}

TEST(FxTool, FailuresSayOneLineExitWith2AndLeaveNoOutput) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.raw"), odd = dir.filePath("odd.raw"),
                  ragged = dir.filePath("ragged.raw"), out = dir.filePath("out.raw");
    writeFile(good, bytesOf(std::vector<float>(256, 0.25f)));
    // Three floats are whole samples but only one and a half stereo frames.
    writeFile(odd, bytesOf(std::vector<float>(3, 0.25f)));
    // Ten bytes are two and a half floats, so the file does not even end on a sample.
    writeFile(ragged, QByteArray(10, '\0'));

    // Covers bad JSON, unreadable or uneven input, zero rate and block, absent arguments, bad
    // option values and an unknown command.
    const QStringList cases[] = {
        {"process", "--params", "{", "--rate", "48000", good, out},
        {"process", "--params", R"({"comp":"2"})", "--rate", "48000", good, out},
        {"process", "--params", "[1]", "--rate", "48000", good, out},
        {"process", "--params", "{}", "--rate", "48000", dir.filePath("missing.raw"), out},
        {"process", "--params", "{}", "--rate", "48000", dir.path(), out},
        {"process", "--params", "{}", "--rate", "48000", odd, out},
        {"process", "--params", "{}", "--rate", "48000", ragged, out},
        {"process", "--params", "{}", "--rate", "0", good, out},
        {"process", "--params", "{}", "--rate", "48000", "--block", "0", good, out},
        {"process", "--params", "{}", good, out},
        {"process", "--params", "{}", "--rate", "48000", good},
        {"bench", "--seconds", "x"},
        {"bench", "--unit", "avx512"},
        {"bench", "--seconds", "1", "--unit"},
        {"mix"},
    };
    for (const QStringList& args : cases) {
        ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        // One newline in total, placed at the end, means exactly one line.
        EXPECT_TRUE(r.err.endsWith('\n') && r.err.count('\n') == 1) << r.err.toStdString();
        // All cases share one output path, so a file left by one would also fail those after it.
        EXPECT_FALSE(QFile::exists(out)) << args.join(' ').toStdString();
    }
}

TEST(FxTool, BenchPrintsOneLinePerConfiguration) {
    ToolRun r = runTool({"bench", "--seconds", "1", "--unit", "baseline"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Skipping empty parts drops the piece after the final newline, which would otherwise count as
    // a thirteenth line.
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 12) << r.out.toStdString();
    EXPECT_TRUE(lines.first().startsWith("neutral: "));
    EXPECT_TRUE(lines.last().startsWith("all stages, over threshold: "));
    for (const QString& line : lines)
        EXPECT_TRUE(QRegularExpression("^[^:]+: [0-9]+ x realtime$").match(line).hasMatch())
            << line.toStdString();
}

} // namespace
} // namespace velmora
