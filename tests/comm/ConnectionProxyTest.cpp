#include "ConnectionTestRig.h"
#include "platform/TlsTrust.h"
#include "support/ProxyServer.h"
#include "tools/testpki/TestPki.h"

#include <QSslSocket>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace connectiontest;
using platform::RunLoop;
using testsupport::LoopbackServer;
using testsupport::ProxyServer;
using testsupport::spinFor;
using testsupport::spinUntil;

namespace {

class ConnectionProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunLoop::current()->resetForTesting();
        ASSERT_TRUE(server.start());
    }
    void TearDown() override { RunLoop::current()->resetForTesting(); }

    // A connection through `proxyPort` to the real server.
    void dial(Rig& rig, qint32 mode, quint16 proxyPort, const QString& host = QStringLiteral("127.0.0.1"))
    {
        rig->setProxyMode(mode);
        rig.recorder.proxyAddress = QStringLiteral("127.0.0.1");
        rig.recorder.proxyPort = proxyPort;
        ASSERT_TRUE(rig->connectToHost(host, server.port(), 5.0));
    }

    // A request and its reply travel through the tunnel.
    void roundTrip(Rig& rig)
    {
        rig->sendRequest(request("through"), 1, 30, 0);
        ASSERT_TRUE(spinUntil([&] { return framesIn(server.received()).size() == 1; }));
        EXPECT_EQ(framesIn(server.received())[0].payload, "through");
        server.send(replyTo(1, "back"));
        ASSERT_TRUE(spinUntil([&] { return rig.recorder.responses.size() == 1; }));
        EXPECT_EQ(rig.recorder.responses[0].data(), "back");
    }

    QByteArray portBytes() const
    {
        return QByteArray(1, char(server.port() >> 8)) + char(server.port() & 0xFF);
    }
    QString realTarget() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }

    LoopbackServer server;
};

} // namespace

TEST_F(ConnectionProxyTest, HttpConnect)
{
    ProxyServer proxy(ProxyServer::HttpConnect);
    ASSERT_TRUE(proxy.start());
    Rig rig;
    dial(rig, VEKConnection::ProxyHTTP, proxy.port());
    ASSERT_TRUE(spinUntil([&] { return rig.recorder.ready.has_value(); }));
    EXPECT_EQ(
        proxy.handshake(), "CONNECT " + realTarget().toUtf8() + " HTTP/1.1\r\nUser-Agent: VEKSoft\r\n\r\n");
    EXPECT_EQ(rig->proxyStatus(), VEKConnection::ProxyEstablished);
    EXPECT_TRUE(rig->isConnected());
    // The real server is reported, not the proxy; the socket's peer is the proxy.
    EXPECT_EQ(
        rig.recorder.events, (QStringList { QStringLiteral("connected %1").arg(realTarget()), "ready 1" }));
    EXPECT_EQ(rig->connectedPort(), proxy.port());
    roundTrip(rig);

    // With a user name: Basic credentials from the delegate's Base64.
    ProxyServer guarded(ProxyServer::HttpConnect);
    guarded.setCredentials("alice", "s3cret:x");
    ASSERT_TRUE(guarded.start());
    Rig authed;
    authed.recorder.proxyUser = QStringLiteral("alice");
    authed.recorder.proxyPassword = QStringLiteral("s3cret:x");
    dial(authed, VEKConnection::ProxyHTTP, guarded.port());
    ASSERT_TRUE(spinUntil([&] { return authed.recorder.ready.has_value(); }));
    EXPECT_EQ(guarded.handshake(),
        "CONNECT " + realTarget().toUtf8()
            + " HTTP/1.1\r\nProxy-Authorization: Basic YWxpY2U6czNjcmV0Ong=\r\n\r\n");
    EXPECT_TRUE(authed.recorder.events.contains("base64"));

    // Without the delegate's Base64 the same text is sent.
    Rig own;
    own.recorder.encodesBase64 = false;
    own.recorder.proxyUser = QStringLiteral("alice");
    own.recorder.proxyPassword = QStringLiteral("s3cret:x");
    dial(own, VEKConnection::ProxyHTTP, guarded.port());
    ASSERT_TRUE(spinUntil([&] { return own.recorder.ready.has_value(); }));
    EXPECT_EQ(guarded.handshake(1), guarded.handshake(0));

    // A wrong password: the proxy refuses and the connection never becomes connected.
    Rig wrong;
    wrong.recorder.proxyUser = QStringLiteral("alice");
    wrong.recorder.proxyPassword = QStringLiteral("guess");
    dial(wrong, VEKConnection::ProxyHTTP, guarded.port());
    ASSERT_TRUE(spinUntil([&] { return !wrong.recorder.proxyErrors.empty(); }));
    EXPECT_EQ(wrong->proxyStatus(), VEKConnection::ProxyRefused);
    EXPECT_FALSE(wrong->isConnected());
    ASSERT_TRUE(wrong.recorder.proxyErrors[0].has_value());
    EXPECT_EQ(wrong.recorder.proxyErrors[0]->domain, VEKConnectionErrorDomain);
    EXPECT_EQ(wrong.recorder.proxyErrors[0]->code, VEKConnectionProxyRefusedError);
    EXPECT_FALSE(wrong.recorder.ready.has_value());
    // Requests wait and time out rather than go to the proxy.
    wrong->sendRequest(request("nope"), 1, 0.05, 0);
    spinFor(100ms);
    EXPECT_TRUE(wrong.recorder.written.isEmpty());

    // No user at all against the guarded proxy.
    Rig none;
    dial(none, VEKConnection::ProxyHTTP, guarded.port());
    ASSERT_TRUE(spinUntil([&] { return !none.recorder.proxyErrors.empty(); }));
}

TEST_F(ConnectionProxyTest, HttpConnectAnswerSplitTooLongOrUnsafeTarget)
{
    // A fake proxy that answers in pieces.
    LoopbackServer fake;
    ASSERT_TRUE(fake.start());
    Rig split;
    dial(split, VEKConnection::ProxyHTTP, fake.port());
    ASSERT_TRUE(fake.waitForReceived(10));
    fake.send("HTTP/1.1 200 Conn");
    spinFor(50ms);
    EXPECT_EQ(split->proxyStatus(), VEKConnection::ProxyStart);
    // The server's first bytes may follow the answer in the same read.
    fake.send("ection established\r\nVia: test\r\n\r\n" + replyTo(5, "early"));
    ASSERT_TRUE(spinUntil([&] { return split.recorder.responses.size() == 1; }));
    EXPECT_EQ(split->proxyStatus(), VEKConnection::ProxyEstablished);
    EXPECT_EQ(split.recorder.responses[0].data(), "early");

    // An answer that never ends is refused at the buffer's bound.
    Rig flood;
    dial(flood, VEKConnection::ProxyHTTP, fake.port());
    ASSERT_TRUE(fake.waitForConnections(2));
    ASSERT_TRUE(fake.waitForReceived(10, 1));
    fake.send(QByteArray(VEKConnection::kMaxProxyBuffer + 100, 'a'), 1);
    ASSERT_TRUE(spinUntil([&] { return !flood.recorder.proxyErrors.empty(); }));
    EXPECT_EQ(flood.recorder.proxyErrors[0]->code, VEKConnectionProxyReplyTooLongError);
    EXPECT_EQ(flood.recorder.proxyErrors.size(), 1u);

    // A real host that would break the request line never reaches the proxy.
    Rig unsafe;
    dial(unsafe, VEKConnection::ProxyHTTP, fake.port(), QStringLiteral("evil\r\nX: y"));
    ASSERT_TRUE(spinUntil([&] { return !unsafe.recorder.proxyErrors.empty(); }));
    EXPECT_EQ(unsafe.recorder.proxyErrors[0]->code, VEKConnectionProxyTargetError);
    ASSERT_TRUE(fake.waitForConnections(3));
    spinFor(50ms);
    EXPECT_TRUE(fake.received(2).isEmpty());
}

TEST_F(ConnectionProxyTest, Socks4)
{
    ProxyServer proxy(ProxyServer::Socks4);
    ASSERT_TRUE(proxy.start());
    Rig rig;
    dial(rig, VEKConnection::ProxySOCKS4, proxy.port());
    ASSERT_TRUE(spinUntil([&] { return rig.recorder.ready.has_value(); }));
    EXPECT_EQ(
        proxy.handshake(), QByteArray("\x04\x01", 2) + portBytes() + QByteArray("\x7F\x00\x00\x01\x00", 5));
    roundTrip(rig);

    ProxyServer refusing(ProxyServer::Socks4);
    refusing.setRefuse(true);
    ASSERT_TRUE(refusing.start());
    Rig refused;
    dial(refused, VEKConnection::ProxySOCKS4, refusing.port());
    ASSERT_TRUE(spinUntil([&] { return !refused.recorder.proxyErrors.empty(); }));
    EXPECT_EQ(refused->proxyStatus(), VEKConnection::ProxyRefused);

    // SOCKS needs a dotted IPv4 address; a name is a proxy error, not a garbage request.
    Rig named;
    dial(named, VEKConnection::ProxySOCKS4, proxy.port(), QStringLiteral("localhost"));
    ASSERT_TRUE(spinUntil([&] { return !named.recorder.proxyErrors.empty(); }));
    EXPECT_EQ(named.recorder.proxyErrors[0]->code, VEKConnectionProxyTargetError);
    spinFor(50ms);
    EXPECT_TRUE(proxy.handshake(1).isEmpty());
}

TEST_F(ConnectionProxyTest, Socks5WithAndWithoutUser)
{
    const QByteArray connectRequest = QByteArray("\x05\x01\x00\x01\x7F\x00\x00\x01", 8) + portBytes();

    // A proxy that picks "no authentication" skips the user step.
    ProxyServer open(ProxyServer::Socks5);
    ASSERT_TRUE(open.start());
    Rig rig;
    rig.recorder.proxyUser = QStringLiteral("unused");
    dial(rig, VEKConnection::ProxySOCKS5, open.port());
    ASSERT_TRUE(spinUntil([&] { return rig.recorder.ready.has_value(); }));
    EXPECT_EQ(open.handshake(), QByteArray("\x05\x02\x00\x02", 4) + connectRequest);
    roundTrip(rig);

    ProxyServer guarded(ProxyServer::Socks5);
    guarded.setCredentials("bob", "pässword");
    ASSERT_TRUE(guarded.start());
    Rig authed;
    authed.recorder.proxyUser = QStringLiteral("bob");
    authed.recorder.proxyPassword = QStringLiteral("pässword");
    dial(authed, VEKConnection::ProxySOCKS5, guarded.port());
    ASSERT_TRUE(spinUntil([&] { return authed.recorder.ready.has_value(); }));
    const QByteArray password = QStringLiteral("pässword").toUtf8();
    EXPECT_EQ(guarded.handshake(),
        QByteArray("\x05\x02\x00\x02\x01\x03", 6) + "bob" + char(password.size()) + password
            + connectRequest);
    EXPECT_TRUE(authed->isConnected());

    // Wrong and missing passwords are refused by the proxy.
    Rig wrong;
    wrong.recorder.proxyUser = QStringLiteral("bob");
    wrong.recorder.proxyPassword = QStringLiteral("nope");
    dial(wrong, VEKConnection::ProxySOCKS5, guarded.port());
    ASSERT_TRUE(spinUntil([&] { return !wrong.recorder.proxyErrors.empty(); }));
    EXPECT_EQ(wrong->proxyStatus(), VEKConnection::ProxyRefused);
    Rig none;
    dial(none, VEKConnection::ProxySOCKS5, guarded.port());
    ASSERT_TRUE(spinUntil([&] { return !none.recorder.proxyErrors.empty(); }));
    EXPECT_EQ(guarded.handshake(2), QByteArray("\x05\x02\x00\x02\x01\x00\x00", 7));

    // Credentials past 255 bytes are refused here, never cut.
    Rig tooLong;
    tooLong.recorder.proxyUser = QString(256, QChar('u'));
    tooLong.recorder.proxyPassword = QStringLiteral("p");
    dial(tooLong, VEKConnection::ProxySOCKS5, guarded.port());
    ASSERT_TRUE(spinUntil([&] { return !tooLong.recorder.proxyErrors.empty(); }));
    EXPECT_EQ(tooLong.recorder.proxyErrors[0]->code, VEKConnectionProxyCredentialsError);
    spinFor(50ms);
    EXPECT_EQ(guarded.handshake(3), QByteArray("\x05\x02\x00\x02", 4));

    // A proxy that refuses the connect request (status 8).
    ProxyServer refusing(ProxyServer::Socks5);
    refusing.setRefuse(true);
    ASSERT_TRUE(refusing.start());
    Rig refused;
    dial(refused, VEKConnection::ProxySOCKS5, refusing.port());
    ASSERT_TRUE(spinUntil([&] { return !refused.recorder.proxyErrors.empty(); }));
    EXPECT_EQ(refused->proxyStatus(), VEKConnection::ProxyRefused);
    EXPECT_FALSE(refused->isConnected());
    EXPECT_EQ(refused.recorder.events, QStringList { "proxyError" });
}

TEST_F(ConnectionProxyTest, TlsToTheRealServerThroughTheTunnel)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const testpki::TestPki pki = testpki::makeTestPki();
    platform::TlsTrust::reset();
    platform::TlsTrust::addCaCertificates({ pki.ca.certificate() });
    LoopbackServer tlsServer;
    tlsServer.setIdentity(pki.server.certificate(), pki.server.privateKey());
    tlsServer.setImmediateTls(true);
    ASSERT_TRUE(tlsServer.start());

    for (qint32 mode : { VEKConnection::ProxyHTTP, VEKConnection::ProxySOCKS5 }) {
        ProxyServer proxy(mode == VEKConnection::ProxyHTTP ? ProxyServer::HttpConnect : ProxyServer::Socks5);
        ASSERT_TRUE(proxy.start());
        Rig rig;
        rig->setNeedSSL(true);
        rig.recorder.sslSettings = lenientTls();
        rig->setProxyMode(mode);
        rig.recorder.proxyAddress = QStringLiteral("127.0.0.1");
        rig.recorder.proxyPort = proxy.port();
        ASSERT_TRUE(rig->connectToHost("127.0.0.1", tlsServer.port(), 5.0));
        ASSERT_TRUE(spinUntil([&] { return rig.recorder.ready.has_value(); }));
        EXPECT_EQ(rig.recorder.events,
            (QStringList {
                QStringLiteral("connected 127.0.0.1:%1").arg(tlsServer.port()), "secure 1", "ready 1" }));
        const int index = tlsServer.connectionCount() - 1;
        rig->sendRequest(request("secure through proxy"), 1, 30, 0);
        ASSERT_TRUE(spinUntil([&] { return framesIn(tlsServer.received(index)).size() == 1; }));
        EXPECT_TRUE(tlsServer.isEncrypted(index));
        tlsServer.send(replyTo(1, "ok"), index);
        ASSERT_TRUE(spinUntil([&] { return rig.recorder.responses.size() == 1; }));
    }

    // An untrusted server behind the proxy is refused like a direct one.
    LoopbackServer rogue;
    rogue.setIdentity(pki.untrusted.certificate(), pki.untrusted.privateKey());
    rogue.setImmediateTls(true);
    ASSERT_TRUE(rogue.start());
    ProxyServer proxy(ProxyServer::Socks4);
    ASSERT_TRUE(proxy.start());
    Rig rig;
    rig->setNeedSSL(true);
    rig.recorder.sslSettings = lenientTls();
    rig->setProxyMode(VEKConnection::ProxySOCKS4);
    rig.recorder.proxyAddress = QStringLiteral("127.0.0.1");
    rig.recorder.proxyPort = proxy.port();
    ASSERT_TRUE(rig->connectToHost("127.0.0.1", rogue.port(), 5.0));
    ASSERT_TRUE(spinUntil([&] { return rig.recorder.disconnected; }));
    ASSERT_TRUE(rig.recorder.disconnectError.has_value()) << rig.recorder.events.join(" | ").toStdString();
    EXPECT_EQ(rig.recorder.disconnectError->domain, kCFStreamErrorDomainSSL);
    EXPECT_FALSE(rig.recorder.ready.value_or(false));
    platform::TlsTrust::reset();
}
