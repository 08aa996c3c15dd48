// FTP client figures: parsing 100,000-line Unix and MLSD listings, and a
// 200 MB upload to a local pyftpdlib server beside `curl -T` of the same
// file in the same run.

#include "UploadBesideCurl.h"
#include "ftp/FtpListParsers.h"
#include "ftp/IdFTP.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 100000;

QStringList unixListing()
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QStringList lines{QStringLiteral("total 123456")};
    for (int i = 0; i < kLines; ++i) {
        const bool dir = i % 10 == 0;
        const QString when = i % 3 ? QStringLiteral("%1:%2")
                                         .arg(i % 24, 2, 10, QChar(u'0'))
                                         .arg(i % 60, 2, 10, QChar(u'0'))
                                   : QString::number(2000 + i % 24);
        lines.append(QStringLiteral("%1 %2 user%3 group %4 %5 %6 %7 file number %8.txt")
                         .arg(dir ? "drwxr-xr-x" : "-rw-r--r--")
                         .arg(1 + i % 5, 3)
                         .arg(i % 7)
                         .arg(qint64(i) * 977, 10)
                         .arg(QLatin1String(months[i % 12]))
                         .arg(1 + i % 28, 2)
                         .arg(when, 5)
                         .arg(i));
    }
    return lines;
}

QStringList mlsdListing()
{
    QStringList lines;
    for (int i = 0; i < kLines; ++i) {
        lines.append(
            QStringLiteral(
                "type=%1;size=%2;modify=2023%3%4120000;perm=adfr;unique=%5; file number %6.txt")
                .arg(i % 10 == 0 ? "dir" : "file")
                .arg(qint64(i) * 977)
                .arg(1 + i % 12, 2, 10, QChar(u'0'))
                .arg(1 + i % 28, 2, 10, QChar(u'0'))
                .arg(i, 0, 16)
                .arg(i));
    }
    return lines;
}

void BM_ParseUnixListing(benchmark::State& state)
{
    const QStringList lines = unixListing();
    ListParseContext context;
    context.now = QDateTime(QDate(2024, 6, 15), QTime(12, 0));
    for (auto _ : state) {
        const auto items = FtpListParsers::parseList(lines, context);
        if (items.size() != kLines)
            state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ParseUnixListing)->Unit(benchmark::kMillisecond);

void BM_ParseMlsdListing(benchmark::State& state)
{
    const QStringList lines = mlsdListing();
    ListParseContext context;
    for (auto _ : state) {
        const auto items = FtpListParsers::parseMlsd(lines, context);
        if (items.size() != kLines)
            state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ParseMlsdListing)->Unit(benchmark::kMillisecond);

// pyftpdlib on a free loopback port, killed at the end of the benchmark.
class PyftpdServer
{
public:
    bool start(const QString& home, const QStringList& options = {})
    {
        const QString script = QFileInfo(QStringLiteral(__FILE__))
                                   .dir()
                                   .filePath(QStringLiteral("../tests/support/pyftpd_server.py"));
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                                   ? QStringLiteral("/usr/bin/python3")
                                   : QStringLiteral("python3");
        m_process.start(
            python,
            QStringList{script, home, QStringLiteral("bench"), QStringLiteral("bench")} + options);
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (!out.contains('\n') && waited.elapsed() < 15000 &&
               m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
        }
        port = quint16(out.trimmed().toUInt());
        return port != 0;
    }
    ~PyftpdServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    quint16 port = 0;

private:
    QProcess m_process;
};

void BM_Upload200MBBesideCurl(benchmark::State& state)
{
    const qint64 size = 200LL * 1024 * 1024;
    QTemporaryDir home, local;
    const QString file = local.filePath(QStringLiteral("upload.bin"));
    writeRandomFile(file, size);
    PyftpdServer server;
    if (!server.start(home.path())) {
        state.SkipWithError("pyftpdlib did not start");
        return;
    }
    UploadBesideCurl race(state, home.path(), size);
    for (auto _ : state) {
        TIdFTP ftp;
        ftp.Host = QStringLiteral("127.0.0.1");
        ftp.Port = server.port;
        ftp.Username = ftp.Password = QStringLiteral("bench");
        ftp.Passive = true;
        ftp.TransferType = ftBinary; // curl -T sends TYPE I too
        race.round(
            [&] {
                ftp.Connect();
                ftp.Put(file, QStringLiteral("client.bin"));
                ftp.Disconnect();
            },
            {QStringLiteral("-s"), QStringLiteral("-T"), file,
             QStringLiteral("ftp://bench:bench@127.0.0.1:%1/curl.bin").arg(server.port)});
    }
    race.report();
}
BENCHMARK(BM_Upload200MBBesideCurl)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// The same over explicit TLS (pyftpdlib's TLS handler, a certificate made
// for the run) beside `curl --ssl-reqd -k -T`; 50 MB each.
void BM_Upload50MBOverFtpsBesideCurl(benchmark::State& state)
{
    const qint64 size = 50LL * 1024 * 1024;
    QTemporaryDir home, local;
    const QString file = local.filePath(QStringLiteral("upload.bin"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator rng(42);
        rng.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        for (qint64 written = 0; written < size; written += block.size())
            f.write(block.left(int(std::min<qint64>(block.size(), size - written))));
    }
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"),
                   local.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                   local.filePath(QStringLiteral("cert.pem"))});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    PyftpdServer server;
    if (!server.start(home.path(),
                      {QStringLiteral("--tls"), local.filePath(QStringLiteral("cert.pem")),
                       local.filePath(QStringLiteral("key.pem"))})) {
        state.SkipWithError("pyftpdlib did not start");
        return;
    }
    UploadBesideCurl race(state, home.path(), size);
    for (auto _ : state) {
        TIdFTP ftp;
        ftp.Host = QStringLiteral("127.0.0.1");
        ftp.Port = server.port;
        ftp.Username = ftp.Password = QStringLiteral("bench");
        ftp.Passive = true;
        ftp.UseTls = true; // the certificate is not checked, as curl -k does
        ftp.TransferType = ftBinary;
        race.round(
            [&] {
                ftp.Connect();
                ftp.Put(file, QStringLiteral("client.bin"));
                ftp.Disconnect();
            },
            {QStringLiteral("-s"), QStringLiteral("--ssl-reqd"), QStringLiteral("-k"),
             QStringLiteral("-T"), file,
             QStringLiteral("ftp://bench:bench@127.0.0.1:%1/curl.bin").arg(server.port)});
    }
    race.report();
}
BENCHMARK(BM_Upload50MBOverFtpsBesideCurl)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
