// The rules between two copies of the program: the request's line both ways,
// what a reader takes and refuses as bytes arrive, which argument is opened,
// the names that keep two installed copies apart, and the private folder
// where copies meet.
#include "platform/ipc/InstanceProtocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using Instance::TRequest;
using TKind = Instance::TRequest::TKind;
using TState = Instance::TRequestReader::TState;

Q_DECLARE_METATYPE(TState)

class TestInstanceProtocol : public QObject
{
    Q_OBJECT

private slots:
    void requestsTravelAndComeBackCleaned_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("received");
        QTest::newRow("show") << int(TKind::Show) << QString() << QByteArray("VEVIR-UROD/1 SHOW\n") << QString();
        QTest::newRow("picture") << int(TKind::Open) << "/home/ana/Fotos/praia.jpg"
                                 << QByteArray("VEVIR-UROD/1 OPEN /home/ana/Fotos/praia.jpg\n")
                                 << "/home/ana/Fotos/praia.jpg";
        QTest::newRow("spaces and accents") << int(TKind::Open) << QStringLiteral("/fotos/São João 1.png")
                                            << QStringLiteral("VEVIR-UROD/1 OPEN /fotos/São João 1.png\n").toUtf8()
                                            << QStringLiteral("/fotos/São João 1.png");
        QTest::newRow("dots cleaned") << int(TKind::Open) << "/a/./b/../c//d.gif"
                                      << QByteArray("VEVIR-UROD/1 OPEN /a/c/d.gif\n") << "/a/c/d.gif";
    }
    void requestsTravelAndComeBackCleaned()
    {
        QFETCH(int, kind);
        QFETCH(QString, path);
        QFETCH(QByteArray, line);
        QFETCH(QString, received);
        const std::optional<QByteArray> encoded = Instance::Encode(TRequest{TKind(kind), path});
        QVERIFY(encoded);
        QCOMPARE(*encoded, line);
        const std::optional<TRequest> decoded = Instance::Decode(line);
        QVERIFY(decoded);
        QCOMPARE(int(decoded->kind), kind);
        QCOMPARE(decoded->path, received);
    }

    // Lines no copy takes, whoever wrote them.
    void foreignLinesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("relative path") << QByteArray("VEVIR-UROD/1 OPEN Fotos/praia.jpg\n");
        QTest::newRow("dot-relative") << QByteArray("VEVIR-UROD/1 OPEN ./praia.jpg\n");
        QTest::newRow("empty path") << QByteArray("VEVIR-UROD/1 OPEN \n");
        QTest::newRow("tab") << QByteArray("VEVIR-UROD/1 OPEN /a\tb.jpg\n");
        QTest::newRow("escape") << QByteArray("VEVIR-UROD/1 OPEN /a\x1b[2Jb.jpg\n");
        QTest::newRow("carriage return") << QByteArray("VEVIR-UROD/1 OPEN /a.jpg\r\n");
        QTest::newRow("delete") << QByteArray("VEVIR-UROD/1 OPEN /a\x7f.jpg\n");
        QTest::newRow("C1 control") << QByteArray("VEVIR-UROD/1 OPEN /a\xc2\x85.jpg\n");
        QTest::newRow("NUL") << QByteArray("VEVIR-UROD/1 OPEN /a\0b.jpg\n", sizeof "VEVIR-UROD/1 OPEN /a\0b.jpg\n" - 1);
        QTest::newRow("not UTF-8") << QByteArray("VEVIR-UROD/1 OPEN /a\xff\xfe.jpg\n");
        QTest::newRow("other version") << QByteArray("VEVIR-UROD/2 SHOW\n");
        QTest::newRow("no magic") << QByteArray("SHOW\n");
        QTest::newRow("unknown word") << QByteArray("VEVIR-UROD/1 QUIT\n");
        QTest::newRow("show with more") << QByteArray("VEVIR-UROD/1 SHOW /etc\n");
        QTest::newRow("lower case") << QByteArray("vevir-urod/1 show\n");
        QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("too long") << "VEVIR-UROD/1 OPEN /" + QByteArray(Instance::kMaxRequestBytes, 'a') + '\n';
    }
    void foreignLinesAreRefused()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!Instance::Decode(line));
        Instance::TRequestReader reader;
        QCOMPARE(reader.Feed(line), TState::Refused);
    }

    // The longest path a request takes goes both ways; one byte more is
    // refused by the writer already.
    void pathLengthLimit()
    {
        const QByteArray words("VEVIR-UROD/1 OPEN \n");
        const QString longest = u'/' + QString(Instance::kMaxRequestBytes - words.size() - 1, u'x');
        const std::optional<QByteArray> line = Instance::Encode(TRequest{TKind::Open, longest});
        QVERIFY(line);
        QCOMPARE(line->size(), Instance::kMaxRequestBytes);
        QCOMPARE(Instance::Decode(*line)->path, longest);
        QVERIFY(!Instance::Encode(TRequest{TKind::Open, longest + u'x'}));
        QVERIFY(!Instance::Encode(TRequest{TKind::Open, QStringLiteral("relativo.jpg")}));
    }

    // The reader takes a request however its bytes are cut, one request a
    // connection, and gives up on a stream that never ends its line without
    // holding more than the limit.
    void readerTakesBytesAsTheyCome()
    {
        const QByteArray line("VEVIR-UROD/1 OPEN /fotos/a.png\n");
        Instance::TRequestReader bytewise;
        for (int i = 0; i < line.size() - 1; ++i)
            QCOMPARE(bytewise.Feed(line.mid(i, 1)), TState::NeedMore);
        QCOMPARE(bytewise.Feed(line.right(1)), TState::Done);
        QCOMPARE(bytewise.Request(), (TRequest{TKind::Open, QStringLiteral("/fotos/a.png")}));
        // Done stays done: later bytes change nothing.
        QCOMPARE(bytewise.Feed("VEVIR-UROD/1 SHOW\n"), TState::Done);
        QCOMPARE(bytewise.Request().path, QStringLiteral("/fotos/a.png"));

        Instance::TRequestReader twoLines;
        QCOMPARE(twoLines.Feed("VEVIR-UROD/1 SHOW\nVEVIR-UROD/1 SHOW\n"), TState::Refused);

        // A megabyte without a line end, in chunks as a socket delivers it.
        Instance::TRequestReader flood;
        const QByteArray chunk(64 * 1024, 'a');
        TState state = TState::NeedMore;
        int fed = 0;
        while (state == TState::NeedMore && fed < 1024 * 1024) {
            state = flood.Feed(chunk);
            fed += chunk.size();
        }
        QCOMPARE(state, TState::Refused);
        QCOMPARE(fed, int(chunk.size())); // refused at the first chunk past the limit
    }

    void argumentsToPath_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("path"); // empty: none
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("absolute") << QStringList{"/fotos/a.jpg"} << "/fotos/a.jpg";
        QTest::newRow("relative") << QStringList{"sub/../a.jpg"} << "/trabalho/a.jpg";
        QTest::newRow("first of several") << QStringList{"a.jpg", "/b.jpg"} << "/trabalho/a.jpg";
        QTest::newRow("file URL") << QStringList{"file:///fotos/S%C3%A3o%20Jo%C3%A3o.jpg"}
                                  << QStringLiteral("/fotos/São João.jpg");
        QTest::newRow("remote URL skipped") << QStringList{"file://servidor/a.jpg", "/b.jpg"} << "/b.jpg";
        QTest::newRow("Qt's options and values")
            << QStringList{"-platform", "offscreen", "-display", ":4321", "-name", "outro", "-qwindowtitle",
                           "outro", "-geometry", "300x200+10+10", "--style=Fusion", "-reverse"}
            << QString();
        QTest::newRow("options, then a path") << QStringList{"--platform", "xcb", "-x", "foto.png"}
                                              << "/trabalho/foto.png";
        QTest::newRow("after --") << QStringList{"--", "-arquivo.jpg"} << "/trabalho/-arquivo.jpg";
        QTest::newRow("empty argument") << QStringList{"", "/a.gif"} << "/a.gif";
    }
    void argumentsToPath()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, path);
        const std::optional<QString> got = Instance::PathFromArguments(arguments, QStringLiteral("/trabalho"));
        QCOMPARE(got.value_or(QString()), path);
        QCOMPARE(got.has_value(), !path.isEmpty());
    }

    // One name per program folder, the same however the folder is reached.
    void namesFollowTheProgramFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")) && QDir(dir.path()).mkpath(QStringLiteral("b")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("link"))));
        const QString a = Instance::SocketName(dir.filePath(QStringLiteral("a")));
        QVERIFY(a.startsWith(QLatin1String("vevir-urod-")) && a.endsWith(QLatin1String(".sock")));
        QCOMPARE(Instance::SocketName(dir.filePath(QStringLiteral("link"))), a);
        QCOMPARE(Instance::SocketName(dir.filePath(QStringLiteral("b/../a/"))), a);
        QVERIFY(Instance::SocketName(dir.filePath(QStringLiteral("b"))) != a);
        QCOMPARE(Instance::LockName(dir.filePath(QStringLiteral("a"))).chopped(5), a.chopped(5));
    }

    // The runtime folder only when it is this user's and closed to others;
    // else a folder of the program's own, made private, or none.
    void meetingFolder()
    {
        QTemporaryDir dir;
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        const QString base = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(base));
        const QString own = base + QStringLiteral("/vevir-urod-%1").arg(::getuid());

        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        QCOMPARE(Instance::MeetingFolder(runtime, base), runtime);
        QVERIFY(!QFile::exists(own));

        // Open to others, missing, relative, or a link: the program's own.
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0755) == 0);
        QCOMPARE(Instance::MeetingFolder(runtime, base), own);
        QCOMPARE(QFileInfo(own).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        QVERIFY(QFile::link(runtime, dir.filePath(QStringLiteral("link"))));
        QCOMPARE(Instance::MeetingFolder(dir.filePath(QStringLiteral("link")), base), own);
        QCOMPARE(Instance::MeetingFolder(QString(), base), own);
        QCOMPARE(Instance::MeetingFolder(QStringLiteral("runtime"), base), own);

        // The program's own folder opened to others by someone: none.
        QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
        QCOMPARE(Instance::MeetingFolder(QString(), base), QString());
        // In its place, a link somewhere else: none.
        QVERIFY(QDir(own).removeRecursively());
        QVERIFY(QFile::link(runtime, own));
        QCOMPARE(Instance::MeetingFolder(QString(), base), QString());
    }
};

QTEST_GUILESS_MAIN(TestInstanceProtocol)
#include "tst_instanceprotocol.moc"
