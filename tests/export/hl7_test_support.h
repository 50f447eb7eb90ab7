#pragma once

// What the HL7 v2 tests share: a fixture analysed and interpreted as the
// command line does, and a real MLLP listener (python3-hl7) in a process of
// its own.

#include "analysis/run_outcome.h"
#include "export/exchange_document.h"
#include "interpretation/interpretation.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace viloris::test {

using namespace Qt::Literals::StringLiterals;

// Debian's python with python3-hl7, or empty where the tests cannot run it
// (the Windows build under Wine).
inline QString debian_python()
{
#ifdef VILORIS_DEBIAN_PYTHON
    return QStringLiteral(VILORIS_DEBIAN_PYTHON);
#else
    return {};
#endif
}

// A fixture of tests/data, analysed and interpreted; the run refers to both.
struct AnalysedFixture {
    RunOutcome outcome;
    RunInterpretation interpretation;

    explicit AnalysedFixture(const QString &name)
        : outcome(analyze_export(QStringLiteral(VILORIS_TEST_DATA_DIR) + u'/' + name))
        , interpretation(interpret_run(outcome.state))
    {
    }

    ExchangeRun run(ExchangeSettings settings = {}) const
    {
        return ExchangeRun{outcome,
                           interpretation,
                           u"Петрова А.А."_s,
                           u"2027-01-04"_s,
                           QDateTime(QDate(2027, 1, 4), QTime(13, 5, 9), Qt::UTC),
                           nullptr,
                           std::move(settings)};
    }
};

// python3-hl7's MLLP server in a child process (tests/export/mllp_listener.py)
// on 127.0.0.1 and a free port, killed when the object goes.
class MllpListener {
public:
    // mode: accept, error, close, silent (see the script).
    explicit MllpListener(const QString &mode)
    {
        process_.setProgram(debian_python());
        process_.setArguments(
            {QStringLiteral(VILORIS_EXPORT_TEST_DIR) + u"/mllp_listener.py"_s, mode, received_path()});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000))
            return;
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        port_ = static_cast<quint16>(process_.readLine().trimmed().toUInt());
    }
    ~MllpListener() { stop(); }
    MllpListener(const MllpListener &) = delete;
    MllpListener &operator=(const MllpListener &) = delete;

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(10000);
    }

    quint16 port() const { return port_; } // 0 when it did not start
    QString received_path() const { return dir_.filePath(u"received.hl7"_s); }
    QByteArray received() const
    {
        QFile file(received_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

} // namespace viloris::test
