// SPDX-License-Identifier: MIT
#include "TransferCause.h"

#include <gmock/gmock.h>

#include <cerrno>

namespace KxC::Http {

namespace {

using ::testing::HasSubstr;

HttpRequest AnyRequest()
{
    HttpRequest request;
    request.url = "https://user:secret@Tiles.Example:8443/1/2/3";
    request.timeout = Milliseconds(30000);
    return request;
}

std::string Words(CURLcode code)
{
    TransferFault fault;
    fault.code = code;
    return WordsFor(fault, AnyRequest());
}

} // namespace

TEST(TransferCause, NamesTheHostAndTheCure)
{
    EXPECT_THAT(Words(CURLE_COULDNT_RESOLVE_HOST),
                HasSubstr("cannot resolve host 'tiles.example:8443'; check"));
    EXPECT_THAT(Words(CURLE_PEER_FAILED_VERIFICATION),
                HasSubstr("TLS certificate of host 'tiles.example:8443' not trusted; check"));
}

TEST(TransferCause, TellsTheKindsOfTimeOutApart)
{
    TransferFault fault;
    fault.code = CURLE_OPERATION_TIMEDOUT;
    EXPECT_THAT(WordsFor(fault, AnyRequest()), HasSubstr("no connection to host"));
    fault.connected = true;
    EXPECT_THAT(WordsFor(fault, AnyRequest()), HasSubstr("slower than"));
    fault.deadlinePassed = true;
    EXPECT_THAT(WordsFor(fault, AnyRequest()), HasSubstr("time-out of 30000 ms reached"));
}

TEST(TransferCause, ProxysRefusalIsNotTheServers)
{
    TransferFault fault;
    fault.code = CURLE_RECV_ERROR;
    fault.proxyStatus = 407;
    EXPECT_THAT(WordsFor(fault, AnyRequest()), HasSubstr("the proxy made no tunnel"));
    EXPECT_FALSE(IsTransient(fault));
    fault.proxyStatus = 503;
    EXPECT_TRUE(IsTransient(fault));
    fault.proxyStatus = 200;
    EXPECT_THAT(WordsFor(fault, AnyRequest()), HasSubstr("connection to host"));
}

TEST(TransferCause, OnlyResetsAndTimeOutsPass)
{
    TransferFault fault;
    for (const CURLcode code : {CURLE_OPERATION_TIMEDOUT,
                                CURLE_RECV_ERROR,
                                CURLE_SEND_ERROR,
                                CURLE_GOT_NOTHING,
                                CURLE_PARTIAL_FILE}) {
        fault.code = code;
        EXPECT_TRUE(IsTransient(fault)) << code;
    }
    for (const CURLcode code : {CURLE_COULDNT_RESOLVE_HOST,
                                CURLE_PEER_FAILED_VERIFICATION,
                                CURLE_TOO_MANY_REDIRECTS,
                                CURLE_URL_MALFORMAT}) {
        fault.code = code;
        EXPECT_FALSE(IsTransient(fault)) << code;
    }
    fault.systemError = ECONNRESET;
    EXPECT_FALSE(IsTransient(fault)) << "the number is not this request's";
    fault.code = CURLE_SSL_CONNECT_ERROR;
    EXPECT_TRUE(IsTransient(fault));
    fault.stop = AnswerReceiver::Stop::BodyTooLarge;
    EXPECT_FALSE(IsTransient(fault));
}

TEST(TransferCause, HostLosesPathAndPassword)
{
    EXPECT_EQ("tiles.example:8443", HostOf(AnyRequest().url));
    EXPECT_EQ("[::1]:80", HostOf("http://[::1]:80?x=@y"));
    EXPECT_EQ("x", HostOf("http://X"));
}

} // namespace KxC::Http
