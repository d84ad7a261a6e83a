// SPDX-License-Identifier: MIT
#include "NetTest.h"

#include <gmock/gmock.h>

#include <string>

namespace KxC::Testing {

using ::testing::HasSubstr;

class KxNetGetchFaults : public NetTest
{
protected:
    /// /r/N redirects N times before the tile.
    void ServeRedirects()
    {
        m_server.On("/r/0", Answers(200, "tile"));
        for (int i = 1; i <= 6; ++i)
            m_server.On("/r/" + std::to_string(i), RedirectsTo("/r/" + std::to_string(i - 1)));
    }
    static Route RedirectsTo(const std::string& place)
    {
        return Answers(302, "moved", "Location: " + place + "\r\n");
    }
    Fetched ExpectFailure(const std::string& url, const char* words, const Wish& wish = {})
    {
        Fetched fetched = Fetch(url, wish);
        EXPECT_EQ(6, fetched.result);
        EXPECT_EQ("", fetched.body);
        EXPECT_EQ(6, fetched.info.m_result);
        EXPECT_THAT(fetched.Cause(), HasSubstr(words));
        return fetched;
    }
};

TEST_F(KxNetGetchFaults, FiveRedirectsAreFollowed)
{
    ServeRedirects();
    const Fetched fetched = Fetch(m_server.Url("/r/5"));
    EXPECT_EQ(0, fetched.result);
    EXPECT_EQ("tile", fetched.body);
}

TEST_F(KxNetGetchFaults, SixRedirectsAreTooMany)
{
    ServeRedirects();
    ExpectFailure(m_server.Url("/r/6"), "more than 5 redirects");
}

TEST_F(KxNetGetchFaults, RedirectLoopEnds)
{
    m_server.On("/loop", RedirectsTo("/loop"));
    ExpectFailure(m_server.Url("/loop"), "more than 5 redirects");
    EXPECT_EQ(6, m_server.RequestCount());
}

TEST_F(KxNetGetchFaults, RedirectToAFileIsRefused)
{
    m_server.On("/file", RedirectsTo("file:///etc/hostname"));
    const Fetched fetched = ExpectFailure(m_server.Url("/file"), "redirect to a scheme");
    EXPECT_EQ(302, fetched.info.m_nHttpStatus);
}

TEST_F(KxNetGetchFaults, OtherSchemesAreRefusedUnsent)
{
    for (const char* url : {"file:///etc/hostname",
                            "ftp://127.0.0.1/x",
                            "httpx://127.0.0.1/",
                            "//127.0.0.1/x",
                            "127.0.0.1/x",
                            "http:",
                            ""})
        EXPECT_EQ(0, ExpectFailure(url, "the address").info.m_nAttempts) << url;
}

TEST_F(KxNetGetchFaults, AddressWithLineEndIsRefusedUnsent)
{
    ExpectFailure(m_server.Url("/x\r\nX-B: 2"), "line end");
    ExpectFailure(m_server.Url(std::string_view("/x\0y", 4)), "NUL");
    EXPECT_EQ(0, m_server.RequestCount());
}

TEST_F(KxNetGetchFaults, PromisedGigabyteIsRefusedBeforeItsFirstByte)
{
    m_server.On("/huge", [](LoopbackConnection& connection, const LoopbackRequest&) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n");
        connection.WaitForEnd();
    });
    const Fetched fetched = ExpectFailure(m_server.Url("/huge"), "body larger than 67108864 bytes");
    EXPECT_EQ(0U, fetched.info.m_nBytes);
}

TEST_F(KxNetGetchFaults, PromiseBeyondAllNumbersIsRefused)
{
    m_server.On("/huge",
                SendsAndCloses("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n"));
    ExpectFailure(m_server.Url("/huge"), "");
}

TEST_F(KxNetGetchFaults, EndlessBodyIsCutAtItsBound)
{
    m_server.On("/endless", [](LoopbackConnection& connection, const LoopbackRequest&) {
        connection.Send("HTTP/1.1 200 OK\r\n\r\n");
        const std::string piece(1 << 20, 'x');
        while (connection.Send(piece)) {
        }
    });
    ExpectFailure(m_server.Url("/endless"), "body larger than 67108864 bytes");
}

TEST_F(KxNetGetchFaults, EndlessErrorPageStillCountsAsItsStatus)
{
    m_server.On("/endless", [](LoopbackConnection& connection, const LoopbackRequest&) {
        connection.Send("HTTP/1.1 404 Not Found\r\n\r\n");
        const std::string piece(1 << 16, 'x');
        while (connection.Send(piece)) {
        }
    });
    EXPECT_EQ(7, Fetch(m_server.Url("/endless")).result);
}

TEST_F(KxNetGetchFaults, HeaderFloodIsCut)
{
    m_server.On("/flood", [](LoopbackConnection& connection, const LoopbackRequest&) {
        connection.Send("HTTP/1.1 200 OK\r\n");
        while (connection.Send("X-Flood: 1\r\n")) {
        }
    });
    ExpectFailure(m_server.Url("/flood"), "header lines");
}

TEST_F(KxNetGetchFaults, FloodOfInterimAnswersIsCut)
{
    m_server.On("/flood", [](LoopbackConnection& connection, const LoopbackRequest&) {
        while (connection.Send("HTTP/1.1 100 Continue\r\n\r\n")) {
        }
    });
    ExpectFailure(m_server.Url("/flood"), "header lines");
}

TEST_F(KxNetGetchFaults, EndlessHeaderLineIsCut)
{
    m_server.On("/line", [](LoopbackConnection& connection, const LoopbackRequest&) {
        connection.Send("HTTP/1.1 200 OK\r\nX-Long: ");
        const std::string piece(1 << 16, 'x');
        while (connection.Send(piece)) {
        }
    });
    ExpectFailure(m_server.Url("/line"), "");
}

TEST_F(KxNetGetchFaults, AnswerThatIsNotHttpIsAFailure)
{
    m_server.On("/odd", SendsAndCloses("220 ftp.example ready\r\n"));
    ExpectFailure(m_server.Url("/odd"), "not HTTP");
}

TEST_F(KxNetGetchFaults, ServerThatNeverAnswersEndsInATimeOut)
{
    m_server.On("/never", [](LoopbackConnection& connection, const LoopbackRequest&) {
        connection.WaitForEnd();
    });
    const Fetched fetched =
        ExpectFailure(m_server.Url("/never"), "time-out of 60 ms reached", {.timeoutMs = 60});
    EXPECT_EQ(0, fetched.info.m_nHttpStatus);
    EXPECT_EQ(1, fetched.info.m_nAttempts);
}

TEST_F(KxNetGetchFaults, BodyThatStopsEndsInATimeOut)
{
    m_server.On("/stops", [](LoopbackConnection& connection, const LoopbackRequest&) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nten bytes.");
        connection.WaitForEnd();
    });
    ExpectFailure(m_server.Url("/stops"), "after 10 bytes", {.timeoutMs = 400});
}

TEST_F(KxNetGetchFaults, BusyServerIsAskedAgain)
{
    m_server.On("/busy", [this](LoopbackConnection& connection, const LoopbackRequest&) {
        connection.Send(AnswerText(m_server.RequestCount() < 2 ? 503 : 200, "tile"));
    });
    const Fetched fetched = Fetch(m_server.Url("/busy"));
    EXPECT_EQ("tile", fetched.body);
    EXPECT_EQ(2, fetched.info.m_nAttempts);
    EXPECT_EQ(1, m_server.ConnectionCount());
}

TEST_F(KxNetGetchFaults, BusyServerBeyondTheTimeOutIsAFailure)
{
    m_server.On("/busy", Answers(503, "page", "Retry-After: 9\r\n"));
    const Fetched fetched = ExpectFailure(m_server.Url("/busy"), "status 503", {.timeoutMs = 5000});
    EXPECT_EQ(1, fetched.info.m_nAttempts);
    EXPECT_FALSE(fetched.info.m_bUnreached);
}

TEST_F(KxNetGetchFaults, NobodyListening)
{
    std::string url;
    {
        const LoopbackServer gone;
        url = gone.Url("/tile");
    }
    EXPECT_TRUE(ExpectFailure(url, "cannot connect to host '127.0.0.1:").info.m_bUnreached);
}

TEST_F(KxNetGetchFaults, UnknownHost)
{
    const Fetched fetched =
        ExpectFailure("http://nobody.invalid/tile", "cannot resolve host 'nobody.invalid'");
    EXPECT_TRUE(fetched.info.m_bUnreached);
}

TEST_F(KxNetGetchFaults, PlainServerBehindHttps)
{
    m_server.On("/", Answers(200, "tile"));
    const std::string url = "https" + m_server.Url("/tile").substr(4);
    ExpectFailure(url, "127.0.0.1", {.timeoutMs = 200});
}

TEST_F(KxNetGetchFaults, PasswordsStayOutOfTheCause)
{
    const Fetched fetched = ExpectFailure("http://user:secret@nobody.invalid/", "'nobody.invalid'");
    EXPECT_THAT(fetched.Cause(), ::testing::Not(HasSubstr("secret")));
}

} // namespace KxC::Testing
